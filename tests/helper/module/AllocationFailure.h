// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace camdev34::test {

/**
 * Makes the nth call of allocate_camera_metadata from now on return NULL, as
 * when memory runs out; 0 lets every call through. The test executable links
 * with --wrap=allocate_camera_metadata so that every caller outside the
 * metadata library itself goes through this seam.
 */
void failMetadataAllocation(int nth);
/** Calls of allocate_camera_metadata since the last failMetadataAllocation. */
int metadataAllocationsSince();

}  // namespace camdev34::test
