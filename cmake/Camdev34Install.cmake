# SPDX-License-Identifier: Apache-2.0
# Installation: the libraries and the virtual camera module under lib/, the
# public headers under include/camdev34/ with their paths from the tree's
# root, a CMake package (camdev34Config.cmake, its version file and the
# exported targets camdev34::<library>) and pkg-config files. camhal and its
# man page are installed by tools/camhal/ (camdev34_install_man_page).

include(CMakePackageConfigHelpers)

# The headers a provider or a HAL author includes. Everything they include
# from the tree is installed with them, found by following their includes;
# headers that nothing here reaches (a library's internal header) stay behind.
# Doors of folders that are not in this tree are skipped.
set(CAMDEV34_PUBLIC_HEADERS
    platform/camera_metadata/camera_metadata.h
    platform/hidl/HidlSupport.h
    platform/fmq/MessageQueue.h
    platform/buffers/HostBufferAllocator.h
    platform/buffers/HostFence.h
    helper/metadata/CameraMetadata.h
    helper/vendortags/VendorTagDescriptor.h
    helper/module/CameraModule.h
    helper/module/legacy_camera_hal.h
    device/CameraDevice.h)
file(GLOB_RECURSE _interface_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/platform/interfaces/*.h)
list(APPEND CAMDEV34_PUBLIC_HEADERS ${_interface_headers})

# The tree headers reachable from the given ones through #include "...",
# the given ones included (paths relative to the tree's root).
function(camdev34_header_closure out)
    set(result "")
    set(queue ${ARGN})
    while(queue)
        list(POP_FRONT queue header)
        if(header IN_LIST result OR NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
            continue()
        endif()
        list(APPEND result ${header})
        # A change of a header's includes changes what is installed.
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     ${PROJECT_SOURCE_DIR}/${header})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included
                   "${line}")
            list(APPEND queue ${included})
        endforeach()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The installed headers that come from the tree (paths relative to its root):
# the public ones and everything they include. The generated
# platform/Version.h is installed as well.
function(camdev34_installed_headers out)
    camdev34_header_closure(headers ${CAMDEV34_PUBLIC_HEADERS})
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(camdev34_install)
    get_property(libraries GLOBAL PROPERTY CAMDEV34_LIBRARIES)
    set(destination ${CMAKE_INSTALL_LIBDIR}/cmake/camdev34)
    set(includedir ${CMAKE_INSTALL_INCLUDEDIR}/camdev34)

    install(TARGETS ${libraries} camdev34_legacy_hal camdev34_platform_headers camdev34_platform_libs
            EXPORT camdev34Targets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

    # The modules are loaded by path, never linked: beside the libraries, outside the export.
    foreach(part ${CAMDEV34_MODULE_PARTS})
        if(TARGET ${part})
            install(TARGETS ${part} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
        endif()
    endforeach()

    camdev34_installed_headers(headers)
    foreach(header ${headers})
        get_filename_component(dir ${header} DIRECTORY)
        install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${includedir}/${dir})
    endforeach()
    install(FILES ${CAMDEV34_GENERATED_DIR}/platform/Version.h DESTINATION ${includedir}/platform)
    set_property(GLOBAL PROPERTY CAMDEV34_INSTALLED_HEADERS ${headers} platform/Version.h)

    install(EXPORT camdev34Targets NAMESPACE camdev34:: DESTINATION ${destination})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/camdev34Config.cmake.in
        ${PROJECT_BINARY_DIR}/camdev34Config.cmake INSTALL_DESTINATION ${destination})
    # A request is met by the same major version, the one in the SONAME.
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/camdev34ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/camdev34Config.cmake
                  ${PROJECT_BINARY_DIR}/camdev34ConfigVersion.cmake
            DESTINATION ${destination})

    # The pkg-config files find the prefix from where they lie, so that an
    # install with cmake --install --prefix elsewhere is found as well.
    file(RELATIVE_PATH CAMDEV34_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    foreach(pc camdev34 camera_metadata camdev34-legacy-hal)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
        install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
                DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/camdev34)
endfunction()

# camdev34_install_man_page(TARGET): writes TARGET.1 from the built program's
# --help at build time (cmake/ManPage.cmake) and installs it in section 1. A
# cross build runs the program under its emulator; one without an emulator
# cannot run it and installs no page.
function(camdev34_install_man_page target)
    set(emulator "")
    if(CMAKE_CROSSCOMPILING)
        if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
            message(STATUS "camdev34: no man page for ${target}: this cross build cannot run it")
            return()
        endif()
        # One argument through the command line; ManPage.cmake splits it again.
        string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
                -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
                -DBUILD_DIR=${PROJECT_BINARY_DIR} -DEMULATOR=${emulator}
                -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        COMMENT "Writing ${target}.1 from ${target} --help"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
