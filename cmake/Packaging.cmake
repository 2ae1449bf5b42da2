# The packages, made by `cpack` from the install tree: on Linux a .deb, and a .tar.gz of the same tree for
# systems without dpkg (scripts/package-linux.sh); for Windows the portable zip and an MSI of the same folder
# (scripts/windows/package.sh).
set(version ${FROSTWEND_PACKAGE_VERSION})
set(CPACK_PACKAGE_NAME frostwend)
set(CPACK_PACKAGE_VERSION ${version})
set(CPACK_PACKAGE_VENDOR "Frostwend developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "season converter for flight-game missions")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME frostwend-${version}-windows-x64)
    # The MSI: CPack stages the install tree, and cmake/MakeMsi.cmake builds the installer from it with
    # wixl (Debian: wixl, of msitools).
    find_program(FROSTWEND_WIXL wixl)
    find_program(FROSTWEND_WIXL_HEAT wixl-heat)
    if(FROSTWEND_WIXL AND FROSTWEND_WIXL_HEAT AND TARGET frostwend)
        list(APPEND CPACK_GENERATOR External)
        set(CPACK_EXTERNAL_ENABLE_STAGING ON)
        set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/MakeMsi.cmake)
        set(CPACK_FROSTWEND_WIXL ${FROSTWEND_WIXL})
        set(CPACK_FROSTWEND_WIXL_HEAT ${FROSTWEND_WIXL_HEAT})
        set(CPACK_FROSTWEND_WXS ${PROJECT_SOURCE_DIR}/packaging/frostwend.wxs)
        set(CPACK_FROSTWEND_ICON ${PROJECT_SOURCE_DIR}/resources/pictures/frostwend.ico)
        # The same in every version, so that a newer MSI finds and replaces an older one.
        set(CPACK_FROSTWEND_UPGRADE_CODE C6985CE3-12D6-417C-BCA5-DED48B6F5BB3)
    else()
        message(STATUS "wixl or wixl-heat not found (Debian: wixl): cpack makes the zip only, no MSI")
    endif()
    include(CPack)
    return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# The changelog's and the metainfo's newest entries must be this version's, or the package would describe
# another.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^frostwend \\(${version}\\) ")
    message(FATAL_ERROR "packaging/changelog.in: the newest entry is not version ${version}: ${changelog_head}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/org.example.frostwend.metainfo.xml newest_release
     REGEX "<release " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "version=\"${version}\"")
    message(FATAL_ERROR "packaging/org.example.frostwend.metainfo.xml: the newest release is not ${version}: ${newest_release}")
endif()

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_CONTACT "${FROSTWEND_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
    "Frostwend rewrites a flight-game mission (.mis) from winter to summer or from
summer to winter, replacing each season's map and object names by their
counterparts from two plain-text name tables. The package holds the window
program frostwend and the command-line tool frostwend-convert, with small
example tables in /usr/lib/frostwend.")
set(CPACK_PACKAGE_FILE_NAME frostwend-${version}-linux-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FROSTWEND_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for "MS Sans Serif"; Liberation Sans is the stand-in with its metrics (ui/Fonts.cpp).
# CPack adds the libraries' packages to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
