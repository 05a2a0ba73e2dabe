// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/Suite.h"

#include <algorithm>

#include "tools/camhal/checks/SessionSteps.h"

namespace camhal {
namespace {

// Builds the suite's list of tests, selects names from it by glob filter, and gives a test body
// its way to record findings, number frames and open sessions. What a body finds leaves through
// the reporter as checks named "Test", which the runner's collector turns into failures or a skip.
// Frame numbers come from one counter per context, which a new session does not restart. A session
// closes its client before it detaches the relay.
std::vector<std::string> splitGlobs(const std::string& text) {
    std::vector<std::string> globs;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        std::string glob = text.substr(start, colon == std::string::npos ? colon : colon - start);
        if (!glob.empty()) {
            globs.push_back(glob);
        }
        if (colon == std::string::npos) {
            return globs;
        }
        start = colon + 1;
    }
}

}  // namespace

const std::vector<TestCase>& suiteTests() {
    static const std::vector<TestCase> kTests = [] {
        std::vector<TestCase> tests;
        for (auto family : {moduleTests, characteristicsTests, templateTests, configureTests,
                            captureTests, flushCloseTests, multiCameraTests, batchingTests}) {
            // The range loop keeps the returned vector alive until it ends, so the tests can be
            // moved out of it.
            for (TestCase& test : family()) {
                tests.push_back(std::move(test));
            }
        }
        return tests;
    }();
    return kTests;
}

bool globMatches(const std::string& glob, const std::string& text) {
    // Iterative matching with one backtrack point for the last '*'.
    size_t g = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
            ++g;
            ++t;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            mark = t;
        } else if (star != std::string::npos) {
            // Lets the last '*' take one more character and retries what follows it. For "*ab" on
            // "aab", the '*' first takes nothing, 'b' fails on the second 'a', and the retry from
            // that 'a' matches.
            g = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

TestFilter::TestFilter(const std::string& text) {
    const size_t dash = text.find('-');
    // Without a dash the count is npos and the whole text selects. Only the first dash splits, so
    // a later one belongs to an exclusion glob.
    positive = splitGlobs(text.substr(0, dash));
    if (dash != std::string::npos) {
        negative = splitGlobs(text.substr(dash + 1));
    }
}

bool TestFilter::selects(const std::string& name) const {
    auto matches = [&](const std::string& glob) { return globMatches(glob, name); };
    // An exclusion wins over a selection: "A.*-A.B" selects A.C but not A.B.
    const bool in = positive.empty() || std::any_of(positive.begin(), positive.end(), matches);
    return in && std::none_of(negative.begin(), negative.end(), matches);
}

TestSession::~TestSession() {
    // What the library reports while the session closes still counts.
    if (client != nullptr) {
        client->close();
    }
    if (relay != nullptr) {
        relay->attach(nullptr);
    }
}

TestContext::TestContext(Provider& provider, std::string cameraId, double timeoutSeconds,
                         Reporter& reporter)
    : module(provider), camera(std::move(cameraId)), timeout(timeoutSeconds), out(reporter) {}

void TestContext::fail(const std::string& detail) {
    ++failures;
    out.check({"Test", Outcome::kFailed, detail});
}

void TestContext::skip(const std::string& reason) {
    out.check({"Test", Outcome::kSkipped, reason});
}

const camera_metadata_t* TestContext::characteristics() {
    if (camera.empty()) {
        return nullptr;  // a test of the whole module has no camera
    }
    camera_info_t info = {};
    const int status = module.cameraInfo(camera, &info);
    if (status != 0) {
        if (!infoFailed) {
            infoFailed = true;
            fail("camera " + camera + ": get_camera_info answered " + std::to_string(status));
        }
        return nullptr;
    }
    return info.static_camera_characteristics;
}

uint32_t TestContext::nextFrames(uint32_t count) {
    const uint32_t first = frames;
    frames += count;
    return first;
}

std::unique_ptr<TestSession> TestContext::open() {
    std::unique_ptr<WatchedSession> watched = openWatched(*this);
    // Only the session moves out; the rest of the WatchedSession, its device handle included, is
    // destroyed on return.
    return watched != nullptr ? std::move(watched->session) : nullptr;
}

}  // namespace camhal
