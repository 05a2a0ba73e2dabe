# SPDX-License-Identifier: Apache-2.0
# Build helpers shared by every folder.
#
# Each folder registers its code as a component: an OBJECT library (or an
# INTERFACE library when it is header-only) that names the components it uses.
# The shared libraries are assembled from the components at the end of the
# top-level list, one per PART, and tests link exactly the components they
# exercise (with everything those use), so one folder builds and tests
# without the others.

include(GNUInstallDirs)

# Where generated headers go; they are included from the tree's root like
# every other header ("platform/Version.h").
set(CAMDEV34_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# The library folder as seen from the program folder of an install ("../lib"
# for the default bin and lib): an installed program finds the libraries and
# the virtual camera there, whatever the prefix, through a run path and a
# module path relative to its own location ($ORIGIN).
file(RELATIVE_PATH CAMDEV34_BINDIR_TO_LIBDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR})
if(NOT CAMDEV34_BINDIR_TO_LIBDIR)
    set(CAMDEV34_BINDIR_TO_LIBDIR .)
endif()

# The platform utility libraries from Debian: libutils, libcutils, liblog.
# Their headers are a system include directory so their own warnings do not
# trip -Werror, ours or a consumer's; their libraries live off the default
# linker path. Both targets are exported with the libraries, as
# camdev34::platform_headers and camdev34::platform_libs.
# A cross build takes them from its target's multiarch folder and nowhere
# else: the host's libraries would only fail at link time.
set(CAMDEV34_ANDROID_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
if(NOT EXISTS ${CAMDEV34_ANDROID_LIBDIR})
    if(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "camdev34: no ${CAMDEV34_ANDROID_LIBDIR}: install "
                            "android-libutils-dev, android-libcutils-dev and android-liblog-dev "
                            "for ${CMAKE_LIBRARY_ARCHITECTURE}")
    endif()
    set(CAMDEV34_ANDROID_LIBDIR /usr/lib/x86_64-linux-gnu/android)
endif()
add_library(camdev34_platform_headers INTERFACE)
set_target_properties(camdev34_platform_headers PROPERTIES EXPORT_NAME platform_headers)
target_include_directories(camdev34_platform_headers SYSTEM INTERFACE /usr/include/android)

set(_platform_libs "")
foreach(lib utils cutils log)
    find_library(CAMDEV34_LIB_${lib} NAMES ${lib} PATHS ${CAMDEV34_ANDROID_LIBDIR}
                 NO_DEFAULT_PATH REQUIRED)
    list(APPEND _platform_libs ${CAMDEV34_LIB_${lib}})
endforeach()
add_library(camdev34_platform_libs INTERFACE)
set_target_properties(camdev34_platform_libs PROPERTIES EXPORT_NAME platform_libs)
target_link_libraries(camdev34_platform_libs INTERFACE camdev34_platform_headers
                      ${_platform_libs} pthread)

# What our own code compiles with and consumers never see: the tree's root as
# the include root, and the trace category of every trace section (camera).
# The fuzz targets link it to compile the components' sources themselves.
add_library(android_platform INTERFACE)
target_include_directories(android_platform INTERFACE ${PROJECT_SOURCE_DIR}
                           ${CAMDEV34_GENERATED_DIR})
target_compile_features(android_platform INTERFACE cxx_std_17)
target_link_libraries(android_platform INTERFACE camdev34_platform_libs)
target_compile_definitions(android_platform INTERFACE ATRACE_TAG=ATRACE_TAG_CAMERA)

# camdev34_component(TARGET name PART camera_metadata|hostplatform|camdev34|virtualcamera|none
#                    [C_API] [SOURCES ...] [DEPS component ...] [LIBS lib ...])
# C_API: the component's headers are plain C and its code uses none of the
# platform utilities, so its part's library imposes neither a C++ standard
# nor the platform utilities on its users (unless another member does).
# LIBS are linked into the component's users and, privately, into its part's
# shared library.
function(camdev34_component)
    cmake_parse_arguments(C "C_API" "TARGET;PART" "SOURCES;DEPS;LIBS" ${ARGN})
    if(C_SOURCES)
        add_library(${C_TARGET} OBJECT ${C_SOURCES})
        target_link_libraries(${C_TARGET} PUBLIC android_platform ${C_DEPS} ${C_LIBS})
        set_property(GLOBAL APPEND PROPERTY CAMDEV34_PART_${C_PART} ${C_TARGET})
    else()
        add_library(${C_TARGET} INTERFACE)
        target_link_libraries(${C_TARGET} INTERFACE android_platform ${C_DEPS} ${C_LIBS})
    endif()
    get_property(parts GLOBAL PROPERTY CAMDEV34_REGISTERED_PARTS)
    if(NOT C_PART STREQUAL "none" AND NOT C_PART IN_LIST parts)
        set_property(GLOBAL APPEND PROPERTY CAMDEV34_REGISTERED_PARTS ${C_PART})
    endif()
    set_property(GLOBAL APPEND PROPERTY CAMDEV34_MEMBERS_${C_PART} ${C_TARGET})
    set_property(GLOBAL PROPERTY CAMDEV34_PART_OF_${C_TARGET} ${C_PART})
    set_property(GLOBAL PROPERTY CAMDEV34_DEPS_${C_TARGET} ${C_DEPS})
    set_property(GLOBAL PROPERTY CAMDEV34_LIBS_${C_TARGET} ${C_LIBS})
    set_property(GLOBAL PROPERTY CAMDEV34_C_API_${C_TARGET} ${C_C_API})
endfunction()

# Every component reachable from the given ones, the given ones included.
function(camdev34_component_closure out)
    set(result "")
    set(queue ${ARGN})
    while(queue)
        list(POP_FRONT queue item)
        if(NOT item IN_LIST result)
            list(APPEND result ${item})
            get_property(deps GLOBAL PROPERTY CAMDEV34_DEPS_${item})
            list(APPEND queue ${deps})
        endif()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Parts that are loadable HAL modules rather than libraries to link against:
# no versioned SONAME and not exported (nothing links them); installed beside
# the libraries, where an installed camhal looks for the virtual camera.
set(CAMDEV34_MODULE_PARTS virtualcamera)

# One shared library per part, from the objects of its components. Its usage
# requirements come from its members: the tree's headers, C++17 and the
# platform utilities unless every member is C_API, and the library of each
# other part a member depends on.
function(_camdev34_part_library part)
    get_property(parts GLOBAL PROPERTY CAMDEV34_PART_${part})
    set(objects "")
    foreach(component ${parts})
        list(APPEND objects $<TARGET_OBJECTS:${component}>)
    endforeach()
    if(NOT objects)
        return()
    endif()
    add_library(${part} SHARED ${objects})
    add_library(camdev34::${part} ALIAS ${part})
    target_include_directories(${part} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<BUILD_INTERFACE:${CAMDEV34_GENERATED_DIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/camdev34>)

    set(c_only TRUE)
    set(other_parts "")
    get_property(members GLOBAL PROPERTY CAMDEV34_MEMBERS_${part})
    foreach(component ${members})
        get_property(c_api GLOBAL PROPERTY CAMDEV34_C_API_${component})
        if(NOT c_api)
            set(c_only FALSE)
        endif()
        get_property(libs GLOBAL PROPERTY CAMDEV34_LIBS_${component})
        target_link_libraries(${part} PRIVATE ${libs})
        get_property(deps GLOBAL PROPERTY CAMDEV34_DEPS_${component})
        foreach(dep ${deps})
            get_property(dep_part GLOBAL PROPERTY CAMDEV34_PART_OF_${dep})
            if(dep_part AND NOT dep_part STREQUAL part AND NOT dep_part STREQUAL "none")
                list(APPEND other_parts ${dep_part})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES other_parts)
    if(NOT c_only)
        target_compile_features(${part} PUBLIC cxx_std_17)
        target_link_libraries(${part} PUBLIC camdev34_platform_libs)
    endif()
    set_property(GLOBAL PROPERTY CAMDEV34_LINKS_${part} ${other_parts})

    # Anything a library needs must be linked into it, so a missing symbol is
    # found here rather than by the first program that loads it. The
    # sanitizer runtimes resolve some of theirs only in the program.
    if(NOT CAMDEV34_SANITIZE)
        target_link_options(${part} PRIVATE "LINKER:--no-undefined")
    endif()
    target_link_options(${part} PRIVATE
                        "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/libraries.map")
    set_property(TARGET ${part} APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/libraries.map)
    # Installed next to each other; the platform utilities' folder is added
    # from the link path. The build folder never reaches an installed file.
    set_target_properties(${part} PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)
    if(other_parts)
        set_target_properties(${part} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    if(NOT part IN_LIST CAMDEV34_MODULE_PARTS)
        set_target_properties(${part} PROPERTIES VERSION ${PROJECT_VERSION}
                                                 SOVERSION ${PROJECT_VERSION_MAJOR})
        set_property(GLOBAL APPEND PROPERTY CAMDEV34_LIBRARIES ${part})
    endif()
endfunction()

# Assembles the library of every part that has objects, in any order: the
# links between parts are made once all of them exist.
function(camdev34_assemble_libraries)
    get_property(parts GLOBAL PROPERTY CAMDEV34_REGISTERED_PARTS)
    foreach(part ${parts})
        _camdev34_part_library(${part})
    endforeach()
    foreach(part ${parts})
        if(NOT TARGET ${part})
            continue()
        endif()
        get_property(links GLOBAL PROPERTY CAMDEV34_LINKS_${part})
        foreach(other ${links})
            if(TARGET ${other})
                target_link_libraries(${part} PUBLIC ${other})
            endif()
        endforeach()
    endforeach()

    # What a HAL module builds against (camdev34::legacy_hal): the legacy HAL
    # header with the metadata library and the platform utilities' headers,
    # and no library but the metadata library.
    if(TARGET camera_metadata)
        add_library(camdev34_legacy_hal INTERFACE)
        add_library(camdev34::legacy_hal ALIAS camdev34_legacy_hal)
        set_target_properties(camdev34_legacy_hal PROPERTIES EXPORT_NAME legacy_hal)
        target_link_libraries(camdev34_legacy_hal INTERFACE camera_metadata
                              camdev34_platform_headers)
    endif()
endfunction()

# Tests define functions that shared libraries look up by name at run time:
# a sanitizer runtime's __asan_default_options, liblog's __android_log_print
# to capture the log. Those must stay visible, so test code keeps the
# compiler's default visibility.
function(camdev34_default_visibility target)
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET default
                          CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
endfunction()

# camdev34_add_test(NAME name SOURCES ... [USES component ...] [LABELS label])
# One GoogleTest executable; each of its tests becomes one CTest test.
function(camdev34_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;USES;LABELS" ${ARGN})
    camdev34_component_closure(components ${T_USES})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${components} camdev34_test_support
                          GTest::gmock GTest::gtest_main)
    camdev34_default_visibility(${T_NAME})
    # Test discovery passes one property value through unharmed, so each
    # executable carries one label: its own, or "unit".
    set(label unit)
    if(T_LABELS)
        list(GET T_LABELS 0 label)
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS ${label} TIMEOUT 300)
    if("concurrent" IN_LIST T_LABELS)
        set_property(GLOBAL APPEND PROPERTY CAMDEV34_CONCURRENT_TESTS ${T_NAME})
    endif()
endfunction()
