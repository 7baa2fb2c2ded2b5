// The card reader reads outside bytes through the shared bounds-checked reader.
#pragma once

#include "platform/byte_reader.h"

using SpanReader = CByteReader;
