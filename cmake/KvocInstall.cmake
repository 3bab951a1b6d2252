# Installs the shared library, its public headers (those the components
# declare PUBLIC_HEADERS, in their folders as consumers include them:
# "types/primitive_type.h"; internal headers stay behind), a CMake package
# for find_package(KvOcSchemaUtil CONFIG) and a pkg-config file.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(kvoc_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/KvOcSchemaUtil)
set(kvoc_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KvOcSchemaUtil)

install(TARGETS KvOcSchemaUtil kvoc_headers
    EXPORT KvOcSchemaUtilTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_property(kvoc_public_headers GLOBAL PROPERTY KVOC_PUBLIC_HEADERS)
foreach(header IN LISTS kvoc_public_headers)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${kvoc_include_dir}/${folder})
endforeach()
install(EXPORT KvOcSchemaUtilTargets
    NAMESPACE KvOcSchemaUtil::
    DESTINATION ${kvoc_package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KvOcSchemaUtilConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KvOcSchemaUtilConfig.cmake
    INSTALL_DESTINATION ${kvoc_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KvOcSchemaUtilConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/KvOcSchemaUtilConfig.cmake
    ${PROJECT_BINARY_DIR}/KvOcSchemaUtilConfigVersion.cmake
    DESTINATION ${kvoc_package_dir})

configure_file(${PROJECT_SOURCE_DIR}/cmake/KvOcSchemaUtil.pc.in
    ${PROJECT_BINARY_DIR}/KvOcSchemaUtil.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KvOcSchemaUtil.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
