// SPDX-License-Identifier: Apache-2.0
#ifndef CAMDEV34_TESTS_HELPER_MODULE_ALLOCATIONFAILURE_H
#define CAMDEV34_TESTS_HELPER_MODULE_ALLOCATIONFAILURE_H

namespace camdev34 {
namespace test {

/*
 * Makes the nth call of allocate_camera_metadata from now on return NULL, as
 * when memory runs out; 0 lets every call through. The test executable links
 * with --wrap=allocate_camera_metadata so that every caller outside the
 * metadata library itself goes through this seam.
 */
void failMetadataAllocation(int nth);
/* Calls of allocate_camera_metadata since the last failMetadataAllocation. */
int metadataAllocationsSince();

}  // namespace test
}  // namespace camdev34

#endif
