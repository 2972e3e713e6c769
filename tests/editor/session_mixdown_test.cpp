// The session's mix job: its length and format, the source kind of the mix, the key that tells
// whether the same items take part, and the refusal of rate-less, empty and oversized mixes.

#include "mix_job_test_tracks.h"

#include <gtest/gtest.h>

#include <cmath>

using mixtest::FakeMixTrack;

namespace
{
const SessionTimebase cdAt120{44100.0, 120.0};

TEST (SessionMixJob, RendersTwoChannelsOfTheMixLengthHoldingEveryTracksAudio)
{
    SessionMixJob job (4.0, cdAt120);
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.25f));
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.5f));
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.125f, true, true));
    job.addTrack (nullptr);

    EXPECT_EQ (job.getNumTracks(), 3);
    EXPECT_EQ (job.getRange(), juce::Range<double> (0.0, 4.0));
    EXPECT_EQ (job.getTrack (3), nullptr);

    const auto mix = job.render();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix, job.getResult());
    EXPECT_EQ (mix->getNumChannels(), 2);
    EXPECT_EQ (mix->getNumSamples(), 88200) << "4 beats at 120 bpm are 2 s";
    EXPECT_EQ (mix->getSpec(), (AudioProcessingSpec{cdAt120, 0.0, false}));

    for (int channel = 0; channel < 2; ++channel)
        for (int i : {0, 44100, 88199})
            EXPECT_FLOAT_EQ (mix->getSamples().getSample (channel, i), 0.75f) << "the muted track adds nothing";
}

TEST (SessionMixJob, GivesNoAudioWithoutARateALengthOrWithinTheLengthLimit)
{
    struct Case
    {
        const char* what;
        double beats;
        SessionTimebase timebase;
        bool expectAudio;
    };

    const Case cases[] = {
        {"no audio device yet", 4.0, {0.0, 120.0}, false},
        {"a negative rate", 4.0, {-44100.0, 120.0}, false},
        {"no used audible track", 0.0, cdAt120, false},
        {"a negative length counts as none", -8.0, cdAt120, false},
        {"a length that is not a number", std::nan (""), cdAt120, false},
        {"shorter than one sample", 1.0e-6, cdAt120, false},
        {"exactly 900 s", 1800.0, {1000.0, 120.0}, true},
        {"beyond 900 s", 1800.5, {1000.0, 120.0}, false},
        {"a length from a damaged file", 1.0e12, cdAt120, false},
        {"without a tempo the beats are seconds", 2.0, {48000.0, 0.0}, true},
    };

    for (const auto& c : cases)
    {
        SessionMixJob job (c.beats, c.timebase);
        std::atomic<int> renders{0};
        auto track = std::make_unique<FakeMixTrack> (juce::Uuid(), 0.5f);
        track->renderCount = &renders;
        job.addTrack (std::move (track));

        const auto mix = job.render();
        EXPECT_EQ (mix != nullptr, c.expectAudio) << c.what;
        EXPECT_EQ (renders.load(), c.expectAudio ? 1 : 0) << c.what << ": tracks render only into a mix";

        if (mix != nullptr && c.timebase.tempo <= 0.0)
            EXPECT_EQ (mix->getNumSamples(), 96000) << c.what;
    }
}

TEST (SessionMixJob, TheMixTakesTheHighestSourceKindOfTheUsedUnmutedTracks)
{
    struct TrackKind
    {
        int kind;
        bool used, muted;
    };

    struct Case
    {
        const char* what;
        std::vector<TrackKind> tracks;
        AudioSourceKind expected;
    };

    const std::vector<Case> cases = {
        {"no tracks", {}, AudioSourceKind::localFile},
        {"own files only", {{0, true, false}, {0, true, false}}, AudioSourceKind::localFile},
        {"one preview", {{0, true, false}, {1, true, false}}, AudioSourceKind::preview},
        {"a muted watermarked preview is not heard", {{1, true, false}, {2, true, true}}, AudioSourceKind::preview},
        {"an unused track is not heard", {{0, true, false}, {2, false, false}}, AudioSourceKind::localFile},
        {"a region still waiting for audio", {{2, true, false}, {3, true, false}}, AudioSourceKind::noAudioYet},
        {"an unknown kind is kept in range", {{7, true, false}}, AudioSourceKind::noAudioYet},
    };

    for (const auto& c : cases)
    {
        SessionMixJob job (1.0, cdAt120);

        for (auto& t : c.tracks)
            job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.0f, t.used, t.muted, t.kind));

        const auto mix = job.render();
        ASSERT_NE (mix, nullptr) << c.what;
        EXPECT_EQ (mix->getSourceKind(), c.expected) << c.what;
    }
}

TEST (SessionMixJob, TheKeyChangesWithTheSourcesAndTheirPlacesOnly)
{
    const juce::Uuid a, b;

    const auto keyOf = [] (std::vector<juce::Uuid> sources, double beats = 4.0, float level = 0.5f)
    {
        SessionMixJob job (beats, cdAt120);

        for (auto& uuid : sources)
            job.addTrack (std::make_unique<FakeMixTrack> (uuid, level));

        return job.getKey();
    };

    EXPECT_EQ (keyOf ({a, b}), keyOf ({a, b}));
    EXPECT_EQ (keyOf ({a, b}), keyOf ({a, b}, 8.0, 0.1f)) << "edits of the same items keep the key";
    EXPECT_NE (keyOf ({a, b}), keyOf ({b, a})) << "the places count";
    EXPECT_NE (keyOf ({a, b}), keyOf ({a, juce::Uuid::null()}));
    EXPECT_NE (keyOf ({a}), keyOf ({a, juce::Uuid::null()}));
}
} // namespace
