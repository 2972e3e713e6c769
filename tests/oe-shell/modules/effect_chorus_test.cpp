/*
 * Renders the chorus and flanger, and towards the end also the rotary, tremolo and autopan
 * effects, and checks the sound against the dry input, a second render, a stored reference or a
 * numeric bound. A rendering test builds a rig by effect name, sets normalised rows, prepares and
 * then runs a whole buffer. Rows set before prepare count from the first frame, while rows set
 * later have to ramp. The callback given to run is called once a block and reads the effect's own
 * state, such as reader distances and gains, as the previous block left it. Renders that are
 * compared with each other restart the shared random generator between prepare and run. The
 * fractional reader and the random walk are also tested alone, without a rig.
 */
#include "delay_rig.h"
#include "effect_rig.h"

#include <modules/effect_chorus.h>
#include <modules/effect_rotary.h>
#include <modules/effect_tremolo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using effect_rig::EffectRig;

namespace
{
// Tests compare separate renders for exact equality, so two calls with the same length must give
// the same samples. The 48000 goes to the generator only: the low-rate test feeds these same
// frames to rigs running at 100 to 8000 Hz.
std::vector<std::vector<float>> noise (int frames)
{
    return module_kit::makeInput (module_kit::InputKind::noise, 2, frames, 48000.0);
}

// The delay test counts on the spike standing at frame 0, so that the index of the output's peak
// is the delay itself.
std::vector<std::vector<float>> impulse (int frames)
{
    return module_kit::makeInput (module_kit::InputKind::impulse, 2, frames, 48000.0);
}
} // namespace

// The gains follow a law that is 1 in the middle and √2 at the ends: Mix 0 gives the dry path
// 1.414, Mix 0.5 gives 1.0 and Mix 1 gives 0. The dry gain is read off the first frames and the
// wet path is looked for later in the same render.
TEST (EffectChorus, MixEndsKeepOnePathAtTheEvenLawGain)
{
    module_kit::ScopedModuleTypes types;
    struct Case
    {
        double mix;
        float dryGain; // the output's share of the input in the first frames, before any wet arrives
        bool wetHeard;
    };

    for (const Case c : {Case{0.0, 1.414f, false}, Case{0.5, 1.0f, true}, Case{1.0, 0.0f, true}})
    {
        SCOPED_TRACE (c.mix);
        EffectRig rig ("EffectChorus");
        // Set before prepare because the dry gain is checked from frame 0, where a gain still
        // ramping from another value would miss the 1e-5 tolerance.
        rig.set ("Mix", c.mix);
        rig.prepare();
        const auto input = noise (4096);
        const auto output = rig.run (input);

        // The shortest reader sits 1 + 6.25 ms behind the writer: the first 300 frames are dry.
        for (int i = 0; i < 290; ++i)
            ASSERT_NEAR (output[0][i], c.dryGain * input[0][i], 1.0e-5f) << i;

        // The largest departure from the pure dry signal, taken on the right channel since the
        // left was checked above. Frame 1024 lies far beyond the shortest reader's 301 samples, so
        // a wet signal has had time to arrive. At Mix 1 the dry gain is 0 and this is simply the
        // output's peak.
        double difference = 0.0;

        for (int i = 1024; i < 4096; ++i)
            difference = std::max (difference,
                                   static_cast<double> (std::abs (output[1][i] - c.dryGain * input[1][i])));

        EXPECT_EQ (difference > 1.0e-3, c.wetHeard);
    }
}

// Without depth the voices all sit at the same distance, so their copies of the impulse fall on
// one frame whatever the voice count.
TEST (EffectChorus, FixedDelayWithoutDepth)
{
    module_kit::ScopedModuleTypes types;
    // With Depth 0 every reader holds 1 + sample rate × Delay samples: 0.2² × 25 ms = 48 samples.
    for (int voices = 1; voices <= 4; ++voices)
    {
        SCOPED_TRACE (voices);
        EffectRig rig ("EffectChorus");
        rig.set ("Depth", 0.0);
        rig.set ("Delay", 0.2);
        rig.set ("Voices", voices);
        // Takes the dry impulse out. It would otherwise stand at frame 0 and could win the peak
        // search below.
        rig.set ("Mix", 1.0);
        rig.set ("Damping", 1.0);
        rig.prepare();
        const auto output = rig.run (impulse (512));

        for (int c = 0; c < 2; ++c)
        {
            const auto& channel = output[static_cast<size_t> (c)];
            // Compares magnitudes, so that a peak of negative sign would be found as well.
            const auto peak =
                std::max_element (channel.begin(), channel.end(),
                                  [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // 0.2² × 25 ms is 1 ms, or 48 samples at 48 kHz, and the reader's fixed extra sample
            // makes 49.
            EXPECT_EQ (peak - channel.begin(), 49);
            // Exactly zero a few frames before the peak: no dry signal leaks through and no voice
            // arrives early.
            EXPECT_EQ (channel[40], 0.0f);
        }
    }
}

// Changing the number of voices at full level would be an audible jump, so the effect first ramps
// the wet gain down, then switches, then ramps up again. The test follows this through the
// effect's gain and voice count, seen once a block.
TEST (EffectChorus, VoiceCountChangesOnlyOnceTheWetSignalHasFaded)
{
    module_kit::ScopedModuleTypes types;
    EffectRig rig ("EffectChorus");
    rig.set ("Voices", 2);
    rig.prepare();
    auto* chorus = dynamic_cast<OndrelEngine::EffectChorus*> (rig.effect);
    ASSERT_NE (chorus, nullptr);
    // Taken after prepare, when the target already belongs to two voices; the last check scales it
    // to the level for four.
    const float twoVoiceWet = chorus->wetGain.target;

    int switchedAt = -1;
    float wetWhenSwitched = 1.0f, wetBefore = 1.0f;
    int blocksAtFourVoices = 0;
    const auto input = noise (48000);

    rig.run (input,
             [&] (int block)
             {
                 if (block == 100)
                     rig.set ("Voices", 4);

                 // Finds the first callback that sees four voices. The switch itself took place
                 // during the block before, so the level that matters is the one stored by the
                 // previous callback, not the current one, which may already be rising again.
                 if (switchedAt < 0 && chorus->activeVoices == 4)
                 {
                     switchedAt = block;
                     wetWhenSwitched = wetBefore; // the wet level when the block that switched began
                 }

                 wetBefore = chorus->wetGain.current;

                 if (chorus->activeVoices == 4)
                     ++blocksAtFourVoices;

                 // Until the row changes the count must stay at two, so a switch seen later can
                 // only answer the change at block 100.
                 if (block < 100)
                 {
                     EXPECT_EQ (chorus->activeVoices, 2);
                 }
             });

    // The old count fades over several blocks; the switch happens below 0.01, then the wet comes
    // back at the three-or-more-voices level.
    ASSERT_GT (switchedAt, 103);
    EXPECT_LT (wetWhenSwitched, 0.01f);
    EXPECT_GT (blocksAtFourVoices, 0);
    // The wet level carries a factor of 0.13 for two voices and 0.25 for three or more, so it
    // settles about 1.92 times higher. The 48000 frames leave 650 blocks after the change for the
    // fade down and back up.
    EXPECT_NEAR (chorus->wetGain.current, twoVoiceWet * 0.25f / 0.13f, 1.0e-3f);
}

TEST (EffectChorus, ReadersStayWithinTheLineForEveryModulation)
{
    module_kit::ScopedModuleTypes types;
    // Depth and Delay at their ends on every shape and voice count: the readers never run away
    // from the writer and the output stays finite.
    for (int shape = 0; shape <= 2; ++shape)
        for (int voices = 1; voices <= 4; ++voices)
        {
            SCOPED_TRACE (::testing::Message() << shape << "/" << voices);
            EffectRig rig ("EffectChorus");
            rig.set ("Modulation", shape);
            rig.set ("Voices", voices);
            rig.set ("Depth", 1.0);
            rig.set ("Delay", 1.0);
            rig.set ("Rate", 1.0);
            rig.prepare();
            auto* chorus = dynamic_cast<OndrelEngine::EffectChorus*> (rig.effect);
            // Delay and Depth at their ends give 25 ms each, together 2400 samples at 48 kHz. With
            // the reader's fixed sample and one sample of tolerance the limit is 2402.
            const double longest = 1.0 + 48000.0 * 0.05 + 1.0;
            const auto output = rig.run (noise (24000),
                                         [&] (int)
                                         {
                                             // Goes over all the readers the chorus holds, without
                                             // regard to the voice count, so readers of unused
                                             // voices have to keep within the limits too. A failed
                                             // ASSERT here leaves only the callback; the run goes
                                             // on with the next block.
                                             for (const auto& reader : chorus->readers)
                                             {
                                                 const double d = reader.distance (chorus->line);
                                                 ASSERT_GE (d, 1.0);
                                                 ASSERT_LE (d, longest);
                                             }
                                         });

            for (const auto& channel : output)
                for (float sample : channel)
                    ASSERT_TRUE (std::isfinite (sample));
        }
}

// The play edition's chorus has no random walks: any stored Modulation but 0 sounds exactly like
// "Sine", which sounds as the drum edition's; the drum edition's stored 2 is "Random".
TEST (EffectChorus, ThePlayEditionTakesEveryModulationButZeroAsSine)
{
    using OndrelEngine::Edition;
    module_kit::ScopedModuleTypes types;
    // Renders one edition and stored value from the same starting state, so that results can be
    // compared sample for sample.
    const auto render = [] (Edition edition, int modulation)
    {
        // Held by pointer because the rig has to outlive the edition scope. The scope ends right
        // after construction, so what differs between the editions must be settled when the effect
        // is made, not in prepare or while running.
        std::unique_ptr<EffectRig> rig;
        {
            delay_rig::EditionScope scope (edition);
            rig = std::make_unique<EffectRig> ("EffectChorus");
        }
        rig->set ("Voices", 3);
        rig->set ("Rate", 0.8);
        rig->set ("Modulation", modulation);
        rig->prepare();
        // Comes after prepare, so that numbers drawn there cannot shift the ones drawn while
        // rendering. Without it a random modulation would depend on which renders ran earlier.
        OndrelEngine::resetEngineRandom();
        return rig->run (noise (8192));
    };

    const auto sine = render (Edition::play, 1);
    EXPECT_EQ (sine, render (Edition::drum, 1));
    EXPECT_NE (sine, render (Edition::play, 0));
    EXPECT_EQ (render (Edition::play, 0), render (Edition::drum, 0));

    // 2 is a valid choice in the drum edition, 7 lies above both lists and the other two below
    // them. Negative values become "Sine" here as well, whereas the drum edition takes -1 as 0,
    // "Square".
    for (const int stored : {2, 7, -1, INT_MIN})
    {
        SCOPED_TRACE (stored);
        EXPECT_EQ (render (Edition::play, stored), sine);
    }

    EXPECT_NE (render (Edition::drum, 2), sine);
}

// The chorus's Modulation row lists "Random" in the drum edition only; the flanger's rows are the
// same in both. Every row's value path leads to it.
TEST (EffectChorusFlanger, RowsAndValuePathsOfBothEditions)
{
    using edition_rows::Row;
    using OndrelEngine::Edition;
    module_kit::ScopedModuleTypes types;
    const auto chorusRows = [] (bool play)
    {
        // clang-format off
        return std::vector<edition_rows::Row> {
            {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectChorus"},
            {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
            {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
            {"Rate", "Hz", 0.1, 10, 0.5, 0, 12},
            {"Depth", "ms", 0, 32, 0.5, 0, 5},
            {"Delay", "ms", 0, 32, 0.5, 0, 5},
            {"Voices", nullptr, 1, 4, 2, 2, 0},
            {"Dry", "dB", -100, 0, 1, 0, 6},
            {"Wet", "dB", -100, 0, 0.89, 0, 6},
            {"Damping", "kHz", 1, 25, 1, 0, 12},
            play ? edition_rows::Row {"Modulation", nullptr, 0, 1, 0, 2, 0, 0u, "Square|Sine"}
                 : edition_rows::Row {"Modulation", nullptr, 0, 2, 0, 2, 0, 0u, "Square|Sine|Random"},
            {"Mix", "%", 0, 100, 0.5, 0, 21},
        };
        // clang-format on
    };
    // clang-format off
    const std::vector<edition_rows::Row> flangerRows = {
        {"Module", nullptr, 0, 0, 0, 3, 2, 0u, "EffectFlanger"},
        {"Bypass", nullptr, 0, 1, 0, 2, 1, 0u, "Off|On"},
        {"EffectMods", nullptr, 0, 0, 0, 4, 0, 0xc0000000u, nullptr, 0},
        {"Rate", "Hz", 0.1, 10, 0.25, 0, 12},
        {"Depth", "ms", 0, 12, 0.25, 0, 5},
        {"Delay", "ms", 0, 12, 0.1, 0, 5},
        {"Feedback", "%", 0, 100, 0.5, 0, 21},
        {"Phase", "deg", 0, 180, 0, 0, 21},
        {"Mix", "%", 0, 100, 0.5, 0, 21},
    };
    // clang-format on

    for (const auto edition : {Edition::drum, Edition::play})
    {
        SCOPED_TRACE (delay_rig::editionName (edition));
        // Lives for one pass of the loop, so both effects are made and checked under the same
        // edition and the next pass starts afresh.
        delay_rig::EditionScope scope (edition);
        auto chorus = delay_rig::makeEffect ("EffectChorus");
        auto flanger = delay_rig::makeEffect ("EffectFlanger");
        ASSERT_NE (chorus, nullptr);
        ASSERT_NE (flanger, nullptr);
        edition_rows::expectRows (*chorus, chorusRows (edition == Edition::play));
        edition_rows::expectRows (*flanger, flangerRows);
    }
}

// The rate is half the reading speed: each sample the writer moves on by 1 and the reader by 2 ×
// rate, so the distance changes by 1 − 2 × rate. Going from 100 to 116 in 64 samples needs +0.25 a
// sample, hence 0.375. Going from 100 to 500 would need +6.25, so the rate stops at 0.25, and from
// 500 to 100 it stops at 1.0.
TEST (FractionalReader, SpeedStaysBetweenHalfAndTwiceNormal)
{
    OndrelEngine::FloatBuffer line;
    line.setSize (1000, 1);

    struct Case
    {
        double start, target;
        float rate;
    };

    // 64 samples: a change of up to 32 samples away or 64 samples closer is reachable.
    for (const Case c : {Case{100.0, 100.0, 0.5f}, Case{100.0, 116.0, 0.375f}, Case{100.0, 500.0, 0.25f},
                         Case{100.0, 68.0, 0.75f}, Case{500.0, 100.0, 1.0f}})
    {
        SCOPED_TRACE (c.target);
        OndrelEngine::FractionalReader reader;
        reader.place (line, c.start);
        reader.retarget (line, c.target, 64);
        EXPECT_FLOAT_EQ (reader.rate, c.rate);

        const float* data = line.getData();

        for (int i = 0; i < 64; ++i)
        {
            // One push for each read, as in an effect's sample loop. The pushed values are zeros
            // because only the positions matter here.
            OndrelEngine::pushBackwards (line, 0.0f);
            reader.read (data, line.getSize());
        }

        // Where the limited rate really leads, which need not be the target: 100 towards 500 ends
        // at 132, and 500 towards 100 ends at 436.
        const double reached = c.start + 64.0 * (1.0 - 2.0 * c.rate);
        EXPECT_NEAR (reader.distance (line), reached, 1.0e-3);
    }
}

TEST (SmoothRandom, GlidesToTargetsWithinTheUnitRange)
{
    // Restarts the generator so that the walk takes the same course whichever tests ran before.
    OndrelEngine::resetEngineRandom();
    OndrelEngine::SmoothRandom walk{0.0f, 0.0f, 0.7f};
    // A step of zero must give the starting value without moving the walk. It also gives the loop
    // its first value to measure the change from.
    float previous = walk.next (0.0f);
    EXPECT_EQ (previous, 0.0f);

    // At 0.01 a step one glide takes 100 steps, so this covers about 200 glides, including the
    // joins between them, where a jump would break the limit on the change.
    for (int i = 0; i < 20000; ++i)
    {
        const float value = walk.next (0.01f);
        ASSERT_GE (value, -1.0e-6f);
        ASSERT_LE (value, 1.0f + 1.0e-6f);
        // A smoothstep over 100 steps never moves by more than 1.5 × 0.8 / 100 per step.
        ASSERT_LT (std::abs (value - previous), 0.013f);
        previous = value;
    }
}

// Compares the two readers' distances block by block instead of the sound. The right sweep should
// equal the left one moved by the Phase angle: 180 degrees is half a cycle, 375 of the 750 blocks.
TEST (EffectFlanger, PhaseOffsetsTheRightSweep)
{
    module_kit::ScopedModuleTypes types;
    struct Case
    {
        double phase;
        int shiftBlocks; // at 1 Hz a cycle is 750 blocks of 64 frames
    };

    for (const Case c : {Case{0.0, 0}, Case{1.0, 375}})
    {
        SCOPED_TRACE (c.phase);
        EffectRig rig ("EffectFlanger");
        rig.set ("Rate", 0.5);
        rig.set ("Depth", 0.5);
        rig.set ("Phase", c.phase);
        rig.prepare();
        auto* flanger = dynamic_cast<OndrelEngine::EffectFlanger*> (rig.effect);
        std::vector<double> left, right;
        // 2000 blocks are about 2.7 cycles, enough to leave whole sweeps after the start is
        // skipped and the shift is taken off the end.
        const auto input = noise (64 * 2000);

        rig.run (input,
                 [&] (int)
                 {
                     left.push_back (flanger->readers[0].distance (flanger->lines[0]));
                     right.push_back (flanger->readers[1].distance (flanger->lines[1]));
                 });

        double largestGap = 0.0;
        // The first 200 blocks are left out to let the readers settle on their sweeps. The 1800
        // that remain hold more than two cycles, so both extremes are met.
        const auto [shortest, longest] = std::minmax_element (left.begin() + 200, left.end());
        const double sweep = *longest - *shortest;

        // Pairs the right distance at block b with the left one shiftBlocks later. With a shift of
        // 375 the last pair is 1624 and 1999. Readers that stood still would also show no gap,
        // which is why the sweep has to be wide as well.
        for (size_t b = 200; b + static_cast<size_t> (c.shiftBlocks) < left.size(); ++b)
        {
            largestGap =
                std::max (largestGap, std::abs (right[b] - left[b + static_cast<size_t> (c.shiftBlocks)]));
        }

        // The sweep spans 300 samples (0.5² × 25 ms at 48 kHz); the right one follows within a sample.
        EXPECT_GT (sweep, 250.0);
        EXPECT_LT (largestGap, 1.0);
    }
}

TEST (EffectFlanger, MixZeroPassesAndFeedbackStaysBounded)
{
    module_kit::ScopedModuleTypes types;
    {
        EffectRig rig ("EffectFlanger");
        rig.set ("Mix", 0.0);
        rig.prepare();
        const auto input = noise (8192);
        const auto output = rig.run (input);

        // Exact equality, unlike the chorus test: the flanger's dry path has a gain of 1 at Mix 0,
        // not 1.414, and must not alter a single bit.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8192; ++i)
                ASSERT_EQ (output[static_cast<size_t> (c)][static_cast<size_t> (i)],
                           input[static_cast<size_t> (c)][static_cast<size_t> (i)]);
    }

    EffectRig rig ("EffectFlanger");
    // The top of the row does not mean a loop gain of 1: the gain is held to 0.95, as the low-rate
    // test checks. In a plain loop a steady input of 1 would then build up towards 1 / (1 − 0.95)
    // = 20. Two seconds of noise give the feedback time to build up.
    rig.set ("Feedback", 1.0);
    rig.set ("Mix", 1.0);
    rig.prepare();
    const auto output = rig.run (noise (96000));
    float peak = 0.0f;

    for (const auto& channel : output)
        for (float sample : channel)
            peak = std::max (peak, std::abs (sample));

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 20.0f);
}

TEST (EffectChorusFlanger, GoldenOutputs)
{
    // Rows are given here as text in the units shown to the user, not as normalised numbers. An
    // empty list renders the effect's defaults.
    effect_rig::expectGoldenSettings ({
        {"EffectChorus", "defaults", {}},
        {"EffectChorus", "four_sine", {"Voices=4", "Modulation=Sine", "Rate=3 Hz", "Depth=8 ms", "Mix=70"}},
        {"EffectChorus", "three_random", {"Voices=3", "Modulation=Random", "Rate=5 Hz", "Damping=4 kHz"}},
        {"EffectFlanger", "defaults", {}},
        {"EffectFlanger", "wide_feedback", {"Phase=180", "Feedback=80", "Rate=2 Hz", "Mix=100"}},
    });
}

// A block of 64 frames lasts 0.64 s at 100 Hz, in which a 10 Hz LFO makes 6.4 turns. Taking off a
// single turn per block would leave the phase out of range, so the wrap has to cope with several.
TEST (ModulationEffects, VeryLowSampleRatesKeepPhasesAndOutputInRange)
{
    // At a few hundred hertz one block holds more than a turn of a fast LFO and more than the
    // sixtieth of a second the gain ramps take: phases still wrap into their range, ramps and
    // filters stop at their targets instead of swinging past them, and the output stays finite.
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* type;
        std::vector<std::pair<const char*, double>> rows;
    };

    const Case cases[] = {
        {"EffectChorus", {{"Rate", 1.0}, {"Depth", 1.0}, {"Mix", 1.0}}},
        {"EffectFlanger", {{"Rate", 1.0}, {"Depth", 1.0}, {"Feedback", 1.0}, {"Phase", 1.0}}},
        {"EffectRotary", {{"Speed", 2}, {"Horn Fast", 1.0}, {"Crossover", 1.0}, {"Bass Tone", 0.0}}},
        {"EffectTremoloPan", {{"Sync", 0}, {"Rate", 1.0}, {"Spread", 0.5}}},
        {"EffectRhodesAutopan", {{"Rate", 1.0}, {"Shape", 3}, {"Depth", 0.3}}},
    };

    for (const auto& c : cases)
        for (const double rate : {8000.0, 4004.0, 500.0, 100.0})
        {
            SCOPED_TRACE (::testing::Message() << c.type << " at " << rate);
            EffectRig rig (c.type, rate);
            rig.prepare();
            const auto input = noise (4096);
            // Rows change after prepare so that the ramps have somewhere to go.
            const auto output = rig.run (input,
                                         [&] (int block)
                                         {
                                             // Two blocks run on the defaults first, then the rows
                                             // jump together.
                                             if (block == 2)
                                                 for (const auto& [row, value] : c.rows)
                                                     rig.set (row, value);
                                         });
            float peak = 0.0f;
            int nonFinite = 0;

            for (const auto& channel : output)
                for (float sample : channel)
                {
                    // Bad samples are counted apart and kept out of the peak, so the two checks
                    // below report separate faults.
                    nonFinite += std::isfinite (sample) ? 0 : 1;
                    peak = std::isfinite (sample) ? std::max (peak, std::abs (sample)) : peak;
                }

            EXPECT_EQ (nonFinite, 0);
            EXPECT_LT (peak, 50.0f);

            // The cast selects the checks for the effect at hand. They look at the state after the
            // last block; the tremolo has none of its own here and is judged by its output alone.
            if (auto* chorus = dynamic_cast<OndrelEngine::EffectChorus*> (rig.effect))
            {
                EXPECT_GE (chorus->phase, -1.0f);
                EXPECT_LT (chorus->phase, 1.0f);
                // Full wet at Mix 1 is √2 times the factor for two voices, the default count. A
                // ramp that overshot its target would end above this.
                EXPECT_LE (chorus->wetGain.current, 1.414f * 0.13f + 1.0e-6f);
            }

            if (auto* flanger = dynamic_cast<OndrelEngine::EffectFlanger*> (rig.effect))
            {
                EXPECT_GE (flanger->phase, -1.0f);
                EXPECT_LT (flanger->phase, 1.0f);
                EXPECT_LE (flanger->feedbackGain.current, 0.95f + 1.0e-6f);
            }

            if (auto* rotary = dynamic_cast<OndrelEngine::EffectRotary*> (rig.effect))
            {
                EXPECT_LE (std::abs (rotary->horn.phase), 1.0f);
                EXPECT_LE (std::abs (rotary->bass.phase), 1.0f);
            }

            if (auto* autopan = dynamic_cast<OndrelEngine::EffectRhodesAutopan*> (rig.effect))
            {
                EXPECT_GE (autopan->phase, 0.0f);
                // This phase runs from 0 to 2 and may be left beyond the end by less than one
                // increment, so the upper limit is not a plain 2.
                EXPECT_LT (autopan->phase, 2.0f + autopan->increment);
            }
        }
}

TEST (ModulationEffects, SelectorRowsOutsideTheirListsActAsTheNearestEnd)
{
    // A state text may hold any integer: the voice count, shapes and speeds are taken within
    // their lists, so an out-of-range value sounds exactly like the nearest valid one.
    module_kit::ScopedModuleTypes types;

    struct Case
    {
        const char* type;
        const char* row;
        // Proves that the row matters at all: if it were ignored, the outside and nearest values
        // would sound alike for the wrong reason. For Voices, 9 must match 4 and differ from 2.
        int outside, nearest, other; // `other` sounds different from `nearest`
    };

    for (const Case c :
         {Case{"EffectChorus", "Voices", 0, 1, 2}, Case{"EffectChorus", "Voices", 9, 4, 2},
          Case{"EffectChorus", "Voices", INT_MIN, 1, 2}, Case{"EffectChorus", "Modulation", 7, 2, 1},
          Case{"EffectChorus", "Modulation", -1, 0, 1}, Case{"EffectRotary", "Speed", -3, 0, 1},
          Case{"EffectRotary", "Speed", INT_MAX, 2, 1}, Case{"EffectRhodesAutopan", "Shape", -1, 0, 1},
          Case{"EffectRhodesAutopan", "Shape", 4, 3, 2}})
    {
        SCOPED_TRACE (::testing::Message() << c.type << " " << c.row << " " << c.outside);
        const auto render = [&] (int value)
        {
            EffectRig rig (c.type);
            rig.set (c.row, value);
            rig.prepare();
            // Needed for the case where Modulation 7 acts as 2, "Random": both renders must draw
            // the same numbers to come out equal.
            OndrelEngine::resetEngineRandom();
            return rig.run (noise (8192));
        };

        const auto outside = render (c.outside);
        EXPECT_EQ (outside, render (c.nearest));
        EXPECT_NE (outside, render (c.other));
    }
}
