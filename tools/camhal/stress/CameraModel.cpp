// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/CameraModel.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using nlohmann::json;

// Where the advertised values of a request key come from.
enum class Source {
    /** Every value of a list of the characteristics is a choice. */
    kList,
    /** Each pair of an int32 list is a choice (fps ranges, thumbnail sizes). */
    kPairs,
    /** An entry of two values is the range. */
    kRange,
    /** From 0 to the entry's one value (a focus distance). */
    kUpTo,
    /** Off and on, when the entry (a lock's availability) is 1. */
    kLock,
    /** The fixed choices or range of the row, whatever the characteristics hold. */
    kFixed,
};

// Builds a model of what one camera advertises, carries it as JSON text and checks test steps
// against it. modelFromCharacteristics collects outputs, high-speed configurations, request keys
// and stream limits, and uses the keySources table to give each listed key the values it may take.
// modelToJson and modelFromJson are a pair and must agree on field names and array positions.
// modelAdvertises then answers from the model alone, without the metadata. The camera id,
// templates and faults do not come from the characteristics, so the caller has to set them before
// the model is written or used for checks.
struct KeySource {
    uint32_t tag;
    Source source;
    uint32_t from;              // the characteristic, for every source but kFixed
    std::vector<double> fixed;  // kFixed: the choices, or {min, max} when fixedRange
    bool fixedRange;
};

// The table is built on the first call and shared by later ones. Its row order becomes the order
// of model->keys. A new row needs the request key, the kind of source, the characteristic to read
// (0 for kFixed) and, for kFixed, the values; a fixed range must hold two numbers, since domainOf
// reads both without checking.
const std::vector<KeySource>& keySources() {
    static const std::vector<KeySource> kSources = {
        {ANDROID_COLOR_CORRECTION_ABERRATION_MODE,
         Source::kList,
         ANDROID_COLOR_CORRECTION_AVAILABLE_ABERRATION_MODES,
         {},
         false},
        {ANDROID_CONTROL_AE_ANTIBANDING_MODE,
         Source::kList,
         ANDROID_CONTROL_AE_AVAILABLE_ANTIBANDING_MODES,
         {},
         false},
        {ANDROID_CONTROL_AE_EXPOSURE_COMPENSATION,
         Source::kRange,
         ANDROID_CONTROL_AE_COMPENSATION_RANGE,
         {},
         false},
        {ANDROID_CONTROL_AE_LOCK, Source::kLock, ANDROID_CONTROL_AE_LOCK_AVAILABLE, {}, false},
        {ANDROID_CONTROL_AE_MODE, Source::kList, ANDROID_CONTROL_AE_AVAILABLE_MODES, {}, false},
        {ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER,
         Source::kFixed,
         0,
         {ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_START},
         false},
        {ANDROID_CONTROL_AE_TARGET_FPS_RANGE,
         Source::kPairs,
         ANDROID_CONTROL_AE_AVAILABLE_TARGET_FPS_RANGES,
         {},
         false},
        {ANDROID_CONTROL_AF_MODE, Source::kList, ANDROID_CONTROL_AF_AVAILABLE_MODES, {}, false},
        {ANDROID_CONTROL_AF_TRIGGER,
         Source::kFixed,
         0,
         {ANDROID_CONTROL_AF_TRIGGER_IDLE, ANDROID_CONTROL_AF_TRIGGER_START},
         false},
        {ANDROID_CONTROL_AWB_LOCK, Source::kLock, ANDROID_CONTROL_AWB_LOCK_AVAILABLE, {}, false},
        {ANDROID_CONTROL_AWB_MODE, Source::kList, ANDROID_CONTROL_AWB_AVAILABLE_MODES, {}, false},
        {ANDROID_CONTROL_EFFECT_MODE, Source::kList, ANDROID_CONTROL_AVAILABLE_EFFECTS, {}, false},
        {ANDROID_CONTROL_MODE, Source::kList, ANDROID_CONTROL_AVAILABLE_MODES, {}, false},
        {ANDROID_CONTROL_SCENE_MODE,
         Source::kList,
         ANDROID_CONTROL_AVAILABLE_SCENE_MODES,
         {},
         false},
        {ANDROID_CONTROL_VIDEO_STABILIZATION_MODE,
         Source::kList,
         ANDROID_CONTROL_AVAILABLE_VIDEO_STABILIZATION_MODES,
         {},
         false},
        {ANDROID_EDGE_MODE, Source::kList, ANDROID_EDGE_AVAILABLE_EDGE_MODES, {}, false},
        {ANDROID_HOT_PIXEL_MODE,
         Source::kList,
         ANDROID_HOT_PIXEL_AVAILABLE_HOT_PIXEL_MODES,
         {},
         false},
        {ANDROID_JPEG_ORIENTATION, Source::kFixed, 0, {0, 90, 180, 270}, false},
        {ANDROID_JPEG_QUALITY, Source::kFixed, 0, {1, 100}, true},
        {ANDROID_JPEG_THUMBNAIL_QUALITY, Source::kFixed, 0, {1, 100}, true},
        {ANDROID_JPEG_THUMBNAIL_SIZE,
         Source::kPairs,
         ANDROID_JPEG_AVAILABLE_THUMBNAIL_SIZES,
         {},
         false},
        {ANDROID_LENS_APERTURE, Source::kList, ANDROID_LENS_INFO_AVAILABLE_APERTURES, {}, false},
        {ANDROID_LENS_FOCAL_LENGTH,
         Source::kList,
         ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS,
         {},
         false},
        {ANDROID_LENS_FOCUS_DISTANCE,
         Source::kUpTo,
         ANDROID_LENS_INFO_MINIMUM_FOCUS_DISTANCE,
         {},
         false},
        {ANDROID_LENS_OPTICAL_STABILIZATION_MODE,
         Source::kList,
         ANDROID_LENS_INFO_AVAILABLE_OPTICAL_STABILIZATION,
         {},
         false},
        {ANDROID_NOISE_REDUCTION_MODE,
         Source::kList,
         ANDROID_NOISE_REDUCTION_AVAILABLE_NOISE_REDUCTION_MODES,
         {},
         false},
        {ANDROID_REQUEST_ID, Source::kFixed, 0, {0, 1000000}, true},
        {ANDROID_SENSOR_EXPOSURE_TIME,
         Source::kRange,
         ANDROID_SENSOR_INFO_EXPOSURE_TIME_RANGE,
         {},
         false},
        {ANDROID_SENSOR_SENSITIVITY,
         Source::kRange,
         ANDROID_SENSOR_INFO_SENSITIVITY_RANGE,
         {},
         false},
        {ANDROID_SENSOR_TEST_PATTERN_MODE,
         Source::kList,
         ANDROID_SENSOR_AVAILABLE_TEST_PATTERN_MODES,
         {},
         false},
        {ANDROID_STATISTICS_FACE_DETECT_MODE,
         Source::kList,
         ANDROID_STATISTICS_INFO_AVAILABLE_FACE_DETECT_MODES,
         {},
         false},
        {ANDROID_TONEMAP_MODE, Source::kList, ANDROID_TONEMAP_AVAILABLE_TONE_MAP_MODES, {}, false},
    };
    return kSources;
}

// Value i of an entry of element type T (entry data need not be aligned for T).
template <typename T>
double valueAt(const camera_metadata_ro_entry_t& entry, size_t i) {
    // Value i starts i * sizeof(T) bytes into the data, so value 2 of an int64 entry is read from
    // bytes 16 to 23. T must match the entry's type, or the offsets are wrong.
    T value;
    std::memcpy(&value, entry.data.u8 + i * sizeof(T), sizeof(T));
    return static_cast<double>(value);
}

// The entry's values as numbers (an entry of a type that holds no numbers gives none).
std::vector<double> valuesOf(const camera_metadata_t* characteristics, uint32_t tag) {
    std::vector<double> values;
    camera_metadata_ro_entry_t entry{};
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, tag, &entry) != 0) {
        return values;
    }
    // The reader is chosen once from the entry's type, then used for each value. Turning every
    // type into double lets domainOf treat byte modes, int64 exposure times and float apertures
    // alike.
    double (*read)(const camera_metadata_ro_entry_t&, size_t) = nullptr;
    switch (entry.type) {
        case TYPE_BYTE:
            read = valueAt<uint8_t>;
            break;
        case TYPE_INT32:
            read = valueAt<int32_t>;
            break;
        case TYPE_FLOAT:
            read = valueAt<float>;
            break;
        case TYPE_INT64:
            read = valueAt<int64_t>;
            break;
        case TYPE_DOUBLE:
            read = valueAt<double>;
            break;
        default:
            return values;
    }
    for (size_t i = 0; i < entry.count; ++i) {
        values.push_back(read(entry, i));
    }
    return values;
}

// The key's domain from its source; false when the characteristics advertise no value for it.
bool domainOf(const camera_metadata_t* characteristics, const KeySource& source,
              KeyDomain* domain) {
    // The type is that of the request key, not of the characteristic its values come from. Here
    // integer records whether the key takes whole numbers, which the doubles in choices, min and
    // max no longer show.
    const int type = get_camera_metadata_tag_type(source.tag);
    domain->tag = source.tag;
    domain->integer = type == TYPE_BYTE || type == TYPE_INT32 || type == TYPE_INT64;
    const char* section = get_camera_metadata_section_name(source.tag);
    const char* name = get_camera_metadata_tag_name(source.tag);
    // A tag without a section or a name cannot be labelled, so the key is left out. By now the
    // domain is partly filled, so a caller must discard it on false.
    if (section == nullptr || name == nullptr) {
        return false;
    }
    // Section and tag name are joined with a dot, as in "android.control" and "aeMode" giving
    // "android.control.aeMode".
    domain->name = std::string(section) + "." + name;
    // A fixed row takes its values from the table and does not touch the characteristics; other
    // rows read the characteristic named by from.
    const std::vector<double> values =
        source.source == Source::kFixed ? source.fixed : valuesOf(characteristics, source.from);
    switch (source.source) {
        case Source::kList:
            // Each choice is itself a list, with one number here and two for kPairs, so both kinds
            // share one representation. Choices are appended, so the domain passed in must start
            // empty.
            for (double value : values) {
                domain->choices.push_back({value});
            }
            return !domain->choices.empty();
        case Source::kPairs:
            // The values 15, 30, 30, 30 give the choices {15, 30} and {30, 30}. An odd value left
            // at the end is dropped.
            for (size_t i = 0; i + 1 < values.size(); i += 2) {
                domain->choices.push_back({values[i], values[i + 1]});
            }
            return !domain->choices.empty();
        case Source::kRange:
            // A range needs exactly two values in ascending order. Equal values are accepted and
            // leave a single possible value: -12 and 12 give that span, 0 and 0 give only 0.
            if (values.size() != 2 || values[0] > values[1]) {
                return false;
            }
            domain->range = true;
            domain->min = values[0];
            domain->max = values[1];
            return true;
        case Source::kUpTo:
            // A value of 0 is accepted and gives the range 0 to 0, so the key stays in the model
            // with 0 as its only value.
            if (values.size() != 1 || values[0] < 0) {
                return false;
            }
            domain->range = true;
            domain->min = 0;
            domain->max = values[0];
            return true;
        case Source::kLock:
            // Without an availability of exactly 1 the lock key is left out entirely, rather than
            // kept with off as its only choice.
            if (values.size() != 1 || values[0] != 1) {
                return false;
            }
            domain->choices = {{0}, {1}};
            return true;
        case Source::kFixed:
            // The same two numbers mean different things depending on the flag: {1, 100} as a
            // range allows 50, while as choices it would allow just 1 and 100.
            if (source.fixedRange) {
                domain->range = true;
                domain->min = values[0];
                domain->max = values[1];
            } else {
                for (double value : values) {
                    domain->choices.push_back({value});
                }
            }
            return true;
    }
    return false;
}

// Appends one stream for each pair of format and size, so a format with three distinct sizes adds
// three. An empty physicalId marks outputs of the camera itself. Null characteristics add nothing,
// and the list is not cleared here, which lets the caller gather several cameras in one list.
void addOutputs(const camera_metadata_t* characteristics, const std::string& physicalId,
                std::vector<StreamOption>* outputs) {
    // A format whose listed sizes are all unusable runs the inner loop zero times and leaves no
    // trace in the outputs.
    for (int32_t format : advertisedOutputFormats(characteristics)) {
        for (const StreamSize& size : advertisedOutputSizes(characteristics, format)) {
            StreamOption stream;
            stream.format = format;
            stream.width = size.width;
            stream.height = size.height;
            stream.physicalCameraId = physicalId;
            outputs->push_back(stream);
        }
    }
}

// The physical camera id is part of the identity: the same format and size on the logical camera
// and on a physical one are two different outputs.
bool sameOutput(const StreamOption& a, const StreamOption& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.physicalCameraId == b.physicalCameraId;
}

}  // namespace

// Refills the outputs, high-speed configurations, request keys and key domains from scratch, so a
// model can be passed in again without old entries remaining. The camera id, templates and faults
// are left as the caller set them. With null characteristics the partial result count becomes 1
// and the lists hold only what the physical cameras add.
void modelFromCharacteristics(const camera_metadata_t* characteristics,
                              const std::map<std::string, const camera_metadata_t*>& physical,
                              CameraModel* model) {
    model->partialResultCount = partialResultCount(characteristics);
    model->outputs.clear();
    addOutputs(characteristics, "", &model->outputs);
    // The map is ordered by id as text, so the outputs come in the same order on each run, with
    // "10" before "2".
    for (const auto& [id, chars] : physical) {
        addOutputs(chars, id, &model->outputs);
    }
    model->highSpeed.clear();
    const std::vector<double> highSpeed =
        valuesOf(characteristics, ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS);
    // Configurations come in fives: width, height, lowest and highest frame rate, largest batch.
    // With 12 values the loop reads those at 0 and 5 and ignores the last two.
    for (size_t i = 0; i + 5 <= highSpeed.size(); i += 5) {
        HighSpeedConfig config;
        config.width = static_cast<uint32_t>(highSpeed[i]);
        config.height = static_cast<uint32_t>(highSpeed[i + 1]);
        config.fpsMin = static_cast<int32_t>(highSpeed[i + 2]);
        config.fpsMax = static_cast<int32_t>(highSpeed[i + 3]);
        // The batch size is raised to at least 1, so a listed 0 becomes 1.
        config.batchMax = std::max(1, static_cast<int32_t>(highSpeed[i + 4]));
        if (config.width > 0 && config.height > 0) {
            model->highSpeed.push_back(config);
        }
    }
    model->requestKeys.clear();
    for (double key : valuesOf(characteristics, ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS)) {
        // Keys are held as int32, the type the metadata lists them in, so tags with the top bit
        // set are negative here: 0x80000000 is stored as -2147483648. Passing through int64 first
        // keeps the conversion from double defined for such a tag in unsigned form too.
        model->requestKeys.push_back(static_cast<int32_t>(static_cast<int64_t>(key)));
    }
    // A set makes the membership test for each table row cheap, while requestKeys itself keeps the
    // listed order.
    const std::set<int32_t> listed(model->requestKeys.begin(), model->requestKeys.end());
    model->keys.clear();
    for (const KeySource& source : keySources()) {
        KeyDomain domain;
        // A key gets a domain only if the camera lists it as a request key and its source offers
        // values. Listed keys without a table row, vendor keys among them, stay in requestKeys but
        // have no entry in keys. The table's unsigned tag is cast so that it compares equal to the
        // signed values in the set.
        if (listed.count(static_cast<int32_t>(source.tag)) != 0 &&
            domainOf(characteristics, source, &domain)) {
            model->keys.push_back(std::move(domain));
        }
    }
    const std::vector<double> limits =
        valuesOf(characteristics, ANDROID_REQUEST_MAX_NUM_OUTPUT_STREAMS);
    // The three limits are used together or not at all: with another number of values the model
    // keeps the limits it already had.
    if (limits.size() == 3) {
        model->maxRaw = static_cast<int32_t>(limits[0]);
        model->maxProcessed = static_cast<int32_t>(limits[1]);
        model->maxStalling = static_cast<int32_t>(limits[2]);
    }
}

// Writes the form modelFromJson reads. High-speed configurations and limits are bare arrays whose
// positions carry the meaning, so a change of order here must be made there as well.
std::string modelToJson(const CameraModel& model) {
    json out;
    out["camera"] = model.cameraId;
    out["partialResultCount"] = model.partialResultCount;
    json outputs = json::array();
    for (const StreamOption& stream : model.outputs) {
        // Streams are stored in the text form of stream options, which modelFromJson reads back
        // with parseStreamOption.
        outputs.push_back(formatStreamOption(stream));
    }
    out["outputs"] = outputs;
    json highSpeed = json::array();
    for (const HighSpeedConfig& config : model.highSpeed) {
        highSpeed.push_back(
            {config.width, config.height, config.fpsMin, config.fpsMax, config.batchMax});
    }
    out["highSpeed"] = highSpeed;
    out["templates"] = model.templates;
    out["requestKeys"] = model.requestKeys;
    json keys = json::array();
    for (const KeyDomain& key : model.keys) {
        json domain = {{"tag", key.tag}, {"name", key.name}, {"integer", key.integer}};
        // A domain is written either with min and max or with choices. There is no separate flag:
        // the reader recognises a range by the presence of "min", so a list of choices must not
        // carry that field.
        if (key.range) {
            domain["min"] = key.min;
            domain["max"] = key.max;
        } else {
            domain["choices"] = key.choices;
        }
        keys.push_back(domain);
    }
    out["keys"] = keys;
    out["limits"] = {model.maxRaw, model.maxProcessed, model.maxStalling};
    json faults = json::array();
    for (FaultKind kind : model.faults) {
        // Faults go out by name, and faultKindFromName turns them back into kinds on reading.
        faults.push_back(faultKindName(kind));
    }
    out["faults"] = faults;
    return out.dump();
}

// Reads the text modelToJson writes. Each field is required, and *model is replaced only after the
// whole text has been read, so on false it still holds what it held before.
bool modelFromJson(const std::string& text, CameraModel* model) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. That
    // value is no object, so the next test refuses it along with valid JSON of another kind, such
    // as an array.
    const json in = json::parse(text, nullptr, false);
    if (!in.is_object()) {
        return false;
    }
    // A missing field or array position makes at() throw, and a value of the wrong type makes
    // get() throw. Both end in the handler below, so the reads need no checks of their own.
    try {
        CameraModel parsed;
        parsed.cameraId = in.at("camera").get<std::string>();
        parsed.partialResultCount = in.at("partialResultCount").get<uint32_t>();
        for (const json& output : in.at("outputs")) {
            StreamOption stream;
            std::string error;
            // The parser's message is dropped: the caller learns only that the text is no valid
            // model.
            if (!parseStreamOption(output.get<std::string>(), &stream, &error)) {
                return false;
            }
            parsed.outputs.push_back(stream);
        }
        for (const json& config : in.at("highSpeed")) {
            parsed.highSpeed.push_back({config.at(0).get<uint32_t>(), config.at(1).get<uint32_t>(),
                                        config.at(2).get<int32_t>(), config.at(3).get<int32_t>(),
                                        config.at(4).get<int32_t>()});
        }
        parsed.templates = in.at("templates").get<std::vector<uint32_t>>();
        parsed.requestKeys = in.at("requestKeys").get<std::vector<int32_t>>();
        for (const json& key : in.at("keys")) {
            KeyDomain domain;
            domain.tag = key.at("tag").get<uint32_t>();
            domain.name = key.at("name").get<std::string>();
            domain.integer = key.at("integer").get<bool>();
            if (key.contains("min")) {
                domain.range = true;
                domain.min = key.at("min").get<double>();
                domain.max = key.at("max").get<double>();
            } else {
                domain.choices = key.at("choices").get<std::vector<std::vector<double>>>();
            }
            parsed.keys.push_back(std::move(domain));
        }
        const json& limits = in.at("limits");
        parsed.maxRaw = limits.at(0).get<int32_t>();
        parsed.maxProcessed = limits.at(1).get<int32_t>();
        parsed.maxStalling = limits.at(2).get<int32_t>();
        for (const json& fault : in.at("faults")) {
            FaultKind kind;
            // An unknown fault name refuses the whole model rather than skipping that fault, since
            // a shortened list would make modelAdvertises turn down steps the camera supports.
            if (!faultKindFromName(fault.get<std::string>(), &kind)) {
                return false;
            }
            parsed.faults.push_back(kind);
        }
        *model = std::move(parsed);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

bool modelHasFault(const CameraModel& model, FaultKind kind) {
    return std::find(model.faults.begin(), model.faults.end(), kind) != model.faults.end();
}

// Checks a step against the model and stops at the first thing the camera does not offer. *error
// is written only when the answer is false. Steps other than configure and capture pass unchecked,
// and so does a configure step without streams.
bool modelAdvertises(const CameraModel& model, const Step& step, std::string* error) {
    if (step.kind == StepKind::kConfigure) {
        for (const StreamOption& stream : step.streams) {
            // A high-speed step is checked against the high-speed list instead of the ordinary
            // outputs, so a size listed only among the outputs is refused here.
            if (step.highSpeed) {
                // A high-speed stream must belong to the camera itself, have a picture format and
                // match a listed width and height exactly. Frame rates and batch size are not
                // compared here.
                const bool fits = stream.physicalCameraId.empty() &&
                                  isPictureFormat(stream.format) &&
                                  std::any_of(model.highSpeed.begin(), model.highSpeed.end(),
                                              [&](const HighSpeedConfig& config) {
                                                  return config.width == stream.width &&
                                                         config.height == stream.height;
                                              });
                if (!fits) {
                    *error = "stream " + formatStreamOption(stream) +
                             " is not a yuv or impl stream of a high-speed configuration camera " +
                             model.cameraId + " advertises";
                    return false;
                }
            } else if (std::none_of(model.outputs.begin(), model.outputs.end(),
                                    [&](const StreamOption& output) {
                                        return sameOutput(output, stream);
                                    })) {
                // Gathers the sizes the same camera lists for the same format, so the message
                // shows what would have been accepted, such as "1920x1080, 1280x720", or "none"
                // when the format is not listed at all.
                std::string sizes;
                for (const StreamOption& output : model.outputs) {
                    if (output.format == stream.format &&
                        output.physicalCameraId == stream.physicalCameraId) {
                        sizes += (sizes.empty() ? "" : ", ") + std::to_string(output.width) + "x" +
                                 std::to_string(output.height);
                    }
                }
                *error =
                    "stream " + formatStreamOption(stream) + " is not advertised by camera " +
                    (stream.physicalCameraId.empty() ? model.cameraId : stream.physicalCameraId) +
                    ": for " + formatName(stream.format) + " it lists " +
                    (sizes.empty() ? std::string("none") : sizes);
                return false;
            }
        }
        return true;
    }
    if (step.kind == StepKind::kCapture) {
        // Template types count from 1 while templateNames() is indexed from 0, hence the 1
        // subtracted in the message: type 1 takes the name at index 0.
        if (std::find(model.templates.begin(), model.templates.end(), step.templateType) ==
            model.templates.end()) {
            *error = "camera " + model.cameraId + " builds no template " +
                     templateNames()[step.templateType - 1];
            return false;
        }
        // Faults are checked after the template, so a step with both problems reports the
        // template. One fault the model lacks is enough to refuse the step.
        for (const FaultOption& fault : step.faults) {
            if (!modelHasFault(model, fault.kind)) {
                *error = "fault " + faultKindName(fault.kind) + " needs the vendor tag " +
                         faultTagName(fault.kind) + ", which the module does not have";
                return false;
            }
        }
    }
    return true;
}

}  // namespace camhal
