// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "tools/camhal/checks/FrameTracker.h"
#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/session/CameraClient.h"
#include "tools/camhal/session/DiagnosticRelay.h"
#include "tools/camhal/session/Provider.h"

namespace camhal {

class TestContext;

/**
 * One named test of the conformance suite: what it makes sure of, a failure it catches, and the
 * body that checks it. A per-camera test runs once for each camera, its name then carrying the
 * camera ("Capture.EveryTemplate/0"). The frame rules it lists are enforced on every session it
 * drives: a breach of one fails the test, naming the rule, the frame and the evidence.
 */
struct TestCase {
    std::string family;
    std::string name;
    /** What the test makes sure of, in one line (and any choice the rule needed). */
    std::string ensures;
    /** An example of the failure it catches. */
    std::string catches;
    bool perCamera = true;
    std::vector<Rule> rules;
    std::function<void(TestContext& test)> body;

    /** "Family.Name". */
    std::string fullName() const { return family + "." + name; }
};

/** Every test of the suite, family by family. */
const std::vector<TestCase>& suiteTests();

/** The families' tests, each in a source of its own. */
std::vector<TestCase> moduleTests();
std::vector<TestCase> characteristicsTests();
std::vector<TestCase> templateTests();
std::vector<TestCase> configureTests();
std::vector<TestCase> captureTests();
std::vector<TestCase> flushCloseTests();
std::vector<TestCase> multiCameraTests();
std::vector<TestCase> batchingTests();

/**
 * A gtest-style filter: GLOB[:GLOB...] selects, and after a '-' GLOB[:GLOB...] leaves out; '*'
 * matches any run of characters, '?' one. An empty filter (or one of only exclusions) selects
 * every name its exclusions leave.
 */
class TestFilter {
public:
    explicit TestFilter(const std::string& text);
    [[nodiscard]] bool selects(const std::string& name) const;

private:
    std::vector<std::string> positive;
    std::vector<std::string> negative;
};

/** True when glob ('*', '?') matches the whole of text. */
[[nodiscard]] bool globMatches(const std::string& glob, const std::string& text);

/** A session of the test on its camera: the client and the relay of the library's diagnostics. */
struct TestSession {
    std::shared_ptr<DiagnosticRelay> relay;
    std::unique_ptr<CameraClient> client;
    ~TestSession();
};

/**
 * What a test body has at hand, in the child process that runs it: the loaded module, the
 * camera, the deadlines, and ways to record what it finds. A test records each breach of its
 * rule with fail() (the frame and the evidence in the text) and returns; a test whose
 * capability the camera does not advertise calls skip() with the reason and returns.
 */
class TestContext {
public:
    TestContext(Provider& provider, std::string cameraId, double timeoutSeconds,
                Reporter& reporter);

    Provider& provider() { return module; }
    /** The camera under test ("" for a test of the whole module). */
    const std::string& cameraId() const { return camera; }
    Reporter& reporter() { return out; }
    double timeoutSeconds() const { return timeout; }
    int waitMs() const { return static_cast<int>(timeout * 1000); }

    /** Records a breach; the test fails. */
    void fail(const std::string& detail);
    /** The camera lacks what the test needs: the test is skipped (unless it failed already). */
    void skip(const std::string& reason);
    [[nodiscard]] bool failed() const { return failures > 0; }

    /**
     * The camera's characteristics as the module wrapper completes them (null when none). A
     * camera whose get_camera_info fails fails the test, once however often this is asked: a
     * test that skips a camera listing nothing must not pass one that cannot be read.
     */
    const camera_metadata_t* characteristics();
    /** True once characteristics() found get_camera_info failing (and failed the test). */
    [[nodiscard]] bool cameraInfoFailed() const { return infoFailed; }

    /**
     * Opens a session on the camera: null, after fail() with the reason, when the device or the
     * session does not open. The watcher is told the session's partial result count, so that
     * the test's rules follow its frames.
     */
    std::unique_ptr<TestSession> open();

    /** count frame numbers not used before in this test; the first of them. */
    uint32_t nextFrames(uint32_t count = 1);

private:
    Provider& module;
    std::string camera;
    double timeout;
    Reporter& out;
    size_t failures = 0;
    uint32_t frames = 0;
    bool infoFailed = false;
};

}  // namespace camhal
