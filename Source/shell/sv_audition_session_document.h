#pragma once

#include "sv_menu_bar_model.h"

class AuditionPlayer;

//==============================================================================
/**
    The audition player's loop editor session as the menu bar reads it: the session's file, its
    recent sessions (missing files dropped first) and their submenu as the audition player
    builds it (buildRecentSessionsMenu()).

    The session is looked up on the player at every call, so a player without one reads as "no
    session". Message thread only; the player must outlive this object.
*/
class AuditionSessionDocument : public SvMenuBarModel::SessionDocument
{
public:
    explicit AuditionSessionDocument (AuditionPlayer& player);

    /** The session's file; a default juce::File without a session. */
    juce::File getSessionFile() override;

    /** The recent sessions, missing files dropped, most recent first. */
    juce::Array<juce::File> getRecentSessionFiles() override;

    /** Opens the file as the session; the session reports a failure itself. */
    void openSession (const juce::File& file) override;

    /** buildRecentSessionsMenu() over the player's session. */
    juce::PopupMenu makeRecentSessionsMenu() override;

private:
    AuditionPlayer& player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionSessionDocument)
};
