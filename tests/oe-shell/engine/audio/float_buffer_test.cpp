#include <engine/audio/float_buffer.h>

#include <gtest/gtest.h>

using namespace OndrelEngine;

TEST (FloatBuffer, SetSizeClearsEveryTimeAndReallocatesOnlyForNewCounts)
{
    FloatBuffer buffer;
    EXPECT_EQ (buffer.getData(), nullptr);

    buffer.setSize (5, 3);
    ASSERT_NE (buffer.getData(), nullptr);
    EXPECT_EQ (buffer.getSize(), 5);
    EXPECT_EQ (buffer.getGuardSize(), 3);

    for (int i = 0; i < 8; ++i)
        buffer.getData()[i] = 1.0f + static_cast<float> (i);

    buffer.position = 4;
    const float* before = buffer.getData();

    // The same counts keep the array (a module may prepare again on a rate change) but clear it,
    // guard samples included.
    buffer.setSize (5, 3);
    EXPECT_EQ (buffer.getData(), before);
    EXPECT_EQ (buffer.position, 0);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (buffer.getData()[i], 0.0f) << i;

    buffer.getData()[7] = 9.0f;
    buffer.setSize (5, 4);
    EXPECT_EQ (buffer.getGuardSize(), 4);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (buffer.getData()[i], 0.0f) << i;

    // A negative count from a broken rate computation gives an empty line, not a huge one.
    buffer.setSize (-3, -1);
    EXPECT_EQ (buffer.getSize(), 0);
    EXPECT_EQ (buffer.getGuardSize(), 0);
    EXPECT_EQ (buffer.position, 0);
}
