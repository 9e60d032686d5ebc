# The Windows build's tests, run under Wine: tools/windows/build.sh sets
# tests/windows/wine.sh as CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs each
# test .exe through it and reads its exit code.

# The DLLs the programs load, as folders Wine reaches through drive Z:
# Qt's own, and MinGW's C++ and thread runtimes.
if(DEFINED QT6_INSTALL_PREFIX)
    set(tolvane_qt_prefix ${QT6_INSTALL_PREFIX})
else()
    get_filename_component(tolvane_qt_prefix ${Qt6_DIR}/../../.. ABSOLUTE)
endif()
set(tolvane_dll_dirs ${tolvane_qt_prefix}/bin)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(found ${found} DIRECTORY)
    list(APPEND tolvane_dll_dirs ${found})
endforeach()
list(REMOVE_DUPLICATES tolvane_dll_dirs)
list(TRANSFORM tolvane_dll_dirs PREPEND "Z:")
# '|' between folders: ';' would split the test's environment list.
list(JOIN tolvane_dll_dirs "|" tolvane_wine_path)
set(TOLVANE_WINE_ENV
    TOLVANE_WINE_STATE=${CMAKE_BINARY_DIR}/wine
    TOLVANE_WINE_PATH=${tolvane_wine_path}
    QT_QPA_PLATFORM=offscreen)

# The copy engine's table, with a 1 MiB drive for the full-disk cases where the
# runner may mount one (root).
tolvane_add_test(tst_filecopy tolvane_core)
set_tests_properties(tst_filecopy PROPERTIES ENVIRONMENT "${TOLVANE_WINE_ENV}")
add_test(NAME tst_filecopy_fulldisk
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_small_drive.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh $<TARGET_FILE:tst_filecopy>
            fullDiskKeepsTarget)
set_tests_properties(tst_filecopy_fulldisk PROPERTIES
    ENVIRONMENT "${TOLVANE_WINE_ENV}" SKIP_RETURN_CODE 77)

# The queue and pump on real files, and what drops and pastes name.
foreach(test tst_pump tst_uris)
    tolvane_add_test(${test} tolvane_core)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${TOLVANE_WINE_ENV}")
endforeach()

# A Win32 program standing for Explorer and the user: finds the window, drags
# files onto it with OLE, closes it.
add_executable(tolvane_winhelper windows/winhelper.cpp)
target_compile_definitions(tolvane_winhelper PRIVATE UNICODE _UNICODE)
target_link_options(tolvane_winhelper PRIVATE -municode -static)
target_link_libraries(tolvane_winhelper PRIVATE ole32 shell32 uuid)

# The real window under Xvfb and Wine.
add_test(NAME wine_window
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_window_test.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh
            $<TARGET_FILE:tolvane> $<TARGET_FILE:tolvane_winhelper>)
set_tests_properties(wine_window PROPERTIES
    ENVIRONMENT "TOLVANE_WINE_STATE=${CMAKE_BINARY_DIR}/wine;TOLVANE_WINE_PATH=${tolvane_wine_path}"
    RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)

# Win32 programs standing for a user at the installer's dialogs, another
# program holding a file, and Explorer reading a shortcut.
foreach(program dialog holdfile shortcut)
    add_executable(tolvane_${program} windows/${program}.cpp)
    target_compile_definitions(tolvane_${program} PRIVATE UNICODE _UNICODE)
    target_link_options(tolvane_${program} PRIVATE -municode -static)
endforeach()
target_link_libraries(tolvane_shortcut PRIVATE ole32 uuid)

# The installer and uninstaller, silently and through their dialogs, run
# again while Tolvane runs, in Chinese and English; its program started.
add_test(NAME wine_installer
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_installer_test.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh
            ${CMAKE_BINARY_DIR}/Tolvane-${PROJECT_VERSION}-setup.exe
            $<TARGET_FILE:tolvane_winhelper> $<TARGET_FILE:tolvane_dialog>
            $<TARGET_FILE:tolvane_holdfile> $<TARGET_FILE:tolvane_shortcut>
            ${CMAKE_BINARY_DIR}/installer/files.nsh)
set_tests_properties(wine_installer PROPERTIES
    ENVIRONMENT "TOLVANE_WINE_STATE=${CMAKE_BINARY_DIR}/wine"
    RUN_SERIAL TRUE TIMEOUT 900 SKIP_RETURN_CODE 77)

# Win32 programs standing for a virus scanner and a download beside Tolvane;
# tst_filecopy finds them next to itself.
add_executable(tolvane_winothers windows/winothers.cpp)
target_compile_definitions(tolvane_winothers PRIVATE UNICODE _UNICODE)
target_link_options(tolvane_winothers PRIVATE -municode -static)
add_dependencies(tst_filecopy tolvane_winothers)

# The real window beside the scanner and the download.
add_test(NAME wine_scanner
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_scanner_test.sh
            ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh $<TARGET_FILE:tolvane>
            $<TARGET_FILE:tolvane_winhelper> $<TARGET_FILE:tolvane_winothers>)
set_tests_properties(wine_scanner PROPERTIES
    ENVIRONMENT "TOLVANE_WINE_STATE=${CMAKE_BINARY_DIR}/wine;TOLVANE_WINE_PATH=${tolvane_wine_path}"
    RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
