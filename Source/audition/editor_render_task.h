#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The commands the loop editor's render thread queues for itself and carries out on the
    current Player. The values are part of the render thread's log, which names them with
    getRenderTaskName().
*/
enum class RenderTaskType
{
    load = 0,  ///< give the player the rendered sound
    clear = 1, ///< take the sound away
    playFromStart = 2,
    stop = 3,
    reload = 4,    ///< render again and give the player the new sound
    useRemote = 5, ///< switch between the local and the remote player
    jumpToPosition = 6,
    setLooping = 7,
    provisional = 8 ///< give the player the front of a sound still being made
};

/** The log name of a task type: "kLoad", "kClear", "kPlayFromStart", "kStop", "kReload",
    "kUseRemote", "kJumpToPosition", "kSetLooping", "kProvisional", or "UNKNOWN" for any other
    value.
*/
juce::String getRenderTaskName (int type);
