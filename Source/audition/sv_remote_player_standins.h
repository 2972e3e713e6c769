#pragma once

#include "sv_remote_player_interfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
/*
    Stand-in for the loop editor render thread's output switch, until the render thread exists.
    With it the status bar's connect button runs its whole cycle with the real remote player and
    instance watcher.
*/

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
