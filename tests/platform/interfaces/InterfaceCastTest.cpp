// SPDX-License-Identifier: Apache-2.0
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interfaces/camera/device/3.2/ICameraDevice.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.3/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"
#include "tests/support/LogCapture.h"

namespace {

using android::sp;
using android::hardware::hidl_handle;
using android::hardware::hidl_string;
using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::Void;
using android::hidl::base::V1_0::IBase;
using camdev34::test::LogCapture;
using Status = android::hardware::camera::common::V1_0::Status;
namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_3 = android::hardware::camera::device::V3_3;
namespace V3_4 = android::hardware::camera::device::V3_4;

// Minimal implementations: the tests only look at the chain and the casts.
template <typename Base>
class SessionStub32 : public Base {
public:
    // The bodies here ignore their arguments and do not invoke the _cb they receive, so a caller
    // gets back a plain Void() and no results. The callback types are looked up through Base,
    // which is a template parameter, and that is why they need typename.
    Return<void> constructDefaultRequestSettings(
        V3_2::RequestTemplate, typename Base::constructDefaultRequestSettings_cb) override {
        return Void();
    }
    Return<void> configureStreams(const V3_2::StreamConfiguration&,
                                  typename Base::configureStreams_cb) override {
        return Void();
    }
    Return<void> processCaptureRequest(const hidl_vec<V3_2::CaptureRequest>&,
                                       const hidl_vec<V3_2::BufferCache>&,
                                       typename Base::processCaptureRequest_cb) override {
        return Void();
    }
    Return<void> getCaptureRequestMetadataQueue(
        typename Base::getCaptureRequestMetadataQueue_cb) override {
        return Void();
    }
    Return<void> getCaptureResultMetadataQueue(
        typename Base::getCaptureResultMetadataQueue_cb) override {
        return Void();
    }
    // This one hands its Status straight back through Return instead of passing it to a callback.
    Return<Status> flush() override { return Status::OK; }
    Return<void> close() override { return Void(); }
};

// Base is passed on to SessionStub32 instead of being fixed at 3.3, so the same bodies can sit on
// a later interface. With V3_4::ICameraDeviceSession as Base, the inheritance runs SessionStub33,
// SessionStub32, then the 3.4 interface, in one line. Base must declare both the 3.2 methods and
// configureStreams_3_3, or the override keywords fail to compile.
template <typename Base>
class SessionStub33 : public SessionStub32<Base> {
public:
    Return<void> configureStreams_3_3(const V3_2::StreamConfiguration&,
                                      typename Base::configureStreams_3_3_cb) override {
        return Void();
    }
};

// Adds the 3.4 methods on top of the two templates, with the 3.4 interface at the root. Its base
// is a concrete class, so the _cb names resolve here without typename.
class SessionStub34 : public SessionStub33<V3_4::ICameraDeviceSession> {
public:
    Return<void> configureStreams_3_4(const V3_4::StreamConfiguration&,
                                      configureStreams_3_4_cb) override {
        return Void();
    }
    Return<void> processCaptureRequest_3_4(const hidl_vec<V3_4::CaptureRequest>&,
                                           const hidl_vec<V3_2::BufferCache>&,
                                           processCaptureRequest_3_4_cb) override {
        return Void();
    }
};

using SessionStub32Only = SessionStub32<V3_2::ICameraDeviceSession>;
using SessionStub33Only = SessionStub33<V3_3::ICameraDeviceSession>;

// Takes the interface as a parameter for the same reason as the session stubs: CallbackStub34
// reuses these two bodies on top of the 3.4 callback interface.
template <typename Base>
class CallbackStub32 : public Base {
public:
    Return<void> processCaptureResult(const hidl_vec<V3_2::CaptureResult>&) override {
        return Void();
    }
    Return<void> notify(const hidl_vec<V3_2::NotifyMsg>&) override { return Void(); }
};

// Implements both callback versions, so the cast tests can hold it as a 3.2 callback and still
// expect the cast to 3.4 to succeed.
class CallbackStub34 : public CallbackStub32<V3_4::ICameraDeviceCallback> {
public:
    Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>&) override {
        return Void();
    }
};

using CallbackStub32Only = CallbackStub32<V3_2::ICameraDeviceCallback>;

// A 3.2 callback whose process is gone: every transport call fails.
class UnreachableCallback : public CallbackStub32Only {
public:
    // Returns the error without running the callback, so whoever asks for the chain gets no
    // descriptors at all, only a failed Return. The transport failure test compares this
    // description word for word.
    Return<void> interfaceChain(interfaceChain_cb) override {
        return Return<void>::fromTransportError("callback process died");
    }
};

// Shares only IBase with the sessions and callbacks, which makes it the source of a cast between
// unrelated interfaces.
class DeviceStub : public V3_2::ICameraDevice {
public:
    Return<void> getResourceCost(getResourceCost_cb) override { return Void(); }
    Return<void> getCameraCharacteristics(getCameraCharacteristics_cb) override { return Void(); }
    Return<Status> setTorchMode(TorchMode) override { return Status::OK; }
    Return<void> open(const sp<V3_2::ICameraDeviceCallback>&, open_cb) override { return Void(); }
    Return<void> dumpState(const hidl_handle&) override { return Void(); }
};

// The descriptors are spelled out as literals, so the chain test compares the interfaces' answers
// with text that does not come from their headers.
const char kBase[] = "android.hidl.base@1.0::IBase";
const char kDevice[] = "android.hardware.camera.device@3.2::ICameraDevice";
const char kSession32[] = "android.hardware.camera.device@3.2::ICameraDeviceSession";
const char kSession33[] = "android.hardware.camera.device@3.3::ICameraDeviceSession";
const char kSession34[] = "android.hardware.camera.device@3.4::ICameraDeviceSession";
const char kCallback32[] = "android.hardware.camera.device@3.2::ICameraDeviceCallback";
const char kCallback34[] = "android.hardware.camera.device@3.4::ICameraDeviceCallback";

// Collects the chain as std::string copies, so the result does not depend on the hidl_vec handed
// to the callback. The callback writes to a local by reference, so it has to run before
// interfaceChain returns.
std::vector<std::string> chainOf(const sp<IBase>& object) {
    std::vector<std::string> chain;
    Return<void> ret = object->interfaceChain([&chain](const hidl_vec<hidl_string>& descriptors) {
        chain.assign(descriptors.begin(), descriptors.end());
    });
    // A fatal ASSERT cannot be used in a function that returns a value. After a failure here the
    // chain collected so far is still returned, and the caller's comparison runs as well.
    EXPECT_TRUE(ret.isOk());
    return chain;
}

// Checks order as well as content: the vectors must match element by element, from the most
// derived interface down to IBase. A 3.4 session therefore has to answer four entries: 3.4, 3.3,
// 3.2, IBase.
TEST(InterfaceChainTest, EachInterfaceAnswersItselfThenItsParentsThenIBase) {
    struct Case {
        const char* name;
        // A factory instead of a ready object, so each row's stub is created inside the loop and
        // released at the end of its own iteration.
        std::function<sp<IBase>()> make;
        std::vector<std::string> chain;
    };
    // Columns: name, make, chain.
    const Case cases[] = {
        {"device", [] { return sp<IBase>(new DeviceStub()); }, {kDevice, kBase}},
        {"session 3.2", [] { return sp<IBase>(new SessionStub32Only()); }, {kSession32, kBase}},
        {"session 3.3",
         [] { return sp<IBase>(new SessionStub33Only()); },
         {kSession33, kSession32, kBase}},
        {"session 3.4",
         [] { return sp<IBase>(new SessionStub34()); },
         {kSession34, kSession33, kSession32, kBase}},
        {"callback 3.2", [] { return sp<IBase>(new CallbackStub32Only()); }, {kCallback32, kBase}},
        {"callback 3.4",
         [] { return sp<IBase>(new CallbackStub34()); },
         {kCallback34, kCallback32, kBase}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failure messages, since the rows share the same assertions.
        SCOPED_TRACE(c.name);
        sp<IBase> object = c.make();
        EXPECT_EQ(chainOf(object), c.chain);
        // Starts empty, so a callback that is not run also fails the comparison below.
        std::string descriptor;
        object->interfaceDescriptor([&descriptor](const hidl_string& d) { descriptor = d; });
        // The object's own descriptor must equal the head of its chain. Calling front() needs a
        // non-empty expected chain, and the shortest rows have two entries.
        EXPECT_EQ(descriptor, c.chain.front());
    }
}

// Holds both ends of a cast as sp<IBase>, which lets casts between different types share one
// result type and be compared by pointer. The ok flag is separate from result because a refused
// cast is expected to be ok with a null result.
struct CastOutcome {
    sp<IBase> object;
    bool ok;
    sp<IBase> result;
};

// Builds an Impl, holds it as a Parent and casts that to Target.
template <typename Target, typename Parent, typename Impl>
CastOutcome castAs() {
    // Impl must derive from Parent. From here on the static type is only Parent, so the cast has
    // to find out at run time what the object really implements.
    sp<Parent> parent = new Impl();
    Return<sp<Target>> ret = Target::castFrom(parent);
    sp<Target> result = ret;
    // Both pointers convert to sp<IBase> here. Returning parent also keeps the object alive until
    // the caller has compared it with the result.
    return {parent, ret.isOk(), result};
}

// Covers casts down by one or two versions, up to a parent, to the same type, to a version the
// object lacks, and across unrelated interfaces.
TEST(InterfaceCastTest, CastSucceedsExactlyWhenTheObjectImplementsTheTarget) {
    struct Case {
        const char* name;
        // A plain function pointer is enough: the template arguments of castAs do not appear in
        // its signature, so every instantiation has this type.
        CastOutcome (*cast)();
        bool castsToObject;
    };
    const Case cases[] = {
        {"3.4 session held as 3.2, to 3.4",
         castAs<V3_4::ICameraDeviceSession, V3_2::ICameraDeviceSession, SessionStub34>, true},
        {"3.4 session held as 3.3, to 3.4",
         castAs<V3_4::ICameraDeviceSession, V3_3::ICameraDeviceSession, SessionStub34>, true},
        {"3.4 session held as 3.2, to 3.3",
         castAs<V3_3::ICameraDeviceSession, V3_2::ICameraDeviceSession, SessionStub34>, true},
        {"3.4 session held as IBase, to 3.2",
         castAs<V3_2::ICameraDeviceSession, IBase, SessionStub34>, true},
        {"3.4 session to itself",
         castAs<V3_4::ICameraDeviceSession, V3_4::ICameraDeviceSession, SessionStub34>, true},
        {"3.2-only session to 3.4",
         castAs<V3_4::ICameraDeviceSession, V3_2::ICameraDeviceSession, SessionStub32Only>, false},
        {"3.2-only session to 3.3",
         castAs<V3_3::ICameraDeviceSession, V3_2::ICameraDeviceSession, SessionStub32Only>, false},
        {"3.3 session to 3.4",
         castAs<V3_4::ICameraDeviceSession, V3_3::ICameraDeviceSession, SessionStub33Only>, false},
        {"3.4 callback held as 3.2, to 3.4",
         castAs<V3_4::ICameraDeviceCallback, V3_2::ICameraDeviceCallback, CallbackStub34>, true},
        {"3.2-only callback to 3.4",
         castAs<V3_4::ICameraDeviceCallback, V3_2::ICameraDeviceCallback, CallbackStub32Only>,
         false},
        {"device to session", castAs<V3_2::ICameraDeviceSession, IBase, DeviceStub>, false},
        {"session to callback", castAs<V3_4::ICameraDeviceCallback, IBase, SessionStub34>, false},
        {"callback to device", castAs<V3_2::ICameraDevice, IBase, CallbackStub34>, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CastOutcome outcome = c.cast();
        // Expected for the refused casts too: a mismatch is an answer, not a transport error.
        EXPECT_TRUE(outcome.ok);
        // A successful cast must return the very object that went in, not a wrapper or copy. For
        // "3.2-only session to 3.4" the expected value is null.
        EXPECT_EQ(outcome.result, c.castsToObject ? outcome.object : nullptr);
    }
}

// A null parent has no chain to query, yet the cast must report success with a null result. The
// session case passes true for the second argument, and the callback case leaves it at its
// default.
TEST(InterfaceCastTest, NullParentGivesOkAndNull) {
    Return<sp<V3_4::ICameraDeviceSession>> session =
        V3_4::ICameraDeviceSession::castFrom(sp<V3_2::ICameraDeviceSession>(), true);
    EXPECT_TRUE(session.isOk());
    EXPECT_EQ(static_cast<sp<V3_4::ICameraDeviceSession>>(session), nullptr);

    Return<sp<V3_4::ICameraDeviceCallback>> callback =
        V3_4::ICameraDeviceCallback::castFrom(sp<V3_2::ICameraDeviceCallback>());
    EXPECT_TRUE(callback.isOk());
    EXPECT_EQ(static_cast<sp<V3_4::ICameraDeviceCallback>>(callback), nullptr);
}

TEST(InterfaceCastTest, TransportFailureOfTheChainIsHandedBackAndLoggedOnlyWhenAsked) {
    // Has to exist before the casts, because it records only lines written during its lifetime.
    LogCapture log;
    sp<V3_2::ICameraDeviceCallback> callback = new UnreachableCallback();

    Return<sp<V3_4::ICameraDeviceCallback>> quiet =
        V3_4::ICameraDeviceCallback::castFrom(callback, /*emitError=*/false);
    EXPECT_FALSE(quiet.isOk());
    EXPECT_EQ(quiet.description(), "callback process died");
    // Converting a failed Return must still be possible and give null.
    EXPECT_EQ(static_cast<sp<V3_4::ICameraDeviceCallback>>(quiet), nullptr);
    // Checked before the second cast, so the count of one further down can only come from that
    // cast.
    EXPECT_TRUE(log.lines().empty());

    Return<sp<V3_4::ICameraDeviceCallback>> loud =
        V3_4::ICameraDeviceCallback::castFrom(callback, /*emitError=*/true);
    EXPECT_FALSE(loud.isOk());
    EXPECT_EQ(log.lines().size(), 1u);

    // The base's descriptor query rides on the same failing chain.
    EXPECT_FALSE(callback->interfaceDescriptor([](const hidl_string&) {}).isOk());
}

// Here the chain query works and merely lacks the 3.4 callback. The return values are dropped
// because only the log matters; the cast table checks the results.
TEST(InterfaceCastTest, MismatchIsLoggedOnlyWhenAsked) {
    LogCapture log;
    sp<V3_2::ICameraDeviceCallback> callback = new CallbackStub32Only();
    V3_4::ICameraDeviceCallback::castFrom(callback, /*emitError=*/false);
    EXPECT_TRUE(log.lines().empty());
    V3_4::ICameraDeviceCallback::castFrom(callback, /*emitError=*/true);
    // The log is not cleared in between, so one line in total means the quiet cast added none.
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
