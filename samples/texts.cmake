# Message texts of the sample control systems, English (EN) and German (DT),
# kept as ANSI (CP1252) sources. The control texts are linked with our own
# msgbind into each control-system folder; the PLC texts go to the machine
# folder as a source, which the control links at start and then deletes.
if(TARGET msgbind_link)
  set(kmx_texts_src ${CMAKE_CURRENT_SOURCE_DIR}/texts)
  set(kmx_texts_out)
  foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
    set(dir ${KMX_BIN_DIR}/${system})
    foreach(lang EN DT)
      set(ntb ${dir}/0${lang}_41.NTB)
      add_custom_command(OUTPUT ${ntb}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND msgbind_link ${kmx_texts_src}/0${lang}_41.NTL ${ntb}
        DEPENDS ${kmx_texts_src}/0${lang}_41.NTL msgbind_link $<TARGET_FILE:msgbind>
        COMMENT "Linking message texts ${system}/0${lang}_41.NTB"
        VERBATIM)
      set(ptl ${dir}/MACHINE/0${lang}.PTL)
      add_custom_command(OUTPUT ${ptl}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/MACHINE
        COMMAND ${CMAKE_COMMAND} -E copy ${kmx_texts_src}/0${lang}.PTL ${ptl}
        DEPENDS ${kmx_texts_src}/0${lang}.PTL
        VERBATIM)
      list(APPEND kmx_texts_out ${ntb} ${ptl})
    endforeach()
  endforeach()
  add_custom_target(sample_texts ALL DEPENDS ${kmx_texts_out})
  # The text-table tests read the sample's tables back.
  if(TARGET textlinker_tests)
    add_dependencies(textlinker_tests sample_texts)
  endif()
endif()
