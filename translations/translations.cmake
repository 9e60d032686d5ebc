# The window's translations: each translations/tolvane_<language>.ts is
# compiled to a .qm file and built into tolvane_ui as :/i18n/tolvane_<language>.qm
# (the build half of qt_add_translations). The .ts files are refreshed from
# the code by one command, `cmake --build build --target update_translations`,
# which runs translations/lupdate.cmake; the test translations_current runs
# the same script on copies and fails while they are stale.
set(TOLVANE_TS_FILES ${CMAKE_CURRENT_LIST_DIR}/tolvane_en.ts)

set_source_files_properties(${TOLVANE_TS_FILES} PROPERTIES OUTPUT_LOCATION translations)
qt_add_lrelease(tolvane_ui TS_FILES ${TOLVANE_TS_FILES} QM_FILES_OUTPUT_VARIABLE tolvane_qm_files)
qt_add_resources(tolvane_ui tolvane_translations PREFIX /i18n BASE ${CMAKE_CURRENT_BINARY_DIR}/translations
                 FILES ${tolvane_qm_files})

add_custom_target(update_translations
    COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt6::lupdate>
            -P ${CMAKE_CURRENT_LIST_DIR}/lupdate.cmake
    COMMENT "Refreshing translations/*.ts from the texts in the code"
    VERBATIM)
