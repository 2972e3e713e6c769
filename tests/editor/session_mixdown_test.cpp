// The session's mix job: its length and format, the source kind of the mix, the key that tells
// whether the same items take part, and the refusal of rate-less, empty and oversized mixes.

#include "mix_job_test_tracks.h"

#include <gtest/gtest.h>

#include <cmath>

using mixtest::FakeMixTrack;

namespace
{
// At this tempo a beat lasts half a second, or 22050 samples, which the expected lengths below are
// built on.
const SessionTimebase cdAt120{44100.0, 120.0};

TEST (SessionMixJob, RendersTwoChannelsOfTheMixLengthHoldingEveryTracksAudio)
{
    SessionMixJob job (4.0, cdAt120);
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.25f));
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.5f));
    // The two flags mean used and muted. If this track were heard, the sum below would be 0.875
    // and not 0.75.
    job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.125f, true, true));
    // A null track is ignored and takes no place, so the count stays 3 and index 3 is out of
    // range.
    job.addTrack (nullptr);

    EXPECT_EQ (job.getNumTracks(), 3);
    EXPECT_EQ (job.getRange(), juce::Range<double> (0.0, 4.0));
    EXPECT_EQ (job.getTrack (3), nullptr);

    const auto mix = job.render();
    ASSERT_NE (mix, nullptr);
    // The job keeps the mix it returns, so it can still be fetched after rendering.
    EXPECT_EQ (mix, job.getResult());
    EXPECT_EQ (mix->getNumChannels(), 2);
    EXPECT_EQ (mix->getNumSamples(), 88200) << "4 beats at 120 bpm are 2 s";
    EXPECT_EQ (mix->getSpec(), (AudioProcessingSpec{cdAt120, 0.0, false}));

    for (int channel = 0; channel < 2; ++channel)
        for (int i : {0, 44100, 88199})
            EXPECT_FLOAT_EQ (mix->getSamples().getSample (channel, i), 0.75f)
                << "the muted track adds nothing";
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

    // Seconds are beats times 60 divided by the tempo. 1800 beats at 120 bpm make exactly 900 s
    // and pass, while 1800.5 make 900.25 s and do not. The rate of 1000 keeps the longest accepted
    // buffer at 900000 samples. The 1.0e-6 beats come to about 0.02 of a sample, so there is
    // nothing to render.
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
        // The length and rate are judged before any track is asked to render, so a refused job
        // does no work.
        EXPECT_EQ (renders.load(), c.expectAudio ? 1 : 0) << c.what << ": tracks render only into a mix";

        // Picks the case without a tempo, where 2 beats count as 2 s and give 96000 samples at 48
        // kHz.
        if (mix != nullptr && c.timebase.tempo <= 0.0)
        {
            EXPECT_EQ (mix->getNumSamples(), 96000) << c.what;
        }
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

    // Kinds are ordered numbers and the highest one heard wins: 0 with 1 gives a preview, 2 with 3
    // gives noAudioYet. Tracks that are unused or muted are left out. A number beyond the last
    // kind, such as 7, is brought back to noAudioYet.
    const std::vector<Case> cases = {
        {"no tracks", {}, AudioSourceKind::localFile},
        {"own files only", {{0, true, false}, {0, true, false}}, AudioSourceKind::localFile},
        {"one preview", {{0, true, false}, {1, true, false}}, AudioSourceKind::preview},
        {"a muted watermarked preview is not heard",
         {{1, true, false}, {2, true, true}},
         AudioSourceKind::preview},
        {"an unused track is not heard", {{0, true, false}, {2, false, false}}, AudioSourceKind::localFile},
        {"a region still waiting for audio",
         {{2, true, false}, {3, true, false}},
         AudioSourceKind::noAudioYet},
        {"an unknown kind is kept in range", {{7, true, false}}, AudioSourceKind::noAudioYet},
    };

    for (const auto& c : cases)
    {
        SessionMixJob job (1.0, cdAt120);

        for (auto& t : c.tracks)
            job.addTrack (std::make_unique<FakeMixTrack> (juce::Uuid(), 0.0f, t.used, t.muted, t.kind));

        const auto mix = job.render();
        // Holds without tracks as well, since the length of one beat comes from the job and not
        // from its tracks.
        ASSERT_NE (mix, nullptr) << c.what;
        EXPECT_EQ (mix->getSourceKind(), c.expected) << c.what;
    }
}

TEST (SessionMixJob, TheKeyChangesWithTheSourcesAndTheirPlacesOnly)
{
    // Two random uuids, so they differ from each other and from the null one.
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
    // An empty place at the end counts too, so the key also depends on how many tracks there are.
    EXPECT_NE (keyOf ({a}), keyOf ({a, juce::Uuid::null()}));
}
} // namespace

//==============================================================================
// The session's mixdown operations on real tracks.

#include "mix_session_fixture.h"

namespace
{
/** Counts the session's mixdown notifications. */
struct MixdownCounter : public EditorSession::Listener
{
    void sessionContentChanged (EditorSession&) override {}
    void mixdownReady (EditorSession&) override { ++count; }
    int count = 0;
};

class SessionMixdownTest : public mixtest::MixSessionFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        // A job with a rate of 0 gives no audio, so the session needs a rate before it can mix.
        // The value is fixed here so that lengths in samples can be foretold.
        session->setTimebase ({44100.0, 120.0});
        session->addListener (&counter);
    }

    void TearDown() override
    {
        // Must come before the base fixture's TearDown, while the session is still there to remove
        // the counter from.
        session->removeListener (&counter);
        MixSessionFixture::TearDown();
    }

    /** Makes, renders and accepts a job as the render thread does. */
    bool mixOnce()
    {
        auto job = session->createMixJob();
        job->render();
        return session->acceptMixJob (job.get());
    }

    MixdownCounter counter;
};

TEST_F (SessionMixdownTest, OneFourBeatTrackMixesToTwoSecondsAndTheCopiesAreCached)
{
    // Before the first accepted mix, the mix functions answer with null or an empty range instead
    // of failing.
    EXPECT_EQ (session->getMixWithGain (0.5f), nullptr) << "no mix yet";
    EXPECT_EQ (session->getNormalisedMix(), nullptr);
    EXPECT_FALSE (session->isMixReady());
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 0.0)) << "no used audible track";

    // An assertion that fails inside a helper ends only the helper. This wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addClickLoop ("Click.wav")));
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0));

    auto job = session->createMixJob();
    ASSERT_NE (job, nullptr);
    // The job gets an entry for every slot, empty ones included, so positions in the job match
    // track numbers.
    EXPECT_EQ (job->getNumTracks(), EditorSession::getMaxTracks());
    EXPECT_EQ (job->getTimebase(), (SessionTimebase{44100.0, 120.0}));
    const auto mix = job->render();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->getNumChannels(), 2);
    EXPECT_EQ (mix->getNumSamples(), 88200);
    EXPECT_GT (mix->getSamples().getMagnitude (0, 88200), 0.3f) << "the track's clicks are in the mix";

    EXPECT_EQ (track (0).getLoopRender(), nullptr) << "the render ran on a copy";
    ASSERT_TRUE (session->acceptMixJob (job.get()));
    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (session->isMixReady());
    ASSERT_NE (track (0).getLoopRender(), nullptr) << "the live track adopted its copy's render";

    // A gain of 1 needs no copy and gives the mix itself. Other gains give a scaled copy, and
    // asking for the same gain again returns the same one.
    EXPECT_EQ (session->getMixWithGain (1.0f), mix);
    const auto half = session->getMixWithGain (0.5f);
    ASSERT_NE (half, nullptr);
    EXPECT_NE (half, mix);
    EXPECT_EQ (session->getMixWithGain (0.5f), half);
    EXPECT_FLOAT_EQ (half->getSamples().getMagnitude (0, 88200),
                     0.5f * mix->getSamples().getMagnitude (0, 88200));
    EXPECT_NE (session->getMixWithGain (0.25f), half);

    const auto normalised = session->getNormalisedMix();
    ASSERT_NE (normalised, nullptr);
    // Normalising scales the mix until its loudest sample is exactly 1.
    EXPECT_FLOAT_EQ (normalised->getSamples().getMagnitude (0, 88200), 1.0f);
    EXPECT_EQ (session->getNormalisedMix(), normalised);

    // A new accepted mix drops the copies made of the old one.
    ASSERT_TRUE (mixOnce());
    EXPECT_NE (session->getNormalisedMix(), normalised);

    // Drops the mix and the renders of the tracks too, so track 0 is back at stage 0.
    session->clearRenderedAudio();
    EXPECT_FALSE (session->isMixReady());
    EXPECT_EQ (track (0).getRenderStage(), 0);
    EXPECT_EQ (track (0).getFullRender(), nullptr);
}

TEST_F (SessionMixdownTest, TheMixIsAsLongAsTheLongestUsedAudibleLoop)
{
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addClickLoop ("Four.wav", 4.0)));
    ASSERT_NO_FATAL_FAILURE (loadTrack (1, addClickLoop ("Eight.wav", 8.0)));
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 8.0));

    track (1).setMute (true);
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0)) << "a muted track is not heard";

    track (1).setMute (false);
    session->soloTrack (&track (0), true);
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0)) << "nor is one outside the solo set";

    session->clearSolo();
    // Track 1 is heard again but now lasts 2 beats, so the 4 beats of track 0 decide.
    track (1).setLoopEnd (2.0);
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0));

    // Start 1 and end 0.5 leave track 0 without a loop, and it stops counting. The 2 beats of
    // track 1 remain.
    track (0).setLoopStart (1.0);
    track (0).setLoopEnd (0.5);
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 2.0))
        << "an end before the start is no loop";

    // At half speed the 2-beat loop lasts 4 beats of the session.
    track (1).setTempoMultiplier (0.5);
    // The new multiplier makes the track load its audio again, so the range is read once that has
    // finished.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return !session->isLoading() && !track (1).isLoadingAudio(); }));
    EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0));
}

TEST_F (SessionMixdownTest, SoloMutesTheJobsCopiesNotTheTracks)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE (loadTrack (i, addClickLoop ("Loop " + juce::String (i) + ".wav")));

    track (0).setMute (true);
    session->soloTrack (&track (2), true);
    // Delivers what the edits above have queued and then empties the history, so an undo step
    // found later can only come from making the job.
    svtest::deliverPendingMessages();
    undoManager.clearUndoHistory();

    auto job = session->createMixJob();
    ASSERT_EQ (job->getNumTracks(), 8);

    // Every track but the soloed one is muted in the job, including track 1, which the user never
    // muted, and the empty ones.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (job->getTrack (i)->isMuted(), i != 2) << "track " << i;

    EXPECT_TRUE (track (0).getMute()) << "the user's mute stays";
    EXPECT_FALSE (track (1).getMute()) << "solo writes nothing into the live track";
    EXPECT_FALSE (undoManager.canUndo()) << "and nothing into the undo history";

    // Un-soloing brings every track the user did not mute back.
    session->clearSolo();
    // The mutes are fixed in the copies when a job is made, so the end of the solo shows only in a
    // new job.
    job = session->createMixJob();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (job->getTrack (i)->isMuted(), i == 0) << "track " << i;
}

TEST_F (SessionMixdownTest, AJobOvertakenByATrackChangeIsNotAccepted)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorTrack&)> change;
    };

    const std::vector<Case> cases = {
        {"cleared", [] (EditorTrack& t) { t.clearTrack(); }},
        {"volume", [] (EditorTrack& t) { t.setVolume (-12.0); }},
        {"loop end", [] (EditorTrack& t) { t.setLoopEnd (2.0); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loads the track again for each case, since the change before it left the track empty,
        // quieter or shorter.
        ASSERT_NO_FATAL_FAILURE (loadTrack (0, addClickLoop ("Click.wav")));
        // An accepted mix comes first, so the last check shows that the change itself made the mix
        // out of date.
        ASSERT_TRUE (mixOnce());
        const int before = counter.count;

        auto job = session->createMixJob();
        job->render();
        // The change falls between rendering and accepting, as it can when a user edits while the
        // render thread is at work. The finished job then no longer fits the live track and is
        // turned away.
        c.change (track (0));

        EXPECT_FALSE (session->acceptMixJob (job.get()));
        EXPECT_EQ (counter.count, before) << "no mixdownReady";
        EXPECT_FALSE (session->isMixReady());
    }

    EXPECT_FALSE (session->acceptMixJob (nullptr));
}

TEST_F (SessionMixdownTest, TheExportBaseNameComesFromTheAudibleItems)
{
    struct Case
    {
        const char* what;
        std::vector<juce::String> names; // one per track, from track 0
        std::vector<int> muted;
        juce::String expected;
    };

    // Only the last extension is cut, so "My Loop.final.wav" keeps its "final". A name that is
    // nothing but an extension leaves no text and falls back to "audio", as a session without
    // audible items does. Two audible items have no common name and give "multitrack".
    const std::vector<Case> cases = {
        {"no item", {}, {}, "audio"},
        {"one item", {"My Loop.final.wav"}, {}, "My Loop.final"},
        {"two audible items", {"A.wav", "B.wav"}, {}, "multitrack"},
        {"a muted item is not counted", {"A.wav", "B.wav"}, {1}, "A"},
        {"every item muted", {"A.wav"}, {0}, "audio"},
        {"only an extension", {".wav"}, {}, "audio"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the items and mutes of the case before, which would otherwise be counted here.
        session->clearSession();

        for (size_t i = 0; i < c.names.size(); ++i)
            ASSERT_NO_FATAL_FAILURE (loadTrack ((int)i, addClickLoop (c.names[i])));

        for (int i : c.muted)
            track (i).setMute (true);

        EXPECT_EQ (session->getExportBaseName(), c.expected);
    }
}
} // namespace
