# SPDX-License-Identifier: Apache-2.0
# The metadata library's find, update, append and clone beside their baselines.
camdev34_add_bench(NAME metadata_bench SOURCES metadata_bench.cpp
    USES hostplatform_camera_metadata)
