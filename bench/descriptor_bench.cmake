# SPDX-License-Identifier: Apache-2.0
# createDescriptorFromOps across tag counts (the build should cost n log n).
camdev34_add_bench(NAME descriptor_bench SOURCES descriptor_bench.cpp USES camdev34_vendortags)
