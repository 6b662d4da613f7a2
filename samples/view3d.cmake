# The 3D model definitions of each sample machine (tools, named models,
# fixtures, tailstock), copied into its machine folder, which is the 3D view
# folder of the samples.
set(kmx_view3d_outputs)
foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/view3d/${KMX_SAMPLE_MACHINE_${system}}/*)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    set(out ${KMX_BIN_DIR}/${system}/MACHINE/${name})
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KMX_BIN_DIR}/${system}/MACHINE
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${out}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND kmx_view3d_outputs ${out})
  endforeach()
endforeach()
add_custom_target(sample_view3d_models ALL DEPENDS ${kmx_view3d_outputs})
if(TARGET shell_tests)
  add_dependencies(shell_tests sample_view3d_models)
endif()
