#pragma once

#include "sv_remote_player_interfaces.h"

#include <atomic>

//==============================================================================
/*
    Stand-ins for the DAW link's player, its instance watcher and the render thread's output
    switch, until those exist. With them the status bar's connect button runs its whole cycle: a
    scan finds no plug-in, so a click ends at the question that asks the user to load one.
*/

/** A watcher that never finds an instance: every wake-up is reported at once, on the calling
    thread, as a finished scan of an empty folder.
*/
class StandInRemotePreviewPlayerManager : public RemotePreviewPlayerManagerInterface
{
public:
    StandInRemotePreviewPlayerManager();
    ~StandInRemotePreviewPlayerManager() override;

    std::vector<RemotePluginInstance> getPlugins() const override;
    int getNumPlugins() const override;
    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    /** Calls pluginListChanged() on every listener, the last added first, under the lock. */
    void wakeUp() override;

    /** How often wakeUp() was called. */
    int getNumWakeUps() const noexcept { return numWakeUps; }

private:
    juce::CriticalSection lock;
    juce::Array<Listener*> listeners; // guarded by lock
    std::atomic<int> numWakeUps{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInRemotePreviewPlayerManager)
};

/** A player that is never connected: connecting to an instance does nothing. */
class StandInRemotePreviewPlayer : public RemotePreviewPlayerInterface
{
public:
    StandInRemotePreviewPlayer() = default;

    bool isConnected() const override { return false; }
    bool isReadyToPlay() const override { return false; }
    juce::String getHostDescription() const override { return {}; }
    void disconnect() override {}
    void connectToPlugin (const RemotePluginInstance&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInRemotePreviewPlayer)
};

/** An output switch that remembers the last mode it was given and does nothing else. */
class StandInEditorRenderThread : public EditorRenderThreadInterface
{
public:
    StandInEditorRenderThread() = default;

    void setUseRemotePlayer (bool shouldUseRemotePlayer, bool) override
    {
        usesRemotePlayer = shouldUseRemotePlayer;
    }

    /** There is nothing playing to stop: the pause is only remembered. */
    void pause() override
    {
        juce::Logger::writeToLog ("EditorRenderThread::pause");
        paused = true;
    }

    bool isUsingRemotePlayer() const noexcept { return usesRemotePlayer; }
    bool isPaused() const noexcept { return paused; }

private:
    std::atomic<bool> usesRemotePlayer{false}, paused{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInEditorRenderThread)
};

//==============================================================================
/** The three stand-ins together, and the services value that reaches them. */
class RemotePlayerStandIns
{
public:
    RemotePlayerStandIns() = default;

    /** The services for a connect button; the bus and this object must outlive every copy. */
    RemotePlayerServices getServices (SimpleMessageManager& messageBus)
    {
        return {messageBus, player, manager, renderThread};
    }

    StandInRemotePreviewPlayerManager manager;
    StandInRemotePreviewPlayer player;
    StandInEditorRenderThread renderThread;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemotePlayerStandIns)
};
