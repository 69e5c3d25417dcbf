# cmake --install: the libraries (the library, its platform and the platform's screen drawing),
# their public headers, the framework bundle beside the library (where LumoraApi::bundle looks for
# it), the host program, and a package configuration so that a host project can
# find_package(Lumora) and link Lumora::lumora.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumora)

# The library finds the platform library beside itself wherever the prefix is moved. Each shared
# library carries the project's version in its file name, and its major version as its soname.
set_target_properties(lumora lumora_platform lumora_render PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
# A host compiles the installed headers as C++20, whatever its own default.
foreach(target lumora lumora_platform lumora_render)
    target_compile_features(${target} PUBLIC cxx_std_20)
endforeach()
install(TARGETS lumora lumora_platform lumora_render EXPORT LumoraTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/lumora ${CMAKE_SOURCE_DIR}/platform
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h"
    PATTERN "Resources" EXCLUDE
    PATTERN "Templates" EXCLUDE)
install(DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/lumora/Resources
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/lumora)

if(TARGET lumora-capture)
    set_target_properties(lumora-capture PROPERTIES
        INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS lumora-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT LumoraTargets NAMESPACE Lumora:: DESTINATION ${LUMORA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LumoraConfig.cmake.in
    ${CMAKE_BINARY_DIR}/LumoraConfig.cmake
    INSTALL_DESTINATION ${LUMORA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/LumoraConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/LumoraConfig.cmake ${CMAKE_BINARY_DIR}/LumoraConfigVersion.cmake
    DESTINATION ${LUMORA_CMAKE_DIR})
