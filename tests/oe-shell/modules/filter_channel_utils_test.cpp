/*
 * Feeds constant signals through the matrix, downmix and gain filters and compares single output
 * samples with gains worked out by hand. Because the input does not change, an output sample
 * depends only on the gains in force at that frame, so a wrong ramp, fold or sign shows as one
 * wrong number. The usual path is a filter made by type with rows set as text, then a run on the
 * fixture's rig. Some tests also pass a hook, called with a block's offset, to change a row or a
 * modulation sum between blocks. The bus test drives a voice by hand instead, since it has to see
 * the voice's channels and the buses side by side. The last test compares whole renders with
 * stored references.
 */
#include "golden_cases.h"
#include "per_voice_rig.h"

#include <modules/filter_channel_utils.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace OndrelEngine;
using namespace per_voice_rig;

namespace
{
// GoogleTest builds a new fixture for each test, so rig state carries over only between the cases
// looped inside one test. The types member is declared before the rig, so it is built first and
// destroyed last.
struct ChannelUtilsTest : ::testing::Test
{
    module_kit::ScopedModuleTypes types;
    Rig rig{48000.0, 2, 1};
};

TEST_F (ChannelUtilsTest, MatrixModesMixTheFirstTwoChannels)
{
    // Inputs: ch0 = 1, ch1 = 0.25.
    const struct Case
    {
        // For example, M-S at 100/100 gives 1 + 0.25 = 1.25 and 1 - 0.25 = 0.75, while L-R at
        // 50/25 gives 0.5 * 1 - 0.25 * 0.25 = 0.4375 on one channel.
        const char* mode;
        const char* left;
        const char* right;
        float out0, out1;
        int channels;
    } cases[] = {
        {"Mix", "0", "100", 1.0f, 0.25f, 2},                      // the defaults leave the voice alone
        {"Mix", "25", "75", 0.75f + 0.0625f, 0.25f + 0.1875f, 2}, // (1 - l) ch0 + l ch1, (1 - r) ch0 + r ch1
        {"Pan", "50", "50", 0.708f * 1.25f, 0.708f * 1.25f, 2},   // every path about 0.708
        {"Pan", "0", "100", 1.0f, 0.25f, 2},                      // the identity
        {"M-S", "100", "100", 1.25f, 0.75f, 2},
        {"L+R", "100", "100", 1.25f, 0.0f, 1}, // mono: one channel left
        {"L-R", "100", "100", 0.75f, 0.0f, 1},
        {"L-R", "50", "25", 0.5f - 0.0625f, 0.0f, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.left << " " << c.right);
        auto matrix =
            makeFilter ("FilterMatrix", {std::string ("Mode=") + c.mode, std::string ("Left=") + c.left,
                                         std::string ("Right=") + c.right});
        const auto result = run (*matrix, rig, constant ({1.0f, 0.25f}, 128));
        EXPECT_EQ (result.channels, c.channels);
        // The tolerance is wide because 0.708 is rounded: with 1/sqrt(2) the centred pan gives
        // 0.8839, against 0.885 in the table.
        EXPECT_NEAR (result.output[0][100], c.out0, 2e-3f);
        // Checked for the mono results too: the output still has a second channel there, and it
        // has to be zero.
        EXPECT_NEAR (result.output[1][100], c.out1, 2e-3f);
    }
}

TEST_F (ChannelUtilsTest, MatrixGainsHoldForTheVoiceAndSkipMonoVoices)
{
    auto matrix = makeFilter ("FilterMatrix", {"Mode=M-S", "Left=100", "Right=100"});
    const auto result = run (*matrix, rig, constant ({1.0f, 0.25f}, 256),
                             [&] (RigVoice& voice, int offset)
                             {
                                 // A routing onto Left at the first block counts; later changes of the row do
                                 // not reach the voice.
                                 if (offset == 0)
                                     *voice.sum (*matrix, 0) = -0.5f;
                                 else
                                     matrix->setParameter (4, {std::array<double, 1>{0.0}.data(), 0});
                             });
    // The sum of -0.5 is added to Left's 100 %, leaving 0.5 for the first channel. Frame 200 comes
    // after the hook has set the row to 0, which would give 0.25 here if the voice followed it.
    EXPECT_NEAR (result.output[0][200], 0.5f + 0.25f, 1e-6f);
    EXPECT_NEAR (result.output[1][200], 0.5f - 0.25f, 1e-6f);

    // The same filter again, still in M-S and with Left now at 0. The exact comparison below holds
    // only if the single channel passes without being scaled.
    const auto mono = run (*matrix, rig, constant ({0.5f}, 64));
    EXPECT_EQ (mono.channels, 1);
    EXPECT_EQ (mono.output[0][10], 0.5f);
}

//==============================================================================
TEST_F (ChannelUtilsTest, DownmixFoldsChannelsInPlaceWithSmoothedGains)
{
    // Three channels 1, 0.5, 0.25 into two.
    const auto input = constant ({1.0f, 0.5f, 0.25f}, 512);

    auto instant =
        makeFilter ("FilterDownmix", {"Smoothing=0", "Ch1 L=100", "Ch2 R=50", "Ch3 L=-100", "Ch3 R=100"});
    // Left is 1 * 1 - 1 * 0.25 = 0.75 and right is 0.5 * 0.5 + 1 * 0.25 = 0.5. Frame 0 is checked
    // because any smoothing would show there first.
    const auto folded = run (*instant, rig, input);
    EXPECT_EQ (folded.channels, 2);
    EXPECT_FLOAT_EQ (folded.output[0][0], 1.0f - 0.25f) << "Smoothing 0 switches at once";
    EXPECT_FLOAT_EQ (folded.output[1][0], 0.25f + 0.25f);

    // Smooth Start fades every gain in from 0 with the smoothing time (10 ms: 480 samples).
    auto fading = makeFilter ("FilterDownmix", {"Smooth Start=On"});
    const auto faded = run (*fading, rig, input);
    EXPECT_NEAR (faded.output[0][0], 1.0f / 480.0f, 1e-6f);
    // Each frame closes 1/480 of the remaining distance to the target, so after 480 frames the
    // gain is about 0.632, not 1: the smoothing time is a time constant, not the length of a fade.
    EXPECT_NEAR (faded.output[0][479], 1.0f - std::pow (1.0f - 1.0f / 480.0f, 480.0f), 1e-4f);
    // By default the second channel goes to the right at full gain, on the same curve, so its
    // input of 0.5 gives half the left output at every frame.
    EXPECT_NEAR (faded.output[1][479], 0.5f * faded.output[0][479], 1e-6f);

    // A mono voice becomes stereo: Ch1 L and Ch1 R of its one channel.
    auto spread = makeFilter ("FilterDownmix", {"Ch1 L=50", "Ch1 R=-25"});
    const auto stereo = run (*spread, rig, constant ({0.5f}, 64));
    EXPECT_EQ (stereo.channels, 2);
    EXPECT_FLOAT_EQ (stereo.output[0][10], 0.25f);
    EXPECT_FLOAT_EQ (stereo.output[1][10], -0.125f);
}

// A stored percentage outside -100..100 or NaN would make a gain without bound; a tiny smoothing
// time a coefficient above one, which would ring and grow.
TEST_F (ChannelUtilsTest, DownmixHoldsStoredGainsAndSmoothingToWhatTheyMean)
{
    const double huge = 1.0e30, nan = std::nan (""), tiny = 1.0e-30;
    auto downmix = makeFilter ("FilterDownmix", {"Smooth Start=On"});
    downmix->setParameter (FilterDownmix::firstGainRow, {&huge, 0});
    // Three rows after the first gain is the second channel's gain to the right, as the gains are
    // stored in left and right pairs. Its default would give 0.5 on the right; NaN has to give 0.
    downmix->setParameter (FilterDownmix::firstGainRow + 3, {&nan, 0});
    downmix->setParameter (3, {&tiny, 0});
    const auto result = run (*downmix, rig, constant ({0.5f, 0.5f}, 256));
    // Smooth Start begins at 0, so reaching 0.5 in frame 0 needs a coefficient of exactly one. The
    // huge percentage counts as 100.
    EXPECT_FLOAT_EQ (result.output[0][0], 0.5f) << "the smallest smoothing reaches the gain at once";
    EXPECT_FLOAT_EQ (result.output[0][200], 0.5f);
    EXPECT_FLOAT_EQ (result.output[1][200], 0.0f);
}

TEST_F (ChannelUtilsTest, DownmixToABusAddsTheFoldAndLeavesTheVoice)
{
    const struct Case
    {
        // Bus numbers start at 1 for the first effect bus. Numbers that match no effect bus,
        // negative ones included, go to the first output; INT32_MIN is there because subtracting 1
        // from it would overflow.
        int32_t toBus;
        bool fxBus;
        size_t index;
    } cases[] = {{2, true, 1}, {1, true, 0}, {3, false, 0}, {-5, false, 0}, {INT32_MIN, false, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.toBus);
        // The fold is added to what a bus already holds, and three of the cases share one output,
        // so a fold left from an earlier case would be counted again.
        rig.host.clearBuses();
        auto downmix = makeFilter ("FilterDownmix", {"Smoothing=0", "Ch2 L=100"});
        downmix->setParameter (FilterDownmix::toBusRow, {&c.toBus, 0});
        RigVoice voice (rig);
        voice.start (*downmix);
        voice.voice->fadeLevel = 0.5f;
        // The 32 frames of the block land in bus frames 16 to 47, which is why 15, 16 and 47 are
        // checked below.
        rig.context.context.blockOffset = 16;
        EXPECT_EQ (voice.process (*downmix, constant ({1.0f, 0.25f}, 32), 0, 32), 2);
        // The rig outlives this case, so the offset goes back to 0 for whatever runs on it next.
        rig.context.context.blockOffset = 0;
        EXPECT_EQ (voice.work->channels[0][5], 1.0f) << "the voice's own channels are unchanged";

        auto& bus = (c.fxBus ? rig.host.fxBuses : rig.host.outputs)[c.index]->bus;
        // Bits 0 and 1: both channels of the bus are marked as used.
        EXPECT_EQ (bus.usedMask, 3u);
        EXPECT_EQ (bus.channelPointers[0][15], 0.0f) << "written from the block's offset";
        EXPECT_FLOAT_EQ (bus.channelPointers[0][16], 0.5f * 1.25f) << "times the voice's fade level";
        EXPECT_FLOAT_EQ (bus.channelPointers[1][47], 0.5f * 0.25f);
    }
}

//==============================================================================
TEST_F (ChannelUtilsTest, GainLevelsTrimsAndPhase)
{
    const struct Case
    {
        std::vector<std::string> rows;
        float gain0, gain1;
    } cases[] = {
        {{}, 1.0f, 1.0f},              // the default level is unity
        {{"Level=12.04"}, 4.0f, 4.0f}, // the top is +12.04 dB
        {{"Ch2 Trim=50"}, 1.0f, 0.5f},
        {{"Invert Phase=On", "Ch2 Trim=50"}, -1.0f, -0.5f},
        {{"Level=-inf"}, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows.empty() ? "defaults" : c.rows[0]);
        auto gain = makeFilter ("FilterGain", c.rows);
        const auto result = run (*gain, rig, constant ({0.5f, 0.5f}, 128));
        // The bound is tight enough to need a gain of 4 itself at the top of Level: 12.04 dB put
        // through the decibel formula gives about 3.9994, which would miss by nearly 3e-4.
        EXPECT_NEAR (result.output[0][127], 0.5f * c.gain0, 1e-6f);
        EXPECT_NEAR (result.output[1][127], 0.5f * c.gain1, 1e-6f);
    }
}

TEST_F (ChannelUtilsTest, GainRampsOverABlockAndComesBackFromBypassThroughSilence)
{
    auto gain = makeFilter ("FilterGain");
    const int32_t on = 1, off = 0;
    const double top = 1.0;
    // Five blocks of 64 frames, with the hook acting before its block is rendered: unity, up to 4,
    // down to 2, bypassed, and back from bypass.
    const auto result = run (*gain, rig, constant ({1.0f}, 5 * 64),
                             [&] (RigVoice& voice, int offset)
                             {
                                 if (offset == 64)
                                     gain->setParameter (3, {&top, 0});
                                 if (offset == 128)
                                     *voice.sum (*gain, 0) = 0.5f; // a multiplying routing halves it
                                 if (offset == 192)
                                     gain->setParameter (1, {&on, 0});
                                 if (offset == 256)
                                     gain->setParameter (1, {&off, 0});
                             });

    EXPECT_FLOAT_EQ (result.output[0][63], 1.0f) << "no ramp in the first block";
    EXPECT_NEAR (result.output[0][64], 1.0f, 1e-6f);
    EXPECT_NEAR (result.output[0][96], 1.0f + 3.0f * 32.0f / 64.0f, 1e-5f) << "linear over the block";
    EXPECT_NEAR (result.output[0][128], 4.0f, 1e-5f);
    // The ramp falls from 4 towards 2 and frame 191 is its 63rd step, 4 - 2 * 63 / 64, one step
    // short of the target.
    EXPECT_NEAR (result.output[0][191], 2.0f + 2.0f / 64.0f, 1e-5f);
    EXPECT_EQ (result.output[0][200], 1.0f) << "bypassed";
    EXPECT_EQ (result.output[0][256], 0.0f) << "silent for a block after bypass";
    EXPECT_EQ (result.output[0][319], 0.0f);
}
//==============================================================================
TEST (ChannelUtilsGolden, OutputsMatchTheirReferences)
{
    // Left and Right differ in both matrix settings, so swapping the two gains would change the
    // render.
    module_kit::expectGoldenSettings ({
        {"FilterMatrix", "pan", {"Mode=Pan", "Left=25", "Right=60"}},
        {"FilterMatrix", "mid_side", {"Mode=M-S", "Left=80", "Right=40"}},
        {"FilterDownmix", "smooth_start", {"Smooth Start=On", "Ch1 R=50", "Ch2 L=-50"}},
        {"FilterGain", "inverted_trim", {"Level=6", "Invert Phase=On", "Ch2 Trim=-50"}},
    });
}

} // namespace
