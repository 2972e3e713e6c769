/*
 * Turns player operations into messages for a plug-in on a local socket and keeps the state that
 * plug-in last reported. Outgoing calls change the stored client state or sound first and send
 * afterwards, so finishConnectAttempt() can replay both when a link comes up. Incoming trees enter
 * through valueTreeReceived(), which passes on positions and peaks and hands server states to
 * receiveServerState(). A connection attempt runs from startConnectAttempt() through a background
 * thread and a timer to finishConnectAttempt(), where its number decides whether the result still
 * counts. Client state, server state and log have separate locks, none of which is held while a
 * message is sent.
 */
#include "z_remote_preview_player.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <zel/zel_data_folders.h>

#include <cmath>

//==============================================================================
/**
    One connection attempt: its thread only connects a socket to the instance's port; the
    follow-up runs on the message thread from the action's timer, 25 ms after the thread ends.
*/
class RemotePreviewPlayer::ConnectBackgroundAction : public juce::Thread, private juce::Timer
{
public:
    // The record is copied, so the thread can read the port after the caller's record has gone.
    // The owner is held by reference and must outlive the action.
    ConnectBackgroundAction (RemotePreviewPlayer& ownerToUse, const PluginRecord& recordToUse, juce::uint32 attemptId)
        : juce::Thread ("sv connect"), attempt (attemptId), owner (ownerToUse), record (recordToUse)
    {
    }

    ~ConnectBackgroundAction() override
    {
        // The thread goes first because its last act is to start the timer; stopping the timer
        // first would let the thread start it again.
        stopThreadOrCrash (*this);
        stopTimer();
    }

    void run() override
    {
        // A port outside the range, such as 0 or 70000, opens no socket but still reaches the
        // timer below, so it is reported like any other failure.
        if (record.port > 0 && record.port <= 65535)
        {
            auto candidate = std::make_unique<juce::StreamingSocket>();

            // A socket that connects after the thread was told to exit stays in candidate and is
            // closed with it.
            if (candidate->connect ("127.0.0.1", record.port, connectTimeoutMs) && !threadShouldExit())
                socket = std::move (candidate);
        }

        startTimer (followUpDelayMs);
    }

    /** The connected socket, or null when the attempt failed. Message thread, after the thread. */
    std::unique_ptr<juce::StreamingSocket> takeSocket() { return std::move (socket); }

    const juce::uint32 attempt;

private:
    void timerCallback() override
    {
        // JUCE timers repeat until stopped; this makes the follow-up happen once per attempt.
        stopTimer();
        owner.finishConnectAttempt (*this);
    }

    RemotePreviewPlayer& owner;
    const PluginRecord record;
    std::unique_ptr<juce::StreamingSocket> socket; // written by the thread before the timer starts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectBackgroundAction)
};

//==============================================================================
RemotePreviewPlayer::RemotePreviewPlayer()
{
    log = std::make_unique<juce::FileLogger> (getLogFile(), "Remote Preview");
    startTimer (timerPeriodMs);
}

RemotePreviewPlayer::~RemotePreviewPlayer()
{
    // The timer stops before the action is destroyed because its callback looks at connectAction.
    // The log goes last, so the steps before it can still write.
    stopTimer();
    connectAction.reset();
    cancelPendingUpdate();
    SvConnectionAgent::disconnect();

    const juce::ScopedLock sl (logLock);
    log.reset();
}

juce::File RemotePreviewPlayer::getLogFile()
{
    return zel::getUserAppDataFolder().getChildFile ("remote_preview.log");
}

//==============================================================================
void RemotePreviewPlayer::stop()
{
    {
        // The scope ends before sendState(), so other threads needing the client state do not wait
        // for the send.
        const juce::ScopedLock sl (clientLock);
        clientState.isPlaying = false;
    }

    playing = false;
    sendState();
}

void RemotePreviewPlayer::play()
{
    {
        const juce::ScopedLock sl (clientLock);
        clientState.isPlaying = true;
    }

    playing = true;
    sendState();
    // Drops the level left by earlier playback; peaks arriving with later position messages raise
    // it again.
    level = 0.0f;
}

void RemotePreviewPlayer::playFromStart()
{
    // The playing state is sent before the restart message.
    play();
    sendValueTree (dawlink::makeRestartMessage());
}

void RemotePreviewPlayer::setLooping (bool shouldLoop)
{
    {
        const juce::ScopedLock sl (clientLock);
        clientState.isLooping = shouldLoop;
    }

    sendState();
}

bool RemotePreviewPlayer::isAvailable()
{
    return isReadyToPlay();
}

void RemotePreviewPlayer::setAudio (std::shared_ptr<const PlayerAudio> sound, int newMidiRoot, bool restart)
{
    // Stored before sending, because finishConnectAttempt() fetches the sound and root from here
    // when a later link comes up.
    storeAudio (sound);
    midiRoot = newMidiRoot;

    if (sound != nullptr && sound->hasSound())
    {
        sendAudio (sound.get(), newMidiRoot, restart);
        return;
    }

    stop();
    sendAudio (nullptr, 0, false);
}

void RemotePreviewPlayer::setPosition (int position, bool resetBeatOffset)
{
    sendValueTree (dawlink::makeSeekMessage (position, resetBeatOffset));
}

void RemotePreviewPlayer::sendAudio (const PlayerAudio* sound, int root, bool restart)
{
    // Without a sound the message carries a buffer with no channels, rate 0.0, root 0 and no
    // restart, whatever the caller passed for the last two.
    juce::MemoryBlock block;

    if (sound != nullptr)
        dawlink::encodeAudioMessage (sound->buffer, sound->sampleRate, root, restart, block);
    else
        dawlink::encodeAudioMessage (juce::AudioBuffer<float>(), 0.0, 0, false, block);

    sendMessage (block);
}

//==============================================================================
void RemotePreviewPlayer::sendState()
{
    sendValueTree (dawlink::makeClientStateMessage (getClientState()));
}

void RemotePreviewPlayer::setGain (float newGain)
{
    const juce::ScopedLock sl (clientLock);
    clientState.gain = newGain;
}

dawlink::ClientState RemotePreviewPlayer::getClientState() const
{
    const juce::ScopedLock sl (clientLock);
    return clientState;
}

dawlink::ServerState RemotePreviewPlayer::getServerState() const
{
    const juce::ScopedLock sl (stateLock);
    return serverState;
}

bool RemotePreviewPlayer::hasReportedState() const
{
    const juce::ScopedLock sl (stateLock);
    return stateReported;
}

void RemotePreviewPlayer::addDawTempoListener (DawTempoListener* listener)
{
    tempoListeners.add (listener);
}

void RemotePreviewPlayer::removeDawTempoListener (DawTempoListener* listener)
{
    tempoListeners.remove (listener);
}

//==============================================================================
bool RemotePreviewPlayer::isConnected() const
{
    // The qualified name is needed: a plain isConnected() would call this override again without
    // end.
    return SvConnectionAgent::isConnected();
}

bool RemotePreviewPlayer::isReadyToPlay() const
{
    bool canPlay = false;

    {
        const juce::ScopedLock sl (stateLock);
        canPlay = serverState.canPlayNow;
    }

    // Both tests are needed: canPlayNow keeps its last value when a link drops, and a new link is
    // up before its instance has reported.
    return canPlay && isConnected();
}

juce::String RemotePreviewPlayer::getHostDescription() const
{
    // After a disconnect this still gives the previous host's description, since the state is
    // cleared only when a later attempt succeeds.
    const juce::ScopedLock sl (stateLock);
    return serverState.pluginHostDescription;
}

void RemotePreviewPlayer::disconnect()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // A running attempt no longer gets the connection.
    wantedAttempt = ++attemptCounter;
    SvConnectionAgent::disconnect();

    messageThreadCalls.callOnMessageThread (
        [this]
        {
            // Recording the new value together with the notification keeps the next timer tick
            // from announcing the same change again.
            lastConnected = isConnected();
            postPlayerStateChanged();
        });
}

void RemotePreviewPlayer::connectToPlugin (const RemotePluginInstance& instance)
{
    connectTo (instance);
}

void RemotePreviewPlayer::connectTo (const PluginRecord& record)
{
    // On the message thread the attempt starts at once. Otherwise the lambda holds its own copy of
    // the record, as the caller's may be gone when it runs.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startConnectAttempt (record);
    else
        messageThreadCalls.callOnMessageThread ([this, record] { startConnectAttempt (record); });
}

void RemotePreviewPlayer::startConnectAttempt (const PluginRecord& record)
{
    const auto attempt = ++attemptCounter;
    wantedAttempt = attempt;

    auto action = std::make_unique<ConnectBackgroundAction> (*this, record, attempt);
    // The new thread may run beside the old one for a while. Its follow-up needs the message
    // thread, which is busy here until connectAction holds the new action.
    action->startThread();

    // The previous attempt's thread is stopped here (waiting for it); it can no longer take the
    // connection, since only the wanted attempt's follow-up does that.
    std::swap (connectAction, action);
    // After the swap this is the previous action, or null on the first attempt, when the reset
    // does nothing.
    action.reset();
}

void RemotePreviewPlayer::finishConnectAttempt (ConnectBackgroundAction& action)
{
    // Taken before the number is checked, so a superseded attempt's socket is closed on return.
    auto connectedSocket = action.takeSocket();

    // If attempt 4 is running and disconnect() is called, the wanted number becomes 5, which no
    // action carries, so attempt 4 ends here.
    if (action.attempt != wantedAttempt)
        return;

    // A failed attempt also closes whatever link was up before it.
    if (connectedSocket != nullptr)
    {
        // A new instance is ready to play only once it has said so itself, and nothing the
        // previous one reported (its host's tempo and rate above all) speaks for the new host.
        {
            // Cleared before the socket is handed over, so a report arriving on the new link
            // cannot be wiped.
            const juce::ScopedLock sl (stateLock);
            serverState = {};
            stateReported = false;
        }

        takeOverSocket (std::move (connectedSocket));
    }
    else
        SvConnectionAgent::disconnect();

    const bool connected = isConnected();
    lastConnected = connected;

    if (connected)
    {
        const auto sound = getAudio();

        if (sound != nullptr && sound->hasSound())
            sendAudio (sound.get(), midiRoot, false);

        sendState();
    }
    else
    {
        writeToLog ("connection failed");
    }

    postPlayerStateChanged();
}

//==============================================================================
void RemotePreviewPlayer::timerCallback()
{
    // Nothing is lost by skipping: lastConnected stays as it was, so a later tick or
    // finishConnectAttempt() picks up the change.
    if (connectAction != nullptr && connectAction->isThreadRunning())
        return;

    const bool connected = isConnected();

    // The exchange stores the new value and returns the old one, so each change it finds is
    // announced once.
    if (connected != lastConnected.exchange (connected))
        postPlayerStateChanged();
}

void RemotePreviewPlayer::handleAsyncUpdate()
{
    // Several reports may arrive before this runs; it reads the state held now, so they collapse
    // into one update.
    setSampleRate (getServerState().sampleRate);
    postPlayerStateChanged();
}

//==============================================================================
void RemotePreviewPlayer::logMessage (int, const juce::String& text)
{
    writeToLog (text);
}

void RemotePreviewPlayer::writeToLog (const juce::String& text)
{
    const juce::ScopedLock sl (logLock);

    // The log is null once the destructor has released it; later text is dropped.
    if (log != nullptr)
        log->logMessage (text);
}

void RemotePreviewPlayer::audioReceived (std::unique_ptr<juce::AudioBuffer<float>>, double, int, bool)
{
    // The application plays nothing the plug-in sends.
}

void RemotePreviewPlayer::valueTreeReceived (const juce::ValueTree& tree)
{
    // Trees of other types than the two tested here are ignored.
    if (tree.hasType (dawlink::ids::position))
    {
        postPlayPositionChanged (dawlink::readPosition (tree));

        const auto peak = (double)tree[dawlink::ids::peak];

        // A missing peak reads as 0 and is skipped, as are negative and non-finite ones. A peak of
        // 2500 is passed on as 1000.
        if (std::isfinite (peak) && peak > 0.0)
            raiseLevel ((float)juce::jmin (peak, 1000.0));
    }
    else if (tree.hasType (dawlink::ids::serverState))
    {
        receiveServerState (tree);
    }
}

void RemotePreviewPlayer::receiveServerState (const juce::ValueTree& tree)
{
    // Read into a local first, so a rejected report leaves the held state and stateReported
    // untouched. Rates of exactly 8000 and 768000 pass; 4000 does not.
    const auto fresh = dawlink::readServerState (tree);

    // A peer's rate and tempo drive the render thread's resampling and the audition tempo.
    if (!std::isfinite (fresh.tempo) || !std::isfinite (fresh.sampleRate) || fresh.sampleRate < minSampleRate ||
        fresh.sampleRate > maxSampleRate)
    {
        writeToLog ("ignored a server state with sample rate " + juce::String (fresh.sampleRate) + " and tempo " +
                    juce::String (fresh.tempo));
        return;
    }

    int version = 0;
    bool tempoChanged = false;

    {
        // If a new link's first report says 120, it equals the initial tempo, yet tempoChanged is
        // true because stateReported is false. The same 120 again gives false.
        const juce::ScopedLock sl (stateLock);

        // The link's first state always tells: the tempo held before it was a placeholder.
        tempoChanged = fresh.tempo != serverState.tempo || !stateReported;

        // An identical repeat queues no update, so listeners are not told every time the plug-in
        // repeats itself.
        const bool changed =
            fresh.computerName != serverState.computerName ||
            fresh.pluginHostDescription != serverState.pluginHostDescription || fresh.tempo != serverState.tempo ||
            fresh.sampleRate != serverState.sampleRate || fresh.canPlayNow != serverState.canPlayNow ||
            fresh.transportState != serverState.transportState || fresh.version != serverState.version;

        if (changed)
        {
            serverState = fresh;
            triggerAsyncUpdate();
        }

        stateReported = true;

        version = serverState.version;
    }

    if (version != dawlink::protocolVersion && !versionWarned)
    {
        // Not reset for a new link, so the warning is logged at most once in the player's
        // lifetime. A state with another version is still kept and used.
        versionWarned = true;
        logAnalyticsEvent (__FILE__, __LINE__, Criticality::error, versionWarning);
    }

    // Called after stateLock is released, so a slow listener does not hold up threads reading the
    // state.
    if (tempoChanged)
        tempoListeners.call ([tempo = fresh.tempo] (DawTempoListener& l) { l.dawTempoChangeReceived (tempo); });
}
