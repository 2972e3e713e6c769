// The front of a stretched item played while the rest is stretched: which sessions offer it, that
// the session and its regions go on waiting for the audio meanwhile, and that what the player
// delivers from the first block on is the mix rendered from the whole-file stretch, sample for
// sample, through the moment the rendered mix takes over.

#include <editor/mix_session_fixture.h>

#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <audition/z_local_audition_player.h>
#include <common/sv_message_pump.h>
#include <editor/audio_region.h>
#include <editor/editor_render_thread.h>
#include <editor/growing_audio.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double provisionalRate = 48000.0;

/** Looks at the session each time it offers a front, while the region's stretch is still being
    made (the answer is queued behind the notice).
*/
class ProvisionalRecorder : public EditorSession::Listener
{
public:
    explicit ProvisionalRecorder (EditorSession& s) : session (s) { session.addListener (this); }
    ~ProvisionalRecorder() override { session.removeListener (this); }

    void sessionContentChanged (EditorSession&) override {}

    void provisionalMixReady (EditorSession&) override
    {
        ++notices;
        const auto offered = session.getProvisionalMix();
        anyOffered = anyOffered || offered.audio != nullptr;

        if (offered.audio != nullptr)
            mix = offered;

        // The first track's state, each time its own stretch is told.
        auto& track = *session.getTrack (0);
        auto* region = dynamic_cast<AudioRegion*> (track.getSequence().getRegion (0));

        if (region == nullptr || region->getGrowingAudio() == nullptr)
            return;

        ++firstTrackNotices; // also when another track's stretch is told meanwhile
        sessionWaiting = session.isWaitingForAudio();
        trackLoadingAndUnused = track.isLoadingAudio() && !EditorSession::isTrackUsed (track);
        regionStillWaiting = region->isWaitingForAudio() && !region->isAudioReady() && region->getProcessedAudio() == nullptr;
    }

    EditorSession& session;
    int notices = 0, firstTrackNotices = 0;
    ProvisionalMix mix;
    bool anyOffered = false, sessionWaiting = false, trackLoadingAndUnused = false, regionStillWaiting = false;
};

class ProvisionalMixTest : public mixtest::MixSessionFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session->setTimebase ({provisionalRate, 120.0});
    }

    AudioRegion& region (int trackIndex)
    {
        auto* r = dynamic_cast<AudioRegion*> (track (trackIndex).getSequence().getRegion (0));
        EXPECT_NE (r, nullptr);
        return *r;
    }
};
} // namespace

//==============================================================================
TEST_F (ProvisionalMixTest, OnlyASessionWhoseMixIsTheStretchItselfOffersItsFront)
{
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        bool offered;
        double trackDecibels;
        float clickLevel = 0.5f; // the stretch of clicks at 0.9 peaks above 1
    };

    const Case cases[] = {
        {"one track as loaded", [] {}, true, EditorTrack::defaultVolumeDecibels},
        {"one track as loaded, its stretch scaled down to a peak of 1", [] {}, true,
         EditorTrack::defaultVolumeDecibels, 0.9f},
        {"the track at -10 dB: the front carries the gain",
         [this] { track (0).setVolume (-10.0); }, true, -10.0},
        {"the track muted", [this] { track (0).setMute (true); }, false, 0.0},
        {"the region at half volume", [this] { region (0).setVolume (0.5); }, false, 0.0},
        {"a fade in", [this] { region (0).setFadeIn (0.5); }, false, 0.0},
        {"the region moved", [this] { region (0).setPosition (1.0); }, false, 0.0},
        {"the loop starting later", [this] { track (0).setLoopStart (1.0); }, false, 0.0},
        {"another track soloed", [this] { session->soloTrack (&track (1), true); }, false, 0.0},
        {"a second track with an item",
         [this] { loadTrack (1, addClickLoop ("Second.wav")); }, false, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        session->clearSession();
        session->setTempo (120.0);

        // Loaded at its own tempo (nothing to stretch), edited, then stretched by a tempo change.
        const auto item = addClickLoop (juce::String (c.what) + ".wav", 16.0, 0.0, c.clickLevel);
        ASSERT_NO_FATAL_FAILURE (loadTrack (0, item));
        c.edit();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !session->isWaitingForAudio(); }));

        ProvisionalRecorder recorder (*session);
        session->setTempo (100.0);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.notices > 0 && !session->isWaitingForAudio(); }));

        // While only growing, nothing of the session's state moved on.
        ASSERT_GE (recorder.firstTrackNotices, 1);
        EXPECT_TRUE (recorder.sessionWaiting);
        EXPECT_TRUE (recorder.trackLoadingAndUnused);
        EXPECT_TRUE (recorder.regionStillWaiting);

        if (!c.offered)
        {
            EXPECT_FALSE (recorder.anyOffered);
            continue;
        }

        ASSERT_NE (recorder.mix.audio, nullptr);
        EXPECT_EQ (recorder.mix.gain, EditorTrack::getMixGain (c.trackDecibels));

        std::vector<juce::Uuid> uuids;

        for (int i = 0; i < session->getNumTracks(); ++i)
            uuids.push_back (track (i).getSourceUuid());

        EXPECT_EQ (recorder.mix.mixKey, SessionMixJob::makeKey (uuids));

        // The mix that is then rendered holds the front's frames times the gain, sample for sample.
        auto job = session->createMixJob();
        ASSERT_NE (job, nullptr);
        EXPECT_EQ (job->getKey(), recorder.mix.mixKey);
        const auto mix = job->render();
        ASSERT_NE (mix, nullptr);
        ASSERT_TRUE (recorder.mix.audio->isComplete());
        ASSERT_EQ (recorder.mix.numFrames, mix->getNumSamples());

        const auto& front = recorder.mix.audio->getAudio().getSamples();
        float peak = 0.0f;

        for (int channel = 0; channel < front.getNumChannels(); ++channel)
            peak = std::max (peak, front.getMagnitude (channel, 0, front.getNumSamples()));

        // Only a stretch that peaks above 1 is scaled; the front is never scaled in place.
        EXPECT_EQ (session->getContinuationOf (*recorder.mix.audio),
                   peak > 1.0f ? ProvisionalContinuation::scaledFrames : ProvisionalContinuation::sameFrames);
        EXPECT_EQ (peak > 1.0f, c.clickLevel > 0.8f);
        const auto scale = peak > 1.0f ? 1.0f / peak : 1.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < recorder.mix.numFrames; ++i)
            {
                const auto frontSample = front.getSample (std::min (channel, front.getNumChannels() - 1), i);

                if (peak > 1.0f)
                    ASSERT_NEAR (mix->getSamples().getSample (channel, i), frontSample * scale * recorder.mix.gain, 1.0e-6f)
                        << "channel " << channel << ", frame " << i;
                else
                    ASSERT_EQ (mix->getSamples().getSample (channel, i), frontSample * recorder.mix.gain)
                        << "channel " << channel << ", frame " << i;
            }
        }
    }
}

//==============================================================================
namespace
{
class ProvisionalPlaybackTest : public ProvisionalMixTest
{
protected:
    void TearDown() override
    {
        thread.reset();
        ProvisionalMixTest::TearDown();
    }

    void startThread()
    {
        auto players = EditorRenderThread::makeStandardPlayers (deviceManager, supervisor);
        local = dynamic_cast<LocalAuditionPlayer*> (players.local.get());
        ASSERT_NE (local, nullptr);

        EditorRenderThread::Setup setup;
        setup.players = std::move (players);
        thread = std::make_unique<EditorRenderThread> (*session, std::move (setup));
        thread->addListener (&listener);
    }

    /** Runs one block of the local player, as the device would. */
    void pull (std::vector<float>& recorded)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        local->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(), 2, blockSize, {});
        recorded.insert (recorded.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    /** True when the next block can be played without the voice waiting: the sound is whole, or
        its ready frames reach well past the block.
    */
    bool canPullWithoutWaiting() const
    {
        const auto audio = local->getAudio();

        if (audio == nullptr)
            return false;

        const auto position = local->getVoice (local->getCurrentVoiceIndex()).getCurrentHeadPosition();
        return audio->getNumReadableFrames() == audio->buffer.getNumSamples()
            || position + blockSize + 2 * SamplePlayerVoice::fadeLength < audio->getNumReadableFrames();
    }

    struct Listener : public EditorRenderThread::RenderThreadListener
    {
        void playerChanged() override {}
        void playStateChanged (int) override {}
        void renderCompleted() override { ++renders; }
        void provisionalMixStarted() override { ++provisionalStarts; }
        void renderContinuesProvisionalMix() override { ++continuations; }

        int renders = 0, provisionalStarts = 0, continuations = 0;
    };

    static constexpr int blockSize = 256;

    juce::AudioDeviceManager deviceManager;
    AudioDevicePowerSavingSupervisor supervisor{deviceManager};
    Listener listener;
    LocalAuditionPlayer* local = nullptr;
    std::unique_ptr<EditorRenderThread> thread;
};
} // namespace

TEST_F (ProvisionalPlaybackTest, TheFrontPlaysWhileTheStretchRunsAndTheMixCarriesOnFromIt)
{
    const struct
    {
        const char* what;
        double beats, tempo;
        float clickLevel;
    } cases[] = {
        {"16 beats, 120 -> 100 bpm", 16.0, 100.0, 0.5f},
        {"32 beats, 120 -> 140 bpm", 32.0, 140.0, 0.5f},
        {"16 beats whose stretch is scaled down to a peak of 1", 16.0, 100.0, 0.9f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        thread.reset();
        session->clearSession();
        session->setTempo (c.tempo);
        listener = {};
        ASSERT_NO_FATAL_FAILURE (startThread());

        session->setTrackSource (&track (0), addClickLoop (juce::String (c.what) + ".wav", c.beats, 0.0, c.clickLevel));

        // The player's sound comes while the stretch still runs (the thread starts a front only
        // while the session waits for audio), before any mix was rendered.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.provisionalStarts > 0; }));
        EXPECT_EQ (listener.renders, 0);
        const auto front = thread->getProvisionalMix();
        ASSERT_NE (front.audio, nullptr);

        // Pulled only where the sound is ready, so that no load on the machine makes a gap, and
        // as many blocks at a time as are ready rather than at the device's pace: nothing here
        // depends on when a block is played, only on what came before it. A turn pulls a
        // bounded number, so that the messages keep flowing and the recording stays small while
        // the front loops waiting for the mix. The hand-over falls in the block before the one
        // where the player is first seen to hold the mix, or in that one.
        constexpr int maxBlocksPerTurn = 64;
        std::vector<float> recorded;
        EditorAudio::Ptr mix;
        int recordUntil = -1, handOver = -1;
        const auto frontSound = local->getAudio();
        const auto isRecorded = [&] { return recordUntil >= 0 && (int) recorded.size() >= recordUntil; };

        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                for (int pulled = 0; pulled < maxBlocksPerTurn && !isRecorded(); ++pulled)
                {
                    if (handOver < 0 && local->getAudio() != frontSound)
                        handOver = (int) recorded.size();

                    if (!canPullWithoutWaiting())
                        break;

                    pull (recorded);
                }

                if (recordUntil < 0 && listener.renders > 0 && !thread->hasPendingWork())
                {
                    mix = thread->getCurrentAudio();
                    recordUntil = (int) recorded.size() + (mix != nullptr ? mix->getNumSamples() : 0);
                }

                return isRecorded();
            },
            60000));

        ASSERT_NE (mix, nullptr);
        ASSERT_GE (handOver, 0);
        EXPECT_EQ (listener.continuations, 1) << "the mix carried on from the front";
        EXPECT_EQ (mix->getNumSamples(), beatsToSamples (session->getTimebase(), c.beats))
            << "the mix is as long as the whole stretch";

        // The front's level against the mix's: 1, or the peak of a stretch that was scaled.
        const auto& frontSamples = front.audio->getAudio().getSamples();
        float peak = 0.0f;

        for (int channel = 0; channel < frontSamples.getNumChannels(); ++channel)
            peak = std::max (peak, frontSamples.getMagnitude (channel, 0, frontSamples.getNumSamples()));

        EXPECT_EQ (peak > 1.0f, c.clickLevel > 0.8f);
        const auto frontLevel = std::max (peak, 1.0f);

        // From the first block on, through the hand-over and a whole pass of the loop after it,
        // the output is the rendered mix, looping at its own length: at the front's level before
        // the hand-over, its own after it, and no step beyond the mix's own steps in between.
        const auto* reference = mix->getSamples().getReadPointer (0);
        const auto length = (size_t) mix->getNumSamples();
        const auto rampFrom = (size_t) std::max (0, handOver - blockSize);
        const auto rampTo = (size_t) (handOver + blockSize + SamplePlayerVoice::fadeLength);
        float largestOwnStep = 0.0f;

        for (size_t n = 1; n < length; ++n)
            largestOwnStep = std::max (largestOwnStep, std::abs (reference[n] - reference[n - 1]));

        for (size_t n = 0; n < recorded.size(); ++n)
        {
            const auto expected = reference[n % length];

            if (n < rampFrom)
            {
                ASSERT_NEAR (recorded[n], expected * frontLevel, 1.0e-5f) << "output frame " << n;
            }
            else if (n >= rampTo)
            {
                ASSERT_NEAR (recorded[n], expected, 1.0e-5f) << "output frame " << n;
            }

            if (n > 0)
            {
                ASSERT_LE (std::abs (recorded[n] - recorded[n - 1]), largestOwnStep * frontLevel + 1.0e-3f)
                    << "a step at output frame " << n;
            }
        }

        // A scaled mix comes in without a jump of its own: the clicks stay where the mix has them.
        const auto onsets = mixtest::findClickOnsets (recorded.data(), (int) recorded.size(), 0.1f, 2400);
        const auto referenceOnsets = mixtest::findClickOnsets (reference, (int) length, 0.1f, 2400);
        ASSERT_FALSE (referenceOnsets.empty());

        for (auto onset : onsets)
        {
            const auto inLoop = onset % (int) length;
            const auto nearest = std::min_element (referenceOnsets.begin(), referenceOnsets.end(),
                                                   [inLoop] (int a, int b) { return std::abs (a - inLoop) < std::abs (b - inLoop); });
            EXPECT_LE (std::abs (*nearest - inLoop), 48) << "a click 1 ms or more away from the mix's, at " << onset;
        }
    }
}
