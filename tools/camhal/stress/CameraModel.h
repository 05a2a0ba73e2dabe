// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"
#include "tools/camhal/options/FaultOption.h"
#include "tools/camhal/options/StreamOption.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/**
 * The values a request key may take, as the camera advertises them: a list of choices (each one
 * value tuple, e.g. an fps range) or a range from min to max (integers when integer is set).
 */
struct KeyDomain {
    uint32_t tag = 0;
    /** The full tag name, "android.control.aeMode". */
    std::string name;
    std::vector<std::vector<double>> choices;
    bool range = false;
    bool integer = true;
    double min = 0;
    double max = 0;
};

/** A constrained high-speed configuration: the stream size and its fps range. */
struct HighSpeedConfig {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t fpsMin = 0;
    int32_t fpsMax = 0;
    /** Requests a batch of the configuration holds. */
    int32_t batchMax = 1;
};

/**
 * What a stress run draws from: one camera's advertised output configurations (its own and its
 * physical cameras'), high-speed configurations, working templates, request keys with their
 * advertised values, stream limits, result keys, and which one-shot fault tags the module has.
 * Built in the session process from the characteristics and crossed to the tool as JSON, so that
 * the script is generated where it is judged, from nothing but the seed and this.
 */
struct CameraModel {
    std::string cameraId;
    uint32_t partialResultCount = 1;
    /** Every advertised output (format and size), physical cameras' with physicalCameraId. */
    std::vector<StreamOption> outputs;
    std::vector<HighSpeedConfig> highSpeed;
    /** Templates constructDefaultRequestSettings builds (1 preview ... 6 manual). */
    std::vector<uint32_t> templates;
    /** Every key of android.request.availableRequestKeys. */
    std::vector<int32_t> requestKeys;
    /** The request keys whose advertised values are known, in tag order. */
    std::vector<KeyDomain> keys;
    /** android.request.maxNumOutputStreams: raw, processed, stalling. */
    int32_t maxRaw = 0;
    int32_t maxProcessed = 3;
    int32_t maxStalling = 1;
    /** The faults whose vendor tag the module has. */
    std::vector<FaultKind> faults;
};

/**
 * Fills *model from the camera's characteristics and its physical cameras' (by id; a null entry
 * has no outputs). The templates and faults are the caller's to fill.
 */
void modelFromCharacteristics(const camera_metadata_t* characteristics,
                              const std::map<std::string, const camera_metadata_t*>& physical,
                              CameraModel* model);

/** The model as one line of JSON, and back (false, *model untouched, for anything else). */
std::string modelToJson(const CameraModel& model);
[[nodiscard]] bool modelFromJson(const std::string& text, CameraModel* model);

/**
 * True when the step asks only for what the camera advertises: every stream of a configuration
 * an advertised output (in high-speed mode, a yuv or impl stream of a high-speed size), every
 * template of a capture one it builds, every fault one whose tag the module has. Otherwise false
 * with the reason in *error.
 */
[[nodiscard]] bool modelAdvertises(const CameraModel& model, const Step& step, std::string* error);

/** True when the model has the fault's tag. */
[[nodiscard]] bool modelHasFault(const CameraModel& model, FaultKind kind);

}  // namespace camhal
