#pragma once

// A modulation source that takes its description straight from a test, and an engine context for
// slots to run in.

#include <engine/engine_context.h>
#include <engine/modulation/mod_source.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace modulation_test
{
using namespace OndrelEngine;

class TestShape : public ModSource
{
public:
    explicit TestShape (void* parentObject = nullptr) : ModSource (parentObject)
    {
        void* storage[] = {nullptr, &name, &routings};
        setupParameters (rows, storage, true);
    }

    /** The segments as (level, time, curve) points, then the point that gives only the final
        level; the loop runs from sustain to loopEnd. */
    void describe (std::initializer_list<Segment> points, int32_t sustain, int32_t loopEnd, bool holds)
    {
        ASSERT_GE (points.size(), 2u);
        ASSERT_TRUE (allocateSegments (static_cast<int32_t> (points.size()) - 1));
        std::copy (points.begin(), points.end(), segments);
        sustainSegment = sustain;
        loopEndSegment = loopEnd;
        sustainHolds = holds;
        ++generation;
    }

    /** Attack 0.1 s (straight), hold 0.05 s, decay 0.2 s to 0.5 (curve of 50 %), a sustain that
        holds at 0.5, release 0.3 s to 0. */
    void describeEnvelope (double sustainLevel = 0.5)
    {
        describe ({{0.0, 0.1, curveCoefficient (0.0)},
                   {1.0, 0.05, -3.0},
                   {1.0, 0.2, curveCoefficient (50.0)},
                   {sustainLevel, 0.1, -11.0},
                   {sustainLevel, 0.3, -11.0},
                   {0.0, 0.0, 0.0}},
                  3, 4, true);
    }

    /** A triangle of one time unit: 0, 1, 0, -1 and back to 0, looping. */
    void describeTriangle()
    {
        describe ({{0.0, 0.25, 0.001},
                   {1.0, 0.25, 0.001},
                   {0.0, 0.25, 0.001},
                   {-1.0, 0.25, 0.001},
                   {0.0, 0.0, 0.0}},
                  0, 4, false);
    }

    static constexpr Param rows[] = {
        moduleTypeRow ("ModSourceTestShape"),
        nameParam,
        modRoutingsParam,
        endOfParams,
    };
};

/** An engine context at 48 kHz. */
struct TestContext : EngineContext
{
    TestContext()
    {
        sampleRate = 48000.0f;
        samplePeriod = 1.0f / 48000.0f;
        setTempo (120.0);
    }
};
} // namespace modulation_test
