#pragma once

#include <juce_core/juce_core.h>

namespace elektron::midi_rpc
{
/** The answer of every synchronous device operation. */
struct RpcResult
{
    bool success = false;

    /** Empty on success; otherwise "Aborted due to thread exit", "Connection failed",
        "Malformed reply from device", "Device failed with operation" or the text of a
        transfer's failure, which may be empty: judge a result by success alone.
    */
    juce::String errorMessage;
};
} // namespace elektron::midi_rpc
