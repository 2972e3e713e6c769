/*
 * Builds loop fixtures in memory and turns them into bytes. makeEvenlySlicedLoop divides the
 * length into slices, sizes each through framesOfTicks and fills it from the caller's function;
 * writeFixture then lays out a header, a table of all slices and finally their samples, with every
 * number passing through append32.
 */
#include "sv_rex_fixture.h"

#include <cstring>

namespace
{
void append32 (std::string& bytes, uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((char)((value >> (8 * i)) & 0xff));
}
} // namespace

std::string sv_rex::writeFixture (const Fixture& fixture)
{
    std::string bytes ("SVRXFIX1");
    append32 (bytes, 1); // version
    append32 (bytes, fixture.channels);
    append32 (bytes, fixture.sampleRate);
    append32 (bytes, fixture.tempo);
    append32 (bytes, fixture.lengthInTicks);
    append32 (bytes, (uint32_t)fixture.slices.size());

    for (const auto& slice : fixture.slices)
    {
        append32 (bytes, slice.tick);
        // The table counts frames, not values: 200 stereo samples give 100. Zero channels would
        // divide by zero, so the count is then 0.
        append32 (bytes, fixture.channels > 0 ? (uint32_t)(slice.samples.size() / fixture.channels) : 0);
    }

    for (const auto& slice : fixture.slices)
        for (const auto value : slice.samples)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            append32 (bytes, bits);
        }

    return bytes;
}

int64_t sv_rex::framesOfTicks (int64_t ticks, int64_t tempo, int64_t sampleRate)
{
    // 60000 ms per minute over 15360 ticks per quarter reduces to 1000 / 256. One quarter (15360
    // ticks) at 120000 and 44100 Hz gives 22050 frames; fractions are cut off.
    return tempo > 0 ? ticks * sampleRate * 1000 / (256 * tempo) : 0;
}

sv_rex::Fixture sv_rex::makeEvenlySlicedLoop (uint32_t channels, uint32_t sampleRate, uint32_t tempo,
                                              uint32_t lengthInTicks, uint32_t sliceCount,
                                              const std::function<float (int, int, int)>& sample)
{
    Fixture fixture;
    fixture.channels = channels;
    fixture.sampleRate = sampleRate;
    fixture.tempo = tempo;
    fixture.lengthInTicks = lengthInTicks;

    for (uint32_t s = 0; s < sliceCount; ++s)
    {
        // Both ends come from the whole length, so rounding never adds up: 100 ticks in 3 slices
        // start at 0, 33 and 66, and the last ends at 100.
        const auto tick = (int64_t)lengthInTicks * s / sliceCount;
        const auto nextTick = (int64_t)lengthInTicks * (s + 1) / sliceCount;
        const auto frames =
            framesOfTicks (nextTick, tempo, sampleRate) - framesOfTicks (tick, tempo, sampleRate);

        FixtureSlice slice;
        slice.tick = (uint32_t)tick;

        for (int64_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                slice.samples.push_back (sample ((int)s, (int)f, (int)c));

        fixture.slices.push_back (std::move (slice));
    }

    return fixture;
}
