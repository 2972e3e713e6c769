#pragma once

#include <editor/editor_session.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The sub-menu of the loop editor sessions the user opened recently, one item per session
    file, as the menu bar shows it under "Load Recent Session".

    Building it first drops the session's recent entries whose files no longer exist. Each item
    names its file by the file name up to its first "." and opens that path with
    EditorSession::openSessionFile(), which reports its own failures. Without a session the menu
    is empty.

    Message thread only. The session must outlive the menu's items.
*/
juce::PopupMenu buildRecentSessionsMenu (EditorSession* session);

/** The text of a recent session's item: the file name (by juce::File, so a backslash is part
    of the name) cut at its first ".", or the whole name when it has none or when the cut would
    leave nothing (".svsession").
*/
juce::String getRecentSessionItemText (const juce::File& sessionFile);
