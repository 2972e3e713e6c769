/*
 * Stores raw values in a routing's parameter rows and checks the numbers derived from them. The
 * first test does so on a routing no voice has started, so the derived fields must follow each
 * store directly. The second lets a voice state start the routing, which supplies the block time,
 * then reads the curve through that state.
 */
#include <engine/containers/mod_routing.h>
#include <engine/modulation/routing_voice_state.h>
#include <engine/voice/voice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OndrelEngine;

namespace
{
void setReal (ModRouting& routing, int32_t row, double value, int32_t slot = 0)
{
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE (routing.setParameter (row, {&value, slot}));
}

TEST (ModRouting, StoredDepthAndSmoothOfAnySizeStayInTheirRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        double depth, smooth;
        // The factor is the clamped depth squared and the offset is 1 minus it: 0.5 gives 0.25 and
        // 0.75. A coefficient of 1 follows at once, 0 never moves.
        float factor, offset, coefficient;
    };

    // Block time 0.001 until a voice starts the routing.
    const Case cases[] = {
        {"the defaults", 0.5, 0.0, 0.25f, 0.75f, 1.0f},
        {"a depth beyond 1 is 1", 1e300, 0.0, 1.0f, 0.0f, 1.0f},
        {"a negative depth is 0", -5.0, 0.0, 0.0f, 1.0f, 1.0f},
        {"a depth that is not a number is 0", nan, 0.0, 0.0f, 1.0f, 1.0f},
        {"a smooth beyond 1 holds", 0.5, 1e300, 0.25f, 0.75f, 0.0f},
        {"a smooth that is not a number follows at once", 0.5, nan, 0.25f, 0.75f, 1.0f},
    };

    for (const auto& c : cases)
    {
        ModRouting routing (nullptr);
        setReal (routing, ModRouting::depthRow, c.depth);
        setReal (routing, ModRouting::smoothRow, c.smooth);
        EXPECT_FLOAT_EQ (routing.depthFactor, c.factor) << c.what;
        EXPECT_FLOAT_EQ (routing.offsetTerm, c.offset) << c.what;
        EXPECT_FLOAT_EQ (routing.smoothingCoefficient, c.coefficient) << c.what;
    }
}

TEST (ModRouting, AVoiceStartSetsTheBlockTimeAndCurveEntriesReadFinite)
{
    ModRouting routing (nullptr);
    setReal (routing, ModRouting::smoothRow, 0.5);
    const int32_t on = 1;
    ASSERT_TRUE (routing.setParameter (ModRouting::curveActiveRow, {&on, 0}));
    const int32_t constant = ModRouting::constantSource;
    ASSERT_TRUE (routing.setParameter (ModRouting::sourceRow, {&constant, 0}));
    const int32_t pan = ModRouting::panDest; // adds
    ASSERT_TRUE (routing.setParameter (ModRouting::destRow, {&pan, 0}));
    // Entry 127 is the one a constant source reads, so apply() below meets this value.
    setReal (routing, ModRouting::curveRow, std::numeric_limits<double>::quiet_NaN(), 127);

    VoiceControls controls;
    RoutingVoiceView view;
    view.controls = &controls;
    RoutingVoiceState state;
    float destination = 0.5f;
    state.start (routing, view, &destination, 64.0f / 48000.0f);

    EXPECT_FLOAT_EQ (routing.blockTime, 64.0f / 48000.0f);
    // Smooth was stored before the start, so the start must work out the coefficient again for 64
    // / 48000 s.
    EXPECT_FLOAT_EQ (routing.smoothingCoefficient, routing.blockTime / routing.halfSmoothingTime);
    EXPECT_EQ (routing.lastCurveIndex, 127) << "a constant is the curve's last entry";
    EXPECT_FLOAT_EQ (state.apply(), 0.5f) << "an entry that is not a number adds 0";

    // Stored after the start without restarting: the state reads the routing's current curve.
    // Infinity reads as 0, while a finite negative entry comes back unchanged.
    setReal (routing, ModRouting::curveRow, std::numeric_limits<double>::infinity(), 127);
    EXPECT_EQ (state.curveValue (1.0f), 0.0f);
    setReal (routing, ModRouting::curveRow, -0.5, 127);
    EXPECT_EQ (state.curveValue (1.0f), -0.5f);
}
} // namespace
