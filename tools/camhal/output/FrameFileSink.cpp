// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/FrameFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hal/virtual/JpegTrailer.h"
#include "tools/camhal/output/PngSnapshotSink.h"
#include "tools/camhal/output/YuvToRgb.h"

namespace camhal {
namespace {

// The size of a JPEG that starts the buffer (start-of-image marker FF D8) and ends at its last
// end-of-image marker (FF D9): how the JPEG of a module that ends its buffers some other way than
// the virtual camera does is found. A marker inside the entropy-coded data is always followed by
// a stuffed zero or a restart, so the last FF D9 in the buffer ends the picture.
bool jpegByMarkers(const uint8_t* data, size_t size, uint32_t* jpegSize) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    for (size_t end = size; end >= 4; --end) {
        if (data[end - 2] == 0xFF && data[end - 1] == 0xD9) {
            if (end > UINT32_MAX) {
                return false;
            }
            *jpegSize = static_cast<uint32_t>(end);
            return true;
        }
    }
    return false;
}

constexpr int32_t kFormatRaw16 = 0x20;
constexpr int32_t kFormatBlob = 0x21;
constexpr int32_t kFormatImplementationDefined = 0x22;
constexpr int32_t kFormatYcbcr420 = 0x23;

std::string frameName(const Frame& frame) {
    return "stream " + std::to_string(frame.streamId) + " frame " +
           std::to_string(frame.frameNumber);
}

// Removes what a failed write left at path, when it is a plain file (not a device the name
// led to).
void removePartial(const std::string& path, bool regular) {
    if (regular) {
        unlink(path.c_str());
    }
}

// Writes bytes to a new file at path. A plain file that was opened but not written whole is
// removed.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A zero-byte write of a non-empty request only happens when the disk is full.
            *error = path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            removePartial(path, regular);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // close reports a failed delayed write (for example on a network file system).
    if (close(fd) != 0) {
        *error = path + ": " + std::strerror(errno);
        removePartial(path, regular);
        return false;
    }
    return true;
}

}  // namespace

FrameFileSink::FrameFileSink(std::string directory, std::set<int32_t> streams, size_t queueFrames,
                             WriteHook beforeWrite)
    : directory(std::move(directory)),
      streams(std::move(streams)),
      queueFrames(std::max<size_t>(queueFrames, 1)),
      beforeWrite(std::move(beforeWrite)),
      writer([this] { writerLoop(); }) {}

FrameFileSink::~FrameFileSink() {
    stop(false);
}

bool FrameFileSink::ready(const std::string& path, std::string* error) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *error = path + ": not a directory";
        return false;
    }
    // Permission bits do not tell (root, read-only mounts, ACLs): create a file and remove it.
    std::string probe = path + "/.camhal-probe-XXXXXX";
    int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": no file can be created there: " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool FrameFileSink::writesFormat(int32_t format) {
    return format == kFormatRaw16 || format == kFormatBlob ||
           format == kFormatImplementationDefined || format == kFormatYcbcr420;
}

std::string FrameFileSink::fileName(int32_t streamId, uint32_t frameNumber, int32_t format) {
    return "stream" + std::to_string(streamId) + "-frame" + std::to_string(frameNumber) +
           (format == kFormatBlob ? ".jpg" : ".png");
}

bool FrameFileSink::wants(int32_t streamId, int32_t format) const {
    return writesFormat(format) && (streams.empty() || streams.count(streamId) != 0);
}

void FrameFileSink::consume(const Frame& frame) {
    if (!wants(frame.streamId, frame.format)) {
        return;
    }
    // Skip before copying when the queue is already full: the copy is the expensive part.
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) {
            return;
        }
        if (queue.size() >= queueFrames) {
            ++skipped;
            return;
        }
    }
    // The copy is made without the lock, so the writer is never held up by it.
    Pending pending;
    std::string reason;
    bool whole = cut(frame, &pending, &reason);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) {
            return;
        }
        if (!whole) {
            noteUnwritable(reason, false);
            return;
        }
        // Another result thread may have filled the queue meanwhile.
        if (queue.size() >= queueFrames) {
            ++skipped;
            return;
        }
        queue.push_back(std::move(pending));
    }
    wake.notify_one();
}

bool FrameFileSink::cut(const Frame& frame, Pending* pending, std::string* error) {
    pending->streamId = frame.streamId;
    pending->frameNumber = frame.frameNumber;
    pending->format = frame.format;
    pending->width = frame.width;
    pending->height = frame.height;
    if (frame.data == nullptr) {
        *error = frameName(frame) + ": no bytes";
        return false;
    }
    if (frame.format == kFormatBlob) {
        uint32_t jpegSize = 0;
        if (!camdev34::hal::virtualcamera::readJpegTrailer(frame.data, frame.size, &jpegSize) &&
            !jpegByMarkers(frame.data, frame.size, &jpegSize)) {
            *error = frameName(frame) + ": the " + std::to_string(frame.size) +
                     "-byte buffer neither ends in a JPEG trailer whose size fits in front of it "
                     "nor holds a JPEG from its start to an end-of-image marker";
            return false;
        }
        if (jpegSize == 0) {
            *error = frameName(frame) + ": the JPEG trailer gives a size of 0";
            return false;
        }
        pending->bytes.assign(frame.data, frame.data + jpegSize);
        return true;
    }
    if (frame.format == kFormatRaw16) {
        const size_t rowBytes = size_t{frame.width} * 2;
        // The frame does not carry a stride: a buffer of whole rows tells it by its size.
        const size_t stride = frame.height != 0 ? (frame.size / frame.height) & ~size_t{1} : 0;
        if (rowBytes == 0 || stride < rowBytes) {
            *error = frameName(frame) + ": " + std::to_string(frame.size) +
                     " bytes, fewer than a " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + " raw16 picture needs";
            return false;
        }
        pending->bytes.resize(rowBytes * frame.height);
        for (uint32_t row = 0; row < frame.height; ++row) {
            std::memcpy(&pending->bytes[row * rowBytes], frame.data + row * stride, rowBytes);
        }
        return true;
    }
    const size_t needed = yuv420Size(frame.width, frame.height);
    if (needed == 0 || frame.size < needed) {
        *error = frameName(frame) + ": " + std::to_string(frame.size) + " bytes, fewer than a " +
                 std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                 " YCbCr 4:2:0 picture needs";
        return false;
    }
    pending->bytes.assign(frame.data, frame.data + needed);
    return true;
}

bool FrameFileSink::write(const std::string& path, Pending* pending, std::string* error) {
    if (pending->format == kFormatBlob) {
        return writeBytes(path, pending->bytes, error);
    }
    if (pending->format == kFormatRaw16) {
        // The camera's samples are little-endian; PNG's are big-endian.
        for (size_t i = 0; i + 1 < pending->bytes.size(); i += 2) {
            std::swap(pending->bytes[i], pending->bytes[i + 1]);
        }
        return writeGrey16Png(path, pending->bytes, pending->width, pending->height, error);
    }
    std::vector<uint8_t> rgb;
    if (!yuv420ToRgb(pending->bytes.data(), pending->bytes.size(), pending->width, pending->height,
                     &rgb)) {
        *error = path + ": not a YCbCr 4:2:0 picture";
        return false;
    }
    return writeRgbPng(path, rgb, pending->width, pending->height, error);
}

void FrameFileSink::writerLoop() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !queue.empty(); });
        if (queue.empty() || dropQueued) {
            return;
        }
        Pending pending = std::move(queue.front());
        queue.pop_front();
        guard.unlock();

        const std::string path =
            directory + "/" + fileName(pending.streamId, pending.frameNumber, pending.format);
        if (beforeWrite) {
            beforeWrite(path);
        }
        std::string error;
        const bool ok = write(path, &pending, &error);

        guard.lock();
        if (ok) {
            ++written;
        } else {
            noteUnwritable(error, true);
        }
    }
}

void FrameFileSink::stop(bool drain) {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        dropQueued = dropQueued || !drain;
    }
    wake.notify_one();
    if (writer.joinable()) {
        writer.join();
    }
}

void FrameFileSink::noteUnwritable(const std::string& reason, bool writeFailed) {
    ++unwritable;
    if (firstUnwritable.empty()) {
        firstUnwritable = reason;
    }
    if (writeFailed && firstWriteFailure.empty()) {
        firstWriteFailure = reason;
    }
}

bool FrameFileSink::finish(std::string* error) {
    stop(true);
    std::lock_guard<std::mutex> guard(lock);
    if (!firstWriteFailure.empty()) {
        *error = firstWriteFailure;
        return false;
    }
    return true;
}

uint64_t FrameFileSink::filesWritten() const {
    std::lock_guard<std::mutex> guard(lock);
    return written;
}

uint64_t FrameFileSink::framesSkipped() const {
    std::lock_guard<std::mutex> guard(lock);
    return skipped;
}

uint64_t FrameFileSink::framesUnwritable() const {
    std::lock_guard<std::mutex> guard(lock);
    return unwritable;
}

std::string FrameFileSink::firstError() const {
    std::lock_guard<std::mutex> guard(lock);
    return firstUnwritable;
}

}  // namespace camhal
