// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/ChildRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tools/camhal/TraceWriter.h"

namespace camhal {
namespace {

// The messages of the progress pipe, one a line: "stage NAME", "progress DONE TOTAL LAST",
// "log TEXT", and finally "report" followed by the report's JSON up to the end of the pipe.
constexpr char kStage[] = "stage ";
constexpr char kProgress[] = "progress ";
constexpr char kLog[] = "log ";
constexpr char kReport[] = "report";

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

// The child's side of the pipe. Log lines may carry newlines; they are split so that each
// message stays one line.
class PipeListener : public ProgressListener {
public:
    explicit PipeListener(int fd) : fd(fd) {}
    void stage(const std::string& name) override { send(kStage + name + "\n"); }
    void progress(size_t done, size_t total, uint32_t lastFrame) override {
        send(kProgress + std::to_string(done) + " " + std::to_string(total) + " " +
             std::to_string(lastFrame) + "\n");
    }
    void log(const std::string& line) override {
        std::string text;
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find('\n', start);
            std::string part = line.substr(start, end == std::string::npos ? end : end - start);
            if (!part.empty()) {
                text += kLog + part + "\n";
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        send(text);
    }
    void send(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        writeAll(fd, text);
    }

private:
    int fd;
    std::mutex lock;
};

// Pops the complete lines off the front of buffer.
std::deque<std::string> takeLines(std::string& buffer) {
    std::deque<std::string> lines;
    size_t newline;
    while ((newline = buffer.find('\n')) != std::string::npos) {
        lines.push_back(buffer.substr(0, newline));
        buffer.erase(0, newline + 1);
    }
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
    return "exited with status " + std::to_string(WEXITSTATUS(status)) + " before reporting";
}

// The session never ran: the reason, with errno's text, as a failed check.
Report startFailure(const char* what) {
    Report report;
    report.addCheck("Process.NoCrash", false, std::string(what) + ": " + std::strerror(errno));
    return report;
}

}  // namespace

ChildRunner::ChildRunner(double timeoutSeconds, size_t lastLines)
    : timeoutSeconds(timeoutSeconds), lastLines(lastLines) {}

void ChildRunner::keepLine(const std::string& line) {
    logLines.push_back(line);
    while (logLines.size() > lastLines) {
        logLines.pop_front();
    }
}

bool ChildRunner::handleMessage(const std::string& line, Progress& progress,
                                ProgressListener& listener) {
    if (line.rfind(kStage, 0) == 0) {
        progress.stage = line.substr(sizeof(kStage) - 1);
        listener.stage(progress.stage);
    } else if (line.rfind(kProgress, 0) == 0) {
        unsigned long long done = 0, total = 0, last = 0;
        if (std::sscanf(line.c_str() + sizeof(kProgress) - 1, "%llu %llu %llu", &done, &total,
                        &last) == 3) {
            progress.done = done;
            progress.total = total;
            progress.lastFrame = static_cast<uint32_t>(last);
            listener.progress(progress.done, progress.total, progress.lastFrame);
        }
    } else if (line.rfind(kLog, 0) == 0) {
        keepLine(line.substr(sizeof(kLog) - 1));
        listener.log(line.substr(sizeof(kLog) - 1));
    } else if (line == kReport) {
        return true;
    }
    return false;
}

Report ChildRunner::failureReport(const Progress& progress, const std::string& check,
                                  const std::string& what) const {
    Report report;
    report.framesRequested = progress.total;
    report.framesCompleted = progress.done;
    std::string detail = what;
    if (progress.done > 0) {
        detail += " after frame " + std::to_string(progress.lastFrame) + " (" +
                  std::to_string(progress.done) + " of " + std::to_string(progress.total) +
                  " frames complete)";
    } else {
        detail +=
            " before any frame completed" +
            (progress.stage.empty() ? std::string() : " (last stage: " + progress.stage + ")");
    }
    if (!logLines.empty()) {
        detail += "; last log lines:";
        for (const std::string& line : logLines) {
            detail += "\n      " + line;
        }
    }
    report.addCheck("Process.NoCrash", check != "Process.NoCrash", detail);
    report.addCheck("Process.NoHang", check != "Process.NoHang", detail);
    return report;
}

Report ChildRunner::run(const Body& body, ProgressListener& listener) {
    logLines.clear();
    int progressPipe[2];
    int errorPipe[2];
    if (pipe2(progressPipe, O_CLOEXEC) != 0) {
        return startFailure("cannot make a pipe");
    }
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        Report report = startFailure("cannot make a pipe");
        close(progressPipe[0]);
        close(progressPipe[1]);
        return report;
    }
    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        Report report = startFailure("cannot start the session process");
        for (int fd : {progressPipe[0], progressPipe[1], errorPipe[0], errorPipe[1]}) {
            close(fd);
        }
        return report;
    }
    if (pid == 0) {
        close(progressPipe[0]);
        close(errorPipe[0]);
        // What a HAL prints goes to the tool's log lines, never into its report on stdout.
        dup2(errorPipe[1], STDOUT_FILENO);
        dup2(errorPipe[1], STDERR_FILENO);
        close(errorPipe[1]);
        // A tool that stops reading must not leave the child blocked on a full pipe forever,
        // nor kill it silently with SIGPIPE: writes then fail and the child finishes.
        signal(SIGPIPE, SIG_IGN);
        PipeListener pipeListener(progressPipe[1]);
        Report report = body(pipeListener);
        pipeListener.send(std::string(kReport) + "\n" + report.toJson());
        close(progressPipe[1]);
        _exit(0);
    }
    close(progressPipe[1]);
    close(errorPipe[1]);

    Progress progress;
    std::string progressBuffer;
    std::string errorBuffer;
    std::string reportText;
    bool reporting = false;
    bool progressOpen = true;
    bool errorOpen = true;
    bool hung = false;
    int64_t timeoutNs = static_cast<int64_t>(timeoutSeconds * 1e9);
    int64_t lastHeardNs = monotonicNowNs();
    while (progressOpen || errorOpen) {
        int64_t waitNs = lastHeardNs + timeoutNs - monotonicNowNs();
        if (waitNs <= 0) {
            hung = true;
            break;
        }
        pollfd fds[2] = {{progressOpen ? progressPipe[0] : -1, POLLIN, 0},
                         {errorOpen ? errorPipe[0] : -1, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(waitNs / 1000000 + 1, 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (progressOpen && fds[0].revents != 0) {
            progressOpen = readSome(progressPipe[0], progressBuffer);
            lastHeardNs = monotonicNowNs();
            if (reporting) {
                reportText += progressBuffer;
                progressBuffer.clear();
            } else {
                for (std::string& line : takeLines(progressBuffer)) {
                    if (reporting) {
                        reportText += line + "\n";
                    } else {
                        reporting = handleMessage(line, progress, listener);
                    }
                }
                if (reporting) {
                    reportText += progressBuffer;
                    progressBuffer.clear();
                }
            }
        }
        if (errorOpen && fds[1].revents != 0) {
            errorOpen = readSome(errorPipe[0], errorBuffer);
            for (std::string& line : takeLines(errorBuffer)) {
                keepLine(line);
                listener.log(line);
            }
        }
    }
    close(progressPipe[0]);
    close(errorPipe[0]);
    if (hung) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    // The pipes are closed, so the child is past its work; a child that closed them and then
    // stopped is still bounded by the timeout.
    int64_t deadlineNs = monotonicNowNs() + timeoutNs;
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
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%g", timeoutSeconds);
        return failureReport(
            progress, "Process.NoHang",
            std::string("no progress for ") + seconds + " s, the session process was killed");
    }
    Report report;
    bool exitedCleanly = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!reporting || !exitedCleanly || !Report::fromJson(reportText, &report)) {
        return failureReport(progress, "Process.NoCrash",
                             waited == pid ? exitText(status) : "vanished");
    }
    report.addCheck("Process.NoCrash", true);
    report.addCheck("Process.NoHang", true);
    return report;
}

}  // namespace camhal
