# The Windows installer, made with every Windows build: stages tolvane.exe
# with the Qt and MinGW DLLs and the Qt plugins it loads, and makes
# Tolvane-<version>-setup.exe with makensis.

find_program(TOLVANE_MAKENSIS makensis)

# What the installed program loads, as "folder|file" (folder . = beside tolvane.exe).
set(tolvane_deploy
    ".|$<TARGET_FILE:tolvane>"
    ".|$<TARGET_FILE:Qt6::Core>"
    ".|$<TARGET_FILE:Qt6::Gui>"
    ".|$<TARGET_FILE:Qt6::Widgets>"
    ".|$<TARGET_FILE:Qt6::Concurrent>"
    "platforms|$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>"
    "styles|$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "MinGW runtime ${dll} not found")
    endif()
    list(APPEND tolvane_deploy ".|${found}")
endforeach()

# Qt's own texts (dialog buttons, the folder chooser) in Chinese and English:
# catalogues are the same files on every system, so the build machine's serve.
foreach(catalogue qtbase_zh_CN.qm qtbase_en.qm)
    find_file(tolvane_qm_${catalogue} ${catalogue}
              PATHS ${QT_HOST_PATH}/share/qt6/translations /usr/share/qt6/translations
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT tolvane_qm_${catalogue})
        message(FATAL_ERROR "${catalogue} not found: install qt6-translations-l10n")
    endif()
    list(APPEND tolvane_deploy "translations|${tolvane_qm_${catalogue}}")
endforeach()
# Tolvane's own page, which the status bar opens (resources/resources.cmake).
list(APPEND tolvane_deploy ".|${CMAKE_BINARY_DIR}/tolvane.html")

# Where the installed program finds them: Qt's paths start from its own folder.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/installed/qt.conf
     CONTENT "[Paths]\nPrefix = .\nTranslations = translations\n")
list(APPEND tolvane_deploy ".|${CMAKE_BINARY_DIR}/installed/qt.conf")

# Finds and closes a running Tolvane for the installer and the uninstaller,
# which carry it; never installed. Static: it runs before anything is installed.
add_executable(tolvane_closeprogram WIN32 ${CMAKE_CURRENT_LIST_DIR}/closeprogram.cpp)
target_compile_definitions(tolvane_closeprogram PRIVATE UNICODE _UNICODE)
target_link_options(tolvane_closeprogram PRIVATE -municode -static)

set(tolvane_installer ${CMAKE_BINARY_DIR}/Tolvane-${PROJECT_VERSION}-setup.exe)
set(tolvane_installer_dir ${CMAKE_BINARY_DIR}/installer)
string(REPLACE ";" "$<SEMICOLON>" tolvane_deploy_arg "${tolvane_deploy}")
add_custom_command(OUTPUT ${tolvane_installer}
    COMMAND ${CMAKE_COMMAND} -D "DEPLOY=${tolvane_deploy_arg}" -D DIR=${tolvane_installer_dir}
            -P ${CMAKE_CURRENT_LIST_DIR}/stage.cmake
    COMMAND ${TOLVANE_MAKENSIS} -V2 -INPUTCHARSET UTF8
            "-DVERSION=${PROJECT_VERSION}" "-DCOMPANY=${TOLVANE_COMPANY_NAME}"
            "-DICON=${TOLVANE_RESOURCES_DIR}/icons/tolvane.ico"
            "-DFILES=${tolvane_installer_dir}/files.nsh"
            "-DREMOVE=${tolvane_installer_dir}/remove.nsh"
            "-DCLOSER=$<TARGET_FILE:tolvane_closeprogram>"
            "-DOUTFILE=${tolvane_installer}"
            ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
    DEPENDS tolvane tolvane_closeprogram ${CMAKE_BINARY_DIR}/tolvane.html
            ${CMAKE_CURRENT_LIST_DIR}/installer.nsi ${CMAKE_CURRENT_LIST_DIR}/stage.cmake
    COMMENT "Making the installer with makensis"
    VERBATIM)
add_custom_target(installer ALL DEPENDS ${tolvane_installer})
