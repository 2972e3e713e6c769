// The render thread against stand-in players and a stand-in session: one waiting command per
// type, the stop and pause actions, jumps, the restart rule of loads, outdated renders, the
// first load playing at once, the fallback to the local player and back, and the sample rate
// reaching the session.

#include <editor/mix_job_test_tracks.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor/editor_render_thread.h>
#include <foundation/z_simple_file_logger.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using mixtest::FakeMixTrack;

namespace
{
//==============================================================================
/** A player that writes down every call. Any thread. */
class FakeRenderPlayer : public Player
{
public:
    explicit FakeRenderPlayer (double rate, bool availableAtStart = true) : available (availableAtStart)
    {
        setSampleRate (rate);
    }

    void stop() override { record ("stop"); }
    void play() override { record ("play"); }
    void playFromStart() override { record ("playFromStart"); }
    void setLooping (bool shouldLoop) override { record ("setLooping " + juce::String ((int)shouldLoop)); }
    bool isAvailable() override { return available; }

    void setAudio (std::shared_ptr<const PlayerAudio> sound, int midiRoot, bool restart) override
    {
        storeAudio (sound);
        record ("setAudio " + juce::String (sound != nullptr ? sound->buffer.getNumSamples() : -1) + " " +
                juce::String (midiRoot) + " " + juce::String ((int)restart));
    }

    void setPosition (int position, bool resetBeatOffset) override
    {
        record ("setPosition " + juce::String (position) + " " + juce::String ((int)resetBeatOffset));
    }

    /** Changes the availability and tells the listeners, as a connection change would. */
    void setAvailable (bool isNowAvailable)
    {
        available = isNowAvailable;
        postPlayerStateChanged();
    }

    void reportPlayState (int state) { postPlayStateChanged (state); }
    void reportPosition (int frames) { postPlayPositionChanged (frames); }

    std::vector<juce::String> getCalls() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return calls;
    }

    /** The calls that begin with the prefix. */
    std::vector<juce::String> callsStartingWith (const juce::String& prefix) const
    {
        std::vector<juce::String> found;

        for (auto& call : getCalls())
            if (call.startsWith (prefix))
                found.push_back (call);

        return found;
    }

    void clearCalls()
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.clear();
    }

private:
    void record (const juce::String& call)
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back (call);
    }

    std::atomic<bool> available;
    mutable std::mutex lock;
    std::vector<juce::String> calls;
};

/** The session's side: hands out jobs of stand-in tracks and records what it is told. Its calls
    come from the render thread while it holds the message-thread lock, and from the message
    thread.
*/
class FakeMixSource : public EditorRenderThread::MixSource
{
public:
    std::unique_ptr<SessionMixJob> createMixJob() override
    {
        ++jobsMade;

        if (!makeJobs)
            return {};

        auto job = std::make_unique<SessionMixJob> (beats, timebase);

        for (auto& uuid : sources)
        {
            auto track = std::make_unique<FakeMixTrack> (uuid, 0.5f);
            track->entered = &renderEntered;
            track->gate = holdRenders ? &renderGate : nullptr;
            job->addTrack (std::move (track));
        }

        return job;
    }

    bool acceptMixJob (SessionMixJob* job) override
    {
        ++jobsOffered;
        return job != nullptr && accept;
    }

    int countAudibleUsedTracks() override { return audibleUsed; }
    bool isWaitingForAudio() override { return waiting; }

    void setTimebase (const SessionTimebase& newTimebase) override { timebases.push_back (newTimebase); }
    SessionTimebase getTimebase() override { return timebase; }

    // Set by the tests while the thread is idle or held.
    std::atomic<bool> makeJobs{true}, accept{true}, holdRenders{false}, waiting{false};
    std::atomic<int> audibleUsed{1};
    std::vector<juce::Uuid> sources{juce::Uuid()};
    double beats = 2.0;
    SessionTimebase timebase{1000.0, 120.0};

    std::atomic<int> jobsMade{0}, jobsOffered{0};
    std::vector<SessionTimebase> timebases; // message thread
    juce::WaitableEvent renderEntered, renderGate{true};
};

/** Writes down the render thread's notifications (message thread). */
class RecordingRenderListener : public EditorRenderThread::RenderThreadListener
{
public:
    void playerChanged() override { ++playerChanges; }
    void playStateChanged (int state) override { states.push_back (state); }
    void renderCompleted() override { ++renders; }

    int playerChanges = 0, renders = 0;
    std::vector<int> states;
};

class RecordingCursorView : public EditorRenderThread::PlayCursorView
{
public:
    void setPlayPosition (int frames) override { positions.push_back (frames); }
    void setPlaybackSampleRate (double rate) override { rates.push_back (rate); }

    std::vector<int> positions;
    std::vector<double> rates;
};

//==============================================================================
class EditorRenderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { makeThread(); }

    void TearDown() override
    {
        source.renderGate.signal();
        thread.reset();
        svtest::deliverPendingMessages();
    }

    void makeThread (double localRate = 48000.0, bool remoteAvailable = false)
    {
        EditorRenderThread::Setup setup;
        setup.source = &source;
        auto localOne = std::make_unique<FakeRenderPlayer> (localRate);
        auto remoteOne = std::make_unique<FakeRenderPlayer> (44100.0, remoteAvailable);
        local = localOne.get();
        remote = remoteOne.get();
        setup.players.local = std::move (localOne);
        setup.players.remote = std::move (remoteOne);
        setup.log = &log;
        setup.views.add (&view);

        thread = std::make_unique<EditorRenderThread> (std::move (setup));
        thread->addListener (&listener);
        ASSERT_TRUE (thread->isThreadRunning());
        EXPECT_EQ (thread->getThreadName(), "sv preview prep thread");
    }

    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines (log.getFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** How many log lines contain the text. */
    int countInLog (const juce::String& text) const
    {
        int n = 0;

        for (auto& line : logLines())
            n += line.contains (text) ? 1 : 0;

        return n;
    }

    bool waitForLog (const juce::String& text, int count = 1)
    {
        return svtest::pumpMessagesUntil ([&] { return countInLog (text) >= count; });
    }

    /** Waits until every command queued so far has run and its notifications arrived. */
    void waitIdle()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !thread->hasPendingWork(); }));
        svtest::deliverPendingMessages();
    }

    /** Renders and loads once, waiting until the load and everything after it are done. */
    void settle()
    {
        const int done = countInLog ("processCurrent_thread");
        thread->reload();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return countInLog ("processCurrent_thread") > done && !thread->hasPendingWork(); }));
        svtest::deliverPendingMessages();
    }

    /** Starts a render that waits in the first track until releaseRender(). */
    void holdARender()
    {
        source.holdRenders = true;
        source.renderGate.reset();
        source.renderEntered.reset();
        thread->reload();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return source.renderEntered.wait (0); }));
        source.holdRenders = false;
    }

    void releaseRender() { source.renderGate.signal(); }

    svtest::TempFolder folder;
    SimpleFileLogger log{folder / "render.log"};
    FakeMixSource source;
    RecordingRenderListener listener;
    RecordingCursorView view;
    FakeRenderPlayer* local = nullptr;
    FakeRenderPlayer* remote = nullptr;
    std::unique_ptr<EditorRenderThread> thread;
};

//==============================================================================
TEST_F (EditorRenderThreadTest, TheFirstLoadPlaysAtOnceAPauseHoldsLaterLoadsAndAJumpPlaysAgain)
{
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::paused);
    EXPECT_FALSE (thread->isUsingRemotePlayer());

    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->getCalls(), (std::vector<juce::String>{"setLooping 1", "setAudio 1000 60 1", "play"}))
        << "2 beats at 120 bpm and 1000 Hz; a new mix starts from its beginning";
    ASSERT_NE (thread->getCurrentAudio(), nullptr);
    EXPECT_EQ (thread->getCurrentAudio()->getNumSamples(), 1000);
    ASSERT_NE (local->getAudio(), nullptr);
    EXPECT_FLOAT_EQ (local->getAudio()->buffer.getSample (1, 999), 0.5f) << "the player plays the mix itself";
    EXPECT_EQ (local->getAudio()->sampleRate, 1000.0);
    EXPECT_EQ (listener.renders, 1);
    EXPECT_EQ (listener.states, std::vector<int>{2}) << "what plays is shown as playing";

    thread->pause();
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    local->clearCalls();
    source.sources = {juce::Uuid()};
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->callsStartingWith ("play").size(), 0u) << "paused by the user: the new mix waits";
    EXPECT_EQ (local->callsStartingWith ("setAudio"), std::vector<juce::String>{"setAudio 1000 60 1"});

    local->clearCalls();
    thread->jumpToPosition (2.5, true);
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_EQ (local->getCalls(), (std::vector<juce::String>{"setPosition 120000 1", "play"}))
        << "2.5 s at the player's 48000 Hz";
    EXPECT_EQ (listener.states, (std::vector<int>{2, 1, 2}));

    local->clearCalls();
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->callsStartingWith ("play"), std::vector<juce::String>{"play"})
        << "the jump ended the pause";
}

TEST_F (EditorRenderThreadTest, ACommandReplacesTheOneOfItsTypeStillWaiting)
{
    struct Case
    {
        const char* what;
        bool stopFirst;     // the state is "stopped" before the commands are queued
        bool expectRefusal; // "Not entering pause mode as already stopped"
        int expectedState;
    };

    const Case cases[] = {
        {"paused at start", false, false, EditorRenderThread::paused},
        {"already stopped", true, true, EditorRenderThread::stopped},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        thread.reset();
        log.getFile().deleteFile();
        ASSERT_NO_FATAL_FAILURE (makeThread());

        if (c.stopFirst)
        {
            thread->stop();
            ASSERT_NO_FATAL_FAILURE (waitIdle());
        }

        const int stopsBefore = countInLog ("Queue executing: taskType[kStop]");
        ASSERT_NO_FATAL_FAILURE (holdARender());

        thread->stop();
        thread->pause();
        thread->reload();
        thread->reload();
        thread->reload();

        const int jobsWhileHeld = source.jobsMade;
        releaseRender();
        ASSERT_NO_FATAL_FAILURE (waitIdle());

        EXPECT_EQ (countInLog ("Queue deleting taskType[kStop] for track: 0"), 1)
            << "the pause replaced the stop";
        EXPECT_EQ (countInLog ("Queue deleting taskType[kReload] for track: 0"), 2);
        EXPECT_EQ (countInLog ("Queue executing: taskType[kStop]"), stopsBefore + 1);
        EXPECT_EQ (countInLog ("Queue executing: taskType[kReload]"), 2) << "three reloads render once";
        EXPECT_EQ (source.jobsMade.load(), jobsWhileHeld + 1);
        EXPECT_EQ (countInLog ("Not entering pause mode as already stopped"), c.expectRefusal ? 1 : 0);
        EXPECT_EQ (thread->getPlayState(), c.expectedState);
    }
}

TEST_F (EditorRenderThreadTest, WhetherALoadRestartsTheMix)
{
    struct Case
    {
        const char* what;
        bool sameSources;
        int audibleUsed;
        bool looping;
        bool expectRestart;
    };

    const Case cases[] = {
        {"the same items again continue", true, 1, true, false},
        {"a new item on its own restarts", false, 1, true, true},
        {"a new item among two looping tracks continues", false, 2, true, false},
        {"a new item among two tracks, not looping, restarts", false, 2, false, true},
        {"no audible track, looping, continues", false, 0, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NO_FATAL_FAILURE (settle());

        thread->setLooping (c.looping);
        ASSERT_NO_FATAL_FAILURE (waitIdle());
        if (!c.sameSources)
            source.sources = {juce::Uuid(), juce::Uuid()};
        source.audibleUsed = c.audibleUsed;
        local->clearCalls();

        ASSERT_NO_FATAL_FAILURE (settle());
        EXPECT_EQ (local->callsStartingWith ("setAudio"),
                   std::vector<juce::String>{"setAudio 1000 60 " + juce::String ((int)c.expectRestart)});
        EXPECT_EQ (local->callsStartingWith ("setLooping").back(),
                   "setLooping " + juce::String ((int)c.looping));

        log.getFile().deleteFile();
    }
}

TEST_F (EditorRenderThreadTest, AStoppedPlayerGetsNewMixesWithoutRestartOrPlay)
{
    thread->stop();
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    local->clearCalls();

    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->getCalls(), (std::vector<juce::String>{"setLooping 1", "setAudio 1000 60 0"}));
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::stopped);
}

TEST_F (EditorRenderThreadTest, ARenderOvertakenByAChangeIsNotLoaded)
{
    source.accept = false;
    ASSERT_NO_FATAL_FAILURE (settle());

    EXPECT_EQ (countInLog ("aborted processCurrent_thread: isNewSampleWaiting returned true"), 1);
    EXPECT_TRUE (local->callsStartingWith ("setAudio").empty());
    EXPECT_EQ (thread->getCurrentAudio(), nullptr);
    EXPECT_EQ (listener.renders, 0);
    EXPECT_EQ (source.jobsOffered.load(), 1);

    // The next reload renders again and loads.
    source.accept = true;
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->callsStartingWith ("setAudio").size(), 1u);
    EXPECT_EQ (listener.renders, 1);
}

TEST_F (EditorRenderThreadTest, WithoutAJobOrWithoutAudioThePlayerIsSilenced)
{
    struct Case
    {
        const char* what;
        bool makeJobs;
        double beats;
        const char* expectedLog;
    };

    const Case cases[] = {
        {"no job", false, 2.0, "no renderer warning - unexpected error"},
        {"an empty mix", true, 0.0, "processCurrent_thread no audio object returned"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        source.makeJobs = c.makeJobs;
        source.beats = c.beats;
        local->clearCalls();
        log.getFile().deleteFile();

        ASSERT_NO_FATAL_FAILURE (settle());
        EXPECT_EQ (local->getCalls(), std::vector<juce::String>{"setAudio -1 60 0"});
        EXPECT_EQ (countInLog (c.expectedLog), 1);
        EXPECT_EQ (countInLog ("processCurrent_thread no audio object returned"), 1);
    }
}

TEST_F (EditorRenderThreadTest, WhileTheSessionWaitsForAudioThePlayerKeepsWhatItHas)
{
    ASSERT_NO_FATAL_FAILURE (settle());
    local->clearCalls();
    const int jobs = source.jobsMade;

    // A track is on its way (a stretch to a new tempo): no part of the session goes to the player.
    source.waiting = true;
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (source.jobsMade, jobs);
    EXPECT_TRUE (local->getCalls().empty());

    // Once it has settled the session tells, and the whole mix goes.
    source.waiting = false;
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (local->callsStartingWith ("setAudio"), std::vector<juce::String>{"setAudio 1000 60 0"});
}

TEST_F (EditorRenderThreadTest, APluginThatGoesAwayFallsBackToTheLocalPlayerPausedAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE (settle());
    ASSERT_EQ (thread->getPlayState(), EditorRenderThread::playing);

    // Asked for while the plug-in is not there: the remote player is made current anyway, and
    // the session follows its rate.
    thread->setUseRemotePlayer (true, true);
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_TRUE (thread->isUsingRemotePlayer());
    EXPECT_EQ (remote->callsStartingWith ("play"), std::vector<juce::String>{"play"});
    EXPECT_EQ (source.timebases.back().sampleRate, 44100.0);

    // Its availability report finds it unavailable: back to the local player, paused.
    remote->setAvailable (false);
    ASSERT_TRUE (waitForLog ("fallback to local"));
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_FALSE (thread->isUsingRemotePlayer());
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::paused);
    EXPECT_EQ (listener.states.back(), EditorRenderThread::paused);

    // The plug-in is back; the remote player was still wanted.
    const int changesBefore = listener.playerChanges;
    local->clearCalls();
    remote->clearCalls();
    remote->setAvailable (true);
    ASSERT_TRUE (waitForLog ("restoring to remote"));
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_TRUE (thread->isUsingRemotePlayer());
    EXPECT_GT (listener.playerChanges, changesBefore);
    EXPECT_EQ (local->callsStartingWith ("stop").size(), 2u)
        << "the local player is silenced when the remote one takes over";
    EXPECT_EQ (remote->callsStartingWith ("setAudio").size(), 1u);
    EXPECT_TRUE (remote->callsStartingWith ("play").empty()) << "still paused until the user plays";
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::paused);

    // Given up for good: the plug-in coming and going no longer moves playback to it.
    thread->setUseRemotePlayer (false, false);
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_FALSE (thread->isUsingRemotePlayer());
    remote->setAvailable (true);
    svtest::deliverPendingMessages();
    ASSERT_NO_FATAL_FAILURE (waitIdle());
    EXPECT_FALSE (thread->isUsingRemotePlayer());
    EXPECT_EQ (countInLog ("restoring to remote"), 1);
}

TEST_F (EditorRenderThreadTest, PlayersStateAndPositionReachTheListenersAndViews)
{
    local->reportPlayState (EditorRenderThread::stopped);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !listener.states.empty(); }));
    EXPECT_EQ (listener.states, std::vector<int>{0});
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::stopped);

    local->reportPlayState (EditorRenderThread::stopped);
    svtest::pumpMessagesFor (30);
    EXPECT_EQ (listener.states.size(), 1u) << "an unchanged state is not told again";

    local->reportPosition (1234);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !view.positions.empty(); }));
    EXPECT_EQ (view.positions, std::vector<int>{1234});

    // The local player's rate went into the session's timebase at the start, and to the views.
    ASSERT_FALSE (source.timebases.empty());
    EXPECT_EQ (source.timebases.front().sampleRate, 48000.0);
    EXPECT_EQ (source.timebases.front().tempo, 120.0)
        << "the session keeps its tempo when there is no tempo source";
    EXPECT_EQ (view.rates, std::vector<double>{48000.0});
}

TEST_F (EditorRenderThreadTest, AThreadWaitingForTheMessageThreadStillStops)
{
    // The message thread is busy here and never dispatches: the thread waits for its lock.
    thread->reload();

    while (countInLog ("Queue executing: taskType[kReload]") == 0)
        juce::Thread::sleep (1);

    thread.reset();
    SUCCEED() << "destroying the thread did not deadlock";
}
} // namespace

//==============================================================================
// Whole sessions played through the render thread: the local player on the "Null Audio" device,
// and the remote player with the plug-in running in sonivault-testhost.

#include <editor/mix_session_fixture.h>

#include <audition/audition_test_helpers.h>
#include <audition/remote_preview_player_manager.h>
#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <audition/sv_audition_player_tempo.h>
#include <audition/testhost_process.h>
#include <audition/z_local_audition_player.h>
#include <audition/z_remote_preview_player.h>

namespace
{
/**
    Stands between the device and the local player: the player renders each block exactly as it
    would for the device, on the device's thread, and channel 0 of what it wrote is kept while
    recording is on. The recording buffer is made beforehand: the device thread never allocates.

    While recording, one device block asks the player for as many blocks as the recording still
    needs, one after the other into the device's outputs (cleared before each, as the device
    does), so that a recording takes no longer than rendering it: what the player delivers does
    not depend on when it is asked, and the device plays the last of them.
*/
class DeviceOutputRecorder : public juce::AudioIODeviceCallback
{
public:
    DeviceOutputRecorder (LocalAuditionPlayer& p, int capacity)
        : player (p), recorded ((size_t)capacity, 0.0f)
    {
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

        if (!recording || numOutputs < 1)
            return;

        for (;;)
        {
            const int start = written.load();
            const int count = juce::jmin (numSamples, (int)recorded.size() - start);

            if (count <= 0)
                return;

            std::copy (outputs[0], outputs[0] + count, recorded.begin() + start);
            written = start + count;

            if (isFull())
                return;

            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        }
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        player.audioDeviceAboutToStart (device);
    }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }

    bool isFull() const { return written.load() >= (int)recorded.size(); }

    LocalAuditionPlayer& player;
    std::vector<float> recorded;
    std::atomic<int> written{0};
    std::atomic<bool> recording{false};
};

class RenderThreadPlaybackTest : public mixtest::MixSessionFixture
{
protected:
    static constexpr double deviceRate = 48000.0;

    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session->setTempo (100.0);
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, deviceRate), juce::String());
        controls.setProperty (AuditionPlayerUiState::userTempo, 100.0, nullptr);
    }

    void TearDown() override
    {
        stopThread();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    /** The render thread of the session with the application's players, the local one playing
        through the recorder.
    */
    void startThread()
    {
        auto players = EditorRenderThread::makeStandardPlayers (deviceManager, supervisor);
        auto* local = dynamic_cast<LocalAuditionPlayer*> (players.local.get());
        ASSERT_NE (local, nullptr);
        recorder = std::make_unique<DeviceOutputRecorder> (*local, (int)(deviceRate * 3.0));
        deviceManager.removeAudioCallback (local);
        deviceManager.addAudioCallback (recorder.get());

        EditorRenderThread::Setup setup;
        setup.players = std::move (players);
        setup.deviceManager = &deviceManager;
        setup.tempo = &tempo;
        setup.database = &library;
        setup.log = &log;
        thread = std::make_unique<EditorRenderThread> (*session, std::move (setup));
        thread->addListener (&listener);
    }

    /** The recorder leaves the device first: the player it calls goes with the thread. */
    void stopThread()
    {
        if (recorder != nullptr)
            deviceManager.removeAudioCallback (recorder.get());

        thread.reset();
        recorder.reset();
    }

    juce::String logText() const { return log.getFile().loadFileAsString(); }

    /** Waits until the session's mix plays, then records three seconds of the device's output and
        answers the distances between its clicks in seconds.
    */
    std::vector<double> recordClickDistances()
    {
        std::vector<double> distances;
        const bool loaded = svtest::pumpMessagesUntil (
            [&]
            {
                return session->isMixReady() && thread->getPlayState() == EditorRenderThread::playing &&
                       !thread->hasPendingWork() && recorder->player.getAudio() != nullptr;
            });
        EXPECT_TRUE (loaded) << logText();

        if (!loaded)
            return distances;

        recorder->written = 0;
        recorder->recording = true;
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder->isFull(); }));
        recorder->recording = false;

        const auto onsets = mixtest::findClickOnsets (
            recorder->recorded.data(), (int)recorder->recorded.size(), 0.15f, (int)(deviceRate * 0.1));

        for (size_t i = 1; i < onsets.size(); ++i)
            distances.push_back ((onsets[i] - onsets[i - 1]) / deviceRate);

        return distances;
    }

    juce::AudioDeviceManager deviceManager;
    AudioDevicePowerSavingSupervisor supervisor{deviceManager};
    juce::ValueTree controls{AuditionPlayerUiState::controls};
    AuditionPlayerTempo tempo{nullptr, controls};
    svtest::TempFolder logFolder;
    SimpleFileLogger log{logFolder / "render.log"};
    RecordingRenderListener listener;
    std::unique_ptr<DeviceOutputRecorder> recorder;
    std::unique_ptr<EditorRenderThread> thread;
};

TEST_F (RenderThreadPlaybackTest, ASessionPlaysThroughTheDeviceAtTheSessionTempo)
{
    struct Case
    {
        const char* what;
        bool secondTrack, secondMuted, soloFirst;
        double expectedDistance; // seconds between clicks
    };

    // The item clicks on every beat at 120 bpm; at 100 bpm the beats are 0.6 s apart. The second
    // item clicks half a beat later, so whenever it is heard the clicks come every 0.3 s.
    const Case cases[] = {
        {"one track", false, false, false, 0.6},
        {"a second track, muted", true, true, false, 0.6},
        {"a second track with the first soloed", true, false, true, 0.6},
        {"both heard", true, false, false, 0.3},
    };

    const auto beats = addClickLoop ("Beats.wav");
    const auto offbeats = addClickLoop ("Offbeats.wav", 4.0, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stopThread();
        session->clearSession();
        ASSERT_NO_FATAL_FAILURE (startThread());
        ASSERT_NO_FATAL_FAILURE (loadTrack (0, beats));

        if (c.secondTrack)
        {
            ASSERT_NO_FATAL_FAILURE (loadTrack (1, offbeats));
            track (1).setMute (c.secondMuted);
        }

        if (c.soloFirst)
            session->soloTrack (&track (0), true);

        EXPECT_EQ (session->getTimebase(), (SessionTimebase{deviceRate, 100.0}))
            << "the device's rate reached the session";

        const auto distances = recordClickDistances();
        ASSERT_GE (distances.size(), 4u) << logText();

        for (auto d : distances)
            EXPECT_NEAR (d, c.expectedDistance, 0.005);

        EXPECT_EQ (session->getMixRange(), juce::Range<double> (0.0, 4.0));
        EXPECT_GE (listener.renders, 1);
    }
}

TEST_F (RenderThreadPlaybackTest, ADeviceRateChangeRendersTheSessionAgainAtTheNewRate)
{
    ASSERT_NO_FATAL_FAILURE (startThread());
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addClickLoop ("Beats.wav")));
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return session->isMixReady() && !thread->hasPendingWork(); }))
        << logText();

    // Stopped by the user: the new rate must not start the sound again.
    thread->stop();
    const auto& player = recorder->player;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] {
            return !thread->hasPendingWork() && !player.getVoice (player.getCurrentVoiceIndex()).isPlaying();
        }));

    ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 44100.0), juce::String());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return thread->getLastSampleRate() == 44100.0; }));
    EXPECT_FALSE (player.getVoice (player.getCurrentVoiceIndex()).isPlaying());
    EXPECT_EQ (player.getSampleRate(), 44100.0);
    EXPECT_EQ (session->getTimebase().sampleRate, 44100.0);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            const auto mix = session->getMixWithGain (1.0f);
            return mix != nullptr && mix->getSpec().timebase.sampleRate == 44100.0 &&
                   !thread->hasPendingWork();
        }));
    EXPECT_EQ (session->getMixWithGain (1.0f)->getNumSamples(), 105840) << "4 beats at 100 bpm and 44100 Hz";
}

#ifdef SV_TESTHOST_PLUGIN_BUNDLE
TEST_F (RenderThreadPlaybackTest, ThePluginPlaysTheSessionFallsBackToTheDeviceWhenItDiesAndTakesOverAgain)
{
    ASSERT_NO_FATAL_FAILURE (startThread());
    ASSERT_NO_FATAL_FAILURE (loadTrack (0, addClickLoop ("Beats.wav")));
    auto& remote = dynamic_cast<RemotePreviewPlayer&> (thread->getRemotePlayer());

    const auto connectToNewHost =
        [&] (svtest::TempFolder& folder, std::unique_ptr<auditiontest::PluginInHost>& host)
    {
        host = std::make_unique<auditiontest::PluginInHost> (
            folder.get(), juce::StringArray{"--seconds", "300", "--tempo", "100"});
        ASSERT_NO_FATAL_FAILURE (host->waitForPortFile());
        RemotePreviewPlayerManager plugins (host->getPortFolder());
        plugins.rescan();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return plugins.getNumPlugins() == 1; }));
        remote.connectTo (plugins.getPlugins().front());
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return remote.isAvailable(); }))
            << "host errors: " << (folder / "host-stderr.txt").loadFileAsString();
    };

    svtest::TempFolder firstFolder, secondFolder;
    std::unique_ptr<auditiontest::PluginInHost> host;
    ASSERT_NO_FATAL_FAILURE (connectToNewHost (firstFolder, host));

    // The host's rate differs from the device's: the mix goes once the session has its audio
    // at the host's rate, and never before.
    thread->setUseRemotePlayer (true, true);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return thread->isUsingRemotePlayer() && !thread->hasPendingWork() && remote.getAudio() != nullptr; }))
        << "the mix went to the plug-in";
    EXPECT_EQ (remote.getAudio()->buffer.getNumSamples(), juce::roundToInt (2.4 * remote.getSampleRate()))
        << "4 beats at 100 bpm at the host's rate";
    EXPECT_EQ (session->getTimebase().sampleRate, remote.getSampleRate());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return remote.takeLevel() > 0.1f; }))
        << "the plug-in plays it";
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::playing);

    // The host dies: the device takes over, paused.
    host->kill();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return logText().contains ("fallback to local"); }));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return !thread->isUsingRemotePlayer() && !thread->hasPendingWork(); }));
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::paused);
    EXPECT_NE (recorder->player.getAudio(), nullptr) << "the device player has the mix, ready to go on";

    // A host comes back: the plug-in is wanted still, so it takes over again.
    ASSERT_NO_FATAL_FAILURE (connectToNewHost (secondFolder, host));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return logText().contains ("restoring to remote"); }));
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return thread->isUsingRemotePlayer() && !thread->hasPendingWork(); }));
    EXPECT_EQ (thread->getPlayState(), EditorRenderThread::paused) << "still paused until the user plays";

    thread->jumpToPosition (0.0, true);
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return thread->getPlayState() == EditorRenderThread::playing; }));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return remote.takeLevel() > 0.1f; }))
        << "playing through the new host";
}
#endif
} // namespace
