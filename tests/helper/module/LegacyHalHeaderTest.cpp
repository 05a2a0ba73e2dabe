// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helper/module/legacy_camera_hal.h"
#include "platform/interfaces/camera/device/3.2/types.h"
#include "tests/helper/module/LegacyHalLayout.h"

namespace {

using android::hardware::camera::device::V3_2::BufferUsage;

// A module written in C and a provider written in C++ exchange these
// structures, so both compilers must lay them out alike.
TEST(LegacyHalHeader, CAndCppLayOutTheStructuresAlike) {
    const legacy_hal_layout_t cpp[] = {
#define LAYOUT(type, last) {#type, sizeof(type), offsetof(type, last)},
// clang-format off
#include "tests/helper/module/LegacyHalLayouts.def"
// clang-format on
#undef LAYOUT
    };
    size_t count = 0;
    const legacy_hal_layout_t* c = legacyHalLayoutsFromC(&count);
    ASSERT_EQ(count, sizeof(cpp) / sizeof(cpp[0]));
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cpp[i].name);
        EXPECT_STREQ(c[i].name, cpp[i].name);
        EXPECT_EQ(c[i].size, cpp[i].size);
        EXPECT_EQ(c[i].lastFieldOffset, cpp[i].lastFieldOffset);
    }
}

// A stream's 32-bit usage is widened into the buffer usage of the camera
// interface and of the allocator, so each named bit must be the same bit there.
TEST(LegacyHalHeader, StreamUsageBitsAreTheInterfaceBufferUsageBits) {
    struct Case {
        const char* name;
        uint32_t streamBit;
        BufferUsage usage;
    };
    // Columns: name, streamBit, usage.
    const Case cases[] = {
        {"cpu read rarely", CAMERA3_USAGE_CPU_READ_RARELY, BufferUsage::CPU_READ_RARELY},
        {"cpu read often", CAMERA3_USAGE_CPU_READ_OFTEN, BufferUsage::CPU_READ_OFTEN},
        {"cpu write rarely", CAMERA3_USAGE_CPU_WRITE_RARELY, BufferUsage::CPU_WRITE_RARELY},
        {"cpu write often", CAMERA3_USAGE_CPU_WRITE_OFTEN, BufferUsage::CPU_WRITE_OFTEN},
        {"gpu texture", CAMERA3_USAGE_GPU_TEXTURE, BufferUsage::GPU_TEXTURE},
        {"composer overlay", CAMERA3_USAGE_COMPOSER_OVERLAY, BufferUsage::COMPOSER_OVERLAY},
        {"video encoder", CAMERA3_USAGE_VIDEO_ENCODER, BufferUsage::VIDEO_ENCODER},
        {"camera output", CAMERA3_USAGE_CAMERA_OUTPUT, BufferUsage::CAMERA_OUTPUT},
        {"camera input", CAMERA3_USAGE_CAMERA_INPUT, BufferUsage::CAMERA_INPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera3_stream_t stream = {};
        stream.usage = c.streamBit;
        const uint64_t widened = stream.usage;
        EXPECT_EQ(widened, static_cast<uint64_t>(c.usage));
    }
}

}  // namespace
