// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

namespace camhal {

/** A fault the virtual camera can inject into one frame. */
enum class FaultKind {
    kDropBuffer,
    kFailRequest,
    kFailResult,
    kReversePartials,
    kDelay,
};

/** One `--inject KIND@FRAME` (or `delay=MS@FRAME`) value. */
struct FaultOption {
    FaultKind kind = FaultKind::kDropBuffer;
    uint32_t frameNumber = 0;
    /** kDelay: milliseconds the frame is held back. */
    uint32_t delayMs = 0;
};

/**
 * Parses `drop-buffer@N`, `fail-request@N`, `fail-result@N`, `reverse-partials@N` or
 * `delay=MS@N`. True and *fault filled, or false with a one-line reason in *error.
 */
bool parseFaultOption(const std::string& text, FaultOption* fault, std::string* error);

/** The value as the command line writes it. */
std::string formatFaultOption(const FaultOption& fault);

/** The virtual camera's vendor tag (full name) that asks a request for the fault. */
const char* faultTagName(FaultKind kind);

/** The error notification code the fault must produce, or 0 when it produces none. */
int32_t expectedErrorCode(FaultKind kind);

}  // namespace camhal
