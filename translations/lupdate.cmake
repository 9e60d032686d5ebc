# Runs lupdate over the window's sources into every translations/*.ts file.
# The build's `update_translations` target runs it; the test
# `translations_current` runs it with CHECK_IN on copies and fails when they
# come out different (the .ts files are stale) or when a text has no
# translation yet.
#
#   cmake -DLUPDATE=/path/to/lupdate [-DCHECK_IN=/scratch/folder] -P translations/lupdate.cmake

cmake_minimum_required(VERSION 3.22)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(GLOB ts_files "${root}/translations/*.ts")

# The Chinese texts in the code are the source texts. Without line numbers an
# edit elsewhere in a file leaves the .ts files as they are; texts no longer in
# the code are dropped (git keeps them).
set(args -source-language zh_CN -locations none -no-obsolete
    -I "${root}" "${root}/app" "${root}/components" "${root}/util")

if(NOT CHECK_IN)
    execute_process(COMMAND "${LUPDATE}" ${args} -ts ${ts_files} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "lupdate failed (${rc})")
    endif()
    return()
endif()

file(REMOVE_RECURSE "${CHECK_IN}")
file(MAKE_DIRECTORY "${CHECK_IN}")
set(copies "")
foreach(ts IN LISTS ts_files)
    get_filename_component(name "${ts}" NAME)
    configure_file("${ts}" "${CHECK_IN}/${name}" COPYONLY)
    list(APPEND copies "${CHECK_IN}/${name}")
endforeach()
execute_process(COMMAND "${LUPDATE}" -silent ${args} -ts ${copies} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${rc})")
endif()
set(stale "")
foreach(ts IN LISTS ts_files)
    get_filename_component(name "${ts}" NAME)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${ts}" "${CHECK_IN}/${name}"
                    RESULT_VARIABLE differs)
    if(differs)
        list(APPEND stale "${name}")
        find_program(diff_tool diff)
        if(diff_tool)
            execute_process(COMMAND "${diff_tool}" -u "${ts}" "${CHECK_IN}/${name}")
        endif()
    endif()
endforeach()
if(stale)
    list(JOIN stale ", " stale)
    message(FATAL_ERROR "${stale} not up to date with the texts in the code: run "
                        "`cmake --build build --target update_translations`, translate what is "
                        "marked unfinished, and commit the .ts files")
endif()
# Every text translated: an unfinished one would show in Chinese.
set(unfinished "")
foreach(ts IN LISTS ts_files)
    file(READ "${ts}" content)
    # A message: its source, any comments, then its translation.
    set(message_re "<source>[^<]*</source>[^<]*(<[a-z]+comment>[^<]*</[a-z]+comment>[^<]*)*")
    string(REGEX MATCHALL "${message_re}<translation type=\"unfinished\"" found "${content}")
    foreach(message IN LISTS found)
        string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" source "${message}")
        get_filename_component(name "${ts}" NAME)
        list(APPEND unfinished "${name}: ${source}")
    endforeach()
endforeach()
if(unfinished)
    list(JOIN unfinished "\n  " unfinished)
    message(FATAL_ERROR "texts without a translation (type=\"unfinished\"):\n  ${unfinished}")
endif()
message(STATUS "translations/*.ts are up to date and complete")
