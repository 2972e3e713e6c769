#include <rex/sv_rex_fixture.h>
#include <rex/sv_rex_stand_in.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace rexstandintest
{
/** Starts the library for one test and stops it after, whatever the test left behind. */
struct StartedLibrary
{
    StartedLibrary() { EXPECT_EQ (REXInitializeDLL(), kREXError_NoError); }
    ~StartedLibrary() { REXUninitializeDLL(); }
};

REXError create (REXHandle& handle, const std::string& bytes)
{
    return REXCreate (&handle, bytes.data(), (int32_t)bytes.size(), nullptr, nullptr);
}

// Two slices of a mono quarter-note loop at 120 BPM and 8000 Hz (4000 frames): slice 0 holds
// 1, 2, 3, ... from tick 0, slice 1 holds -1, -2, -3, ... from the eighth note (frame 2000).
sv_rex::Fixture twoSlices()
{
    return sv_rex::makeEvenlySlicedLoop (1, 8000, 120000, kREXTicksPerQuarter, 2,
                                         [] (int slice, int frame, int)
                                         { return (float)((slice == 0 ? 1 : -1) * (frame + 1)); });
}

/** The whole preview of a loop, in batches of the given size; empty when a call fails. */
std::vector<float> renderMono (REXHandle handle, int frames, int batch)
{
    std::vector<float> out ((size_t)frames, 99.0f);

    if (REXStartPreview (handle) != kREXError_NoError)
        return {};

    for (int position = 0; position < frames; position += batch)
    {
        float* outputs[2] = {out.data() + position, nullptr};

        if (REXRenderPreviewBatch (handle, std::min (batch, frames - position), outputs) != kREXError_NoError)
            return {};
    }

    return REXStopPreview (handle) == kREXError_NoError ? out : std::vector<float>();
}

void setField (std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t)i] = (char)((value >> (8 * i)) & 0xff);
}
} // namespace rexstandintest

using namespace rexstandintest;

// Decoding needs the library started; only whole, exact fixtures decode, and every other file
// (a real REX file, a truncated or lying fixture) is refused as corrupt without being read past.
TEST (RexStandIn, DecodesOnlyWholeFixturesWhileStarted)
{
    const auto loop = sv_rex::writeFixture (twoSlices());
    REXHandle handle = nullptr;
    ASSERT_EQ (sv_rex::getNumberOfStarts(), 0);
    EXPECT_EQ (create (handle, loop), kREXError_NotInitialized);

    const StartedLibrary library;
    EXPECT_EQ (REXInitializeDLL(), kREXError_AlreadyInitialized);
    EXPECT_EQ (sv_rex::getNumberOfStarts(), 1);

    const auto changed = [&loop] (size_t offset, uint32_t value)
    {
        auto bytes = loop;
        setField (bytes, offset, value);
        return bytes;
    };

    // Header: magic 0, version 8, channels 12, rate 16, tempo 20, length 24, slices 28; table at 32.
    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"a real REX file", std::string ("CAT \x00\x00\x01\x00REX2HEAD", 16) + std::string (64, '\0')},
        {"a WAV file", "RIFF....WAVEfmt " + std::string (64, '\0')},
        {"a fixture cut short", loop.substr (0, loop.size() - 1)},
        {"a fixture with bytes after its samples", loop + "x"},
        {"only the header", loop.substr (0, 36)},
        {"another version", changed (8, 2)},
        {"three channels", changed (12, 3)},
        {"no channels", changed (12, 0)},
        {"a rate past the library's", changed (16, 1000001)},
        {"a tempo past 32 bits", changed (20, 0x80000000u)},
        {"more slices than bytes", changed (28, 0xffffffffu)},
        {"a slice longer than the file", changed (36, 0x7fffffffu)},
        {"slices out of order", changed (40, 0)},
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        handle = reinterpret_cast<REXHandle> (&handle); // a create that fails leaves it null
        EXPECT_EQ (create (handle, c.bytes), kREXError_FileCorrupt);
        EXPECT_EQ (handle, nullptr);
    }

    // Every prefix of a small fixture is refused.
    auto tiny = twoSlices();
    for (auto& slice : tiny.slices)
        slice.samples.resize (3);
    const auto tinyBytes = sv_rex::writeFixture (tiny);

    for (size_t length = 1; length < tinyBytes.size(); ++length)
        EXPECT_EQ (create (handle, tinyBytes.substr (0, length)), kREXError_FileCorrupt) << length;

    ASSERT_EQ (create (handle, tinyBytes), kREXError_NoError);
    REXDelete (&handle);

    ASSERT_EQ (create (handle, loop), kREXError_NoError);
    REXInfo info{};
    ASSERT_EQ (REXGetInfo (handle, (int32_t)sizeof (info), &info), kREXError_NoError);
    EXPECT_EQ (info.fChannels, 1);
    EXPECT_EQ (info.fSampleRate, 8000);
    EXPECT_EQ (info.fSliceCount, 2);
    EXPECT_EQ (info.fTempo, 120000);
    EXPECT_EQ (info.fPPQLength, kREXTicksPerQuarter);
    REXDelete (&handle);
    EXPECT_EQ (handle, nullptr);
}

// A wrong call order or argument fails with the code that names it, so a caller that breaks the
// library's rules fails its tests here rather than only with the real library.
TEST (RexStandIn, EnforcesTheCallPreconditions)
{
    const auto mono = sv_rex::writeFixture (twoSlices());
    auto stereoLoop = twoSlices();
    stereoLoop.channels = 2;
    for (auto& slice : stereoLoop.slices)
        slice.samples.resize (slice.samples.size() * 2);
    const auto stereo = sv_rex::writeFixture (stereoLoop);

    REXHandle none = nullptr;
    REXInfo info{};
    EXPECT_EQ (REXGetInfo (none, 36, &info), kREXError_NotInitialized);

    const StartedLibrary library;
    REXHandle loop = nullptr, stereoHandle = nullptr;
    ASSERT_EQ (create (loop, mono), kREXError_NoError);
    ASSERT_EQ (create (stereoHandle, stereo), kREXError_NoError);
    auto madeUp = reinterpret_cast<REXHandle> (&info);
    float left[65] = {}, right[65] = {};
    float* monoOut[2] = {left, nullptr};
    float* stereoOut[2] = {left, right};
    float* leftOnly[2] = {left, nullptr};

    const struct
    {
        const char* what;
        REXError result, expected;
    } calls[] = {
        {"info of a made-up handle", REXGetInfo (madeUp, 36, &info), kREXError_InvalidHandle},
        {"info of a null handle", REXGetInfo (nullptr, 36, &info), kREXError_InvalidHandle},
        {"info of the wrong size", REXGetInfo (loop, 35, &info), kREXError_InvalidSize},
        {"info into nothing", REXGetInfo (loop, 36, nullptr), kREXError_InvalidArgument},
        {"a create with a progress callback",
         REXCreate (&none, mono.data(), (int32_t)mono.size(), &info, nullptr), kREXError_InvalidArgument},
        {"a create of nothing", REXCreate (&none, mono.data(), 0, nullptr, nullptr),
         kREXError_InvalidArgument},
        {"a rate below the range", REXSetOutputSampleRate (loop, 11024), kREXError_InvalidSampleRate},
        {"a rate above the range", REXSetOutputSampleRate (loop, 1000001), kREXError_InvalidSampleRate},
        {"the lowest rate", REXSetOutputSampleRate (loop, 11025), kREXError_NoError},
        {"the highest rate", REXSetOutputSampleRate (loop, 1000000), kREXError_NoError},
        {"a tempo below the range", REXSetPreviewTempo (loop, 19999), kREXError_InvalidTempo},
        {"a tempo above the range", REXSetPreviewTempo (loop, 450001), kREXError_InvalidTempo},
        {"the lowest tempo", REXSetPreviewTempo (loop, 20000), kREXError_NoError},
        {"the highest tempo", REXSetPreviewTempo (loop, 450000), kREXError_NoError},
        {"a batch before the preview", REXRenderPreviewBatch (loop, 1, monoOut), kREXError_NotBeingPreviewed},
        {"a stop before the preview", REXStopPreview (loop), kREXError_NotBeingPreviewed},
        {"the preview starts", REXStartPreview (loop), kREXError_NoError},
        {"a second start", REXStartPreview (loop), kREXError_IsBeingPreviewed},
        {"a rate during the preview", REXSetOutputSampleRate (loop, 44100), kREXError_IsBeingPreviewed},
        {"a batch of 64", REXRenderPreviewBatch (loop, 64, monoOut), kREXError_NoError},
        {"a batch of 65", REXRenderPreviewBatch (loop, 65, monoOut), kREXError_InvalidArgument},
        {"a negative batch", REXRenderPreviewBatch (loop, -1, monoOut), kREXError_InvalidArgument},
        {"a mono batch into two buffers", REXRenderPreviewBatch (loop, 1, stereoOut),
         kREXError_InvalidArgument},
        {"a batch into no buffers", REXRenderPreviewBatch (loop, 1, nullptr), kREXError_InvalidArgument},
        {"the stereo preview starts", REXStartPreview (stereoHandle), kREXError_NoError},
        {"a stereo batch into one buffer", REXRenderPreviewBatch (stereoHandle, 1, leftOnly),
         kREXError_InvalidArgument},
        {"a stereo batch", REXRenderPreviewBatch (stereoHandle, 1, stereoOut), kREXError_NoError},
        {"the preview stops", REXStopPreview (loop), kREXError_NoError},
        {"a rate after the preview", REXSetOutputSampleRate (loop, 44100), kREXError_NoError},
    };

    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.result, c.expected);
    }

    // A loop whose preview still runs may be deleted; its handle is gone afterwards.
    const auto stale = stereoHandle;
    REXDelete (&stereoHandle);
    EXPECT_EQ (stereoHandle, nullptr);
    EXPECT_EQ (REXGetInfo (stale, 36, &info), kREXError_InvalidHandle);
    REXDelete (&loop);
}

// Slices start where their ticks fall at the preview tempo and rate, play resampled to that rate,
// end where the next one starts, and leave silence in between; a preview continues from batch to
// batch and starts again at the loop's start.
TEST (RexStandIn, PlacesSlicesAtThePreviewTempoAndRate)
{
    const StartedLibrary library;
    REXHandle handle = nullptr;
    ASSERT_EQ (create (handle, sv_rex::writeFixture (twoSlices())), kREXError_NoError);

    // At its own tempo and rate the loop plays as written, whatever the batches.
    const auto own = renderMono (handle, 4002, 64);
    ASSERT_EQ (own.size(), 4002u);
    EXPECT_EQ (own[0], 1.0f);
    EXPECT_EQ (own[1999], 2000.0f);
    EXPECT_EQ (own[2000], -1.0f);
    EXPECT_EQ (own[3999], -2000.0f);
    EXPECT_EQ (own[4000], 0.0f);
    EXPECT_EQ (renderMono (handle, 4002, 7), own);

    // At 60 BPM the second slice starts at frame 4000, with silence after the first.
    ASSERT_EQ (REXSetPreviewTempo (handle, 60000), kREXError_NoError);
    const auto slow = renderMono (handle, 8000, 64);
    ASSERT_EQ (slow.size(), 8000u);
    EXPECT_EQ (slow[1999], 2000.0f);
    EXPECT_EQ (slow[2000], 0.0f);
    EXPECT_EQ (slow[3999], 0.0f);
    EXPECT_EQ (slow[4000], -1.0f);

    // At 240 BPM the first slice is cut where the second starts (frame 1000).
    ASSERT_EQ (REXSetPreviewTempo (handle, 240000), kREXError_NoError);
    const auto fast = renderMono (handle, 2000, 64);
    ASSERT_EQ (fast.size(), 2000u);
    EXPECT_EQ (fast[999], 1000.0f);
    EXPECT_EQ (fast[1000], -1.0f);

    // At twice the rate (and the own tempo) every slice lasts twice as long, interpolated.
    ASSERT_EQ (REXSetPreviewTempo (handle, 120000), kREXError_NoError);
    ASSERT_EQ (REXSetOutputSampleRate (handle, 16000), kREXError_NoError);
    const auto doubled = renderMono (handle, 8000, 64);
    ASSERT_EQ (doubled.size(), 8000u);
    EXPECT_EQ (doubled[0], 1.0f);
    EXPECT_EQ (doubled[1], 1.5f);
    EXPECT_EQ (doubled[2], 2.0f);
    EXPECT_EQ (doubled[4000], -1.0f);
    EXPECT_EQ (doubled[7998], -2000.0f);

    REXDelete (&handle);
}
