#include "amp_effects_rig.h"
#include "dynamics_rig.h"
#include "effect_blocks.h"
#include "effect_rig.h"

#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/state_text.h>
#include <modules/effect_resonators.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
constexpr double rate = 48000.0;

/** Where class p of octave m rings at a tuning of `semitones`. */
double classFrequency (int p, int m, double semitones)
{
    const double detune = semitones - std::floor (semitones + 0.5);
    return EffectResonators::topFrequency * std::exp2 ((detune - p) / 12.0 - m);
}

/** The Hann-windowed amplitude of the component at `frequency` in samples [from, from + length),
    at `sampleRate`. Rotating phasors stand in for the per-sample sines (the test runs unoptimised). */
double windowedLevel (const std::vector<float>& samples, double frequency, size_t from, size_t length,
                      double sampleRate = rate)
{
    const double step = 2.0 * M_PI * frequency / sampleRate;
    const double windowStep = 2.0 * M_PI / static_cast<double> (length);
    const double c = std::cos (step), s = std::sin (step);
    const double wc = std::cos (windowStep), ws = std::sin (windowStep);
    double pr = 1.0, pi = 0.0, wr = 1.0, wi = 0.0;
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const double x = (0.5 - 0.5 * wr) * samples[from + i];
        re += x * pr;
        im += x * pi;
        const double nr = pr * c - pi * s;
        pi = pr * s + pi * c;
        pr = nr;
        const double nwr = wr * wc - wi * ws;
        wi = wr * ws + wi * wc;
        wr = nwr;
    }

    return 4.0 * std::hypot (re, im) / static_cast<double> (length);
}

/** The analysis window for octave m: long enough to part a class from a third of a semitone
    beside it at that octave. */
size_t octaveWindow (int m, double sampleRate = rate)
{
    return static_cast<size_t> (0.125 * sampleRate) << m;
}

/** The middle (L + R) / 2 and the side (R - L) / 2 of a stereo output. */
struct MidSide
{
    std::vector<float> mid, side;
};

MidSide midSide (const Audio& audio)
{
    MidSide ms;

    for (size_t i = 0; i < audio[0].size(); ++i)
    {
        ms.mid.push_back (0.5f * (audio[0][i] + audio[1][i]));
        ms.side.push_back (0.5f * (audio[1][i] - audio[0][i]));
    }

    return ms;
}

/** An instrument with one FX bus holding a resonators effect, so that the effect follows the
    instrument's tuning; the effect itself is prepared and run on a test bus. */
struct TunedResonators
{
    explicit TunedResonators (const std::vector<std::string>& rows)
    {
        instrument.reset (static_cast<Instrument*> (
            readModuleTree ("{'Module':'Instrument', 'FX Busses':[{'Module':'EffectBus', "
                            "'Effects':[{'Module':'EffectResonators'}]}]}",
                            nullptr)));

        if (instrument == nullptr)
            return;

        auto& bus = *static_cast<EffectBus*> (instrument->getList (Instrument::List::fxBusses)[0]);
        effect = static_cast<EffectResonators*> (bus.effects[0]);
        std::string error;
        EXPECT_TRUE (module_kit::setRows (*effect, rows, error)) << error;
    }

    void tune (double semitones)
    {
        ASSERT_TRUE (instrument->setParameter (Instrument::rowTune, {&semitones, 0}));
    }

    module_kit::ScopedModuleTypes types;
    std::unique_ptr<Instrument> instrument;
    EffectResonators* effect = nullptr;
};

/** Runs `input` through the effect, prepared at `sampleRate`, in engine blocks; `beforeBlock` may
    change rows before the block starting at the frame it is given. */
Audio runBlocks (Effect& effect, const Audio& input, double sampleRate,
                 const std::function<void (int)>& beforeBlock = {})
{
    module_kit::TestContext context (sampleRate);
    return effect_blocks::runBlocks (effect, context, input, beforeBlock);
}

using dynamics_rig::joined;

Audio impulse (int frames)
{
    return module_kit::makeInput (module_kit::InputKind::impulse, 2, frames, rate);
}
} // namespace

// An impulse rings every class of every octave at its tuned pitch: each probed resonance stands
// far above the points a third of a semitone either side. The instrument's tuning moves after
// the first block, while the bank already rings, so the bank follows a tuning change at once;
// +0.6 semitones folds to -0.4 from the next class up, so nothing rings above the top class, and
// a whole octave more changes nothing. A tuning that is not finite leaves the standard classes.
TEST (EffectResonators, RingsAtTheTunedClassesAndFollowsTheTuning)
{
    const double start = 0.1 * rate;
    const struct
    {
        double tune, heardAs;
    } cases[] = {{0.0, 0.0}, {0.3, 0.3}, {0.6, 0.6}, {-0.3, -0.3}, {12.3, 0.3}, {INFINITY, 0.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tune);
        const double semitones = c.heardAs;
        TunedResonators rig ({"Decay=20", "Mix=100"});
        ASSERT_NE (rig.effect, nullptr);
        const auto output =
            runBlocks (*rig.effect, impulse (static_cast<int> (start) + octaveWindow (5)), rate,
                       [&] (int offset)
                       {
                           if (offset == 64) // once the first block is through
                               rig.tune (c.tune);
                       });
        const auto mid = midSide (output).mid;

        for (int m = 0; m < EffectResonators::numRingingOctaves; ++m)
        {
            for (int p = 0; p < EffectResonators::numClasses; ++p)
            {
                if (m != 2 && p != 0 && p != 6 && p != 11)
                    continue;

                const double f = classFrequency (p, m, semitones);
                const auto level = [&] (double frequency)
                { return windowedLevel (mid, frequency, static_cast<size_t> (start), octaveWindow (m)); };
                const double on = level (f);
                EXPECT_GT (on, 100.0 * level (f * std::exp2 (-0.3 / 12.0)))
                    << "class " << p << " octave " << m;
                EXPECT_GT (on, 100.0 * level (f * std::exp2 (0.3 / 12.0)))
                    << "class " << p << " octave " << m;
            }
        }

        // Where the top class would sound if the tuning were not folded onto the nearest semitone.
        const double unfolded = EffectResonators::topFrequency * std::exp2 (semitones / 12.0);

        if (semitones > 0.5)
        {
            EXPECT_LT (windowedLevel (mid, unfolded, static_cast<size_t> (start), octaveWindow (0)),
                       0.01 * windowedLevel (mid, classFrequency (0, 0, semitones),
                                             static_cast<size_t> (start), octaveWindow (0)));
        }
    }
}

// Width 0 is mono; otherwise the side is the middle 21 ms earlier times Width, and the middle
// loses a quarter of its level from Width 0 to Width 100 % (the wet gain (4 - Width) Wet²).
TEST (EffectResonators, WidthDelaysTheSideAndTrimsTheMiddle)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 9600, rate);
    const size_t delay = static_cast<size_t> (0.021 * rate);
    std::vector<float> mono;

    for (const double w : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE (w);
        auto effect = makeEffect ("EffectResonators", {"Decay=2"});
        setNumber (*effect, "Dry", 0.0);
        setNumber (*effect, "Width", w);
        const auto output = runBlocks (*effect, noise, rate);
        const auto ms = midSide (output);

        if (w == 0.0)
        {
            mono = ms.mid;
            EXPECT_EQ (output[0], output[1]);
            ASSERT_GT (*std::max_element (mono.begin(), mono.end()), 1.0e-3f);
            continue;
        }

        for (size_t i = 0; i < mono.size(); ++i)
        {
            ASSERT_NEAR (ms.mid[i], (4.0 - w) / 4.0 * mono[i], 1.0e-6 + 1.0e-5 * std::abs (mono[i])) << i;
            const double earlier = i >= delay ? ms.mid[i - delay] : 0.0;
            ASSERT_NEAR (ms.side[i], w * earlier, 1.0e-6 + 1.0e-5 * std::abs (earlier)) << i;
        }
    }
}

// With the wet path off the output is the input times Dry² and the Mix row's dry law; Dry at
// the middle of its row shows the fader's -18.1 dB but applies a quarter.
TEST (EffectResonators, DryFollowsTheSquareOfItsRowAndTheMix)
{
    const struct
    {
        double dry, mix, gain;
    } cases[] = {
        {1.0, 0.5, 1.0},
        {0.5, 0.5, 0.25},
        {1.0, 0.0, 1.414},
        {0.5, 0.0, 0.25 * 1.414},
        {1.0, 1.0, 0.0},
        {1.0, 0.75, 0.5},
        {1.0, 0.25, 1.414 - 6.624 * std::pow (0.25, 4.0)},
    };

    // Either row may be set last: each derives the dry gain from both.
    for (const bool mixFirst : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << "Dry " << c.dry << " Mix " << c.mix << (mixFirst ? ", Mix first" : ""));
            auto effect = makeEffect ("EffectResonators");
            setNumber (*effect, "Wet", 0.0);

            if (mixFirst)
                setNumber (*effect, "Mix", c.mix);

            setNumber (*effect, "Dry", c.dry);

            if (!mixFirst)
                setNumber (*effect, "Mix", c.mix);

            const auto output = runBlocks (*effect, constant (0.5f, 256), rate);

            for (const size_t i : {size_t (0), size_t (255)})
                for (size_t ch = 0; ch < 2; ++ch)
                    EXPECT_NEAR (output[ch][i], 0.5 * c.gain, 1.0e-6);
        }
    }

    char text[256];
    Param::formatValue (EffectResonators::table[EffectResonators::dryRow], text, 0.5);
    EXPECT_STREQ (text, "-18.1 dB");
}

// Keytrack 0 keeps one decay time in every octave: each octave's damping doubles as its rate
// halves. Full Keytrack keeps the damping per octave sample, so each octave down rings twice as
// long; in between the decay rate falls by (2 - Keytrack) / 2 an octave.
TEST (EffectResonators, KeytrackSetsHowTheDecayLengthensDownTheOctaves)
{
    const size_t gap = static_cast<size_t> (0.5 * rate);
    const size_t start = static_cast<size_t> (0.1 * rate);

    for (const double kt : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE (kt);
        auto effect = makeEffect ("EffectResonators", {"Mix=100"});
        setNumber (*effect, "Keytrack", kt);
        // About a second to -60 dB for the top class, whatever the Keytrack.
        setNumber (*effect, "Decay", (2.0 * kt + 2.176) / 6.0);
        const auto mid =
            midSide (runBlocks (*effect, impulse (static_cast<int> (start + gap + octaveWindow (3))), rate))
                .mid;

        const auto decayRate = [&] (int m)
        {
            const double f = classFrequency (0, m, 0.0);
            const double early = windowedLevel (mid, f, start, octaveWindow (m));
            const double late = windowedLevel (mid, f, start + gap, octaveWindow (m));
            return std::log (early / late) * rate / static_cast<double> (gap);
        };

        const double top = decayRate (0);
        EXPECT_GT (top, 4.0);
        EXPECT_LT (top, 12.0);

        for (int m = 1; m <= 3; ++m)
            EXPECT_NEAR (decayRate (m) / top, std::pow ((2.0 - kt) / 2.0, m), 0.05) << "octave " << m;
    }
}

// A bypassed effect still runs on the silence its bus gives it; the drum edition lets the
// ringing die as at the shortest Decay, the play edition keeps the set Decay.
TEST (EffectResonators, BypassShortensTheDecayInTheDrumEditionOnly)
{
    const auto input = joined (impulse (64), constant (0.0f, 24000));
    const auto render = [&] (const char* decay, bool bypassed)
    {
        auto effect = makeEffect ("EffectResonators", {std::string ("Decay=") + decay});
        setNumber (*effect, "Bypass", bypassed ? 1 : 0);
        return runBlocks (*effect, input, rate);
    };

    const auto shortest = render ("0.05", false);
    const auto longest = render ("60", false);
    EXPECT_NE (shortest, longest);
    EXPECT_EQ (render ("60", true), shortest);

    setEdition (Edition::play);
    const auto playBypassed = render ("60", true);
    setEdition (Edition::drum);
    EXPECT_EQ (playBypassed, longest);
}

// Once the input stops the effect runs on while its ringing is above -120 dB and a tenth of a
// second after: soon at the shortest Decay, for many seconds at the longest.
TEST (EffectResonators, TheRingingKeepsTheTailRunning)
{
    const auto burst = module_kit::makeInput (module_kit::InputKind::noise, 2, 640, rate);
    const int tenth = static_cast<int> (0.1 * rate) / 64;

    auto shortest = makeEffect ("EffectResonators", {"Decay=0.05"});
    const int shortBlocks = silentBlocksProcessed (*shortest, rate, burst);
    EXPECT_GT (shortBlocks, tenth + 1);
    EXPECT_LT (shortBlocks, 20 * tenth);

    auto longest = makeEffect ("EffectResonators", {"Decay=60"});
    EXPECT_EQ (silentBlocksProcessed (*longest, rate, burst, 60 * tenth), 60 * tenth);
}

// Below about 29 kHz the top classes would need coefficients beyond the stable range of the
// resonators (past their octave's rate they even turn negative); they stay silent there, so
// every setting stays bounded, and the classes that fit still ring at their pitch.
TEST (EffectResonators, LowSampleRatesStayBounded)
{
    const struct
    {
        const char* decay;
        const char* keytrack;
    } settings[] = {{"0.05", "0"}, {"60", "0"}, {"60", "100"}, {"0.05", "100"}};

    for (const double lowRate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0})
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (testing::Message()
                          << lowRate << " Hz, Decay " << setting.decay << " Keytrack " << setting.keytrack);
            auto effect =
                makeEffect ("EffectResonators", {std::string ("Decay=") + setting.decay,
                                                 std::string ("Keytrack=") + setting.keytrack, "Mix=100"});
            const int frames = static_cast<int> (2.0 * lowRate);
            const auto input =
                joined (module_kit::makeInput (module_kit::InputKind::noise, 2, frames / 2, lowRate),
                        constant (0.0f, frames / 2));
            const auto output = runBlocks (*effect, input, lowRate);
            float peak = 0.0f;

            for (const auto& channel : output)
                for (const float x : channel)
                    peak =
                        std::isfinite (x) && std::isfinite (peak) ? std::max (peak, std::abs (x)) : INFINITY;

            EXPECT_LT (peak, 10.0f);
        }
    }

    const double lowRate = 22050.0;
    auto effect = makeEffect ("EffectResonators", {"Decay=20", "Mix=100"});
    const auto mid = midSide (runBlocks (*effect,
                                         module_kit::makeInput (module_kit::InputKind::impulse, 2,
                                                                static_cast<int> (lowRate), lowRate),
                                         lowRate))
                         .mid;
    const size_t start = static_cast<size_t> (0.1 * lowRate);

    for (const int p : {6, 11})
    {
        const double f = classFrequency (p, 0, 0.0);
        const auto level = [&] (double frequency)
        { return windowedLevel (mid, frequency, start, octaveWindow (1, lowRate), lowRate); };
        EXPECT_GT (level (f), 100.0 * level (f * std::exp2 (0.3 / 12.0))) << "class " << p;
    }
}

TEST (EffectResonators, ReferenceOutputs)
{
    effect_rig::expectGoldenSettings ({
        {"EffectResonators", "default", {}},
        {"EffectResonators", "ringing", {"Decay=8", "Keytrack=80", "Width=100", "Wet=12", "Mix=100"}},
    });
}
