#pragma once

namespace sv
{

/**
    Makes a bare X server (Xvfb with no window manager) usable by JUCE windows.

    JUCE looks up several window-manager atoms (WM_PROTOCOLS, WM_DELETE_WINDOW, ...) without
    creating them and then uses them in requests; on a server where no window manager has
    created them yet, those requests fail with BadAtom and Xlib ends the process. This creates
    the atoms and keeps a connection open for the life of the process, so that the server does
    not reset and forget them.

    Call it once before the first window is made. Does nothing when no display is set or the
    display cannot be opened. Safe to call more than once.
*/
void prepareBareXServer();

} // namespace sv
