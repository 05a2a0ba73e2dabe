// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "support/OpenFds.h"
#include "support/TimeScale.h"
#include "tools/camhal/commands/CaptureCommand.h"
#include "tools/camhal/report/CaptureCollector.h"

namespace camhal {
namespace {

Report captureInProcess(const CaptureOptions& options) {
    CaptureCollector collector;
    captureBody(options, collector);
    std::string usage;
    EXPECT_FALSE(collector.usageError(&usage)) << usage;
    return collector.finish(nullptr);
}

TEST(CaptureSession, RunsLeaveNoDescriptorBehind) {
    CaptureOptions options;
    options.modulePath = CAMHAL_VIRTUAL_CAMERA;
    options.frameRate = 0;
    options.frames = 4;
    // The tool's default deadline for silence, scaled for slow builds.
    options.timeoutSeconds = 5 * camdev34::test::timeScale();
    // The first run loads the module and registers its vendor tags, which stay for the process.
    Report first = captureInProcess(options);
    ASSERT_TRUE(first.passed()) << first.summaryText();
    int before = camdev34::test::openFdCount();
    for (const char* camera : {"0", "1"}) {
        options.cameraId = camera;
        Report report = captureInProcess(options);
        EXPECT_TRUE(report.passed()) << report.summaryText();
    }
    EXPECT_EQ(camdev34::test::openFdCount(), before);
}

}  // namespace
}  // namespace camhal
