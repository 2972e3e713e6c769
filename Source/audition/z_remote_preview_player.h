#pragma once

#include "remote_preview_player_manager.h"
#include "sv_daw_tempo_listener.h"
#include "sv_remote_player_interfaces.h"
#include "z_preview_player.h"

#include <daw_link/sv_connection_agent.h>
#include <daw_link/sv_daw_link_messages.h>

#include <juce_events/juce_events.h>

#include <zel/zel_multi_async_updater.h>

#include <atomic>
#include <memory>

//==============================================================================
/**
    The Player that plays through a DAW plug-in instance instead of the local audio device: the
    client end of the plug-in link.

    Each Player operation becomes one link message (a send while the link is down fails silently;
    the state is kept and goes out again on the next connection). The plug-in's reported state is
    kept for the rest of the application: host tempo, sample rate, transport, host description.

    connectTo() makes the connection in the background ("sv connect", 2 s at most); once it is
    made the player sends its sound (if it has one, without a restart) and then its client state,
    and tells its listeners. An attempt superseded by a newer connectTo() or a disconnect() never
    takes the connection.

    The plug-in is another program: a "serverState" whose sample rate lies outside
    minSampleRate ... maxSampleRate or whose tempo is not a finite number is ignored.

    Until the instance at the other end of a new link has sent its first "serverState", the
    player knows nothing of its host: getServerState() holds the initial values (tempo 120,
    version -1) and hasReportedState() is false, so that nobody takes the placeholder tempo for
    the host's. The first accepted state of each link hands its host tempo to the
    DawTempoListeners (the audition tempo among them), whatever it is; later states do so when
    their tempo differs from the one reported before. The plug-in repeats its state every two
    seconds; handing on the repeats too would restart the audition tempo's two-second wait for
    a small drift each time, and the drift might never apply.

    Threads: the render thread calls the Player operations; connectTo() and connectToPlugin() may
    be called from any thread (the work moves to the message thread); everything else that
    changes the connection, the agent callbacks, the timers and the asynchronous update run on the
    message thread. Create and destroy the player on the message thread.
*/
class RemotePreviewPlayer : public Player,
                            public RemotePreviewPlayerInterface,
                            protected SvConnectionAgent,
                            private juce::Timer,
                            private juce::AsyncUpdater
{
public:
    /** Opens "remote_preview.log" in the per-user data folder and starts the 1000 ms timer. */
    RemotePreviewPlayer();

    /** Stops any connect attempt, then disconnects without notification. Message thread. */
    ~RemotePreviewPlayer() override;

    //==============================================================================
    void stop() override;
    void play() override;
    void playFromStart() override;
    void setLooping (bool shouldLoop) override;

    /** True once the plug-in said it can play now, over a live connection. */
    bool isAvailable() override;

    /** Keeps the sound and MIDI root and sends the sound; an empty sound stops playback and
        sends the empty audio message.
    */
    void setAudio (std::shared_ptr<const PlayerAudio> sound, int newMidiRoot, bool restart) override;

    /** Sends a "position" message. */
    void setPosition (int position, bool resetBeatOffset) override;

    //==============================================================================
    /** Sends the client state as a "clientState" message. Any thread. */
    void sendState();

    /** Sets the output gain (linear) the plug-in is told at the next sendState(). Any thread. */
    void setGain (float newGain);

    /** A copy of what the plug-in is told. Any thread. */
    dawlink::ClientState getClientState() const;

    /** A copy of the plug-in's last reported state. Any thread. */
    dawlink::ServerState getServerState() const;

    /** True once the instance of the current link has reported its state: only then do
        getServerState()'s tempo and sample rate speak for its host. Any thread.
    */
    bool hasReportedState() const;

    /** Starts a background connection to the instance, replacing any attempt still running
        (which is stopped and never takes the connection). Any thread.
    */
    void connectTo (const PluginRecord& record);

    /** Adds a listener for the changes of the reported host tempo, once. Any thread. */
    void addDawTempoListener (DawTempoListener* listener);

    /** Removes a tempo listener. Remove it on the message thread, where the reports arrive. */
    void removeDawTempoListener (DawTempoListener* listener);

    //==============================================================================
    bool isConnected() const override;
    bool isReadyToPlay() const override;
    juce::String getHostDescription() const override;

    /** Closes the connection, cancels a running connect attempt and queues the follow-up that
        tells the listeners. Message thread.
    */
    void disconnect() override;

    /** connectTo (instance). */
    void connectToPlugin (const RemotePluginInstance& instance) override;

    //==============================================================================
    /** The log file, "remote_preview.log" in the per-user data folder. */
    static juce::File getLogFile();

    /** The 1000 ms check of the connection (public so that tests can run it at once). */
    void timerCallback() override;

    static constexpr int connectTimeoutMs = 2000;
    static constexpr int timerPeriodMs = 1000;
    static constexpr int followUpDelayMs = 25;
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    static constexpr const char* versionWarning =
        "Sonivault cannot talk to this version of the Sonivault plugin - make sure you have the "
        "latest version of the plugin and sonivault installed";

protected:
    //==============================================================================
    void logMessage (int level, const juce::String& text) override;
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double sampleRate, int midiRoot,
                        bool restartSample) override;
    void valueTreeReceived (const juce::ValueTree& tree) override;

private:
    //==============================================================================
    class ConnectBackgroundAction;

    void handleAsyncUpdate() override;
    void startConnectAttempt (const PluginRecord& record);
    void finishConnectAttempt (ConnectBackgroundAction& action);
    void receiveServerState (const juce::ValueTree& tree);
    void sendAudio (const PlayerAudio* sound, int root, bool restart);
    void writeToLog (const juce::String& text);

    std::unique_ptr<ConnectBackgroundAction> connectAction; // message thread only
    juce::uint32 attemptCounter = 0, wantedAttempt = 0;     // message thread only

    mutable juce::CriticalSection clientLock;
    dawlink::ClientState clientState; // guarded by clientLock; computerName is never set

    std::atomic<int> midiRoot{60};
    bool versionWarned = false; // message thread only

    mutable juce::CriticalSection stateLock;
    dawlink::ServerState serverState; // guarded by stateLock
    bool stateReported = false;       // guarded by stateLock: the current link's instance has reported

    juce::CriticalSection logLock;
    std::unique_ptr<juce::FileLogger> log; // guarded by logLock

    std::atomic<bool> lastConnected{false};

    juce::ListenerList<DawTempoListener, juce::Array<DawTempoListener*, juce::CriticalSection>> tempoListeners;

    // Declared last so that it goes first: no queued call outlives the rest of the player.
    zel::MultiAsyncUpdater messageThreadCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePreviewPlayer)
};
