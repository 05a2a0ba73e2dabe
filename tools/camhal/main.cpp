// SPDX-License-Identifier: Apache-2.0
// camhal: loads a legacy camera module through camdev34 as a camera provider does, and drives
// its cameras as the camera framework does. This file only reads the command line and hands
// over to the command asked for.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/camhal/CaptureOptions.h"
#include "tools/camhal/Commands.h"
#include "tools/camhal/Provider.h"

namespace {

constexpr char kUsage[] = "usage: camhal [--module PATH] {list,vendor-tags,capture} [OPTIONS]";

int usageError(const std::string& message) {
    std::fprintf(stderr, "camhal: error: %s\n%s\n(camhal --help lists every option)\n",
                 message.c_str(), kUsage);
    return camhal::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("A camera provider and framework client for legacy camera HALs, through camdev34.",
                 "camhal");
    app.require_subcommand(1);
    app.fallthrough();

    camhal::CaptureOptions options;
    app.add_option("--module", options.modulePath,
                   "Legacy camera module (.so exporting HMI) to load; default: the built "
                   "virtual camera, libvirtualcamera.so beside camhal, two folders up in a build "
                   "tree, or in ../lib of an install (now: " +
                       camhal::Provider::defaultModulePath() + ")");
    app.add_flag("--verbose", options.verbose, "Echo the library's and the HAL's log lines");

    bool characteristics = false;
    CLI::App* list = app.add_subcommand("list", "List the cameras of the module");
    list->add_flag("--characteristics", characteristics,
                   "Dump each camera's static characteristics, derived keys included");

    app.add_subcommand("vendor-tags", "Dump the module's registered vendor tags");

    CLI::App* capture = app.add_subcommand("capture", "Run a capture session and check it");
    std::vector<std::string> streamTexts;
    std::vector<std::string> faultTexts;
    std::string templateName = "preview";
    capture->add_option("--camera", options.cameraId, "Camera id")->capture_default_str();
    capture->add_option("--stream", streamTexts,
                        "Stream WxH:FORMAT[:physical=ID][:video], FORMAT one of yuv, impl, blob, "
                        "raw16 or a number; repeatable. Default: a preview-sized yuv stream, and "
                        "one on the first physical camera of a logical multi-camera");
    capture->add_option("--frames", options.frames, "Requests to send")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1000000u));
    capture->add_option("--batch", options.batch, "Requests per processCaptureRequest call")
        ->capture_default_str()
        ->check(CLI::Range(1u, 64u));
    capture->add_option("--template", templateName, "Request template")
        ->capture_default_str()
        ->check(CLI::IsMember(camhal::templateNames()));
    capture
        ->add_option("--frame-rate", options.frameRate,
                     "Frames a second asked of the virtual camera; 0 as fast as it can")
        ->capture_default_str()
        ->check(CLI::Range(0, 240));
    capture->add_option("--inject", faultTexts,
                        "Fault for the virtual camera to inject: drop-buffer@N, fail-request@N, "
                        "fail-result@N, reverse-partials@N or delay=MS@N; repeatable");
    capture->add_option("--snapshot", options.snapshotPath,
                        "Write the last frame of the first yuv or impl stream as a PNG image");
    capture->add_option("--trace", options.tracePath,
                        "Write a timeline in the Chrome trace event format (chrome://tracing, "
                        "Perfetto)");
    capture->add_flag("--json", options.json, "Print the report as JSON");
    capture
        ->add_option("--timeout", options.timeoutSeconds,
                     "Seconds without progress that count as a hang")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 3600.0));
    capture->add_flag("--in-process", options.inProcess,
                      "Run the session in this process (for a debugger) instead of a child");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return camhal::kExitPassed;
    } catch (const CLI::CallForAllHelp&) {
        std::printf("%s", app.help("", CLI::AppFormatMode::All).c_str());
        return camhal::kExitPassed;
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }

    if (list->parsed()) {
        return camhal::runList(options.modulePath, characteristics);
    }
    if (!capture->parsed()) {
        return camhal::runVendorTags(options.modulePath);
    }
    for (const std::string& text : streamTexts) {
        camhal::StreamOption wanted;
        std::string error;
        if (!camhal::parseStreamOption(text, &wanted, &error)) {
            return usageError(error);
        }
        options.streams.push_back(wanted);
    }
    for (const std::string& text : faultTexts) {
        camhal::FaultOption fault;
        std::string error;
        if (!camhal::parseFaultOption(text, &fault, &error)) {
            return usageError(error);
        }
        if (fault.frameNumber >= options.frames) {
            return usageError("fault '" + text + "' names a frame past the last of " +
                              std::to_string(options.frames));
        }
        options.faults.push_back(fault);
    }
    const std::vector<std::string>& names = camhal::templateNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == templateName) {
            options.templateType = static_cast<uint32_t>(i + 1);
        }
    }
    return camhal::runCapture(options);
}
