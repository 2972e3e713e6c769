#pragma once

// A voice of a group that plays in a small instrument stand-in holding wavetables, as the engine
// gives it to the synthesis oscillators: an arena, the voice's pitch (octaves from middle C) and
// the frame clock moving with each block.

#include <engine/containers/group.h>
#include <engine/containers/wavetable.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace oscillator_test
{
class WavetableHost final : public OndrelEngine::PlayHost
{
public:
    const int32_t* getConditionState() const noexcept override { return conditions; }
    OndrelEngine::Mapping* getMapping (int32_t) noexcept override { return nullptr; }
    OndrelEngine::AudioBus* findOutputBus (int32_t, bool& isFxBus) noexcept override
    {
        isFxBus = false;
        return nullptr;
    }
    float getMasterGain() const noexcept override { return 1.0f; }
    float getTuneOctaves() const noexcept override { return 0.0f; }
    int32_t getInstrumentVersion() const noexcept override { return 2 << 24; }
    void eventVoicesEnded (OndrelEngine::ScriptEvent&, bool) noexcept override {}
    void setControllerValue (int32_t, float) noexcept override {}

    /** Answers by the index checked against the list only, as the instrument's list does. */
    OndrelEngine::Wavetable* getWavetable (int32_t index) noexcept override
    {
        return index >= 0 && index < static_cast<int32_t> (wavetables.size())
                   ? wavetables[static_cast<size_t> (index)].get()
                   : nullptr;
    }

    /** A wavetable of the given waves' harmonics (real parts, harmonic 1 first), built. */
    OndrelEngine::Wavetable& add (const std::vector<std::vector<int32_t>>& waves = {})
    {
        auto table = std::make_unique<OndrelEngine::Wavetable> (nullptr);

        if (!waves.empty())
        {
            const auto harmonics = static_cast<int32_t> (waves.front().size());
            const auto count = static_cast<int32_t> (waves.size());
            set (*table, 0, harmonics);
            set (*table, 1, count);

            for (int32_t m = 0; m < count; ++m)
                for (int32_t k = 0; k < harmonics; ++k)
                    set (*table, 2 + m * harmonics + k,
                         waves[static_cast<size_t> (m)][static_cast<size_t> (k)] & 0xffff);
        }

        table->build (nullptr);
        wavetables.push_back (std::move (table));
        return *wavetables.back();
    }

    static void set (OndrelEngine::Wavetable& table, int32_t slot, int32_t value)
    {
        table.setParameter (OndrelEngine::Wavetable::wavesRow, {&value, slot});
    }

    int32_t conditions[conditionStateSize] = {};
    std::vector<std::unique_ptr<OndrelEngine::Wavetable>> wavetables;
};

struct OscillatorVoice
{
    explicit OscillatorVoice (double rate = 48000.0)
    {
        context.sampleRate = static_cast<float> (rate);
        context.samplePeriod = static_cast<float> (1.0 / rate);
        group.playHost = &host;
        voice.group = &group;
        voice.arena = arena.data();
        voice.arenaCapacity = static_cast<int32_t> (arena.size());
    }

    /** Prepares the oscillator and starts the voice at `pitch`. */
    void start (OndrelEngine::Filter& filter, float pitch = 0.0f)
    {
        osc = &filter;
        filter.prepare (context, 1, 1, 1);
        restart (pitch);
    }

    /** Another voice of the same (prepared) oscillator. */
    void restart (float pitch = 0.0f)
    {
        voice.arenaUsed = 0;
        voice.controls.pitch = pitch;
        osc->startVoice (slot, voice, context.samplePeriod);
    }

    /** Renders frames over `input` (silence when empty) in blocks of 64; channel-major output of
        as many channels as the voice ends with. */
    std::vector<std::vector<float>> render (int frames, const std::vector<std::vector<float>>& input = {},
                                            int startChannels = 1)
    {
        std::vector<std::vector<float>> out (OndrelEngine::VoiceWorkBuffers::maxChannels,
                                             std::vector<float> (static_cast<size_t> (frames), 0.0f));
        const int voiceChannels = input.empty() ? startChannels : static_cast<int> (input.size());
        int channels = voiceChannels;

        // Zero frames still run one (empty) block: the first block sets a voice up.
        for (int offset = 0; offset < frames || (frames == 0 && offset == 0); offset += 64)
        {
            const int block = std::min (64, frames - offset);
            // Each block starts from the voice's own channels, as its sample gives them.
            channels = voiceChannels;

            for (int c = 0; c < OndrelEngine::VoiceWorkBuffers::maxChannels; ++c)
                std::fill_n (work.channels[c], block, 0.0f);

            for (size_t c = 0; c < input.size() && block > 0; ++c)
                std::memcpy (work.channels[c], input[c].data() + offset,
                             sizeof (float) * static_cast<size_t> (block));

            osc->processVoice (slot, work, block, channels);
            context.sampleClock.fetch_add (static_cast<uint32_t> (block));

            for (int c = 0; c < channels && block > 0; ++c)
                std::memcpy (out[static_cast<size_t> (c)].data() + offset, work.channels[c],
                             sizeof (float) * static_cast<size_t> (block));
        }

        out.resize (static_cast<size_t> (std::max (channels, 1)));
        lastChannels = channels;
        return out;
    }

    OndrelEngine::VoiceControls& controls() { return voice.controls; }

    template <typename State> State& state() { return *static_cast<State*> (slot); }

    OndrelEngine::EngineContext context;
    WavetableHost host;
    OndrelEngine::Group group{nullptr};
    OndrelEngine::Voice voice;
    std::vector<uint8_t> arena = std::vector<uint8_t> (4096);
    OndrelEngine::VoiceWorkBuffers work;
    OndrelEngine::Filter* osc = nullptr;
    void* slot = nullptr;
    int lastChannels = 0;
};

/** Sets a numeric row by name (the stored form: normalised, plain or integer). */
inline void setRow (OndrelEngine::Module& module, const char* name, double value)
{
    const int32_t row = OndrelEngine::Module::findParameter (module.parameters, name, -1);

    if (module.parameters[row].type == OndrelEngine::ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (row, {&integer, 0});
    }
    else
    {
        module.setParameter (row, {&value, 0});
    }
}

/** The voice's pitch in octaves from middle C for a frequency. */
inline float pitchFor (double hertz)
{
    return static_cast<float> (std::log2 (hertz / 261.6255653));
}

inline float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;

    for (size_t i = from; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}

/** Upward zero crossings. */
inline int risingCrossings (const std::vector<float>& x)
{
    int count = 0;

    for (size_t i = 1; i < x.size(); ++i)
        count += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;

    return count;
}
} // namespace oscillator_test
