/*
 * Exercises a multi-channel sample bus with its ramped mixing, then two small helpers, a value
 * ramp and an all-pass delay stage. The bus tests write samples and set the matching usedMask bits
 * by hand, call the bus, then read back the samples, the mask and the gain that mixInto updates in
 * place.
 */
#include <engine/audio_bus.h>

#include <gtest/gtest.h>

#include <vector>

using namespace OndrelEngine;

namespace
{
struct OwnedBus
{
    explicit OwnedBus (int channelCount, int frames = 64)
    {
        // allocate receives only the frame count, so the channel count has to be set before it.
        bus.channels = channelCount;
        bus.allocate (frames);
    }

    ~OwnedBus() { bus.free(); }

    void fill (int channel, float value, int frames = 64)
    {
        for (int i = 0; i < frames; ++i)
            bus.channelPointers[channel][i] = value;

        // mixInto goes by this mask, so samples written without the bit would count as an unused
        // channel. Channel 1 sets bit 1, giving a mask of 2.
        bus.usedMask |= 1u << channel;
    }

    AudioBus bus;
};
} // namespace

TEST (AudioBusTest, AllocationLaysTheChannelsOneAfterAnotherOnAnAlignedStart)
{
    OwnedBus stereo (2);
    EXPECT_EQ (stereo.bus.channelPointers[1] - stereo.bus.channelPointers[0], 64);
    EXPECT_EQ (reinterpret_cast<uintptr_t> (stereo.bus.channelPointers[0]) % 16, 0u);
    EXPECT_TRUE (stereo.bus.isSilent (64));

    stereo.fill (0, 1.0e-7f);
    EXPECT_TRUE (stereo.bus.isSilent (64)) << "within 1e-6 of 0 counts as silence";
    stereo.fill (1, -0.25f);
    EXPECT_FALSE (stereo.bus.isSilent (64));
    // The peak is a magnitude: the samples of -0.25 report 0.25.
    EXPECT_FLOAT_EQ (stereo.bus.peak (64), 0.25f);

    stereo.bus.clear (64);
    EXPECT_EQ (stereo.bus.usedMask, 0u);
    EXPECT_EQ (stereo.bus.channelPointers[1][10], 0.0f);
}

TEST (AudioBusTest, MixingRampsTheGainAndMarksTheChannelsItWrote)
{
    struct Case
    {
        const char* name;
        float gain, target;
        bool sourceUsed, destinationUsed;
        float gainAfter;
        float lastSample; // destination channel 0, frame 63
        uint32_t maskAfter;
    };

    // In the second row the gain covers a tenth of the distance 0.5 and ends at 0.55. Frame 0
    // still has the starting gain, so frame 63 has made 63 steps and holds about 0.5492. The first
    // row shows that a used source at zero gain does not mark the destination.
    const Case cases[] = {
        {"both silent: untouched", 0.0f, 0.0f, true, false, 0.0f, 0.0f, 0u},
        {"rising from 0.5 toward 1 by 64/640 of the distance", 0.5f, 1.0f, true, false, 0.55f,
         0.5f + 63.0f * 0.5f / 640.0f, 1u},
        {"added into a used channel", 1.0f, 1.0f, true, true, 1.0f, 1.0f + 0.5f, 1u},
        {"within 1e-5 settles on the target", 0.999995f, 1.0f, true, false, 1.0f, 1.0f, 1u},
        {"no used channel: the gain jumps to the target", 0.2f, 0.8f, false, false, 0.8f, 0.0f, 0u},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OwnedBus source (1), destination (1);

        if (c.sourceUsed)
            source.fill (0, 1.0f);

        if (c.destinationUsed)
            destination.fill (0, 0.5f);

        float gain = c.gain;
        source.bus.mixInto (destination.bus, 0, 64, gain, c.target);

        EXPECT_NEAR (gain, c.gainAfter, 1.0e-6f);
        EXPECT_NEAR (destination.bus.channelPointers[0][63], c.lastSample, 1.0e-6f);
        EXPECT_EQ (destination.bus.usedMask, c.destinationUsed ? 1u : c.maskAfter);
    }
}

TEST (AudioBusTest, MixingWritesOnlyFromTheOffsetAndOnlyTheDestinationsOwnChannels)
{
    // Offset 32 plus 64 frames fills the 96 frames exactly, so frames 31, 32 and 95 check both
    // edges of the written range.
    OwnedBus source (2), destination (1, 96);
    source.fill (0, 1.0f);
    source.fill (1, 1.0f);

    // The destination's second pointer leads past its memory: that channel must be left out.
    float gain = 1.0f;
    source.bus.mixInto (destination.bus, 32, 64, gain, 1.0f);

    EXPECT_EQ (destination.bus.usedMask, 1u);
    EXPECT_EQ (destination.bus.channelPointers[0][31], 0.0f);
    EXPECT_EQ (destination.bus.channelPointers[0][32], 1.0f);
    EXPECT_EQ (destination.bus.channelPointers[0][95], 1.0f);
}

TEST (AudioBusTest, RampsStartOnlyWhenFarEnoughAndTheAllPassStageIsASchroederSection)
{
    // The distance of 0.00005 is too small to ramp: start returns false and puts current straight
    // on the target.
    ValueRamp near {0.5f, 0.0f, 0.50005f};
    EXPECT_FALSE (near.start (0.01f));
    EXPECT_EQ (near.current, 0.50005f);

    ValueRamp far {0.0f, 0.0f, 1.0f};
    EXPECT_TRUE (far.start (0.01f));
    // The step is the distance times the argument, here 1.0 × 0.01.
    EXPECT_FLOAT_EQ (far.step, 0.01f);

    // Delay of 3 samples, coefficient 0.5: an impulse gives 0.5 at once, then the delayed part.
    std::vector<float> line (4, 0.0f);
    // The stage works on the vector's memory through a raw pointer, so line must stay alive and
    // keep its size while samples are processed.
    AllPassStage stage {line.data(), 0, 4, 3, 0.5f};
    std::vector<float> out;

    for (float x : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        out.push_back (stage.process (x));

    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], 0.0f);
    EXPECT_FLOAT_EQ (out[2], 0.0f);
    EXPECT_FLOAT_EQ (out[3], 0.75f) << "1 - 0.5 × 0.5 comes back after the delay";
}
