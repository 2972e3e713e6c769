/*
 * Guards the reference mechanism itself: the generated inputs are held to stored files,
 * compareWithReference() is fed outputs that agree or differ in one way, and a WAV file is written
 * and read back. The last two tests work on temporary files, which they delete at the end. The
 * first reads the stored references, or writes them when expectGolden() is told to.
 */
#include "golden.h"

#include <engine/random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace module_kit;

// The inputs themselves are held to reference files: every module's reference output is only
// comparable while its inputs and the shared generator's sequence stay what they were.
TEST (GoldenOutputs, TheGeneratedInputsMatchTheirReferences)
{
    for (const auto& input : goldenInputs)
    {
        SCOPED_TRACE (input.name);
        // Moves the shared generator off its initial state, so the noise matches its file only if
        // makeInput() resets it.
        OndrelEngine::drawEngineRandom(); // the noise resets the generator itself
        const auto audio = makeInput (input.kind, 1, goldenFrames, goldenRate);
        expectGolden (std::string ("inputs/") + input.name, audio);
    }
}

TEST (GoldenOutputs, ComparisonFindsWhatDiffers)
{
    const std::string path = ::testing::TempDir() + "golden_compare.wav";
    const std::vector<std::vector<float>> reference = {{0.0f, 0.5f, -0.25f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    ASSERT_TRUE (writeWav (path, reference, goldenRate));

    auto shifted = [&] (size_t channel, size_t frame, float by)
    {
        auto copy = reference;
        copy[channel][frame] += by;
        return copy;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::vector<std::vector<float>> output;
        // True when compareWithReference() has to return an empty text: 0.9e-5 lies inside its
        // default tolerance of 1e-5, 2.0e-5 does not.
        bool agrees;
    } cases[] = {
        {"the same samples", reference, true},
        {"within the tolerance", shifted (1, 3, 0.9e-5f), true},
        {"just beyond it", shifted (0, 2, 2.0e-5f), false},
        {"a NaN where a number was", shifted (0, 1, nan), false},
        {"one channel fewer", {reference[0]}, false},
        {"one frame fewer", {{0.0f, 0.5f, -0.25f}, {1.0f, 0.0f, 0.0f}}, false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareWithReference (path, c.output).empty(), c.agrees) << c.what;

    // A file that cannot be opened must count as a difference, not as agreement.
    EXPECT_FALSE (compareWithReference (path + ".missing", reference).empty());
    std::remove (path.c_str());
}

TEST (GoldenOutputs, WavFilesReadBackAsWritten)
{
    const std::string path = ::testing::TempDir() + "golden_round_trip.wav";
    const auto noise = makeInput (InputKind::noise, 3, 100, 44100.0);
    ASSERT_TRUE (writeWav (path, noise, 44100.0));

    std::vector<std::vector<float>> back;
    double rate = 0.0;
    std::string error;
    ASSERT_TRUE (readWav (path, back, rate, error)) << error;
    EXPECT_EQ (rate, 44100.0);
    // Exact equality holds because float samples are stored bit for bit, without scaling.
    EXPECT_EQ (back, noise);
    std::remove (path.c_str());
}
