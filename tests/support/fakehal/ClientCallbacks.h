// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "helper/module/legacy_camera_hal.h"

namespace camdev34::test {

/** What a ClientCallbacks block received, in arrival order. */
struct ClientEvent {
    bool isResult = false;
    // Set for both kinds of event: from the result itself, or from the shutter or error part of
    // the message.
    uint32_t frameNumber = 0;
    camera3_notify_msg_t message = {};
    uint32_t numOutputBuffers = 0;
    bool hadInputBuffer = false;
    // Only the address the device passed; the metadata is not copied. Compare it, but don't read
    // through it once the callback has returned.
    const camera_metadata_t* metadata = nullptr;
    uint32_t partialResult = 0;
    std::thread::id thread;
};

/** The client's side of a legacy device: a callback block that records what it is sent. */
struct ClientCallbacks : camera3_callback_ops_t {
    ClientCallbacks() : camera3_callback_ops_t{&sResult, &sNotify} {}

    // Returns a copy made under the lock, so a test can inspect it while another thread is still
    // delivering.
    std::vector<ClientEvent> received() const {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }

private:
    static ClientCallbacks* self(const camera3_callback_ops_t* ops) {
        // The cast down holds because the device gets the base part of a ClientCallbacks; a bare
        // camera3_callback_ops_t must not reach these functions.
        return static_cast<ClientCallbacks*>(const_cast<camera3_callback_ops_t*>(ops));
    }
    static void sResult(const camera3_callback_ops_t* ops, const camera3_capture_result_t* result) {
        ClientEvent event;
        event.isResult = true;
        event.frameNumber = result->frame_number;
        event.numOutputBuffers = result->num_output_buffers;
        event.hadInputBuffer = result->input_buffer != nullptr;
        event.metadata = result->result;
        event.partialResult = result->partial_result;
        self(ops)->add(event);
    }
    static void sNotify(const camera3_callback_ops_t* ops, const camera3_notify_msg_t* msg) {
        ClientEvent event;
        event.message = *msg;
        // The message body is a union, so the type picks the member to read.
        event.frameNumber = msg->type == CAMERA3_MSG_SHUTTER ? msg->message.shutter.frame_number
                                                             : msg->message.error.frame_number;
        self(ops)->add(event);
    }
    void add(ClientEvent event) {
        // Runs on the sender's thread, which is how tests learn where a callback came from.
        event.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }

    mutable std::mutex lock;
    std::vector<ClientEvent> events;
};

}  // namespace camdev34::test
