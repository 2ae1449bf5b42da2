# Where `cmake --install` and the packages put things. Both programs read the tables from their own folder,
# so the tables always go beside them: on Linux in lib/frostwend, reached through links in bin (data has no
# place in bin); on Windows all in one folder that runs as it is (cmake/InstallWindows.cmake).
include(GNUInstallDirs)

# The packages' version: the fourth part of the project's version names builds, not releases.
set(FROSTWEND_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})

set(frostwend_programs frostwend-convert)
if(TARGET frostwend)
    list(APPEND frostwend_programs frostwend)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Plain lib, not the multiarch CMAKE_INSTALL_LIBDIR: these are programs, not libraries to link.
    set(FROSTWEND_INSTALL_PROGRAMDIR lib/frostwend)
elseif(WIN32)
    set(FROSTWEND_INSTALL_PROGRAMDIR .)
else()
    set(FROSTWEND_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS ${frostwend_programs} RUNTIME DESTINATION ${FROSTWEND_INSTALL_PROGRAMDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/objects.lst ${PROJECT_SOURCE_DIR}/resources/maps.lst
        DESTINATION ${FROSTWEND_INSTALL_PROGRAMDIR})

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/InstallWindows.cmake)
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# Relative links, made in the build folder and installed as links, so that the tree works under any prefix
# and in the archive. A program started through one still finds its tables: Qt takes its folder from
# /proc/self/exe, which names the real file.
set(links_dir ${PROJECT_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links_dir})
foreach(program ${frostwend_programs})
    file(CREATE_LINK ../${FROSTWEND_INSTALL_PROGRAMDIR}/${program} ${links_dir}/${program} SYMBOLIC)
    install(FILES ${links_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/frostwend)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${docdir})
install(FILES ${PROJECT_SOURCE_DIR}/examples/raid.mis DESTINATION ${docdir}/examples)

# Manual pages and the changelog are shipped compressed, as Debian wants them; -n leaves out the name and
# time, so that the same sources give the same bytes.
find_program(FROSTWEND_GZIP gzip REQUIRED)
set(FROSTWEND_PACKAGE_MAINTAINER "Frostwend developers <frostwend@example.org>"
    CACHE STRING "Maintainer of the Linux package, as: Name <address>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(to_compress ${PROJECT_SOURCE_DIR}/docs/man/frostwend-convert.1 ${PROJECT_BINARY_DIR}/packaging/changelog)
if(TARGET frostwend)
    list(APPEND to_compress ${PROJECT_SOURCE_DIR}/docs/man/frostwend.1)
endif()
set(compressed_dir ${PROJECT_BINARY_DIR}/packaging/compressed)
set(compressed)
foreach(source ${to_compress})
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${compressed_dir}/${name}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed_dir}/${name}
                       COMMAND ${FROSTWEND_GZIP} -9nf ${compressed_dir}/${name}
                       DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${compressed_dir}/${name}.gz)
    if(name MATCHES "\\.1$")
        install(FILES ${compressed_dir}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        install(FILES ${compressed_dir}/${name}.gz DESTINATION ${docdir})
    endif()
endforeach()
add_custom_target(frostwend_compressed_docs ALL DEPENDS ${compressed})

if(TARGET frostwend)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/frostwend.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/frostwend-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME frostwend.xml)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.example.frostwend.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 16 32 48)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/frostwend-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME frostwend.png)
    endforeach()
endif()
