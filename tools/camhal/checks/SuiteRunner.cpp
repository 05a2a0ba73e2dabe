// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/SuiteRunner.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "tools/camhal/commands/ModuleCommands.h"
#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/session/LogRelay.h"

namespace camhal {
namespace {

// The tool's side of one test's child: the failures and the skip it reports, and the events of
// the sessions it drives, followed by the frame rules.
class TestCollector : public Reporter {
public:
    void info(const SessionInfo& info) override {
        std::lock_guard<std::mutex> guard(lock);
        // The first session's info creates the tracker and later ones leave it alone, so that
        // breaches from an earlier session of the same test are kept.
        if (tracker == nullptr) {
            tracker = std::make_unique<FrameTracker>(info.partialResultCount);
        }
    }
    void event(const CaptureEvent& event) override {
        std::lock_guard<std::mutex> guard(lock);
        // Events that come before the first session info have no tracker to judge them and are
        // dropped.
        if (tracker != nullptr) {
            // Only the breaches count here, not which event completed a frame.
            (void)tracker->add(event);
        }
    }
    void check(const Check& check) override {
        std::lock_guard<std::mutex> guard(lock);
        if (check.failed()) {
            // What TestContext::fail() sends is named "Test" and keeps its detail alone; a check
            // of another name is told apart by that name in front.
            failures.push_back(check.name == "Test" ? check.detail
                                                    : check.name + ": " + check.detail);
        } else if (check.outcome == Outcome::kSkipped && skipReason.empty()) {
            // The first reason stays when a test skips more than once.
            skipReason = check.detail;
        }
    }
    void usage(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock);
        // Counts as a failure of the test here, whereas CameraList keeps the message apart so that
        // enumerateCameras() can return it as the user's mistake.
        failures.push_back(message);
    }

    // Guards the members below during the callbacks; runTest() reads them without it, after run()
    // has returned.
    std::mutex lock;
    std::unique_ptr<FrameTracker> tracker;
    std::vector<std::string> failures;
    std::string skipReason;
};

// Camera ids as the child lists them.
class CameraList : public Reporter {
public:
    void output(const std::string& line) override {
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(line);
    }
    void usage(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock);
        usageMessage = message;
    }
    void check(const Check& check) override {
        std::lock_guard<std::mutex> guard(lock);
        if (check.failed()) {
            // A later failed check replaces the earlier one, so the last is what the caller gets.
            failure = check.detail;
        }
    }
    std::mutex lock;
    std::vector<std::string> ids;
    std::string usageMessage;
    std::string failure;
};

}  // namespace

bool enumerateCameras(const CheckOptions& options, std::vector<std::string>* ids,
                      std::string* usage, std::string* failure) {
    CameraList list;
    ChildRunner runner(3 * options.timeoutSeconds);
    ChildOutcome outcome = runner.run(
        [&](Reporter& reporter) {
            // This callable runs in the child process, so nothing it changes in memory reaches the
            // caller: the ids travel as output() lines to list.
            ScopedLogListener logs(&reporter);
            Provider provider;
            if (!loadModule(provider, options.modulePath, reporter)) {
                return;
            }
            for (const std::string& id : provider.cameraIds()) {
                reporter.output(id);
            }
        },
        list);
    // Decided before the child's end is looked at; *ids and *failure are left untouched on this
    // path.
    if (!list.usageMessage.empty()) {
        *usage = list.usageMessage;
        return false;
    }
    *ids = list.ids;
    *failure = list.failure;
    if (outcome.end != ChildOutcome::End::kFinished) {
        // A list cut short by a crash or a hang is not handed on, and the way the child ended
        // replaces a failure that a check recorded.
        ids->clear();
        *failure =
            "the module failed while listing its cameras: " + outcome.what + outcome.lastWords();
    }
    return true;
}

TestResult runTest(const TestCase& test, const std::string& camera, const CheckOptions& options) {
    TestResult result;
    result.family = test.family;
    result.camera = camera;
    result.name = test.fullName() + (test.perCamera ? "/" + camera : std::string());
    // Taken before the child starts, so the seconds include loading the module.
    const int64_t startNs = monotonicNowNs();
    TestCollector collector;
    // Three times the timeout the test body gets, 30 seconds for 10, which leaves the body room to
    // report a wait of its own that ran out.
    ChildRunner runner(3 * options.timeoutSeconds);
    ChildOutcome outcome = runner.run(
        [&](Reporter& reporter) {
            ScopedLogListener logs(&reporter);
            Provider provider;
            if (!loadModule(provider, options.modulePath, reporter)) {
                return;
            }
            // Each test gets a context of its own, so its frame numbers start at 0 and no earlier
            // failure carries over.
            TestContext context(provider, camera, options.timeoutSeconds, reporter);
            test.body(context);
        },
        collector);
    result.seconds = static_cast<double>(monotonicNowNs() - startNs) / 1e9;

    // The order of this list matters, as the detail quotes its first line: what the test recorded,
    // then how the process ended, then the breaches of the frame rules.
    std::vector<std::string> failures = collector.failures;
    // Breaches beyond those the tracker keeps as text are listed as one line a rule, and
    // counted one by one in the detail.
    size_t untold = 0;
    size_t untoldLines = 0;
    const std::string where = outcome.where() + outcome.lastWords();
    switch (outcome.end) {
        case ChildOutcome::End::kFinished:
            break;
        case ChildOutcome::End::kKilled:
            failures.push_back("Process.NoHang: " + outcome.what + where);
            break;
        case ChildOutcome::End::kCrashed:
        case ChildOutcome::End::kNotStarted:
            failures.push_back("Process.NoCrash: " + outcome.what + where);
            break;
    }
    // The rules the test lists, on every session it drove; what is still missing counts only
    // when the test ran to its end (a crash is reported as such).
    if (collector.tracker != nullptr) {
        if (outcome.end == ChildOutcome::End::kFinished) {
            collector.tracker->finish();
        }
        // Breaches found before a crash or a hang are still listed; those of rules the test does
        // not name are left out.
        for (Rule rule : test.rules) {
            for (const std::string& breach : collector.tracker->breaches(rule)) {
                failures.push_back(std::string(ruleName(rule)) + ": " + breach);
            }
            // With 25 breaches counted and 20 kept as text, 5 are left for the summary line.
            const size_t more =
                collector.tracker->breachCount(rule) - collector.tracker->breaches(rule).size();
            if (more > 0) {
                failures.push_back(std::string(ruleName(rule)) + ": " + std::to_string(more) +
                                   " more breaches");
                untold += more;
                ++untoldLines;
            }
        }
    }
    result.failures = failures;
    // A failure outranks a skip; with neither, outcome and detail keep the values TestResult
    // starts with.
    if (!failures.empty()) {
        result.outcome = Outcome::kFailed;
        result.detail = failures.front();
        // Replaces each summary line by the breaches it stands for: 21 lines, one of them saying 5
        // more, give 21 - 1 + 5 = 25, and the detail ends in "(and 24 more)".
        const size_t count = failures.size() - untoldLines + untold;
        if (count > 1) {
            result.detail += " (and " + std::to_string(count - 1) + " more)";
        }
    } else if (!collector.skipReason.empty()) {
        result.outcome = Outcome::kSkipped;
        result.detail = collector.skipReason;
    }
    return result;
}

}  // namespace camhal
