/*
 * Interns a fixed list of atoms over an Xlib connection of its own that is never closed; one
 * static pointer both holds that connection and marks the work as done.
 */
#include "sv_bare_x_server.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace sv
{

void prepareBareXServer()
{
    static Display* keeper = nullptr;

    // An unset DISPLAY leaves keeper null, so a later call tries again; a set but empty one passes
    // this test and is left to XOpenDisplay.
    if (keeper != nullptr || std::getenv ("DISPLAY") == nullptr)
        return;

    keeper = XOpenDisplay (nullptr);

    if (keeper == nullptr)
        return;

    // The server matches names exactly, case included: a misspelt entry would create an unrelated
    // atom and leave the needed one missing.
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING",
                           "WM_CHANGE_STATE",
                           "WM_STATE",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WM_PID",
                           "_NET_WM_NAME",
                           "_NET_WM_ICON",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_COMBO",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_ABOVE",
                           "_MOTIF_WM_HINTS",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WORKAREA",
                           "UTF8_STRING",
                           "CLIPBOARD",
                           "TARGETS",
                           "XdndAware",
                           "XdndTypeList",
                           "XdndActionList",
                           "XdndActionDescription",
                           "_XEMBED_INFO",
                           "_NET_SUPPORTED"};

    // False means create if missing; an atom that already exists keeps its id. The ids are dropped
    // because atoms belong to the whole server, not to this connection.
    for (auto* name : names)
        XInternAtom (keeper, name, False);

    // Returns once the server has handled every request sent here; False keeps queued events.
    XSync (keeper, False);
}

} // namespace sv
