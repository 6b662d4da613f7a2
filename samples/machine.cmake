# Sample machine data: msdgen turns the readable source into the machine-data
# text file that kamex32 loads from the control system's project folder.
set(KMX_SAMPLE_MACHINE_DIR ${KMX_SAMPLE_DIR}/MACHINE)
set(KMX_MSD_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/machine/mill3.msd.ini)
add_custom_command(
  OUTPUT ${KMX_SAMPLE_MACHINE_DIR}/_MSD1_41.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KMX_SAMPLE_MACHINE_DIR}
  COMMAND msdgen ${KMX_MSD_SOURCE} ${KMX_SAMPLE_MACHINE_DIR}/_MSD1_41.dat
  DEPENDS msdgen ${KMX_MSD_SOURCE}
  COMMENT "Generating the sample machine data"
  VERBATIM)
add_custom_target(sample_machine_data ALL DEPENDS ${KMX_SAMPLE_MACHINE_DIR}/_MSD1_41.dat)
# The shell tests load the generated files.
if(TARGET shell_tests)
  add_dependencies(shell_tests sample_machine_data)
endif()
