// The sample oscillator playing zones of a stand-alone mapping: pitch and level laws, channel
// handling, start position, loop and loop crossfade, grains (travel, crossfades, de-glitch), the
// cases that play nothing, state-text extremes, playback inside a group, reference outputs.

#include "../engine/voice/voice_test_support.h"
#include "golden.h"
#include "module_rig.h"

#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <engine/script_runtime.h>
#include <engine/stream_chunk.h>
#include <engine/streamed_sample.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice.h>
#include <engine/voice/voice_pool.h>
#include <modules/filter_sample_osc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// The engine rate for the whole world below. Samples built with this same rate advance one frame
// per output frame at their root key, so expected values can be counted in plain frames.
constexpr double outputRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
/** Output frames lag the sample by the resampler's two frames less its start phase of 0.99. */
constexpr float latency = 1.01f;

/** The instrument side the oscillator asks for its mapping. It answers by the number checked only
    against the length of its list, as a list indexed by the row would: a number below 1 must
    never reach it. */
class OscHost : public voice_test::FakeHost
{
public:
    // Numbers are one-based: with one mapping added, 1 gives entry 0 and 2 gives null. `mappings`
    // belongs to the base class and holds plain pointers; `OscWorld::addMapping` fills it.
    Mapping* getMapping (int32_t number) noexcept override
    {
        return number <= static_cast<int32_t> (mappings.size()) ? mappings[static_cast<size_t> (number - 1)]
                                                                : nullptr;
    }

    // Ended voices are not recorded: the rendering checks count allocations.
    void eventVoicesEnded (ScriptEvent&, bool) noexcept override {}
};

/** A sample held in memory as one loaded float chunk, the sample's first. */
struct MemorySample
{
    StreamedSample sample{"osc.wav", nullptr};
    std::vector<float> data;
    StreamChunk chunk;

    // The chunk points at `sample` and into `data`, so the object has to stay at one address and
    // `data` must keep its size once built. `OscWorld` therefore keeps these objects behind unique
    // pointers.
    MemorySample (int32_t frames, int channels, double rate,
                  const std::function<float (int32_t, int)>& valueAt)
    {
        sample.frames = frames;
        sample.channels = static_cast<uint16_t> (channels);
        sample.sampleRate = static_cast<float> (rate);
        sample.encoding = 2;
        sample.format = 32;
        // At least one value per frame is reserved, even when a sample claims no channels.
        data.assign (static_cast<size_t> (frames) * static_cast<size_t> (std::max (channels, 1)), 0.0f);

        // Channels are interleaved: frame k of channel c lies at k * channels + c, so the right
        // side of stereo frame 3 is value 7.
        for (int32_t k = 0; k < frames; ++k)
            for (int c = 0; c < channels; ++c)
                data[static_cast<size_t> (k * channels + c)] = valueAt (k, c);

        chunk.sample = &sample;
        chunk.start = 0;
        // The end is exclusive: a chunk of 1000 frames covers 0 to 999.
        chunk.end = frames;
        chunk.data = reinterpret_cast<uint8_t*> (data.data());
        // Bytes cover all channels: 1000 stereo frames are 2000 floats, or 8000 bytes.
        chunk.bytes = static_cast<int32_t> (data.size() * sizeof (float));
        chunk.isFloat = true;
        chunk.borrowed = true;
        // Set once the data and bounds are in place. A chunk in another state plays nothing, which
        // `PlaysNothingWithoutAPlayableZone` checks by putting it back to `requested`.
        chunk.state.store (StreamChunk::loaded);
        sample.preloads = &chunk;
    }

    // The chunk is the test's: the sample must not hand it to a server.
    ~MemorySample() { sample.preloads = nullptr; }
};

/** What one voice of the oscillator produced. */
struct Played
{
    // `play` fills two channels here whatever the voice had; a mono result is held twice.
    std::vector<std::vector<float>> channels;
    // The voice's channel count after the last block, which the oscillator may have raised from
    // the count it was given.
    int channelCount = 0;
    // Read straight after `startVoice`, before any block: it tells whether a start found something
    // to play.
    bool generating = false;

    const std::vector<float>& operator[] (size_t c) const { return channels[c]; }
};

/** A voice of `group` at a key and velocity with its event and an arena for its state. */
struct HeldVoice
{
    ScriptEvent event;
    Voice voice;
    std::vector<uint8_t> arena = std::vector<uint8_t> (4096);

    // The voice gets plain pointers to the event and arena beside it. `event.note` is left alone
    // here; `play` sets it, and a test that builds its own voice has to do so if it needs the
    // note.
    HeldVoice (Group& group, int32_t key, int32_t velocity)
    {
        event.value = velocity;
        voice.group = &group;
        voice.event = &event;
        voice.key = key;
        voice.arena = arena.data();
        voice.arenaCapacity = static_cast<int32_t> (arena.size());
    }

    // A copy's voice would still point at the first object's event and arena, so copying is ruled
    // out.
    HeldVoice (const HeldVoice&) = delete;
    HeldVoice& operator= (const HeldVoice&) = delete;
};

/** A mapping with zones over memory samples, a group prepared in the host, and a voice of that
    group with an arena, as the engine gives them to a per-voice module. */
struct OscWorld
{
    // Members are destroyed from the bottom up: the oscillator and the group go before the host
    // and the context they were prepared with.
    EngineContext context;
    OscHost host;
    std::vector<std::unique_ptr<Mapping>> mappings;
    std::vector<std::unique_ptr<MemorySample>> samples;
    Group group{nullptr};
    FilterSampleOsc osc{&group};

    OscWorld()
    {
        // Rate, period and tempo are set before both `prepare` calls, which receive this context.
        // The tempo of 120 is what the tempo-tracking cases of the grain test count on.
        context.sampleRate = static_cast<float> (outputRate);
        context.samplePeriod = static_cast<float> (1.0 / outputRate);
        context.setTempo (120.0);
        // The host passed here is where the oscillator's mapping number ends up. No voice pool is
        // given, since `play` makes its voices by hand.
        group.prepare (context, &host, nullptr);
        osc.prepare (context, 1, 1, 1);
    }

    // The order of calls gives the numbers: the first mapping added is number 1, which is the
    // default of the "Mapping" row, so most tests need not set that row. The world owns the
    // mapping and the host only lists it.
    Mapping& addMapping()
    {
        mappings.push_back (std::make_unique<Mapping> (nullptr));
        host.mappings.push_back (mappings.back().get());
        return *mappings.back();
    }

    // The returned reference stays good when more samples are added, because the vector moves the
    // unique pointers and not the samples.
    MemorySample& addSample (int32_t frames, int channels, double rate,
                             const std::function<float (int32_t, int)>& valueAt)
    {
        samples.push_back (std::make_unique<MemorySample> (frames, channels, rate, valueAt));
        return *samples.back();
    }

    Zone& addZone (Mapping& mapping, MemorySample& memory, int32_t lowKey = 0, int32_t highKey = 127)
    {
        auto* zone = new Zone (&mapping);
        Module* child = zone;
        const int32_t zonesRow = Module::findParameter (mapping.parameters, "Zones", -1);
        // The index equals the current number of zones, so the new zone is appended. From here on
        // the zone is reached through the mapping, and nothing in this helper deletes it.
        EXPECT_TRUE (mapping.setParameter (zonesRow, {&child, mapping.zones.size()}));
        zone->lowKey = lowKey;
        zone->highKey = highKey;
        zone->sample = &memory.sample;
        // The zone covers the whole sample by default; tests that want a shorter one set `end` on
        // the returned zone.
        zone->end = memory.sample.frames;
        // The key range was written straight into the fields, so the mapping has to be told that
        // its zones changed before a note looks one up.
        mapping.markDirty();
        return *zone;
    }

    /** One voice at key and velocity over frames frames, its own signal `own` on every channel it
        starts with, rendered in blocks (before each block `beforeBlock` may change rows or sums). */
    Played play (int32_t key, int frames, int voiceChannels = 1, float own = 0.0f, int32_t velocity = 100,
                 const std::function<void (int block, void* state)>& beforeBlock = nullptr,
                 int blockSize = 64)
    {
        HeldVoice held (group, key, velocity);
        held.event.note = key;
        auto& voice = held.voice;
        // Pitch counts in octaves from key 60: key 72 gives 1, key 48 gives -1.
        voice.controls.pitch = static_cast<float> (key - 60) / 12.0f;
        auto work = std::make_unique<VoiceWorkBuffers>();

        Played played;
        // The buffers start at zero and are sized up front, so each block only copies into its own
        // stretch.
        played.channels.assign (2, std::vector<float> (static_cast<size_t> (frames), 0.0f));
        void* state = nullptr;
        // `startVoice` picks the zone, takes hold of its chunk and sets `state`. The state lives
        // in the voice's arena and can stay null, so `held` has to outlive the calls below.
        osc.startVoice (state, voice, context.samplePeriod);
        played.generating = voice.generating;

        for (int offset = 0, block = 0; offset < frames; offset += blockSize, ++block)
        {
            // The last block may be short: 100 frames in blocks of 64 are rendered as 64 and 36.
            const int count = std::min (blockSize, frames - offset);
            // Reset for each block, because `processVoice` takes the count by reference and raises
            // it when a stereo sample widens a mono voice.
            int channels = voiceChannels;

            // Channels the voice does not have are filled with -99. If the oscillator widened the
            // voice without first writing the new channel, the result would be far from any
            // expected value instead of passing by luck on zeros.
            for (int c = 0; c < VoiceWorkBuffers::maxChannels; ++c)
                std::fill_n (work->channels[c], count, c < voiceChannels ? own : -99.0f);

            // Runs after the buffers are filled and before the block is rendered, so sums changed
            // here act on this very block, and values read here are those left by the block
            // before.
            if (beforeBlock)
                beforeBlock (block, state);

            osc.processVoice (state, *work, count, channels);
            played.channelCount = channels;
            // The clock moves on by what was rendered. It is not put back between calls, so a
            // second `play` in the same world starts at a later clock.
            context.sampleClock += static_cast<uint32_t> (count);

            // For a mono voice min (1, 0) picks channel 0 again, so tests can read both sides
            // without asking for the count.
            for (int c = 0; c < 2; ++c)
                std::copy_n (work->channels[std::min (c, channels - 1)], count,
                             played.channels[static_cast<size_t> (c)].data() + offset);
        }

        osc.endVoice (state);
        return played;
    }

    // The value is the stored one, not the one displayed: a normalized row takes 0 to 1, so
    // "Sample Pos" 0.5 means 50%, while "Equal Power Fade" is a real row and takes 100 for 100%. A
    // failed assertion leaves only this helper, and the test goes on.
    void set (const char* row, double value)
    {
        const int32_t index = Module::findParameter (osc.parameters, row, -1);
        ASSERT_GE (index, 0) << row;

        // `setParameter` reads through an untyped reference, so the pointer must lead to an
        // int32_t for integer rows and to a double for the others.
        if (osc.parameters[index].type == ParameterType::Integer)
        {
            const auto integer = static_cast<int32_t> (value);
            ASSERT_TRUE (osc.setParameter (index, {&integer, 0})) << row;
        }
        else
        {
            ASSERT_TRUE (osc.setParameter (index, {&value, 0})) << row;
        }
    }
};

/** A slowly rising ramp, so that the value played tells the frame played. */
float rampValue (int32_t frame, int)
{
    // Frame 40000 holds 0.4; dividing an output by 1.0e-5 gives back the frame. Long samples go
    // well above 1, so these tests also rely on the output not being clipped.
    return static_cast<float> (frame) * 1.0e-5f;
}

// Averages the half-open range from `from` to `to`, which must not be empty. The sum is kept in
// double so that thousands of small ramp values add up without visible rounding.
float mean (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += signal[i];

    return static_cast<float> (sum / static_cast<double> (to - from));
}

/** The smallest of the peaks of successive windows: how deep the signal's envelope dips. */
float lowestWindowPeak (const std::vector<float>& signal, size_t from, size_t window)
{
    float lowest = std::numeric_limits<float>::max();

    // A remainder shorter than the window is left out, as it might hold no crest and would then
    // look like a dip. If not even one window fits, the result is the largest float.
    for (size_t start = from; start + window <= signal.size(); start += window)
    {
        float peak = 0.0f;

        for (size_t i = start; i < start + window; ++i)
            peak = std::max (peak, std::abs (signal[i]));

        lowest = std::min (lowest, peak);
    }

    return lowest;
}
} // namespace

//==============================================================================
TEST (FilterSampleOscTest, TableRowsAndModulationTargets)
{
    Group group (nullptr);
    FilterSampleOsc osc (&group);
    EXPECT_STREQ (osc.getText (0), "FilterSampleOsc");

    // Row names, units, ranges, defaults, types, kinds, flags and items are the state text's
    // vocabulary; every row also stores into its own value.
    constexpr int32_t N = ParameterType::Normalized, R = ParameterType::Real, I = ParameterType::Integer;

    struct Row
    {
        const char* name;
        const char* unit;
        double minimum, defaultValue, maximum;
        int32_t type, kind;
        uint32_t flags;
        const char* items;
    };

    // Row 0 is the module's own name, read with `getText (0)` above, so entry i of this list
    // describes parameter i + 1. The order matters, since the rows are compared by position.
    const Row rows[] = {
        {"Bypass", nullptr, 0, 0, 1, I, 1, 0, "Off|On"},
        {"ModRoutings", nullptr, 0, 0, 0, ParameterType::ModuleRef, 0, 0xC0000000u, nullptr},
        {"Mapping", nullptr, 1, 1, 9999, I, 0, 0, nullptr},
        {"Key Shift", nullptr, -128, 0, 128, I, 0, 0, nullptr},
        {"Tune", nullptr, -36, 0.5, 36, N, 23, 0, nullptr},
        {"Keytrack", nullptr, 0, 1, 1, I, 1, 0, "Off|On"},
        {"Sample Pos", "%", 0, 0, 100, N, 21, 0, nullptr},
        {"Mix", "%", 0, 1, 100, N, 21, 0x1, nullptr},
        {"Grain Mode", nullptr, 0, 0, 1, I, 1, 0, "Off|On"},
        {"Grain Size", "ms", 0.1, 0.75, 1000, N, 12, 0, nullptr},
        {"Sample Speed", "%", -200, 0.75, 200, N, 22, 0, nullptr},
        {"Tempo Track", nullptr, 0, 0, 1, I, 1, 0, "Off|On"},
        {"Random Pitch", "semi", 0, 0, 12, N, 5, 0, nullptr},
        {"Random Pos", "%", 0, 0, 100, N, 5, 0, nullptr},
        {"De-Glitch", nullptr, 0, 0, 1, I, 1, 0, "Off|Zone Tune"},
        {"Equal Power Fade", "%", 0, 0, 100, R, 0, 0, nullptr},
    };
    ASSERT_EQ (osc.parameterCount, 1 + static_cast<int32_t> (std::size (rows)));
    // Turns a null text into "-", because a std::string cannot be built from null and the
    // comparison should still tell null from a text.
    auto orDash = [] (const char* t) { return std::string (t != nullptr ? t : "-"); };

    for (int32_t index = 1; index < osc.parameterCount; ++index)
    {
        const auto& row = rows[index - 1];
        const auto& param = osc.parameters[index];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (param.name, row.name);
        EXPECT_EQ (orDash (param.unit), orDash (row.unit));
        EXPECT_EQ (param.minimum, row.minimum);
        EXPECT_EQ (param.defaultValue, row.defaultValue);
        EXPECT_EQ (param.maximum, row.maximum);
        EXPECT_EQ (param.type, row.type);
        EXPECT_EQ (param.kind, row.kind);
        EXPECT_EQ (param.flags, row.flags);
        EXPECT_EQ (param.count, row.type == ParameterType::ModuleRef ? 0 : 1);
        EXPECT_EQ (orDash (param.items), orDash (row.items));

        // A module reference holds no number to read back or store.
        if (row.type == ParameterType::ModuleRef)
            continue;

        EXPECT_EQ (osc.getNumber (index), row.defaultValue);
        // The 7 lies above the maximum of the Off|On rows and still comes back unchanged: setting
        // a row does not hold it to its range, so the playing code has to. 0.375 is exact in
        // binary, so equality can be asked for.
        const double stored = row.type == I ? 7 : 0.375;
        const auto integer = static_cast<int32_t> (stored);
        ASSERT_TRUE (osc.setParameter (index, row.type == I ? ValueRef{&integer, 0} : ValueRef{&stored, 0}));
        EXPECT_EQ (osc.getNumber (index), stored);
    }

    // The seven targets in row order; "Mix" alone multiplies.
    const char* targets[] = {"Tune",         "Sample Pos",   "Mix",       "Grain Size",
                             "Sample Speed", "Random Pitch", "Random Pos"};
    // The targets are exactly the normalized rows. "Equal Power Fade" is a real row and is not
    // among them, so adding a normalized row shifts the target numbers after it.
    ASSERT_EQ (countModulationTargets (FilterSampleOsc::table), 7);
    ASSERT_EQ (osc.getNumModulatableParameters(), 7);

    for (int32_t t = 0; t < 7; ++t)
    {
        const auto& param = FilterSampleOsc::table[modulationTargetRow (FilterSampleOsc::table, t)];
        EXPECT_STREQ (param.name, targets[t]);
        EXPECT_EQ ((param.flags & ParameterFlags::Modulated) != 0, t == FilterSampleOsc::mixTarget)
            << param.name;
    }

    char text[256];
    Param::formatValue (FilterSampleOsc::table[FilterSampleOsc::deGlitchRow], text, 1);
    EXPECT_STREQ (text, "Zone Tune");
    // The display is exponential between the row's ends: 0.1 ms × (1000 / 0.1)^0.75 = 0.1 × 1000 =
    // 100 ms. By the same law the 0.5 used further down is 10 ms and 0.4 is about 4 ms.
    Param::formatValue (FilterSampleOsc::table[FilterSampleOsc::grainSizeRow], text, 0.75);
    EXPECT_STREQ (text, "100.0 ms");
}

TEST (FilterSampleOscTest, ContinuousPlaybackFollowsKeyShiftRootTuneAndRates)
{
    struct Case
    {
        const char* what;
        int32_t key, keyShift, rootKey;
        double zoneTune, tuneRow;
        int32_t keytrack;
        double sampleRate;
        double ratio; // input frames per output frame
    };

    // The ratio is 2^(semitones / 12) times the sample's rate over 48000, with semitones = key +
    // shift - root key + both tunes. The Tune row spans 72 semitones from -36, so 0.5 + 1/6 is
    // +12. Without key tracking the root key of 48 drops out as well. The last case would be 127
    // semitones, a ratio of about 1500, and is cut to 16.
    const Case cases[] = {
        {"unity", 60, 0, 60, 0, 0.5, 1, 48000, 1.0},
        {"an octave up by key", 72, 0, 60, 0, 0.5, 1, 48000, 2.0},
        {"an octave up by shift", 60, 12, 60, 0, 0.5, 1, 48000, 2.0},
        {"a fifth down by root key", 60, 0, 67, 0, 0.5, 1, 48000, std::exp2 (-7.0 / 12.0)},
        {"the zone's tune", 60, 0, 60, -12, 0.5, 1, 48000, 0.5},
        {"the Tune row, an octave", 60, 0, 60, 0, 0.5 + 1.0 / 6.0, 1, 48000, 2.0},
        {"the sample's rate", 60, 0, 60, 0, 0.5, 1, 44100, 44100.0 / 48000.0},
        {"no key tracking ignores key and shift", 72, 12, 48, 0, 0.5, 0, 48000, 1.0},
        {"held to 16", 127, 0, 0, 0, 0.5, 1, 48000, 16.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscWorld world;
        // Long enough for the fastest case: 1024 output frames at ratio 16 read about 16400
        // frames.
        auto& sample = world.addSample (200000, 1, c.sampleRate, rampValue);
        auto& zone = world.addZone (world.addMapping(), sample);
        zone.rootKey = c.rootKey;
        const double tune = c.zoneTune;
        // Set through the row because the zone also keeps `tuneOctaves` as a field of its own,
        // which a direct write to `tune` would leave as it was.
        zone.setParameter (Zone::tuneRow, {&tune, 0});
        world.set ("Key Shift", c.keyShift);
        world.set ("Tune", c.tuneRow);
        world.set ("Keytrack", c.keytrack);

        const auto played = world.play (c.key, 1024);
        // The difference of two outputs 500 frames apart cancels the latency, and dividing by the
        // ramp's step leaves input frames per output frame.
        const float slope = (played[0][1000] - played[0][500]) / 500.0f / 1.0e-5f;
        EXPECT_NEAR (slope, c.ratio, 1.0e-3 * c.ratio);
        EXPECT_TRUE (played.generating);
    }
}

TEST (FilterSampleOscTest, LevelIsMixTimesZoneGainSquaredAndRampsBetweenBlocks)
{
    struct Case
    {
        double mix, zoneVolume, level;
    };

    // A zone gain of 2 with "Mix" 1 is held to 1 before squaring.
    const Case cases[] = {{1.0, 0.0, 1.0},
                          {0.5, 0.0, 0.25},
                          {1.0, 20.0 * std::log10 (2.0), 1.0},
                          {1.0, 20.0 * std::log10 (0.5), 0.25},
                          {0.25, 20.0 * std::log10 (2.0), 0.25},
                          {0.0, 0.0, 0.0}};

    // The level is min (Mix × gain, 1)². The fifth case shows that the product is held and not the
    // gain alone: 0.25 × 2 = 0.5 gives 0.25, while a gain first held to 1 would give 0.0625.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Mix " << c.mix << ", zone " << c.zoneVolume << " dB");
        OscWorld world;
        auto& sample = world.addSample (10000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
        auto& zone = world.addZone (world.addMapping(), sample);
        zone.setParameter (Zone::volumeRow, {&c.zoneVolume, 0});
        world.set ("Mix", c.mix);
        const auto played = world.play (60, 256);
        // Frame 200 lies in the fourth block, past the resampler's latency and past a ramp in the
        // first block.
        EXPECT_NEAR (played[0][200], c.level, 1.0e-5);
    }

    // The "Mix" sum multiplies from the zone's gain; a change reaches its level over one block.
    OscWorld world;
    auto& sample = world.addSample (10000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
    world.addZone (world.addMapping(), sample);
    const auto played =
        world.play (60, 256, 1, 0.0f, 100,
                    [&] (int block, void* state)
                    {
                        float* sum = world.osc.getModulationDestination (state, FilterSampleOsc::mixTarget);
                        ASSERT_NE (sum, nullptr);
                        EXPECT_FLOAT_EQ (*sum, 1.0f) << "put back after each block";

                        // The sum is put back after each block, so the halving has to be repeated
                        // and does not pile up: blocks 2 and 3 both aim at 0.5² = 0.25.
                        if (block >= 2)
                            *sum *= 0.5f;
                    });
    // Frame 127 is the last one of block 1, just before the change.
    EXPECT_NEAR (played[0][127], 1.0f, 1.0e-5);
    // Frame 159 is the 32nd of the 64 in block 2. The ramp runs over the squared level, so half
    // way is (1 + 0.25) / 2 = 0.625. A ramp of the unsquared value would give 0.75² = 0.5625,
    // outside the tolerance.
    EXPECT_NEAR (played[0][159], 0.625f, 0.02f) << "half way down the ramp";
    EXPECT_NEAR (played[0][191], 0.25f, 1.0e-5);
    EXPECT_NEAR (played[0][255], 0.25f, 1.0e-5);
}

TEST (FilterSampleOscTest, ChannelsOfSampleAndVoice)
{
    struct Case
    {
        const char* what;
        int sampleChannels, voiceChannels;
        int channelsAfter;
        float left, right; // the voice's own 0.125 plus the sample
    };

    // The oscillator adds to the voice's signal. In the second case the mono voice's 0.125 has to
    // reach the new right channel before the sample's -0.5 is added there, giving -0.375.
    const Case cases[] = {
        {"mono sample, mono voice", 1, 1, 1, 0.125f + 0.25f, 0.125f + 0.25f},
        {"stereo sample turns a mono voice stereo", 2, 1, 2, 0.125f + 0.25f, 0.125f - 0.5f},
        {"mono sample on both sides of a stereo voice", 1, 2, 2, 0.125f + 0.25f, 0.125f + 0.25f},
        {"stereo sample, stereo voice", 2, 2, 2, 0.125f + 0.25f, 0.125f - 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscWorld world;
        // The two sides differ in sign and size, so swapped or mixed channels show up.
        auto& sample = world.addSample (10000, c.sampleChannels, outputRate,
                                        [] (int32_t, int channel) { return channel == 0 ? 0.25f : -0.5f; });
        world.addZone (world.addMapping(), sample);
        // Two blocks of 128: the second starts again from the voice's own channel count, so the
        // widening is checked on a block after the first.
        const auto played = world.play (60, 256, c.voiceChannels, 0.125f, 100, nullptr, 128);
        EXPECT_EQ (played.channelCount, c.channelsAfter);
        EXPECT_NEAR (played[0][200], c.left, 1.0e-5);
        EXPECT_NEAR (played[1][200], c.right, 1.0e-5);
    }
}

TEST (FilterSampleOscTest, StartPositionEndAndLoop)
{
    // "Sample Pos" chooses the first frame between the zone's start and end.
    {
        OscWorld world;
        auto& sample = world.addSample (100000, 1, outputRate, rampValue);
        auto& zone = world.addZone (world.addMapping(), sample);
        // The position is a share of the zone, not of the sample: 20000 + 0.5 × (60000 - 20000) =
        // 40000. Output frame 100 then plays frame 40098.99.
        zone.start = 20000;
        zone.end = 60000;
        world.set ("Sample Pos", 0.5);
        const auto played = world.play (60, 256);
        EXPECT_NEAR (played[0][100] / 1.0e-5f, 40000 + 100 - latency, 0.01);
    }

    // Without a loop the zone's end ends the sound; with one the loop repeats.
    {
        OscWorld world;
        auto& sample = world.addSample (100000, 1, outputRate, rampValue);
        auto& zone = world.addZone (world.addMapping(), sample);
        zone.end = 1000;
        auto played = world.play (60, 4096);
        EXPECT_NEAR (played[0][900] / 1.0e-5f, 900 - latency, 0.01);
        // Starts 100 frames after the zone's end, so that the interpolator has run out. The ramp
        // has no negative values, so a maximum of exactly 0 means silence.
        EXPECT_EQ (*std::max_element (played[0].begin() + 1100, played[0].end()), 0.0f);

        // The same world is played again: the new loop fields take effect because a voice starting
        // afresh reads them.
        zone.loop = 1;
        zone.loopStart = 500;
        // The loop reaches past the zone's end of 1000 and is still played up to 1500. It is 1000
        // frames long, so output frames 1800 and 2800 both land on frame 798.99.
        zone.loopEnd = 1500;
        played = world.play (60, 4096);
        const float top = *std::max_element (played[0].begin(), played[0].end());
        EXPECT_LT (top, 1502.0e-5f) << "only the interpolator's overshoot at the wrap passes the loop end";
        EXPECT_NEAR (played[0][1800] / 1.0e-5f, 1800 - latency - 1000, 0.01) << "wrapped once";
        EXPECT_NEAR (played[0][2800] / 1.0e-5f, 2800 - latency - 2000, 0.01) << "wrapped twice";
    }
}

// Drives `SampleOscReader` directly, without voice, resampler or level, so the frames can be
// compared one by one.
TEST (FilterSampleOscTest, LoopCrossfadeBlendsTheLoopEndIntoTheFramesBeforeTheLoopStart)
{
    // The loop holds 1, the frames before it 0: the crossfade walks from the loop toward them.
    MemorySample memory (3000, 1, outputRate,
                         [] (int32_t frame, int) { return frame >= 1000 ? 1.0f : 0.0f; });
    Zone zone (nullptr);
    zone.loop = 1;
    zone.loopStart = 1000;
    zone.loopEnd = 2000;
    // With 9 crossfaded frames the loop's share falls in tenths from 0.9 at frame 1991 to 0.1 at
    // frame 1999. The end values 1 and 0 are not part of the fade, which is why the divisor is 10.
    zone.loopCrossfade = 9;

    struct Case
    {
        double curve;
        float first, middle; // the loop's share at the first and fifth crossfaded frame
    };

    // A curve of 100 adds 0.828427 × x × (1 - x) to the share x. In the middle that makes 0.5 +
    // 0.2071 = 0.7071, the equal-power value.
    const Case cases[] = {{0.0, 0.9f, 0.5f}, {100.0, 0.9f + 0.828427f * 0.09f, 0.5f + 0.828427f * 0.25f}};

    for (const auto& c : cases)
    {
        zone.crossfadeCurve = c.curve;
        SampleOscReader reader;
        reader.init (memory.chunk, memory.sample, zone, nullptr);
        std::vector<float> frames (40);
        // Output i holds frame 1980 + i until the wrap, so index 11 is the first crossfaded frame,
        // 1991, and index 20 is the loop start.
        int64_t position = 1980;
        reader.read (frames.data(), 40, position, 1);

        EXPECT_EQ (frames[10], 1.0f) << "before the crossfade";
        EXPECT_NEAR (frames[11], c.first, 1.0e-6f);
        EXPECT_NEAR (frames[15], c.middle, 1.0e-6f);
        EXPECT_NEAR (frames[19], 0.1f + (c.curve > 0 ? 0.828427f * 0.09f : 0.0f), 1.0e-6f)
            << "the last loop frame";
        EXPECT_EQ (frames[20], 1.0f) << "the loop start again";
        // `read` moves the position on and leaves it wrapped: 1980 + 40 = 2020, less the loop
        // length of 1000.
        EXPECT_EQ (position, 1000 + 20);
    }

    // Backwards the loop start wraps to the loop end; a crossfade longer than the frames before
    // the loop start is held to them.
    zone.crossfadeCurve = 0.0;
    zone.loopCrossfade = 1000000;
    zone.loopStart = 4;
    SampleOscReader reader;
    reader.init (memory.chunk, memory.sample, zone, nullptr);
    EXPECT_EQ (reader.crossfadeLength, 4);
    // The loop now runs from 4 to 2000, a length of 1996. Going backwards, frame 3 becomes 3 +
    // 1996 = 1999.
    EXPECT_EQ (reader.wrap (3, -1), 1999);
    // The loop end is exclusive: frame 2000 is already the loop start when going forwards.
    EXPECT_EQ (reader.wrap (2000, 1), 4);
    // One call brings back a position several loops away: 7988 - 4 × 1996 = 4.
    EXPECT_EQ (reader.wrap (2000 + 3 * 1996, -1), 4);
}

TEST (FilterSampleOscTest, ZoneBoundsBeyondTheChunkStayInsideIt)
{
    MemorySample memory (1000, 2, outputRate, [] (int32_t, int) { return 1.0f; });

    struct Case
    {
        const char* what;
        int32_t start, end, loop, loopStart, loopEnd, crossfade;
    };

    // The fields are written straight into the zone, so the bounds reach `init` as they stand and
    // it has to hold them to the 1000 frames of the chunk. Sums such as the start plus a length
    // must not overflow at the integers' ends.
    const Case cases[] = {
        {"negative start, end far beyond", INT_MIN, INT_MAX, 0, 0, 0, 0},
        {"end before start", 800, 100, 0, 0, 0, 0},
        {"loop beyond the chunk", 0, 1000, 1, 900, INT_MAX, INT_MAX},
        {"empty loop", 0, 1000, 1, 500, 500, 10},
        {"inverted loop", 0, 1000, 1, 700, -700, 10},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Zone zone (nullptr);
        zone.start = c.start;
        zone.end = c.end;
        zone.loop = c.loop;
        zone.loopStart = c.loopStart;
        zone.loopEnd = c.loopEnd;
        zone.loopCrossfade = c.crossfade;
        SampleOscReader reader;
        reader.init (memory.chunk, memory.sample, zone, nullptr);
        EXPECT_GE (reader.startFrame, 0);
        EXPECT_LE (reader.endFrame, 1000);
        EXPECT_GE (reader.loopLength, 0);

        // The positions are before the sample, at its start, a few frames before its end so that
        // the read crosses it, and far beyond what 32 bits hold.
        for (int64_t from : {int64_t{-5000}, int64_t{0}, int64_t{995}, int64_t{1} << 40})
        {
            for (int direction : {1, -1})
            {
                // Interleaved stereo for 600 frames. The -1 marks places that `read` left
                // unwritten, which the check below would catch.
                std::vector<float> frames (2 * 600, -1.0f);
                int64_t position = from;
                reader.read (frames.data(), 600, position, direction);

                // The sample holds nothing but 1, so a frame is either 1 or silence; a third value
                // would come from outside the chunk or from an unwritten place.
                for (float value : frames)
                    ASSERT_TRUE (value == 0.0f || value == 1.0f) << from << " " << direction;
            }
        }
    }
}

TEST (FilterSampleOscTest, GrainTravelFollowsSampleSpeedAndTempo)
{
    struct Case
    {
        const char* what;
        double speed;
        int32_t tempoTrack;
        double origTempo;
        double travel; // frames of the sample per output frame
    };

    // 120 beats per minute in the context.
    const Case cases[] = {
        {"forward at the playback rate", 0.75, 0, 0, 1.0},
        {"standing still", 0.5, 0, 0, 0.0},
        {"backwards", 0.25, 0, 0, -1.0},
        {"twice as fast", 1.0, 0, 0, 2.0},
        {"tempo tracked at twice the zone's tempo", 0.75, 1, 60, 2.0},
        {"tempo tracked without a zone tempo", 0.75, 1, 0, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscWorld world;
        // Starting from the middle, the fastest case travels 2 × 48000 frames and stays well
        // inside the 200000 on either side.
        auto& sample = world.addSample (400000, 1, outputRate, rampValue);
        auto& zone = world.addZone (world.addMapping(), sample);
        zone.origTempo = c.origTempo;
        world.set ("Grain Mode", 1);
        world.set ("Grain Size", 0.5); // 10 ms
        world.set ("Sample Pos", 0.5);
        world.set ("Sample Speed", c.speed);
        world.set ("Tempo Track", c.tempoTrack);
        const auto played = world.play (60, 48000);
        // Inside a grain the sample plays at the note's pitch, so single frames jump about the
        // travel line. Averaging 4800 frames, ten grain sizes of 480, evens that out.
        const float early = mean (played[0], 4800, 9600);
        const float late = mean (played[0], 38400, 43200);
        // Both windows are equally long, so their means lie 38400 - 4800 = 33600 output frames
        // apart.
        const float travel = (late - early) / 1.0e-5f / 33600.0f;
        EXPECT_NEAR (travel, c.travel, 0.05);
    }
}

TEST (FilterSampleOscTest, GrainCrossfadesKeepAConstantSampleConstant)
{
    struct Case
    {
        double equalPower;
        float highest;
    };

    // A smoothstep crossfade sums to 1; an equal-power fade of 100% lifts the middle to 2 × 0.707.
    const Case cases[] = {{0.0, 1.0f}, {50.0, 1.0f + 0.207f}, {100.0, 1.414f}};

    // The 50% case lies half way between the two laws: 1 + 0.414 / 2 = 1.207 at the middle of a
    // crossfade.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.equalPower);
        OscWorld world;
        auto& sample = world.addSample (200000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
        world.addZone (world.addMapping(), sample);
        world.set ("Grain Mode", 1);
        world.set ("Grain Size", 0.4);
        // Grains get differing pitches, which cannot change a constant sample, so whatever moves
        // in the output comes from the crossfades alone.
        world.set ("Random Pitch", 0.5);
        world.set ("Equal Power Fade", c.equalPower);
        const auto played = world.play (60, 8192);
        // The first 100 frames are left out because the resampler and the level are still settling
        // there.
        const auto range = std::minmax_element (played[0].begin() + 100, played[0].end());
        EXPECT_NEAR (*range.second, c.highest, 0.01f);
        EXPECT_GE (*range.first, 0.98f);
    }
}

TEST (FilterSampleOscTest, DeGlitchStartsGrainsInPhaseWithTheZonesRootNote)
{
    // A 440 Hz sine, the zone's root key 69, played an octave up while the grains travel at the
    // sample's own speed: each new grain starts 10 ms behind the one it replaces, which is not a
    // whole period, unless de-glitch moves it by whole periods of the root note.
    struct Case
    {
        int32_t deGlitch;
        bool dips;
    };

    // The lag between grains is 480 frames, and one period at 440 Hz is 48000 / 440 = 109.1
    // frames, so grains are 4.4 periods apart and partly cancel while they cross. Moving a grain
    // by whole periods leaves no such remainder.
    for (const auto& c : {Case{0, true}, Case{1, false}})
    {
        SCOPED_TRACE (c.deGlitch);
        OscWorld world;
        auto& sample =
            world.addSample (400000, 1, outputRate,
                             [] (int32_t frame, int)
                             { return static_cast<float> (std::sin (twoPi * 440.0 * frame / outputRate)); });
        auto& zone = world.addZone (world.addMapping(), sample);
        // De-glitch takes its period from the zone's root note, not from the audio, so the root
        // key has to match the 440 Hz of the sine.
        zone.rootKey = 69;
        world.set ("Grain Mode", 1);
        world.set ("Grain Size", 0.5);
        world.set ("De-Glitch", c.deGlitch);
        const auto played = world.play (81, 24000);
        // An octave up the sine's period is 54.5 output frames. A window of 60 holds a whole cycle
        // and thus a crest, so a low peak can only come from a drop in level, not from where the
        // window falls.
        const float lowest = lowestWindowPeak (played[0], 2000, 60);

        if (c.dips)
            EXPECT_LT (lowest, 0.7f);
        else
            EXPECT_GT (lowest, 0.9f);
    }
}

TEST (FilterSampleOscTest, RandomPositionMovesEachVoicesStart)
{
    OscWorld world;
    auto& sample = world.addSample (100000, 1, outputRate, rampValue);
    world.addZone (world.addMapping(), sample);
    // Fixes the generator's state so that the two random starts below are the same on each run,
    // whichever tests ran before.
    resetEngineRandom();
    const float plain = world.play (60, 128)[0][100];
    world.set ("Random Pos", 0.5);
    const float first = world.play (60, 128)[0][100];
    const float second = world.play (60, 128)[0][100];
    EXPECT_NEAR (plain / 1.0e-5f, 100 - latency, 0.01);
    // Two voices with the same settings start at different places, so the position is drawn anew
    // for each start.
    EXPECT_NE (first, second);
    // 0.5 × |0.5| of the sample at most.
    EXPECT_LE (std::max (first, second), (25000.0f + 100.0f) * 1.0e-5f);
}

TEST (FilterSampleOscTest, PlaysNothingWithoutAPlayableZone)
{
    struct Case
    {
        const char* what;
        std::function<void (OscWorld&, Zone&, MemorySample&)> change;
    };

    // Each change spoils one thing in a world that would otherwise play. Mapping numbers below 1
    // have to be refused before the host is asked, since it subtracts 1 and indexes its list.
    const Case cases[] = {
        {"Mapping 0", [] (OscWorld& w, Zone&, MemorySample&) { w.set ("Mapping", 0); }},
        {"Mapping -1", [] (OscWorld& w, Zone&, MemorySample&) { w.set ("Mapping", -1); }},
        {"Mapping at the integers' low end",
         [] (OscWorld& w, Zone&, MemorySample&) { w.set ("Mapping", INT_MIN); }},
        {"Mapping beyond the list", [] (OscWorld& w, Zone&, MemorySample&) { w.set ("Mapping", 2); }},
        {"no zone at the shifted key", [] (OscWorld& w, Zone&, MemorySample&) { w.set ("Key Shift", 12); }},
        {"a zone without a sample", [] (OscWorld&, Zone& z, MemorySample&) { z.sample = nullptr; }},
        {"three channels", [] (OscWorld&, Zone&, MemorySample& m) { m.sample.channels = 3; }},
        {"no frames", [] (OscWorld&, Zone&, MemorySample& m) { m.sample.frames = 0; }},
        {"first chunk not loaded",
         [] (OscWorld&, Zone&, MemorySample& m) { m.chunk.state = StreamChunk::requested; }},
        {"no chunk in memory", [] (OscWorld&, Zone&, MemorySample& m) { m.sample.preloads = nullptr; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscWorld world;
        auto& sample = world.addSample (10000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
        auto& mapping = world.addMapping();
        // The upper key of 70 serves the shifted-key case: key 60 finds the zone, 60 + 12 = 72
        // does not.
        auto& zone = world.addZone (mapping, sample, 0, 70);
        c.change (world, zone, sample);

        const auto played = world.play (60, 256, 1, 0.125f);
        EXPECT_EQ (played[0][200], 0.125f) << "the voice's own signal alone";
        EXPECT_EQ (played.channelCount, 1);
        EXPECT_FALSE (played.generating);
        // A start that comes to nothing leaves no trace: it is not counted as a zone start and
        // holds no reference to the chunk.
        EXPECT_EQ (mapping.zoneStarts, 0u);
        EXPECT_EQ (sample.chunk.refCount.load(), 0);
    }
}

TEST (FilterSampleOscTest, BypassLeavesTheVoiceAndPutsTheSumsBack)
{
    OscWorld world;
    auto& sample = world.addSample (10000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
    auto& zone = world.addZone (world.addMapping(), sample);
    const double volume = 20.0 * std::log10 (0.5);
    zone.setParameter (Zone::volumeRow, {&volume, 0});
    world.set ("Bypass", 1);

    const auto played =
        world.play (60, 256, 1, 0.125f, 100,
                    [&] (int block, void* state)
                    {
                        float* tune = world.osc.getModulationDestination (state, FilterSampleOsc::tuneTarget);
                        float* mix = world.osc.getModulationDestination (state, FilterSampleOsc::mixTarget);

                        // Before block 0 nothing has been rendered, so there is no putting back to
                        // check yet. From block 1 on, the changes made below for the block before
                        // must be gone, although the bypassed oscillator did not use them.
                        if (block > 0)
                        {
                            EXPECT_EQ (*tune, 0.0f);
                            EXPECT_FLOAT_EQ (*mix, 0.5f) << "the zone's gain";
                        }

                        *tune += 1.0f;
                        *mix *= 3.0f;
                    });
    EXPECT_EQ (played[0][200], 0.125f);
    // A voice whose state did not fit its arena has a null state, so asking for its sums must give
    // null and not an address.
    EXPECT_EQ (world.osc.getModulationDestination (nullptr, 0), nullptr);
}

TEST (FilterSampleOscTest, EndingTheVoiceLetsGoOfTheChunkAndCountsTheZoneStart)
{
    OscWorld world;
    auto& sample = world.addSample (10000, 1, outputRate, [] (int32_t, int) { return 1.0f; });
    auto& mapping = world.addMapping();
    auto& zone = world.addZone (mapping, sample);
    HeldVoice held (world.group, 64, 90);
    auto& voice = held.voice;

    void* state = nullptr;
    world.osc.startVoice (state, voice, world.context.samplePeriod);
    // The running voice holds one reference to the chunk, which `endVoice` has to give back;
    // otherwise the count would stay up after the sound is over.
    EXPECT_EQ (sample.chunk.refCount.load(), 1);
    EXPECT_EQ (world.osc.activeVoices, 1);
    EXPECT_EQ (mapping.zoneStarts, 1u);
    // One number packs the start count, the key and the velocity: 1 × 65536 + 64 × 256 + 90 =
    // 82010.
    EXPECT_EQ (zone.lastPlayed, 1u << 16 | 64u << 8 | 90u);
    world.osc.endVoice (state);
    EXPECT_EQ (sample.chunk.refCount.load(), 0);
    EXPECT_EQ (world.osc.activeVoices, 0);

    // An arena too small for the oscillator's state: the voice plays on without it.
    voice.arenaCapacity = 16;
    // The first start used part of the arena. Starting again from zero makes the capacity of 16
    // the only reason for refusal.
    voice.arenaUsed = 0;
    world.osc.startVoice (state, voice, world.context.samplePeriod);
    // `state` still held the first voice's address, so a refused start has to overwrite it with
    // null.
    EXPECT_EQ (state, nullptr);
    EXPECT_EQ (sample.chunk.refCount.load(), 0);
    VoiceWorkBuffers work;
    int channels = 1;
    // Processing and ending both have to accept a null state. The ending must not count down a
    // voice that was not counted up, or `activeVoices` would fall below 0.
    world.osc.processVoice (state, work, 64, channels);
    world.osc.endVoice (state);
    EXPECT_EQ (world.osc.activeVoices, 0);
}

TEST (FilterSampleOscTest, AMeterShowsWhereGrainAPlaysThePositionAndTheLevelUntilTheLastVoiceEnds)
{
    // Both methods do nothing: the test reads the oscillator's `meterValues` itself and needs the
    // meter just to have one attached.
    struct Meter : ModuleMeter
    {
        void attach (Module*, double, double) override {}
        void update() override {}
    } meter;

    OscWorld world;
    auto& sample = world.addSample (48000, 1, outputRate, rampValue);
    world.addZone (world.addMapping(), sample);
    world.set ("Sample Pos", 0.25);
    world.set ("Mix", 0.5);
    world.osc.setMeter (&meter);

    world.play (60, 4096, 1, 0.0f, 100,
                [&] (int block, void*)
                {
                    // The callback runs before its block is rendered, so at block 10 the values
                    // are those left by blocks 0 to 9, which is 10 × 64 = 640 frames. The voice
                    // began at 0.25 × 48000 = 12000.
                    if (block != 10)
                        return;

                    // Shown after the tenth block: 640 frames past the first.
                    EXPECT_NEAR (world.osc.meterValues[0], (12000.0 + 640.0) / 48000.0, 2.0 / 48000.0);
                    // "Mix" 0.5 appears squared, as the level that is heard.
                    EXPECT_DOUBLE_EQ (world.osc.meterValues[1], 0.25);
                    EXPECT_DOUBLE_EQ (world.osc.meterValues[2], 0.25);
                });

    // `play` has ended the world's only voice by now, so the values have gone back to 0.
    EXPECT_EQ (world.osc.meterValues[0], 0.0);
    EXPECT_EQ (world.osc.meterValues[1], 0.0);
    EXPECT_EQ (world.osc.meterValues[2], 0.0);
    world.osc.setMeter (nullptr);
}

TEST (FilterSampleOscTest, ExtremeRowsAndZoneValuesRenderFiniteAudioWithoutAllocating)
{
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1.0e300,
                            -1.0e300,
                            1.5};
    // As long as `reals`, so one index serves both lists. The offsets below give neighbouring
    // fields different extremes: in the first round the root key is INT_MAX, the start INT_MIN,
    // the loop start 1 and the loop end -1.
    const int32_t integers[] = {INT_MAX, INT_MIN, 1, -1, 128, 0};

    for (size_t i = 0; i < std::size (reals); ++i)
    {
        for (int grains : {0, 1})
        {
            SCOPED_TRACE (testing::Message() << "value " << reals[i] << ", grains " << grains);
            OscWorld world;
            auto& sample = world.addSample (5000, 2, outputRate,
                                            [] (int32_t frame, int) { return std::sin (0.01f * frame); });
            auto& zone = world.addZone (world.addMapping(), sample);
            zone.rootKey = integers[i];
            zone.start = integers[(i + 1) % std::size (integers)];
            zone.loop = 1;
            zone.loopStart = integers[(i + 2) % std::size (integers)];
            zone.loopEnd = integers[(i + 3) % std::size (integers)];
            zone.loopCrossfade = integers[i];
            zone.origTempo = reals[i];
            zone.crossfadeCurve = reals[i];
            // Derived fields such as this one and `gain` are written directly, so the extremes
            // reach the oscillator without passing through the zone's own rows.
            zone.tuneOctaves = static_cast<float> (reals[i]);
            zone.gain = static_cast<float> (reals[(i + 1) % std::size (reals)]);
            zone.tune = reals[i];

            // Starts after the "Mapping" row, so bypass stays off and mapping 1 stays chosen. With
            // an extreme there, nothing would play and the test would prove nothing.
            for (int32_t row = FilterSampleOsc::mappingRow + 1; row < world.osc.parameterCount; ++row)
            {
                if (world.osc.parameters[row].type == ParameterType::Integer)
                {
                    // Grain mode comes from the loop above, so that each extreme is tried in both
                    // ways of playing.
                    const int32_t value = row == FilterSampleOsc::grainModeRow ? grains : integers[i];
                    world.osc.setParameter (row, {&value, 0});
                }
                else
                {
                    world.osc.setParameter (row, {&reals[i], 0});
                }
            }

            HeldVoice held (world.group, 60, 100);
            auto& voice = held.voice;
            auto work = std::make_unique<VoiceWorkBuffers>();
            // Collected in a flag and checked after the rendering, which keeps test assertions,
            // and what they might allocate, out of the measured code.
            bool finite = true;

            // The voice, its arena and the work buffers are made beforehand because they allocate;
            // starting, rendering and ending the voice must not.
            auto render = [&]
            {
                void* state = nullptr;
                world.osc.startVoice (state, voice, world.context.samplePeriod);

                for (int block = 0; block < 64; ++block)
                {
                    int channels = 1;
                    world.osc.processVoice (state, *work, 64, channels);

                    for (int c = 0; c < channels; ++c)
                        for (int k = 0; k < 64; ++k)
                            finite = finite && std::isfinite (work->channels[c][k]);
                }

                world.osc.endVoice (state);
            };
            module_rig::expectNoAllocations (render);
            EXPECT_TRUE (finite);
            EXPECT_EQ (sample.chunk.refCount.load(), 0);
        }
    }
}

TEST (FilterSampleOscTest, AVoiceOfAGroupPlaysTheOscillatorOnItsOwnSilentZone)
{
    OscWorld world;
    auto& tone = world.addSample (48000, 1, outputRate, [] (int32_t, int) { return 0.5f; });
    world.addZone (world.addMapping(), tone);

    // The group's own zone names a sample the pool has not found: the voice has no audio of its
    // own, and lives on the oscillator.
    StreamedSample silent ("missing.wav", nullptr);
    silent.frames = 48000;
    silent.sampleRate = 48000.0f;
    // As in `addZone`, the parent receives the zone through its row, and the test does not delete
    // it. The same goes for the oscillator below.
    auto* own = new Zone (&world.group);
    Module* child = own;
    ASSERT_TRUE (world.group.setParameter (Group::zonesRow, {&child, 0}));
    own->sample = &silent;
    own->end = silent.frames;

    auto* osc = new FilterSampleOsc (&world.group);
    child = osc;
    ASSERT_TRUE (world.group.setParameter (Group::filtersRow, {&child, 0}));

    ModuleList voiceGroups;
    Module* voiceGroup = new VoiceGroup (nullptr);
    Module* removed = nullptr;
    ASSERT_TRUE (voiceGroups.applyChange ({&voiceGroup, 0}, removed));
    // Declared after `voiceGroups` and so destroyed before it, since the pool keeps the pointer it
    // is given here.
    VoicePool pool;
    pool.setVoiceGroups (&voiceGroups);
    // The voices need room for the oscillator's state. With too little, the oscillator would sit
    // out and the voice would have nothing to live on.
    pool.grow (4, osc->getVoiceStateBytes());
    // The world's constructor prepared the group without a pool. This call supplies it, and comes
    // after the zone and the oscillator are in place, as the new oscillator gets no `prepare` of
    // its own here.
    world.group.prepare (world.context, &world.host, &pool);

    ScriptEvent note;
    note.kind = ScriptEvent::noteOn;
    note.note = 60;
    note.value = 100;
    world.group.handleNote (note, false);
    ASSERT_EQ (world.group.voices, 1);
    // The note started the oscillator along with the voice: it holds the chunk of the mapping's
    // sample, not that of the group's own zone.
    EXPECT_EQ (tone.chunk.refCount.load(), 1);

    float last = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        // Cleared before each block, so that the value read is this block's output alone. The loop
        // covers 20 × 64 = 1280 frames.
        world.host.output.clear (64);
        world.group.render (0, 64);
        last = world.host.output.channelPointers[0][63];
    }

    // The bound is well under the sample's 0.5, because the group's own level stages also act on
    // the voice; the point is that there is sound.
    EXPECT_GT (last, 0.1f);
    EXPECT_EQ (world.group.voices, 1) << "kept alive by the oscillator";

    // Freed while the group, the oscillator and the sample still exist, since ending the voice
    // reaches into all three. The checks below show that the oscillator was told.
    pool.freeAll();
    EXPECT_EQ (tone.chunk.refCount.load(), 0);
    EXPECT_EQ (osc->activeVoices, 0);
}

//==============================================================================
// Reference outputs: each generated input is the zone's sample, played by one voice at key 60
// into silence, with the shared generator at its initial state.
TEST (FilterSampleOscTest, GoldenOutputs)
{
    struct Setting
    {
        const char* name;
        int32_t key;
        std::vector<std::pair<const char*, double>> rows;
        bool loop;
    };

    // The values are stored ones. Tune 0.5 + 0.5 / 36 is +1 semitone, which with key 67 makes
    // eight above the root. In the grain setting the speed 0.3 is -80%, so the grains travel
    // backwards from 5% into the sample and need the loop, and "Mix" 0.8 gives a level of 0.64.
    const Setting settings[] = {
        {"continuous", 60, {}, false},
        {"pitched-looped", 67, {{"Tune", 0.5 + 0.5 / 36.0}}, true},
        {"grains",
         60,
         {{"Grain Mode", 1},
          {"Grain Size", 0.4},
          {"Sample Pos", 0.05},
          {"Sample Speed", 0.3},
          {"Random Pitch", 0.3},
          {"Random Pos", 0.2},
          {"Equal Power Fade", 50},
          {"Mix", 0.8}},
         true},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (testing::Message() << setting.name << " " << input.name);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            // A fresh world for each pair, so that the clock and the module's state do not depend
            // on the pairs before.
            OscWorld world;
            auto& sample =
                world.addSample (module_kit::goldenFrames, 1, module_kit::goldenRate,
                                 [&] (int32_t frame, int) { return audio[0][static_cast<size_t> (frame)]; });
            auto& zone = world.addZone (world.addMapping(), sample);
            zone.loop = setting.loop ? 1 : 0;
            zone.loopStart = 0;
            zone.loopEnd = module_kit::goldenFrames;

            for (const auto& row : setting.rows)
                world.set (row.first, row.second);

            // Reset right before the voice starts, since the random position and pitch are drawn
            // from the shared generator. Without it the grain outputs would depend on how many
            // draws came earlier.
            resetEngineRandom();
            const auto played = world.play (setting.key, module_kit::goldenFrames);
            // The reference is found by setting and input name, so renaming a setting also means
            // renaming its references. One channel is enough because the input is mono and so is
            // the voice.
            module_kit::expectGolden (std::string ("filter_sample_osc/") + setting.name + "_" + input.name,
                                      {played[0]});
        }
    }
}
