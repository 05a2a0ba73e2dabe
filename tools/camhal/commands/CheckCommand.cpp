// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/commands/CheckCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tools/camhal/checks/Suite.h"
#include "tools/camhal/checks/SuiteRunner.h"
#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/report/SuiteReport.h"
#include "tools/camhal/session/Provider.h"

namespace camhal {
namespace {

// What a per-camera test's name shows in a listing, where no camera is known.
constexpr char kAnyCamera[] = "CAMERA";

// One planned run of a suite test. The pointer refers into the sequence suiteTests() yields, so
// that sequence must outlive the run loop. The camera stays empty for a test that is not per
// camera, and the name is the exact text the filter accepted.
struct Selected {
    const TestCase* test;
    std::string camera;
    std::string name;
};

// Matches the filter against the placeholder name, such as "Family.Test/CAMERA", because no camera
// is enumerated on this path. A filter is therefore never compared with a real camera id here,
// unlike in the run itself.
int listTests(const CheckOptions& options) {
    TestFilter filter(options.filter);
    size_t listed = 0;
    for (const TestCase& test : suiteTests()) {
        const std::string name =
            test.fullName() + (test.perCamera ? std::string("/") + kAnyCamera : "");
        if (!filter.selects(name)) {
            continue;
        }
        ++listed;
        std::printf("%s\n    makes sure: %s\n    catches: %s\n", name.c_str(), test.ensures.c_str(),
                    test.catches.c_str());
    }
    // An empty listing is a usage error, so a mistyped filter does not look like success.
    if (listed == 0) {
        return usageError("--filter '" + options.filter + "' selects no test");
    }
    return kExitPassed;
}

}  // namespace

int runCheck(const CheckOptions& options) {
    if (options.list) {
        return listTests(options);
    }
    // The report files are opened before anything runs: a path that cannot be written is the
    // user's mistake, and should not cost a whole run to find.
    FILE* junit = nullptr;
    if (!options.junitPath.empty()) {
        junit = std::fopen(options.junitPath.c_str(), "w");
        if (junit == nullptr) {
            return usageError("--junit " + options.junitPath + ": cannot be written");
        }
    }
    // Every return after the file is opened has to go through this. Clearing the pointer makes a
    // second call do nothing.
    auto closeJunit = [&] {
        if (junit != nullptr) {
            std::fclose(junit);
            junit = nullptr;
        }
    };

    std::vector<std::string> listed;
    std::string usage;
    std::string failure;
    // Two kinds of trouble come back separately: a false answer is the user's mistake, explained
    // in usage, while a true answer with a non-empty failure means the module itself failed.
    if (!enumerateCameras(options, &listed, &usage, &failure)) {
        closeJunit();
        return usageError(usage);
    }
    // A module that fails while listing its cameras is the HAL's failure, not the user's: the
    // cameras named with --camera are then tested as named.
    const bool listingFailed = !failure.empty();
    std::vector<std::string> cameras = listed;
    if (listingFailed) {
        cameras = options.cameras;
    } else if (!options.cameras.empty()) {
        for (const std::string& wanted : options.cameras) {
            // Every requested id must be in the module's list. With "0" and "1" listed, asking for
            // "5" ends the command with "which lists 0, 1"; with nothing listed the message says
            // "none".
            if (std::find(listed.begin(), listed.end(), wanted) == listed.end()) {
                std::string ids;
                for (const std::string& id : listed) {
                    ids += (ids.empty() ? "" : ", ") + id;
                }
                closeJunit();
                return usageError("camera '" + wanted +
                                  "' is not a camera of the module, which "
                                  "lists " +
                                  (ids.empty() ? std::string("none") : ids));
            }
        }
        // The user's order is kept, and an id given twice here stays twice, which selects its
        // tests twice.
        cameras = options.cameras;
    }

    TestFilter filter(options.filter);
    std::vector<Selected> selected;
    // Runs are planned in suite order, then camera order. With cameras "0" and "1", a per-camera
    // test is filtered once as "Family.Test/0" and once as "Family.Test/1", so a filter can keep a
    // single camera of it.
    for (const TestCase& test : suiteTests()) {
        if (!test.perCamera) {
            if (filter.selects(test.fullName())) {
                selected.push_back({&test, "", test.fullName()});
            }
            continue;
        }
        for (const std::string& camera : cameras) {
            const std::string name = test.fullName() + "/" + camera;
            if (filter.selects(name)) {
                selected.push_back({&test, camera, name});
            }
        }
    }
    // After a failed listing an empty selection is let through, because the report still has that
    // failure to show.
    if (selected.empty() && !listingFailed) {
        closeJunit();
        return usageError("--filter '" + options.filter + "' selects no test" +
                          (cameras.empty() ? " (the module has no camera to test)" : ""));
    }

    SuiteReport report;
    report.module = options.modulePath.empty() ? Provider::defaultModulePath() : options.modulePath;
    report.cameras = cameras;
    if (listingFailed) {
        // Counted as a failure of its own: a run whose cameras could not be listed checked
        // less than it was asked to, and must not pass.
        TestResult listing;
        listing.name = "Suite.ListCameras";
        listing.family = "Suite";
        listing.outcome = Outcome::kFailed;
        listing.detail = failure + (cameras.empty() ? "; no per-camera test could run" : "");
        listing.failures = {listing.detail};
        // With --json, standard output carries the report alone, so no result lines are mixed into
        // it.
        if (!options.json) {
            std::printf("%s\n", SuiteReport::resultLine(listing).c_str());
        }
        // The listing is moved from here, so it has to be printed before this step.
        report.results.push_back(std::move(listing));
    }
    const bool terminal = isatty(STDERR_FILENO) != 0;
    for (const Selected& entry : selected) {
        // Runs count from 1, and a repeat of 0 would run nothing. All repeats of one test finish
        // before the next test starts.
        for (uint32_t run = 1; run <= options.repeat; ++run) {
            if (terminal) {
                std::fprintf(stderr, "\r[ RUN  ] %s", entry.name.c_str());
                std::fflush(stderr);
            }
            TestResult result = runTest(*entry.test, entry.camera, options);
            result.run = run;
            if (terminal) {
                // Returns to the line's start and erases it, so the result line does not land on
                // top of the progress text.
                std::fprintf(stderr, "\r\033[K");
                std::fflush(stderr);
            }
            if (!options.json) {
                std::printf("%s\n", SuiteReport::resultLine(result).c_str());
                // Flushed for each test, so the line appears before the next progress text even
                // when standard output is buffered.
                std::fflush(stdout);
            }
            report.results.push_back(std::move(result));
        }
    }
    if (options.json) {
        const std::string text = report.toJson();
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::printf("%s\n", report.closingLine().c_str());
    }
    std::fflush(stdout);
    if (junit != nullptr) {
        const std::string xml = report.toJUnit();
        std::fwrite(xml.data(), 1, xml.size(), junit);
        closeJunit();
    }
    // A failed camera listing is among the results too, so it counts here even when all the tests
    // passed.
    return report.failed() == 0 ? kExitPassed : kExitFailed;
}

}  // namespace camhal
