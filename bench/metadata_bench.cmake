# SPDX-License-Identifier: Apache-2.0
# The metadata library's find, update, append and clone beside their baselines,
# and the container's build, find and update from 16 to 4,096 entries.
camdev34_add_bench(NAME metadata_bench SOURCES metadata_bench.cpp
    USES hostplatform_camera_metadata camdev34_metadata)
