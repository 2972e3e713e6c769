#include "mod_source_test_support.h"

#include <engine/containers/mod_routing.h>
#include <modules/mod_source_lfo.h>

#include <climits>
#include <cmath>

using namespace mod_source_test;

namespace
{
struct LfoTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;

    std::unique_ptr<ModSource> make (const std::vector<std::string>& rows = {})
    {
        return makeSource ("ModSourceLFO", rows);
    }

    /** The normalised "Rate" that gives x (cycles per second, or beats a cycle). */
    static double rateFor (double x) { return (std::log (x) + 4.6051702) / 9.2103405; }
};

TEST_F (LfoTest, RateIsCyclesPerSecondOrASnappedBeatLength)
{
    struct Case
    {
        const char* what;
        double rate;
        int32_t sync;
        double cyclesPerUnit;
    };

    const Case cases[] = {
        {"the default is 1 Hz", 0.5, 0, 1.0},
        {"or 1 beat a cycle", 0.5, 1, 1.0},
        {"the bottom is 0.01 Hz", 0.0, 0, 0.01},
        {"the top is 100 Hz", 1.0, 0, 100.0},
        {"0.33 beats snap to 1/3", rateFor (0.33), 1, 3.0},
        {"0.13 beats snap to 1/8", rateFor (0.13), 1, 8.0},
        {"1.5 beats stay", rateFor (1.5), 1, 1.0 / 1.5},
        {"a stored rate beyond the top is the top", 1e300, 0, 100.0},
        {"a rate that is not a number is the bottom", std::nan (""), 0, 0.01},
    };

    for (const auto& c : cases)
    {
        auto lfo = make();
        setValue (*lfo, "Sync", c.sync);
        setValue (*lfo, "Rate", c.rate);
        EXPECT_NEAR (lfo->timeScale, c.cyclesPerUnit, 1e-5 * c.cyclesPerUnit) << c.what;
        EXPECT_EQ (lfo->syncToBeats, c.sync) << c.what;
    }

    // One second at 1 Hz, or two beats at 120 beats a minute at a beat a cycle, is one cycle:
    // the triangle is back at 0 and a quarter further at its top.
    for (int32_t sync : {0, 1})
    {
        auto lfo = make ({"Wave=Triangle"});
        setValue (*lfo, "Sync", sync);
        SourceRun run (*lfo);
        const double cycle = sync != 0 ? 0.5 : 1.0;
        EXPECT_NEAR (run.run (cycle), 0.0f, 1e-3f) << sync;
        EXPECT_NEAR (run.run (cycle * 0.25), 1.0f, 1e-3f) << sync;
    }
}

TEST_F (LfoTest, WavesRunTheirTablesBipolarOrUnipolar)
{
    struct Case
    {
        const char* wave;
        bool unipolar;
        double phases[5]; // cycles from the start, away from the jumps
        float values[5];
    };

    const Case cases[] = {
        {"Sine", false, {0.0, 0.25, 0.5, 0.75, 1.0}, {0.0f, 1.0f, 0.0f, -1.0f, 0.0f}},
        {"Sine", true, {0.0, 0.25, 0.5, 0.75, 1.0}, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
        {"Triangle", false, {0.0, 0.125, 0.25, 0.625, 0.75}, {0.0f, 0.5f, 1.0f, -0.5f, -1.0f}},
        {"Triangle", true, {0.0, 0.125, 0.25, 0.625, 0.75}, {0.5f, 0.75f, 1.0f, 0.25f, 0.0f}},
        {"Square", false, {0.0, 0.25, 0.375, 0.625, 0.875}, {1.0f, 1.0f, 1.0f, -1.0f, -1.0f}},
        {"Square", true, {0.0, 0.25, 0.375, 0.625, 0.875}, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f}},
        {"Saw", false, {0.0, 0.25, 0.5, 0.75, 0.875}, {1.0f, 0.5f, 0.0f, -0.5f, -0.75f}},
        {"Saw Up", false, {0.0, 0.25, 0.5, 0.75, 0.875}, {-1.0f, -0.5f, 0.0f, 0.5f, 0.75f}},
        {"Saw Up", true, {0.0, 0.25, 0.5, 0.75, 0.875}, {0.0f, 0.25f, 0.5f, 0.75f, 0.875f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.wave << (c.unipolar ? " unipolar" : ""));
        auto lfo = make ({std::string ("Wave=") + c.wave, c.unipolar ? "Unipolar=On" : "Unipolar=Off"});
        SourceRun run (*lfo);
        double at = 0.0;

        // 1 Hz: the phase is the time in seconds.
        for (int i = 0; i < 5; ++i)
        {
            const float value = run.run (c.phases[i] - at);
            at = c.phases[i];
            EXPECT_NEAR (value, c.values[i], 0.01f) << c.phases[i] << " cycles";
        }
    }

    // The exponential saw falls fast first.
    auto sawExp = make ({"Wave=Saw Exp"});
    SourceRun run (*sawExp);
    EXPECT_LT (run.run (0.25), 0.0f);
}

TEST_F (LfoTest, RandomWavesDrawLevelsInTheirRangeOncePerCycle)
{
    struct Case
    {
        const char* wave;
        bool unipolar;
        float low, high;
        bool shared;
    };

    const Case cases[] = {
        {"Random", false, -1.0f, 1.0f, false},   {"Random", true, 0.0f, 1.0f, false},
        {"Drift", false, -1.0f, 1.0f, false},    {"Random Mono", false, -1.0f, 1.0f, true},
        {"Random Mono", true, 0.0f, 1.0f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.wave << (c.unipolar ? " unipolar" : ""));
        auto lfo =
            make ({std::string ("Wave=") + c.wave, c.unipolar ? "Unipolar=On" : "Unipolar=Off", "Rate=10"});
        resetEngineRandom();
        SourceRun first (*lfo);
        SourceRun second (*lfo);
        float spread = 0.0f;

        for (int block = 0; block < 750; ++block) // one second: ten cycles
        {
            const float a = first.advance (64);
            const float b = second.advance (64);
            EXPECT_GT (a, c.low);
            EXPECT_LE (a, c.high);

            // Two voices at the same song position share the mono level only.
            if (c.shared)
            {
                EXPECT_EQ (a, b) << block;
            }
            else
            {
                spread = std::max (spread, std::abs (a - b));
            }
        }

        if (!c.shared)
        {
            EXPECT_GT (spread, 0.05f);
        }
    }

    // A held random level stays for its cycle.
    auto random = make ({"Wave=Random", "Rate=1"});
    SourceRun run (*random);
    const float level = run.advance (64);
    EXPECT_EQ (run.run (0.9), level);
}

TEST_F (LfoTest, StartPhaseAndFreeRunningPickTheStartingPoint)
{
    // A quarter cycle (90 degrees) into the sine is its top.
    auto lfo = make ({"Start Phase=90"});
    EXPECT_NEAR (lfo->startPhase, 0.25, 1e-9);
    SourceRun shifted (*lfo);
    EXPECT_NEAR (shifted.slot.value, 1.0f, 1e-3f);

    // Free running at a beat a cycle, the voice starts where the song is: at beat 2.75 the
    // triangle is at its bottom.
    auto free = make ({"Wave=Triangle", "Sync=beats", "Retrigger=Off"});
    module_kit::TestContext context;
    context.context.beatPosition = 2.75;
    ModSourceVoiceState slot;
    slot.start (*free, context.context);
    EXPECT_NEAR (slot.value, -1.0f, 1e-3f);

    // Changing the sync starts the voices again.
    const int32_t generation = free->generation;
    setValue (*free, "Sync", 0);
    EXPECT_NE (free->generation, generation);
}

TEST_F (LfoTest, AStoredWaveBeyondTheListIsTheNearestEnd)
{
    struct Case
    {
        int32_t wave;
        const char* same;
    };

    const Case cases[] = {{9, "Random Mono"}, {INT_MAX, "Random Mono"}, {-1, "Sine"}, {INT_MIN, "Sine"}};

    for (const auto& c : cases)
    {
        auto stored = make();
        setValue (*stored, "Wave", c.wave);
        auto listed = make ({std::string ("Wave=") + c.same});

        for (int32_t point = 0; point <= 4; ++point)
        {
            EXPECT_EQ (stored->segments[point].level, listed->segments[point].level) << c.wave;
            EXPECT_EQ (stored->segments[point].time, listed->segments[point].time) << c.wave;
        }

        EXPECT_EQ (stored->randomAmount, listed->randomAmount) << c.wave;
    }
}

TEST_F (LfoTest, RoutingsReachItsRateAndStartPhase)
{
    auto lfo = make();
    ModRouting routing (lfo.get());
    EXPECT_STREQ (routing.getRows()[ModRouting::destRow].items, "Intensity|Rate|Start Phase");

    // An input of 1 on the rate is ten times the speed: 1200 frames are a quarter cycle, the
    // sine's top. The routings write the input anew before each block.
    SourceRun run (*lfo);

    for (int frames = 1200; frames > 0; frames -= 64)
    {
        *run.slot.getDestination (1) = 1.0f;
        run.advance (std::min (frames, 64));
    }

    EXPECT_NEAR (run.slot.value, 1.0f, 1e-3f);
}

TEST_F (LfoTest, MatchesItsReferenceOutputs)
{
    struct Setting
    {
        const char* name;
        std::vector<std::string> rows;
    };

    // About 25 Hz, so that 4096 frames hold two cycles.
    const Setting settings[] = {
        {"sine", {"Rate=25"}},
        {"square-unipolar", {"Wave=Square", "Unipolar=On", "Rate=25"}},
        {"random", {"Wave=Random", "Rate=25"}},
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        auto lfo = make (setting.rows);
        expectSourceGolden (setting.name, *lfo);
    }
}
} // namespace
