#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace zel
{

/**
    Caps on a value tree read from bytes that may be damaged or written by someone hostile.

    juce::ValueTree::readFromStream trusts the counts it reads: a garbled count makes it reserve
    or loop over billions of entries. A reader that stays within these caps refuses such input
    instead, so a broken file or a misbehaving peer costs no more than the bytes it holds.
*/
struct ValueTreeReadLimits
{
    /** Deepest nesting of trees, and of arrays inside property values, that is followed. */
    int maxDepth = 16;

    /** Most properties one tree may carry. */
    int maxPropertiesPerTree = 256;

    /** Most children one tree may carry. */
    int maxChildrenPerTree = 256;

    /** Most trees, properties and array elements in the whole result, counted together. */
    int maxItems = 4096;
};

/**
    Reads one tree in juce::ValueTree's binary stream form from size bytes at data.

    On success tree holds the result and bytesUsed the number of bytes it took; whatever follows
    them is not looked at. An empty type name gives an invalid tree, as readFromStream does, but
    only for the outermost tree. Fails, leaving tree and bytesUsed untouched, when the bytes are
    truncated, break one of the limits, hold a non-finite double, text that is not strict UTF-8
    or a property named twice in one tree.

    Nothing is allocated beyond what the bytes present can justify, and the work is bounded by
    their size, so any input returns promptly. Safe to call on any thread.
*/
juce::Result readBoundedValueTree (const void* data, size_t size, const ValueTreeReadLimits& limits,
                                   juce::ValueTree& tree, size_t& bytesUsed);

/**
    Reads as readBoundedValueTree() does, but a failed read keeps what came whole before the
    damage, for files whose front part is worth having (a list cut short by a crash): each tree
    whose type and properties were read whole stays, with the children it had read whole, and
    nothing after the damage is read. tree is invalid when not even the outermost tree's type and
    properties came whole. The result tells whether the whole tree was read.
*/
juce::Result readBoundedValueTreeKeepingPart (const void* data, size_t size,
                                              const ValueTreeReadLimits& limits, juce::ValueTree& tree);

/**
    A number read from a decoded tree as an int: any numeric type, as juce::var's conversion
    takes, but out-of-range values are clamped to int's range instead of converting with
    undefined behaviour, a non-finite one reads as 0, and text is not parsed (it reads as 0).
    Decoded bytes may hold anything, so stored numbers are read through this.
*/
int readStoredInt (const juce::var& value);

} // namespace zel
