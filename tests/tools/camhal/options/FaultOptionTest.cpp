// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/FaultOption.h"

#include <gtest/gtest.h>

#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {
namespace {

// Each text is parsed and then formatted back, and the result must equal the input, so every row
// has to use the exact spelling the formatter prints.
TEST(FaultOption, ParsesEachKindWithTheErrorItMustProduce) {
    struct Case {
        const char* text;
        FaultKind kind;
        uint32_t frame;
        uint32_t delayMs;
        // 0 marks a kind for which no error code is expected; here these are the reordered
        // partials and the delay.
        int32_t error;
    };
    // Columns: text, kind, frame, delayMs, error.
    const Case kCases[] = {
        {"drop-buffer@3", FaultKind::kDropBuffer, 3, 0, kErrorBuffer},
        {"fail-request@0", FaultKind::kFailRequest, 0, 0, kErrorRequest},
        {"fail-result@12", FaultKind::kFailResult, 12, 0, kErrorResult},
        {"reverse-partials@4", FaultKind::kReversePartials, 4, 0, 0},
        {"delay=250@7", FaultKind::kDelay, 7, 250, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        FaultOption fault;
        std::string error;
        ASSERT_TRUE(parseFaultOption(c.text, &fault, &error)) << error;
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.frameNumber, c.frame);
        EXPECT_EQ(fault.delayMs, c.delayMs);
        EXPECT_EQ(expectedErrorCode(fault.kind), c.error);
        EXPECT_EQ(formatFaultOption(fault), c.text);
        // The search accepts the prefix anywhere in the name, so the rest of the tag name is left
        // open.
        EXPECT_NE(std::string(faultTagName(fault.kind)).find("com.camdev34.virtual.fault."),
                  std::string::npos);
    }
}

TEST(FaultOption, RefusesMalformedText) {
    // The frame must be a plain decimal that fits uint32_t: 4294967296 is 2^32, one past the
    // largest. A delay needs a nonzero number, and drop-buffer takes no value.
    for (const char* text : {"", "drop-buffer", "drop-buffer@", "drop-buffer@x", "drop-buffer@-1",
                             "drop-buffer@4294967296", "explode@3", "delay@3", "delay=@3",
                             "delay=0@3", "delay=x@3", "drop-buffer=2@3", "@3"}) {
        SCOPED_TRACE(text);
        FaultOption fault;
        std::string error;
        EXPECT_FALSE(parseFaultOption(text, &fault, &error));
        // A refusal must also explain itself, though the wording is not fixed here.
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace camhal
