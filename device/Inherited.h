// SPDX-License-Identifier: Apache-2.0
#pragma once

// The device layer's one door to the version 3.2 and 3.3 device and session it extends.
#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/CameraDeviceSession_3_3.h"
#include "inherited/CameraDevice_3_2.h"
#include "inherited/Conversions.h"
#include "inherited/ResultBatcher.h"
#include "inherited/SessionForwarders.h"
#include "inherited/SessionObserver.h"
#include "inherited/SessionRecords.h"
