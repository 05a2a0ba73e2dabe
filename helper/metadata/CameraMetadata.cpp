#include "helper/metadata/CameraMetadata.h"
