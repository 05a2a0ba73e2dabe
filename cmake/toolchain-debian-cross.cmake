# SPDX-License-Identifier: Apache-2.0
# What the two Arm toolchain files share; not a toolchain file of its own.
# The including file sets CAMDEV34_CROSS_TRIPLE (GNU triple and multiarch
# folder), CAMDEV34_CROSS_DEB_ARCH (Debian architecture) and
# CAMDEV34_CROSS_QEMU (the qemu-user emulator).
#
# Debian's cross compilers look for headers and libraries in the multiarch
# folders of the host's own tree (/usr/include/<triple>, /usr/lib/<triple>),
# where dpkg puts the foreign-architecture packages, so the sysroot is /.
# Anything the build finds must come from the target's folder: a missing
# foreign package stops the configuration with one line naming it, before a
# single file is built, rather than letting the host's library be picked up.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CAMDEV34_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CAMDEV34_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CAMDEV34_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Debian's libbacktrace (which libutils needs) needs 7z.so from p7zip-full,
# which cannot be installed beside the host's own p7zip-full. scripts/cross.sh
# unpacks the target's package into the build folder; the linker finds it
# through -rpath-link and the emulator through its library path.
set(CAMDEV34_CROSS_EXTRA_LIBDIR "${CMAKE_BINARY_DIR}/foreign/usr/lib/p7zip" CACHE PATH
    "Folder of the target's 7z.so (from p7zip-full:${CAMDEV34_CROSS_DEB_ARCH})")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${CAMDEV34_CROSS_EXTRA_LIBDIR}")
endforeach()

# Test programs run under qemu-user through ctest (and through test
# discovery), so ctest's output and exit codes are the usual ones. The
# target's dynamic loader and C library are the ones of the multiarch
# packages (libc6:<arch>, which the -dev packages bring), found at their own
# paths: pointing qemu's -L at the cross toolchain's copy instead leaves
# threads waiting on a condition variable for ever. CAMDEV34_EMULATOR tells a
# test what it runs under, so that one the emulator cannot host skips itself.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CAMDEV34_CROSS_QEMU}
    -E LD_LIBRARY_PATH=/usr/lib/${CAMDEV34_CROSS_TRIPLE}:${CAMDEV34_CROSS_EXTRA_LIBDIR}
    -E CAMDEV34_EMULATOR=${CAMDEV34_CROSS_QEMU})

# The configure-time check, once per build folder (CMake reads this file again
# for each compiler check, in folders of their own).
get_property(_camdev34_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _camdev34_in_try_compile)
    set(_lib /usr/lib/${CAMDEV34_CROSS_TRIPLE})
    # file the build needs | the package that provides it
    set(_needed
        "${_lib}/android/libutils.so|android-libutils-dev:${CAMDEV34_CROSS_DEB_ARCH}"
        "${_lib}/android/libcutils.so|android-libcutils-dev:${CAMDEV34_CROSS_DEB_ARCH}"
        "${_lib}/android/liblog.so|android-liblog-dev:${CAMDEV34_CROSS_DEB_ARCH}"
        "${_lib}/libjpeg.so|libjpeg62-turbo-dev:${CAMDEV34_CROSS_DEB_ARCH}"
        "${_lib}/libpng.so|libpng-dev:${CAMDEV34_CROSS_DEB_ARCH}"
        "${CAMDEV34_CROSS_EXTRA_LIBDIR}/7z.so|p7zip-full:${CAMDEV34_CROSS_DEB_ARCH} (unpacked by scripts/cross.sh)")
    if(NOT DEFINED CAMDEV34_TESTS OR CAMDEV34_TESTS)
        list(APPEND _needed "${_lib}/libgtest.a|libgtest-dev:${CAMDEV34_CROSS_DEB_ARCH}"
             "${_lib}/libgmock.a|libgmock-dev:${CAMDEV34_CROSS_DEB_ARCH}")
    endif()
    set(_missing "")
    foreach(pair ${_needed})
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 file)
        list(GET pair 1 package)
        if(NOT EXISTS "${file}")
            list(APPEND _missing "${package}")
        endif()
    endforeach()
    foreach(tool ${CMAKE_CXX_COMPILER} ${CAMDEV34_CROSS_QEMU})
        find_program(_camdev34_tool_${tool} ${tool})
        if(NOT _camdev34_tool_${tool})
            if(tool STREQUAL CAMDEV34_CROSS_QEMU)
                list(APPEND _missing "qemu-user (${tool})")
            else()
                list(APPEND _missing "crossbuild-essential-${CAMDEV34_CROSS_DEB_ARCH} (${tool})")
            endif()
        endif()
    endforeach()
    if(_missing)
        string(REPLACE ";" ", " _missing "${_missing}")
        message(FATAL_ERROR "camdev34: missing cross packages for ${CAMDEV34_CROSS_DEB_ARCH}: "
                            "${_missing}; scripts/cross.sh ${CAMDEV34_CROSS_DEB_ARCH} installs them")
    endif()
endif()
