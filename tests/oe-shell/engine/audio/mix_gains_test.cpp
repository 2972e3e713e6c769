/*
 * Checks two dry/wet gain laws against one table of mix positions: each call returns the dry gain
 * and writes the wet one through its second argument.
 */
#include <engine/audio/mix_gains.h>

#include <gtest/gtest.h>

using namespace OndrelEngine;

TEST (MixGains, BothLawsMeetAtUnityInTheMiddleAndLeaveOnePathAt1414)
{
    // At mix 0.25, the fourth power 1/256 lowers mixGains' dry gain by about 0.026, while the
    // square 1/16 lowers mixGainsEven's by about 0.104.
    const struct
    {
        float mix;
        float dry, wet;         // mixGains
        float evenDry, evenWet; // mixGainsEven
    } cases[] = {
        {0.0f, 1.414f, 0.0f, 1.414f, 0.0f},
        {0.25f, 1.414f - 6.624f / 256.0f, 0.25f, 1.414f - 1.656f / 16.0f, 0.5f},
        {0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
        // Just above the middle the other branch takes over without a jump.
        {0.5001f, 0.9998f, 1.0f, 0.9998f, 1.0f},
        {0.75f, 0.5f, 1.414f - 1.656f / 16.0f, 0.5f, 1.414f - 1.656f / 16.0f},
        {1.0f, 0.0f, 1.414f, 0.0f, 1.414f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mix);
        // No row expects -1, so a law that left its output unwritten would fail.
        float wet = -1.0f, evenWet = -1.0f;
        EXPECT_NEAR (mixGains (c.mix, wet), c.dry, 2.0e-4f);
        EXPECT_NEAR (wet, c.wet, 2.0e-4f);
        EXPECT_NEAR (mixGainsEven (c.mix, evenWet), c.evenDry, 2.0e-4f);
        EXPECT_NEAR (evenWet, c.evenWet, 2.0e-4f);
    }
}
