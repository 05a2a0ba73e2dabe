# SPDX-License-Identifier: Apache-2.0
# One frame's metadata work on CameraMetadata beside libcamera's ControlList
# (Debian's libcamera-dev, linked into this benchmark only).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(LIBCAMERA QUIET IMPORTED_TARGET libcamera)
endif()
if(LIBCAMERA_FOUND)
    camdev34_add_bench(NAME metadata_peer_bench SOURCES metadata_peer_bench.cpp
        USES hostplatform_camera_metadata camdev34_metadata LIBS PkgConfig::LIBCAMERA)
else()
    message(STATUS "libcamera not found: metadata_peer_bench is not built")
endif()
