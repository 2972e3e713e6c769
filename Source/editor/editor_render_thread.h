#pragma once

#include <audition/z_preview_player.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <editor/editor_audio.h>
#include <editor/editor_types.h>
#include <editor/session_mix_job.h>
#include <zel/zel_multi_async_updater.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioDevicePowerSavingSupervisor;
class GrowingAudio;
class EditorSession;
class AuditionPlayerTempo;
class LocalSampleDatabase;
class SimpleFileLogger;

//==============================================================================
/**
    Turns the loop editor session into sound: a thread, "sv preview prep thread", that runs a
    queue of playback commands. Its reload command renders the session's mixdown and loads it into
    the current player.

    Two players exist: the local one, which plays through the application's audio device, and the
    remote one, which plays through a connected DAW plug-in. The thread owns both, switches between
    them (falling back to the local one while the plug-in is gone), keeps a play state, follows the
    device's sample rate and relays the players' events to its listeners on the message thread.

    Commands may be queued from any thread. At most one command of each type waits: a newer one
    replaces the older, so a burst of reloads renders once and a pause replaces a waiting stop.

    The session is read (to make a mix job) and written (to accept the rendered mix) only while
    the thread holds the message-thread lock, taken on the thread's behalf so that a thread asked
    to stop gives up waiting for it; the rendering itself runs without the lock.

    Create and destroy it on the message thread.
*/
class EditorRenderThread : public juce::Thread,
                           private Player::Listener,
                           private juce::AsyncUpdater,
                           private juce::ChangeListener
{
public:
    //==============================================================================
    /** Told about the players and the renders; always called on the message thread, from the last
        listener added to the first.
    */
    class RenderThreadListener
    {
    public:
        virtual ~RenderThreadListener() = default;

        /** The current player, its availability or its connection changed. */
        virtual void playerChanged() = 0;

        /** The play state changed: 0 stopped, 1 paused, 2 playing. */
        virtual void playStateChanged (int state) = 0;

        /** A new mix was rendered and accepted by the session. */
        virtual void renderCompleted() {}

        /** The local player started the front of a mix still being made (getProvisionalMix()):
            the session waits for audio, and the mix rendered from it will carry on from where
            the player is then, without a restart.
        */
        virtual void provisionalMixStarted() {}

        /** Called just before renderCompleted() when the accepted mix is the one whose front
            was started by provisionalMixStarted(): the player carries on in it.
        */
        virtual void renderContinuesProvisionalMix() {}
    };

    /** What the thread needs of the session. The session side implements it; every call but
        setTimebase() comes from the render thread while it holds the message-thread lock.
    */
    class MixSource
    {
    public:
        virtual ~MixSource() = default;

        /** A job for the current state of the session, or null. */
        virtual std::unique_ptr<SessionMixJob> createMixJob() = 0;

        /** Takes the rendered job over; false when the session changed while it rendered. */
        virtual bool acceptMixJob (SessionMixJob* job) = 0;

        /** The number of tracks that are used and audible. */
        virtual int countAudibleUsedTracks() = 0;

        /** The playback format changed (message thread). */
        virtual void setTimebase (const SessionTimebase& timebase) = 0;

        /** The current playback format (message thread). */
        virtual SessionTimebase getTimebase() = 0;

        /** True while a track waits for its audio (message thread): a mix made now would leave it
            out, and the source tells its content again once the audio is in.
        */
        virtual bool isWaitingForAudio() { return false; }

        /** The front of the mix to come, playable while its audio is still being made (see
            EditorSession::getProvisionalMix()); empty by default.
        */
        virtual ProvisionalMix getProvisionalMix() { return {}; }

        /** Whether a mix made now continues this growing audio's front (see
            EditorSession::getContinuationOf()); none by default.
        */
        virtual ProvisionalContinuation getContinuationOf (const GrowingAudio& growing)
        {
            juce::ignoreUnused (growing);
            return ProvisionalContinuation::none;
        }
    };

    /** A view that shows the play cursor (the loop editor, the track selector). Message thread. */
    class PlayCursorView
    {
    public:
        virtual ~PlayCursorView() = default;

        /** The player is at this sample frame of the loaded mix. */
        virtual void setPlayPosition (int frames) = 0;

        /** The rate the player plays at, which turns frames into time. */
        virtual void setPlaybackSampleRate (double sampleRate) = 0;
    };

    /** The two players. The standard ones are a LocalAuditionPlayer and a RemotePreviewPlayer. */
    struct Players
    {
        std::unique_ptr<Player> local, remote;
    };

    /** The application's players: the local one on the device manager, and the remote one. */
    static Players makeStandardPlayers (juce::AudioDeviceManager& deviceManager,
                                        AudioDevicePowerSavingSupervisor& supervisor);

    /** What a render thread works with. Only the source and the players are required; the
        objects pointed to must outlive the thread.
    */
    struct Setup
    {
        MixSource* source = nullptr;
        Players players;

        /** Followed for sample-rate changes of the device; may be null. */
        juce::AudioDeviceManager* deviceManager = nullptr;

        /** Told which player is used and the host's tempo; its tempo goes into the timebase.
            Without one the session keeps its own tempo.
        */
        AuditionPlayerTempo* tempo = nullptr;

        /** The thread's connection of this database is retired when the thread ends. */
        LocalSampleDatabase* database = nullptr;

        SimpleFileLogger* log = nullptr;

        juce::Array<PlayCursorView*> views;
    };

    /** The play states. */
    enum PlayState
    {
        stopped = 0,
        paused = 1,
        playing = 2
    };

    static constexpr int midiRootNote = 60;
    static constexpr int idleWaitMs = 900;

    //==============================================================================
    /** Registers with both players, makes the local one current, starts the thread, checks the
        players' availability once and registers with the device manager.
    */
    explicit EditorRenderThread (Setup setup);

    /** A thread that renders the session's mix (setup.source is not used): it listens to the
        session and reloads whenever the session's content changed. The session must outlive it.
    */
    EditorRenderThread (EditorSession& session, Setup setup);

    /** Unregisters, disconnects the remote player, stops the thread and deletes the players and
        the tasks still queued. Message thread.
    */
    ~EditorRenderThread() override;

    //==============================================================================
    /** Queues a stop. */
    void stop();

    /** Queues a pause; loads then no longer start playback until jumpToPosition(). */
    void pause();

    /** Clears the pause of pause() and shows a paused thread as playing again, so that the next
        item loaded sounds at once. Message thread.
    */
    void resumeForNewItem();

    /** Queues a render of the mixdown and its load into the current player. */
    void reload();

    /**
        Queues the switch to the remote player (useRemote) or to the local one.

        @param remoteWanted  whether the remote player is to become current again whenever the
                             plug-in is available (a fallback to the local player keeps it)
    */
    void setUseRemotePlayer (bool useRemote, bool remoteWanted);

    /** Queues playback from a position in seconds; clears the pause of pause(). */
    void jumpToPosition (double seconds, bool resetBeatOffset);

    /** Queues the looping switch of the current player. */
    void setLooping (bool shouldLoop);

    /** The output gain (linear) of both players. */
    void setGain (float gain);

    /** The current player's peak level since the last call. */
    float getPeakLevelAndReset();

    bool isUsingRemotePlayer() const noexcept { return currentPlayer.load() == remotePlayer.get(); }

    /** The looping switch last queued (on at start). */
    bool isLooping() const noexcept { return looping.load(); }

    /** True while a mix is being rendered. Any thread. */
    bool isRendering() const noexcept { return rendering.load(); }

    //==============================================================================
    /** Adds a listener once. Any thread. */
    void addListener (RenderThreadListener* listener);

    /** Removes a listener. Any thread, from inside a callback too. */
    void removeListener (RenderThreadListener* listener);

    //==============================================================================
    /** 0 stopped, 1 paused, 2 playing. */
    int getPlayState() const noexcept { return playState.load(); }

    Player& getCurrentPlayer() const noexcept { return *currentPlayer.load(); }
    Player& getLocalPlayer() const noexcept { return *localPlayer; }
    Player& getRemotePlayer() const noexcept { return *remotePlayer; }

    /** The mix last loaded into a player, or null. */
    EditorAudio::Ptr getCurrentAudio() const;

    /** The front last started by provisionalMixStarted(), until the next mix is loaded; empty
        otherwise. Any thread.
    */
    ProvisionalMix getProvisionalMix() const;

    /** True while a command waits or runs. Any thread. */
    bool hasPendingWork() const;

    /** The sample rate last followed (0 before the first). */
    double getLastSampleRate() const noexcept { return lastSampleRate.load(); }

    /** Wraps a mix for the players without copying its samples; the wrapper keeps the mix alive.
        Null audio gives null.
    */
    static std::shared_ptr<const PlayerAudio> makePlayerAudio (const EditorAudio::Ptr& audio);

    /** Wraps the front of a mix still being made, the same way: the players read its frames as
        they become ready, times its gain. An empty one gives null.
    */
    static std::shared_ptr<const PlayerAudio> makePlayerAudio (const ProvisionalMix& provisional);

private:
    //==============================================================================
    struct Task
    {
        int track = 0;
        int type = 0;
        std::function<void()> action;
    };

    class SessionSource;

    EditorRenderThread (std::unique_ptr<MixSource> ownSource, Setup setup);

    void queueTask (int type, std::function<void()> action);
    void run() override;

    void stopAction();
    void pauseAction();
    void jumpAction (double seconds, bool resetBeatOffset);
    void loopingAction (bool shouldLoop);
    void useRemoteAction (bool useRemote);
    void processCurrent_thread();
    void playProvisional_thread();
    float getProvisionalPeak (ProvisionalContinuation continuation) const;

    void setPlayStateAndNotify (int newState);
    void followSampleRate();
    void writeToLog (const juce::String& text) const;
    void callListeners (std::function<void (RenderThreadListener&)> call);

    // Player::Listener
    void playPositionChanged (int position) override;
    void playerStateChanged() override;
    void playStateChanged (int state) override;

    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    std::unique_ptr<MixSource> sessionSource; // the session's side when made for a session
    MixSource& source;
    juce::AudioDeviceManager* const deviceManager;
    AuditionPlayerTempo* const tempo;
    LocalSampleDatabase* const database;
    SimpleFileLogger* const log;
    const juce::Array<PlayCursorView*> views;

    mutable juce::CriticalSection audioLock;
    EditorAudio::Ptr currentAudio;    // guarded by audioLock
    ProvisionalMix currentProvisional; // guarded by audioLock

    juce::CriticalSection listenerLock;
    juce::Array<RenderThreadListener*> listeners; // guarded by listenerLock

    std::atomic<bool> isNewSampleWaiting{false};
    std::atomic<bool> rendering{false};

    mutable juce::CriticalSection taskLock;
    std::vector<std::unique_ptr<Task>> tasks; // guarded by taskLock, oldest first
    bool runningTask = false;                 // guarded by taskLock

    std::atomic<double> lastSampleRate{0.0};
    bool restartOnLoad = false; // render thread
    std::atomic<int> playState{paused};
    std::atomic<bool> remoteWanted{false};
    std::atomic<bool> looping{true};
    std::atomic<bool> pausedByUser{false};
    juce::int64 lastMixKey = 0; // render thread

    std::unique_ptr<Player> localPlayer, remotePlayer;
    std::atomic<Player*> currentPlayer{nullptr};

    // Declared last so that it goes first: no queued call outlives the rest of the thread object.
    zel::MultiAsyncUpdater messageThreadCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorRenderThread)
};
