/*
 * Pins down how the ADSR source turns its rows into five segments (attack, hold, decay, sustain,
 * release) and what envelope they give. The tests build a source, then read its segment table,
 * play it through a SourceRun, or both. Rows reach the source in two forms: make() takes text,
 * with times in seconds and levels in decibels, while setValue() writes the stored number that the
 * row's law converts.
 */
#include "mod_source_test_support.h"

#include <engine/containers/mod_routing.h>
#include <modules/mod_source_adsr.h>

#include <cmath>
#include <cstring>

using namespace mod_source_test;

namespace
{
// The types are registered before the test body starts and stay so until it has ended, so sources
// made in the body are created and destroyed in between.
struct AdsrTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;

    std::unique_ptr<ModSource> make (const std::vector<std::string>& rows = {})
    {
        return makeSource ("ModSourceADSR", rows);
    }
};

TEST_F (AdsrTest, DefaultsGiveAnEnvelopeThatEndsAfterItsDecay)
{
    auto adsr = make();
    ASSERT_NE (adsr, nullptr);
    const auto* points = adsr->segments;

    EXPECT_EQ (adsr->segmentCount, 5);
    EXPECT_EQ (adsr->sustainSegment, 3);
    EXPECT_EQ (adsr->loopEndSegment, 4);
    EXPECT_TRUE (adsr->sustainHolds);
    // With a sustain of 0 there is nothing to hold, so the source can finish at the end of its
    // decay although sustainHolds is set.
    EXPECT_TRUE (adsr->stopsAtSustain) << "a sustain of 0";

    EXPECT_EQ (points[0].time, 0.0) << "attack";
    EXPECT_EQ (points[0].curve, 0.001) << "a straight attack";
    EXPECT_NEAR (points[2].time, 0.3854, 1e-4) << "decay";
    EXPECT_NEAR (points[2].curve, -3.824, 1e-3);
    EXPECT_NEAR (points[4].time, 0.1196, 1e-4) << "release, doubled by its curve";
    EXPECT_NEAR (points[4].curve, -11.0, 1e-2);
    EXPECT_EQ (points[3].level, 0.0);
    EXPECT_EQ (points[2].level, 1.0) << "hold end level";

    // Held, it rises at once, decays and finishes at 0 without a note-off.
    SourceRun run (*adsr);
    EXPECT_NEAR (run.advance (64), 1.0f, 0.02f);
    EXPECT_GT (run.run (0.1), 0.1f);
    EXPECT_FALSE (run.slot.finished);
    // 0.1 s and 0.4 s add up to 0.5 s, past the decay of 0.3854 s.
    EXPECT_NEAR (run.run (0.4), 0.0f, 1e-6f);
    EXPECT_TRUE (run.slot.finished);
}

TEST_F (AdsrTest, TimesFollowTheirLawAndTheReleaseCurveStretchesTheRelease)
{
    struct Case
    {
        const char* what;
        double time;         // every time row
        double releaseCurve; // percent
        double seconds;      // attack, hold and decay
        double releaseStretch;
    };

    // Above 0.01 the law is exp(7.45228 t - 4.67969): 0.5 gives 0.3854 s and 1 gives 16 s. The top
    // curve stretches a release of 0.3854 s to 0.859 s.
    const Case cases[] = {
        {"at or below 0.01 the value itself", 0.005, 0.0, 0.005, 1.0},
        {"0.01 s at 0.01", 0.01, 0.0, 0.01, 1.0},
        {"16 s at the top", 1.0, 0.0, 16.0, 1.0},
        {"a curve up to its middle leaves the release", 0.5, 44.872, std::exp (7.45228 * 0.5 - 4.67969), 1.0},
        {"the top curve stretches it by 2.2286", 0.5, 100.0, std::exp (7.45228 * 0.5 - 4.67969), 2.2286},
        {"a stored curve beyond the top counts as the top", 0.5, 1e9, std::exp (7.45228 * 0.5 - 4.67969),
         2.2286},
        {"a stored time beyond 1 counts as 1", 7.0, 0.0, 16.0, 1.0},
        {"a time that is not a number counts as 0", std::nan (""), 0.0, 0.0, 1.0},
    };

    for (const auto& c : cases)
    {
        auto adsr = make();
        // The curve is set before the times, so the release written last has to take it into
        // account.
        setValue (*adsr, "Release Curve", c.releaseCurve);

        for (const char* row : {"Attack", "Hold", "Decay", "Release"})
            setValue (*adsr, row, c.time);

        const auto* points = adsr->segments;
        // The tolerance is relative, so in the case of 0 seconds the time must be exactly 0.
        EXPECT_NEAR (points[0].time, c.seconds, 1e-4 * c.seconds) << c.what;
        EXPECT_NEAR (points[1].time, c.seconds, 1e-4 * c.seconds) << c.what;
        EXPECT_NEAR (points[2].time, c.seconds, 1e-4 * c.seconds) << c.what;
        EXPECT_NEAR (points[4].time, c.seconds * c.releaseStretch, 1e-4 * c.seconds * c.releaseStretch)
            << c.what;
        EXPECT_TRUE (std::isfinite (points[4].curve)) << c.what;
    }
}

TEST_F (AdsrTest, TempoSyncDoublesEveryTimeInBeatsAndTimesTenSlowsTheRate)
{
    auto adsr = make ({"Attack=0.5"});
    const double attack = adsr->segments[0].time;
    const double decay = adsr->segments[2].time;
    const double releaseTime = adsr->segments[4].time;

    setValue (*adsr, "Tempo Sync", 1);
    EXPECT_EQ (adsr->syncToBeats, 1);
    EXPECT_DOUBLE_EQ (adsr->segments[0].time, 2.0 * attack);
    EXPECT_DOUBLE_EQ (adsr->segments[2].time, 2.0 * decay);
    EXPECT_DOUBLE_EQ (adsr->segments[4].time, 2.0 * releaseTime);

    // At 120 beats a minute the doubled attack in beats lasts as long as the plain one in seconds.
    SourceRun synced (*adsr);
    // A straight attack is at half its height after half its time.
    EXPECT_NEAR (synced.run (attack * 0.5), 0.5f, 0.01f);

    setValue (*adsr, "Tempo Sync", 0);
    // The first value has to come back exactly, so the doubling must not pile up when sync is
    // switched.
    EXPECT_DOUBLE_EQ (adsr->segments[0].time, attack);

    setValue (*adsr, "Times x10", 1);
    EXPECT_DOUBLE_EQ (adsr->timeScale, 0.1);
    SourceRun slow (*adsr);
    // A time scale of 0.1 makes the attack last ten times as long, so five attack times reach its
    // middle.
    EXPECT_NEAR (slow.run (attack * 5.0), 0.5f, 0.01f);
}

TEST_F (AdsrTest, SustainHoldsUntilTheReleaseRunsToZero)
{
    // Sustain and Hold End Level are cubic faders: 0.5 is a level of 0.125.
    auto adsr = make ({"Sustain=-18.062", "Decay=0.01", "Release=0.01", "Release Curve=0"});
    // The text is in decibels: 10^(-18.062 / 20) is 0.125.
    ASSERT_NEAR (adsr->segments[3].level, 0.125, 1e-3);
    EXPECT_FALSE (adsr->stopsAtSustain);

    SourceRun run (*adsr);
    EXPECT_NEAR (run.run (1.0), 0.125f, 1e-3f) << "held at the sustain";
    EXPECT_FALSE (run.slot.finished);
    run.release();
    // The release lasts 0.01 s, unstretched at a curve of 0, so 0.05 s runs well past its end.
    EXPECT_NEAR (run.run (0.05), 0.0f, 1e-6f);
    EXPECT_TRUE (run.slot.finished);

    setValue (*adsr, "Hold End Level", 0.5);
    EXPECT_DOUBLE_EQ (adsr->segments[2].level, 0.125);
}

TEST_F (AdsrTest, RoutingsReachItsTimesAndLevels)
{
    auto adsr = make();
    ModRouting routing (adsr.get());
    const auto& dest = routing.getRows()[ModRouting::destRow];
    EXPECT_STREQ (dest.items, "Intensity|Rate|Attack|Hold|Decay|Sustain|Release|Hold End Level");

    // Each entry's input is the one the description maps to its segment.
    EXPECT_EQ (adsr->timeInputs[0] + 1, 2) << "Attack";
    // Input numbers run one behind the list's entries: Hold is entry 3 and input 2. A destination
    // inserted into the list shifts the numbers after it, here and in the getDestination() calls
    // below.
    EXPECT_EQ (adsr->timeInputs[1] + 1, 3) << "Hold";
    EXPECT_EQ (adsr->timeInputs[2] + 1, 4) << "Decay";
    EXPECT_EQ (adsr->timeInputs[4] + 1, 6) << "Release";
    EXPECT_EQ (adsr->levelInputs[3] + 1, 5) << "Sustain";
    EXPECT_EQ (adsr->levelInputs[2] + 1, 7) << "Hold End Level";

    // "Sustain" raised by 0.25 through its input holds the envelope at 0.25. Levels are taken
    // as a segment starts, so the voice writes the inputs before its sources take their start.
    SourceRun run (*adsr);
    *run.slot.getDestination (5) = 0.25f;
    run.slot.begin();

    // 1000 blocks of 64 frames are 1.33 s at 48 kHz, past the default decay, so the value read is
    // the held one.
    for (int block = 0; block < 1000; ++block)
    {
        *run.slot.getDestination (5) = 0.25f;
        run.advance (64);
    }
    EXPECT_NEAR (run.slot.value, 0.25f, 1e-3f);
    EXPECT_FALSE (run.slot.finished);
}

TEST_F (AdsrTest, MatchesItsReferenceOutputs)
{
    // Attack 20 ms, decay 30 ms to a sustain of 0.512, released after 42.7 ms over 40 ms.
    auto adsr = make ({"Attack=0.02", "Decay=0.03", "Sustain=-5.81", "Release=0.02"});
    // 2048 frames at 48 kHz are the 42.7 ms, so the release starts inside the decay, which would
    // end at 50 ms. A release of 20 ms takes 40 ms because the default curve doubles it.
    expectSourceGolden ("shaped-released", *adsr, 2048);
}
} // namespace
