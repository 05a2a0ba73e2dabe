// SPDX-License-Identifier: Apache-2.0
// The stress script's text form: every step a person may write reads back as it was written,
// a script reads back from its own text, and each malformed line is refused naming the line
// and what is wrong.
#include "tools/camhal/stress/StressScript.h"

#include <gtest/gtest.h>

namespace camhal {
namespace {

// Reads single steps and whole scripts and writes them back. Comparing text with text covers the
// fields that the written form shows; the later tests look into the parsed fields themselves,
// follow a script through parseScript and formatScript, and check the reasons given for refused
// lines.
TEST(StressScript, EveryKindOfStepReadsBackAsWritten) {
    // Each line in the form formatStep writes, so reading and writing it again gives it back.
    const char* const kLines[] = {
        "configure normal 640x480:yuv",
        "configure normal 640x480:yuv 320x240:blob 1280x720:impl:physical=2:video",
        "configure high-speed 640x480:impl 640x480:impl:video",
        "capture preview",
        "capture still requests=3",
        "capture record requests=4 batch",
        "capture snapshot requests=2 fault=lose-buffer@1",
        "capture still requests=2 batch streams=0,2 fault=drop-buffer@0",
        "capture zsl requests=2 batch fault=fail-request@0 fault=bad-partial@1",
        "capture manual android.control.aeMode=OFF android.sensor.exposureTime=5000000",
        "capture preview android.control.aeTargetFpsRange=15,30 android.jpeg.quality=90",
        "wait",
        "flush",
        "reopen",
        "restart",
    };
    for (const char* text : kLines) {
        SCOPED_TRACE(text);
        // A fresh step for each line, so nothing read from the line before can make up for a field
        // the parser missed.
        Step step;
        std::string error;
        ASSERT_TRUE(parseStep(text, &step, &error)) << error;
        EXPECT_EQ(formatStep(step), text);
    }
}

// A round trip alone would not notice two fields swapped both in reading and in writing, so here
// the values are checked one by one.
TEST(StressScript, TheReadStepHoldsWhatItsLineSays) {
    Step step;
    std::string error;
    ASSERT_TRUE(
        parseStep("capture record requests=3 batch fault=duplicate-buffer@2 "
                  "android.control.aeLock=ON",
                  &step, &error))
        << error;
    EXPECT_EQ(step.kind, StepKind::kCapture);
    // The script's word record stands for template 3.
    EXPECT_EQ(step.templateType, 3u);
    EXPECT_EQ(step.requests, 3u);
    EXPECT_TRUE(step.batch);
    ASSERT_EQ(step.faults.size(), 1u);
    EXPECT_EQ(step.faults[0].kind, FaultKind::kDuplicateBuffer);
    // Requests count from 0, so 2 is the last of the three.
    EXPECT_EQ(step.faults[0].frameNumber, 2u);
    ASSERT_EQ(step.settings.size(), 1u);
    EXPECT_EQ(step.settings[0].tagName, "android.control.aeLock");
    // This key holds bytes, so its value lands in the byte list, and ON becomes 1.
    ASSERT_EQ(step.settings[0].bytes.size(), 1u);
    EXPECT_EQ(step.settings[0].bytes[0], 1);

    // The same step object is read into again: its kind and its streams must now be those of the
    // new line.
    ASSERT_TRUE(parseStep("configure high-speed 640x480:impl", &step, &error)) << error;
    EXPECT_EQ(step.kind, StepKind::kConfigure);
    EXPECT_TRUE(step.highSpeed);
    ASSERT_EQ(step.streams.size(), 1u);
    EXPECT_EQ(step.streams[0].width, 640u);
    // The word impl stands for format 0x22.
    EXPECT_EQ(step.streams[0].format, 0x22);
}

TEST(StressScript, AScriptReadsBackFromItsOwnTextSkippingCommentsAndBlankLines) {
    const std::string text =
        "# a header\n"
        "configure normal 640x480:yuv\n"
        "\n"
        "   # an indented comment\n"
        "capture preview requests=2 fault=drop-buffer@0\n"
        "flush\n";
    std::vector<Step> steps;
    std::vector<size_t> lines;
    std::string error;
    ASSERT_TRUE(parseScript(text, &steps, &error, &lines)) << error;
    ASSERT_EQ(steps.size(), 3u);
    // Places count from 1 and include the skipped lines: the header, the blank line and the
    // indented comment take 1, 3 and 4, which leaves 2, 5 and 6 for the steps.
    EXPECT_EQ(lines, (std::vector<size_t>{2, 5, 6}));
    // Only the capture sends requests; configure and flush add none.
    EXPECT_EQ(requestCount(steps), 2u);
    // Comments are not kept with the steps. The written text has just the header passed in here.
    const std::string written = formatScript(steps, {"written again"});
    EXPECT_EQ(written,
              "# written again\n"
              "configure normal 640x480:yuv\n"
              "capture preview requests=2 fault=drop-buffer@0\n"
              "flush\n");
    std::vector<Step> again;
    ASSERT_TRUE(parseScript(written, &again, &error)) << error;
    ASSERT_EQ(again.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(formatStep(again[i]), formatStep(steps[i]));
    }
}

TEST(StressScript, AMalformedLineIsRefusedNamingTheLineAndWhatIsWrong) {
    // Columns: the bad line (after a good first line), what the reason says.
    struct Case {
        // Put after a valid wait, so the reason has to name the second line of the script.
        const char* line;
        // A part of the message that must occur in it, not the full text.
        const char* reason;
    };
    // Bounds are tried just outside their range, such as 0 and 65 for requests. A capture without
    // requests=N has one request, numbered 0, so a fault on request 1 is already out of range.
    // Stream places must rise strictly, which rules out both 2,1 and 1,1.
    const Case kCases[] = {
        {"explode", "'explode' is no step"},
        {"configure", "configure takes 'normal' or 'high-speed'"},
        {"configure sideways 640x480:yuv", "configure takes 'normal' or 'high-speed'"},
        {"configure normal", "at least one stream"},
        {"configure normal 640x480", "640x480"},
        {"configure normal 640x480:jpeg", "jpeg"},
        {"capture", "capture takes a template first"},
        {"capture portrait", "capture takes a template first"},
        {"capture preview requests=0", "requests=N takes 1 to 64"},
        {"capture preview requests=65", "requests=N takes 1 to 64"},
        {"capture preview requests=x", "requests=N takes 1 to 64"},
        {"capture preview fault=explode@0", "explode"},
        {"capture preview fault=delay=5@0", "delay only slows a frame"},
        {"capture preview requests=2 fault=lose-buffer@0 fault=bad-partial@0",
         "request 0 has a fault already"},
        {"capture preview fault=lose-buffer@1", "names request 1 of 1"},
        {"capture preview android.control.aeMode=SIDEWAYS", "SIDEWAYS"},
        {"capture preview android.control.noSuchKey=1", "android.control.noSuchKey"},
        {"capture preview sideways", "'sideways' is none of"},
        {"capture preview streams=", "streams= takes increasing stream places"},
        {"capture preview streams=2,1", "streams= takes increasing stream places"},
        {"capture preview streams=1,1", "streams= takes increasing stream places"},
        {"capture preview streams=0,x", "streams= takes increasing stream places"},
        {"capture preview streams=16", "streams= takes increasing stream places"},
        {"wait now", "wait takes nothing after it"},
        {"flush 3", "flush takes nothing after it"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        std::vector<Step> steps;
        std::string error;
        EXPECT_FALSE(parseScript(std::string("wait\n") + c.line + "\n", &steps, &error));
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix.
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The valid first step must not be handed out either: a refused script yields no steps.
        EXPECT_TRUE(steps.empty());
    }
}

}  // namespace
}  // namespace camhal
