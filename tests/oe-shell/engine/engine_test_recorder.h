/*
 * Collects dispatched events and processed MIDI in two vectors whose capacity is reserved at
 * construction, so tests can compare or count them afterwards.
 */
#pragma once

#include <engine/script_runtime.h>

#include <vector>

namespace engine_test
{
/** Records what an instrument's script runtime hands to its scripts. */
struct RuntimeRecorder : OndrelEngine::ScriptRuntime::Listener
{
    struct Midi
    {
        int status, data1, data2;
        float offset;
    };

    struct Event
    {
        int kind, first, second;
    };

    // Recording stops silently at the reserved capacity, because one more push would reallocate.
    // Only the first two parameters are kept.
    void eventDispatched (const OndrelEngine::ScriptEvent& event) override
    {
        if (events.size() < events.capacity())
            events.push_back ({event.kind, event.parameters[0], event.parameters[1]});
    }

    void midiProcessed (int status, int data1, int data2, float offset) override
    {
        if (midi.size() < midi.capacity())
            midi.push_back ({status, data1, data2, offset});
    }

    // The status is compared whole, channel included: a note-on recorded as 0x91 does not count
    // for 0x90.
    int countMidi (int status, int data1) const
    {
        int count = 0;

        for (const auto& message : midi)
            count += message.status == status && message.data1 == data1 ? 1 : 0;

        return count;
    }

    // Counts by kind alone, whatever the parameters were.
    int countEvents (int kind) const
    {
        int count = 0;

        for (const auto& event : events)
            count += event.kind == kind ? 1 : 0;

        return count;
    }

    // Reserved up front, so that recording allocates nothing on the audio path.
    RuntimeRecorder()
    {
        midi.reserve (4096);
        events.reserve (4096);
    }

    std::vector<Midi> midi;
    std::vector<Event> events;
};
} // namespace engine_test
