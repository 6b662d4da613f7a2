# Sample machine data: msdgen turns each system's readable source (which
# includes the common part) into the machine-data text file that kamex32
# loads from the control system's project folder.
file(GLOB kmx_msd_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/machine/*.msd.ini)
set(kmx_msd_out)
foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
  set(dir ${KMX_BIN_DIR}/${system}/MACHINE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/machine/${KMX_SAMPLE_MACHINE_${system}}.msd.ini)
  add_custom_command(
    OUTPUT ${dir}/_MSD1_41.dat
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND msdgen ${source} ${dir}/_MSD1_41.dat
    DEPENDS msdgen ${kmx_msd_sources}
    COMMENT "Generating the machine data of ${system}"
    VERBATIM)
  list(APPEND kmx_msd_out ${dir}/_MSD1_41.dat)
endforeach()
add_custom_target(sample_machine_data ALL DEPENDS ${kmx_msd_out})
# The shell tests load the generated files.
if(TARGET shell_tests)
  add_dependencies(shell_tests sample_machine_data)
endif()
