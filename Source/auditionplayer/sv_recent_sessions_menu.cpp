/*
 * Turns a session's recent files into a popup menu whose items each open their own file when
 * chosen.
 */
#include "sv_recent_sessions_menu.h"

juce::String getRecentSessionItemText (const juce::File& sessionFile)
{
    // "Beat.v2.svsession" becomes "Beat".
    const auto name = sessionFile.getFileName();
    const auto text = name.upToFirstOccurrenceOf (".", false, false);

    // A name that starts with its dot would give an item without text.
    return text.isNotEmpty() ? text : name;
}

juce::PopupMenu buildRecentSessionsMenu (EditorSession* session)
{
    juce::PopupMenu menu;

    if (session == nullptr)
        return menu;

    session->removeMissingRecentSessions();
    const auto& recent = session->getRecentSessions();

    for (int i = 0; i < recent.getNumFiles(); ++i)
    {
        // The item keeps its own copy of the path, not an index, as the list may have changed by
        // the time it is chosen.
        const auto path = recent.getFile (i).getFullPathName();
        menu.addItem (getRecentSessionItemText (juce::File (path)), true, false,
                      [session, path] { session->openSessionFile (juce::File (path)); });
    }

    return menu;
}
