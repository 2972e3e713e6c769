#pragma once

#include "sv_rex_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

//==============================================================================
/*
    Writes the loop fixtures that the stand-in REX library decodes (the format is described in
    platform/rex/README.md), for tests and for the development service's demo content.
*/
namespace sv_rex
{
struct FixtureSlice
{
    uint32_t tick = 0;          ///< where the slice starts in the loop, in ticks
    std::vector<float> samples; ///< the slice's frames at the loop's rate, channels interleaved
};

struct Fixture
{
    uint32_t channels = 1;
    uint32_t sampleRate = 44100;
    uint32_t tempo = 120000;    ///< the loop's own tempo in thousandths of a beat per minute
    uint32_t lengthInTicks = 0; ///< 15360 to the quarter note
    std::vector<FixtureSlice> slices;
};

/** The fixture's bytes; writes whatever the description holds, valid or not. */
std::string writeFixture (const Fixture& fixture);

/**
    A loop of sliceCount equal slices that fill its length at its own tempo and rate without gaps;
    sample (slice, frame within the slice, channel) gives each value.
*/
Fixture makeEvenlySlicedLoop (uint32_t channels, uint32_t sampleRate, uint32_t tempo, uint32_t lengthInTicks,
                              uint32_t sliceCount, const std::function<float (int, int, int)>& sample);

/** Output frames of a span of ticks at a tempo (thousandths of a beat per minute) and rate. */
int64_t framesOfTicks (int64_t ticks, int64_t tempo, int64_t sampleRate);
} // namespace sv_rex
