#pragma once

#include "module_test_kit.h"

#include <engine/containers/group.h>
#include <engine/script_runtime.h>
#include <engine/voice/play_host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace per_voice_rig
{
using namespace OndrelEngine;

/** The instrument a group plays in, as far as per-voice modules see it: FX buses and outputs
    that "Output" codes name (as the instrument resolves them), the master gain, and the
    controllers that modules set, recorded. */
struct RecordingHost final : PlayHost
{
    RecordingHost (int fxBusCount, int outputCount, int busChannels = 2)
    {
        for (int i = 0; i < fxBusCount; ++i)
            fxBuses.push_back (std::make_unique<module_kit::TestBus> (busChannels));

        for (int i = 0; i < outputCount; ++i)
            outputs.push_back (std::make_unique<module_kit::TestBus> (busChannels));
    }

    const int32_t* getConditionState() const noexcept override { return conditions; }
    Mapping* getMapping (int32_t number) noexcept override
    {
        return number >= 1 && number <= static_cast<int32_t> (mappings.size())
                   ? mappings[static_cast<size_t> (number - 1)]
                   : nullptr;
    }

    AudioBus* findOutputBus (int32_t output, bool& isFxBus) noexcept override
    {
        isFxBus = output < 0 && -static_cast<int64_t> (output) <= static_cast<int64_t> (fxBuses.size());

        if (isFxBus)
            return &fxBuses[static_cast<size_t> (-output - 1)]->bus;

        if (outputs.empty())
            return nullptr;

        const bool named = output >= 1 && output <= static_cast<int32_t> (outputs.size());
        return &outputs[named ? static_cast<size_t> (output - 1) : 0]->bus;
    }

    float getMasterGain() const noexcept override { return masterGain; }
    float getTuneOctaves() const noexcept override { return 0.0f; }
    int32_t getInstrumentVersion() const noexcept override { return 0; }
    void eventVoicesEnded (ScriptEvent&, bool) noexcept override {}

    void setControllerValue (int32_t controller, float value) noexcept override
    {
        if (controllerWrites.size() < controllerWrites.capacity())
            controllerWrites.emplace_back (controller, value);
    }

    /** Clears what the buses and outputs received. */
    void clearBuses()
    {
        for (auto* list : {&fxBuses, &outputs})
            for (auto& bus : *list)
            {
                for (int c = 0; c < bus->bus.channels; ++c)
                    std::fill_n (bus->bus.channelPointers[c], EngineContext::engineBlockSize, 0.0f);

                bus->bus.usedMask = 0;
            }
    }

    int32_t conditions[conditionStateSize]{};
    /** The stand-alone mappings, numbered from 1. */
    std::vector<Mapping*> mappings;
    std::vector<std::unique_ptr<module_kit::TestBus>> fxBuses, outputs;
    float masterGain = 1.0f;
    /** (controller, value) in order; room for 4096 without allocating while rendering. */
    std::vector<std::pair<int32_t, float>> controllerWrites = []
    {
        std::vector<std::pair<int32_t, float>> writes;
        writes.reserve (4096);
        return writes;
    }();
};

/** A test context with a group prepared in it, playing into a RecordingHost. */
struct Rig
{
    explicit Rig (double sampleRate = 48000.0, int fxBusCount = 0, int outputCount = 0, int busChannels = 2)
        : context (sampleRate), host (fxBusCount, outputCount, busChannels),
          group (std::make_unique<Group> (nullptr))
    {
        group->prepare (context.context, &host);
    }

    module_kit::TestContext context;
    RecordingHost host;
    std::unique_ptr<Group> group;
};

/** One voice of the rig's group with a note event and an arena, as a pool's voice has. */
struct RigVoice
{
    explicit RigVoice (Rig& rigToUse, int key = 60, int arenaBytes = 65536)
        : rig (rigToUse), voice (std::make_unique<Voice>()), work (std::make_unique<VoiceWorkBuffers>()),
          arena (static_cast<size_t> (std::max (arenaBytes, 0)))
    {
        voice->group = rig.group.get();
        voice->event = &event;
        voice->key = key;
        event.note = key;
        event.value = 100;
        voice->arena = arena.empty() ? nullptr : arena.data();
        voice->arenaCapacity = static_cast<int32_t> (arena.size());
        voice->controls.gain = 1.0f;
        voice->controls.pan = 0.5f;
    }

    /** Prepares the module in the rig's context and starts it on this voice. */
    void start (Filter& filter)
    {
        filter.prepare (rig.context.context, 1, 1, 1);
        voice->arenaUsed = 0;
        filter.startVoice (state, *voice, rig.context.context.samplePeriod);
    }

    /** Puts frames of input from offset into the work buffers and runs one block; returns the
        channel count the module leaves. */
    int process (Filter& filter, const std::vector<std::vector<float>>& input, int offset, int frames)
    {
        int channels = static_cast<int> (input.size());

        for (int c = 0; c < channels; ++c)
            std::memcpy (work->channels[c], input[static_cast<size_t> (c)].data() + offset,
                         sizeof (float) * static_cast<size_t> (frames));

        filter.processVoice (state, *work, frames, channels);
        return channels;
    }

    /** The modulation sum of target `index` in the voice's state (null when none). */
    float* sum (Filter& filter, int index) { return filter.getModulationDestination (state, index); }

    Rig& rig;
    ScriptEvent event;
    std::unique_ptr<Voice> voice;
    std::unique_ptr<VoiceWorkBuffers> work;
    std::vector<uint8_t> arena;
    void* state = nullptr;
};

/** What a run through a RigVoice gave: all eight work channels as the module left them,
    channel-major, and the channel count of the last block. */
struct Run
{
    std::vector<std::vector<float>> output;
    int channels = 0;
};

/** Starts the module on a new voice of the rig and runs the input through it in blocks of the
    context's block size; `beforeBlock` (when given) runs before each block with its offset. */
template <typename BeforeBlock>
Run run (Filter& filter, Rig& rig, const std::vector<std::vector<float>>& input, BeforeBlock beforeBlock,
         int key = 60)
{
    RigVoice voice (rig, key);
    voice.start (filter);
    const int frames = static_cast<int> (input.front().size());
    Run result;
    result.output.assign (VoiceWorkBuffers::maxChannels,
                          std::vector<float> (static_cast<size_t> (frames), 0.0f));

    for (int offset = 0; offset < frames; offset += rig.context.context.blockSize)
    {
        const int block = std::min (rig.context.context.blockSize, frames - offset);
        beforeBlock (voice, offset);
        result.channels = voice.process (filter, input, offset, block);

        for (int c = 0; c < VoiceWorkBuffers::maxChannels; ++c)
            std::memcpy (result.output[static_cast<size_t> (c)].data() + offset, voice.work->channels[c],
                         sizeof (float) * static_cast<size_t> (block));
    }

    filter.endVoice (voice.state);
    return result;
}

inline Run run (Filter& filter, Rig& rig, const std::vector<std::vector<float>>& input, int key = 60)
{
    return run (
        filter, rig, input, [] (RigVoice&, int) {}, key);
}

/** A module of a registered type with rows set by their texts ("Mode=Pan"); fails the test when
    a row is unknown. */
inline std::unique_ptr<Filter> makeFilter (const char* type, const std::vector<std::string>& rows = {})
{
    std::unique_ptr<Filter> filter (dynamic_cast<Filter*> (Module::create (type, nullptr)));
    std::string error;

    if (filter != nullptr && !module_kit::setRows (*filter, rows, error))
        ADD_FAILURE() << type << ": " << error;

    return filter;
}

/** Constant channels of `frames` samples. */
inline std::vector<std::vector<float>> constant (std::vector<float> values, int frames)
{
    std::vector<std::vector<float>> channels;

    for (float value : values)
        channels.emplace_back (static_cast<size_t> (frames), value);

    return channels;
}

/** The amplitude of the frequency `hz` in samples [from, from + count) (a single-bin DFT). */
inline double amplitudeAt (const std::vector<float>& samples, double hz, double sampleRate, size_t from,
                           size_t count)
{
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double> (i) / sampleRate;
        re += samples[from + i] * std::cos (phase);
        im += samples[from + i] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (count);
}
} // namespace per_voice_rig
