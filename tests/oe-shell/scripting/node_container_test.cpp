#include "script_test_support.h"

#include <gtest/gtest.h>

using namespace OndrelEngine;
using OndrelEngine::testing::evaluate;

TEST(NodeContainer, EachContainerHasItsOwnGlobals)
{
    NodeContainer first, second;

    EXPECT_EQ(evaluate(first, "globalThis.shared = 'first'; shared"), "first");
    EXPECT_EQ(evaluate(second, "typeof shared"), "undefined");
    EXPECT_EQ(evaluate(second, "globalThis.shared = 'second'; shared"), "second");
    EXPECT_EQ(evaluate(first, "shared"), "first");
}
