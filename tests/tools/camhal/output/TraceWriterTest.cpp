// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/TraceWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/tools/camhal/CaptureEvents.h"
#include "tools/camhal/checks/FrameTracker.h"

namespace camhal {
namespace {

using nlohmann::json;
using namespace camhal::test;

// Drives a writer that turns capture events and library sections into a JSON trace, then parses
// the file to see what arrived. Events go in through addCaptureEvent, with a flag from a
// FrameTracker that says whether the event completes its frame; library sections go through static
// calls to whichever writer is installed. finishedEvents closes the trace and filters its entries
// by phase, so a test that looks at the growing file has to do so before calling it.
class TraceWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/camhal_trace_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/trace.json";
    }
    void TearDown() override {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }

    // Adds the events as a session would, each final result found by the frame rules.
    static void addSession(TraceWriter& writer, const std::vector<CaptureEvent>& events) {
        // The tracker remembers frames from event to event and lives for this one call, so a
        // session has to be passed in whole.
        FrameTracker tracker(2);
        for (const CaptureEvent& event : events) {
            writer.addCaptureEvent(event, tracker.add(event));
        }
    }

    // Finishes the trace and reads back its events of the phase (all when empty).
    std::vector<json> finishedEvents(TraceWriter& writer, const std::string& phase = "") {
        std::string error;
        // Finishing comes before reading, as the document is complete JSON only then. EXPECT is
        // used because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(writer.finish(&error)) << error;
        std::ifstream in(path);
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // which is tested below.
        json document = json::parse(in, nullptr, false);
        std::vector<json> found;
        if (document.is_discarded()) {
            ADD_FAILURE() << path << " is not JSON";
            return found;
        }
        EXPECT_EQ(document.at("displayTimeUnit"), "ms");
        for (const json& event : document.at("traceEvents")) {
            if (phase.empty() || event.at("ph") == phase) {
                found.push_back(event);
            }
        }
        return found;
    }

    off_t fileSize() const {
        struct stat status;
        // The -1 for a missing file makes a "greater than" check fail instead of passing by
        // accident.
        return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    }

    std::string dir;
    std::string path;
};

TEST_F(TraceWriterTest, EachRequestSpansToItsFinalResultOrItsWithdrawal) {
    TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, &error)) << error;
    std::vector<CaptureEvent> events = goodFrame(0);
    // Frame 1 gets a shutter but no results and frame 2 is withdrawn, so together with the good
    // frame 0 there are three begins and two ends.
    std::vector<CaptureEvent> more = {request(1), shutter(1), request(2), withdrawn(2)};
    events.insert(events.end(), more.begin(), more.end());
    addSession(writer, stamped(events));

    std::vector<json> all = finishedEvents(writer);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().at("ph"), "M");
    EXPECT_EQ(all.front().at("args").at("name"), "capture session");
    std::vector<json> begins;
    std::vector<json> ends;
    size_t instants = 0;
    for (const json& event : all) {
        // Phases "b" and "e" are the asynchronous pair of the trace event format. They are matched
        // by category and id, here the frame number, so requests that overlap stay apart.
        if (event.at("ph") == "b") {
            begins.push_back(event);
        } else if (event.at("ph") == "e") {
            ends.push_back(event);
        }
        instants += event.at("ph") == "i" ? 1 : 0;
    }
    ASSERT_EQ(begins.size(), 3u);
    ASSERT_EQ(ends.size(), 2u);  // frame 1 never completed
    EXPECT_EQ(ends[0].at("id"), 0);
    EXPECT_EQ(ends[1].at("id"), 2);
    EXPECT_EQ(ends[0].at("cat"), begins[0].at("cat"));
    EXPECT_LT(begins[0].at("ts").get<double>(), ends[0].at("ts").get<double>());
    EXPECT_EQ(begins[0].at("args").at("buffers"), 1);
    // Shutters and the three results of frame 0 as instants.
    EXPECT_EQ(instants, 2u + 3u);
}

TEST_F(TraceWriterTest, LibrarySectionsReachOnlyTheInstalledWriterAndWaitForTheFile) {
    TraceWriter writer;
    EXPECT_FALSE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("ignored");
    TraceWriter::install(&writer);
    EXPECT_TRUE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("camera_module->open");
    TraceWriter::librarySectionEnd();
    {
        TraceWriter other;
        // Takes the place of the first writer, which is still alive; once this one is destroyed
        // nobody is installed, and the first does not come back.
        TraceWriter::install(&other);
    }
    // Destroying the installed writer uninstalls it.
    EXPECT_FALSE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("after");
    std::string error;
    // Opened after the section was recorded, so the writer has to have held it back until there
    // was a file.
    ASSERT_TRUE(writer.open(path, &error)) << error;

    std::vector<json> begins = finishedEvents(writer, "B");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].at("name"), "camera_module->open");
    EXPECT_EQ(begins[0].at("cat"), "library");
    // Finishing a second time succeeds and leaves the file as it was.
    std::vector<json> ends = finishedEvents(writer, "E");
    ASSERT_EQ(ends.size(), 1u);
    // Phases "B" and "E" pair up within a thread, so differing tids would leave the section open.
    EXPECT_EQ(begins[0].at("tid"), ends[0].at("tid"));
}

TEST_F(TraceWriterTest, EventsReachTheFileAsTheyCome) {
    TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, &error)) << error;
    // Far more than any buffer between the writer and the file holds.
    constexpr uint32_t kFrames = 2000;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        writer.addCaptureEvent(request(frame), false);
    }
    // Measured before finish: 2000 requests at over 50 bytes each means more than 100000 bytes are
    // already on disk.
    EXPECT_GT(fileSize(), static_cast<off_t>(kFrames) * 50);
    EXPECT_EQ(finishedEvents(writer, "b").size(), kFrames);
    // Nothing goes to a finished trace.
    writer.addCaptureEvent(request(kFrames), false);
    EXPECT_EQ(finishedEvents(writer, "b").size(), kFrames);
}

TEST_F(TraceWriterTest, AFileThatCannotBeOpenedFailsTheTrace) {
    TraceWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open("/nonexistent-dir/trace.json", &error));
    EXPECT_NE(error.find("/nonexistent-dir/trace.json: cannot be opened for writing"),
              std::string::npos)
        << error;
    writer.addCaptureEvent(request(0), false);
    std::string atTheEnd;
    // The failed open is remembered: the event in between is ignored and finish gives the same
    // reason again.
    EXPECT_FALSE(writer.finish(&atTheEnd));
    EXPECT_EQ(atTheEnd, error);
}

}  // namespace
}  // namespace camhal
