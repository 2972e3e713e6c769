#pragma once

// The bounded value-tree reader lives in the helper framework, whose stored credentials read
// through it too; the application keeps using it under these names.

#include <zel/zel_bounded_value_tree_reader.h>

using zel::readBoundedValueTree;
using zel::readBoundedValueTreeKeepingPart;
using zel::readStoredInt;
using zel::ValueTreeReadLimits;
