#include "golden.h"
#include "oscillator_test_voice.h"

#include <engine/edition.h>
#include <engine/random.h>
#include <modules/filter_analog_osc.h>
#include <modules/filter_sine_osc.h>

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;
using oscillator_test::pitchOf;
using oscillator_test::TestVoice;

namespace
{
constexpr double rate = 48000.0;

void setRows (Module& module, const std::vector<std::string>& rows)
{
    std::string error;
    ASSERT_TRUE (module_kit::setRows (module, rows, error)) << error;
}

/** `frames` of the oscillator alone at a pitch, on a prepared module with the given rows. */
std::vector<float> render (const std::vector<std::string>& rows, float pitch, int frames = 48000,
                           double sampleRate = rate)
{
    module_kit::TestContext context (sampleRate);
    FilterAnalogOsc osc (nullptr);
    setRows (osc, rows);
    osc.prepare (context.context, 1, 1, 1);
    TestVoice voice (osc, context.context, pitch);
    voice.start();
    return voice.renderSilence (frames);
}

/** The fraction of samples above the middle between the lowest and the highest, after `skip`. */
double dutyCycle (const std::vector<float>& samples, size_t skip)
{
    const auto [low, high] = std::minmax_element (samples.begin() + static_cast<long> (skip), samples.end());
    const float middle = 0.5f * (*low + *high);
    const auto above = std::count_if (samples.begin() + static_cast<long> (skip), samples.end(),
                                      [middle] (float sample) { return sample > middle; });
    return static_cast<double> (above) / static_cast<double> (samples.size() - skip);
}
} // namespace

// The defaults are a sawtooth at the voice's pitch; Tune moves it by up to three octaves.
TEST (FilterAnalogOsc, PlaysASawAtTheVoicesPitch)
{
    struct Case
    {
        int key;
        const char* tune;
        double hertz;
    };

    const Case cases[] = {{60, "Tune=0", 261.63},
                          {72, "Tune=0", 523.25},
                          {60, "Tune=-12", 130.81},
                          {60, "Tune=36", 2093.0},
                          {60, "Tune=-36", 32.70}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " " << c.tune);
        module_kit::TestContext context (rate);
        FilterAnalogOsc osc (nullptr);
        setRows (osc, {c.tune});
        const std::vector<std::vector<float>> silence (1, std::vector<float> (48000, 0.0f));
        const auto result = module_kit::runFilter (osc, context, silence, c.key);
        EXPECT_NEAR (oscillator_test::measureFrequency (result.output[0], rate, 2400), c.hertz, 0.02);
    }
}

// The event corrections keep the aliases of a 5 kHz saw at 48 kHz well below those of a saw computed
// sample by sample. (The three-sample correction leaves its strongest alias, 25 kHz folded to
// 23 kHz, about 13 dB down, and the output stage's high shelf lifts it again by 8 dB: about 12 dB
// in all, short of 20 dB.)
TEST (FilterAnalogOsc, ASawIsBandLimited)
{
    constexpr double hertz = 5000.0;
    constexpr int fftSize = 65536;
    const auto saw = render ({"Phase Mode=Reset"}, pitchOf (hertz));

    std::vector<float> naive (saw.size());
    double phase = 0.0;

    for (auto& sample : naive)
    {
        sample = static_cast<float> (0.5 * (1.0 - 2.0 * phase));
        phase += hertz / rate;
        phase -= std::floor (phase);
    }

    const auto energy = [&] (const std::vector<float>& samples)
    {
        return oscillator_test::nonHarmonicEnergy (oscillator_test::powerSpectrum (samples, fftSize), fftSize,
                                                   rate, hertz, 20.0);
    };

    const double below = 10.0 * std::log10 (energy (naive) / energy (saw));
    EXPECT_GE (below, 10.0);
}

// The pulse width is held to Min Width .. 0.999999 - Min Width (NaN giving the minimum); with a
// minimum of 0 a width of 0 leaves the pulse low for good.
TEST (FilterAnalogOsc, PulseWidthStaysWithinItsLimits)
{
    struct Case
    {
        const char* width;
        const char* minimum;
        double duty;
    };

    const Case cases[] = {
        {"Pulse Width=50", "Min Width=1", 0.5},  {"Pulse Width=100", "Min Width=1", 0.98999},
        {"Pulse Width=0", "Min Width=1", 0.01},  {"Pulse Width=30", "Min Width=10", 0.3},
        {"Pulse Width=95", "Min Width=10", 0.9}, {"Pulse Width=3", "Min Width=0", 0.03},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " " << c.minimum);
        const auto pulse = render (
            {"Saw=0", "Pulse=100", "DC Blocking=0", "Phase Mode=Reset", c.width, c.minimum}, pitchOf (32.0));
        EXPECT_NEAR (dutyCycle (pulse, 3000), c.duty, 0.002);
    }

    module_kit::TestContext context (rate);
    FilterAnalogOsc osc (nullptr);
    setRows (osc, {"Saw=0", "Pulse=100", "DC Blocking=0", "Phase Mode=Reset", "Min Width=1"});
    osc.pulseWidth = std::numeric_limits<double>::quiet_NaN();
    TestVoice voice (osc, context.context, pitchOf (32.0));
    voice.start();
    EXPECT_NEAR (dutyCycle (voice.renderSilence (48000), 3000), 0.01, 0.002) << "NaN width";

    const auto low =
        render ({"Saw=0", "Pulse=100", "Phase Mode=Reset", "Pulse Width=0", "Min Width=0"}, 0.0f);
    const auto [lowest, highest] = std::minmax_element (low.begin() + 4800, low.end());
    EXPECT_LT (*highest - *lowest, 1e-4f) << "a pulse without a high part";
}

// Sync S runs the oscillator 8^S times faster and restarts it at the unsynced rate: whole ratios
// give a saw at that multiple, a ratio between them a wave that repeats at the unsynced period.
TEST (FilterAnalogOsc, HardSyncRaisesThePitchAndRestartsAtTheUnsyncedRate)
{
    constexpr double hertz = 120.0; // a period of 400 samples
    const std::pair<const char*, double> whole[] = {{"Sync=0", 1.0}, {"Sync=12", 2.0}, {"Sync=36", 8.0}};

    for (const auto& [sync, ratio] : whole)
    {
        const auto synced = render ({"Phase Mode=Reset", "DC Blocking=0", sync}, pitchOf (hertz));
        EXPECT_NEAR (oscillator_test::measureFrequency (synced, rate, 2400), hertz * ratio, 0.05) << sync;
    }

    const auto synced = render ({"Phase Mode=Reset", "DC Blocking=0", "Sync=18"}, pitchOf (hertz));
    const auto free = render ({"Phase Mode=Reset", "DC Blocking=0", "Tune=18"}, pitchOf (hertz));
    float syncedDrift = 0.0f, freeDrift = 0.0f;

    for (size_t i = 24000; i < 47000; ++i)
    {
        syncedDrift = std::max (syncedDrift, std::abs (synced[i] - synced[i + 400]));
        freeDrift = std::max (freeDrift, std::abs (free[i] - free[i + 400]));
    }

    EXPECT_LT (syncedDrift, 0.01f) << "repeats every unsynced period";
    EXPECT_GT (freeDrift, 0.2f) << "the same pitch without sync does not";
}

// "Mono" adds to the first channel (and the second when the voice has one); "Left" and "Right" add
// to one channel only, turning a mono voice stereo with its audio on both.
TEST (FilterAnalogOsc, OutputChoosesTheChannels)
{
    struct Case
    {
        const char* output;
        int channelsIn, channelsOut;
        bool toneLeft, toneRight;
    };

    const Case cases[] = {
        {"Output=Mono", 1, 1, true, false},  {"Output=Mono", 2, 2, true, true},
        {"Output=Left", 1, 2, true, false},  {"Output=Right", 1, 2, false, true},
        {"Output=Right", 2, 2, false, true}, {"Output=Left", 2, 2, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.output << " on " << c.channelsIn << " channels");
        module_kit::TestContext context (rate);
        FilterAnalogOsc osc (nullptr);
        setRows (osc, {c.output});
        TestVoice voice (osc, context.context);
        voice.start();

        std::vector<std::vector<float>> input (static_cast<size_t> (c.channelsIn),
                                               std::vector<float> (640, 0.25f));
        const float rightInput = c.channelsIn == 2 ? -0.25f : 0.25f; // a mono voice's right is a copy

        if (c.channelsIn == 2)
            input[1].assign (640, -0.25f);

        int channels = c.channelsIn;
        const auto output = voice.render (input, channels);
        EXPECT_EQ (channels, c.channelsOut);

        auto holdsTone = [] (const std::vector<float>& samples, float audio)
        {
            return std::any_of (samples.begin(), samples.end(),
                                [audio] (float s) { return std::abs (s - audio) > 0.01f; });
        };

        EXPECT_EQ (holdsTone (output[0], 0.25f), c.toneLeft);

        if (c.channelsOut == 2)
        {
            EXPECT_EQ (holdsTone (output[1], rightInput), c.toneRight);
        }
    }
}

// Above 64 kHz each noise value is held for 2, 4 … samples, keeping the bandwidth it has at 64 kHz.
TEST (FilterAnalogOsc, NoiseIsHeldAboveSixtyFourKilohertz)
{
    const std::pair<double, int> cases[] = {
        {44100.0, 1}, {64000.0, 1}, {88200.0, 2}, {96000.0, 2}, {192000.0, 4}};

    for (const auto& [sampleRate, hold] : cases)
    {
        SCOPED_TRACE (sampleRate);
        const auto noise = render ({"Saw=0", "Noise=100"}, 0.0f, 6400, sampleRate);
        int repeated = 0, changedWithinAHold = 0;

        for (size_t i = 1; i < noise.size(); ++i)
        {
            const bool same = std::abs (noise[i] - noise[i - 1]) < 1e-6f;
            repeated += same ? 1 : 0;
            changedWithinAHold += (i % static_cast<size_t> (hold) != 0 && !same) ? 1 : 0;
        }

        EXPECT_EQ (changedWithinAHold, 0);
        EXPECT_NEAR (repeated / 6400.0, 1.0 - 1.0 / hold, 0.01);
    }
}

// In "Free" mode a new voice carries on where the last ended voice left off, as if the oscillator
// had run on: its saw and sub square continue those of a voice that never stopped. The stored
// phase serves one voice only.
TEST (FilterAnalogOsc, FreePhaseCarriesOnFromTheLastEndedVoice)
{
    const float pitch = pitchOf (300.0);
    const std::vector<std::string> rows = {"Saw=100", "Sub=100", "DC Blocking=0", "Phase Mode=Reset"};

    for (int elapsed : {0, 6400})
    {
        SCOPED_TRACE (testing::Message() << elapsed << " frames between the voices");
        module_kit::TestContext context (rate);
        FilterAnalogOsc osc (nullptr);
        setRows (osc, rows);
        osc.prepare (context.context, 1, 1, 1);

        module_kit::TestContext referenceContext (rate);
        FilterAnalogOsc reference (nullptr);
        setRows (reference, rows);
        reference.prepare (referenceContext.context, 1, 1, 1);
        TestVoice continuous (reference, referenceContext.context, pitch);
        continuous.start();
        continuous.renderSilence (3200);

        TestVoice first (osc, context.context, pitch);
        first.start();
        first.renderSilence (3200);
        setRows (osc, {"Phase Mode=Free"});
        first.end();

        context.context.sampleClock.fetch_add (static_cast<uint32_t> (elapsed));
        continuous.renderSilence (elapsed);

        TestVoice second (osc, context.context, pitch);
        second.start();
        const auto carried = second.renderSilence (6400);
        const auto expected = continuous.renderSilence (6400);
        EXPECT_EQ (osc.storedPhase, -1.0f) << "taken over once";

        float difference = 0.0f;

        // The first block starts the waveform from its phase alone; from the first event on (within
        // a cycle, 160 samples) it is the running voice's again.
        for (size_t i = 200; i < carried.size(); ++i)
        {
            // Beside a jump a tiny difference in phase moves the corrected step: skip those.
            const bool nearJump =
                std::abs (expected[i] - expected[i - 1]) > 0.1f ||
                (i + 2 < expected.size() && std::abs (expected[i + 2] - expected[i + 1]) > 0.1f);

            if (!nearJump)
                difference = std::max (difference, std::abs (carried[i] - expected[i]));
        }

        EXPECT_LT (difference, elapsed == 0 ? 1e-4f : 2e-3f);
    }
}

TEST (FilterAnalogOsc, GoldenOutputs)
{
    const std::pair<const char*, std::vector<std::string>> settings[] = {
        {"default", {}},
        {"waves",
         {"Saw=50", "Pulse=60", "Pulse Width=30", "Triangle=70", "Sub=40", "Noise=20", "Phase Mode=Reset"}},
        {"sync", {"Sync=18", "Pulse=50", "Pulse Width=25", "Phase Mode=Reset", "DC Blocking=100"}},
    };

    for (const auto& [name, rows] : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (name) + " " + input.name);
            module_kit::TestContext context (module_kit::goldenRate);
            FilterAnalogOsc osc (nullptr);
            setRows (osc, rows);
            osc.prepare (context.context, 1, 1, 1);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            resetEngineRandom();
            const auto result = module_kit::runFilter (osc, context, audio, 64);
            module_kit::expectGolden (std::string ("FilterAnalogOsc/") + name + "_" + input.name,
                                      result.output);
        }
    }
}

//==============================================================================
// What both oscillators share: modulation sums that act for one block and go back to their start
// (also while bypassed), a bypass that leaves the audio alone, and finite output whatever the rows.

namespace
{
struct OscillatorType
{
    const char* name;
    std::unique_ptr<Filter> (*make)();
};

const OscillatorType oscillatorTypes[] = {
    {"FilterSineOsc", [] { return std::unique_ptr<Filter> (new FilterSineOsc (nullptr)); }},
    {"FilterAnalogOsc", [] { return std::unique_ptr<Filter> (new FilterAnalogOsc (nullptr)); }},
};

class Oscillators : public testing::TestWithParam<OscillatorType>
{
};
} // namespace

TEST_P (Oscillators, ModulationActsForOneBlockAndIsResetBypassedToo)
{
    module_kit::TestContext context (rate);
    auto osc = GetParam().make();
    osc->prepare (context.context, 1, 1, 1);
    TestVoice voice (*osc, context.context);
    voice.start();
    const int32_t targets = osc->getNumModulatableParameters();
    ASSERT_GT (targets, 1);

    auto startOf = [&] (int32_t target)
    {
        const auto& row = osc->parameters[modulationTargetRow (osc->parameters, target)];
        return (row.flags & ParameterFlags::Modulated) != 0 ? 1.0f : 0.0f;
    };

    auto expectReset = [&]
    {
        for (int32_t t = 0; t < targets; ++t)
            EXPECT_EQ (*osc->getModulationDestination (voice.state, t), startOf (t)) << "target " << t;
    };

    EXPECT_EQ (osc->getModulationDestination (voice.state, targets), nullptr);
    expectReset();

    // Every level (the sine's mix, the analog levels) taken to nothing for one block: silence.
    const std::vector<std::vector<float>> silence (1, std::vector<float> (64, 0.0f));
    int channels = 1;

    for (int32_t t = 0; t < targets; ++t)
        *osc->getModulationDestination (voice.state, t) = startOf (t) == 1.0f ? 0.0f : -1.0f;

    const auto muted = voice.render (silence, channels)[0];
    EXPECT_LT (*std::max_element (muted.begin(), muted.end(),
                                  [] (float a, float b) { return std::abs (a) < std::abs (b); }),
               1e-6f);
    expectReset();

    const std::vector<std::vector<float>> longer (1, std::vector<float> (640, 0.0f));
    const auto sounding = voice.render (longer, channels)[0];
    EXPECT_GT (*std::max_element (sounding.begin(), sounding.end()), 0.001f) << "back to the rows' levels";

    setRows (*osc, {"Bypass=On"});

    for (int32_t t = 0; t < targets; ++t)
        *osc->getModulationDestination (voice.state, t) = 0.3f;

    const auto input = module_kit::makeInput (module_kit::InputKind::noise, 1, 64, rate);
    EXPECT_EQ (voice.render (input, channels)[0], input[0]) << "bypassed";
    expectReset();
}

TEST_P (Oscillators, ExtremeRowsAndModulationGiveFiniteOutput)
{
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1.0e300,
                            -1.0e300,
                            0.0,
                            1.0};
    const int32_t integers[] = {-1, INT_MAX, INT_MIN, 2, 1, 0, 1};
    const float sums[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          1.0e30f,
                          -1.0e30f,
                          0.0f,
                          0.5f};

    for (size_t v = 0; v < std::size (reals); ++v)
    {
        SCOPED_TRACE (testing::Message()
                      << "rows " << reals[v] << " / " << integers[v] << ", sums " << sums[v]);
        module_kit::TestContext context (rate);
        auto osc = GetParam().make();

        for (int32_t row = 3; row < osc->parameterCount; ++row)
        {
            if (osc->parameters[row].type == ParameterType::Integer)
                osc->setParameter (row, {&integers[v], 0});
            else
                osc->setParameter (row, {&reals[v], 0});
        }

        osc->prepare (context.context, 1, 1, 1);

        for (float pitch : {0.0f, 10.0f, -10.0f})
        {
            TestVoice voice (*osc, context.context, pitch);
            voice.start();
            const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 1024, rate);
            int channels = 2;

            for (int block = 0; block < 4; ++block)
            {
                for (int32_t t = 0; t < osc->getNumModulatableParameters(); ++t)
                    *osc->getModulationDestination (voice.state, t) =
                        sums[(v + static_cast<size_t> (t + block)) % std::size (sums)];

                for (const auto& channel : voice.render (input, channels))
                    for (float sample : channel)
                        ASSERT_TRUE (std::isfinite (sample)) << "pitch " << pitch << ", block " << block;
            }

            voice.end();
        }
    }
}

// Voice starts, blocks of settings that draw random numbers (phase, noise) and voice ends: the
// audio thread's part allocates nothing.
TEST_P (Oscillators, RenderWithoutAllocating)
{
    module_kit::TestContext context (rate);
    auto osc = GetParam().make();
    osc->prepare (context.context, 1, 1, 1);

    if (std::string (GetParam().name) == "FilterAnalogOsc")
        setRows (*osc, {"Pulse=50", "Triangle=50", "Sub=50", "Noise=50", "Sync=10", "Phase Mode=Free"});
    else
        setRows (*osc, {"Ring Mod=Hard"});

    TestVoice first (*osc, context.context), second (*osc, context.context, 1.0f);
    auto render = [&]
    {
        for (auto* voice : {&first, &second})
        {
            voice->start();

            for (int block = 0; block < 100; ++block)
            {
                int channels = 1;
                voice->processBlock (64, channels);
            }

            voice->end();
        }
    };

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
#else
    render();
#endif
}

INSTANTIATE_TEST_SUITE_P (SineAndAnalog, Oscillators, testing::ValuesIn (oscillatorTypes),
                          [] (const testing::TestParamInfo<OscillatorType>& typeInfo)
                          { return std::string (typeInfo.param.name); });

// The play edition's oscillator has no "Sync" and "Output" rows, always renders mono, and draws its
// start phase and noise from the 15-bit generator, leaving the engine's generator alone.
TEST (FilterAnalogOsc, PlayEditionHasNoSyncOrOutputAndItsOwnRandomness)
{
    struct EditionScope
    {
        EditionScope() { setEdition (Edition::play); }
        ~EditionScope() { setEdition (Edition::drum); }
    } play;

    module_kit::TestContext context (rate);
    FilterAnalogOsc osc (nullptr);
    EXPECT_EQ (osc.parameterCount, FilterAnalogOsc::syncRow);
    EXPECT_EQ (Module::findParameter (osc.parameters, "Sync", -1), -1);
    EXPECT_EQ (osc.getNumModulatableParameters(), 7);

    osc.output = FilterAnalogOsc::right; // left over in the field: the play edition never reads it
    setRows (osc, {"Noise=50"});
    TestVoice voice (osc, context.context);
    resetEngineRandom();
    const uint32_t firstDraw = drawEngineRandom();
    resetEngineRandom();
    voice.start();

    int channels = 1;
    const std::vector<std::vector<float>> silence (1, std::vector<float> (640, 0.0f));
    const auto output = voice.render (silence, channels);
    EXPECT_EQ (channels, 1);
    EXPECT_GT (*std::max_element (output[0].begin(), output[0].end()), 0.1f);
    EXPECT_EQ (drawEngineRandom(), firstDraw);
}
