// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/FakeHalRecords.h"

#include <fcntl.h>

#include <set>

namespace camdev34::test {
namespace {

// Turns the structures a camera client passes to the device into self-contained records, then
// judges calls from those records. recordConfiguration and recordRequest read the argument while
// the call is running, note which pointers were null, and copy metadata and ids by value.
// isMalformed and openAcquireFences look only at the finished record, so they don't follow the
// caller's pointers again. No state is shared between calls.
RecordedBuffer recordBuffer(const camera3_stream_buffer_t& buffer) {
    RecordedBuffer record;
    record.stream = buffer.stream;
    record.buffer = buffer.buffer;
    record.handle = buffer.buffer != nullptr ? *buffer.buffer : nullptr;
    record.status = buffer.status;
    record.acquireFence = buffer.acquire_fence;
    record.hadAcquireFence = buffer.acquire_fence >= 0;
    // Checked now: the fence may be closed (and its number reused) once the call returns.
    record.acquireFenceWasOpen =
        record.hadAcquireFence && fcntl(buffer.acquire_fence, F_GETFD) != -1;
    record.releaseFence = buffer.release_fence;
    return record;
}

RecordedStream recordStream(const camera3_stream_t* stream) {
    RecordedStream record;
    // A null entry still yields a record, whose null pointer field is what isMalformed later looks
    // for. The entry therefore keeps its position in the recorded stream list.
    if (stream == nullptr) {
        return record;
    }
    record.pointer = const_cast<camera3_stream_t*>(stream);
    record.streamType = stream->stream_type;
    record.width = stream->width;
    record.height = stream->height;
    record.format = stream->format;
    record.usage = stream->usage;
    record.dataSpace = stream->data_space;
    record.rotation = stream->rotation;
    record.physicalIdNull = stream->physical_camera_id == nullptr;
    // Constructing a string from a null pointer is undefined, so null is kept as a flag. That also
    // keeps a null id distinguishable from an empty one.
    if (!record.physicalIdNull) {
        record.physicalCameraId = stream->physical_camera_id;
    }
    return record;
}

void recordPhysicalSettings(const camera3_capture_request_t& request, RecordedRequest* record) {
    record->numPhysicalSettings = request.num_physcam_settings;
    // The null flags are stored before the early return below, because isMalformed needs them when
    // a non-zero count comes with a missing array.
    record->physicalIdArrayNull = request.physcam_id == nullptr;
    record->physicalSettingsArrayNull = request.physcam_settings == nullptr;
    record->physicalArraysNull = record->physicalIdArrayNull && record->physicalSettingsArrayNull;
    if (request.num_physcam_settings == 0 || record->physicalIdArrayNull ||
        record->physicalSettingsArrayNull) {
        return;
    }
    for (uint32_t i = 0; i < request.num_physcam_settings; ++i) {
        const char* id = request.physcam_id[i];
        if (id == nullptr) {
            record->physicalIdEntryNull = true;
        }
        // Each pass appends one element to all three vectors, so index i means the same entry in
        // each. Ids {"2", null} with settings {null, well-formed} give ids {"2", ""}, had-settings
        // {false, true} and settings {empty, copy}, with physicalIdEntryNull set.
        record->physicalCameraIds.emplace_back(id != nullptr ? id : "");
        const camera_metadata_t* settings = request.physcam_settings[i];
        record->physicalHadSettings.push_back(settings != nullptr);
        CameraMetadata copy;
        // Null settings count as valid here. The flag is only ever cleared, so one malformed entry
        // marks the whole request whatever follows it.
        if (!copyMetadata(settings, &copy)) {
            record->physicalSettingsValid = false;
        }
        record->physicalSettings.push_back(std::move(copy));
    }
}

}  // namespace

bool copyMetadata(const camera_metadata_t* metadata, CameraMetadata* copy) {
    // Clearing first means that the null and malformed returns leave nothing of an earlier value
    // in the copy.
    copy->clear();
    if (metadata == nullptr) {
        return true;
    }
    // A malformed buffer is not cloned: cloning trusts its sizes.
    if (validate_camera_metadata_structure(metadata, nullptr) != 0) {
        return false;
    }
    *copy = metadata;
    return true;
}

RecordedConfiguration recordConfiguration(const camera3_stream_configuration_t* list) {
    RecordedConfiguration record;
    if (list == nullptr) {
        record.listNull = true;
        return record;
    }
    record.operationMode = list->operation_mode;
    // A null array is an error only when entries were announced: a count of 2 with a null array
    // sets the flag and skips the loop, while a count of 0 leaves it false.
    record.streamsArrayNull = list->num_streams != 0 && list->streams == nullptr;
    if (!record.streamsArrayNull) {
        for (uint32_t i = 0; i < list->num_streams; ++i) {
            record.streams.push_back(recordStream(list->streams[i]));
        }
    }
    record.hadSessionParameters = list->session_parameters != nullptr;
    record.sessionParametersValid =
        copyMetadata(list->session_parameters, &record.sessionParameters);
    return record;
}

RecordedRequest recordRequest(const camera3_capture_request_t* request) {
    RecordedRequest record;
    if (request == nullptr) {
        record.requestNull = true;
        return record;
    }
    record.frameNumber = request->frame_number;
    record.hadSettings = request->settings != nullptr;
    record.settingsPointer = request->settings;
    record.settingsValid = copyMetadata(request->settings, &record.settings);
    record.inputPointer = request->input_buffer;
    if (request->input_buffer != nullptr) {
        record.input = recordBuffer(*request->input_buffer);
    }
    record.outputArrayNull = request->num_output_buffers != 0 && request->output_buffers == nullptr;
    if (!record.outputArrayNull) {
        for (uint32_t i = 0; i < request->num_output_buffers; ++i) {
            record.outputs.push_back(recordBuffer(request->output_buffers[i]));
        }
    }
    recordPhysicalSettings(*request, &record);
    return record;
}

// An empty stream list passes this check, since only null pointers and bad session parameters are
// looked at.
bool isMalformed(const RecordedConfiguration& configuration) {
    if (configuration.listNull || configuration.streamsArrayNull ||
        !configuration.sessionParametersValid) {
        return true;
    }
    for (const RecordedStream& stream : configuration.streams) {
        if (stream.pointer == nullptr) {
            return true;
        }
    }
    return false;
}

bool isMalformed(const RecordedRequest& request) {
    if (request.requestNull || request.outputArrayNull || !request.settingsValid) {
        return true;
    }
    // Without physical settings both arrays may be null, so their flags must not be consulted.
    if (request.numPhysicalSettings == 0) {
        return false;
    }
    return request.physicalIdArrayNull || request.physicalSettingsArrayNull ||
           request.physicalIdEntryNull || !request.physicalSettingsValid;
}

// The set drops repeats and sorts: open fences 7, 5, 7 on the outputs and 5 on the input give {5,
// 7}. A fence shared by several buffers is thus listed once, which matters to a caller that closes
// each one.
std::vector<int> openAcquireFences(const RecordedRequest& request) {
    std::set<int> fences;
    auto collect = [&fences](const RecordedBuffer& buffer) {
        if (buffer.acquireFenceWasOpen) {
            fences.insert(buffer.acquireFence);
        }
    };
    for (const RecordedBuffer& buffer : request.outputs) {
        collect(buffer);
    }
    if (request.input) {
        collect(*request.input);
    }
    return std::vector<int>(fences.begin(), fences.end());
}

}  // namespace camdev34::test
