// SPDX-License-Identifier: Apache-2.0
// Faults a request injects through the vendor fault tags, each with the
// notifications and buffer statuses it must produce.
#include <gtest/gtest.h>

#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

// Puts one vendor tag into the settings of a frame on camera 0, sends a second frame with null
// settings right behind it, and compares what the client recorded for both. Null settings repeat
// the last ones sent, so the second frame shows that a fault ends with its own request instead of
// being repeated along with the rest. Records are read only after waitForFrame has succeeded for
// their frame. The fixture opens the camera and configures both streams anew for each test, so
// frame numbers can start at 1 again.
class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, client.openStatus());
        ASSERT_EQ(0, client.configure({&yuv, &jpeg}));
    }

    // Frame first carries the fault; the next frame repeats its settings without settings of
    // its own.
    void runWithFault(uint32_t first, uint32_t tag, int32_t value) {
        MetadataPtr settings =
            client.settings(CAMERA3_TEMPLATE_PREVIEW, [&](vc::MetadataBuilder& builder) {
                // The entry has to be written with the type the tag is declared with, so the
                // lookup decides between one byte and one int32. The tag must be a known vendor
                // tag, because the lookup result is used directly.
                if (vc::findVendorTag(tag)->type == TYPE_BYTE) {
                    builder.set<uint8_t>(tag, {static_cast<uint8_t>(value)});
                } else {
                    builder.set<int32_t>(tag, {value});
                }
            });
        // Both frames are queued before either is waited for, so the second one follows while the
        // first may still be in work.
        ASSERT_EQ(0, client.submit(first, settings.get(), {&yuv, &jpeg}));
        ASSERT_EQ(0, client.submit(first + 1, nullptr, {&yuv, &jpeg}));
        ASSERT_TRUE(client.waitForFrame(first));
        ASSERT_TRUE(client.waitForFrame(first + 1));
    }

    // The frame must be complete before this is called. The event list is compared in order, so a
    // swapped, extra or missing notification fails as well.
    void expectHealthy(uint32_t frameNumber) {
        const FrameRecord& record = client.frame(frameNumber);
        EXPECT_EQ((std::vector<std::string>{"shutter", "partial 1", "partial 2", "buffers"}),
                  record.events)
            << "frame " << frameNumber;
        for (const FrameRecord::Buffer& buffer : record.buffers) {
            EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, buffer.status);
        }
    }

    TestCameraClient client{0};
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    camera3_stream_t jpeg = outputStream(HAL_PIXEL_FORMAT_BLOB, 640, 480);
};

// Events are listed in the order of arrival. The number after "error" is the camera3 message code:
// 2 for a failed request, 3 for a failed result, 4 for a lost buffer.
struct FaultCase {
    const char* name;
    uint32_t tag;
    int32_t value;
    std::vector<std::string> events;
    int jpegStatus;
    int yuvStatus;
};

TEST_F(FaultTest, EachFaultHitsOnlyTheRequestThatCarriesIt) {
    // Columns: name, tag, value, events, jpegStatus, yuvStatus.
    const FaultCase cases[] = {
        {"drop the second buffer",
         vc::kTagFaultDropBuffer,
         1,
         {"shutter", "error 4", "partial 1", "partial 2", "buffers"},
         CAMERA3_BUFFER_STATUS_ERROR,
         CAMERA3_BUFFER_STATUS_OK},
        {"fail the request",
         vc::kTagFaultFailRequest,
         1,
         {"error 2", "buffers"},
         CAMERA3_BUFFER_STATUS_ERROR,
         CAMERA3_BUFFER_STATUS_ERROR},
        {"fail the result",
         vc::kTagFaultFailResult,
         1,
         {"shutter", "error 3", "buffers"},
         CAMERA3_BUFFER_STATUS_OK,
         CAMERA3_BUFFER_STATUS_OK},
        {"reverse the partials",
         vc::kTagFaultReversePartials,
         1,
         {"shutter", "partial 2", "partial 1", "buffers"},
         CAMERA3_BUFFER_STATUS_OK,
         CAMERA3_BUFFER_STATUS_OK},
        {"no fault asked for",
         vc::kTagFaultFailRequest,
         0,
         {"shutter", "partial 1", "partial 2", "buffers"},
         CAMERA3_BUFFER_STATUS_OK,
         CAMERA3_BUFFER_STATUS_OK},
    };
    // Each case uses two frame numbers, the faulty one and its healthy follower: 1 and 2 for the
    // first case, 9 and 10 for the fifth.
    uint32_t first = 1;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        runWithFault(first, c.tag, c.value);
        const FrameRecord& record = client.frame(first);
        EXPECT_EQ(c.events, record.events);
        // Both buffers have to be there before they are looked up by stream, since the lookup
        // results are dereferenced below. A lost buffer still comes back, with an error status.
        ASSERT_EQ(2u, record.buffers.size());
        EXPECT_EQ(c.yuvStatus, record.bufferOf(&yuv)->status);
        EXPECT_EQ(c.jpegStatus, record.bufferOf(&jpeg)->status);
        for (const auto& [code, stream] : record.errors) {
            // Only a lost buffer names its stream.
            EXPECT_EQ(code == CAMERA3_MSG_ERROR_BUFFER ? &jpeg : nullptr, stream);
        }
        expectHealthy(first + 1);
        first += 2;
    }
}

TEST_F(FaultTest, DelayHoldsTheFrameBack) {
    runWithFault(1, vc::kTagFaultDelayMs, 50);
    expectHealthy(1);
    expectHealthy(2);
    // Frame 2 waited for no delay of its own, frame 1 for 50 ms before its shutter; the gap from
    // the previous shutter shows the delay at least.
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(vc::kTagFaultDelayMs, {50});
    });
    ASSERT_EQ(0, client.submit(3, settings.get(), {&yuv}));
    ASSERT_TRUE(client.waitForFrame(3));
    // Timestamps are in nanoseconds, so 50 ms is 50,000,000. Only a lower bound is checked,
    // because scheduling may add to the delay.
    EXPECT_GE(client.frame(3).timestamp - client.frame(2).timestamp, 50'000'000u);
}

}  // namespace
}  // namespace camdev34::test
