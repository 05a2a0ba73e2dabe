// SPDX-License-Identifier: Apache-2.0
// The virtual camera's drawing of one 1280x720 frame, beside a memcpy of the same bytes (the
// floor any writer of the frame pays).
//
// Formats: YUV 4:2:0 (0x23), implementation-defined (0x22, laid out as YUV 4:2:0) and RAW16
// (0x20), drawn as the frame producer draws them, the frame number advancing every iteration
// so the box moves; BLOB (0x21, a real JPEG encode) is reported without a target.
//
// Goal: drawing a frame costs at most twice the memcpy, for each of the three formats. The
// repetitions run interleaved (Google Benchmark's random interleaving), and each ratio is taken
// between the draw and the memcpy of the same repetition; the median ratio is printed with its
// spread (min-max). Run pinned (taskset) on an otherwise quiet machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/PatternWriter.h"
#include "hal/virtual/RequestTemplates.h"
#include "hal/virtual/TestPattern.h"
#include "platform/buffers/HostBufferAllocator.h"

namespace {

namespace buffers = android::hardware::buffers;
namespace vc = camdev34::hal::virtualcamera;
namespace cb = camdev34::bench;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr double kTargetRatio = 2.0;
constexpr int kDefaultRepetitions = 12;

struct Format {
    const char* name;
    int32_t format;
};

const Format kFormats[] = {{"yuv", buffers::kFormatYcbcr420},
                           {"impl", buffers::kFormatImplementationDefined},
                           {"raw16", buffers::kFormatRaw16},
                           {"blob", buffers::kFormatBlob}};

size_t frameBytes(int32_t format) {
    switch (buffers::layoutFormat(format)) {
        case buffers::kFormatYcbcr420:
            return size_t{kWidth} * kHeight + 2 * size_t{(kWidth + 1) / 2} * ((kHeight + 1) / 2);
        case buffers::kFormatRaw16:
            return size_t{kWidth} * kHeight * 2;
        default:
            // The JPEG buffer the camera advertises: 1.5 bytes a pixel.
            return size_t{kWidth} * kHeight * 3 / 2;
    }
}

// One frame as FrameProducer::fill writes it into a mapped buffer.
bool drawFrame(int32_t format, uint32_t frameNumber, std::vector<uint8_t>* rgb, uint8_t* dst,
               size_t size) {
    switch (buffers::layoutFormat(format)) {
        case buffers::kFormatYcbcr420:
            return vc::PatternWriter::drawYcbcr420(frameNumber, kWidth, kHeight, dst, size);
        case buffers::kFormatRaw16:
            return vc::PatternWriter::drawRaw16(frameNumber, kWidth, kHeight, dst, size);
        case buffers::kFormatBlob:
            vc::TestPattern::render(frameNumber, kWidth, kHeight, rgb);
            return vc::ImageWriter::writeJpeg(*rgb, kWidth, kHeight, vc::kDefaultJpegQuality, dst,
                                              size, nullptr);
        default:
            return false;
    }
}

void BM_Draw(benchmark::State& state, int32_t format) {
    std::vector<uint8_t> frame(frameBytes(format));
    std::vector<uint8_t> rgb;
    uint32_t frameNumber = 0;
    for (auto _ : state) {
        if (!drawFrame(format, frameNumber++, &rgb, frame.data(), frame.size())) {
            state.SkipWithError("the frame was not drawn");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

void BM_Memcpy(benchmark::State& state, int32_t format) {
    std::vector<uint8_t> source(frameBytes(format), 0x80);
    std::vector<uint8_t> frame(source.size());
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), source.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}

// One line per goal; false when a goal lacks its measurements.
bool printGoals(const cb::RecordingReporter& reporter) {
    bool complete = true;
    for (const Format& format : kFormats) {
        const std::string name = format.name;
        const std::vector<double>& draw = reporter.of("Draw/" + name);
        if (format.format == buffers::kFormatBlob) {
            if (!draw.empty()) {
                std::printf("report virtual-camera-draw-blob: %.2f ms\n", cb::median(draw) / 1e3);
            }
            continue;
        }
        const std::vector<double>& copy = reporter.of("Memcpy/" + name);
        if (draw.empty() && copy.empty()) {
            // Filtered out: no line.
            continue;
        }
        // Repetition i of the draw beside repetition i of the memcpy.
        complete &= cb::printGoal("virtual-camera-draw-vs-memcpy-" + name, cb::ratios(draw, copy),
                                  cb::Direction::AtMost, kTargetRatio);
    }
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Format& format : kFormats) {
        benchmark::RegisterBenchmark((std::string("Draw/") + format.name).c_str(), BM_Draw,
                                     format.format)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        if (format.format != buffers::kFormatBlob) {
            benchmark::RegisterBenchmark((std::string("Memcpy/") + format.name).c_str(), BM_Memcpy,
                                         format.format)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    // Interleaved repetitions unless the command line says otherwise.
    return cb::runWithGoals(argc, argv, kDefaultRepetitions, 0.1, printGoals);
}
