# Sample NC programs, copied into each system's program folder.
set(kmx_sample_program_outputs)
foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
  file(GLOB programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/programs/${system}/*)
  foreach(program IN LISTS programs)
    get_filename_component(name ${program} NAME)
    set(out ${KMX_BIN_DIR}/${system}/PROGRAMS/${name})
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KMX_BIN_DIR}/${system}/PROGRAMS
      COMMAND ${CMAKE_COMMAND} -E copy ${program} ${out}
      DEPENDS ${program}
      VERBATIM)
    list(APPEND kmx_sample_program_outputs ${out})
  endforeach()
endforeach()
add_custom_target(sample_programs ALL DEPENDS ${kmx_sample_program_outputs})
# The end-to-end test of the machine link runs the sample programs.
if(TARGET link_tests)
  add_dependencies(link_tests sample_programs sample_machine_data)
endif()
