// SPDX-License-Identifier: Apache-2.0
// A capture keeps what it learns of its frames as streaming figures (counts, bounded frame
// records, a latency histogram), so the tool's memory does not grow with the frames of a run:
// ten times the frames take no more memory than a fixed allowance above the shorter run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TimeScale.h"
#include "tests/support/Emulation.h"
#include "tests/tools/camhal/ToolRun.h"

// The tool is built with the same sanitizers as this test (they are set for the whole tree).
#if defined(__SANITIZE_THREAD__)
#define CAMHAL_TEST_THREAD_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CAMHAL_TEST_ADDRESS_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) && !defined(CAMHAL_TEST_THREAD_SANITIZER)
#define CAMHAL_TEST_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer) && !defined(CAMHAL_TEST_ADDRESS_SANITIZER)
#define CAMHAL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace camhal {
namespace {

using test::ToolRun;

/** What one measured run of the tool did, and the peak resident set of its processes. */
struct MeasuredRun {
    ToolRun run;
    /** The largest peak resident set, in KiB, of the tool and its session process; -1 when the
     * measurement failed. */
    long peakKiB = -1;
    /** The resident set, in KiB, of the process that started the tool, below which no peak
     * can be seen (see runMeasured). */
    long floorKiB = -1;
};

bool writeAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool writeText(int fd, const std::string& text) {
    const uint64_t size = text.size();
    return writeAll(fd, &size, sizeof(size)) && writeAll(fd, text.data(), text.size());
}

bool readText(int fd, std::string* text) {
    uint64_t size = 0;
    if (!readAll(fd, &size, sizeof(size))) {
        return false;
    }
    text->resize(size);
    return readAll(fd, text->data(), size);
}

/**
 * Runs camhal with the arguments and measures the peak resident set of its processes.
 *
 * camhal runs the session in a child process of its own, and that process holds the session's
 * side of every frame, so the measurement must cover both. getrusage(RUSAGE_CHILDREN) does: its
 * ru_maxrss is the largest peak among the terminated children that were waited for, and their
 * own waited-for children in turn (camhal waits for its session process). It is also a maximum
 * over every child this process ever waited for, so asked in this test program it would report
 * the larger run for both. Each run therefore gets a fresh process of its own that starts the
 * tool, waits for it, and sends the tool's output, exit status and RUSAGE_CHILDREN peak back
 * through a pipe: its peak is this one run's. (Linux's wait4 reports a child's waited-for
 * children too, but only getrusage documents it.)
 *
 * The kernel carries the high-water mark of a process's image across exec, so the tool's peak
 * is never below the resident set of the process that forked it (a copy of this small test
 * program, the same for every run); that floor is reported beside the peak.
 */
MeasuredRun runMeasured(const std::vector<std::string>& arguments) {
    MeasuredRun measured;
    int channel[2];
    // Close-on-exec: the tool must not hold the channel open.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return measured;
    }
    const pid_t meter = fork();
    if (meter < 0) {
        close(channel[0]);
        close(channel[1]);
        return measured;
    }
    if (meter == 0) {
        close(channel[0]);
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const long floorKiB = self.ru_maxrss;
        const ToolRun run = test::runTool(arguments);
        rusage children{};
        const long peakKiB = getrusage(RUSAGE_CHILDREN, &children) == 0 ? children.ru_maxrss : -1;
        const int exitStatus = run.exitStatus;
        const bool sent = writeAll(channel[1], &exitStatus, sizeof(exitStatus)) &&
                          writeAll(channel[1], &peakKiB, sizeof(peakKiB)) &&
                          writeAll(channel[1], &floorKiB, sizeof(floorKiB)) &&
                          writeText(channel[1], run.out) && writeText(channel[1], run.err);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    int exitStatus = -1;
    long peakKiB = -1;
    long floorKiB = -1;
    const bool received = readAll(channel[0], &exitStatus, sizeof(exitStatus)) &&
                          readAll(channel[0], &peakKiB, sizeof(peakKiB)) &&
                          readAll(channel[0], &floorKiB, sizeof(floorKiB)) &&
                          readText(channel[0], &measured.run.out) &&
                          readText(channel[0], &measured.run.err);
    close(channel[0]);
    int status = 0;
    const bool meterDone =
        waitpid(meter, &status, 0) == meter && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (received && meterDone) {
        measured.run.exitStatus = exitStatus;
        measured.peakKiB = peakKiB;
        measured.floorKiB = floorKiB;
    }
    return measured;
}

/** A capture of that many frames of a 176x144 yuv stream (the smallest camera 1 advertises),
 * as fast as the camera makes them. */
MeasuredRun measureCapture(unsigned frames) {
    return runMeasured({"capture", "--camera", "1", "--stream", "176x144:yuv", "--frame-rate", "0",
                        "--frames", std::to_string(frames), "--timeout",
                        camdev34::test::scaledSeconds(5)});
}

/** Checks that a measured capture of frames ran to the end and passed. */
void expectPassed(const MeasuredRun& measured, unsigned frames) {
    const std::string n = std::to_string(frames);
    EXPECT_EQ(measured.run.exitStatus, 0) << measured.run.err;
    EXPECT_NE(measured.run.out.find("verdict: PASS"), std::string::npos) << measured.run.out;
    // A run that stopped early would take less memory for reasons of its own.
    EXPECT_NE(measured.run.out.find(n + " requested, " + n + " completed"), std::string::npos)
        << measured.run.out;
    EXPECT_GT(measured.peakKiB, 0);
}

TEST(CamhalMemory, PeakResidentSetDoesNotGrowWithTheFrames) {
#if defined(CAMHAL_TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "under ThreadSanitizer the resident set counts the sanitizer's shadow memory "
                 << "and access history beside the tool's, and the tool runs many times slower; "
                 << "the plain build measures this";
#endif
#if defined(CAMHAL_TEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "under AddressSanitizer freed blocks wait in a quarantine (256 MiB) that "
                 << "fills as the frames go by, so the peak grows with the run for the "
                 << "sanitizer's reasons, and 5,000 frames alone take over half a minute; the "
                 << "plain build measures this";
#endif
    if (const char* emulator = camdev34::test::emulatorName()) {
        GTEST_SKIP() << "under " << emulator << " the resident set measured is the emulator's "
                     << "(its translated code, its own heap), not the tool's";
    }
    constexpr unsigned kShortRun = 5000;
    constexpr unsigned kLongRun = 50000;
    // The tool once kept about 1.3 kB a frame: 58 MB over the 45,000 frames between the runs.
    // 8 MiB catches anything above ~190 B a frame while leaving room for what moves on its own:
    // malloc's arenas and trimming, the pipe and queue buffers in use at the moment of the
    // peak, the libraries' pages touched or not (the two runs differ here by well under 1 MiB).
    constexpr long kAllowanceKiB = 8 * 1024;

    const MeasuredRun shortRun = measureCapture(kShortRun);
    SCOPED_TRACE("short run peak " + std::to_string(shortRun.peakKiB) + " KiB (floor " +
                 std::to_string(shortRun.floorKiB) + " KiB)");
    expectPassed(shortRun, kShortRun);
    if (HasFailure()) {
        return;  // the long run would fail the same way, half a minute later
    }
    const MeasuredRun longRun = measureCapture(kLongRun);
    SCOPED_TRACE("long run peak " + std::to_string(longRun.peakKiB) + " KiB (floor " +
                 std::to_string(longRun.floorKiB) + " KiB)");
    expectPassed(longRun, kLongRun);
    if (shortRun.peakKiB <= 0 || longRun.peakKiB <= 0) {
        FAIL() << "no measurement";
    }
    // Kept in the test's XML output (--gtest_output=xml), for following the figures over time.
    RecordProperty("shortRunPeakKiB", std::to_string(shortRun.peakKiB));
    RecordProperty("longRunPeakKiB", std::to_string(longRun.peakKiB));
    RecordProperty("floorKiB", std::to_string(longRun.floorKiB));
    EXPECT_LE(longRun.peakKiB - shortRun.peakKiB, kAllowanceKiB)
        << kLongRun << " frames took " << longRun.peakKiB << " KiB at the peak, " << kShortRun
        << " frames " << shortRun.peakKiB << " KiB";
}

}  // namespace
}  // namespace camhal
