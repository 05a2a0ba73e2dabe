// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/process/ChildRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/process/Interrupt.h"

namespace camhal {
namespace {

// The messages of the report pipe, one a line, each a word and its payload: "stage NAME",
// "progress DONE TOTAL LAST", "info JSON", "event JSON", "check JSON", "usage TEXT", "out TEXT",
// "print TEXT", "log TEXT", and "end" once the body returned.
constexpr char kStage[] = "stage";
constexpr char kProgress[] = "progress";
constexpr char kInfo[] = "info";
constexpr char kEvent[] = "event";
constexpr char kCheck[] = "check";
constexpr char kUsage[] = "usage";
constexpr char kOut[] = "out";
constexpr char kPrint[] = "print";
constexpr char kLog[] = "log";
constexpr char kEnd[] = "end";

bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// The child's side of the pipe. Texts that may carry newlines are split, so that each message
// stays one line.
class PipeReporter : public Reporter {
public:
    explicit PipeReporter(int fd) : fd(fd) {}
    void stage(const std::string& name) override { lines(kStage, name); }
    void progress(size_t done, size_t total, uint32_t lastFrame) override {
        send(std::string(kProgress) + " " + std::to_string(done) + " " + std::to_string(total) +
             " " + std::to_string(lastFrame) + "\n");
    }
    void info(const SessionInfo& info) override {
        send(std::string(kInfo) + " " + infoToJson(info) + "\n");
    }
    void event(const CaptureEvent& event) override {
        send(std::string(kEvent) + " " + eventToJson(event) + "\n");
    }
    void check(const Check& check) override {
        send(std::string(kCheck) + " " + checkToJson(check) + "\n");
    }
    void usage(const std::string& message) override { lines(kUsage, message); }
    void output(const std::string& line) override { lines(kOut, line, /*keepEmpty=*/true); }
    void print(const std::string& text) override { lines(kPrint, text, /*keepEmpty=*/true); }
    void log(const std::string& line) override { lines(kLog, line); }
    void end() { send(std::string(kEnd) + "\n"); }

private:
    void lines(const char* word, const std::string& text, bool keepEmpty = false) {
        std::string message;
        size_t start = 0;
        for (;;) {
            size_t newline = text.find('\n', start);
            std::string part = text.substr(
                start, newline == std::string::npos ? std::string::npos : newline - start);
            if (keepEmpty || !part.empty()) {
                message += std::string(word) + " " + part + "\n";
            }
            if (newline == std::string::npos) {
                break;
            }
            start = newline + 1;
        }
        send(message);
    }
    void send(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        writeAll(fd, text);
    }

    int fd;
    std::mutex lock;
};

// Pops the complete lines off the front of buffer.
std::deque<std::string> takeLines(std::string& buffer) {
    std::deque<std::string> lines;
    size_t start = 0;
    size_t newline;
    while ((newline = buffer.find('\n', start)) != std::string::npos) {
        lines.push_back(buffer.substr(start, newline - start));
        start = newline + 1;
    }
    buffer.erase(0, start);
    return lines;
}

// Reads what is there; false at the end of the pipe or on an error.
bool readSome(int fd, std::string& buffer) {
    char chunk[4096];
    ssize_t n;
    do {
        n = ::read(fd, chunk, sizeof(chunk));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

std::string exitText(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status)) + " before it finished";
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

// What the parent keeps of the child's messages, and hands on to its own reporter.
class Receiver {
public:
    Receiver(Reporter& parent, ChildOutcome& outcome, size_t lastLines)
        : parent(parent), outcome(outcome), lastLines(lastLines) {}

    // True when the message was more than a log line: the child is making progress.
    bool take(const std::string& line) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == kLog) {
            keepLine(rest);
            parent.log(rest);
            return false;
        }
        if (word == kStage) {
            outcome.lastStage = rest;
            parent.stage(rest);
        } else if (word == kProgress) {
            unsigned long long done = 0, total = 0, last = 0;
            if (std::sscanf(rest.c_str(), "%llu %llu %llu", &done, &total, &last) == 3) {
                outcome.framesDone = done;
                outcome.framesTotal = total;
                outcome.lastFrame = static_cast<uint32_t>(last);
                parent.progress(outcome.framesDone, outcome.framesTotal, outcome.lastFrame);
            }
        } else if (word == kInfo) {
            SessionInfo info;
            if (infoFromJson(rest, &info)) {
                parent.info(info);
            }
        } else if (word == kEvent) {
            CaptureEvent event;
            if (eventFromJson(rest, &event)) {
                parent.event(event);
            }
        } else if (word == kCheck) {
            Check check;
            if (checkFromJson(rest, &check)) {
                parent.check(check);
            }
        } else if (word == kUsage) {
            parent.usage(rest);
        } else if (word == kOut) {
            parent.output(rest);
        } else if (word == kPrint) {
            parent.print(rest);
        } else if (word == kEnd) {
            ended = true;
        }
        return true;
    }
    void keepLine(const std::string& line) {
        outcome.lastLogLines.push_back(line);
        while (outcome.lastLogLines.size() > lastLines) {
            outcome.lastLogLines.pop_front();
        }
    }
    bool endReceived() const { return ended; }

private:
    Reporter& parent;
    ChildOutcome& outcome;
    size_t lastLines;
    bool ended = false;
};

ChildOutcome notStarted(const char* what) {
    ChildOutcome outcome;
    outcome.end = ChildOutcome::End::kNotStarted;
    outcome.what = std::string(what) + ": " + std::strerror(errno);
    return outcome;
}

}  // namespace

std::string ChildOutcome::where() const {
    const std::string stage = lastStage.empty() ? std::string() : " at stage " + lastStage;
    if (framesDone > 0) {
        return stage + " after frame " + std::to_string(lastFrame) + " (" +
               std::to_string(framesDone) + " of " + std::to_string(framesTotal) +
               " frames complete)";
    }
    // A child that never said how many frames it wants made none: no frame to speak of.
    return stage + (framesTotal > 0 ? " before any frame completed" : "");
}

std::string ChildOutcome::lastWords() const {
    if (lastLogLines.empty()) {
        return "";
    }
    std::string text = "; last log lines:";
    for (const std::string& line : lastLogLines) {
        text += "\n      " + line;
    }
    return text;
}

ChildRunner::ChildRunner(double killAfterSeconds, size_t lastLines)
    : killAfterSeconds(killAfterSeconds), lastLines(lastLines) {}

ChildOutcome ChildRunner::run(const Body& body, Reporter& parent) {
    int reportPipe[2];
    int outputPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) {
        return notStarted("cannot make a pipe");
    }
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        ChildOutcome outcome = notStarted("cannot make a pipe");
        close(reportPipe[0]);
        close(reportPipe[1]);
        return outcome;
    }
    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ChildOutcome outcome = notStarted("cannot start the session process");
        for (int fd : {reportPipe[0], reportPipe[1], outputPipe[0], outputPipe[1]}) {
            close(fd);
        }
        return outcome;
    }
    if (pid == 0) {
        close(reportPipe[0]);
        close(outputPipe[0]);
        // What a HAL prints goes to the tool's log lines, never into its output.
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(outputPipe[1], STDERR_FILENO);
        close(outputPipe[1]);
        // A tool that stops reading must not leave the child blocked on a full pipe forever,
        // nor kill it silently with SIGPIPE: writes then fail and the child finishes.
        signal(SIGPIPE, SIG_IGN);
        PipeReporter reporter(reportPipe[1]);
        body(reporter);
        reporter.end();
        std::fflush(nullptr);
        close(reportPipe[1]);
        _exit(0);
    }
    close(reportPipe[1]);
    close(outputPipe[1]);
    if (forwarding) {
        Interrupt::forwardTo(pid);
    }

    ChildOutcome outcome;
    Receiver receiver(parent, outcome, lastLines);
    std::string reportBuffer;
    std::string outputBuffer;
    bool reportOpen = true;
    bool outputOpen = true;
    bool hung = false;
    const int64_t killAfterNs = static_cast<int64_t>(killAfterSeconds * 1e9);
    int64_t lastHeardNs = monotonicNowNs();
    while (reportOpen || outputOpen) {
        int64_t waitNs = lastHeardNs + killAfterNs - monotonicNowNs();
        if (waitNs <= 0) {
            hung = true;
            break;
        }
        pollfd fds[2] = {{reportOpen ? reportPipe[0] : -1, POLLIN, 0},
                         {outputOpen ? outputPipe[0] : -1, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(waitNs / 1000000 + 1, 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (reportOpen && fds[0].revents != 0) {
            reportOpen = readSome(reportPipe[0], reportBuffer);
            for (const std::string& line : takeLines(reportBuffer)) {
                if (receiver.take(line)) {
                    lastHeardNs = monotonicNowNs();
                }
            }
        }
        if (outputOpen && fds[1].revents != 0) {
            outputOpen = readSome(outputPipe[0], outputBuffer);
            for (const std::string& line : takeLines(outputBuffer)) {
                receiver.keepLine(line);
                parent.log(line);
            }
        }
    }
    // Past its pipes the child has nothing left to stop, and once reaped its pid may be reused.
    Interrupt::forwardTo(0);
    close(reportPipe[0]);
    close(outputPipe[0]);
    if (hung) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    // The pipes are closed, so the child is past its work; a child that closed them and then
    // stopped is still bounded by the deadline.
    const int64_t deadlineNs = monotonicNowNs() + killAfterNs;
    pid_t waited;
    while ((waited = waitpid(pid, &status, WNOHANG)) == 0) {
        if (monotonicNowNs() > deadlineNs) {
            kill(pid, SIGKILL);
            hung = true;
            waited = waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    if (hung) {
        outcome.end = ChildOutcome::End::kKilled;
        outcome.what = "no progress for " + secondsText(killAfterSeconds) +
                       " s, the session process was killed";
        return outcome;
    }
    const bool exitedCleanly = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exitedCleanly || !receiver.endReceived()) {
        outcome.end = ChildOutcome::End::kCrashed;
        outcome.what = waited == pid ? exitText(status) : "vanished";
        return outcome;
    }
    outcome.end = ChildOutcome::End::kFinished;
    return outcome;
}

}  // namespace camhal
