// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/options/FaultOption.h"
#include "tools/camhal/options/StreamOption.h"

namespace camhal {

/** The virtual camera's vendor tag (full name) for the frame rate a request asks for. */
constexpr char kFrameRateTagName[] = "com.camdev34.virtual.sensor.frameRate";

/** Everything `camhal capture` was asked to do; each field starts at its default. */
struct CaptureOptions {
    /** The legacy module to load; empty for the built-in virtual camera. */
    std::string modulePath;
    /** The camera id, as decimal text. */
    std::string cameraId = "0";
    /** The streams; empty for the defaults the camera's characteristics suggest. */
    std::vector<StreamOption> streams;
    /** Requests to send (0: until interrupted), and how many go in one call. */
    uint32_t frames = 30;
    uint32_t batch = 1;
    /** The request template (1 preview ... 6 manual). */
    uint32_t templateType = 1;
    /** Frames a second asked of the virtual camera (0: as fast as it can); -1 sends none. */
    int32_t frameRate = 30;
    /** True when the user asked for a frame rate: a module that cannot take one is then a
     * mistake of the user's, not silently ignored. */
    bool frameRateGiven = false;
    /** Faults to inject, each into one frame. */
    std::vector<FaultOption> faults;
    /** Where to write the snapshot and the trace; empty for none. */
    std::string snapshotPath;
    std::string tracePath;
    /** The folder every frame of the chosen streams is written to; empty for none. */
    std::string outputDir;
    /** The positions in the stream list of the streams written to outputDir; empty for all. */
    std::vector<uint32_t> outputStreams;
    /** Print each frame's metadata once it completes. */
    bool printMetadata = false;
    /** Entries put in every request, TAG=VALUE[,VALUE...] as given (read once the module's
     * vendor tags are known). */
    std::vector<std::string> settings;
    /** Print the report as JSON instead of text. */
    bool json = false;
    /** Seconds without progress that count as a hang. */
    double timeoutSeconds = 5;
    /** Run the session in the tool's own process (for a debugger). */
    bool inProcess = false;
    /** Echo the library's and the HAL's log lines. */
    bool verbose = false;
};

/** Everything `camhal check` was asked to do. */
struct CheckOptions {
    std::string modulePath;
    /** The cameras to test; empty for every camera the module lists. */
    std::vector<std::string> cameras;
    /** Print the tests instead of running them. */
    bool list = false;
    /** gtest-style filter: GLOB[:GLOB...][-GLOB[:GLOB...]]; empty selects every test. */
    std::string filter;
    bool json = false;
    /** Where to write JUnit XML; empty for none. */
    std::string junitPath;
    uint32_t repeat = 1;
    double timeoutSeconds = 5;
    bool verbose = false;
};

/** The template names the command line takes, in template order from 1. */
const std::vector<std::string>& templateNames();

}  // namespace camhal
