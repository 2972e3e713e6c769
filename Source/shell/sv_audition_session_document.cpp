/*
 * Nothing is cached here: each call asks the player for its editor session again, so a session
 * that appears or goes away later is followed at once.
 */
#include "sv_audition_session_document.h"

#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_recent_sessions_menu.h>
#include <editor/editor_session.h>

AuditionSessionDocument::AuditionSessionDocument (AuditionPlayer& playerToRead) : player (playerToRead) {}

juce::File AuditionSessionDocument::getSessionFile()
{
    if (auto* session = player.getEditorSession())
        return session->getFile();

    return {};
}

juce::Array<juce::File> AuditionSessionDocument::getRecentSessionFiles()
{
    juce::Array<juce::File> files;

    if (auto* session = player.getEditorSession())
    {
        // Has to come before the list is read, so that the copy below holds what is left.
        session->removeMissingRecentSessions();
        const auto& recent = session->getRecentSessions();

        for (int i = 0; i < recent.getNumFiles(); ++i)
            files.add (recent.getFile (i));
    }

    return files;
}

void AuditionSessionDocument::openSession (const juce::File& file)
{
    if (auto* session = player.getEditorSession())
        session->openSessionFile (file);
}

juce::PopupMenu AuditionSessionDocument::makeRecentSessionsMenu()
{
    // The session is passed on unchecked, so buildRecentSessionsMenu() receives null when the
    // player has none.
    return buildRecentSessionsMenu (player.getEditorSession());
}
