// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/Generator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"

namespace camhal {
namespace {

// Most requests of a drawn repeat or burst, and most entries a drawn capture changes.
constexpr size_t kMostRequests = 4;
constexpr size_t kMostEntries = 3;

// The kinds of step after the first, by weight: mostly captures, so that the session is busy
// when a wait, a flush, a reconfiguration or a reopen comes.
enum class Draw { kCapture, kWait, kFlush, kConfigure, kReopen };
struct Weighted {
    Draw draw;
    uint32_t weight;
};
// The weights sum to 96, so about 60 draws in 96 are captures and 4 are reopens. Changing a weight
// or the order changes what existing seeds replay.
constexpr Weighted kWeights[] = {
    {Draw::kCapture, 60},   {Draw::kWait, 12},  {Draw::kFlush, 8},
    {Draw::kConfigure, 12}, {Draw::kReopen, 4},
};

// A seed of its own for each round, mixed (splitmix64) so that neighbouring seeds and rounds
// give unrelated sequences.
uint64_t mix(uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// An integer key's double is cut to a whole number, so 30.0 becomes "30". Other values keep six
// significant digits, so 0.123456789 becomes "0.123457".
std::string numberText(double value, bool integer) {
    char text[40];
    if (integer) {
        std::snprintf(text, sizeof(text), "%" PRId64, static_cast<int64_t>(value));
    } else {
        std::snprintf(text, sizeof(text), "%.6g", value);
    }
    return text;
}

}  // namespace

// Keeps a reference to the model, which must outlive the generator, and sorts its outputs into
// pools by format. The pools hold indices, so model.outputs must not be reordered or shortened
// afterwards. An output of another format lands in no pool and is never drawn.
Generator::Generator(const CameraModel& model, uint64_t seed, std::vector<FaultChance> faults)
    : model(model), seed(seed), faults(std::move(faults)) {
    for (size_t i = 0; i < model.outputs.size(); ++i) {
        const int32_t format = model.outputs[i].format;
        if (format == kFormatYuv || format == kFormatImplementationDefined) {
            processed.push_back(i);
        } else if (format == kFormatBlob) {
            stalling.push_back(i);
        } else if (format == kFormatRaw16) {
            raw.push_back(i);
        }
    }
}

// Takes a remainder, so a count of 0 would divide by zero; callers check for an empty list first.
size_t Generator::below(Random& random, size_t count) {
    return static_cast<size_t>(random() % count);
}

double Generator::unit(Random& random) {
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 1 /
    // 2^53. The largest result is (2^53 - 1) / 2^53, just below 1, so a probability of 1 always
    // hits and 0 never does.
    return static_cast<double>(random() >> 11) * (1.0 / 9007199254740992.0);
}

bool Generator::chance(Random& random, double probability) {
    return unit(random) < probability;
}

// All randomness of a round comes from one local engine, passed by reference through configure(),
// capture() and drawEntry(). The order of the draws is therefore part of the result: one draw
// added, removed or moved shifts everything after it in the round.
std::vector<Step> Generator::round(uint64_t index, size_t steps) const {
    // The seed is mixed before the index is folded in, because a plain seed ^ index would start
    // seed 1 round 2 and seed 2 round 1 alike, both at 3.
    Random random(mix(mix(seed) ^ index));
    std::vector<Step> script;
    bool highSpeed = false;
    size_t highSpeedConfig = 0;
    script.push_back(configure(random, &highSpeed, &highSpeedConfig));
    // The streams of the configuration the next capture runs in.
    auto configured = [&] {
        for (size_t i = script.size(); i-- > 0;) {
            if (script[i].kind == StepKind::kConfigure) {
                return script[i].streams.size();
            }
        }
        return size_t{0};
    };
    uint32_t totalWeight = 0;
    for (const Weighted& weighted : kWeights) {
        totalWeight += weighted.weight;
    }
    while (script.size() < steps) {
        uint32_t pick = static_cast<uint32_t>(below(random, totalWeight));
        Draw draw = Draw::kCapture;
        for (const Weighted& weighted : kWeights) {
            // Walks the weights, taking each one off the pick until it fits. A pick of 75 passes
            // the captures (75 - 60 = 15) and the waits (15 - 12 = 3), and 3 is below 8, so it is
            // a flush.
            if (pick < weighted.weight) {
                draw = weighted.draw;
                break;
            }
            pick -= weighted.weight;
        }
        Step step;
        switch (draw) {
            case Draw::kCapture:
                script.push_back(capture(random, configured(), highSpeed, highSpeedConfig));
                break;
            case Draw::kWait:
                step.kind = StepKind::kWait;
                script.push_back(step);
                break;
            case Draw::kFlush:
                step.kind = StepKind::kFlush;
                script.push_back(step);
                break;
            case Draw::kConfigure:
                script.push_back(configure(random, &highSpeed, &highSpeedConfig));
                break;
            case Draw::kReopen:
                // A new session has no streams: a configuration follows at once.
                step.kind = StepKind::kReopen;
                script.push_back(step);
                // The reopen may have taken the round's last place; then the configuration is left
                // out so that the round keeps its length.
                if (script.size() < steps) {
                    script.push_back(configure(random, &highSpeed, &highSpeedConfig));
                }
                break;
        }
    }
    return script;
}

// Draws a configuration and reports its mode through the two pointers, which round() hands to each
// later capture(). *highSpeedConfig is written in high-speed mode only; after an ordinary
// configuration it keeps its old value, which capture() does not read.
Step Generator::configure(Random& random, bool* highSpeed, size_t* highSpeedConfig) const {
    Step step;
    step.kind = StepKind::kConfigure;
    // The empty check comes first, so a camera without high-speed configurations uses up no random
    // number here.
    if (!model.highSpeed.empty() && chance(random, 0.15)) {
        step.highSpeed = true;
        *highSpeed = true;
        *highSpeedConfig = below(random, model.highSpeed.size());
        const HighSpeedConfig& config = model.highSpeed[*highSpeedConfig];
        // One or two streams of the same size, the second marked as video.
        const size_t count = 1 + below(random, 2);
        for (size_t i = 0; i < count; ++i) {
            StreamOption stream;
            stream.width = config.width;
            stream.height = config.height;
            stream.format = chance(random, 0.5) ? kFormatImplementationDefined : kFormatYuv;
            stream.video = i == 1;
            step.streams.push_back(stream);
        }
        return step;
    }
    *highSpeed = false;
    if (processed.empty() && stalling.empty() && raw.empty()) {
        return step;  // nothing to stream: the step is refused as unadvertised
    }
    std::vector<size_t> chosen;
    auto pickFrom = [&](const std::vector<size_t>& pool) {
        // Distinct outputs: a second copy of a stream adds nothing a different size does not.
        for (int tries = 0; tries < 4; ++tries) {
            // After four repeats the pick is given up, so a configuration can hold fewer streams
            // than were asked for. With two outputs in the pool, the second pick fails one time in
            // sixteen.
            const size_t candidate = pool[below(random, pool.size())];
            if (std::find(chosen.begin(), chosen.end(), candidate) == chosen.end()) {
                chosen.push_back(candidate);
                return;
            }
        }
    };
    // A negative limit counts as 0, and the limit never exceeds the pool, so a positive
    // maxProcessed also means that below() gets a pool with something in it.
    const size_t maxProcessed =
        std::min<size_t>(std::max<int32_t>(model.maxProcessed, 0), processed.size());
    if (maxProcessed > 0) {
        const size_t count = 1 + below(random, std::min<size_t>(maxProcessed, 3));
        for (size_t i = 0; i < count; ++i) {
            pickFrom(processed);
        }
    }
    // When nothing is chosen yet the stalling stream is taken without a chance draw, so that the
    // configuration does not stay empty; raw below works the same way.
    if (!stalling.empty() && model.maxStalling > 0 && (chosen.empty() || chance(random, 0.4))) {
        pickFrom(stalling);
    }
    if (!raw.empty() && model.maxRaw > 0 && (chosen.empty() || chance(random, 0.2))) {
        pickFrom(raw);
    }
    for (size_t index : chosen) {
        StreamOption stream = model.outputs[index];
        stream.video = isPictureFormat(stream.format) && chance(random, 0.2);
        step.streams.push_back(stream);
    }
    return step;
}

// Builds the "name=value" text and lets parseSetOption turn it into the entry, so drawn values
// take the same path as written ones. A choice is written whole, for example
// "android.control.aeTargetFpsRange=15,30", so its numbers stay together as advertised.
bool Generator::drawEntry(Random& random, const KeyDomain& key, SetOption* entry) const {
    std::string text = key.name + "=";
    if (key.range) {
        double value = key.min;
        if (key.integer) {
            // The 1 makes max itself reachable: a range from 0 to 3 has a span of 4 and gives 0,
            // 1, 2 or 3. It needs max to be no less than min.
            const uint64_t span = static_cast<uint64_t>(key.max - key.min) + 1;
            value = key.min + static_cast<double>(random() % span);
        } else {
            value = key.min + unit(random) * (key.max - key.min);
        }
        text += numberText(value, key.integer);
    } else {
        if (key.choices.empty()) {
            return false;
        }
        const std::vector<double>& choice = key.choices[below(random, key.choices.size())];
        for (size_t i = 0; i < choice.size(); ++i) {
            text += (i == 0 ? "" : ",") + numberText(choice[i], key.integer);
        }
    }
    std::string error;
    return parseSetOption(text, nullptr, entry, &error);
}

// Draws in a fixed order: template, requests and streams, then key entries, then faults. streams
// is the stream count of the latest configuration, and highSpeedConfig is read only when highSpeed
// is set.
Step Generator::capture(Random& random, size_t streams, bool highSpeed,
                        size_t highSpeedConfig) const {
    Step step;
    step.kind = StepKind::kCapture;
    if (!model.templates.empty()) {
        step.templateType = model.templates[below(random, model.templates.size())];
    }
    if (highSpeed) {
        // A high-speed session takes batches of its configuration's size at its fps range, from
        // a preview or recording template.
        const HighSpeedConfig& config = model.highSpeed[highSpeedConfig];
        auto builds = [&](uint32_t templateType) {
            return std::find(model.templates.begin(), model.templates.end(), templateType) !=
                   model.templates.end();
        };
        // A drawn preview or recording template stays. Any other gives way to recording if the
        // camera builds it, else to preview, else it is kept, so the step asks for no template
        // outside the model's list.
        if (step.templateType != kTemplatePreview && step.templateType != kTemplateVideoRecord) {
            step.templateType = builds(kTemplateVideoRecord) ? kTemplateVideoRecord
                                : builds(kTemplatePreview)   ? kTemplatePreview
                                                             : step.templateType;
        }
        // At least one request even if batchMax is 0 or less; a single request is not marked as a
        // batch.
        step.requests = static_cast<uint32_t>(std::max(1, config.batchMax));
        step.batch = step.requests > 1;
        SetOption range;
        std::string error;
        if (parseSetOption("android.control.aeTargetFpsRange=" + std::to_string(config.fpsMin) +
                               "," + std::to_string(config.fpsMax),
                           nullptr, &range, &error)) {
            step.settings.push_back(std::move(range));
        }
    } else {
        if (chance(random, 0.35)) {
            // Gives 2 to kMostRequests requests, since below() returns 0 to 2 here.
            step.requests = static_cast<uint32_t>(2 + below(random, kMostRequests - 1));
            step.batch = chance(random, 0.5);
        }
        // Now and then a request fills only some of the streams, as a preview frame does
        // beside a still capture stream.
        if (streams > 1 && chance(random, 0.3)) {
            for (size_t s = 0; s < streams; ++s) {
                if (chance(random, 0.5)) {
                    step.streamsUsed.push_back(s);
                }
            }
            // Coin flips can pick no stream or all of them, and neither is a partial request, so
            // one stream is drawn instead. With three streams, yes, no, yes gives {0, 2} and
            // stands.
            if (step.streamsUsed.empty() || step.streamsUsed.size() == streams) {
                step.streamsUsed = {below(random, streams)};
            }
        }
    }
    const size_t entries = model.keys.empty() ? 0 : below(random, kMostEntries + 1);
    std::vector<size_t> keys;
    for (size_t i = 0; i < entries; ++i) {
        const size_t key = below(random, model.keys.size());
        // A repeated key is skipped and not redrawn, so a capture may change fewer keys than
        // entries says. In high-speed mode the fps range is skipped too, as it was set above from
        // the configuration and a second entry could contradict it.
        if (std::find(keys.begin(), keys.end(), key) != keys.end() ||
            (highSpeed && model.keys[key].tag == ANDROID_CONTROL_AE_TARGET_FPS_RANGE)) {
            continue;
        }
        keys.push_back(key);
    }
    // Puts the entries in the order of model.keys, whatever order they were drawn in; the values
    // are then drawn in that order too.
    std::sort(keys.begin(), keys.end());
    for (size_t key : keys) {
        SetOption entry;
        if (drawEntry(random, model.keys[key], &entry)) {
            step.settings.push_back(std::move(entry));
        }
    }
    for (uint32_t request = 0; request < step.requests; ++request) {
        for (const FaultChance& fault : faults) {
            // The first fault that hits wins, so a request carries at most one and earlier entries
            // take precedence: with two at 0.5, the second lands on a quarter of the requests. A
            // fault that has no chance or no tag uses up no random number.
            if (fault.probability > 0 && modelHasFault(model, fault.kind) &&
                chance(random, fault.probability)) {
                FaultOption drawn;
                drawn.kind = fault.kind;
                // The frame number counts from 0 within this step, not across the round.
                drawn.frameNumber = request;
                step.faults.push_back(drawn);
                break;
            }
        }
    }
    return step;
}

}  // namespace camhal
