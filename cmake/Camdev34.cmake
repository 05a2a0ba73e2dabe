# Build helpers shared by every folder.
#
# Each folder registers its code as a component: an OBJECT library (or an
# INTERFACE library when it is header-only) that names the components it uses.
# The shared libraries are assembled from the components at the end of the
# top-level list, and tests link exactly the components they exercise (with
# everything those use), so one folder builds and tests without the others.

# The platform utility libraries from Debian: libutils, libcutils, liblog.
# Their headers are a system include directory so their own warnings do not
# trip -Werror; their libraries live off the default linker path.
set(CAMDEV34_ANDROID_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
if(NOT EXISTS ${CAMDEV34_ANDROID_LIBDIR})
    set(CAMDEV34_ANDROID_LIBDIR /usr/lib/x86_64-linux-gnu/android)
endif()
add_library(android_platform INTERFACE)
target_include_directories(android_platform SYSTEM INTERFACE /usr/include/android)
target_link_directories(android_platform INTERFACE ${CAMDEV34_ANDROID_LIBDIR})
target_link_libraries(android_platform INTERFACE utils cutils log pthread)
target_link_options(android_platform INTERFACE "LINKER:-rpath,${CAMDEV34_ANDROID_LIBDIR}")
# Every trace section of the project is in the camera category.
target_compile_definitions(android_platform INTERFACE ATRACE_TAG=ATRACE_TAG_CAMERA)

# camdev34_component(TARGET name PART hostplatform|camdev34|virtualcamera|none
#                    [SOURCES ...] [DEPS component ...] [LIBS lib ...])
function(camdev34_component)
    cmake_parse_arguments(C "" "TARGET;PART" "SOURCES;DEPS;LIBS" ${ARGN})
    if(C_SOURCES)
        add_library(${C_TARGET} OBJECT ${C_SOURCES})
        target_link_libraries(${C_TARGET} PUBLIC android_platform ${C_DEPS} ${C_LIBS})
        set_property(GLOBAL APPEND PROPERTY CAMDEV34_PART_${C_PART} ${C_TARGET})
    else()
        add_library(${C_TARGET} INTERFACE)
        target_link_libraries(${C_TARGET} INTERFACE android_platform ${C_DEPS} ${C_LIBS})
    endif()
    set_property(GLOBAL PROPERTY CAMDEV34_DEPS_${C_TARGET} ${C_DEPS})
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

function(_camdev34_shared_library name)
    get_property(parts GLOBAL PROPERTY CAMDEV34_PART_${name})
    set(objects "")
    foreach(part ${parts})
        list(APPEND objects $<TARGET_OBJECTS:${part}>)
    endforeach()
    if(NOT objects)
        return()
    endif()
    add_library(${name} SHARED ${objects})
    target_link_libraries(${name} PUBLIC android_platform ${ARGN})
endfunction()

function(camdev34_assemble_libraries)
    _camdev34_shared_library(hostplatform)
    if(TARGET hostplatform)
        _camdev34_shared_library(camdev34 hostplatform)
        _camdev34_shared_library(virtualcamera hostplatform)
    endif()
endfunction()

# camdev34_add_test(NAME name SOURCES ... [USES component ...] [LABELS label])
# One GoogleTest executable; each of its tests becomes one CTest test.
function(camdev34_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;USES;LABELS" ${ARGN})
    camdev34_component_closure(components ${T_USES})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${components} camdev34_test_support
                          GTest::gmock GTest::gtest_main)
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
