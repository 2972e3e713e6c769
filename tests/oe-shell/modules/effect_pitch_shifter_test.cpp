#include "amp_effects_rig.h"
#include "delay_rig.h"
#include "dynamics_rig.h"

#include <engine/edition.h>
#include <engine/value_path.h>
#include <modules/effect_pitch_shifter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace OndrelEngine;
using namespace amp_rig;

namespace
{
constexpr double rate = 48000.0;

double noteFrequency (double midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
}

/** The frequency of the strongest component between lo and hi Hz in samples [from, from +
    length) of a channel: a Hann-windowed transform searched in 2 Hz steps (its main lobe spans
    ±4 Hz over half a second), then in 0.05 Hz steps around the best. */
double peakFrequency (const std::vector<float>& samples, size_t from, size_t length, double lo, double hi)
{
    std::vector<double> windowed (length);

    for (size_t i = 0; i < length; ++i)
        windowed[i] =
            samples[from + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / length));

    auto magnitude = [&] (double frequency)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * frequency / rate);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (double x : windowed)
        {
            sum += x * phasor;
            phasor *= step;
        }

        return std::abs (sum);
    };

    auto search = [&] (double low, double high, double step)
    {
        double best = low, bestMagnitude = -1.0;

        for (double f = low; f <= high; f += step)
        {
            const double m = magnitude (f);

            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }

        return best;
    };

    const double coarse = search (lo, hi, 2.0);
    return search (coarse - 2.0, coarse + 2.0, 0.05);
}

/** Runs a stereo sine of `frequency` for 1.5 s through the effect and returns each channel's
    strongest frequency over the last half second, searched within a factor 1.3 of `expected`. */
std::vector<double> shiftedPeaks (Effect& effect, double frequency, const double (&expected)[2])
{
    module_kit::TestContext context (rate);
    const int frames = 72000;
    const auto result = module_kit::runEffect (effect, context, sine (frequency, frames, rate));
    EXPECT_EQ (result.firstNonFinite, -1);
    std::vector<double> peaks;

    for (size_t c = 0; c < 2; ++c)
        peaks.push_back (
            peakFrequency (result.output[c], 48000, 24000, expected[c] / 1.3, expected[c] * 1.3));

    return peaks;
}

/** Allows only the pitch classes listed. */
void setScale (Effect& effect, std::initializer_list<int> allowed)
{
    for (int i = 0; i < 12; ++i)
        setNumber (effect, "Scale Correction", 0.0, i);

    for (int i : allowed)
        setNumber (effect, "Scale Correction", 1.0, i);
}

/** A 200 Hz pulse train through a resonance at 1 kHz: harmonics under one formant. */
Audio formantTone (int frames)
{
    std::vector<float> x (static_cast<size_t> (frames));
    const double r = 0.98;
    const double a1 = 2.0 * r * std::cos (2.0 * M_PI * 1000.0 / rate);
    const double a2 = -r * r;
    double y1 = 0.0, y2 = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const double pulse = i % 240 == 0 ? 1.0 : 0.0;
        const double y = 0.05 * pulse + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        x[static_cast<size_t> (i)] = static_cast<float> (y);
    }

    return {x, x};
}

/** A prepared instrument, tuned by `tuneSemitones`, with one FX bus holding one pitch shifter. */
struct InstrumentRig : dynamics_rig::BusRig
{
    explicit InstrumentRig (double tuneSemitones) : BusRig ({"{'Module':'EffectPitchShifter'}"})
    {
        if (instrument != nullptr)
            setNumber (*instrument, "Tune", tuneSemitones);
    }

    Effect& effect() const { return BusRig::effect<Effect> (0, 0); }
};

struct NullMeter final : ModuleMeter
{
    void attach (Module*, double, double) override {}
    void update() override {}
};
} // namespace

// Each channel's shift moves a 440 Hz sine's spectral peak by its ratio, within 1 %, at every
// Range (the analysis decimated by up to 4); with Link L+R the right channel adds its own shift to
// the left one's.
TEST (EffectPitchShifter, ShiftsMoveTheSpectralPeak)
{
    const struct
    {
        std::vector<std::string> rows;
        double expected[2];
    } cases[] = {
        {{"Shift L=12"}, {880.0, 880.0}},
        {{"Shift L=-12"}, {220.0, 220.0}},
        {{"Shift L=12", "Range=3"}, {880.0, 880.0}},
        {{"Shift L=7", "Range=2"}, {659.26, 659.26}},
        {{"Shift L=-5", "Range=1"}, {329.63, 329.63}},
        {{"Shift L=12", "Shift R=12"}, {880.0, 1760.0}},
        {{"Link L+R=Off", "Shift L=-12", "Shift R=7"}, {220.0, 659.26}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows.front() + (c.rows.size() > 1 ? ", " + c.rows.back() : ""));
        auto effect = makeEffect ("EffectPitchShifter", c.rows);
        const auto peaks = shiftedPeaks (*effect, 440.0, c.expected);

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (peaks[ch], c.expected[ch], 0.01 * c.expected[ch]) << "channel " << ch;
    }
}

// Dry and Wet apply the square of their row values times the Mix law's factors; with the defaults
// (Dry at -inf, Wet at 0 dB, Mix 50 %) the output is the shifted signal alone, at the input's level.
TEST (EffectPitchShifter, DryAndWetFollowTheSquareOfTheirRows)
{
    const struct
    {
        const char* name;
        double dry, wet, mix;
        double wetLevel; ///< of the unshifted tone
    } cases[] = {
        {"defaults", 0.0, 1.0, 0.5, 1.0},
        {"wet at half the row", 0.0, 0.5, 0.5, 0.25},
        {"mix 25 %", 0.0, 1.0, 0.25, 0.25},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto effect = makeEffect ("EffectPitchShifter");
        setNumber (*effect, "Dry", c.dry);
        setNumber (*effect, "Wet", c.wet);
        setNumber (*effect, "Mix", c.mix);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, sine (440.0, 48000, rate));

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (toneLevel (result.output[ch], 440.0, rate, 24000, 48000), 0.5 * c.wetLevel,
                         0.01 * c.wetLevel)
                << "channel " << ch;
    }

    // Mix 0 leaves the dry path alone at 1.414 times the Dry row's square, from the first sample.
    auto dryOnly = makeEffect ("EffectPitchShifter", {"Mix=0", "Dry=0"});
    module_kit::TestContext context (rate);
    const auto input = sine (440.0, 4096, rate);
    const auto result = module_kit::runEffect (*dryOnly, context, input);

    for (size_t i = 0; i < input[0].size(); i += 97)
        ASSERT_NEAR (result.output[0][i], 1.414f * input[0][i], 1.0e-6f) << i;
}

// An impulse has no spectral peak, so every frame passes its analysed spectrum unchanged: the
// windows and the unscaled inverse transform give it back whole, one frame and one sample late.
TEST (EffectPitchShifter, AnImpulseComesBackWhole)
{
    auto effect = makeEffect ("EffectPitchShifter");
    module_kit::TestContext context (rate);
    const auto input = module_kit::makeInput (module_kit::InputKind::impulse, 2, 4096, rate);
    const auto result = module_kit::runEffect (*effect, context, input);

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_NEAR (result.output[ch][i], i == 1025 ? 1.0f : 0.0f, 1.0e-5f)
                << "channel " << ch << ", " << i;
}

// The synthesis band ends where the shifted stream would pass 44 kHz: an octave up at 44.1 kHz
// keeps 510 bins (1020 floats), a shift just below it every bin, and two octaves up at 48 kHz
// (linked) 234 bins.
TEST (EffectPitchShifter, UpwardShiftsLimitTheSynthesisBand)
{
    const struct
    {
        double sampleRate, left, right;
        int32_t limits[2];
    } cases[] = {
        {44100.0, 1.0, 0.5, {1020, 1020}},
        {44100.0, 23.96 / 24.0, 0.5, {1024, 1024}},
        {48000.0, 1.0, 1.0, {938, 468}},
        {48000.0, 0.0, 0.5, {1024, 1024}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.left << ", " << c.right);
        auto effect = makeEffect ("EffectPitchShifter");
        setNumber (*effect, "Shift L", c.left);
        setNumber (*effect, "Shift R", c.right);
        module_kit::TestContext context (c.sampleRate);
        effect->prepare (context.context);
        auto& shifter = static_cast<EffectPitchShifter&> (*effect);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (shifter.channels[ch].binLimit, c.limits[ch]) << "channel " << ch;
    }
}

// The scale table moves each class that is not allowed to the nearest allowed one, the lower on a
// tie; with every class or none allowed nothing moves, and correction stays off until the
// tuning correction asks for it.
TEST (EffectPitchShifter, ScaleTableMovesToTheNearestAllowedNote)
{
    const struct
    {
        const char* name;
        std::initializer_list<int> allowed;
        float offsets[12];
        bool active;
    } cases[] = {
        {"class 0 only", {0}, {0, -1, -2, -3, -4, -5, -6, 5, 4, 3, 2, 1}, true},
        {"C major", {0, 2, 4, 5, 7, 9, 11}, {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0}, true},
        {"every class", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, false},
        {"none", {}, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto effect = makeEffect ("EffectPitchShifter");
        setScale (*effect, c.allowed);
        auto& shifter = static_cast<EffectPitchShifter&> (*effect);

        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (shifter.scaleOffsets[i], c.offsets[i]) << "class " << i;

        EXPECT_EQ (shifter.correctionActive, c.active);
        setNumber (*effect, "Tuning Correction", 1.0);
        EXPECT_TRUE (shifter.correctionActive);
        setNumber (*effect, "Correction Speed", 0.0);
        EXPECT_FALSE (shifter.correctionActive);
    }
}

// With only C allowed, E and F sharp fall to the C below and G rises to the C above. The pitch is
// found on the decimated analysis's own bin spacing, so the classes hold at every Range (at Range 2
// the rate's bins would otherwise read a twelfth too high and turn E into a B).
TEST (EffectPitchShifter, ScaleCorrectionMovesEachChannelToAnAllowedNote)
{
    const struct
    {
        double note, corrected;
        int range;
    } cases[] = {
        {64, 60, 0}, {66, 60, 0}, {67, 72, 0}, {64, 60, 2}, {67, 72, 2}, {66, 60, 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << ", Range " << c.range);
        auto effect = makeEffect ("EffectPitchShifter", {"Range=" + std::to_string (c.range)});
        setScale (*effect, {0});
        const double expected = noteFrequency (c.corrected);
        const auto peaks = shiftedPeaks (*effect, noteFrequency (c.note), {expected, expected});

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (peaks[ch], expected, 0.005 * expected) << "channel " << ch;
    }
}

// Tuning Correction at 100 % pulls a sharp 445 Hz to 440 Hz; at 0 %, or with Correction Speed 0,
// the tone stays where it is. A meter attached to the effect shows the detected class (A: 9/12).
TEST (EffectPitchShifter, TuningCorrectionPullsToTheNearestNote)
{
    const struct
    {
        const char* name;
        std::vector<std::string> rows;
        double expected;
    } cases[] = {
        {"full correction", {"Tuning Correction=100"}, 440.0},
        {"full correction at Range 3", {"Tuning Correction=100", "Range=3"}, 440.0},
        {"no correction", {"Tuning Correction=0"}, 445.0},
        {"no speed", {"Tuning Correction=100", "Correction Speed=0"}, 445.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto effect = makeEffect ("EffectPitchShifter", c.rows);
        NullMeter meter;
        effect->setMeter (&meter);
        const auto peaks = shiftedPeaks (*effect, 445.0, {c.expected, c.expected});

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (peaks[ch], c.expected, 0.6) << "channel " << ch;

        const bool correcting = static_cast<EffectPitchShifter&> (*effect).correctionActive;
        EXPECT_EQ (correcting, c.expected == 440.0);

        if (correcting)
        {
            EXPECT_NEAR (static_cast<EffectPitchShifter&> (*effect).meterValue, 9.0 / 12.0, 0.02);
        }

        effect->setMeter (nullptr);
    }
}

// A low tone shifted two octaves down lands below note 0, where the nearest note is still the one
// half a semitone either side: a tone 0.3 semitones sharp of B0 goes to 0.3 semitones down on both
// channels (-12 on the left, -24 on the right), not 0.7 up on the right.
TEST (EffectPitchShifter, CorrectionFindsTheNearestNoteBelowNoteZero)
{
    auto effect =
        makeEffect ("EffectPitchShifter", {"Shift L=-12", "Shift R=-12", "Range=3", "Tuning Correction=100"});
    module_kit::TestContext context (rate);
    const auto result = module_kit::runEffect (*effect, context, sine (noteFrequency (23.3), 144000, rate));
    ASSERT_EQ (result.firstNonFinite, -1);
    auto& shifter = static_cast<EffectPitchShifter&> (*effect);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (shifter.channels[ch].multiplier, std::pow (2.0, -0.3 / 12.0), 0.002) << "channel " << ch;
}

// The note grid follows the instrument's tuning: 0.3 semitones up, the correction pulls 440 Hz to
// the tuned A, and a tone already on the tuned A stays.
TEST (EffectPitchShifter, TuningCorrectionFollowsTheInstrumentTuning)
{
    const double tunedA = 440.0 * std::pow (2.0, 0.3 / 12.0);

    for (const double input : {440.0, tunedA})
    {
        SCOPED_TRACE (input);
        InstrumentRig rig (0.3);
        ASSERT_NE (rig.instrument, nullptr);
        auto& effect = rig.effect();
        setNumber (effect, "Tuning Correction", 1.0);
        const auto peaks = shiftedPeaks (effect, input, {tunedA, tunedA});

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (peaks[ch], tunedA, 0.6) << "channel " << ch;
    }
}

// The formant stage keeps the envelope in place when Formant Tracking is 0 % while the pitch
// moves up an octave, lets it move with the pitch at 100 %, and Formant Shift moves it on its own
// (+12 semitones: from 1 kHz to 2 kHz, the harmonics staying where they are).
TEST (EffectPitchShifter, FormantsStayMoveWithThePitchOrShift)
{
    const struct
    {
        const char* name;
        std::vector<std::string> rows;
        double fundamental, formant;
    } cases[] = {
        {"tracked", {"Shift L=12"}, 400.0, 2000.0},
        {"kept", {"Shift L=12", "Formant Tracking=0"}, 400.0, 1000.0},
        {"shifted", {"Formant Shift=12"}, 200.0, 2000.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto effect = makeEffect ("EffectPitchShifter", c.rows);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, formantTone (48000));
        ASSERT_EQ (result.firstNonFinite, -1);
        double strongest = 0.0, strongestLevel = -1.0;

        for (double f = c.fundamental; f <= 3200.0; f += c.fundamental)
        {
            const double level = toneLevel (result.output[0], f, rate, 24000, 48000);

            if (level > strongestLevel)
            {
                strongestLevel = level;
                strongest = f;
            }
        }

        EXPECT_LE (std::abs (strongest - c.formant), c.fundamental) << "strongest harmonic " << strongest;
    }
}

// A frozen shifter keeps sounding the last analysed sound after its input stops and never goes
// idle; unfrozen, it processes the 4096-sample tail and then leaves the bus alone.
TEST (EffectPitchShifter, FreezeHoldsTheSoundAndTheTail)
{
    {
        auto effect = makeEffect ("EffectPitchShifter");
        const int touched = silentBlocksProcessed (*effect, rate, sine (440.0, 6400, rate));
        EXPECT_GE (touched * 64, 4096);
        EXPECT_LE (touched * 64, 4096 + 64);
    }

    auto effect = makeEffect ("EffectPitchShifter");
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const auto tone = sine (440.0, 24000, rate);

    for (int offset = 0; offset + 64 <= 24000; offset += 64)
        processBlock (*effect, bus, tone, offset);

    setNumber (*effect, "Freeze", 1);
    const auto silence = constant (0.0f, 64);
    std::vector<float> held;

    for (int block = 0; block < 1500; ++block)
    {
        ASSERT_TRUE (processBlock (*effect, bus, silence, 0)) << "went idle at block " << block;
        held.insert (held.end(), bus.bus.channelPointers[0], bus.bus.channelPointers[0] + 64);
    }

    EXPECT_NEAR (toneLevel (held, 440.0, rate, held.size() - 24000, held.size()), 0.5, 0.05);

    // Freeze off: the silence is analysed again and the tail runs out.
    setNumber (*effect, "Freeze", 0);
    int touched = 0;

    while (touched < 1000 && processBlock (*effect, bus, silence, 0))
        ++touched;

    EXPECT_LE (touched * 64, 4096 + 64);
}

// Channels that ran at different rates come back to one stream position once their rates agree
// again: the right one is read slightly faster or slower until it meets the left one.
TEST (EffectPitchShifter, ChannelsAtOneRateMeetOnOneStreamPosition)
{
    auto effect = makeEffect ("EffectPitchShifter", {"Link L+R=Off", "Shift R=5"});
    auto& shifter = static_cast<EffectPitchShifter&> (*effect);
    module_kit::TestContext context (rate);
    module_kit::TestBus bus (2);
    effect->prepare (context.context);
    const auto tone = sine (440.0, 64, rate);

    for (int block = 0; block < 300; ++block)
        processBlock (*effect, bus, tone, 0);

    const auto& left = shifter.channels[0];
    const auto& right = shifter.channels[1];
    ASSERT_NE (left.slots[0].position, right.slots[0].position);
    setNumber (*effect, "Shift R", 0.5);

    for (int block = 0; block < 3000; ++block)
        processBlock (*effect, bus, tone, 0);

    EXPECT_EQ (left.slots[0].position, right.slots[0].position);
    EXPECT_EQ (left.readPosition, right.readPosition);
}

TEST (EffectPitchShifter, ReferenceOutputs)
{
    expectGoldenSettings ({
        {"EffectPitchShifter", "default", {}},
        {"EffectPitchShifter",
         "split_range2_formant",
         {"Link L+R=Off", "Shift L=7", "Shift R=-5", "Range=2", "Formant Tracking=0", "Formant Shift=-3",
          "Dry=-6", "Mix=70"}},
    });

    // The correction with a pentatonic scale, whose table the row texts cannot set.
    for (const auto& input : module_kit::goldenInputs)
    {
        const std::string name = std::string ("EffectPitchShifter/pentatonic_correction_") + input.name;
        SCOPED_TRACE (name);
        auto effect =
            makeEffect ("EffectPitchShifter", {"Shift L=3", "Tuning Correction=60", "Correction Speed=90"});
        setScale (*effect, {0, 2, 4, 7, 9});
        const auto audio =
            module_kit::makeInput (input.kind, 2, module_kit::goldenFrames, module_kit::goldenRate);
        module_kit::TestContext context (module_kit::goldenRate);
        resetEngineRandom();
        const auto result = module_kit::runEffect (*effect, context, audio);
        ASSERT_EQ (result.firstNonFinite, -1);
        module_kit::expectGolden (name, result.output);
    }
}

// The play edition's older form, on transforms that keep the conjugate sign: its synthesis of the
// spectral peaks moves a sine's peak by the shift as the drum edition does, at every Range, and it
// has no correction, so a sharp tone stays sharp.
TEST (EffectPitchShifter, ThePlayEditionShiftsThePitchAlikeWithoutCorrection)
{
    struct ScopedPlayEdition
    {
        ScopedPlayEdition() { setEdition (Edition::play); }
        ~ScopedPlayEdition() { setEdition (Edition::drum); }
    };

    const struct
    {
        const char* name;
        std::vector<std::string> rows;
        double input, expected, tolerance;
    } cases[] = {
        {"no correction", {}, 445.0, 445.0, 0.6},
        {"a fifth up", {"Shift L=7"}, 440.0, 659.26, 0.01 * 659.26},
        {"an octave up", {"Shift L=12"}, 440.0, 880.0, 0.01 * 880.0},
        {"an octave down", {"Shift L=-12"}, 440.0, 220.0, 0.01 * 220.0},
        {"a fifth up at Range 2", {"Shift L=7", "Range=2"}, 440.0, 659.26, 0.01 * 659.26},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedPlayEdition play;
        auto effect = makeEffect ("EffectPitchShifter", c.rows);
        NullMeter meter;
        effect->setMeter (&meter);
        const auto peaks = shiftedPeaks (*effect, c.input, {c.expected, c.expected});

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (peaks[ch], c.expected, c.tolerance) << "channel " << ch;

        effect->setMeter (nullptr);
    }
}

// The older form keeps only the spectral peaks after its one reset frame, so it sounds unlike the
// drum edition's; its "Test" row changes nothing.
TEST (EffectPitchShifter, ThePlayEditionsOlderFormIgnoresItsTestRow)
{
    const auto render = [] (Edition edition, std::vector<std::string> rows)
    {
        setEdition (edition);
        auto effect = makeEffect ("EffectPitchShifter", rows);
        setEdition (Edition::drum);
        const auto input = module_kit::makeInput (module_kit::InputKind::noise, 2, 16384, rate);
        module_kit::TestContext context (rate);
        const auto result = module_kit::runEffect (*effect, context, input);
        EXPECT_EQ (result.firstNonFinite, -1);
        return result.output;
    };

    const auto play = render (Edition::play, {"Shift L=5"});
    EXPECT_EQ (play, render (Edition::play, {"Shift L=5", "Test=0"}));
    EXPECT_EQ (play, render (Edition::play, {"Shift L=5", "Test=100"}));
    EXPECT_NE (play, render (Edition::drum, {"Shift L=5"}));
}

// Each edition lists its own rows: the play edition ends with "Test" where the drum edition has
// the formant and correction rows, and their names lead nowhere there.
TEST (EffectPitchShifter, RowsAndValuePathsOfBothEditions)
{
    using edition_rows::Row;
    // clang-format off
    const std::vector<edition_rows::Row> common = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectPitchShifter"},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
        {"Shift L", "semi", -12, 12, 0.5, 0, 23},
        {"Shift R", "semi", -12, 12, 0.5, 0, 23},
        {"Link L+R", nullptr, 0, 1, 1, 2, 1, 0u, "Off|On"},
        {"Freeze", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"Range", nullptr, 0, 3, 0, 2, 0, 0u, "20 kHz|10 kHz|7 kHz|5 kHz"},
        {"Dry", "dB", -100, 0, 0, 0, 6},
        {"Wet", "dB", -100, 0, 1, 0, 6},
        {"Mix", "%", 0, 100, 0.5, 0, 21},
    };
    const std::vector<edition_rows::Row> drumOnly = {
        {"Formant Shift", "semi", -24, 24, 0.5, 0, 23},
        {"Formant Tracking", "%", 0, 100, 1, 0, 21},
        {"Tuning Correction", "%", 0, 100, 0, 0, 21},
        {"Scale Correction", nullptr, 0, 1, 1, 2, 0, 0u, nullptr, 12},
        {"Correction Speed", "%", 0, 100, 0.75, 0, 21},
    };
    const std::vector<edition_rows::Row> playOnly = {{"Test", nullptr, 0, 100, 0.5, 0, 23}};
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        const bool play = edition == Edition::play;
        SCOPED_TRACE (delay_rig::editionName (edition));
        std::unique_ptr<Effect> effect;
        {
            delay_rig::EditionScope scope (edition);
            effect = makeEffect ("EffectPitchShifter", {});
        }
        ASSERT_NE (effect, nullptr);
        auto rows = common;
        const auto& own = play ? playOnly : drumOnly;
        rows.insert (rows.end(), own.begin(), own.end());
        edition_rows::expectRows (*effect, rows);

        if (play)
        {
            for (const auto& gone : drumOnly)
                EXPECT_FALSE (findValueAtPath (*effect, gone.name).isFound()) << gone.name;
        }
    }
}

// The play edition's older form gets references of its own.
TEST (EffectPitchShifter, PlayEditionReferenceOutputs)
{
    struct ScopedPlayEdition
    {
        ScopedPlayEdition() { setEdition (Edition::play); }
        ~ScopedPlayEdition() { setEdition (Edition::drum); }
    } play;

    expectGoldenSettings ({
        {"EffectPitchShifter", "play_default", {}},
        {"EffectPitchShifter",
         "play_split_range2",
         {"Link L+R=Off", "Shift L=7", "Shift R=-5", "Range=2", "Dry=-6", "Mix=70"}},
    });
}
