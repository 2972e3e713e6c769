/*
 * Playback commands become tasks in a queue, which run() takes one at a time on the thread and
 * which act on the current player. A reload makes a mix job under the message-manager lock,
 * renders it without the lock, offers it back to the source and, if accepted, hands the player a
 * sound that refers to the mix's samples. While the source still waits for audio, the front of a
 * new mix can be started instead; lastMixKey and currentProvisional then tell the next reload
 * whether to carry on or start over. The players' events come back through the listener methods,
 * which queue further tasks or pass the news on to the message thread. currentPlayer must be set
 * before any task runs, as it is dereferenced without a check.
 */
#include "editor_render_thread.h"
#include "editor_session.h"

#include <audition/editor_render_task.h>
#include <audition/sv_audition_player_tempo.h>
#include <audition/z_local_audition_player.h>
#include <audition/z_remote_preview_player.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <editor/growing_audio.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_simple_file_logger.h>

namespace
{
/** A mix as the players see it: the buffer refers to the mix's own samples, and the mix is kept
    alive for as long as a player holds the sound. Nobody writes to a shared mix, so the players
    only ever read these samples.
*/
struct RenderThreadMixSound : public PlayerAudio
{
    EditorAudio::Ptr mix;
};

/** The front of a mix still being made, as the players see it: the buffer refers to the growing
    audio's samples (allocated at their final length), of which only the ready ones are read.
*/
struct RenderThreadGrowingSound : public PlayerAudio
{
    std::shared_ptr<const GrowingAudio> growing;

    int getNumReadableFrames() const noexcept override
    {
        // More frames can be ready than the buffer exposes, since makePlayerAudio() may cut it
        // shorter than the growing audio: with 48000 ready and a buffer of 30000 this gives 30000.
        return juce::jmin (growing->getNumReadyFrames(), buffer.getNumSamples());
    }
};
} // namespace

//==============================================================================
EditorRenderThread::Players
EditorRenderThread::makeStandardPlayers (juce::AudioDeviceManager& deviceManager,
                                         AudioDevicePowerSavingSupervisor& supervisor)
{
    Players players;
    players.local = std::make_unique<LocalAuditionPlayer> (deviceManager, supervisor);
    players.remote = std::make_unique<RemotePreviewPlayer>();
    return players;
}

std::shared_ptr<const PlayerAudio> EditorRenderThread::makePlayerAudio (const EditorAudio::Ptr& audio)
{
    if (audio == nullptr)
        return {};

    auto sound = std::make_shared<RenderThreadMixSound>();
    sound->mix = audio;
    sound->sampleRate = audio->getSpec().timebase.sampleRate;

    const auto& samples = audio->getSamples();
    // setDataToReferTo() takes writable pointers, hence the cast. The sound goes out as a pointer
    // to const, so its holders get read access to the mix's samples.
    sound->buffer.setDataToReferTo (const_cast<float* const*> (samples.getArrayOfReadPointers()),
                                    samples.getNumChannels(), samples.getNumSamples());
    return sound;
}

std::shared_ptr<const PlayerAudio> EditorRenderThread::makePlayerAudio (const ProvisionalMix& provisional)
{
    // A front without a single frame counts as no front, so the caller gets null rather than an
    // empty sound.
    if (provisional.audio == nullptr || provisional.numFrames <= 0)
        return {};

    const auto& samples = provisional.audio->getAudio().getSamples();
    auto sound = std::make_shared<RenderThreadGrowingSound>();
    sound->growing = provisional.audio;
    sound->sampleRate = provisional.audio->getAudio().getSpec().timebase.sampleRate;
    sound->gain = provisional.gain;
    // The length is fixed here, while the readable part grows towards it. The smaller count keeps
    // the buffer inside the samples: 96000 frames asked of 80000 samples gives 80000.
    sound->buffer.setDataToReferTo (const_cast<float* const*> (samples.getArrayOfReadPointers()),
                                    samples.getNumChannels(), juce::jmin (provisional.numFrames, samples.getNumSamples()));
    return sound;
}

//==============================================================================
/** The session as the render thread's mix source: it also turns each settled change of the
    session's content into a reload.
*/
class EditorRenderThread::SessionSource : public MixSource, private EditorSession::Listener
{
public:
    // The session can call back from here on, but owner is still null until setOwner(), so the
    // callbacks check it first.
    explicit SessionSource (EditorSession& s) : session (s) { session.addListener (this); }
    ~SessionSource() override { session.removeListener (this); }

    void setOwner (EditorRenderThread* thread) noexcept { owner = thread; }

    std::unique_ptr<SessionMixJob> createMixJob() override { return session.createMixJob(); }
    bool acceptMixJob (SessionMixJob* job) override { return session.acceptMixJob (job); }
    int countAudibleUsedTracks() override { return session.countAudibleUsedTracks(); }
    void setTimebase (const SessionTimebase& timebase) override { session.setTimebase (timebase); }
    SessionTimebase getTimebase() override { return session.getTimebase(); }
    bool isWaitingForAudio() override { return session.isWaitingForAudio(); }
    ProvisionalMix getProvisionalMix() override { return session.getProvisionalMix(); }
    ProvisionalContinuation getContinuationOf (const GrowingAudio& growing) override
    {
        return session.getContinuationOf (growing);
    }

private:
    void sessionContentChanged (EditorSession&) override
    {
        if (owner != nullptr)
            owner->reload();
    }

    void provisionalMixReady (EditorSession&) override
    {
        if (owner != nullptr)
            owner->queueTask ((int) RenderTaskType::provisional, [thread = owner] { thread->playProvisional_thread(); });
    }

    EditorSession& session;
    EditorRenderThread* owner = nullptr;
};

// Without a source of its own the private constructor dereferences setup.source, so it must not be
// null here.
EditorRenderThread::EditorRenderThread (Setup setup) : EditorRenderThread (nullptr, std::move (setup)) {}

EditorRenderThread::EditorRenderThread (EditorSession& session, Setup setup)
    : EditorRenderThread (std::make_unique<SessionSource> (session), std::move (setup))
{
    // The delegated constructor has finished, so the thread already runs. The cast holds because
    // the source was made as a SessionSource just above.
    static_cast<SessionSource&> (*sessionSource).setOwner (this);
}

// sessionSource is declared before source and is therefore initialised first, which lets the
// reference bind to the object just moved into it.
EditorRenderThread::EditorRenderThread (std::unique_ptr<MixSource> ownSource, Setup setup)
    : juce::Thread ("sv preview prep thread"), sessionSource (std::move (ownSource)),
      source (sessionSource != nullptr ? *sessionSource : *setup.source), deviceManager (setup.deviceManager),
      tempo (setup.tempo), database (setup.database), log (setup.log), views (setup.views),
      localPlayer (std::move (setup.players.local)), remotePlayer (std::move (setup.players.remote))
{
    jassert (localPlayer != nullptr && remotePlayer != nullptr);

    localPlayer->addListener (this);
    remotePlayer->addListener (this);
    // Set before startThread() and playerStateChanged(), which both lead to code that dereferences
    // it.
    currentPlayer = localPlayer.get();

    startThread();
    // With the local player current and the remote one not yet wanted, this asks for a tempo
    // source update and passes on the first sample rate: lastSampleRate starts at 0, so any other
    // rate counts as a change.
    playerStateChanged();

    if (deviceManager != nullptr)
        deviceManager->addChangeListener (this);
}

EditorRenderThread::~EditorRenderThread()
{
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    if (auto* remote = dynamic_cast<RemotePreviewPlayer*> (remotePlayer.get()))
        remote->disconnect();

    // The thread must be over before the source and the players go, as its tasks use them. A task
    // waiting for the message-manager lock gives up once the thread is asked to exit, so waiting
    // for it here on the message thread does not deadlock.
    stopThreadOrCrash (*this, 20000);
    // Comes after the thread has ended, because useRemoteAction() can trigger an update until
    // then.
    cancelPendingUpdate();
    // For a session this also unregisters from it. The reference source points to this object, so
    // nothing may use it from here on.
    sessionSource.reset();

    localPlayer->removeListener (this);
    remotePlayer->removeListener (this);

    currentPlayer = nullptr;
    remotePlayer.reset();
    localPlayer.reset();

    const juce::ScopedLock sl (taskLock);
    tasks.clear();
}

//==============================================================================
void EditorRenderThread::stop()
{
    writeToLog ("EditorRenderThread::stop");
    queueTask ((int)RenderTaskType::stop, [this] { stopAction(); });
}

void EditorRenderThread::pause()
{
    // Set at once rather than in the task, so that a render finishing before the pause gets its
    // turn does not start playback. Stop and pause share one task type, so whichever is queued
    // later replaces the other while it waits.
    pausedByUser = true;
    writeToLog ("EditorRenderThread::pause");
    queueTask ((int)RenderTaskType::stop, [this] { pauseAction(); });
}

void EditorRenderThread::resumeForNewItem()
{
    pausedByUser = false;

    // No player is started here. The next load finds pausedByUser clear and the state not stopped,
    // and so calls play(). A stopped thread stays stopped and loads silently.
    if (playState == paused)
        setPlayStateAndNotify (playing);
}

void EditorRenderThread::reload()
{
    writeToLog ("EditorRenderThread::reload");
    queueTask ((int)RenderTaskType::reload, [this] { processCurrent_thread(); });
}

void EditorRenderThread::setUseRemotePlayer (bool useRemote, bool shouldWantRemote)
{
    // Kept apart from useRemote: the fallback passes false and true, which plays locally but lets
    // playerStateChanged() switch back once the remote player is available.
    remoteWanted = shouldWantRemote;

    if (tempo != nullptr)
    {
        tempo->setDawConnected (useRemote);
        triggerAsyncUpdate();
    }

    queueTask ((int)RenderTaskType::useRemote, [this, useRemote] { useRemoteAction (useRemote); });
}

void EditorRenderThread::jumpToPosition (double seconds, bool resetBeatOffset)
{
    pausedByUser = false;
    queueTask ((int)RenderTaskType::jumpToPosition,
               [this, seconds, resetBeatOffset] { jumpAction (seconds, resetBeatOffset); });
}

void EditorRenderThread::setLooping (bool shouldLoop)
{
    // looping changes when the task runs, so until then isLooping() still gives the old value.
    queueTask ((int)RenderTaskType::setLooping, [this, shouldLoop] { loopingAction (shouldLoop); });
}

void EditorRenderThread::setGain (float gain)
{
    // Goes round the queue and sets both players, so the level holds across a switch. Setting a
    // gain is not done through Player here, hence the casts; a player of another class keeps its
    // level.
    for (auto* player : {localPlayer.get(), remotePlayer.get()})
    {
        if (auto* local = dynamic_cast<LocalAuditionPlayer*> (player))
            local->setGain (gain);

        if (auto* remote = dynamic_cast<RemotePreviewPlayer*> (player))
        {
            remote->setGain (gain);
            remote->sendState();
        }
    }
}

float EditorRenderThread::getPeakLevelAndReset()
{
    return getCurrentPlayer().takeLevel();
}

bool EditorRenderThread::hasPendingWork() const
{
    const juce::ScopedLock sl (taskLock);
    // run() takes a task out of the list before running it, so the list alone would look empty
    // during a render. Both values change under this lock, which leaves no moment where a task
    // taken is in neither.
    return runningTask || !tasks.empty();
}

EditorAudio::Ptr EditorRenderThread::getCurrentAudio() const
{
    const juce::ScopedLock sl (audioLock);
    return currentAudio;
}

//==============================================================================
void EditorRenderThread::addListener (RenderThreadListener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void EditorRenderThread::removeListener (RenderThreadListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void EditorRenderThread::callListeners (std::function<void (RenderThreadListener&)> call)
{
    messageThreadCalls.callOnMessageThread (
        [this, call = std::move (call)]
        {
            // From the last to the first, re-reading the count at each step, so that a listener
            // may remove itself (or others) during its call.
            for (int i = std::numeric_limits<int>::max();;)
            {
                RenderThreadListener* listener = nullptr;

                {
                    const juce::ScopedLock sl (listenerLock);
                    // With three listeners the index goes 2, 1, 0 and then ends at -1. If listener
                    // 2 removes itself and listener 1, one is left, and min (2, 1) - 1 goes
                    // straight on to 0.
                    i = juce::jmin (i, listeners.size()) - 1;

                    if (i < 0)
                        break;

                    listener = listeners.getUnchecked (i);
                }

                call (*listener);
            }
        });
}

void EditorRenderThread::writeToLog (const juce::String& text) const
{
    if (log != nullptr)
        log->write (text);
}

//==============================================================================
void EditorRenderThread::queueTask (int type, std::function<void()> action)
{
    {
        const juce::ScopedLock sl (taskLock);
        const int track = 0;
        const auto name = getRenderTaskName (type);

        for (auto it = tasks.begin(); it != tasks.end();)
        {
            // The track is the same for all tasks, so the type alone decides. The newer task goes
            // to the back instead of taking the old place: with reload and stop waiting, another
            // reload leaves stop, then reload. A task already running is no longer in the list and
            // is not affected.
            if ((*it)->track == track && (*it)->type == type)
            {
                writeToLog ("Queue deleting taskType[" + name + "] for track: " + juce::String (track));
                it = tasks.erase (it);
            }
            else
            {
                ++it;
            }
        }

        writeToLog ("Queue adding: taskType[" + name + "] for track: " + juce::String (track));
        tasks.push_back (std::make_unique<Task> (Task{track, type, std::move (action)}));
    }

    // Called after the lock is released, so the woken thread does not run straight into it. A
    // notification given while the thread is busy is kept, and its next wait() returns at once.
    notify();
}

void EditorRenderThread::run()
{
    // Lives in run()'s scope, so it is destroyed on this thread after the last task.
    std::unique_ptr<ConnectionRetirer> retirer;

    if (database != nullptr)
        retirer = std::make_unique<ConnectionRetirer> (database->getDb());

    bool moreQueued = false;

    while (!threadShouldExit())
    {
        // A task queued while another ran does not wait for the next wake-up: a stop queued
        // during a long render runs as soon as the render ends.
        if (!moreQueued)
            wait (idleWaitMs);

        // A request to stop also ends the wait. Tasks still queued are then not run; the
        // destructor deletes them.
        if (threadShouldExit())
            break;

        std::unique_ptr<Task> task;

        {
            const juce::ScopedLock sl (taskLock);

            if (!tasks.empty())
            {
                task = std::move (tasks.front());
                tasks.erase (tasks.begin());
            }

            // Counts what waits at this moment. A task queued later, while this one runs, is
            // picked up through the notification from queueTask().
            moreQueued = !tasks.empty();
            runningTask = task != nullptr;
        }

        if (task != nullptr)
        {
            writeToLog ("Queue executing: taskType[" + getRenderTaskName (task->type) +
                        "] for track: " + juce::String (task->track));
            task->action();

            const juce::ScopedLock sl (taskLock);
            runningTask = false;
        }
    }
}

//==============================================================================
void EditorRenderThread::setPlayStateAndNotify (int newState)
{
    // Storing and comparing in one step means that two threads setting the same state give one
    // notification. The state travels by value, so listeners hear of this change even if playState
    // has moved on by then.
    if (playState.exchange (newState) == newState)
        return;

    callListeners ([newState] (RenderThreadListener& l) { l.playStateChanged (newState); });
}

void EditorRenderThread::stopAction()
{
    setPlayStateAndNotify (stopped);
    getCurrentPlayer().stop();
}

void EditorRenderThread::pauseAction()
{
    // To the player a pause is a stop; playState tells them apart. A stopped thread stays stopped
    // here, so that a later load does not start it, though pausedByUser remains set.
    if (playState == stopped)
    {
        writeToLog ("Not entering pause mode as already stopped");
        return;
    }

    setPlayStateAndNotify (paused);
    getCurrentPlayer().stop();
}

void EditorRenderThread::jumpAction (double seconds, bool resetBeatOffset)
{
    setPlayStateAndNotify (playing);

    auto& player = getCurrentPlayer();
    // The position is in frames at the current player's own rate: 1.5 seconds at 44100 Hz is frame
    // 66150. It is set before play() so that playback begins there.
    player.setPosition (juce::roundToInt (player.getSampleRate() * seconds), resetBeatOffset);
    player.play();
}

void EditorRenderThread::loopingAction (bool shouldLoop)
{
    // Stored as well as passed on, because each load hands it to the player again; this is how a
    // player that becomes current later gets it. It also takes part in the restart decision of a
    // reload.
    looping = shouldLoop;
    getCurrentPlayer().setLooping (shouldLoop);
}

void EditorRenderThread::useRemoteAction (bool useRemote)
{
    auto* wanted = useRemote ? remotePlayer.get() : localPlayer.get();

    if (useRemote)
        localPlayer->stop();

    // Asking for the player already in use neither switches nor renders again.
    if (wanted != currentPlayer.load())
    {
        getCurrentPlayer().stop();
        // Changed before the two steps below, since both the sample rate and the reload go by the
        // current player.
        currentPlayer = wanted;
        triggerAsyncUpdate();

        // The two players may play at different rates: the session renders for the new one.
        messageThreadCalls.callOnMessageThread ([this] { followSampleRate(); });
        reload();
    }
}

void EditorRenderThread::processCurrent_thread()
{
    std::unique_ptr<SessionMixJob> job;
    EditorAudio::Ptr audio;
    auto continuation = ProvisionalContinuation::none;

    {
        // If the thread is asked to exit while it waits, the lock is not gained, job stays null
        // and the method ends in the branch without audio.
        const juce::MessageManagerLock lock (this);

        if (lock.lockWasGained())
        {
            // A track still on its way (a stretch to a new tempo, say) would be missing from the
            // mix, and the player would get silence or a part of the session; what it has goes on
            // playing until the source tells that its content has settled.
            if (source.isWaitingForAudio())
            {
                writeToLog ("processCurrent_thread: waiting for the session's audio");
                return;
            }

            job = source.createMixJob();

            if (job == nullptr)
            {
                writeToLog ("no renderer warning - unexpected error");
            }
            else
            {
                const auto key = job->getKey();
                // The same key never restarts. With a new key, one audible track restarts whether
                // looping or not; three tracks restart when not looping, but while looping the new
                // mix takes over without a restart.
                restartOnLoad = !(key == lastMixKey || (source.countAudibleUsedTracks() != 1 && looping));
                lastMixKey = key;

                const auto provisional = getProvisionalMix();

                // The player may carry on only if the front it was given belongs to the mix about
                // to be rendered. The source then tells whether the frames are the same or scaled.
                if (provisional.audio != nullptr && provisional.mixKey == key)
                    continuation = source.getContinuationOf (*provisional.audio);
            }
        }
    }

    if (job != nullptr)
    {
        rendering = true;
        audio = job->render();
        rendering = false;

        const juce::MessageManagerLock lock (this);

        if (lock.lockWasGained())
        {
            const bool accepted = source.acceptMixJob (job.get());
            // False from the source means that the session changed during the render. The mix is
            // then dropped further down and the player keeps what it has. Setting the flag on both
            // outcomes lets the next accepted mix clear it.
            isNewSampleWaiting.exchange (!accepted);

            if (accepted)
            {
                callListeners ([continues = continuation != ProvisionalContinuation::none] (RenderThreadListener& l)
                               {
                                   if (continues)
                                       l.renderContinuesProvisionalMix();

                                   l.renderCompleted();
                               });
            }
        }
        else
        {
            // The mix was never offered to the source, so it is treated as if none had been made.
            audio.reset();
        }

        // The job's track copies go while the session cannot change under them.
        job.reset();
    }

    // While the thread runs, currentPlayer changes only in useRemoteAction(), which is another
    // task of this same thread, so the reference holds to the end of the method.
    auto& player = getCurrentPlayer();

    if (audio == nullptr)
    {
        {
            const juce::ScopedLock sl (audioLock);
            currentProvisional = {};
        }

        player.setAudio (nullptr, midiRootNote, false);
        writeToLog ("processCurrent_thread no audio object returned");
    }
    else if (isNewSampleWaiting)
    {
        writeToLog ("aborted processCurrent_thread: isNewSampleWaiting returned true");
    }
    else
    {
        player.setLooping (looping);
        writeToLog ("processCurrent_thread: calling currentPlayer->load(...) with file length " +
                    juce::String (audio->getLengthInSeconds(), 0));

        // The mix made from a front that plays holds its frames: the voice takes it in place. A
        // mix scaled down (the stretch peaked above 1) comes in the same way, its level ramped
        // from the front's down to its own.
        if (continuation != ProvisionalContinuation::none)
            player.continueWithAudio (makePlayerAudio (audio), midiRootNote, getProvisionalPeak (continuation));
        else
            player.setAudio (makePlayerAudio (audio), midiRootNote, restartOnLoad && playState != stopped);

        {
            // Cleared after the load, not before: getProvisionalPeak() above still reads the front
            // from currentProvisional.
            const juce::ScopedLock sl (audioLock);
            currentAudio = audio;
            currentProvisional = {};
        }

        // A load after pause() or stop() stays silent, with the mix ready in the player. The state
        // starts as paused with pausedByUser clear, which is why the very first load passes.
        if (!pausedByUser && playState != stopped)
        {
            player.play();

            // What plays is shown as playing: the first load after start plays at once.
            setPlayStateAndNotify (playing);
        }
    }
}

void EditorRenderThread::playProvisional_thread()
{
    ProvisionalMix provisional;

    {
        const juce::MessageManagerLock lock (this);

        // Once the audio is in, the mix itself is on its way.
        if (!lock.lockWasGained() || !source.isWaitingForAudio())
            return;

        provisional = source.getProvisionalMix();
    }

    // Only a new item's front is started: the item that plays (a tempo change of it, say) goes
    // on in its old mix until the new one is rendered, as ever. The remote player is sent whole
    // mixes only.
    auto& player = getCurrentPlayer();

    // An equal key means that this mix was already rendered for or its front already started, so a
    // repeated notice does not begin it again.
    if (provisional.audio == nullptr || provisional.mixKey == lastMixKey || &player != localPlayer.get()
        || pausedByUser || playState == stopped)
        return;

    writeToLog ("playProvisional_thread: starting the front of a mix still being made");
    player.setLooping (looping);
    player.setAudio (makePlayerAudio (provisional), midiRootNote, true);
    // Makes the coming reload see its own key as known, so restartOnLoad becomes false and the
    // sound does not jump back to the start.
    lastMixKey = provisional.mixKey;

    {
        const juce::ScopedLock sl (audioLock);
        currentProvisional = provisional;
    }

    player.play();
    setPlayStateAndNotify (playing);
    callListeners ([] (RenderThreadListener& l) { l.provisionalMixStarted(); });
}

float EditorRenderThread::getProvisionalPeak (ProvisionalContinuation continuation) const
{
    const auto provisional = getProvisionalMix();

    if (continuation != ProvisionalContinuation::scaledFrames || provisional.audio == nullptr)
        return 1.0f;

    // The scaled copy is the whole stretch times 1 / its peak.
    const auto& samples = provisional.audio->getAudio().getSamples();
    // A stretch peaking at 1.25 was scaled by 0.8, so the front sounds 1.25 times louder than the
    // mix; the voice starts at that factor and ramps down. The whole buffer is scanned, which is
    // why this runs after the render and not while the front grows.
    float peak = 0.0f;

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        peak = juce::jmax (peak, samples.getMagnitude (channel, 0, samples.getNumSamples()));

    // A peak of 0.7 gives 1, which leaves the level as it is.
    return peak > 1.0f ? peak : 1.0f;
}

ProvisionalMix EditorRenderThread::getProvisionalMix() const
{
    const juce::ScopedLock sl (audioLock);
    return currentProvisional;
}

//==============================================================================
void EditorRenderThread::playPositionChanged (int position)
{
    messageThreadCalls.callOnMessageThread (
        [this, position]
        {
            for (auto* view : views)
                view->setPlayPosition (position);
        });
}

void EditorRenderThread::playerStateChanged()
{
    auto* current = currentPlayer.load();
    auto* remote = dynamic_cast<RemotePreviewPlayer*> (remotePlayer.get());

    if (current == remotePlayer.get() && !remotePlayer->isAvailable())
    {
        writeToLog ("fallback to local");
        // The second argument keeps the remote player wanted, so the branch below can restore it.
        // The order matters: the switch runs first and queues a reload behind the waiting pause,
        // so the local player is paused and then loaded without starting.
        setUseRemotePlayer (false, true);
        pause();
    }
    else if (current == localPlayer.get() && remoteWanted && remotePlayer->isAvailable())
    {
        writeToLog ("restoring to remote");
        setUseRemotePlayer (true, true);
    }
    else if (current == remotePlayer.get())
    {
        const int hostState = remote != nullptr ? remote->getServerState().transportState : 0;

        // The host moves the state between playing and paused only. A stopped thread is not woken
        // by it, and other host states change nothing.
        if (hostState == 1 && playState == playing)
            setPlayStateAndNotify (paused);
        else if (hostState == 3 && playState == paused)
            setPlayStateAndNotify (playing);
    }
    else
    {
        triggerAsyncUpdate();
    }

    // The host's tempo counts only while there is a host to report it, and only once it has:
    // before its first state the remote player holds a placeholder, not the host's tempo.
    if (tempo != nullptr && remote != nullptr && remote->isConnected() && remote->hasReportedState())
        tempo->dawTempoChangeReceived (remote->getServerState().tempo);

    // A switch queued above has not happened yet, so this still reads the old player's rate.
    // useRemoteAction() calls it again after the switch.
    followSampleRate();
    callListeners ([] (RenderThreadListener& l) { l.playerChanged(); });
}

void EditorRenderThread::playStateChanged (int state)
{
    setPlayStateAndNotify (state);
}

void EditorRenderThread::followSampleRate()
{
    const double sampleRate = getCurrentPlayer().getSampleRate();

    if (sampleRate == lastSampleRate.load())
        return;

    // Stored before the calls below, so that one which leads back here finds the rate unchanged
    // and returns.
    lastSampleRate = sampleRate;

    // The timebase is set as a whole, so the tempo has to go along with a new rate. Without a
    // tempo object the source gets its own tempo back.
    source.setTimebase ({sampleRate, tempo != nullptr ? tempo->getTempo() : source.getTimebase().tempo});

    for (auto* view : views)
        view->setPlaybackSampleRate (sampleRate);
}

void EditorRenderThread::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (deviceManager == nullptr || deviceManager->getCurrentAudioDevice() == nullptr)
        return;

    const double deviceRate = deviceManager->getAudioDeviceSetup().sampleRate;

    // The device manager also reports changes that leave the rate alone, and those must not
    // restart the sound.
    if (deviceRate <= 0.0 || deviceRate == lastSampleRate.load())
        return;

    // Must precede followSampleRate(), which asks the current player for its rate. If the remote
    // player is current, the local one is still updated, but the source and the views keep the
    // remote rate.
    localPlayer->setSampleRate (deviceRate);

    // Only a sound that was playing on the device starts again at the new rate; a stopped or
    // paused player stays silent.
    if (currentPlayer.load() == localPlayer.get() && playState == playing)
        localPlayer->playFromStart();

    followSampleRate();
}

void EditorRenderThread::handleAsyncUpdate()
{
    // Runs on the message thread. Several triggers before it gets its turn are merged into one
    // update.
    if (tempo != nullptr)
        tempo->updateTempoSource();
}
