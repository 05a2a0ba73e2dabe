// SPDX-License-Identifier: Apache-2.0
// Protocol faults a request injects through the vendor fault tags: the
// mistakes of a buggy camera (a buffer lost or returned twice, a late shutter,
// a bad partial index), each in the callbacks of its own frame only, and a lost
// buffer holding up neither the pipeline nor flush nor close.
#include <gtest/gtest.h>

#include <utility>

#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/MetadataValues.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

// One fault tag and its value.
using Fault = std::pair<uint32_t, int32_t>;

const std::vector<std::string> kHealthyEvents = {"shutter", "partial 1", "partial 2", "buffers"};

class ProtocolFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, client.openStatus());
        ASSERT_EQ(0, client.configure({&yuv, &opaque}));
    }

    // Preview settings carrying faults, each written with its tag's type.
    MetadataPtr withFaults(const std::vector<Fault>& faults) {
        return client.settings(CAMERA3_TEMPLATE_PREVIEW, [&](vc::MetadataBuilder& builder) {
            for (const auto& [tag, value] : faults) {
                if (vc::findVendorTag(tag)->type == TYPE_BYTE) {
                    builder.set<uint8_t>(tag, {static_cast<uint8_t>(value)});
                } else {
                    builder.set<int32_t>(tag, {value});
                }
            }
        });
    }

    // How often the buffers of stream came back for a frame; every return must be OK.
    size_t returnsOf(const FrameRecord& record, const camera3_stream_t* stream) {
        size_t returns = 0;
        buffer_handle_t first = nullptr;
        for (const FrameRecord::Buffer& buffer : record.buffers) {
            if (buffer.stream != stream) {
                continue;
            }
            EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, buffer.status);
            // A buffer returned twice is the same buffer both times.
            if (returns++ == 0) {
                first = buffer.handle;
            } else {
                EXPECT_EQ(first, buffer.handle);
            }
        }
        return returns;
    }

    void expectHealthy(uint32_t frameNumber) {
        const FrameRecord& record = client.frame(frameNumber);
        EXPECT_EQ(kHealthyEvents, record.events) << "frame " << frameNumber;
        EXPECT_EQ(1u, returnsOf(record, &yuv)) << "frame " << frameNumber;
        EXPECT_EQ(1u, returnsOf(record, &opaque)) << "frame " << frameNumber;
    }

    TestCameraClient client{0};
    // Output buffer 0 and 1 of every request.
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    camera3_stream_t opaque = outputStream(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, 320, 240);
};

struct ProtocolFaultCase {
    const char* name;
    std::vector<Fault> faults;
    std::vector<std::string> events;
    size_t yuvReturns;
    size_t opaqueReturns;
};

TEST_F(ProtocolFaultTest, EachFaultBreaksOnlyTheFrameThatAsksForIt) {
    // Columns: name, faults, events, yuvReturns, opaqueReturns.
    const ProtocolFaultCase cases[] = {
        {"lose the first buffer", {{vc::kTagFaultLoseBuffer, 0}}, kHealthyEvents, 0, 1},
        {"lose the second buffer, which nothing reports even when dropped",
         {{vc::kTagFaultLoseBuffer, 1}, {vc::kTagFaultDropBuffer, 1}},
         kHealthyEvents,
         1,
         0},
        {"duplicate the second buffer",
         {{vc::kTagFaultDuplicateBuffer, 1}},
         {"shutter", "partial 1", "partial 2", "buffers", "buffers"},
         1,
         2},
        {"shutter after the final result",
         {{vc::kTagFaultLateShutter, 1}},
         {"partial 1", "partial 2", "buffers", "shutter"},
         1,
         1},
        {"first partial numbered past the count",
         {{vc::kTagFaultBadPartial, 1}},
         {"shutter", "partial 3", "partial 2", "buffers"},
         1,
         1},
        {"bad first partial sent second",
         {{vc::kTagFaultBadPartial, 1}, {vc::kTagFaultReversePartials, 1}},
         {"shutter", "partial 2", "partial 3", "buffers"},
         1,
         1},
        {"every protocol fault off",
         {{vc::kTagFaultLoseBuffer, -1},
          {vc::kTagFaultDuplicateBuffer, -1},
          {vc::kTagFaultLateShutter, 0},
          {vc::kTagFaultBadPartial, 0}},
         kHealthyEvents,
         1,
         1},
    };
    static_assert(vc::kPartialResultCount + 1 == 3, "the bad partial index the cases expect");
    uint32_t first = 1;
    for (const ProtocolFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        MetadataPtr settings = withFaults(c.faults);
        ASSERT_EQ(0, client.submit(first, settings.get(), {&yuv, &opaque}));
        // The next frame repeats the settings without their faults. Frames are made in order,
        // so once it is complete the faulty frame has said all it will.
        ASSERT_EQ(0, client.submit(first + 1, nullptr, {&yuv, &opaque}));
        ASSERT_TRUE(client.waitForFrame(first + 1));
        const FrameRecord& record = client.frame(first);
        EXPECT_EQ(c.events, record.events);
        EXPECT_TRUE(record.errors.empty());
        EXPECT_EQ(c.yuvReturns, returnsOf(record, &yuv));
        EXPECT_EQ(c.opaqueReturns, returnsOf(record, &opaque));
        // However late the shutter, it names the exposure the result reports.
        EXPECT_EQ(static_cast<int64_t>(record.timestamp),
                  firstOf<int64_t>(record.partial(2), ANDROID_SENSOR_TIMESTAMP));
        expectHealthy(first + 1);
        first += 2;
    }
}

TEST_F(ProtocolFaultTest, LostBuffersHoldUpNeitherThePipelineNorFlushNorClose) {
    MetadataPtr lose = withFaults({{vc::kTagFaultLoseBuffer, 0}});
    // The longest delay keeps a frame in the pipeline until a flush or close cuts it short.
    MetadataPtr hold = withFaults({{vc::kTagFaultDelayMs, vc::kMaxFaultDelayMs}});
    MetadataPtr plain = withFaults({});

    // Twice as many frames losing a buffer as the pipeline admits: had the camera counted a lost
    // buffer as in flight, a submission would wait for room for ever.
    constexpr uint32_t kLosing = 2 * vc::kPipelineDepth;
    for (uint32_t frame = 1; frame <= kLosing; ++frame) {
        ASSERT_EQ(0, client.submit(frame, lose.get(), {&yuv, &opaque})) << frame;
    }
    ASSERT_EQ(0, client.submit(kLosing + 1, plain.get(), {&yuv, &opaque}));
    ASSERT_TRUE(client.waitForFrame(kLosing + 1));
    for (uint32_t frame = 1; frame <= kLosing; ++frame) {
        const FrameRecord& record = client.frame(frame);
        EXPECT_EQ(kHealthyEvents, record.events) << frame;
        EXPECT_EQ(0u, returnsOf(record, &yuv)) << frame;
        EXPECT_EQ(1u, returnsOf(record, &opaque)) << frame;
    }
    expectHealthy(kLosing + 1);

    // A flush fails a queued request that loses a buffer without waiting for or returning it.
    camera3_device_t* device = client.device();
    ASSERT_EQ(0, client.submit(20, hold.get(), {&yuv, &opaque}));
    ASSERT_EQ(0, client.submit(21, lose.get(), {&yuv, &opaque}));
    ASSERT_EQ(0, device->ops->flush(device));
    ASSERT_TRUE(client.frameDone(20));
    const FrameRecord& flushed = client.frame(21);
    EXPECT_EQ((std::vector<std::string>{"error 2", "buffers"}), flushed.events);
    ASSERT_EQ(1u, flushed.buffers.size());
    EXPECT_EQ(&opaque, flushed.buffers[0].stream);
    EXPECT_EQ(CAMERA3_BUFFER_STATUS_ERROR, flushed.buffers[0].status);
    // The device goes on after the flush.
    ASSERT_EQ(0, client.submit(22, plain.get(), {&yuv, &opaque}));
    ASSERT_TRUE(client.waitForFrame(22));
    expectHealthy(22);

    // Close does the same, and returns.
    ASSERT_EQ(0, client.submit(30, hold.get(), {&yuv, &opaque}));
    ASSERT_EQ(0, client.submit(31, lose.get(), {&yuv, &opaque}));
    ASSERT_EQ(0, client.close());
    EXPECT_TRUE(client.frameDone(30));
    const FrameRecord& closed = client.frame(31);
    EXPECT_EQ((std::vector<std::string>{"error 2", "buffers"}), closed.events);
    ASSERT_EQ(1u, closed.buffers.size());
    EXPECT_EQ(&opaque, closed.buffers[0].stream);
}

}  // namespace
}  // namespace camdev34::test
