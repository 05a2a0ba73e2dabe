// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include <new>

#include <gtest/gtest.h>

#include "platform/interfaces/camera/device/3.2/types.h"
#include "platform/interfaces/camera/device/3.4/types.h"

namespace {

namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;

// Default-constructs a T in storage that was filled with garbage first, so a
// field without an initialiser shows up as non-zero.
template <typename T>
class OnDirtyStorage {
public:
    // The fill must come before the construction. T is created without parentheses on purpose:
    // "T()" could zero the whole object first and hide a field that lacks an initialiser. A
    // four-byte field left alone would read 0xA5A5A5A5.
    OnDirtyStorage() {
        memset(storage, 0xA5, sizeof(storage));
        object = new (storage) T;
    }
    // Placement new has no matching delete, so the destructor is called by hand; the storage goes
    // away with the holder.
    ~OnDirtyStorage() { object->~T(); }
    // A copied object pointer would still point into the other holder's storage, and both holders
    // would destroy the same T.
    OnDirtyStorage(const OnDirtyStorage&) = delete;
    OnDirtyStorage& operator=(const OnDirtyStorage&) = delete;
    const T& get() const { return *object; }

private:
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = nullptr;
};

// Reads the error fields and then the shutter timestamp from one untouched message, without
// setting type in between.
TEST(RecordDefaultsTest, NotifyMsgStartsZeroedWhicheverMessageIsRead) {
    OnDirtyStorage<V3_2::NotifyMsg> holder;
    const V3_2::NotifyMsg& msg = holder.get();
    EXPECT_EQ(static_cast<uint32_t>(msg.type), 0u);
    EXPECT_EQ(msg.msg.error.frameNumber, 0u);
    EXPECT_EQ(msg.msg.error.errorStreamId, 0);
    EXPECT_EQ(static_cast<uint32_t>(msg.msg.error.errorCode), 0u);
    EXPECT_EQ(msg.msg.shutter.timestamp, 0u);
}

// Covers the nested 3.2 record too, down to the null handles of its input buffer.
TEST(RecordDefaultsTest, CaptureResultStartsEmpty) {
    OnDirtyStorage<V3_4::CaptureResult> holder;
    const V3_4::CaptureResult& result = holder.get();
    EXPECT_EQ(result.v3_2.frameNumber, 0u);
    EXPECT_EQ(result.v3_2.fmqResultSize, 0u);
    EXPECT_EQ(result.v3_2.result.size(), 0u);
    EXPECT_EQ(result.v3_2.outputBuffers.size(), 0u);
    EXPECT_EQ(result.v3_2.inputBuffer.streamId, 0);
    EXPECT_EQ(result.v3_2.inputBuffer.bufferId, 0u);
    EXPECT_EQ(result.v3_2.inputBuffer.buffer.getNativeHandle(), nullptr);
    EXPECT_EQ(result.v3_2.inputBuffer.releaseFence.getNativeHandle(), nullptr);
    EXPECT_EQ(result.v3_2.partialResult, 0u);
    EXPECT_EQ(result.physicalCameraMetadata.size(), 0u);
}

}  // namespace
