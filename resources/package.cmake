# The Debian package: `cpack -G DEB` in the build folder makes
# tolvane_<version>_<arch>.deb from the install rules. Version, maintainer and
# home page come from the project's own settings; dpkg-shlibdeps finds the
# libraries the program links.

set(CPACK_PACKAGE_NAME tolvane)
# All four parts, as the program and its AppStream release say it.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TOLVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TOLVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small always-on-top window that copies dropped files into one folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane copies files dropped on its window into one destination folder,\n"
    "one file after another, and counts what was copied and what is waiting.\n"
    "Its texts are in Simplified Chinese, or in English on an English desktop.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVANE_PROJECT_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so dpkg-shlibdeps cannot see them: a Song (Ming) face for the
# Chinese texts, the native Wayland plugin (without it Qt falls back to
# Xwayland), xdg-open for the maker's web page and Qt's own texts in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-arphic-uming | fonts-noto-cjk, qt6-wayland, xdg-utils, qt6-translations-l10n")

include(CPack)
