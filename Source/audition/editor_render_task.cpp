/*
 * Turns a task type into its log name through a table lookup.
 */
#include "editor_render_task.h"

juce::String getRenderTaskName (int type)
{
    // The order must match RenderTaskType's values: 4 gives "kReload".
    static constexpr const char* names[] = {"kLoad",   "kClear",     "kPlayFromStart",  "kStop",
                                            "kReload", "kUseRemote", "kJumpToPosition", "kSetLooping",
                                            "kProvisional"};

    if (type < 0 || type >= (int)juce::numElementsInArray (names))
        return "UNKNOWN";

    return names[type];
}
