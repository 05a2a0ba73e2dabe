// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/camhal/output/FrameSink.h"

namespace camhal {

/**
 * Writes every frame of the chosen streams to a file of its own in one directory, named
 * `stream<I>-frame<N>.png` or `.jpg` (I the stream's position in the configuration, N the frame
 * number):
 *
 *   - yuv (0x23) and impl (0x22): the YCbCr 4:2:0 picture converted to 8-bit RGB, as PNG;
 *   - raw16 (0x20): the 16-bit samples as a 16-bit greyscale PNG, values unscaled; rows are
 *     taken as the buffer's size divided by the height (whole samples), so a row stride wider
 *     than the picture is skipped over;
 *   - blob (0x21): the JPEG the camera wrote, without the rest of the buffer: the size comes
 *     from the trailer the virtual camera ends the buffer with (hal/virtual/JpegTrailer.h), or,
 *     for a module that ends it another way, from the JPEG's own markers (start of image at the
 *     start of the buffer, the last end of image).
 *
 * The session is never held up by the disk: consume() copies the frame into a queue of at most
 * queueFrames frames (besides the one being written) and returns; one writer thread of the sink
 * drains the queue. A frame that finds the queue full is skipped and counted. A frame whose bytes
 * do not hold the picture its stream promises (a short buffer, a bad trailer) is not written and
 * is counted as unwritable, as is a frame whose file could not be written.
 *
 * Lock order: lock is the only lock; the writer thread never holds it while writing a file.
 */
class FrameFileSink : public FrameSink {
public:
    /**
     * Frames that may wait for the writer. Eight holds two full pipelines of the virtual camera
     * (at most four requests in flight) so a short stall of the disk costs no frame, and at
     * 640x480 keeps the queue under 4 MB of YCbCr; a disk slower than the camera for longer
     * loses frames instead of memory.
     */
    static constexpr size_t kQueueFrames = 8;

    /** Called on the writer thread with the path of each file just before it is written. */
    using WriteHook = std::function<void(const std::string& path)>;

    /**
     * Writes the frames of the streams at the positions in streams (empty: every stream) into
     * directory, which ready() should have accepted. queueFrames (at least 1) bounds the queue;
     * beforeWrite, when set, runs before each file is written (tests hold the writer with it).
     * Starts the writer thread.
     */
    FrameFileSink(std::string directory, std::set<int32_t> streams,
                  size_t queueFrames = kQueueFrames, WriteHook beforeWrite = nullptr);
    FrameFileSink(const FrameFileSink&) = delete;
    FrameFileSink& operator=(const FrameFileSink&) = delete;
    /** Stops the writer thread; frames still queued when finish() was not called are dropped. */
    ~FrameFileSink() override;

    /**
     * True when directory is an existing directory that a file can be created in (checked by
     * creating and removing one); otherwise *error names the directory and the reason.
     */
    [[nodiscard]] static bool ready(const std::string& directory, std::string* error);

    /** True for the formats the sink writes: yuv, impl, blob and raw16. */
    [[nodiscard]] static bool writesFormat(int32_t format);

    /** The name of the file a frame of this stream and format goes to (no directory). */
    static std::string fileName(int32_t streamId, uint32_t frameNumber, int32_t format);

    /** True for a chosen stream of a format the sink writes. */
    [[nodiscard]] bool wants(int32_t streamId, int32_t format) const override;
    /**
     * Queues a copy of the frame and returns at once; skips it when the queue is full. Frames
     * that come after finish() are ignored.
     */
    void consume(const Frame& frame) override;
    /**
     * Waits until every queued frame is written and stops the writer thread. False when a file
     * could not be written; *error then gives the first such failure. Frames that were skipped or
     * held no writable picture do not fail it: the counts report them.
     */
    [[nodiscard]] bool finish(std::string* error) override;

    /** Files written so far. */
    uint64_t filesWritten() const;
    /** Frames skipped because the queue was full: the disk was slower than the camera. */
    uint64_t framesSkipped() const;
    /** Frames not written: their bytes held no picture, or their file could not be written. */
    uint64_t framesUnwritable() const;
    /** Why the first unwritable frame was not written (empty when none was). */
    std::string firstError() const;

private:
    // A frame waiting for the writer, its picture already cut out of the buffer: the YCbCr
    // planes, the raw16 rows packed, or the JPEG bytes.
    struct Pending {
        int32_t streamId;
        uint32_t frameNumber;
        int32_t format;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> bytes;
    };

    // Copies the picture of frame into *pending; false with *error when its bytes do not hold
    // one.
    [[nodiscard]] static bool cut(const Frame& frame, Pending* pending, std::string* error);
    // Writes one file (byte-swapping raw16 samples in place); false with *error when it could
    // not.
    [[nodiscard]] static bool write(const std::string& path, Pending* pending, std::string* error);

    // The writer thread: writes queued frames until stopped, and when draining, until the queue
    // is empty.
    void writerLoop();
    // Stops and joins the writer, after it wrote the queued frames when drain is set.
    void stop(bool drain);
    // Counts an unwritable frame and keeps the first reasons. Called with lock held.
    void noteUnwritable(const std::string& reason, bool writeFailed);

    const std::string directory;
    const std::set<int32_t> streams;
    const size_t queueFrames;
    const WriteHook beforeWrite;

    mutable std::mutex lock;
    std::condition_variable wake;  // the queue gained a frame, or the sink is stopping
    // Guarded by lock.
    std::deque<Pending> queue;
    bool stopping = false;
    bool dropQueued = false;
    uint64_t written = 0;
    uint64_t skipped = 0;
    uint64_t unwritable = 0;
    std::string firstUnwritable;
    std::string firstWriteFailure;

    std::thread writer;  // started last, once every member above exists
};

}  // namespace camhal
