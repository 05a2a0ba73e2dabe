# SPDX-License-Identifier: Apache-2.0
# CameraMetadata::getTagFromName for a standard and a vendor tag, beside a
# std::unordered_map look-up of the same full names (the baseline).
camdev34_add_bench(NAME tag_lookup_bench SOURCES tag_lookup_bench.cpp USES camdev34_taglookup)
