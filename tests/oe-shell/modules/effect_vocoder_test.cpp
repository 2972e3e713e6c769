#include "amp_effects_rig.h"
#include "dynamics_rig.h"
#include "effect_blocks.h"

#include <modules/effect_vocoder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace dynamics_rig;
using effect_blocks::runBlocks;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

/** A sine of the given peak, one channel. */
std::vector<float> tone (double frequency, float peak, int frames, double sampleRate = rate)
{
    std::vector<float> samples (static_cast<size_t> (frames));

    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t> (i)] =
            peak * static_cast<float> (std::sin (2.0 * pi * frequency * i / sampleRate));

    return samples;
}

/** Every harmonic of 100 Hz up to 10 kHz at one level: the carrier whose bands the modulator
    opens. */
std::vector<float> harmonics (int frames)
{
    std::vector<float> samples (static_cast<size_t> (frames), 0.0f);

    for (int k = 1; k <= 100; ++k)
        for (int i = 0; i < frames; ++i)
            samples[static_cast<size_t> (i)] +=
                0.01f * static_cast<float> (std::cos (2.0 * pi * 100.0 * k * i / rate));

    return samples;
}

/** The amplitude of the component at `frequency` in samples [from, to). */
double levelAt (const std::vector<float>& samples, double frequency, size_t from, size_t to)
{
    return amp_rig::toneLevel (samples, frequency, rate, from, to);
}

double rmsBetween (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];

    return std::sqrt (sum / static_cast<double> (to - from));
}

/** A vocoder with rows set by text (the types are registered only while it is made). */
std::unique_ptr<Effect> makeVocoder (const std::vector<std::string>& rows = {})
{
    module_kit::ScopedModuleTypes types;
    auto effect = makeEffect ("EffectVocoder", rows);
    EXPECT_NE (effect, nullptr);
    return effect;
}

/** The vocoder with a carrier on channel 0 and a modulator on channel 1, each run to its end. */
Audio vocodeChannels (const std::vector<std::string>& rows, const std::vector<float>& carrier,
                      const std::vector<float>& modulator)
{
    auto effect = makeVocoder (rows);
    module_kit::TestContext context (rate);
    return runBlocks (*effect, context, {carrier, modulator});
}
} // namespace

// "Right Channel": channel 0 is the carrier, channel 1 the modulator. Mix 0 % gives the modulator
// alone on both outputs, 100 % the carrier alone; at 50 % nothing of either passes dry, so a
// silent modulator leaves exact silence while a modulator that opens the bands brings the carrier
// through them.
TEST (EffectVocoder, RightChannelSourcesAndTheDryLaw)
{
    const int frames = 9600;
    const auto carrier = harmonics (frames);
    const auto modulator = tone (1000.0, 0.5f, frames);

    const struct
    {
        const char* mix;
        int dryChannel;
    } dryCases[] = {{"Mix=0", 1}, {"Mix=100", 0}};

    for (const auto& c : dryCases)
    {
        SCOPED_TRACE (c.mix);
        const auto out = vocodeChannels ({c.mix}, carrier, modulator);
        const auto& dry = c.dryChannel == 0 ? carrier : modulator;

        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_FLOAT_EQ (out[ch][static_cast<size_t> (i)], dry[static_cast<size_t> (i)])
                    << "channel " << ch << " frame " << i;
    }

    const auto closed = vocodeChannels ({"Mix=50"}, carrier, std::vector<float> (frames, 0.0f));

    for (const auto& channel : closed)
        EXPECT_EQ (*std::max_element (channel.begin(), channel.end(),
                                      [] (float a, float b) { return std::abs (a) < std::abs (b); }),
                   0.0f);

    const auto open = vocodeChannels ({"Mix=50"}, carrier, modulator);
    EXPECT_GT (rmsBetween (open[0], frames / 2, frames), 0.01);
    EXPECT_LT (levelAt (open[0], 5000.0, frames / 2, frames),
               0.01 * levelAt (open[0], 1000.0, frames / 2, frames))
        << "only the modulator's band of the carrier comes through";
}

// The modulator's band envelopes open the same bands of the carrier: a tone on the modulator
// brings out the carrier's harmonic at its frequency far above harmonics two octaves away.
TEST (EffectVocoder, TheModulatorOpensItsOwnBandsOfTheCarrier)
{
    const int frames = 24000;
    const auto carrier = harmonics (frames);

    for (const double f : {400.0, 1600.0, 6400.0})
    {
        for (const char* bands : {"Bands=8", "Bands=24"})
        {
            SCOPED_TRACE (std::to_string (f) + " Hz, " + bands);
            const auto out =
                vocodeChannels ({bands, "Mix=50", "Stereo Spread=100"}, carrier, tone (f, 0.5f, frames));
            // Even and odd bands go to opposite sides at full spread: their sum holds them all.
            std::vector<float> all (out[0].size());

            for (size_t i = 0; i < all.size(); ++i)
                all[i] = out[0][i] - out[1][i];

            const double at = levelAt (all, f, frames / 2, frames);
            EXPECT_GT (at, 0.01);
            EXPECT_LT (levelAt (all, f / 4.0, frames / 2, frames), 0.1 * at);

            if (f * 4.0 <= 10000.0)
            {
                EXPECT_LT (levelAt (all, f * 4.0, frames / 2, frames), 0.1 * at);
            }
        }
    }
}

// Bell bands run from "Low Freq" to "High Freq" at equal ratios, and at full spread the even
// bands sound on channel 0, the odd ones on channel 1: a modulator tone at a band's centre puts
// the noise carrier's band on that band's side.
TEST (EffectVocoder, LowAndHighFreqPlaceTheOuterBands)
{
    const int frames = 24000;
    const auto carrier = module_kit::makeInput (module_kit::InputKind::noise, 1, frames, rate)[0];

    const struct
    {
        const char* low;
        const char* high;
        double ratio; ///< (high / low)^(1/3): four bands
        int band;
    } cases[] = {
        {"Low Freq=200", "High Freq=3.2", 2.5198421, 0}, {"Low Freq=200", "High Freq=3.2", 2.5198421, 1},
        {"Low Freq=200", "High Freq=3.2", 2.5198421, 2}, {"Low Freq=200", "High Freq=3.2", 2.5198421, 3},
        {"Low Freq=50", "High Freq=1", 2.7144176, 0},    {"Low Freq=50", "High Freq=1", 2.7144176, 3},
        {"Low Freq=400", "High Freq=10", 2.9240177, 3},
    };

    for (const auto& c : cases)
    {
        const double low = std::atof (c.low + std::strlen ("Low Freq="));
        const double f = low * std::pow (c.ratio, c.band);
        SCOPED_TRACE (std::string (c.low) + " " + c.high + ", band " + std::to_string (c.band));
        const auto out = vocodeChannels (
            {"Bands=4", "Band Shape=Bell", "Resonance=100", "Stereo Spread=100", "Mix=50", c.low, c.high},
            carrier, tone (f, 0.5f, frames));
        const double left = rmsBetween (out[0], frames / 2, frames);
        const double right = rmsBetween (out[1], frames / 2, frames);
        const bool even = c.band % 2 == 0;
        EXPECT_GT (even ? left : right, 100.0 * (even ? right : left)) << left << " " << right;
    }
}

// Spread 0 puts the same signal, (even - odd) / 2, on both outputs; 100 % puts the even bands on
// channel 0 and the negated odd bands on channel 1, whose sum is then twice the centred output.
TEST (EffectVocoder, StereoSpreadSplitsEvenAndOddBands)
{
    const int frames = 9600;
    const auto carrier = harmonics (frames);
    const auto modulator = tone (700.0, 0.5f, frames);
    const auto centred = vocodeChannels ({"Bands=12", "Stereo Spread=0"}, carrier, modulator);
    const auto spread = vocodeChannels ({"Bands=12", "Stereo Spread=100"}, carrier, modulator);

    double difference = 0.0;

    for (size_t i = 0; i < static_cast<size_t> (frames); ++i)
    {
        ASSERT_NEAR (centred[0][i], centred[1][i], 1.0e-6f * (1.0f + std::abs (centred[0][i]))) << i;
        ASSERT_NEAR (spread[0][i] + spread[1][i], 2.0f * centred[0][i], 1.0e-5f) << i;
        difference += std::abs (spread[0][i] - spread[1][i]);
    }

    EXPECT_GT (difference / frames, 1.0e-3) << "the sides differ at full spread";
}

// Smoothing at 99 % and above stops the envelopes where they are: the carrier keeps sounding
// through the bands after the modulator stops. Below it the envelopes follow the modulator down.
TEST (EffectVocoder, TopSmoothingHoldsTheEnvelopes)
{
    const int frames = 48000;
    const auto carrier = harmonics (frames);
    auto modulator = tone (1000.0, 0.5f, frames);
    std::fill (modulator.begin() + frames / 2, modulator.end(), 0.0f);

    const struct
    {
        double smoothing; ///< normalised, set when the modulator stops
        bool holds;
    } cases[] = {{0.99, true}, {1.0, true}, {0.2578, false}, {0.0, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.smoothing);
        auto effect = makeVocoder ({"Mix=50", "Smoothing=1 ms"});
        module_kit::TestContext context (rate);
        const auto out = runBlocks (*effect, context, {carrier, modulator},
                                    [&] (int offset)
                                    {
                                        if (offset == frames / 2)
                                            setValue (*effect, "Smoothing", c.smoothing);
                                    });
        const double before = rmsBetween (out[0], frames / 2 - 4800, frames / 2);
        const double after = rmsBetween (out[0], frames - 4800, frames);
        ASSERT_GT (before, 0.01);

        if (c.holds)
        {
            EXPECT_NEAR (after / before, 1.0, 0.05);
        }
        else
        {
            EXPECT_LT (after, 0.01 * before);
        }
    }
}

// A row of the band design takes effect at the next block, once, and leaves the band states as
// they are; "Bands" stored outside its list is held to 4 or 24 bands.
TEST (EffectVocoder, BandDesignFollowsAtTheNextBlock)
{
    auto effect = makeVocoder();
    auto& vocoder = static_cast<EffectVocoder&> (*effect);
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    vocoder.prepare (context.context);
    const Audio input = {harmonics (64), tone (1000.0, 0.5f, 64)};
    auto block = [&]
    {
        bus.load (input, 0, 64);
        vocoder.process (bus.bus, 64);
    };

    block();
    const float u = vocoder.groups[0].u1[0];
    const float state = vocoder.groups[0].carrierBand1[0];
    ASSERT_NE (state, 0.0f);
    setValue (vocoder, "Low Freq", 0.9);
    EXPECT_EQ (vocoder.groups[0].u1[0], u) << "not before the block";
    EXPECT_EQ (vocoder.groups[0].carrierBand1[0], state);
    block();
    EXPECT_GT (vocoder.groups[0].u1[0], u) << "a higher lowest band";
    EXPECT_EQ (vocoder.designCounter, vocoder.changeCounter);
    EXPECT_NE (vocoder.groups[0].carrierBand1[0], 0.0f);

    const struct
    {
        int stored, bands;
    } cases[] = {{-4, 4}, {0, 4}, {3, 16}, {5, 24}, {6, 24}, {99, 24}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        setValue (vocoder, "Bands", c.stored);
        block();
        EXPECT_EQ (vocoder.designedBands, c.bands);
    }
}

// Where the top bands would reach past half a low rate (the flat shape's upper stage of the
// widest 4-band setting above all), every stage stays stable. The widest setting is loud even at
// 48 kHz (a peak near 900 from full-scale noise); a stage past its limit grows out of the float
// range within the second.
TEST (EffectVocoder, LowRatesStayBounded)
{
    for (const double lowRate : {8000.0, 22050.0, 32000.0})
    {
        for (const char* bands : {"Bands=4", "Bands=24"})
        {
            for (const char* shape : {"Band Shape=Flat", "Band Shape=Bell"})
            {
                SCOPED_TRACE (std::to_string (lowRate) + " " + bands + " " + shape);
                auto effect = makeVocoder ({bands, shape, "Low Freq=40", "High Freq=10 kHz", "Resonance=0",
                                            "Mix=50", "Smoothing=1 ms"});
                module_kit::TestContext context (lowRate);
                const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2,
                                                          static_cast<int> (lowRate), lowRate);
                const auto result = module_kit::runEffect (*effect, context, noise);
                EXPECT_EQ (result.firstNonFinite, -1);
                EXPECT_LT (result.peak, 1.0e6f);
            }
        }
    }
}

// The tail: half a second of silent blocks is still processed (and flagged) after the input
// stops, then the bus is left alone.
TEST (EffectVocoder, HalfASecondOfTailThenIdle)
{
    auto effect = makeVocoder();
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const Audio input = {harmonics (640), tone (1000.0, 0.5f, 640)};

    for (int offset = 0; offset < 640; offset += 64)
    {
        bus.load (input, offset, 64);
        effect->process (bus.bus, 64);
        ASSERT_EQ (bus.bus.usedMask, 3u);
    }

    const Audio silence (2, std::vector<float> (64, 0.0f));
    int processed = 0;

    for (int b = 0; b < 1000; ++b)
    {
        bus.load (silence, 0, 64);
        effect->process (bus.bus, 64);

        if (bus.bus.usedMask == 0)
            break;

        EXPECT_EQ (bus.bus.usedMask, 3u);
        ++processed;
    }

    EXPECT_EQ (processed, 24000 / 64 + 1);
}

//==============================================================================
namespace
{
/** Two buses of an instrument, the first holding the vocoder, the second muted so that the
    output holds only what the first bus makes of both. */
struct TwoBuses
{
    explicit TwoBuses (const std::string& rows) : rig ({"{'Module':'EffectVocoder'" + rows + "}", ""})
    {
        if (rig.instrument != nullptr)
            setValue (rig.bus (1), "Mute", 1);
    }

    /** One block: this bus and the next one fed with channel-major audio from `offset` (an empty
        signal leaves that bus silent); returns the output's two channels. */
    Audio block (const Audio& own, const Audio& next, int offset)
    {
        feed (rig.bus (0).bus, own, offset);
        feed (rig.bus (1).bus, next, offset);
        rig.render();
        Audio out (2);

        for (int c = 0; c < 2; ++c)
        {
            const float* samples =
                (rig.output.usedMask & (1u << c)) != 0 ? rig.output.channelPointers[c] : nullptr;
            out[static_cast<size_t> (c)].assign (64, 0.0f);

            if (samples != nullptr)
                std::copy_n (samples, 64, out[static_cast<size_t> (c)].data());
        }

        return out;
    }

    static void feed (AudioBus& bus, const Audio& audio, int offset)
    {
        if (audio.empty())
            return;

        for (int c = 0; c < 2; ++c)
            std::copy_n (audio[static_cast<size_t> (c)].data() + offset, 64, bus.channelPointers[c]);

        bus.usedMask |= 3u;
    }

    BusRig rig;
};
} // namespace

// The side-bus sources: "Next Bus" takes this bus as the carrier and the next bus as the
// modulator, "This Bus" the other way round. Mix 0 % passes the modulator's two channels, 100 %
// the carrier's; at 50 % a silent modulator leaves silence, and a sounding one the vocoded
// carrier, also when only the next bus carries signal.
TEST (EffectVocoder, SideBusSourcesChooseCarrierAndModulator)
{
    const int frames = 4800;
    const Audio own = {tone (300.0, 0.3f, frames), tone (500.0, 0.2f, frames)};
    const Audio next = {tone (700.0, 0.25f, frames), tone (900.0, 0.15f, frames)};
    const Audio none;

    enum class Expect
    {
        ownDry,
        nextDry,
        silence,
        sound
    };

    const struct
    {
        const char* rows;
        bool feedOwn, feedNext;
        Expect expect;
    } cases[] = {
        {", 'Mod Input':1, 'Mix':1.0", true, true, Expect::ownDry},
        {", 'Mod Input':1, 'Mix':0.0", true, true, Expect::nextDry},
        {", 'Mod Input':2, 'Mix':1.0", true, true, Expect::nextDry},
        {", 'Mod Input':2, 'Mix':0.0", true, true, Expect::ownDry},
        {", 'Mod Input':1, 'Mix':0.5", true, false, Expect::silence},
        {", 'Mod Input':2, 'Mix':0.5", false, true, Expect::silence},
        {", 'Mod Input':1, 'Mix':0.5", true, true, Expect::sound},
        {", 'Mod Input':2, 'Mix':0.5", true, true, Expect::sound},
        {", 'Mod Input':1, 'Mix':0.0", false, true, Expect::nextDry},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.rows) + (c.feedOwn ? " own" : "") + (c.feedNext ? " next" : ""));
        TwoBuses buses (c.rows);
        ASSERT_NE (buses.rig.instrument, nullptr);
        double level = 0.0;

        for (int offset = 0; offset < frames; offset += 64)
        {
            const auto out = buses.block (c.feedOwn ? own : none, c.feedNext ? next : none, offset);

            for (size_t ch = 0; ch < 2; ++ch)
            {
                for (size_t i = 0; i < 64; ++i)
                {
                    const float y = out[ch][i];
                    level += std::abs (y);

                    if (c.expect == Expect::ownDry || c.expect == Expect::nextDry)
                    {
                        const auto& dry = c.expect == Expect::ownDry ? own : next;
                        ASSERT_NEAR (y, dry[ch][static_cast<size_t> (offset) + i], 1.0e-6f)
                            << "channel " << ch << " frame " << offset + static_cast<int> (i);
                    }
                    else if (c.expect == Expect::silence)
                    {
                        ASSERT_EQ (y, 0.0f) << "channel " << ch << " frame " << offset + static_cast<int> (i);
                    }
                }
            }
        }

        if (c.expect == Expect::sound)
        {
            EXPECT_GT (level / (2.0 * frames), 1.0e-3);
        }
    }
}

// A side-bus source counts the effect once among its bus's listeners, so the bus runs while only
// the next bus sounds; switching back to "Right Channel", removing, replacing or destroying the
// effect, and destroying the bus, take the count back down.
TEST (EffectVocoder, NextBusSourceCountsAsAListener)
{
    {
        BusRig rig ({"{'Module':'EffectVocoder'}", ""});
        ASSERT_NE (rig.instrument, nullptr);
        auto& effect = *static_cast<Effect*> (rig.bus (0).effects[0]);
        const auto& count = rig.bus (0).sidechainListeners;
        EXPECT_EQ (count, 0);

        // Stored values outside the list are held to it: -3 reads the bus's own channels, 7 the
        // next bus ("This Bus").
        const struct
        {
            int value, count;
        } steps[] = {{1, 1}, {1, 1}, {2, 1}, {0, 0}, {0, 0}, {2, 1}, {-3, 0}, {7, 1}, {1, 1}, {0, 0}};

        for (const auto& step : steps)
        {
            setValue (effect, "Mod Input", step.value);
            EXPECT_EQ (count, step.count) << "after " << step.value;
        }
    }

    enum class Path
    {
        switchedAway,
        removed,
        replaced
    };

    for (const int source : {1, 2})
    {
        for (auto path : {Path::switchedAway, Path::removed, Path::replaced})
        {
            SCOPED_TRACE ("source " + std::to_string (source) + " path " +
                          std::to_string (static_cast<int> (path)));
            BusRig rig ({"{'Module':'EffectVocoder', 'Mod Input':" + std::to_string (source) + "}", ""});
            ASSERT_NE (rig.instrument, nullptr);
            auto& bus = rig.bus (0);
            EXPECT_EQ (bus.sidechainListeners, 1);

            for (int b = 0; b < 4; ++b)
            {
                rig.feed (1, 0.5f);
                rig.render();
            }

            EXPECT_FALSE (bus.idle) << "a listening bus runs with the next one";

            if (path == Path::switchedAway)
            {
                setValue (*bus.effects[0], "Mod Input", 0);
            }
            else if (path == Path::replaced)
            {
                Module* other = Module::create ("EffectLimiter", &bus);
                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {&other, 0}));
                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {nullptr, 1}));
            }
            else
            {
                ASSERT_TRUE (bus.setParameter (EffectBus::effectsRow, {nullptr, 0}));
            }

            EXPECT_EQ (bus.sidechainListeners, 0);

            // Once the vocoder's tail has run out, the next bus alone no longer keeps it going.
            for (int b = 0; b < 400; ++b)
            {
                rig.feed (1, 0.5f);
                rig.render();
            }

            EXPECT_TRUE (bus.idle);
        }
    }

    // Destroyed on its own while listening (made for the bus, never put into its list), and a
    // bus destroyed with a listening vocoder in it.
    BusRig rig ({"{'Module':'EffectVocoder', 'Mod Input':1}", ""});
    ASSERT_NE (rig.instrument, nullptr);
    auto& bus = rig.bus (0);
    std::unique_ptr<Module> loose (Module::create ("EffectVocoder", &bus));
    setValue (*loose, "Mod Input", 2);
    EXPECT_EQ (bus.sidechainListeners, 2);
    loose.reset();
    EXPECT_EQ (bus.sidechainListeners, 1);
    ASSERT_TRUE (
        rig.instrument->setParameter (Instrument::getListRow (Instrument::List::fxBusses), {nullptr, 0}));
    EXPECT_EQ (rig.instrument->getList (Instrument::List::fxBusses).size(), 1);
}

TEST (EffectVocoder, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectVocoder", "default", {}},
        {"EffectVocoder",
         "bands24_bell_spread",
         {"Bands=24", "Band Shape=Bell", "Resonance=80", "Stereo Spread=60", "Smoothing=5 ms", "Mix=40",
          "Low Freq=80", "High Freq=6 kHz"}},
    });
}
