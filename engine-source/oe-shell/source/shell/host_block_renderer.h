#pragma once

#include <engine/audio_bus.h>
#include <engine/engine_context.h>

#include <algorithm>
#include <cstdint>

//==============================================================================
/**
    Plays one host block through an engine instance, without latency: the block is cut into
    slices of at most one engine block, and each MIDI event reaches the engine once everything
    before its frame has been rendered, so that it sounds at its frame.

    The instance's first output bus lies on the host's channel buffers: before each slice its
    channel pointers are moved to the slice's first frame, so the engine writes straight into the
    host's buffers and nothing is copied.

    Free of JUCE and of the engine's concrete type so that it can be tested on its own; the
    engine needs getEngineContext(), render (offset, frames), advance (frames) and
    sendMidiEvent (status, data1, data2, offset), as OndrelEngine::OEPub has them. MIDI events
    are anything iterable whose items have data, numBytes and samplePosition (JUCE's
    MidiMessageMetadata has), in time order.

    Audio thread: allocates nothing and takes no lock.
*/
struct HostBlockRenderer
{
    /** The longest slice handed to the engine at once. */
    static constexpr int maxSliceFrames = OndrelEngine::EngineContext::engineBlockSize;

    /** Points the instance's first output bus at frame offset of the host's channels; the host
        has a channel for every channel of that bus. Nothing without a bus. */
    template <typename Engine>
    static void pointBusAt (Engine& engine, float* const* hostChannels, int offset) noexcept
    {
        auto& context = engine.getEngineContext();

        if (context.numOutputBuses < 1 || context.outputBuses == nullptr)
            return;

        auto& bus = context.outputBuses[0];

        for (int channel = 0; channel < bus.channels; ++channel)
            bus.channelPointers[channel] = hostChannels[channel] + offset;
    }

    /** Renders numFrames frames into the host's channels with the block's MIDI events. An event
        before the block's start counts as at its start, one past its end as at its end. */
    template <typename Engine, typename MidiEvents>
    static void render (Engine& engine, float* const* hostChannels, int numFrames,
                        const MidiEvents& events) noexcept
    {
        int rendered = 0;

        const auto renderUpTo = [&] (int end)
        {
            while (rendered < end)
            {
                const int frames = std::min (maxSliceFrames, end - rendered);
                pointBusAt (engine, hostChannels, rendered);
                engine.render (0, frames);
                engine.advance (frames);
                rendered += frames;
            }
        };

        for (const auto& event : events)
        {
            if (!isForTheEngine (event.data, event.numBytes))
                continue;

            renderUpTo (std::clamp (static_cast<int> (event.samplePosition), 0, numFrames));

            const auto byte = [&] (int index)
            { return index < event.numBytes ? static_cast<int> (event.data[index]) : 0; };
            engine.sendMidiEvent (byte (0), byte (1), byte (2), 0.0f);
        }

        renderUpTo (numFrames);
    }

    /** The engine takes short messages: a status byte with at most two data bytes. System
        exclusive messages are not for it. */
    static bool isForTheEngine (const uint8_t* data, int numBytes) noexcept
    {
        return data != nullptr && numBytes >= 1 && numBytes <= 3 && data[0] >= 0x80 && data[0] != 0xf0 &&
               data[0] != 0xf7;
    }
};
