// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camhal {

/**
 * A fault the virtual camera can inject into one frame: the first five it reports as a camera
 * should (a correct report is no failure), the last four are protocol faults a HAL must not make
 * (a conformance check must catch each).
 */
enum class FaultKind {
    kDropBuffer,
    kFailRequest,
    kFailResult,
    kReversePartials,
    kDelay,
    kLoseBuffer,
    kDuplicateBuffer,
    kLateShutter,
    kBadPartial,
};

/** True for the faults that break the protocol rather than being reported. */
[[nodiscard]] bool isProtocolFault(FaultKind kind);

/** One `--inject KIND@FRAME` (or `delay=MS@FRAME`) value. */
struct FaultOption {
    FaultKind kind = FaultKind::kDropBuffer;
    uint32_t frameNumber = 0;
    /** kDelay: milliseconds the frame is held back. */
    uint32_t delayMs = 0;
};

/**
 * Parses `drop-buffer@N`, `fail-request@N`, `fail-result@N`, `reverse-partials@N`,
 * `delay=MS@N`, `lose-buffer@N`, `duplicate-buffer@N`, `late-shutter@N` or `bad-partial@N`.
 * True and *fault filled, or false with a one-line reason in *error.
 */
[[nodiscard]] bool parseFaultOption(const std::string& text, FaultOption* fault,
                                    std::string* error);

/** The value as the command line writes it. */
std::string formatFaultOption(const FaultOption& fault);

/** The faults of texts as formatFaultOption writes them, those that read, in order. */
std::vector<FaultOption> readFaultOptions(const std::vector<std::string>& texts);

/** The fault a name ("lose-buffer", ...) stands for; false for a name of none. */
[[nodiscard]] bool faultKindFromName(const std::string& name, FaultKind* kind);
/** The name of the fault as the command line writes it ("lose-buffer"). */
std::string faultKindName(FaultKind kind);

/** The virtual camera's vendor tag (full name) that asks a request for the fault. */
const char* faultTagName(FaultKind kind);
/** True when the fault's tag takes an int32 (a buffer index or milliseconds), false for a byte
 * flag. */
[[nodiscard]] bool faultTagIsInt32(FaultKind kind);
/** The names the command line takes, "drop-buffer, ..., bad-partial", for help texts. */
std::string faultKindNames();

/** The error notification code the fault must produce, or 0 when it produces none. */
int32_t expectedErrorCode(FaultKind kind);

}  // namespace camhal
