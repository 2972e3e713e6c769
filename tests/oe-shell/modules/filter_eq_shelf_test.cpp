/*
 * Checks five per-voice filter modules, three of them in depth: frequency response, modulation
 * sums, bypass, separation of channels and stored reference outputs. A test builds a module
 * directly or by type name, sets its rows with setRow, then plays a buffer through a VoiceRig or
 * measures how a sine's level changes with gainInDecibels. Rows hold normalised values, so the
 * expected decibels and hertz are worked out here from exponential laws. Rows are set before the
 * rig is built, except where a test switches Bypass on for a voice that has already played.
 */
#include "filter_voice_rig.h"
#include "golden.h"

#include <engine/containers/mod_routing.h>
#include <modules/filter_comb.h>
#include <modules/filter_eq_shelf.h>
#include <modules/filter_phase_mod.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

using namespace OndrelEngine;
using namespace voice_rig;

namespace
{
/** The gain law of the shelf's gains and of the EQ's centre: 0.1 .. 10 over a normalised value. */
double gainLawDecibels (double value)
{
    // The exponent is linear in the value, so the result is too, about 40 * value - 20 dB. A value
    // of 0 gives -20 dB, 0.5 gives exp (0) = 1 and so 0 dB, 0.75 gives +10 dB and 1 gives +20 dB.
    return 20.0 * std::log10 (std::exp (value * 4.60517 - 2.302585));
}

// A name that matches neither comparison ends up as a FilterDamping, so a misspelt type does not
// fail here but is tested as that module. The caller owns the new instance, whose rows are still
// at their defaults.
std::unique_ptr<Filter> makeByName (const std::string& type)
{
    if (type == "FilterEQ")
        return std::make_unique<FilterEQ> (nullptr);

    if (type == "FilterShelf")
        return std::make_unique<FilterShelf> (nullptr);

    return std::make_unique<FilterDamping> (nullptr);
}

// Unlike makeByName this also knows FilterComb, and its fallback for an unmatched name is
// FilterPhaseMod, so the two helpers turn an unknown name into different modules.
std::unique_ptr<VoiceFilterBase> makeVoiceFilter (const std::string& type)
{
    if (type == "FilterComb")
        return std::make_unique<FilterComb> (nullptr);
    if (type == "FilterEQ")
        return std::make_unique<FilterEQ> (nullptr);
    if (type == "FilterShelf")
        return std::make_unique<FilterShelf> (nullptr);
    if (type == "FilterDamping")
        return std::make_unique<FilterDamping> (nullptr);
    return std::make_unique<FilterPhaseMod> (nullptr);
}

// The header rows, and the destinations a routing of the module offers: exactly the module's
// modulation targets, in order, which its sums follow.
TEST (CombEqShelfDampingPhase, HeaderRowsAndTheDestinationsTheirRoutingsOffer)
{
    struct Case
    {
        const char* type;
        const char* destinations;
    } cases[] = {{"FilterComb", "Tune|Feedback|Damping|Mix"},
                 {"FilterEQ", "Freq|Width|Gain"},
                 {"FilterShelf", "Freq|Low Gain|High Gain"},
                 {"FilterDamping", "Cutoff|Damping"},
                 {"FilterPhaseMod", "Delay|Feedback|Mix"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto filter = makeVoiceFilter (c.type);
        EXPECT_STREQ (filter->getText (0), c.type);
        EXPECT_STREQ (filter->parameters[1].name, "Bypass");
        EXPECT_STREQ (filter->parameters[1].items, "Off|On");
        EXPECT_STREQ (filter->parameters[2].name, "ModRoutings");
        EXPECT_EQ (filter->parameters[2].flags, ParameterFlags::RebuildsRendering);

        ModRouting routing (filter.get());
        // Dest is found by name, so the test does not depend on where the routing keeps that row.
        const auto& dest = routing.getRows()[Module::findParameter (routing.getRows(), "Dest", -1)];
        EXPECT_STREQ (dest.items, c.destinations);
        // Dest counts from 0, so its maximum is one less than the number of targets: FilterComb
        // offers four, which gives 3.
        EXPECT_EQ (dest.maximum, static_cast<double> (filter->getNumModulatableParameters() - 1));
    }
}

// Gain is not set here, so the test relies on the row's default being the neutral 0.5, which is 0
// dB by the gain law. The six settings cover the four corners of Freq and Width and two points
// inside them.
TEST (FilterEQ, AtGainHalfPassesTheAudioUnchanged)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 8192, 48000.0);
    const double settings[][2] = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {0.0, 1.0}, {1.0, 0.0}, {0.93, 0.2}};

    for (const auto& setting : settings)
    {
        FilterEQ eq (nullptr);
        setRow (eq, "Freq", setting[0]);
        setRow (eq, "Width", setting[1]);
        VoiceRig rig (eq);
        const auto output = rig.run (noise);

        // The tolerance leaves room for rounding inside the filter. ASSERT ends the test at the
        // first wrong frame, where EXPECT could report up to 16384 of them.
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < output[c].size(); ++i)
                ASSERT_NEAR (output[c][i], noise[c][i], 1.0e-6)
                    << "Freq " << setting[0] << " Width " << setting[1] << " frame " << i;
    }
}

// The band's gain at its centre follows the Gain law (±20 dB at the ends); far from the centre the
// band leaves the signal alone.
TEST (FilterEQ, SineSweepFollowsTheGainLawAtTheCentreAndIsFlatFarFromIt)
{
    struct Case
    {
        double freq, width, gain;
    } cases[] = {{0.5, 0.05, 1.0}, {0.5, 0.05, 0.0}, {0.5, 0.3, 0.75}, {0.3, 0.1, 0.25}, {0.7, 0.1, 0.9}};

    for (const auto& c : cases)
    {
        // Freq runs exponentially from 40 Hz at 0 to about 16 kHz at 1. A value of 0.5 gives 40 *
        // exp (2.99573) = 800 Hz, and 0.3 gives about 241 Hz.
        const double centre = 40.0 * std::exp (5.99146 * c.freq);
        const double expected = gainLawDecibels (c.gain);
        SCOPED_TRACE (std::to_string (centre) + " Hz, Gain " + std::to_string (c.gain));
        // A new filter is built for each probe, so no filter state from one frequency reaches the
        // next. The frequency is rounded to whole hertz, so the probe may sit up to half a hertz
        // off the computed centre.
        auto measure = [&] (double frequency)
        {
            FilterEQ eq (nullptr);
            setRow (eq, "Freq", c.freq);
            setRow (eq, "Width", c.width);
            setRow (eq, "Gain", c.gain);
            return gainInDecibels (eq, std::round (frequency));
        };

        EXPECT_NEAR (measure (centre), expected, 0.5);
        // An octave below the centre the band must already act less than at the centre, for boosts
        // and cuts alike, hence the absolute values. The comparison is strict, so a case with Gain
        // 0.5 (0 dB expected) could not pass and none is listed.
        EXPECT_LT (std::abs (measure (centre / 2.0)), std::abs (expected));
        EXPECT_NEAR (measure (centre / 32.0), 0.0, 0.5);

        // The upper probe is skipped when it would reach 20 kHz or more. A centre of 800 Hz is
        // probed at 12800 Hz, while Freq 0.7 puts the centre near 2651 Hz and the probe would land
        // above 42 kHz.
        if (centre * 16.0 < 20000.0)
        {
            EXPECT_NEAR (measure (centre * 16.0), 0.0, 1.0);
        }
    }
}

// Equal gains make the shelf an allpass: every frequency comes out at that gain.
TEST (FilterShelf, EqualGainsAreFlatWithinAHundredthOfADecibel)
{
    const double gains[] = {0.0, 0.25, 0.5, 0.8, 1.0};
    const double corners[] = {0.0, 0.5, 1.0};
    const double frequencies[] = {30.0, 200.0, 1000.0, 5000.0, 12000.0, 20000.0};

    for (double gain : gains)
    {
        for (double corner : corners)
        {
            // With five gains, three corners and six frequencies this makes 90 measurements, each
            // on a shelf of its own. The corner must not show at all, which is why its two
            // extremes are included.
            for (double frequency : frequencies)
            {
                FilterShelf shelf (nullptr);
                setRow (shelf, "Freq", corner);
                setRow (shelf, "Low Gain", gain);
                setRow (shelf, "High Gain", gain);
                EXPECT_NEAR (gainInDecibels (shelf, frequency), gainLawDecibels (gain), 0.01)
                    << "gain " << gain << " corner " << corner << " at " << frequency << " Hz";
            }
        }
    }
}

// Low frequencies come out at the low gain, high ones at the high gain, whichever is higher.
TEST (FilterShelf, SineSweepReachesTheLowAndHighGains)
{
    struct Case
    {
        // By the gain law the first two cases span the full range, +20 dB against -20 dB in both
        // directions, and the last is a gentle step from +2 dB to -2 dB.
        double freq, low, high;
    } cases[] = {{0.5, 1.0, 0.0}, {0.5, 0.0, 1.0}, {0.3, 0.75, 0.5}, {0.6, 0.25, 0.9}, {0.5, 0.55, 0.45}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Freq " + std::to_string (c.freq) + " low " + std::to_string (c.low) + " high " +
                      std::to_string (c.high));
        auto measure = [&] (double frequency)
        {
            FilterShelf shelf (nullptr);
            setRow (shelf, "Freq", c.freq);
            setRow (shelf, "Low Gain", c.low);
            setRow (shelf, "High Gain", c.high);
            return gainInDecibels (shelf, frequency);
        };

        // The probes sit as far from the corner as the band allows: 2 Hz at the bottom and 23990
        // Hz just below half of a 48 kHz rate, where the transition between the gains should be
        // over to within half a decibel.
        EXPECT_NEAR (measure (2.0), gainLawDecibels (c.low), 0.5);
        EXPECT_NEAR (measure (23990.0), gainLawDecibels (c.high), 0.5);
    }
}

// The damping leaves frequencies well below its cutoff alone, cuts above it, and cuts harder with
// more damping; at Damping 0 it passes the audio exactly.
TEST (FilterDamping, CutsAboveTheCutoffMoreWithMoreDamping)
{
    const double cutoff = 1000.0;
    // Inverts an exponential Cutoff law from 20 Hz at 0 to 25000 Hz at 1: ln 50 / ln 1250 is about
    // 0.549, which stands for 1000 Hz.
    const double cutoffValue = std::log (cutoff / 20.0) / std::log (25000.0 / 20.0);
    auto measure = [&] (double damping, double frequency)
    {
        FilterDamping filter (nullptr);
        setRow (filter, "Cutoff", cutoffValue);
        setRow (filter, "Damping", damping);
        return gainInDecibels (filter, frequency);
    };

    // Starts above 0 dB so that the first pass accepts a cut of any size. After that each level at
    // 16 kHz must be strictly below the previous one, which works because the loop goes through
    // the damping values in rising order.
    double previousAtTop = 1.0;

    for (double damping : {0.25, 0.5, 0.75, 1.0})
    {
        SCOPED_TRACE ("Damping " + std::to_string (damping));
        EXPECT_NEAR (measure (damping, cutoff / 16.0), 0.0, 0.5);
        const double atDouble = measure (damping, cutoff * 2.0);
        const double atTop = measure (damping, cutoff * 16.0);
        EXPECT_LT (atDouble, -1.0);
        EXPECT_LT (atTop, previousAtTop);
        previousAtTop = atTop;
    }

    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 4096, 48000.0);
    FilterDamping off (nullptr);
    setRow (off, "Damping", 0.0);
    VoiceRig rig (off);
    // Cutoff is modulated while Damping is 0, and the output must still equal the input exactly,
    // not just closely. This also shows that passing the audio through does not skip the reset of
    // the sums.
    EXPECT_EQ (rig.run (noise, 64, [&] (int) { *rig.sum (0) = 0.3f; }), noise);
    EXPECT_EQ (*rig.sum (0), 0.0f); // its sums are reset all the same
}

// A three-channel voice: every channel is filtered with a state of its own, so the third channel
// comes out as it would in a voice of its own.
TEST (EqShelfDamping, EveryChannelOfAThreeChannelVoiceIsFilteredOnItsOwn)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 1, 2048, 48000.0);
    const auto tone = module_kit::makeInput (module_kit::InputKind::sine, 1, 2048, 48000.0, 3000.0);
    // Noise, silence and a tone differ so strongly that state shared between channels would change
    // the third output.
    const std::vector<std::vector<float>> mixed = {noise[0], std::vector<float> (2048, 0.0f), tone[0]};

    for (const char* type : {"FilterEQ", "FilterShelf", "FilterDamping"})
    {
        SCOPED_TRACE (type);
        auto together = makeByName (type);
        auto alone = makeByName (type);

        // Both instances get the same settings, since their outputs are compared sample for
        // sample. The EQ is moved off its neutral gain because the test also requires the output
        // to differ from the input; FilterDamping is left at its defaults, which have to be
        // audible for the same reason.
        for (auto* filter : {together.get(), alone.get()})
        {
            if (std::string (type) == "FilterEQ")
                setRow (*filter, "Gain", 0.9);
            else if (std::string (type) == "FilterShelf")
                setRow (*filter, "High Gain", 0.2);
        }

        VoiceRig three (*together);
        VoiceRig one (*alone);
        const auto output = three.run (mixed);
        const auto single = one.run ({tone[0]});
        EXPECT_EQ (output[2], single[0]);
        EXPECT_NE (output[2], tone[0]);
        EXPECT_NE (output[0], noise[0]);
    }
}

// The modulation sums are read for the block and put back to 0 after it, bypassed as well; a sum
// moves the value as a change of the stored row would.
TEST (EqShelfDamping, ModulationSumsActForOneBlockAndAreResetBypassedToo)
{
    struct Case
    {
        const char* type;
        std::vector<const char*> targets;
        int32_t moved;   ///< the target the sum moves
        const char* row; ///< and the row it stands for
    } cases[] = {{"FilterEQ", {"Freq", "Width", "Gain"}, 2, "Gain"},
                 {"FilterShelf", {"Freq", "Low Gain", "High Gain"}, 1, "Low Gain"},
                 {"FilterDamping", {"Cutoff", "Damping"}, 1, "Damping"}};

    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 1024, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto modulated = makeByName (c.type);
        ASSERT_EQ (modulated->getNumModulatableParameters(), static_cast<int32_t> (c.targets.size()));

        // Target numbers and names must agree here, because the sums below are addressed by number
        // while the comparison filter is set by row name.
        for (size_t t = 0; t < c.targets.size(); ++t)
            EXPECT_STREQ (
                modulated->parameters[modulationTargetRow (modulated->parameters, static_cast<int32_t> (t))]
                    .name,
                c.targets[t]);

        // A sum of +0.25 on a row at 0.5 sounds as the row at 0.75.
        auto stored = makeByName (c.type);
        setRow (*stored, c.row, 0.75);
        VoiceRig modulatedRig (*modulated);
        VoiceRig storedRig (*stored);
        // One index past the last target has no sum, so the number of sums is exactly the number
        // of targets.
        EXPECT_EQ (modulatedRig.sum (static_cast<int32_t> (c.targets.size())), nullptr);
        // The sum returns to 0 after a block, so the callback writes 0.25 again whenever it is
        // called; a single write before the run would act on the first block alone.
        const auto viaSum = modulatedRig.run (noise, 64, [&] (int) { *modulatedRig.sum (c.moved) = 0.25f; });
        EXPECT_EQ (viaSum, storedRig.run (noise));

        for (size_t t = 0; t < c.targets.size(); ++t)
            EXPECT_EQ (*modulatedRig.sum (static_cast<int32_t> (t)), 0.0f);

        // Bypassed: the audio is untouched and the sums are reset all the same.
        setRow (*modulated, "Bypass", 1);
        // The same voice goes on playing, so this also covers switching Bypass on after the filter
        // has built up state.
        const auto bypassed =
            modulatedRig.run (noise, 64, [&] (int) { *modulatedRig.sum (c.moved) = 0.25f; });
        EXPECT_EQ (bypassed, noise);
        EXPECT_EQ (*modulatedRig.sum (c.moved), 0.0f);
    }
}

// With too little memory for its state a voice gets neither state nor sums, and the module must
// then let the audio through unchanged. No callback is given to run, since there is no sum to
// write to.
TEST (EqShelfDamping, PlayDryWithoutRoomInTheVoice)
{
    const auto noise = module_kit::makeInput (module_kit::InputKind::noise, 2, 256, 48000.0);

    for (const char* type : {"FilterEQ", "FilterShelf", "FilterDamping"})
    {
        auto filter = makeByName (type);
        // Rows 0 to 2 are the header, so row 3 is the first one of the module's own. Moving it to
        // 0.9 shows that a changed setting makes no difference to a voice without state.
        setRow (*filter, filter->parameters[3].name, 0.9);
        VoiceRig rig (*filter, 48000.0, 8);
        EXPECT_EQ (rig.state, nullptr) << type;
        EXPECT_EQ (rig.sum (0), nullptr) << type;
        EXPECT_EQ (rig.run (noise), noise) << type;
    }
}

TEST (EqShelfDamping, GoldenOutputs)
{
    struct Setting
    {
        const char* name;
        const char* type;
        // By the gain law the EQ settings are +16 dB and -16 dB, the bass shelf is +14 dB below
        // and -4 dB above, and the treble shelf is -8 dB below and +12 dB above. An empty row list
        // keeps the defaults.
        std::vector<std::pair<const char*, double>> rows;
    } settings[] = {
        {"FilterEQ_boost", "FilterEQ", {{"Freq", 0.45}, {"Width", 0.3}, {"Gain", 0.9}}},
        {"FilterEQ_cut", "FilterEQ", {{"Freq", 0.7}, {"Width", 0.8}, {"Gain", 0.1}}},
        {"FilterShelf_bass", "FilterShelf", {{"Freq", 0.3}, {"Low Gain", 0.85}, {"High Gain", 0.4}}},
        {"FilterShelf_treble", "FilterShelf", {{"Freq", 0.6}, {"Low Gain", 0.3}, {"High Gain", 0.8}}},
        {"FilterDamping_default", "FilterDamping", {}},
        {"FilterDamping_steep", "FilterDamping", {{"Cutoff", 0.35}, {"Damping", 1.0}}},
    };

    for (const auto& setting : settings)
    {
        for (const auto& input : module_kit::goldenInputs)
        {
            SCOPED_TRACE (std::string (setting.name) + " " + input.name);
            // Filter and context are new for each input, so a reference does not depend on the
            // order of the runs.
            auto filter = makeByName (setting.type);

            for (const auto& [row, value] : setting.rows)
                setRow (*filter, row, value);

            module_kit::TestContext context (module_kit::goldenRate);
            const auto audio =
                module_kit::makeInput (input.kind, 1, module_kit::goldenFrames, module_kit::goldenRate);
            const auto result = module_kit::runFilter (*filter, context, audio);
            // The setting and input names form the key of the reference, so renaming either one
            // points the test at a different reference.
            module_kit::expectGolden (std::string (setting.name) + "_" + input.name, result.output);
        }
    }
}
} // namespace
