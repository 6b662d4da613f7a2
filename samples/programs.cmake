# Sample NC programs, copied into the sample's program folder.
file(GLOB kmx_sample_programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/*)
set(kmx_sample_program_outputs)
foreach(program IN LISTS kmx_sample_programs)
  get_filename_component(name ${program} NAME)
  add_custom_command(
    OUTPUT ${KMX_SAMPLE_DIR}/PROGRAMS/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KMX_SAMPLE_DIR}/PROGRAMS
    COMMAND ${CMAKE_COMMAND} -E copy ${program} ${KMX_SAMPLE_DIR}/PROGRAMS/${name}
    DEPENDS ${program}
    VERBATIM)
  list(APPEND kmx_sample_program_outputs ${KMX_SAMPLE_DIR}/PROGRAMS/${name})
endforeach()
add_custom_target(sample_programs ALL DEPENDS ${kmx_sample_program_outputs})
# The end-to-end test of the machine link runs a sample program.
if(TARGET link_tests)
  add_dependencies(link_tests sample_programs sample_machine_data)
endif()
