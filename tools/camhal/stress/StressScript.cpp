// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StressScript.h"

#include <set>
#include <sstream>

#include "tools/camhal/options/CaptureOptions.h"

namespace camhal {
namespace {

// Translates between Step values and script text, one line a step. Reading goes from parseScript,
// which handles lines, to parseStep, which picks the verb, and on to parseConfigure or
// parseCapture for the words after it; formatStep writes the same grammar back. The two directions
// share the template list and the mode names but spell the other keywords separately, so a change
// to the syntax has to be made in both. The public parsers build their result in locals and hand
// it over only on success.
constexpr char kNormal[] = "normal";
constexpr char kHighSpeed[] = "high-speed";
// Most requests one capture step sends: a burst larger than a stream's buffers cannot go in one
// call, and a long step only makes a failing script harder to read.
constexpr uint32_t kMostRequests = 64;
// Most streams a configuration has that a request may name.
constexpr size_t kMostStreams = 16;

// Splits on runs of whitespace, so indentation, tabs and a trailing carriage return vanish. There
// is no quoting: a value can't contain a space.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text
    // isn't scanned.
    return text.rfind(prefix, 0) == 0;
}

// A template's number is its place in templateNames() plus one, so the first name gives 1 and
// reordering that list would change what scripts mean. *templateType is left alone when the name
// is unknown.
bool templateFromName(const std::string& name, uint32_t* templateType) {
    const std::vector<std::string>& names = templateNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            *templateType = static_cast<uint32_t>(i + 1);
            return true;
        }
    }
    return false;
}

std::string templateName(uint32_t templateType) {
    const std::vector<std::string>& names = templateNames();
    // The lower bound is tested before the subtraction, which would wrap for 0; a number outside
    // the list is written as digits.
    return templateType >= 1 && templateType <= names.size() ? names[templateType - 1]
                                                             : std::to_string(templateType);
}

std::string namesOf(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// "0,2,3": increasing places of configured streams.
bool parseStreamList(const std::string& text, std::vector<size_t>* places) {
    std::vector<size_t> parsed;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Refuses the empty item that "0,,2" or a trailing comma leaves. With at most two
        // characters, all digits, stoul below can't throw.
        if (item.empty() || item.size() > 2 ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const size_t place = std::stoul(item);
        // Demanding that each place exceed the last rules out duplicates as well: "0,2,3" passes,
        // "2,2" and "3,1" don't. Whether the configuration has that many streams can't be told
        // from one line, so it isn't checked here.
        if (place >= kMostStreams || (!parsed.empty() && place <= parsed.back())) {
            return false;
        }
        parsed.push_back(place);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    *places = std::move(parsed);
    return true;
}

bool parseConfigure(const std::vector<std::string>& words, Step* step, std::string* error) {
    // Three words are the least: the verb, the mode and one stream. The size is tested first so
    // that words[1] exists.
    if (words.size() < 3 || (words[1] != kNormal && words[1] != kHighSpeed)) {
        *error = "configure takes 'normal' or 'high-speed' and at least one stream";
        return false;
    }
    step->highSpeed = words[1] == kHighSpeed;
    for (size_t i = 2; i < words.size(); ++i) {
        StreamOption stream;
        // A failure here can leave earlier streams in *step; parseStep passes its own local, so
        // its caller sees none of them.
        if (!parseStreamOption(words[i], &stream, error)) {
            return false;
        }
        step->streams.push_back(stream);
    }
    return true;
}

bool parseCapture(const std::vector<std::string>& words, Step* step, std::string* error) {
    if (words.size() < 2 || !templateFromName(words[1], &step->templateType)) {
        *error = "capture takes a template first, one of " + namesOf(templateNames());
        return false;
    }
    // The requests that already have a fault, by index within the step.
    std::set<uint32_t> faulted;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (startsWith(word, "requests=")) {
            const std::string count = word.substr(9);
            // The length and digit tests come before stoul, which would throw on text without
            // digits or on a huge number. "00" gets past them and is refused as zero; "064" is
            // refused for its length.
            if (count.empty() || count.size() > 2 ||
                count.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(count) == 0 || std::stoul(count) > kMostRequests) {
                *error = "'" + word + "': requests=N takes 1 to " + std::to_string(kMostRequests);
                return false;
            }
            step->requests = static_cast<uint32_t>(std::stoul(count));
        } else if (word == "batch") {
            step->batch = true;
        } else if (startsWith(word, "streams=")) {
            if (!parseStreamList(word.substr(8), &step->streamsUsed)) {
                *error = "'" + word + "': streams= takes increasing stream places from 0 to " +
                         std::to_string(kMostStreams - 1) + ", as 0,2";
                return false;
            }
        } else if (startsWith(word, "fault=")) {
            FaultOption fault;
            if (!parseFaultOption(word.substr(6), &fault, error)) {
                return false;
            }
            if (fault.kind == FaultKind::kDelay) {
                *error = "'" + word + "': delay only slows a frame, a stress script has none";
                return false;
            }
            // insert reports false for an index already in the set, so a second fault at @1 is
            // refused whatever its kind.
            if (!faulted.insert(fault.frameNumber).second) {
                *error = "'" + word + "': request " + std::to_string(fault.frameNumber) +
                         " has a fault already (one a request)";
                return false;
            }
            step->faults.push_back(fault);
        } else if (word.find('=') != std::string::npos) {
            // Any other word with '=' is taken as a settings entry. This branch has to stay after
            // the requests=, streams= and fault= ones, whose words contain '=' too.
            SetOption entry;
            if (!parseSetOption(word, nullptr, &entry, error)) {
                // The reason names the entry; the --set of the command line is not this.
                if (error->rfind("--set ", 0) == 0) {
                    error->erase(0, 6);
                }
                return false;
            }
            step->settings.push_back(std::move(entry));
        } else {
            *error = "'" + word +
                     "' is none of requests=N, batch, streams=S,S..., fault=KIND@I, TAG=VALUE";
            return false;
        }
    }
    // Checked only after all words are read, because requests= may follow the fault: "fault=KIND@2
    // requests=3" is valid. Without requests= the count is 1, and only @0 passes.
    for (const FaultOption& fault : step->faults) {
        if (fault.frameNumber >= step->requests) {
            *error = "fault " + formatFaultOption(fault) + " names request " +
                     std::to_string(fault.frameNumber) + " of " + std::to_string(step->requests) +
                     " (from 0)";
            return false;
        }
    }
    return true;
}

}  // namespace

// Writes the words in a fixed order, whatever order they were read in. shrinkScript compares
// scripts by this text to tell whether two are the same, so a field that changes what a step does
// has to show up here.
std::string formatStep(const Step& step) {
    switch (step.kind) {
        case StepKind::kConfigure: {
            std::string text = std::string("configure ") + (step.highSpeed ? kHighSpeed : kNormal);
            for (const StreamOption& stream : step.streams) {
                text += " " + formatStreamOption(stream);
            }
            return text;
        }
        case StepKind::kCapture: {
            std::string text = "capture " + templateName(step.templateType);
            // One request is what the parser assumes, so it is left out.
            if (step.requests != 1) {
                text += " requests=" + std::to_string(step.requests);
            }
            if (step.batch) {
                text += " batch";
            }
            // Empty means every stream. A bare "streams=" would be refused when read back.
            if (!step.streamsUsed.empty()) {
                text += " streams=";
                for (size_t i = 0; i < step.streamsUsed.size(); ++i) {
                    text += (i == 0 ? "" : ",") + std::to_string(step.streamsUsed[i]);
                }
            }
            for (const FaultOption& fault : step.faults) {
                text += " fault=" + formatFaultOption(fault);
            }
            for (const SetOption& entry : step.settings) {
                text += " " + formatSetOption(entry);
            }
            return text;
        }
        case StepKind::kWait:
            return "wait";
        case StepKind::kFlush:
            return "flush";
        case StepKind::kReopen:
            return "reopen";
        case StepKind::kRestart:
            return "restart";
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn when a
    // new kind lacks its case.
    return "";
}

bool parseStep(const std::string& line, Step* step, std::string* error) {
    const std::vector<std::string> words = wordsOf(line);
    // parseScript skips blank lines before it gets here, so this answers direct callers.
    if (words.empty()) {
        *error = "an empty step";
        return false;
    }
    Step parsed;
    const std::string& verb = words[0];
    // Stays true for the verbs that stand alone. configure and capture judge their own words and
    // clear it, which keeps them out of the check for extra words below.
    bool bare = true;
    if (verb == "configure") {
        parsed.kind = StepKind::kConfigure;
        if (!parseConfigure(words, &parsed, error)) {
            return false;
        }
        bare = false;
    } else if (verb == "capture") {
        parsed.kind = StepKind::kCapture;
        if (!parseCapture(words, &parsed, error)) {
            return false;
        }
        bare = false;
    } else if (verb == "wait") {
        parsed.kind = StepKind::kWait;
    } else if (verb == "flush") {
        parsed.kind = StepKind::kFlush;
    } else if (verb == "reopen") {
        parsed.kind = StepKind::kReopen;
    } else if (verb == "restart") {
        parsed.kind = StepKind::kRestart;
    } else {
        *error = "'" + verb + "' is no step (configure, capture, wait, flush, reopen, restart)";
        return false;
    }
    if (bare && words.size() > 1) {
        *error = verb + " takes nothing after it, not '" + words[1] + "'";
        return false;
    }
    *step = std::move(parsed);
    return true;
}

// Each header entry must be a single line: only its start gets the "# ", so text after a newline
// inside it would be read as a step.
std::string formatScript(const std::vector<Step>& steps, const std::vector<std::string>& header) {
    std::string text;
    for (const std::string& line : header) {
        text += "# " + line + "\n";
    }
    for (const Step& step : steps) {
        text += formatStep(step) + "\n";
    }
    return text;
}

bool parseScript(const std::string& text, std::vector<Step>* steps, std::string* error,
                 std::vector<size_t>* lines) {
    std::vector<Step> parsed;
    std::vector<size_t> numbers;
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so the numbers match the file: a comment, a step, a
        // blank line and a step give 2 and 4.
        ++number;
        // The carriage return counts as blank, so empty lines of a CRLF file are skipped. An
        // indented '#' still starts a comment, but one after a step doesn't: "flush # now" is
        // refused.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        Step step;
        std::string reason;
        if (!parseStep(line, &step, &reason)) {
            *error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        // Both vectors grow together, so entry i of lines belongs to step i.
        parsed.push_back(std::move(step));
        numbers.push_back(number);
    }
    *steps = std::move(parsed);
    if (lines != nullptr) {
        *lines = std::move(numbers);
    }
    return true;
}

uint64_t requestCount(const std::vector<Step>& steps) {
    uint64_t count = 0;
    for (const Step& step : steps) {
        // The kind has to be tested because requests is 1 by default in every Step; a wait would
        // otherwise add one. Batching makes no difference: requests=4 counts 4 either way.
        if (step.kind == StepKind::kCapture) {
            count += step.requests;
        }
    }
    return count;
}

}  // namespace camhal
