# The installation settings and each sample control system's PROJECT.INI
# files; the machine data that a control system needs in its own folder is
# copied there from its generated machine folder.
set(kmx_control_src ${CMAKE_CURRENT_SOURCE_DIR}/control)
set(kmx_control_out ${KMX_BIN_DIR}/KAMEX32.INI)
set(kmx_control_commands
  COMMAND ${CMAKE_COMMAND} -E copy ${kmx_control_src}/KAMEX32.INI ${KMX_BIN_DIR}/KAMEX32.INI)
set(kmx_control_depends ${kmx_control_src}/KAMEX32.INI)
foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
  set(KMX_SYSTEM ${system})
  set(dir ${KMX_BIN_DIR}/${system})
  configure_file(${kmx_control_src}/PROJECT.INI.in ${CMAKE_CURRENT_BINARY_DIR}/${system}/PROJECT.INI @ONLY)
  list(APPEND kmx_control_out ${dir}/PROJECT.INI ${dir}/SETTING/PROJECT.INI ${dir}/_MSD1_41.dat)
  list(APPEND kmx_control_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/SETTING ${dir}/PROGRAMS
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/${system}/PROJECT.INI ${dir}/PROJECT.INI
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/${system}/PROJECT.INI ${dir}/SETTING/PROJECT.INI
    COMMAND ${CMAKE_COMMAND} -E copy ${dir}/MACHINE/_MSD1_41.dat ${dir}/_MSD1_41.dat)
  list(APPEND kmx_control_depends ${CMAKE_CURRENT_BINARY_DIR}/${system}/PROJECT.INI ${dir}/MACHINE/_MSD1_41.dat)
endforeach()
add_custom_command(
  OUTPUT ${kmx_control_out}
  ${kmx_control_commands}
  DEPENDS ${kmx_control_depends}
  COMMENT "Installing the sample control systems' INI files"
  VERBATIM)
add_custom_target(sample_control ALL DEPENDS ${kmx_control_out})
add_dependencies(sample_control sample_machine_data)
if(TARGET shell_tests)
  add_dependencies(shell_tests sample_control)
endif()
