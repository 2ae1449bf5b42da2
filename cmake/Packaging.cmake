# The Linux packages, made by `cpack` from the install tree (scripts/package-linux.sh): a .deb, and a .tar.gz
# of the same tree for systems without dpkg.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
# The changelog's newest entry must be this version's, or the package would describe another.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^frostwend \\(${version}\\) ")
    message(FATAL_ERROR "packaging/changelog.in: the newest entry is not version ${version}: ${changelog_head}")
endif()

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME frostwend)
set(CPACK_PACKAGE_VERSION ${version})
set(CPACK_PACKAGE_VENDOR "Frostwend developers")
set(CPACK_PACKAGE_CONTACT "${FROSTWEND_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "season converter for flight-game missions")
set(CPACK_PACKAGE_DESCRIPTION
    "Frostwend rewrites a flight-game mission (.mis) from winter to summer or from
summer to winter, replacing each season's map and object names by their
counterparts from two plain-text name tables. The package holds the window
program frostwend and the command-line tool frostwend-convert, with small
example tables in /usr/lib/frostwend.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME frostwend-${version}-linux-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FROSTWEND_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
