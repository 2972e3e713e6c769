#pragma once

// The bounded JSON reader lives in the helper framework beside the bounded XML reader; the
// application uses it under these names.

#include <zel/zel_bounded_json_reader.h>

using zel::checkJsonWithinLimits;
using zel::JsonReadLimits;
using zel::readBoundedJson;
using zel::readTextWithinSize;
