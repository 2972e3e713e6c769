#include <rex/sv_rex_stand_in.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace rexstandintest
{
// A mono loop of one quarter note at 120 beats per minute and 8000 Hz: 4000 frames.
std::string makeLoop (uint32_t framesWritten)
{
    std::string bytes ("SVRXFIX1");
    const auto append = [&bytes] (uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((char)((value >> (8 * i)) & 0xff));
    };
    append (1);
    append (8000);
    append (120000);
    append (kREXPPQ);

    for (uint32_t i = 0; i < framesWritten; ++i)
    {
        const float value = 0.5f;
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        append (bits);
    }

    return bytes;
}
} // namespace rexstandintest

// Decoding needs the library started, and only our own loops decode; a real REX file is told apart.
TEST (RexStandIn, DecodesOnlyOurLoopsWhileStarted)
{
    const auto loop = rexstandintest::makeLoop (4000);
    REXHandle handle = nullptr;
    ASSERT_EQ (sv_rex::getNumberOfStarts(), 0);
    EXPECT_EQ (REXCreate (&handle, loop.data(), (int32_t)loop.size(), nullptr, nullptr),
               kREXError_DLLNotLoaded);

    ASSERT_EQ (REXInitializeDLL(), kREXError_NoError);

    const struct
    {
        std::string bytes;
        REXError expected;
    } refused[] = {
        {"CAT \x01\x02REX2", kREXError_FileNotSupported},
        {"RIFF....WAVEfmt ", kREXError_FileCorrupt},
        {rexstandintest::makeLoop (3999), kREXError_FileCorrupt},
    };

    for (const auto& c : refused)
    {
        EXPECT_EQ (REXCreate (&handle, c.bytes.data(), (int32_t)c.bytes.size(), nullptr, nullptr),
                   c.expected);
        EXPECT_EQ (handle, nullptr);
    }

    ASSERT_EQ (REXCreate (&handle, loop.data(), (int32_t)loop.size(), nullptr, nullptr), kREXError_NoError);
    REXInfo info{};
    ASSERT_EQ (REXGetInfo (handle, (int32_t)sizeof (info), &info), kREXError_NoError);
    EXPECT_EQ (info.fChannels, 1);
    EXPECT_EQ (info.fSampleRate, 8000);
    EXPECT_EQ (sv_rex::getLoopFrames (info.fPPQLength, info.fTempo, info.fSampleRate), 4000);

    // The preview plays the loop once, then silence.
    float out[4002] = {};
    float* outputs[2] = {out, nullptr};
    ASSERT_EQ (REXStartPreview (handle), kREXError_NoError);
    ASSERT_EQ (REXRenderPreviewBatch (handle, 4002, outputs), kREXError_NoError);
    EXPECT_EQ (out[0], 0.5f);
    EXPECT_EQ (out[3999], 0.5f);
    EXPECT_EQ (out[4000], 0.0f);

    REXDelete (&handle);
    EXPECT_EQ (handle, nullptr);
    REXUninitializeDLL();
    EXPECT_EQ (sv_rex::getNumberOfStarts(), 0);
}
