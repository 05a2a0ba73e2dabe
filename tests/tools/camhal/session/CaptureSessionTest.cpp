// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "support/OpenFds.h"
#include "support/TimeScale.h"
#include "tools/camhal/Commands.h"

namespace camhal {
namespace {

class SilentListener : public ProgressListener {
public:
    void stage(const std::string&) override {}
    void progress(size_t, size_t, uint32_t) override {}
    void log(const std::string&) override {}
};

// The tool's default deadline for silence, scaled for slow builds.
const int kWaitMs = static_cast<int>(camdev34::test::scaled(std::chrono::seconds(5)).count());

TEST(CaptureSession, RunsLeaveNoDescriptorBehind) {
    CaptureOptions options;
    options.modulePath = CAMHAL_VIRTUAL_CAMERA;
    options.frameRate = 0;
    options.frames = 4;
    SilentListener listener;
    // The first run loads the module and registers its vendor tags, which stay for the process.
    Report first = runCaptureSession(options, kWaitMs, listener);
    ASSERT_TRUE(first.passed()) << first.summaryText();
    int before = camdev34::test::openFdCount();
    for (const char* camera : {"0", "1"}) {
        options.cameraId = camera;
        Report report = runCaptureSession(options, kWaitMs, listener);
        EXPECT_TRUE(report.passed()) << report.summaryText();
    }
    EXPECT_EQ(camdev34::test::openFdCount(), before);
}

}  // namespace
}  // namespace camhal
