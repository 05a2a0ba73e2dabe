// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "helper/module/CameraModule.h"
#include "tests/helper/module/AllocationFailure.h"
#include "tests/helper/module/FakeCameraModule.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {

constexpr char kModuleTag[] = "CamComm1.0-CamModule";

/** Characteristics with nothing for the key derivation to act on. */
inline const std::vector<TestEntry> kPlainCharacteristics = {
    {ANDROID_CONTROL_AE_AVAILABLE_MODES, {0, 1}},
    {ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, {0x10013}},
};

/** A fresh fake module state and working allocations for every test; logs captured. */
class CameraModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakeState();
        failMetadataAllocation(0);
    }

    /** A wrapper of a fake module of this API version (entries can be cleared through
     * halModule afterwards). */
    android::sp<android::hardware::camera::common::helper::CameraModule> wrap(uint16_t apiVersion) {
        halModule = makeFakeModule(apiVersion);
        return new android::hardware::camera::common::helper::CameraModule(&halModule);
    }

    size_t moduleLogLines() const { return log.linesWithTag(kModuleTag).size(); }

    camera_module_t halModule = {};
    LogCapture log;
};

}  // namespace camdev34::test
