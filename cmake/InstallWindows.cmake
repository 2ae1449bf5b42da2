# The Windows folder (the zip, and what the MSI installs): beside the programs go the Qt plugins they load
# (the window system and the native style; the pictures are PNG, which Qt reads without a plugin), every DLL
# that they and the plugins import and Windows does not have, a README.txt saying so, and the example mission.
set(plugins)
if(TARGET frostwend)
    set(plugins $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)
endif()

# The DLLs are looked for in Qt's folder and in the MinGW runtime's, libstdc++ and libgcc of the compiler
# and winpthread; one found in neither comes with Windows.
set(dll_dirs $<TARGET_FILE_DIR:Qt6::Core>)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH ${path} path)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND dll_dirs ${dir})
endforeach()
set(programs)
foreach(program ${frostwend_programs})
    list(APPEND programs $<TARGET_FILE:${program}>)
endforeach()
install(CODE "set(frostwend_programs [[${programs}]])
set(frostwend_plugins [[${plugins}]])
set(frostwend_dll_dirs [[${dll_dirs}]])
set(frostwend_objdump [[${CMAKE_OBJDUMP}]])
set(frostwend_strip [[${CMAKE_STRIP}]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallWindowsDlls.cmake)

configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/raid.mis DESTINATION examples)
