# Definition files of the sample control systems, generated into each
# control-system folder from the readable sources in control_system/: the
# screen definition with its fonts, menus (shared, then the machine's),
# soft-key texts, fixed screen part
# (with the system's title),
# pages (one set per language; the lathe has pages of its own) and the key
# table (shared keys, then the machine's reference and jog keys).
set(kmx_cs_src ${CMAKE_CURRENT_SOURCE_DIR}/control_system)
set(kmx_cs_font_dir /usr/share/fonts/truetype/dejavu)
set(kmx_cs_out)
set(kmx_cs_commands)
foreach(system IN LISTS KMX_SAMPLE_SYSTEMS)
  set(dir ${KMX_BIN_DIR}/${system})
  set(pages ${kmx_cs_src}/${KMX_SAMPLE_PAGES_${system}})
  set(KMX_SAMPLE_TITLE ${KMX_SAMPLE_TITLE_${system}})
  set(fixed ${CMAKE_CURRENT_BINARY_DIR}/${system}/fixed.fsc)
  configure_file(${kmx_cs_src}/fixed.fsc.in ${fixed} @ONLY)
  list(APPEND kmx_cs_out
    ${dir}/0.INI ${dir}/O9998 "${dir}/DejaVu Sans Mono.TTF" "${dir}/DejaVu Sans.TTF" ${dir}/0.MBB ${dir}/_KEYT_41.DAT)
  list(APPEND kmx_cs_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${kmx_cs_src}/0.INI ${dir}/0.INI
    COMMAND ${CMAKE_COMMAND} -E copy ${kmx_cs_src}/O9998 ${dir}/O9998
    COMMAND ${CMAKE_COMMAND} -E copy ${kmx_cs_font_dir}/DejaVuSansMono.ttf "${dir}/DejaVu Sans Mono.TTF"
    COMMAND ${CMAKE_COMMAND} -E copy ${kmx_cs_font_dir}/DejaVuSans.ttf "${dir}/DejaVu Sans.TTF"
    COMMAND menugen ${kmx_cs_src}/menus.mnu ${kmx_cs_src}/${KMX_SAMPLE_MENUS_${system}} ${dir}/0.MBB
    COMMAND keytgen ${kmx_cs_src}/keys.kyt ${kmx_cs_src}/${KMX_SAMPLE_KEYS_${system}} ${dir}/_KEYT_41.DAT)
  # The sample's texts are the same in both languages for now.
  foreach(lang EN DT)
    list(APPEND kmx_cs_out ${dir}/0${lang}.FBV ${dir}/0${lang}.BBV ${dir}/0${lang}.MBT)
    list(APPEND kmx_cs_commands
      COMMAND pageasm fixed ${fixed} ${dir}/0${lang}.FBV
      COMMAND pageasm pages ${pages} ${dir}/0${lang}.BBV
      COMMAND sktgen ${kmx_cs_src}/softkeys.skt ${dir}/0${lang}.MBT)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${kmx_cs_out}
  ${kmx_cs_commands}
  DEPENDS pageasm menugen sktgen keytgen
    ${kmx_cs_src}/0.INI ${kmx_cs_src}/O9998 ${kmx_cs_src}/fixed.fsc.in ${kmx_cs_src}/pages.pgs ${kmx_cs_src}/pages_lathe.pgs
    ${kmx_cs_src}/menus.mnu ${kmx_cs_src}/menus_mill.mnu ${kmx_cs_src}/menus_lathe.mnu ${kmx_cs_src}/softkeys.skt ${kmx_cs_src}/keys.kyt ${kmx_cs_src}/keys_mill.kyt
    ${kmx_cs_src}/keys_lathe.kyt
  COMMENT "Generating the sample control systems' definition files"
  VERBATIM)
add_custom_target(sample_control_system ALL DEPENDS ${kmx_cs_out})
# The screen and operator tests load the generated files and the message
# texts (sample_texts, defined in texts.cmake, resolved when generating).
if(TARGET msgbind_link)
  add_dependencies(sample_control_system sample_texts)
endif()
foreach(t screen_tests operator_tests)
  if(TARGET ${t})
    add_dependencies(${t} sample_control_system)
  endif()
endforeach()
