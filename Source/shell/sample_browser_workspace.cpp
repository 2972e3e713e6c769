/*
 * Saves the open pages, the audition player's state and its editor session as one record on disk,
 * and puts them back at startup. loadWorkspace picks a record from the startup preference and from
 * whether the last run ended in order, which it tells by comparing the times of the autosave and
 * on-close records. Restoring, or deciding not to, ends in startWorkspaceAutosave, which also
 * permits the save on close. Each save first moves the record it replaces to a numbered old save,
 * and the oldest of those are then pruned.
 */
#include "sample_browser.h"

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
constexpr const char* workspaceLogSource = "sample_browser";
constexpr int defaultWorkspaceAutosaveIntervalMs = 15000;
// Applies to the oldSave files alone; the autosave, on-close and user records are not counted
// against it.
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
    const auto text = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_WORKSPACE_AUTOSAVE_MS", {}).trim();
    const auto ms = text.getIntValue();
    // The length limit keeps the number within an int: at most eight digits, so 99999999 is the
    // largest accepted. "250" gives 250, while "99", "-500" and "1e3" all give the default.
    return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() < 9 && ms >= 100
               ? ms
               : defaultWorkspaceAutosaveIntervalMs;
}

// Saving and restoring both find their elements by these names, so changing one makes existing
// records lose that part without an error.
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
    auto candidate = folder.getChildFile (oldSaveStem + oldSaveExtension);

    // The unnumbered name counts as the first, so numbering starts at 2. Gaps left by pruning are
    // filled again, which means a higher number does not imply a newer save.
    for (int number = 2; candidate.exists(); ++number)
        candidate = folder.getChildFile (oldSaveStem + juce::String (number) + oldSaveExtension);

    return candidate;
}

/** True when autoSave.svstate exists and no orderly exit wrote onClose.svstate after it. */
bool lastRunEndedUnexpectedly (const juce::File& autoSave, const juce::File& onClose)
{
    if (!autoSave.existsAsFile())
        return false;

    // Equal times count as an orderly exit. An autosave at 12:00:15 with an on-close record from
    // 12:00:20 is orderly; with one from the day before, the run was cut short.
    return !onClose.existsAsFile()
           || onClose.getLastModificationTime().toMilliseconds()
                  < autoSave.getLastModificationTime().toMilliseconds();
}

/** How many tabs a record would open: the page elements the stack rebuilds, and the addresses. */
int countWorkspacePages (const WorkspaceData& workspace)
{
    int count = workspace.getUrls().size();

    // Other elements, such as the player's data and the editor session, open no tab. Three
    // addresses, two search pages and one product grid give 6, whatever else the record holds.
    for (const auto& child : workspace.getTree())
        if (child.hasType (WorkspaceData::searchPageType) || child.hasType (WorkspaceData::productGridType))
            ++count;

    return count;
}
} // namespace

//==============================================================================
juce::File SampleBrowser::getWorkspaceFolder()
{
    return zel::getEnvironmentDataFolder (workspaceFolderName, {}, false);
}

// Returns false, with the reason logged, when the folder cannot be made, the previous record
// cannot be moved aside or the new one cannot be written. Pruning happens after a successful
// write, so a failed save deletes no old ones.
bool SampleBrowser::serialiseWorkspace (int kind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const ScopedLogTimer timer ("SampleBrowser::serialiseWorkspace()", slowWorkspaceSaveMs);

    WorkspaceData workspace;

    // Pages add themselves in stack order; an empty slot is skipped.
    for (int i = 0; i < viewStack.getNumLayers(); ++i)
        if (auto* page = viewStack.getLayer (i))
            page->addToWorkspace (workspace);

    // Copies of a juce::ValueTree share their data, so what is added through this local ends up in
    // the workspace written below without being handed back.
    auto tree = workspace.getTree();
    tree.getOrCreateChildWithName (auditionPlayerDataType, nullptr)
        .setProperty (auditionPlayerMinimisedProperty, auditionPlayer->isMinimised(), nullptr);

    const auto folder = getWorkspaceFolder();

    // A plain file bearing the folder's name would block creating the folder. It is renamed to a
    // free sibling name, not deleted, so its contents survive.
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
    if (auto* session = auditionPlayer->getEditorSession())
        tree.appendChild (session->createSaveTree(), nullptr);
    else
        tree.appendChild (juce::ValueTree (editorSessionType), nullptr);

    // Any kind other than on-close and user is written as the autosave.
    const auto target = folder.getChildFile (kind == onCloseWorkspace ? onCloseFileName
                                             : kind == userWorkspace  ? userFileName
                                                                      : autoSaveFileName);

    // The previous record is kept as an old save before its name is reused. If the move fails
    // nothing is written and that record stays in place; if the write below fails, its contents
    // are still in the old save.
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

    pruneOldWorkspaceSaves (folder, oldSaveStem + "*" + oldSaveExtension);
    return true;
}

void SampleBrowser::saveWorkspaceOnClose()
{
    // While the recovery question is unanswered no layout has been chosen. Writing an on-close
    // record then would make it newer than the autosave, and the next start would no longer offer
    // the recovery.
    if (workspaceChoiceMade)
        serialiseWorkspace (onCloseWorkspace);

    // An autosave landing after the on-close record would be the newer of the two, and the next
    // start would take this exit for a crash.
    stopTimer (autosaveTimerId);
}

//==============================================================================
bool SampleBrowser::compareByModificationTime (const juce::File& a, const juce::File& b)
{
    // Newest first. The comparison must stay strict, since std::stable_sort requires that equal
    // elements do not order before each other.
    return a.getLastModificationTime() > b.getLastModificationTime();
}

void SampleBrowser::pruneOldWorkspaceSaves (const juce::File& folder, const juce::String& pattern)
{
    // A cheap way out before listing and sorting: the count covers all files in the folder, so if
    // it is within the limit the old saves are too.
    if (folder.getNumberOfChildFiles (juce::File::findFiles) <= workspaceOldSavesKept)
        return;

    auto oldSaves = folder.findChildFiles (juce::File::findFiles, false, pattern);
    std::stable_sort (oldSaves.begin(), oldSaves.end(), compareByModificationTime);

    // The list is sorted newest first, so the last entry is the oldest. With 12 old saves, two are
    // deleted. An entry leaves the list even if its file could not be deleted, so the loop ends
    // either way.
    while (oldSaves.size() > workspaceOldSavesKept)
    {
        oldSaves.getLast().deleteFile();
        oldSaves.removeLast();
    }
}

//==============================================================================
void SampleBrowser::restoreWorkspace (const juce::File& file, bool withLoopEditor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    WorkspaceData workspace;

    // A record naming more pages than the stack can hold was not written by this browser: it is
    // damaged, and none of it is opened.
    const auto readable = workspace.readFromFile (file);

    if (readable && countWorkspacePages (workspace) <= ViewStack::maxTabs + 1)
    {
        viewStack.restoreWorkspacePages (workspace);
    }
    else if (file.exists())
    {
        // A missing file is not reported and simply restores no pages. For a damaged one the
        // record is emptied as well, so that its player state and session are not applied below.
        logWorkspaceProblem (Criticality::warning, "The saved workspace could not be read.", file);
        workspace = WorkspaceData();
    }

    // Without the loop editor the player keeps its current minimised state and session. With it, a
    // record lacking the player element yields an invalid tree, and the default of false shows the
    // player unminimised.
    if (withLoopEditor)
    {
        const auto player = workspace.getTree().getChildWithName (auditionPlayerDataType);
        auditionPlayer->setMinimised ((bool)player.getProperty (auditionPlayerMinimisedProperty, false));

        // A session that does not load leaves the current one as it was, and says nothing: the
        // user did not ask for it.
        const auto saved = workspace.getTree().getChildWithName (editorSessionType);

        if (auto* session = auditionPlayer->getEditorSession(); session != nullptr && saved.isValid())
            session->loadSessionFromTree (saved);
    }

    startWorkspaceAutosave();
}

void SampleBrowser::startWorkspaceAutosave()
{
    // From here on saveWorkspaceOnClose may write its record.
    workspaceChoiceMade = true;
    startTimer (autosaveTimerId, workspaceAutosaveIntervalMs());
}

// Passes on two flags, because closing the question differs from declining it: recover is true for
// the first button, and answered is false when no button was chosen. The safe pointer is checked
// before onAnswer runs, which protects callbacks that capture the browser directly.
void SampleBrowser::askToRecoverWorkspace (std::function<void (bool recover, bool answered)> onAnswer)
{
    // The answer comes later; the browser may be gone by then.
    juce::Component::SafePointer<SampleBrowser> safeThis (this);
    workspaceQuestionOpen = true;

    SvNotify::getInstance()->askYesNo (0, "Sonivault exited unexpectedly", "Recover last workspace?",
                                       [safeThis, onAnswer] (SvNotify::ButtonResult result)
                                       {
                                           if (safeThis == nullptr)
                                               return;

                                           safeThis->workspaceQuestionOpen = false;
                                           onAnswer (result == SvNotify::firstButton,
                                                     result != SvNotify::noButton);
                                       });
}

void SampleBrowser::loadWorkspace()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* userOptions = zel::getUserOptions();
    // Without user options the mode is empty and falls through to the last step of this method.
    const auto mode =
        userOptions != nullptr ? userOptions->getValue (SettingsKeys::show_layout_on_startup).toString() : juce::String();

    const auto folder = getWorkspaceFolder();
    const auto autoSave = folder.getChildFile (autoSaveFileName);
    const auto onClose = folder.getChildFile (onCloseFileName);
    const auto user = folder.getChildFile (userFileName);
    const auto crashed = lastRunEndedUnexpectedly (autoSave, onClose);

    if (mode == ShowLayoutOnStartup::user)
    {
        if (user.existsAsFile())
        {
            if (!crashed)
            {
                restoreWorkspace (user, true);
                return;
            }

            // Recovering opens the autosave and declining opens the user's layout. For a question
            // closed unanswered neither is opened.
            askToRecoverWorkspace (
                [this, autoSave, user] (bool recover, bool answered)
                {
                    if (answered)
                        restoreWorkspace (recover ? autoSave : user, true);
                    else
                        startWorkspaceAutosave(); // closed unanswered: keep saving all the same
                });
            return;
        }

        LogEvent ({}, Criticality::warning, "Could not find user defined Workspace. Please resave. ",
                  workspaceLogSource, __LINE__)
            .post();

        // Later starts will use the reload mode. This one carries on to the end of the method,
        // where the autosave is restored if there is one.
        if (userOptions != nullptr)
            userOptions->setValue (SettingsKeys::show_layout_on_startup, ShowLayoutOnStartup::reload);
    }
    else if (mode == ShowLayoutOnStartup::reload || mode == ShowLayoutOnStartup::reloadNoLoopEditor)
    {
        // After a crash these modes recover without asking, and the loop editor is restored even
        // under reloadNoLoopEditor.
        if (crashed)
            restoreWorkspace (autoSave, true);
        else
            restoreWorkspace (onClose, mode == ShowLayoutOnStartup::reload);

        return;
    }
    else if (mode == ShowLayoutOnStartup::simple)
    {
        if (!crashed)
        {
            startWorkspaceAutosave();
            return;
        }

        // Here declining and closing the question come to the same thing, an empty start, so the
        // second flag is ignored.
        askToRecoverWorkspace (
            [this, autoSave] (bool recover, bool)
            {
                if (recover)
                    restoreWorkspace (autoSave, true);
                else
                    startWorkspaceAutosave();
            });
        return;
    }

    // Any other mode, no mode, and "User" without its file.
    if (autoSave.existsAsFile())
        restoreWorkspace (autoSave, true);
    else
        startWorkspaceAutosave();
}
