// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/HidlSupport.h"

#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using android::sp;
using android::hardware::hidl_handle;
using android::hardware::hidl_string;
using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::Void;
using android::hidl::base::V1_0::IBase;

// Counts live instances, so a test sees which storage a vector destroys.
struct Tracked {
    // Shared by every Tracked in the process and never reset on its own, so a test that reads it
    // sets it to zero before it creates its first instance.
    static int live;
    int value = 0;
    Tracked() { ++live; }
    // Copies count as well, so that each destructor call has a constructor call to match.
    // Declaring this constructor also suppresses the implicit move constructor, so a moved Tracked
    // is copied and its source stays counted until it is destroyed.
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    // Assignment creates no instance, so the count must not change here.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

TEST(HidlVecTest, BorrowedStorageIsLeftAloneAndOwnedStorageIsDestroyed) {
    Tracked::live = 0;
    // These three instances outlive every vector in the test and are part of each count below.
    std::vector<Tracked> borrowed(3);
    {
        hidl_vec<Tracked> vec;
        vec.setToExternal(new Tracked[4], 4, /*shouldOwn=*/true);
        // Three borrowed plus four owned by the vector. Taking over the array must not copy its
        // elements, or the count would be higher.
        EXPECT_EQ(Tracked::live, 7);

        // Pointing an owning vector elsewhere destroys what it owned.
        vec.setToExternal(borrowed.data(), borrowed.size());
        // 7 - 4 = 3: the owned array is gone and the borrowed elements were neither copied nor
        // destroyed.
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(vec.data(), borrowed.data());
        EXPECT_EQ(vec.size(), 3u);
    }
    EXPECT_EQ(Tracked::live, 3);

    {
        hidl_vec<Tracked> owner;
        owner.setToExternal(new Tracked[2], 2, /*shouldOwn=*/true);
    }
    // The owner added two and its destructor took them away again: 3 + 2 - 2 = 3.
    EXPECT_EQ(Tracked::live, 3);

    hidl_vec<Tracked> nullExternal;
    nullExternal.setToExternal(nullptr, 5);
    // A null pointer overrides the claimed size of 5, so a loop up to size() never dereferences
    // null.
    EXPECT_EQ(nullExternal.size(), 0u);
}

TEST(HidlVecTest, OwnStorageGivenBackToSetToExternalIsKept) {
    Tracked::live = 0;
    {
        hidl_vec<Tracked> vec(3);
        // Marks the last element: a vector that rebuilt its storage with fresh elements would show
        // 0 here instead of 7.
        vec[2].value = 7;
        Tracked* storage = vec.data();
        // The storage is still the vector's: it stays alive and owned.
        vec.setToExternal(storage, vec.size());
        EXPECT_EQ(vec.data(), storage);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(vec[2].value, 7);
        // A smaller size keeps the storage too; a larger one cannot reach past it.
        vec.setToExternal(storage, 2, /*shouldOwn=*/true);
        EXPECT_EQ(vec.size(), 2u);
        vec.setToExternal(storage, 10);
        EXPECT_EQ(vec.size(), 2u);
        // The size is down to 2, yet all three elements still live, because an array from new[]
        // can only be destroyed as a whole.
        EXPECT_EQ(Tracked::live, 3);
    }
    // Exactly zero: a leak would leave the count positive, a second destruction would drive it
    // negative.
    EXPECT_EQ(Tracked::live, 0);

    // Borrowed storage handed back with shouldOwn becomes owned.
    {
        hidl_vec<Tracked> vec;
        Tracked* storage = new Tracked[2];
        // Without shouldOwn the vector only borrows, so at this point nobody would delete the
        // array.
        vec.setToExternal(storage, 2);
        vec.setToExternal(vec.data(), vec.size(), /*shouldOwn=*/true);
        EXPECT_EQ(Tracked::live, 2);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(HidlVecTest, ResizeOfAnImpossibleSizeThrowsAndLeavesTheVector) {
    // SIZE_MAX / 2 elements of several bytes each need more bytes than size_t can express, so the
    // resize below has to check before it multiplies.
    hidl_vec<int> vec{1, 2};
    // More elements than any allocation can hold: refused before any allocator runs.
    EXPECT_THROW(vec.resize(SIZE_MAX / 2), std::bad_alloc);
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[1], 2);
}

TEST(HidlVecTest, CopyIsDeepAndOwningWhateverTheSourceStorage) {
    std::vector<int> borrowed{1, 2, 3};
    hidl_vec<int> external;
    external.setToExternal(borrowed.data(), borrowed.size());

    hidl_vec<int> copy(external);
    EXPECT_NE(copy.data(), borrowed.data());
    EXPECT_EQ(copy, external);
    copy[0] = 9;
    EXPECT_EQ(borrowed[0], 1);

    // Starts with an element of its own, so the assignment has to replace existing contents rather
    // than fill an empty vector.
    hidl_vec<int> assigned{7};
    assigned = copy;
    EXPECT_NE(assigned.data(), copy.data());
    EXPECT_EQ(assigned, copy);
    // The write through copy[0] reached assigned but not the borrowed array: {9, 2, 3} against {1,
    // 2, 3}.
    EXPECT_NE(assigned, external);
}

TEST(HidlVecTest, MoveHandsTheStorageOverAndLeavesTheSourceEmpty) {
    hidl_vec<int> source{1, 2, 3};
    // Taken before the moves, so that the comparisons below can tell a handed-over buffer from a
    // reallocated one.
    const int* storage = source.data();

    hidl_vec<int> constructed(std::move(source));
    EXPECT_EQ(constructed.data(), storage);
    EXPECT_EQ(constructed.size(), 3u);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.data(), nullptr);

    hidl_vec<int> assigned{7, 8};
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.data(), storage);
    EXPECT_EQ(assigned.size(), 3u);
    EXPECT_EQ(constructed.size(), 0u);
    EXPECT_EQ(constructed.data(), nullptr);
}

TEST(HidlVecTest, ResizeKeepsThePrefixValueInitialisesTheRestAndCopiesBorrowedElements) {
    // Strings rather than integers, because an element that was moved from could show it by losing
    // its text.
    std::vector<hidl_string> borrowed{"a", "b", "c"};
    hidl_vec<hidl_string> vec;
    vec.setToExternal(borrowed.data(), borrowed.size());

    vec.resize(5);
    ASSERT_EQ(vec.size(), 5u);
    EXPECT_NE(vec.data(), borrowed.data());
    EXPECT_EQ(vec[2], "c");
    EXPECT_TRUE(vec[3].empty());
    // The borrowed elements were copied, not moved from.
    EXPECT_EQ(borrowed[0], "a");

    vec.resize(1);
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_EQ(vec[0], "a");

    hidl_vec<uint8_t> bytes(64);
    // 64 zeros show that new elements of a plain type are value-initialised, not left with
    // whatever the memory held.
    EXPECT_EQ(std::vector<uint8_t>(bytes), std::vector<uint8_t>(64, 0));
}

TEST(HidlVecTest, ConvertsFromAndToStandardVectors) {
    const std::vector<int> standard{4, 5, 6};
    hidl_vec<int> fromStandard(standard);
    hidl_vec<int> fromList{4, 5, 6};
    EXPECT_EQ(fromStandard, fromList);
    // The shorter list is a prefix of the longer one, so only a comparison of sizes tells them
    // apart. The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_NE(fromStandard, (hidl_vec<int>{4, 5}));
    EXPECT_EQ(std::vector<int>(fromList), standard);
}

TEST(HidlStringTest, NullTextIsTheEmptyStringAndComparisonsMatchStdString) {
    const char* const null = nullptr;
    hidl_string fromNull(null);
    EXPECT_TRUE(fromNull.empty());
    EXPECT_STREQ(fromNull.c_str(), "");
    EXPECT_TRUE(fromNull == null);
    // The length of 4 must not cause a read through the null pointer.
    EXPECT_TRUE(hidl_string(null, 4).empty());

    hidl_string id("camera1");
    EXPECT_EQ(std::string(id), "camera1");
    EXPECT_TRUE(id == std::string("camera1"));
    EXPECT_TRUE(std::string("camera1") == id);
    // One text is a prefix of the other, so a comparison limited to the shorter length would
    // wrongly call them equal.
    EXPECT_TRUE(id != "camera10");
    EXPECT_TRUE(id < hidl_string("camera2"));
    // The explicit length counts past the embedded NUL, where strlen would stop at 1.
    EXPECT_EQ(hidl_string("a\0b", 3).size(), 3u);
}

class HidlHandleTest : public ::testing::Test {
protected:
    // A native handle holding the read end of a fresh pipe.
    static native_handle_t* makePipeHandle() {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) {
            return nullptr;
        }
        // Only the read end is tracked, so the write end must not linger as a leaked descriptor.
        close(fds[1]);
        // Room for one descriptor and no integers, so the descriptor belongs in data[0].
        native_handle_t* handle = native_handle_create(1, 0);
        handle->data[0] = fds[0];
        return handle;
    }
    // F_GETFD fails on a closed descriptor. The kernel reuses freed numbers, so the answer is only
    // meaningful if nothing was opened since the expected close.
    static bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }
    // Closing comes first because it reads the descriptors out of the structure that deletion
    // frees. Deletion alone would leave them open.
    static void destroy(native_handle_t* handle) {
        native_handle_close(handle);
        native_handle_delete(handle);
    }
};

TEST_F(HidlHandleTest, NonOwningHandlesShareThePointerAndLeaveTheDescriptorsOpen) {
    native_handle_t* native = makePipeHandle();
    ASSERT_NE(native, nullptr);
    const int fd = native->data[0];
    {
        hidl_handle borrowed(native);
        hidl_handle copy(borrowed);
        hidl_handle assigned;
        assigned = borrowed;
        EXPECT_EQ(copy.getNativeHandle(), native);
        EXPECT_EQ(assigned.getNativeHandle(), native);
    }
    // Three handles referred to the pipe and all are gone; had any of them owned it, the
    // descriptor would be closed now.
    EXPECT_TRUE(isOpen(fd));
    destroy(native);
}

TEST_F(HidlHandleTest, OwningHandleClosesItsDescriptorsWhenDestroyedOrReplaced) {
    native_handle_t* first = makePipeHandle();
    native_handle_t* second = makePipeHandle();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The numbers are saved up front because replacing the handle releases the structure they are
    // stored in. Both pipes are already open, so the second cannot have reused the first one's
    // number.
    const int firstFd = first->data[0];
    const int secondFd = second->data[0];
    {
        hidl_handle owner;
        owner.setTo(first, /*shouldOwn=*/true);
        owner.setTo(second, /*shouldOwn=*/true);
        EXPECT_FALSE(isOpen(firstFd));
        EXPECT_TRUE(isOpen(secondFd));
    }
    EXPECT_FALSE(isOpen(secondFd));
}

TEST_F(HidlHandleTest, CopyOfAnOwningHandleOwnsAnIndependentClone) {
    native_handle_t* native = makePipeHandle();
    ASSERT_NE(native, nullptr);
    const int fd = native->data[0];
    hidl_handle owner;
    owner.setTo(native, /*shouldOwn=*/true);
    // Lives outside the block, so the clone's descriptor can still be checked after the copy is
    // destroyed.
    int cloneFd = -1;
    {
        hidl_handle copy(owner);
        ASSERT_NE(copy.getNativeHandle(), nullptr);
        EXPECT_NE(copy.getNativeHandle(), native);
        cloneFd = copy->data[0];
        EXPECT_NE(cloneFd, fd);
        EXPECT_TRUE(isOpen(cloneFd));
    }
    EXPECT_FALSE(isOpen(cloneFd));
    EXPECT_TRUE(isOpen(fd));
}

TEST_F(HidlHandleTest, MoveHandsOwnershipOverAndLeavesTheSourceEmpty) {
    native_handle_t* native = makePipeHandle();
    ASSERT_NE(native, nullptr);
    const int fd = native->data[0];
    {
        // Outlives the inner block, so the descriptor's survival there shows that the moved-from
        // owner no longer closes it.
        hidl_handle target;
        {
            hidl_handle owner;
            owner.setTo(native, /*shouldOwn=*/true);
            target = std::move(owner);
            EXPECT_EQ(owner.getNativeHandle(), nullptr);
        }
        EXPECT_TRUE(isOpen(fd));
        EXPECT_EQ(target.getNativeHandle(), native);
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(ReturnTest, OkCarriesTheValueAndATransportErrorItsDescription) {
    Return<int> ok = 42;
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(static_cast<int>(ok), 42);
    EXPECT_EQ(ok.withDefault(-1), 42);

    Return<int> failed = Return<int>::fromTransportError("peer died");
    EXPECT_FALSE(failed.isOk());
    EXPECT_EQ(failed.description(), "peer died");
    // A failed result converts to zero, which looks like a genuine 0; isOk() or withDefault()
    // tells the two apart.
    EXPECT_EQ(static_cast<int>(failed), 0);
    EXPECT_EQ(failed.withDefault(-1), -1);

    EXPECT_TRUE(Void().isOk());
    Return<void> voidFailed = Return<void>::fromTransportError("");
    EXPECT_FALSE(voidFailed.isOk());
    // An empty description is replaced by a generic text, so a failure always has something to
    // print.
    EXPECT_EQ(voidFailed.description(), "transport error");
}

TEST(IBaseTest, BaseAnswersItsOwnChainAndRefusesAnEmptyCallback) {
    sp<IBase> base = new IBase();
    EXPECT_FALSE(base->isRemote());

    std::vector<std::string> chain;
    // The callback fills a local through a reference and the result is read right after the call,
    // so it has to run before interfaceChain returns.
    ASSERT_TRUE(base->interfaceChain([&chain](const hidl_vec<hidl_string>& descriptors) {
                        chain.assign(descriptors.begin(), descriptors.end());
                    })
                    .isOk());
    EXPECT_EQ(chain, std::vector<std::string>{"android.hidl.base@1.0::IBase"});

    std::string descriptor;
    base->interfaceDescriptor([&descriptor](const hidl_string& d) { descriptor = d; });
    EXPECT_EQ(descriptor, "android.hidl.base@1.0::IBase");

    size_t hashes = 0;
    base->getHashChain([&hashes](const hidl_vec<IBase::InterfaceHash>& chainHashes) {
        hashes = chainHashes.size();
    });
    EXPECT_EQ(hashes, 1u);

    EXPECT_FALSE(base->interfaceChain(nullptr).isOk());
    EXPECT_FALSE(static_cast<bool>(base->linkToDeath(nullptr, 0)));

    sp<IBase> same = IBase::castFrom(base);
    EXPECT_EQ(same, base);
}

TEST_F(HidlHandleTest, AssigningAnOwningHandleAViewOfItsOwnHandleKeepsIt) {
    native_handle_t* native = makePipeHandle();
    ASSERT_NE(native, nullptr);
    const int fd = native->data[0];
    {
        hidl_handle owner;
        owner.setTo(native, /*shouldOwn=*/true);
        hidl_handle view(owner.getNativeHandle());

        // Both sides refer to the same native handle. Releasing the old one before taking the new
        // would close the descriptor and leave owner with a dangling pointer.
        owner = view;
        EXPECT_EQ(owner.getNativeHandle(), native);
        EXPECT_TRUE(isOpen(fd));
        // Reads through the pointer, which checks that the structure itself is still there and not
        // just the descriptor.
        EXPECT_EQ(owner->numFds, 1);

        owner = owner.getNativeHandle();
        EXPECT_EQ(owner.getNativeHandle(), native);
        EXPECT_TRUE(isOpen(fd));

        // Source and target are now the very same object, not merely two handles to one pointer.
        const hidl_handle& self = owner;
        owner = self;
        EXPECT_TRUE(isOpen(fd));

        // The source is emptied as after any move, but its lack of ownership must not pass to
        // owner, or nobody would close the descriptor.
        owner = std::move(view);
        EXPECT_EQ(view.getNativeHandle(), nullptr);
        EXPECT_EQ(owner.getNativeHandle(), native);
        EXPECT_TRUE(isOpen(fd));
    }
    // Ownership survived every self-assignment: the handle closes exactly once.
    EXPECT_FALSE(isOpen(fd));
}

}  // namespace
