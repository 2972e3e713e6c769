#include "sv_recent_sessions_menu.h"

juce::String getRecentSessionItemText (const juce::File& sessionFile)
{
    return sessionFile.getFileName().upToFirstOccurrenceOf (".", false, false);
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
        const auto path = recent.getFile (i).getFullPathName();
        menu.addItem (getRecentSessionItemText (juce::File (path)), true, false,
                      [session, path] { session->openSessionFile (juce::File (path)); });
    }

    return menu;
}
