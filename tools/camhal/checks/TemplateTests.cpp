// SPDX-License-Identifier: Apache-2.0
// The Templates family of the conformance suite: the default request settings each camera
// builds for the standard templates, asked for through an open session as a framework asks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/checks/Suite.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;

// The standard templates and the capture intent each one carries.
struct TemplateKind {
    // The number given to defaultSettings(); requiredTemplates() names templates by the same
    // numbers, so the two must stay in step.
    uint32_t type;
    const char* name;
    // The single byte that checkCarryTheirIntent() expects under ANDROID_CONTROL_CAPTURE_INTENT.
    uint8_t intent;
};

// Templates are asked for in this order, and each BuiltTemplate points at its row here, which is
// why the table has to outlive them.
constexpr TemplateKind kTemplates[] = {
    {1, "PREVIEW", ANDROID_CONTROL_CAPTURE_INTENT_PREVIEW},
    {2, "STILL_CAPTURE", ANDROID_CONTROL_CAPTURE_INTENT_STILL_CAPTURE},
    {3, "VIDEO_RECORD", ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_RECORD},
    {4, "VIDEO_SNAPSHOT", ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_SNAPSHOT},
    {5, "ZERO_SHUTTER_LAG", ANDROID_CONTROL_CAPTURE_INTENT_ZERO_SHUTTER_LAG},
    {6, "MANUAL", ANDROID_CONTROL_CAPTURE_INTENT_MANUAL},
};

// An overload beside the shared templateText(uint32_t): this one gives "template PREVIEW (1)",
// with the number a maintainer can look up.
std::string templateText(const TemplateKind& kind) {
    return std::string("template ") + kind.name + " (" + std::to_string(kind.type) + ")";
}

// One template as the camera answered it.
struct BuiltTemplate {
    // Points into kTemplates, so it is neither owned nor null.
    const TemplateKind* kind;
    // Whether a refusal is a breach: a template that is not required may be refused.
    bool required;
    Status status;
    // Read only when status is OK.
    CameraMetadata settings;
};

// Read access to a container's buffer for a scope.
class LockedMetadata {
public:
    // Keeps a reference, so the container must outlive this object. While the lock is held the
    // container refuses changes, which keeps the raw buffer valid for reading.
    explicit LockedMetadata(const CameraMetadata& metadata)
        : owner(metadata), buffer(metadata.getAndLock()) {}
    // The container expects back the same buffer it handed out.
    ~LockedMetadata() { owner.unlock(buffer); }
    // A copy would unlock the same buffer a second time.
    LockedMetadata(const LockedMetadata&) = delete;
    LockedMetadata& operator=(const LockedMetadata&) = delete;
    const camera_metadata_t* get() const { return buffer; }

private:
    const CameraMetadata& owner;
    const camera_metadata_t* buffer;
};

// The templates a camera must build: the four everyday ones with BACKWARD_COMPATIBLE, zero
// shutter lag with either reprocessing capability, manual with MANUAL_SENSOR.
std::set<uint32_t> requiredTemplates(const camera_metadata_t* chars) {
    std::set<uint32_t> required;
    // The groups add up: BACKWARD_COMPATIBLE with MANUAL_SENSOR requires {1, 2, 3, 4, 6}, and a
    // camera with none of these capabilities gets an empty set.
    if (hasCapability(chars, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE)) {
        required.insert({1, 2, 3, 4});
    }
    if (hasCapability(chars, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_PRIVATE_REPROCESSING) ||
        hasCapability(chars, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_YUV_REPROCESSING)) {
        required.insert(5);
    }
    if (hasCapability(chars, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MANUAL_SENSOR)) {
        required.insert(6);
    }
    return required;
}

/**
 * Opens a session and asks it for every standard template, then closes it. False after fail()
 * or skip() when there is nothing to check: the characteristics cannot be read, the session
 * does not open, or (with skipWithoutRequired) the camera is required to build no template.
 */
bool buildTemplates(TestContext& test, bool skipWithoutRequired,
                    std::vector<BuiltTemplate>* built) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return false;
    }
    const std::set<uint32_t> required = requiredTemplates(chars);
    // Callers that pass false go on even when nothing is required, since a template the camera
    // builds of its own accord can still be checked.
    if (required.empty() && skipWithoutRequired) {
        test.skip("camera " + test.cameraId() +
                  " advertises none of BACKWARD_COMPATIBLE, PRIVATE_REPROCESSING, "
                  "YUV_REPROCESSING and MANUAL_SENSOR, so no template is required of it");
        return false;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr) {
        return false;
    }
    // A refusal does not stop the loop, so built gets one entry for each row of kTemplates. The
    // loop variable must stay a reference, because its address is kept in the answer.
    for (const TemplateKind& kind : kTemplates) {
        BuiltTemplate answer{&kind, required.count(kind.type) > 0, Status::OK, {}};
        answer.status = session->client->defaultSettings(kind.type, &answer.settings);
        built->push_back(std::move(answer));
    }
    // The session closes as it goes out of scope here, before the caller looks at the settings,
    // which live on in built.
    return true;
}

std::string refusal(const BuiltTemplate& built) {
    // INTERNAL_ERROR covers two cases, the camera's own refusal and metadata that could not be
    // used, so the text names both.
    return "constructDefaultRequestSettings answers " + statusText(built.status) +
           (built.status == Status::INTERNAL_ERROR ? " (or metadata that is empty or malformed)"
                                                   : "");
}

void checkRequiredTemplatesBuild(TestContext& test) {
    std::vector<BuiltTemplate> built;
    // Passing true makes a camera with no required template a skip, not a pass with nothing
    // checked.
    if (!buildTemplates(test, true, &built)) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    for (const BuiltTemplate& answer : built) {
        if (!answer.required) {
            continue;
        }
        const std::string where = camera + ": " + templateText(*answer.kind);
        if (answer.status != Status::OK) {
            test.fail(where + " does not build: " + refusal(answer));
            continue;
        }
        // Entries are read by index from the raw buffer, so the lock is held until this template
        // is done.
        LockedMetadata settings(answer.settings);
        const size_t count = get_camera_metadata_entry_count(settings.get());
        for (size_t i = 0; i < count; ++i) {
            camera_metadata_ro_entry_t entry = {};
            if (get_camera_metadata_ro_entry(settings.get(), i, &entry) != 0) {
                test.fail(where + ": entry " + std::to_string(i) + " of " + std::to_string(count) +
                          " cannot be read");
                // One unreadable entry does not end the walk; the entries after it are still
                // checked.
                continue;
            }
            // The buffer is passed along so that a vendor tag is looked up with the vendor id
            // stored in it. A negative answer means an unknown tag; otherwise the declared type
            // must equal the stored one, so a tag declared int32 (1) but stored as byte (0) fails.
            const int type = get_local_camera_metadata_tag_type(entry.tag, settings.get());
            if (type < 0) {
                test.fail(where + " holds " + tagText(entry.tag) +
                          ", a tag neither the metadata library nor the vendor tags know");
            } else if (type != entry.type) {
                test.fail(where + " holds " + tagText(entry.tag) + " as type " +
                          std::to_string(entry.type) + "; the tag's type is " +
                          std::to_string(type));
            }
        }
    }
}

void checkCarryTheirIntent(TestContext& test) {
    std::vector<BuiltTemplate> built;
    // Passing false has optional templates examined too, even on a camera that is required to
    // build none.
    if (!buildTemplates(test, false, &built)) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    // Set by the first template that builds; it tells a camera whose intents were compared from
    // one that refused every template.
    bool checked = false;
    for (const BuiltTemplate& answer : built) {
        const std::string where = camera + ": " + templateText(*answer.kind);
        if (answer.status != Status::OK) {
            // A template the camera need not build may be refused; one it must build cannot be
            // vouched for.
            if (answer.required) {
                test.fail(where + " does not build (" + refusal(answer) +
                          "), so its capture intent cannot be checked");
            }
            continue;
        }
        checked = true;
        // An absent tag comes back with a count of 0. The tests below go from count to type to
        // value, because data is a union and u8[0] means something only for a byte entry that
        // holds a value.
        const camera_metadata_ro_entry_t entry =
            answer.settings.find(ANDROID_CONTROL_CAPTURE_INTENT);
        if (entry.count == 0) {
            test.fail(where + " has no " + tagText(ANDROID_CONTROL_CAPTURE_INTENT) + "; expected " +
                      std::to_string(answer.kind->intent));
        } else if (entry.type != TYPE_BYTE || entry.count != 1) {
            test.fail(where + ": " + tagText(ANDROID_CONTROL_CAPTURE_INTENT) + " holds " +
                      std::to_string(entry.count) + " values of type " +
                      std::to_string(entry.type) + ", not one byte");
        } else if (entry.data.u8[0] != answer.kind->intent) {
            test.fail(where + ": " + tagText(ANDROID_CONTROL_CAPTURE_INTENT) + " is " +
                      std::to_string(entry.data.u8[0]) + ", expected " +
                      std::to_string(answer.kind->intent));
        }
    }
    // When a required template was refused, the failure is already recorded and a skip would add
    // nothing.
    if (!checked && !test.failed()) {
        test.skip(camera + " builds no template and is required to build none");
    }
}

void checkOnlyRequestKeys(TestContext& test) {
    std::vector<BuiltTemplate> built;
    if (!buildTemplates(test, false, &built)) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    const std::string list = tagText(ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS);
    // buildTemplates() has returned true only after usableCharacteristics() gave a non-null
    // answer, so the characteristics are asked for again here without a check of their own.
    const camera_metadata_t* chars = test.characteristics();
    camera_metadata_ro_entry_t keys = {};
    // The type is looked at only when the lookup succeeded, which it reports as 0.
    const bool listed =
        find_camera_metadata_ro_entry(chars, ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, &keys) == 0 &&
        keys.type == TYPE_INT32;
    std::set<uint32_t> requestKeys;
    // Having listed in the condition keeps a list of another type from being read as int32.
    for (size_t i = 0; listed && i < keys.count; ++i) {
        // The list stores tags as int32, so a vendor tag such as 0x80000009 appears as
        // -2147483639; the cast restores the value that entry.tag is compared with.
        requestKeys.insert(static_cast<uint32_t>(keys.data.i32[i]));
    }
    bool checked = false;
    for (const BuiltTemplate& answer : built) {
        // Even a required template is passed over when refused, as the family's other two tests
        // report that.
        if (answer.status != Status::OK) {
            continue;
        }
        // Looked at only once a template has built, so a camera that builds none is skipped and
        // not failed for its list. One failure is enough, since each further template would repeat
        // the same cause.
        if (!listed) {
            test.fail(camera + ": " + list + " is absent or not int32, so no key of " +
                      templateText(*answer.kind) + " is a request key");
            return;
        }
        checked = true;
        const std::string where = camera + ": " + templateText(*answer.kind);
        LockedMetadata settings(answer.settings);
        const size_t count = get_camera_metadata_entry_count(settings.get());
        for (size_t i = 0; i < count; ++i) {
            camera_metadata_ro_entry_t entry = {};
            if (get_camera_metadata_ro_entry(settings.get(), i, &entry) != 0) {
                test.fail(where + ": entry " + std::to_string(i) + " of " + std::to_string(count) +
                          " cannot be read");
            } else if (requestKeys.count(entry.tag) == 0) {
                // Each unlisted key is a failure of its own, so one run names them all.
                test.fail(where + " holds " + tagText(entry.tag) + ", which " + list +
                          " does not list");
            }
        }
    }
    // A missing list has already returned above, so this is reached with checked false only when
    // every template was refused.
    if (!checked) {
        test.skip(camera + " builds no template");
    }
}

}  // namespace

std::vector<TestCase> templateTests() {
    // Every test of the family runs per camera; the sessions it opens capture nothing.
    auto test = [](const char* name, const char* ensures, const char* catches,
                   void (*body)(TestContext&)) {
        // True makes the test run once for each camera, under a name such as
        // "Templates.CarryTheirIntent/0"; the empty braces are its frame rules, of which it lists
        // none.
        return TestCase{"Templates", name, ensures, catches, true, {}, body};
    };
    return {
        test("RequiredTemplatesBuild",
             "every template the camera must support builds well-formed metadata of known "
             "tags: PREVIEW, STILL_CAPTURE, VIDEO_RECORD and VIDEO_SNAPSHOT with "
             "BACKWARD_COMPATIBLE, ZERO_SHUTTER_LAG with PRIVATE or YUV_REPROCESSING, "
             "MANUAL with MANUAL_SENSOR; skipped for a camera with none of these",
             "camera 0: template VIDEO_SNAPSHOT (4) does not build: "
             "constructDefaultRequestSettings answers ILLEGAL_ARGUMENT",
             checkRequiredTemplatesBuild),
        test("CarryTheirIntent",
             "every template that builds carries android.control.captureIntent matching "
             "it (PREVIEW 1 ... MANUAL 6); a required template that does not build fails "
             "too, one not required may be refused",
             "camera 0: template VIDEO_RECORD (3): android.control.captureIntent "
             "(0x10001) is 1, expected 3",
             checkCarryTheirIntent),
        test("OnlyRequestKeys",
             "every key of every template that builds is listed in "
             "android.request.availableRequestKeys",
             "camera 1: template PREVIEW (1) holds android.sensor.frameDuration "
             "(0xe0001), which android.request.availableRequestKeys (0xc000d) does not "
             "list",
             checkOnlyRequestKeys),
    };
}

}  // namespace camhal
