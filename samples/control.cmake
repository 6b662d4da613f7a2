# The installation settings and the sample control system's PROJECT.INI
# files; the machine data that the control system needs in its own folder is
# copied there from the generated machine folder.
set(kmx_control_src ${CMAKE_CURRENT_SOURCE_DIR}/control)
set(kmx_control_out
  ${KMX_BIN_DIR}/KAMEX32.INI
  ${KMX_SAMPLE_DIR}/PROJECT.INI
  ${KMX_SAMPLE_DIR}/SETTING/PROJECT.INI
  ${KMX_SAMPLE_DIR}/_MSD1_41.dat)
add_custom_command(
  OUTPUT ${kmx_control_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KMX_SAMPLE_DIR}/SETTING ${KMX_SAMPLE_DIR}/PROGRAMS
  COMMAND ${CMAKE_COMMAND} -E copy ${kmx_control_src}/KAMEX32.INI ${KMX_BIN_DIR}/KAMEX32.INI
  COMMAND ${CMAKE_COMMAND} -E copy ${kmx_control_src}/PROJECT.INI ${KMX_SAMPLE_DIR}/PROJECT.INI
  COMMAND ${CMAKE_COMMAND} -E copy ${kmx_control_src}/SETTING/PROJECT.INI ${KMX_SAMPLE_DIR}/SETTING/PROJECT.INI
  COMMAND ${CMAKE_COMMAND} -E copy ${KMX_SAMPLE_DIR}/MACHINE/_MSD1_41.dat ${KMX_SAMPLE_DIR}/_MSD1_41.dat
  DEPENDS ${kmx_control_src}/KAMEX32.INI ${kmx_control_src}/PROJECT.INI ${kmx_control_src}/SETTING/PROJECT.INI
          ${KMX_SAMPLE_DIR}/MACHINE/_MSD1_41.dat
  COMMENT "Installing the sample control system's INI files"
  VERBATIM)
add_custom_target(sample_control ALL DEPENDS ${kmx_control_out})
add_dependencies(sample_control sample_machine_data)
if(TARGET shell_tests)
  add_dependencies(shell_tests sample_control)
endif()
