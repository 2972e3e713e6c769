/*
 * Writes the open browser pages, the audition player's minimised state and its loop editor session
 * to a state file, and brings them back at the next start. load() picks what to reopen from a user
 * option and from the times of the files on disk, asking first in some cases after an unexpected
 * exit. Its paths end in restore() or startAutosave(), and restore() itself ends in
 * startAutosave(), so the timer starts only once the start-up choice is settled. From then on
 * save() runs on each tick, and saveOnClose() writes the file that marks an orderly exit.
 */
#include "sv_workspace.h"

#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_workspace_data.h>
#include <editor/editor_session.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_scoped_log_timer.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
// Its records go with the rest of the browser's.
constexpr const char* workspaceLogSource = "sample_browser";
constexpr int defaultWorkspaceAutosaveIntervalMs = 15000;
constexpr int workspaceOldSavesKept = 10;

const juce::String workspaceFolderName ("workspaceState");
const juce::String autoSaveFileName ("autoSave.svstate");
const juce::String onCloseFileName ("onClose.svstate");
const juce::String userFileName ("user.svstate");
const juce::String oldSaveStem ("oldSave");
const juce::String oldSaveExtension (".svstate");

/** The time between autosaves. The environment may shorten it, as the end-to-end tests do,
    which otherwise wait most of the interval for every save they check; anything but a plain
    number of milliseconds from 100 on keeps the default.
*/
int workspaceAutosaveIntervalMs()
{
    // The length limit keeps the number within an int: at most eight digits, 99999999. "250" gives
    // 250 ms; "50", "-500" and "1s" give the default.
    const auto text = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_WORKSPACE_AUTOSAVE_MS", {}).trim();
    const auto ms = text.getIntValue();
    return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() < 9 && ms >= 100
               ? ms
               : defaultWorkspaceAutosaveIntervalMs;
}

// save() writes under these names and restore() looks them up, so changing one leaves that part of
// existing records unread.
const juce::Identifier auditionPlayerDataType ("AuditionPlayerData");
const juce::Identifier auditionPlayerMinimisedProperty ("AuditionPlayerMinimised");
const juce::Identifier editorSessionType ("editorSession");

const juce::String folderErrorText ("Could not create save layout folder, tabs will not restore to current settings.");
const juce::String saveErrorText ("Could not save layout, tabs will not restore to current settings.");

void logWorkspaceProblem (int level, const juce::String& text, const juce::File& file)
{
    LogEvent ({}, level, text, workspaceLogSource, __LINE__).withFilename (file.getFullPathName()).post();
}

/** The first of "oldSave.svstate", "oldSave2.svstate", "oldSave3.svstate"... not yet taken. */
juce::File firstFreeOldSave (const juce::File& folder)
{
    // With oldSave.svstate and oldSave2.svstate present, the result is oldSave3.svstate. A number
    // freed by pruning is taken again, so numbers do not tell the age of a save.
    auto candidate = folder.getChildFile (oldSaveStem + oldSaveExtension);

    for (int number = 2; candidate.exists(); ++number)
        candidate = folder.getChildFile (oldSaveStem + juce::String (number) + oldSaveExtension);

    return candidate;
}

/** True when autoSave.svstate exists and no orderly exit wrote onClose.svstate after it. */
bool lastRunEndedUnexpectedly (const juce::File& autoSave, const juce::File& onClose)
{
    if (!autoSave.existsAsFile())
        return false;

    // An autosave at 12:00:15 and a close at 12:00:20 is an orderly exit; a close at 12:00:10 is
    // not. Equal times count as orderly.
    return !onClose.existsAsFile()
           || onClose.getLastModificationTime().toMilliseconds()
                  < autoSave.getLastModificationTime().toMilliseconds();
}

/** How many tabs a record would open: the page elements the stack rebuilds, and the addresses. */
int countWorkspacePages (const WorkspaceData& workspace)
{
    // Two search pages, one product grid and three addresses make 6. The player and session
    // elements in the same tree are not counted.
    int count = workspace.getUrls().size();

    for (const auto& child : workspace.getTree())
        if (child.hasType (WorkspaceData::searchPageType) || child.hasType (WorkspaceData::productGridType))
            ++count;

    return count;
}
} // namespace

//==============================================================================
Workspace::Workspace (ViewStack& viewStack, AuditionPlayer& auditionPlayer)
    : pages (viewStack), player (auditionPlayer)
{
}

Workspace::~Workspace() = default;

juce::File Workspace::getFolder()
{
    return zel::getEnvironmentDataFolder (workspaceFolderName, {}, false);
}

// Collects the state in memory, makes sure the folder exists, moves the previous file of this kind
// to an old-save name and only then writes the new one. Returns true only when the new file was
// written; failures are logged.
bool Workspace::save (int kind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const ScopedLogTimer timer ("Workspace::save()", slowSaveMs);

    WorkspaceData workspace;

    for (int i = 0; i < pages.getNumLayers(); ++i)
        if (auto* page = pages.getLayer (i))
            page->addToWorkspace (workspace);

    // A ValueTree is a handle to shared data, so what is added through tree goes into the record
    // that workspace writes below.
    auto tree = workspace.getTree();
    tree.getOrCreateChildWithName (auditionPlayerDataType, nullptr)
        .setProperty (auditionPlayerMinimisedProperty, player.isMinimised(), nullptr);

    const auto folder = getFolder();

    // A plain file occupying the folder's name would block createDirectory(), so it is renamed to
    // an unused sibling name rather than deleted.
    if (folder.existsAsFile())
    {
        const auto aside = folder.getNonexistentSibling (true);

        if (!folder.moveFileTo (aside))
        {
            logWorkspaceProblem (Criticality::error, folderErrorText, aside);
            return false;
        }
    }

    if (!folder.isDirectory() && !folder.createDirectory())
    {
        logWorkspaceProblem (Criticality::error, folderErrorText, folder);
        return false;
    }

    // The session goes in with the records of the items it uses, so that it can be restored
    // where the library no longer knows them; a player without a session still writes the element.
    if (auto* session = player.getEditorSession())
        tree.appendChild (session->createSaveTree(), nullptr);
    else
        tree.appendChild (juce::ValueTree (editorSessionType), nullptr);

    const auto target = folder.getChildFile (kind == onClose ? onCloseFileName
                                             : kind == user  ? userFileName
                                                                      : autoSaveFileName);

    // The previous save is kept under a free old-save name. When this move fails nothing is
    // written, so that file stays in place; when the write below fails, its contents remain as an
    // old save.
    if (target.exists() && !target.moveFileTo (firstFreeOldSave (folder)))
    {
        logWorkspaceProblem (Criticality::error, saveErrorText, target);
        return false;
    }

    if (!workspace.writeToFile (target))
    {
        logWorkspaceProblem (Criticality::error, saveErrorText, target);
        return false;
    }

    pruneOldSaves (folder, oldSaveStem + "*" + oldSaveExtension);
    return true;
}

void Workspace::saveOnClose()
{
    // choiceMade stays false while the recovery question is unanswered. Writing onClose.svstate
    // then would make it newer than the autosave, and the next start would no longer offer the
    // recovery.
    if (choiceMade)
        save (onClose);

    // An autosave written after onClose.svstate would make the next start take this exit for an
    // unexpected one. Both saves run on the message thread, so no tick falls between the save
    // above and this call.
    stopTimer();
}

//==============================================================================
bool Workspace::compareByModificationTime (const juce::File& a, const juce::File& b)
{
    return a.getLastModificationTime() > b.getLastModificationTime();
}

void Workspace::pruneOldSaves (const juce::File& folder, const juce::String& pattern)
{
    // This cheap check counts every file in the folder, current saves included; the loop below
    // counts only those matching the pattern. With 3 current and 10 old saves the count is 13, yet
    // nothing is deleted; an eleventh old save costs the oldest one.
    if (folder.getNumberOfChildFiles (juce::File::findFiles) <= workspaceOldSavesKept)
        return;

    auto oldSaves = folder.findChildFiles (juce::File::findFiles, false, pattern);
    std::stable_sort (oldSaves.begin(), oldSaves.end(), compareByModificationTime);

    // The list runs from newest to oldest, so the last entry is the oldest.
    while (oldSaves.size() > workspaceOldSavesKept)
    {
        oldSaves.getLast().deleteFile();
        oldSaves.removeLast();
    }
}

//==============================================================================
void Workspace::restore (const juce::File& file, bool withLoopEditor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    WorkspaceData workspace;

    // A record naming more pages than the stack can hold was not written by this browser: it is
    // damaged, and none of it is opened.
    const auto readable = workspace.readFromFile (file);

    // A missing file also fails this test, but without a warning: nothing is opened and the
    // autosaves begin.
    if (readable && countWorkspacePages (workspace) <= ViewStack::maxTabs + 1)
    {
        pages.restoreWorkspacePages (workspace);
    }
    else if (file.exists())
    {
        logWorkspaceProblem (Criticality::warning, "The saved workspace could not be read.", file);
        // Emptied so that the player state and session below are not taken from a record that was
        // rejected.
        workspace = WorkspaceData();
    }

    if (withLoopEditor)
    {
        // Without a saved player element this tree is invalid, getProperty() gives the default,
        // and the player is shown unminimised.
        const auto playerState = workspace.getTree().getChildWithName (auditionPlayerDataType);
        player.setMinimised ((bool)playerState.getProperty (auditionPlayerMinimisedProperty, false));

        // A session that does not load leaves the current one as it was, and says nothing: the
        // user did not ask for it.
        const auto saved = workspace.getTree().getChildWithName (editorSessionType);

        if (auto* session = player.getEditorSession(); session != nullptr && saved.isValid())
            session->loadSessionFromTree (saved);
    }

    startAutosave();
}

void Workspace::startAutosave()
{
    choiceMade = true;
    // The first autosave comes one full interval later; until then the autosave of the previous
    // run is left as it was.
    startTimer (workspaceAutosaveIntervalMs());
}

void Workspace::timerCallback()
{
    save (autoSave);
}

void Workspace::askToRecover (std::function<void (bool recover, bool answered)> onAnswer)
{
    // The answer comes later; the workspace may be gone by then.
    juce::WeakReference<Workspace> safeThis (this);
    questionOpen = true;

    SvNotify::getInstance()->askYesNo (0, "Sonivault exited unexpectedly", "Recover last workspace?",
                                       [safeThis, onAnswer] (SvNotify::ButtonResult result)
                                       {
                                           // The callbacks from load() capture a plain this, so
                                           // this check has to come before onAnswer runs.
                                           if (safeThis == nullptr)
                                               return;

                                           safeThis->questionOpen = false;
                                           // The first button means recover; a dialog closed
                                           // without a button gives recover false and answered
                                           // false.
                                           onAnswer (result == SvNotify::firstButton,
                                                     result != SvNotify::noButton);
                                       });
}

void Workspace::load()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* userOptions = zel::getUserOptions();
    const auto mode =
        userOptions != nullptr ? userOptions->getValue (SettingsKeys::show_layout_on_startup).toString() : juce::String();

    const auto folder = getFolder();
    const auto autoSaveFile = folder.getChildFile (autoSaveFileName);
    const auto onCloseFile = folder.getChildFile (onCloseFileName);
    const auto userFile = folder.getChildFile (userFileName);
    // Worked out before anything is restored, because the autosaves that follow change the file
    // times it compares.
    const auto crashed = lastRunEndedUnexpectedly (autoSaveFile, onCloseFile);

    if (mode == ShowLayoutOnStartup::user)
    {
        if (userFile.existsAsFile())
        {
            if (!crashed)
            {
                restore (userFile, true);
                return;
            }

            // load() returns while the question is open and no timer runs yet, so autoSave.svstate
            // is still the previous run's when the answer arrives.
            askToRecover (
                [this, autoSaveFile, userFile] (bool recover, bool answered)
                {
                    if (answered)
                        restore (recover ? autoSaveFile : userFile, true);
                    else
                        startAutosave(); // closed unanswered: keep saving all the same
                });
            return;
        }

        LogEvent ({}, Criticality::warning, "Could not find user defined Workspace. Please resave. ",
                  workspaceLogSource, __LINE__)
            .post();

        // Later starts then use the reload mode instead of repeating the warning; this start goes
        // on to the fallback at the end.
        if (userOptions != nullptr)
            userOptions->setValue (SettingsKeys::show_layout_on_startup, ShowLayoutOnStartup::reload);
    }
    else if (mode == ShowLayoutOnStartup::reload || mode == ShowLayoutOnStartup::reloadNoLoopEditor)
    {
        // After an unexpected exit the loop editor comes back even in the mode that otherwise
        // leaves it out.
        if (crashed)
            restore (autoSaveFile, true);
        else
            restore (onCloseFile, mode == ShowLayoutOnStartup::reload);

        return;
    }
    else if (mode == ShowLayoutOnStartup::simple)
    {
        if (!crashed)
        {
            startAutosave();
            return;
        }

        // Declining and closing the question both start with no restored pages, so the second
        // argument is not needed.
        askToRecover (
            [this, autoSaveFile] (bool recover, bool)
            {
                if (recover)
                    restore (autoSaveFile, true);
                else
                    startAutosave();
            });
        return;
    }

    // Any other mode, no mode, and "User" without its file.
    if (autoSaveFile.existsAsFile())
        restore (autoSaveFile, true);
    else
        startAutosave();
}
