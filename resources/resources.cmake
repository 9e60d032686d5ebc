# Resources: qrc (skin, icon), version header, Windows resource script, desktop integration.

# tolvane_ui lists the .qrc among its sources; rcc compiles it.
set(CMAKE_AUTORCC ON)
# Stored as they are: a few KiB more in the program, and no decompressor to
# load and run at start-up for the style sheet.
set(CMAKE_AUTORCC_OPTIONS --no-compress)
set(TOLVANE_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TOLVANE_APP_ID io.github.brevandel.tolvane)
# The maker: named in the version record, the application data and the package.
set(TOLVANE_COMPANY_NAME "Brevandel软件工作室")
# Its name in the English window.
set(TOLVANE_COMPANY_NAME_LATIN "Brevandel Studio")
# The project's own pages and the package's maintainer (not the maker's web
# page above: that one is what the status bar opens).
set(TOLVANE_PROJECT_URL "https://github.com/brevandel/tolvane" CACHE STRING
    "The project's home page, named in the package and the AppStream data")
set(TOLVANE_SCREENSHOT_URL
    "https://raw.githubusercontent.com/brevandel/tolvane/main/docs/screenshot.png" CACHE STRING
    "Where software centres fetch the screenshot (docs/screenshot.png) from")
set(TOLVANE_MAINTAINER "Tolvane maintainers <maintainers@users.noreply.c-seed-47aa4634.example>"
    CACHE STRING "Name and e-mail address of the package's maintainer")
if(TOLVANE_HOME_URL)
    set(TOLVANE_CONTACT_NOTE "专业定做软件，联系作者：${TOLVANE_HOME_URL}")
else()
    set(TOLVANE_CONTACT_NOTE "专业定做软件，联系作者：${TOLVANE_COMPANY_NAME}")
endif()

# Tolvane's own page, opened by the status bar unless the maker's is set: a
# file installed with the program (the project has no web site). Beside the
# program on Windows and in its build folder; in the data folder once
# installed on Linux (not under doc/, which systems may leave out). The
# program finds it from its own folder, so the install prefix can move.
include(GNUInstallDirs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/home/tolvane.html.in ${CMAKE_BINARY_DIR}/tolvane.html @ONLY)
if(WIN32)
    set(TOLVANE_HOME_PAGE tolvane.html)
else()
    file(RELATIVE_PATH TOLVANE_HOME_PAGE ${CMAKE_INSTALL_FULL_BINDIR}
         ${CMAKE_INSTALL_FULL_DATADIR}/tolvane/tolvane.html)
    install(FILES ${CMAKE_BINARY_DIR}/tolvane.html DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvane)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/tolvane_version.h @ONLY)

set(TOLVANE_RESOURCE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tolvane.qrc
    ${CMAKE_CURRENT_BINARY_DIR}/tolvane_version.h)

set(TOLVANE_WIN_RC "")
if(WIN32)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc @ONLY)
    set(TOLVANE_WIN_RC ${CMAKE_CURRENT_BINARY_DIR}/tolvane.rc)
endif()

# Menu entry, AppStream metadata, the hicolor icons, the manual page and the
# Debian changelog and copyright (freedesktop systems only).
function(tolvane_install_desktop_files)
    if(WIN32 OR APPLE)
        return()
    endif()
    include(GNUInstallDirs)
    install(FILES ${TOLVANE_RESOURCES_DIR}/desktop/${TOLVANE_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${TOLVANE_RESOURCES_DIR}/desktop/${TOLVANE_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/${TOLVANE_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${TOLVANE_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 16 22 24 32 48 64 256)
        install(FILES ${TOLVANE_RESOURCES_DIR}/icons/tolvane-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME tolvane.png)
    endforeach()
    install(FILES ${TOLVANE_RESOURCES_DIR}/icons/tolvane.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
    install(FILES ${TOLVANE_RESOURCES_DIR}/icons/tolvane.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    # The manual page and the changelog, compressed as Debian keeps them: gzip
    # -9 without a name or time stamp, so a rebuild gives the same bytes.
    find_program(TOLVANE_GZIP gzip REQUIRED)
    set(debian ${TOLVANE_RESOURCES_DIR}/debian)
    configure_file(${debian}/tolvane.1 ${CMAKE_BINARY_DIR}/tolvane.1 @ONLY)
    configure_file(${debian}/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
    configure_file(${debian}/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
    set(compressed)
    foreach(file tolvane.1 changelog)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}.gz
                           COMMAND ${TOLVANE_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/${file}
                           DEPENDS ${CMAKE_BINARY_DIR}/${file} VERBATIM)
        list(APPEND compressed ${CMAKE_BINARY_DIR}/${file}.gz)
    endforeach()
    add_custom_target(tolvane_docs ALL DEPENDS ${compressed})
    install(FILES ${CMAKE_BINARY_DIR}/tolvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_BINARY_DIR}/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
endfunction()
