# Sample project of the configuration editor SRNQ, copied into the program
# folder (files the editor changes are copied again only when their source
# changes):
#   ${KMX_BIN_DIR}/SRNQ.INI                 program INI of SRNQ
#   ${KMX_BIN_DIR}/SRNQDATA/SRNQ_P.INI      control-system INI
#   ${KMX_BIN_DIR}/SRNQDATA/*.MEN|IEN|MDT   command descriptions
#   ${KMX_BIN_DIR}/SRNQDATA/PROJECTS/       the projects MILL and LATHE
set(SRNQ_SAMPLE_DIR ${KMX_BIN_DIR}/SRNQDATA)
set(SRNQ_PROJECTS ${SRNQ_SAMPLE_DIR}/PROJECTS)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/srnq/SRNQ.INI ${KMX_BIN_DIR}/SRNQ.INI COPYONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/srnq/SRNQ_P.INI.in ${SRNQ_SAMPLE_DIR}/SRNQ_P.INI @ONLY)
file(GLOB_RECURSE srnq_sample_files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/srnq
     CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/srnq/desc/* ${CMAKE_CURRENT_SOURCE_DIR}/srnq/projects/*)
foreach(rel IN LISTS srnq_sample_files)
  string(REGEX REPLACE "^desc/" "" target ${rel})
  string(REGEX REPLACE "^projects/" "PROJECTS/" target ${target})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/srnq/${rel} ${SRNQ_SAMPLE_DIR}/${target} COPYONLY)
endforeach()
