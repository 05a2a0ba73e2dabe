# SPDX-License-Identifier: Apache-2.0
camdev34_add_bench(NAME capture_bench SOURCES capture_bench.cpp USES camdev34_device camdev34_fakehal)
