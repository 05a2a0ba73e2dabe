// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/FaultOption.h"

#include <cerrno>
#include <cstdlib>

#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {
namespace {

// Turns fault texts such as delay=50@7 into FaultOption values and back, and tells for a FaultKind
// which vendor tag asks for it and which error code it must produce. Parsing, formatting and the
// help text share one table, kNamedFaults, so a name is spelled in one place. The tag name, tag
// type, protocol class and error code are decided in separate functions, so a new kind needs a
// table entry and a decision in each of those. No state is kept between calls.
struct NamedFault {
    const char* name;
    FaultKind kind;
};

// The order here is the order faultKindNames lists them in. Names and kinds must each stay unique,
// because both lookups stop at the first match.
constexpr NamedFault kNamedFaults[] = {
    {"drop-buffer", FaultKind::kDropBuffer},
    {"fail-request", FaultKind::kFailRequest},
    {"fail-result", FaultKind::kFailResult},
    {"reverse-partials", FaultKind::kReversePartials},
    {"delay", FaultKind::kDelay},
    {"lose-buffer", FaultKind::kLoseBuffer},
    {"duplicate-buffer", FaultKind::kDuplicateBuffer},
    {"late-shutter", FaultKind::kLateShutter},
    {"bad-partial", FaultKind::kBadPartial},
};

// A whole decimal number that fits uint32_t.
bool parseCount(const std::string& text, uint32_t* value) {
    // Ten digits is the length of 4294967295, so strtoull cannot overflow on what passes here;
    // 4294967296 passes this test and fails the range test below.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (parsed > 0xffffffffULL) {
        return false;
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

}  // namespace

bool parseFaultOption(const std::string& text, FaultOption* fault, std::string* error) {
    // Splitting at the last @ leaves only the frame number behind it: delay=50@7 gives frame 7 and
    // the rest, delay=50, to be split again at its equals sign.
    size_t at = text.rfind('@');
    FaultOption parsed;
    if (at == std::string::npos || !parseCount(text.substr(at + 1), &parsed.frameNumber)) {
        *error = "fault '" + text + "' is not KIND@FRAME";
        return false;
    }
    std::string kind = text.substr(0, at);
    std::string argument;
    size_t equals = kind.find('=');
    if (equals != std::string::npos) {
        argument = kind.substr(equals + 1);
        kind = kind.substr(0, equals);
    }
    if (!faultKindFromName(kind, &parsed.kind)) {
        *error = "fault '" + text + "': kind is none of " + faultKindNames();
        return false;
    }
    bool wantsArgument = parsed.kind == FaultKind::kDelay;
    // The test looks for the equals sign, not for a non-empty argument, so drop-buffer=@3 is
    // refused although nothing follows the sign. A bare delay@3 and delay=0@3 are refused too.
    if (wantsArgument != (equals != std::string::npos) ||
        (wantsArgument && (!parseCount(argument, &parsed.delayMs) || parsed.delayMs == 0))) {
        *error = "fault '" + text + "': only delay takes a value, as delay=MS with MS above 0";
        return false;
    }
    *fault = parsed;
    return true;
}

// A text that does not parse is dropped along with its reason, so the result can be shorter than
// texts and positions in the two need not match.
std::vector<FaultOption> readFaultOptions(const std::vector<std::string>& texts) {
    std::vector<FaultOption> faults;
    for (const std::string& text : texts) {
        FaultOption fault;
        std::string error;
        if (parseFaultOption(text, &fault, &error)) {
            faults.push_back(fault);
        }
    }
    return faults;
}

bool faultKindFromName(const std::string& name, FaultKind* kind) {
    for (const NamedFault& named : kNamedFaults) {
        if (name == named.name) {
            *kind = named.kind;
            return true;
        }
    }
    return false;
}

std::string faultKindName(FaultKind kind) {
    for (const NamedFault& named : kNamedFaults) {
        if (named.kind == kind) {
            return named.name;
        }
    }
    // An empty name marks a kind that is not in the table; formatFaultOption would then write a
    // text like @7, which parseFaultOption refuses.
    return "";
}

std::string formatFaultOption(const FaultOption& fault) {
    std::string text = faultKindName(fault.kind);
    if (fault.kind == FaultKind::kDelay) {
        text += "=" + std::to_string(fault.delayMs);
    }
    return text + "@" + std::to_string(fault.frameNumber);
}

const char* faultTagName(FaultKind kind) {
    switch (kind) {
        case FaultKind::kDropBuffer:
            return "com.camdev34.virtual.fault.dropBuffer";
        case FaultKind::kFailRequest:
            return "com.camdev34.virtual.fault.failRequest";
        case FaultKind::kFailResult:
            return "com.camdev34.virtual.fault.failResult";
        case FaultKind::kReversePartials:
            return "com.camdev34.virtual.fault.reversePartials";
        case FaultKind::kDelay:
            return "com.camdev34.virtual.fault.delayMs";
        case FaultKind::kLoseBuffer:
            return "com.camdev34.virtual.fault.loseBuffer";
        case FaultKind::kDuplicateBuffer:
            return "com.camdev34.virtual.fault.duplicateBuffer";
        case FaultKind::kLateShutter:
            return "com.camdev34.virtual.fault.lateShutter";
        case FaultKind::kBadPartial:
            return "com.camdev34.virtual.fault.badPartial";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default label, so
    // a compiler can warn when a new kind lacks a case.
    return "";
}

bool faultTagIsInt32(FaultKind kind) {
    return kind == FaultKind::kDropBuffer || kind == FaultKind::kDelay ||
           kind == FaultKind::kLoseBuffer || kind == FaultKind::kDuplicateBuffer;
}

bool isProtocolFault(FaultKind kind) {
    return kind == FaultKind::kLoseBuffer || kind == FaultKind::kDuplicateBuffer ||
           kind == FaultKind::kLateShutter || kind == FaultKind::kBadPartial;
}

std::string faultKindNames() {
    std::string names;
    for (const NamedFault& named : kNamedFaults) {
        names += std::string(names.empty() ? "" : ", ") + named.name;
    }
    return names + " (delay as delay=MS)";
}

int32_t expectedErrorCode(FaultKind kind) {
    switch (kind) {
        case FaultKind::kDropBuffer:
            return kErrorBuffer;
        case FaultKind::kFailRequest:
            return kErrorRequest;
        case FaultKind::kFailResult:
            return kErrorResult;
        case FaultKind::kReversePartials:
        case FaultKind::kDelay:
        case FaultKind::kLoseBuffer:
        case FaultKind::kDuplicateBuffer:
        case FaultKind::kLateShutter:
        case FaultKind::kBadPartial:
            // A 0 does not mark a protocol fault by itself: reverse-partials and delay share it
            // with the four protocol faults. Use isProtocolFault to tell them apart.
            return 0;
    }
    return 0;
}

}  // namespace camhal
