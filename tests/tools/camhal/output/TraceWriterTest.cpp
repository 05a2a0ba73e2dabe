// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/TraceWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/tools/camhal/CaptureEvents.h"

namespace camhal {
namespace {

using nlohmann::json;
using namespace camhal::test;

std::vector<json> eventsOf(const TraceWriter& writer, const std::string& phase) {
    json document = json::parse(writer.toJson());
    std::vector<json> found;
    for (const json& event : document.at("traceEvents")) {
        if (event.at("ph") == phase) {
            found.push_back(event);
        }
    }
    return found;
}

TEST(TraceWriter, EachRequestSpansToItsFinalResult) {
    TraceWriter writer;
    std::vector<CaptureEvent> events = goodFrame(0);
    std::vector<CaptureEvent> unfinished = {request(1), shutter(1)};
    events.insert(events.end(), unfinished.begin(), unfinished.end());
    writer.addCaptureEvents(stamped(events), 2);

    std::vector<json> begins = eventsOf(writer, "b");
    std::vector<json> ends = eventsOf(writer, "e");
    ASSERT_EQ(begins.size(), 2u);
    ASSERT_EQ(ends.size(), 1u);  // frame 1 never completed
    EXPECT_EQ(ends[0].at("id"), 0);
    EXPECT_EQ(ends[0].at("cat"), begins[0].at("cat"));
    EXPECT_LT(begins[0].at("ts").get<double>(), ends[0].at("ts").get<double>());
    // Shutters and the three results of frame 0 as instants.
    EXPECT_EQ(eventsOf(writer, "i").size(), 2u + 3u);
}

TEST(TraceWriter, LibrarySectionsReachOnlyTheInstalledWriter) {
    TraceWriter writer;
    EXPECT_FALSE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("ignored");
    TraceWriter::install(&writer);
    EXPECT_TRUE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("camera_module->open");
    TraceWriter::librarySectionEnd();
    {
        TraceWriter other;
        TraceWriter::install(&other);
    }
    // Destroying the installed writer uninstalls it.
    EXPECT_FALSE(TraceWriter::installed());
    TraceWriter::librarySectionBegin("after");

    std::vector<json> begins = eventsOf(writer, "B");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].at("name"), "camera_module->open");
    EXPECT_EQ(eventsOf(writer, "E").size(), 1u);
    EXPECT_EQ(begins[0].at("tid"), eventsOf(writer, "E")[0].at("tid"));
}

TEST(TraceWriter, WriteNamesThePathItCannotOpen) {
    TraceWriter writer;
    std::string error;
    EXPECT_FALSE(writer.write("/nonexistent-dir/trace.json", &error));
    EXPECT_NE(error.find("/nonexistent-dir/trace.json"), std::string::npos);
}

}  // namespace
}  // namespace camhal
