// The waveform thumbnail the views keep with the editor's audio: filled once from the samples.

#include <common/sv_test_support.h>
#include <editor_views/editor_audio_thumbnail.h>

#include <gtest/gtest.h>

namespace
{
const AudioProcessingSpec spec44k120 { { 44100.0, 120.0 }, 0.0, false };

/** Audio whose sample i of channel c is (c + 1) * (i + 1) / 1000. */
EditorAudio::Ptr makeRamp (int channels, int numSamples)
{
    auto audio = EditorAudio::create (channels, numSamples, spec44k120, AudioSourceKind::preview);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio->getSamplesForWriting().setSample (c, i, (float) ((c + 1) * (i + 1)) / 1000.0f);

    return audio;
}
} // namespace

TEST (EditorAudioThumbnail, IsFilledOnce)
{
    const auto audio = makeRamp (2, 4410);
    auto& thumbnail = EditorAudioThumbnail::of (*audio);

    EXPECT_EQ (thumbnail.getNumChannels(), 2);
    EXPECT_EQ (thumbnail.getNumSamplesFinished(), 4410);
    EXPECT_NEAR (thumbnail.getTotalLength(), 0.1, 1.0e-9);

    // Samples written after the first call are not drawn: the thumbnail is not filled again.
    audio->getSamplesForWriting().clear();
    EXPECT_EQ (&EditorAudioThumbnail::of (*audio), &thumbnail);
    float low = 0.0f, high = 0.0f;
    thumbnail.getApproximateMinMax (0.05, 0.1, 1, low, high);
    EXPECT_GT (high, 0.5f);

    const auto empty = EditorAudio::create (0, 0, spec44k120, AudioSourceKind::localFile);
    EXPECT_EQ (EditorAudioThumbnail::of (*empty).getNumSamplesFinished(), 0);
    EXPECT_EQ (EditorAudioThumbnail::of (*empty).getTotalLength(), 0.0);
}
