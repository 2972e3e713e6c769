#include "bus_effect_rig.h"

#include <engine/containers/effect_bus.h>
#include <modules/effect_audio_meter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace bus_rig;

namespace
{
/** A script control's display: a fixed number of values that the meter module fills. */
struct DisplayMeter : ModuleMeter
{
    explicit DisplayMeter (int count) : storage (static_cast<size_t> (count), 0.0)
    {
        values = storage.data();
        valueCount = count;
    }

    void attach (Module*, double, double) override {}
    void update() override {}

    std::vector<double> storage;
};

using MeterRig = BusRig<EffectAudioMeter>;

int largestIndex (const std::vector<double>& values)
{
    return static_cast<int> (std::max_element (values.begin(), values.end()) - values.begin());
}
} // namespace

// "Correlation" settles at 0 for identical channels, at 1 for opposite ones and at 0.5 for one
// channel alone (equal mid and side energy); value 1 shows the peak. The audio is left alone.
TEST (EffectAudioMeterTest, CorrelationOfIdenticalOppositeAndOneSidedChannels)
{
    struct Case
    {
        const char* what;
        float rightFactor;
        double correlation;
    } cases[] = {{"identical", 1.0f, 0.0}, {"opposite", -1.0f, 1.0}, {"one side", 0.0f, 0.5}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DisplayMeter display (2);
        MeterRig rig;
        rig.effect.setMeter (&display);
        rig.set ({"Mode=Correlation"});
        rig.prepare();
        const float factor = c.rightFactor;
        const auto source = [factor] (int ch, int64_t i)
        { return (ch == 1 ? factor : 1.0f) * 0.5f * std::sin (0.031f * static_cast<float> (i)); };
        const auto out = rig.run (48000, source, 3u);

        EXPECT_NEAR (display.storage[0], c.correlation, 1.0e-3);
        EXPECT_NEAR (display.storage[1], 0.5, 1.0e-3);
        EXPECT_EQ (out[1][12345], source (1, 12345));
        rig.effect.setMeter (nullptr);
    }
}

// "Spectrum" publishes ten octave bands: at 48 kHz band 9 is the top octave (12 to 24 kHz) and
// each band below it an octave lower, band 0 what is left below about 47 Hz; at 96 kHz the ten
// published values are the same octaves (the band above them is measured, not shown). A sine
// lands in its octave's value, at about its level in the mono sum.
TEST (EffectAudioMeterTest, SpectrumPublishesTenOctaveBands)
{
    struct Case
    {
        double rate;
        double hz;
        int band;
    } cases[] = {
        {48000.0, 30.0, 0},    {48000.0, 60.0, 1},   {48000.0, 250.0, 3},
        {48000.0, 1000.0, 5},  {48000.0, 4500.0, 7}, {48000.0, 9000.0, 8},
        {48000.0, 18000.0, 9}, {96000.0, 1000.0, 5}, {96000.0, 18000.0, 9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.rate);
        DisplayMeter display (12);
        MeterRig rig (2, c.rate);
        display.storage[10] = display.storage[11] = 0.25;
        rig.effect.setMeter (&display);
        rig.set ({"Mode=Spectrum"});
        rig.prepare();
        display.storage[10] = display.storage[11] = 0.25;
        rig.run (static_cast<int64_t> (c.rate), sine (c.hz, c.rate, 0.25), 3u);

        const std::vector<double> published (display.storage.begin(), display.storage.begin() + 10);
        EXPECT_EQ (largestIndex (published), c.band);
        EXPECT_GT (published[static_cast<size_t> (c.band)], 0.25);
        EXPECT_LT (published[static_cast<size_t> (c.band)], 1.0);
        EXPECT_EQ (display.storage[10], 0.25) << "values beyond the ten are not written";
    }

    // At 96 kHz the octave above the published ones (24 to 48 kHz) is measured but not shown.
    DisplayMeter display (10);
    MeterRig rig (2, 96000.0);
    rig.effect.setMeter (&display);
    rig.set ({"Mode=Spectrum"});
    rig.prepare();
    rig.run (96000, sine (36000.0, 96000.0, 0.25), 3u);
    EXPECT_LT (*std::max_element (display.storage.begin(), display.storage.end()), 0.1);
}

// "Peak Level": one value takes every channel; more values follow one channel each, and values
// without a channel that carries signal (among them the values of a control longer than the
// bus's 8 channels) only fall from where they were.
TEST (EffectAudioMeterTest, PeakLevelValuesFollowTheirChannels)
{
    const auto levels = [] (int c, int64_t) { return 0.1f * static_cast<float> (c + 1); };
    const double fall = 1.0 - 6.0 * 64.0 / 48000.0;

    struct Case
    {
        const char* what;
        int channels;
        uint32_t flags;
        std::vector<double> before, after;
    } cases[] = {
        {"one value, stereo", 2, 3u, {0.0}, {0.2}},
        {"one value, held above the block", 2, 3u, {1.0}, {fall}},
        {"four values, stereo", 2, 3u, {0.0, 0.0, 1.0, 0.5}, {0.1, 0.2, fall, 0.5 * fall}},
        {"twelve values, eight channels",
         8,
         0xffu,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
         {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, fall, fall, fall, fall}},
        {"eight values, channel 3 without signal",
         8,
         0xf7u,
         {0, 0, 0, 1, 0, 0, 0, 0},
         {0.1, 0.2, 0.3, fall, 0.5, 0.6, 0.7, 0.8}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DisplayMeter display (static_cast<int> (c.before.size()));
        MeterRig rig (c.channels);
        rig.effect.setMeter (&display);
        rig.prepare();
        display.storage = c.before;
        display.values = display.storage.data();
        rig.block (64, levels, c.flags);

        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_NEAR (display.storage[i], c.after[i], 1.0e-6) << "value " << i;
    }
}

// The peak reads the samples at 0, 1, 2, 4, 8, 16 and 32 only: a click between them is missed.
TEST (EffectAudioMeterTest, PeakLevelProbesSparsePositions)
{
    for (int at : {3, 4, 31, 32})
    {
        SCOPED_TRACE (at);
        DisplayMeter display (1);
        MeterRig rig;
        rig.effect.setMeter (&display);
        rig.prepare();
        rig.block (
            64, [at] (int, int64_t i) { return i == at ? 0.9f : 0.0f; }, 3u);
        const bool probed = at == 4 || at == 32;
        EXPECT_NEAR (display.storage[0], probed ? 0.9 : 0.0, 1.0e-6);
    }
}

// Without an attached meter the module neither reads nor marks the bus.
TEST (EffectAudioMeterTest, WithoutAMeterTheBusIsLeftAlone)
{
    for (const char* mode : {"Mode=Peak Level", "Mode=Correlation", "Mode=Spectrum"})
    {
        SCOPED_TRACE (mode);
        MeterRig rig;
        rig.set ({mode});
        rig.prepare();
        rig.block (64, sine (440.0, 48000.0), 3u);
        rig.block (64, silence, 0u);
        EXPECT_EQ (rig.testBus.bus.usedMask, 0u);
    }
}

// On an FX bus whose input stops, the meter keeps the bus marked as carrying signal while its
// values fall; once they are all but gone they drop to 0 and the bus goes idle.
TEST (EffectAudioMeterTest, ASilentBusStaysAwakeWhileTheValuesFallThenGoesIdle)
{
    for (const char* mode : {"Peak Level", "Correlation", "Spectrum"})
    {
        SCOPED_TRACE (mode);
        DisplayMeter display (10); // outlives the bus, which detaches it from its effect
        module_kit::TestContext context (48000.0);
        EffectBus bus (nullptr);
        bus.prepare (context.context);
        auto* meterEffect = new EffectAudioMeter (&bus);
        std::string error;
        ASSERT_TRUE (module_kit::setRows (*meterEffect, {std::string ("Mode=") + mode}, error)) << error;
        meterEffect->setMeter (&display);
        Module* module = meterEffect;
        ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {&module, 0}));
        module_kit::TestBus output (2);

        for (int b = 0; b < 200; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    bus.bus.channelPointers[c][i] = 0.5f * std::sin (0.1f * static_cast<float> (b * 64 + i));

            bus.bus.usedMask = 3u;
            output.bus.clear (64);
            bus.advance (64, &output.bus, 1.0f);
        }

        ASSERT_GT (*std::max_element (display.storage.begin(), display.storage.end()), 0.01);
        int awake = 0;

        for (int b = 0; b < 100000 && !bus.idle; ++b, ++awake)
        {
            output.bus.clear (64);
            bus.advance (64, &output.bus, 1.0f);
        }

        EXPECT_GT (awake, 20);
        EXPECT_TRUE (bus.idle);

        for (double v : display.storage)
            EXPECT_EQ (v, 0.0);

        meterEffect->setMeter (nullptr);
    }
}

// A stored Mode beyond the list measures as the list's nearest end.
TEST (EffectAudioMeterTest, ModeBeyondTheListIsHeldToItsEnds)
{
    struct Case
    {
        int32_t stored;
        int32_t heldTo;
    } cases[] = {{3, EffectAudioMeter::spectrum},
                 {INT32_MAX, EffectAudioMeter::spectrum},
                 {-1, EffectAudioMeter::peakLevel},
                 {INT32_MIN, EffectAudioMeter::peakLevel}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        DisplayMeter storedDisplay (10), heldDisplay (10);
        MeterRig stored, held;
        stored.effect.setMeter (&storedDisplay);
        held.effect.setMeter (&heldDisplay);
        stored.setInteger (EffectAudioMeter::modeRow, c.stored);
        held.setInteger (EffectAudioMeter::modeRow, c.heldTo);
        stored.prepare();
        held.prepare();
        stored.run (4096, sine (700.0, 48000.0), 3u);
        held.run (4096, sine (700.0, 48000.0), 3u);
        EXPECT_EQ (storedDisplay.storage, heldDisplay.storage);
    }
}
