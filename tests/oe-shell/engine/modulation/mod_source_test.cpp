#include "../containers_test_types.h"
#include "modulation_test_sources.h"

#include <engine/containers/mod_routing.h>
#include <engine/random.h>

#include <cmath>

using namespace modulation_test;

namespace
{
TEST (ModSource, SnapsBeatLengthsToMusicalFractions)
{
    struct Case
    {
        double beats, snapped;
    };

    const Case cases[] = {
        {1.33, 4.0 / 3.0},
        {0.02, 0.015625},
        {2.07, 2.07},
        {-0.5, -0.5},
        {0.125, 0.125},
        {0.13, 0.125},
        {0.33, 1.0 / 3.0},
        {0.66, 2.0 / 3.0},
        {3.17, 3.0 + 1.0 / 6.0},
        {2.83, 2.0 + 5.0 / 6.0},
        {0.995, 1.0},
        {4.0, 4.0},
        {0.04, 1.0 / 24.0},
        {0.08, 1.0 / 12.0},
        {0.19, 0.1875},
        // The fine fractions exist below one beat only.
        {1.04, 1.04},
        {0.07, 0.07},
        {0.45, 0.45},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ModSource::snapBeats (c.beats), c.snapped, 1e-12) << c.beats;

    EXPECT_TRUE (std::isinf (ModSource::snapBeats (HUGE_VAL)));
    EXPECT_TRUE (std::isnan (ModSource::snapBeats (std::nan (""))));
}

TEST (ModSource, TurnsCurvePercentagesIntoCoefficientsWithAFloor)
{
    struct Case
    {
        double percent, coefficient, tolerance;
    };

    const Case cases[] = {
        {0.0, 0.001, 1e-15},    // straight, never "hold and jump"
        {0.0001, 0.001, 1e-15}, // a tiny negative coefficient is raised to +0.001 as well
        {50.0, -3.824, 5e-4},   // positive percentages move fast first
        {-50.0, 3.824, 5e-4},   {-100.0, 15.95, 5e-3}, {89.744, -11.0, 0.05},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ModSource::curveCoefficient (c.percent), c.coefficient, c.tolerance) << c.percent;
}

/** A routing that tells when it is destroyed. */
class TrackedRouting : public ModRouting
{
public:
    TrackedRouting (void* parentObject, int& destroyedCount)
        : ModRouting (parentObject), destroyed (destroyedCount)
    {
    }
    ~TrackedRouting() override { ++destroyed; }

    int& destroyed;
};

TEST (ModSource, RoutingsRowInsertsRoutingsAndDeletesTheOneItRemoves)
{
    containers_test::TestInstrument instrument;
    auto* group = new Group (&instrument);
    ASSERT_TRUE (containers_test::insertChild (instrument, "Groups", group, 0));

    auto* source = new TestShape (group);
    ASSERT_TRUE (containers_test::insertChild (*group, "ModSources", source, 0));

    int destroyed = 0;
    Module* first = new TrackedRouting (source, destroyed);
    Module* second = new TrackedRouting (source, destroyed);
    ASSERT_TRUE (source->setParameter (ModSource::modRoutingsRow, {&first, 0}));
    ASSERT_TRUE (source->setParameter (ModSource::modRoutingsRow, {&second, 0}));
    ASSERT_EQ (source->routings.size(), 2);
    EXPECT_EQ (source->routings[0], second);

    // Anything but a routing is refused and stays the caller's.
    Module* notARouting = new TestShape (source);
    EXPECT_FALSE (source->setParameter (ModSource::modRoutingsRow, {&notARouting, 0}));
    EXPECT_EQ (source->routings.size(), 2);
    delete notARouting;

    // Removing slot 0 deletes that routing, and the instrument forgets it (a learned controller
    // would otherwise keep pointing at it).
    Module* none = nullptr;
    ASSERT_TRUE (source->setParameter (ModSource::modRoutingsRow, {&none, 0}));
    EXPECT_EQ (destroyed, 1);
    ASSERT_EQ (source->routings.size(), 1);
    EXPECT_EQ (source->routings[0], first);
    ASSERT_FALSE (instrument.forgotten.empty());
    EXPECT_EQ (instrument.forgotten.back(), second);

    // A slot past the end removes nothing.
    EXPECT_TRUE (source->setParameter (ModSource::modRoutingsRow, {&none, 5}));
    EXPECT_EQ (source->routings.size(), 1);

    // The name row is an ordinary text row.
    const char* name = "Filter Env";
    ASSERT_TRUE (source->setParameter (ModSource::nameRow, {&name, 0}));
    EXPECT_STREQ (source->name, "Filter Env");

    // The group deletes the source, which deletes its remaining routing.
    ASSERT_TRUE (group->setParameter (Group::modSourcesRow, {&none, 0}));
    EXPECT_EQ (destroyed, 2);
}

TEST (ModSource, StartsWithAnEmptyRetriggeringDescription)
{
    TestShape source;

    EXPECT_STREQ (source.typeName, "ModSourceTestShape");
    EXPECT_EQ (source.segmentCount, 0);
    EXPECT_EQ (source.segments, nullptr);
    EXPECT_EQ (source.retrigger, 1);
    EXPECT_EQ (source.timeScale, 1.0);
    EXPECT_EQ (source.heldStamp, -1.0);
    EXPECT_EQ (source.randomAmount, 0.0f);

    for (int i = 0; i < ModSource::numMappedInputs; ++i)
    {
        EXPECT_EQ (source.levelInputs[i], ModSource::noInput);
        EXPECT_EQ (source.timeInputs[i], ModSource::noInput);
    }

    // Room for the level the last segment ends at, zeroed.
    ASSERT_TRUE (source.allocateSegments (2));
    EXPECT_EQ (source.segmentCount, 2);
    EXPECT_EQ (source.segments[2].level, 0.0);
    EXPECT_FALSE (source.allocateSegments (-1));
    EXPECT_EQ (source.segmentCount, 2);
}

TEST (ModSource, RandomLevelsAreDrawnAnewOrHeldWhileTheSongPositionStays)
{
    TestContext context;
    TestShape source;
    source.engineContext = &context;

    resetEngineRandom();
    const double u1 = static_cast<double> (drawEngineRandom() & 0x7fffffffu) / 2147483648.0;
    const double u2 = static_cast<double> (drawEngineRandom() & 0x7fffffffu) / 2147483648.0;
    const double u3 = static_cast<double> (drawEngineRandom() & 0x7fffffffu) / 2147483648.0;
    resetEngineRandom();

    // A positive amount: every call draws from the engine's shared generator.
    source.randomAmount = 2.0f;
    EXPECT_DOUBLE_EQ (source.randomLevel(), 2.0 * u1);
    EXPECT_DOUBLE_EQ (source.randomLevel(), 2.0 * u2);

    // A negative amount: one draw per song position, shared by every caller.
    source.randomAmount = -1.0f;
    context.beatPosition = 8.0;
    EXPECT_DOUBLE_EQ (source.randomLevel(), u3);
    EXPECT_DOUBLE_EQ (source.randomLevel(), u3);
    EXPECT_EQ (source.heldStamp, 8.0);

    context.beatPosition = 8.5;
    const double next = source.randomLevel();
    EXPECT_NE (next, u3);
    EXPECT_GE (next, 0.0);
    EXPECT_LT (next, 1.0);

    // A song position before zero holds too (a pre-roll).
    context.beatPosition = -1.0;
    const double preRoll = source.randomLevel();
    EXPECT_EQ (source.randomLevel(), preRoll);
}
} // namespace
