// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/options/FaultOption.h"
#include "tools/camhal/options/SetOption.h"
#include "tools/camhal/options/StreamOption.h"

namespace camhal {

/** What one step of a stress script does to the session. */
enum class StepKind {
    /** Waits for what is in flight, then configures the streams. */
    kConfigure,
    /** Sends requests built from a template, with changed entries and one-shot faults. */
    kCapture,
    /** Waits for what is in flight (flushing once after a deadline of silence). */
    kWait,
    /** Flushes, then waits for what flush must bring back. */
    kFlush,
    /** Closes the session and opens a new one on the same device. */
    kReopen,
    /** Ends the session process; the steps after it run in a fresh one. */
    kRestart,
};

/**
 * One step of a stress script, one line of its text form:
 *
 *   configure normal|high-speed STREAM...            (STREAM as --stream writes it)
 *   capture TEMPLATE [requests=N] [batch] [streams=S,S...] [fault=KIND@I]...
 *           [TAG=VALUE[,VALUE]]...
 *   wait | flush | reopen | restart
 *
 * A capture sends N requests (1 by default) with the template's settings and the entries
 * changed, one call each, or all in one call with `batch`; each request fills the streams S of
 * the configuration (by their place in it, from 0), every stream without `streams=`;
 * fault=KIND@I sets the one-shot fault KIND in the step's request I (from 0). Only the fields of
 * the step's kind mean anything.
 */
struct Step {
    StepKind kind = StepKind::kWait;
    /** kConfigure. */
    bool highSpeed = false;
    std::vector<StreamOption> streams;
    /** kCapture: the template (1 preview ... 6 manual), the requests and how they are sent. */
    uint32_t templateType = 1;
    uint32_t requests = 1;
    bool batch = false;
    /** kCapture: the configured streams each request fills, increasing; empty for all. */
    std::vector<size_t> streamsUsed;
    /** kCapture: faults, frameNumber holding the index of the request within the step. */
    std::vector<FaultOption> faults;
    std::vector<SetOption> settings;
};

/** The step as one line of the script (no newline). */
std::string formatStep(const Step& step);

/**
 * Reads one line of a script (standard tags only in the entries). True with *step filled, or
 * false with a one-line reason in *error (the step untouched).
 */
[[nodiscard]] bool parseStep(const std::string& line, Step* step, std::string* error);

/** The steps as a script, one a line, after the comment lines of header (each "# ..."). */
std::string formatScript(const std::vector<Step>& steps, const std::vector<std::string>& header);

/**
 * Reads a script: one step a line; blank lines and lines starting with '#' are skipped. True
 * with *steps filled (and, when lines is not null, the line number of each step), or false with
 * "line N: reason" in *error.
 */
[[nodiscard]] bool parseScript(const std::string& text, std::vector<Step>* steps,
                               std::string* error, std::vector<size_t>* lines = nullptr);

/** The requests the steps send, in order (what frame numbers they take). */
uint64_t requestCount(const std::vector<Step>& steps);

}  // namespace camhal
