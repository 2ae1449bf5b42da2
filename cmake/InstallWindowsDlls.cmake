# Run by `cmake --install` and CPack for the Windows build (cmake/InstallWindows.cmake sets the frostwend_
# variables). Puts each Qt plugin in the folder of its kind beside the programs, where Qt looks for it
# (platforms/qwindows.dll), and beside the programs every DLL that they and the plugins import, and those
# DLLs in turn. A DLL not found in the given folders is one of Windows' own.
#
# Not file(GET_RUNTIME_DEPENDENCIES): it lowers the case of the imported names and then looks them up as
# they are, so on Linux it finds no Qt6Core.dll and takes it for a system DLL.
cmake_policy(VERSION 3.25)
set(prefix $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX})
set(installed)
foreach(plugin ${frostwend_plugins})
    get_filename_component(name ${plugin} NAME)
    get_filename_component(kind ${plugin} DIRECTORY)
    get_filename_component(kind ${kind} NAME)
    file(INSTALL ${plugin} DESTINATION ${CMAKE_INSTALL_PREFIX}/${kind} TYPE SHARED_LIBRARY)
    list(APPEND installed ${prefix}/${kind}/${name})
endforeach()

# Windows matches DLL names whatever their case; the first folder that has one wins.
foreach(dir ${frostwend_dll_dirs})
    file(GLOB candidates ${dir}/*.dll)
    foreach(candidate ${candidates})
        get_filename_component(name ${candidate} NAME)
        string(TOLOWER ${name} name)
        if(NOT DEFINED dll_${name})
            set(dll_${name} ${candidate})
        endif()
    endforeach()
endforeach()

set(pending ${frostwend_programs} ${frostwend_plugins})
set(dlls)
while(pending)
    list(POP_FRONT pending file)
    execute_process(COMMAND ${frostwend_objdump} -p ${file} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import ${imports})
        string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" name)
        if(DEFINED dll_${name} AND NOT dll_${name} IN_LIST dlls)
            list(APPEND dlls ${dll_${name}})
            list(APPEND pending ${dll_${name}})
        endif()
    endforeach()
endwhile()
file(INSTALL ${dlls} DESTINATION ${CMAKE_INSTALL_PREFIX} TYPE SHARED_LIBRARY)
foreach(dll ${dlls})
    get_filename_component(name ${dll} NAME)
    list(APPEND installed ${prefix}/${name})
endforeach()

# Without their debugging symbols the DLLs take a third of the room; CPack strips the programs itself.
if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${frostwend_strip} --strip-unneeded ${installed} COMMAND_ERROR_IS_FATAL ANY)
endif()
