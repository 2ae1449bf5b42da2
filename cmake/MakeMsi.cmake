# CPack's External generator runs this once it has staged the install tree in CPACK_TEMPORARY_DIRECTORY:
# wixl-heat lists the staged files as components of INSTALLDIR, and wixl builds the MSI from that list and
# packaging/frostwend.wxs. The Windows test runs it on the unpacked zip too, as a newer version, to try an
# upgrade, with the settings of CPackConfig.cmake and another version.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
set(work ${CPACK_TOPLEVEL_DIRECTORY}/msi)
file(MAKE_DIRECTORY ${work})
# wixl takes no absolute path for a file to pack, so every path is relative to the stage's parent.
get_filename_component(base ${stage} DIRECTORY)
get_filename_component(folder ${stage} NAME)
file(COPY ${CPACK_FROSTWEND_ICON} DESTINATION ${work})
get_filename_component(icon ${CPACK_FROSTWEND_ICON} NAME)
file(RELATIVE_PATH icon ${base} ${work}/${icon})

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${base} ${stage}/*)
list(SORT files)
list(JOIN files "\n" list)
file(WRITE ${work}/files.txt "${list}\n")
execute_process(COMMAND ${CPACK_FROSTWEND_WIXL_HEAT} --prefix ${folder}/ --directory-ref INSTALLDIR
                        --component-group CG.files --var var.SourceDir --win64
                INPUT_FILE ${work}/files.txt OUTPUT_FILE ${work}/files.wxs COMMAND_ERROR_IS_FATAL ANY)

# The product code follows from the version: an MSI rebuilt for the same version is the same product, which
# Windows will not install a second time beside the first (wixl's MajorUpgrade replaces older versions only).
string(UUID product_code NAMESPACE ${CPACK_FROSTWEND_UPGRADE_CODE} NAME ${CPACK_PACKAGE_VERSION} TYPE SHA1 UPPER)
execute_process(COMMAND ${CPACK_FROSTWEND_WIXL} --arch x64 -D Win64=yes -D SourceDir=${folder} -D Icon=${icon}
                        -D Version=${CPACK_PACKAGE_VERSION} -D ProductCode=${product_code}
                        -D UpgradeCode=${CPACK_FROSTWEND_UPGRADE_CODE}
                        -o ${msi} ${CPACK_FROSTWEND_WXS} ${work}/files.wxs
                WORKING_DIRECTORY ${base} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
