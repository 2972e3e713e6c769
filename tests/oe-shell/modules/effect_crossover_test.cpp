#include "equaliser_rig.h"

#include <engine/containers/effect_bus.h>
#include <engine/instrument.h>
#include <engine/state_text.h>
#include <modules/effect_crossover.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace equaliser_rig;

namespace
{
/** The sum low + mid + 2 × high of a split designed for fractions of the rate, as the crossover
    forms it (the input scaled by a quarter), for an impulse. */
std::vector<double> reconstructedImpulse (int32_t slope, float low, float high, int length = 16384)
{
    BandSplit split;
    split.setLowCutoff (low);
    split.setHighCutoff (high);
    std::vector<double> sum (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        float l = 0.0f, m = 0.0f, h = 0.0f;
        split.split (slope, 0, i == 0 ? 0.25f : 0.0f, l, m, h);
        sum[static_cast<size_t> (i)] = static_cast<double> (l) + m + 2.0 * h;
    }

    return sum;
}

/** The largest deviation in dB of a response's magnitude from 1 between 20 Hz and 20 kHz. */
double largestDeviationDb (const std::vector<double>& impulse, double rate)
{
    double largest = 0.0;

    for (int k = 0; k <= 60; ++k)
    {
        const double frequency = 20.0 * std::pow (1000.0, k / 60.0);
        largest = std::max (largest, std::abs (decibels (std::abs (responseAt (impulse, frequency / rate)))));
    }

    return largest;
}
} // namespace

// The three bands as the crossover hands them out sum back to the input's magnitude at every
// slope, within the filters' ripple; the 12 dB slope relies on its inverted mid band: with the
// sign turned the sum has a deep notch.
TEST (BandSplit, BandsSumToTheInputMagnitudeAtEverySlope)
{
    const struct
    {
        int32_t slope;
        double rippleDb;
    } slopes[] = {{BandSplit::slope6, 1.0e-4}, {BandSplit::slope12, 0.75}, {BandSplit::slope24, 1.2}};

    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& s : slopes)
            for (const auto& frequencies :
                 {std::pair{200.0, 2000.0}, std::pair{50.0, 8000.0}, std::pair{400.0, 4000.0}})
            {
                SCOPED_TRACE (::testing::Message() << "slope " << s.slope << " at " << rate << ", "
                                                   << frequencies.first << "/" << frequencies.second);
                const auto sum = reconstructedImpulse (s.slope, static_cast<float> (frequencies.first / rate),
                                                       static_cast<float> (frequencies.second / rate));
                EXPECT_LT (largestDeviationDb (sum, rate), s.rippleDb);
            }

    // The 12 dB mid band with its sign turned back: the sum no longer holds.
    BandSplit split;
    split.setLowCutoff (200.0f / 48000.0f);
    split.setHighCutoff (2000.0f / 48000.0f);
    std::vector<double> wrong (16384);

    for (size_t i = 0; i < wrong.size(); ++i)
    {
        float l = 0.0f, m = 0.0f, h = 0.0f;
        split.split (BandSplit::slope12, 0, i == 0 ? 0.25f : 0.0f, l, m, h);
        wrong[i] = static_cast<double> (l) - m + 2.0 * h;
    }

    EXPECT_GT (largestDeviationDb (wrong, 48000.0), 6.0);
}

// Each band keeps to its side: a tone far inside one band leaves little in the other two.
TEST (BandSplit, EachBandTakesItsOwnRange)
{
    const double rate = 48000.0;

    for (const int32_t slope : {BandSplit::slope6, BandSplit::slope12, BandSplit::slope24})
    {
        const struct
        {
            double frequency;
            int band;
        } tones[] = {{40.0, 0}, {632.0, 1}, {12000.0, 2}};

        for (const auto& t : tones)
        {
            BandSplit split;
            split.setLowCutoff (static_cast<float> (200.0 / rate));
            split.setHighCutoff (static_cast<float> (2000.0 / rate));
            double power[3] = {};

            for (int i = 0; i < 48000; ++i)
            {
                const auto u = static_cast<float> (0.25 * std::sin (2.0 * pi * t.frequency * i / rate));
                float bands[3];
                split.split (slope, 0, u, bands[0], bands[1], bands[2]);
                bands[2] *= 2.0f;

                if (i >= 24000)
                    for (int k = 0; k < 3; ++k)
                        power[k] += static_cast<double> (bands[k]) * bands[k];
            }

            SCOPED_TRACE (::testing::Message() << "slope " << slope << ", " << t.frequency << " Hz");

            for (int k = 0; k < 3; ++k)
            {
                if (k != t.band)
                {
                    EXPECT_LT (power[k], power[t.band] * (slope == BandSplit::slope6 ? 0.5 : 0.1))
                        << "band " << k;
                }
            }
        }
    }
}

namespace
{
/** An instrument read from a state text with FX buses, each given its effects and extra rows,
    prepared at 48 kHz with one stereo output. */
struct BusRig
{
    explicit BusRig (const std::vector<std::string>& buses)
    {
        std::string text = "{'Module':'Instrument', 'FX Busses':[";

        for (size_t i = 0; i < buses.size(); ++i)
            text += std::string (i > 0 ? ", " : "") + "{'Module':'EffectBus'" + buses[i] + "}";

        text += "]}";
        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));
        output.channels = 2;
        output.allocate (64);
        context.context.outputBuses = &output;
        context.context.numOutputBuses = 1;

        if (instrument != nullptr)
            instrument->prepare (&context.context);
    }

    ~BusRig()
    {
        instrument.reset();
        output.free();
    }

    AudioBus& busAudio (int index) const
    {
        return static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[index])->bus;
    }

    /** Feeds a tone into bus 0 for a quarter second and returns the output's RMS over the second
        half, channel 0 and channel 1. */
    std::pair<double, double> toneRms (double frequency)
    {
        double sums[2] = {};
        const int blocks = 12000 / 64;

        for (int block = 0; block < blocks; ++block)
        {
            auto& input = busAudio (0);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    input.channelPointers[c][i] =
                        0.25f *
                        static_cast<float> (std::sin (2.0 * pi * frequency * (block * 64 + i) / 48000.0));

            input.usedMask |= 3u;
            output.usedMask = 0;
            instrument->advance (64);

            for (int c = 0; c < 2; ++c)
                if (block >= blocks / 2 && (output.usedMask & (1u << c)) != 0)
                    for (int i = 0; i < 64; ++i)
                        sums[c] +=
                            static_cast<double> (output.channelPointers[c][i]) * output.channelPointers[c][i];
        }

        const double count = 64.0 * (blocks - blocks / 2);
        return {std::sqrt (sums[0] / count), std::sqrt (sums[1] / count)};
    }

    module_kit::ScopedModuleTypes types;
    module_kit::TestContext context;
    AudioBus output;
    std::unique_ptr<Instrument> instrument;
};

const std::string crossover = ", 'Effects':[{'Module':'EffectCrossover'}]";
const std::string muted = ", 'Mute':1";
} // namespace

// The low band stays on the crossover's bus, the mid band goes to the next bus and the high band
// to the one after; past the end of the list the instrument's output takes them. Every bus here
// goes to the output, so muting a bus removes exactly its band.
TEST (EffectCrossover, BandsReachTheNextBusesWithinTheSameRender)
{
    const struct
    {
        const char* what;
        std::vector<std::string> buses;
        double frequency;
        bool heard;
    } cases[] = {
        {"all three buses, low tone", {crossover, "", ""}, 40.0, true},
        {"all three buses, mid tone", {crossover, "", ""}, 632.0, true},
        {"all three buses, high tone", {crossover, "", ""}, 12000.0, true},
        {"next bus muted, mid tone", {crossover, muted, ""}, 632.0, false},
        {"next bus muted, low tone", {crossover, muted, ""}, 40.0, true},
        {"bus after muted, high tone", {crossover, "", muted}, 12000.0, false},
        {"bus after muted, mid tone", {crossover, "", muted}, 632.0, true},
        {"second to last: the high band goes to the output", {crossover, muted}, 12000.0, true},
        {"second to last: the mid band goes to the last bus", {crossover, muted}, 632.0, false},
        {"last bus: both go to the output", {crossover}, 632.0, true},
        {"last bus, high tone", {crossover}, 12000.0, true},
    };

    for (const auto& c : cases)
    {
        BusRig rig (c.buses);
        ASSERT_NE (rig.instrument, nullptr) << c.what;
        std::vector<std::string> plainBuses (c.buses.size(), "");
        BusRig plain (plainBuses);
        const auto level = rig.toneRms (c.frequency);
        const auto reference = plain.toneRms (c.frequency);
        ASSERT_GT (reference.first, 0.1) << c.what;

        for (const double channel : {level.first, level.second})
        {
            const double gain = decibels (channel / reference.first);

            if (c.heard)
                EXPECT_NEAR (gain, 0.0, 1.5) << c.what; // the split's ripple and bleed
            else
                EXPECT_LT (gain, -10.0) << c.what;
        }
    }
}

// A new slope clears the split once; the later blocks of that slope run on without a click.
TEST (EffectCrossover, SlopeChangeClearsTheSplitOnce)
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectCrossover", {"Slope=24 dB/oct"});
    auto& split = static_cast<EffectCrossover&> (*effect).bands;
    module_kit::TestContext context;
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const auto input = tone (0.5f, 100.0, 64 * 40);

    for (int block = 0; block < 40; ++block)
    {
        if (block == 20)
        {
            const int32_t six = BandSplit::slope6;
            effect->setParameter (EffectCrossover::slopeRow, {&six, 0});
        }

        bus.load (input, block * 64, 64);
        const float before = split.lowSplit[0].a1State;
        const float h1Before = split.h1[0];
        effect->process (bus.bus, 64);

        if (block == 20)
        {
            // The 6 dB slope starts from cleared states.
            EXPECT_EQ (h1Before, 0.0f);
            EXPECT_EQ (split.lowSplit[0].a1State, 0.0f);
        }
        else if (block > 20)
        {
            EXPECT_NE (h1Before, 0.0f) << block;
        }
        else if (block > 0)
        {
            EXPECT_NE (before, 0.0f) << block;
        }
    }
}
