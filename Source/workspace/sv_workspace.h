#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class AuditionPlayer;
class ViewStack;

//==============================================================================
/**
    The user's workspace: the open tabs, the audition player's minimised state and the loop
    editor session, written to and read from the files of "workspaceState" in the account data
    folder.

    Three files: the autosave, written every 15 s once the start-up choice has been made; the one
    written when the browser shuts down; and the layout the user recorded. The start-up choice
    (load()) reads "show_layout_on_startup" and, after an exit that wrote no closing file, may
    ask whether to recover the last workspace.

    The sample browser makes one over its view stack and audition player, which must outlive it.
    Message thread only.
*/
class Workspace : private juce::Timer
{
public:
    /** Which workspace file a save writes. */
    enum Kind
    {
        autoSave = 0, // every 15 s, once the start-up choice has been made
        onClose = 1,  // when the browser is shut down
        user = 2      // the layout the user recorded
    };

    Workspace (ViewStack& pages, AuditionPlayer& player);
    ~Workspace() override;

    /** The folder of the workspace files: "workspaceState" in the account data folder. */
    static juce::File getFolder();

    /** Writes the open tabs, the player's minimised state and the loop editor session into the
        file of that kind (an unknown kind writes the autosave). A file that is there already is
        first moved to the first free old save ("oldSave.svstate", "oldSave2.svstate" and so on),
        and after a successful write old saves beyond ten are deleted. A save slower than the
        slow-save threshold is logged with its duration.
        @returns true when the file was written
    */
    bool save (int kind);

    /** The start-up choice: restores one workspace file according to "show_layout_on_startup",
        asking "Recover last workspace?" when the last run did not end in an orderly way and the
        mode asks for it, and starts the autosave.
    */
    void load();

    /** Opens the tabs of a workspace file and, withLoopEditor, the player state it holds; then
        starts the autosave. A missing, damaged or oversized file opens nothing.
    */
    void restore (const juce::File& file, bool withLoopEditor);

    /** Writes onClose.svstate and stops the autosave; called before the browser is shut down.
        Nothing is written before the start-up choice was made, so a quit during the start-up
        never replaces the last workspace with the first pages alone.
    */
    void saveOnClose();

    /** True once the autosave runs. */
    bool isAutosaveRunning() const { return isTimerRunning(); }

    /** True while "Recover last workspace?" waits for its answer: the start-up opens no window
        over it.
    */
    bool isQuestionOpen() const noexcept { return questionOpen; }

    /** A save taking longer than this many milliseconds is logged (100 unless set). */
    void setSlowSaveThreshold (int milliseconds) noexcept { slowSaveMs = milliseconds; }

    /** While the folder holds more than ten files, deletes the oldest files matching the pattern
        (by modification time) until ten of them remain.
    */
    static void pruneOldSaves (const juce::File& folder, const juce::String& pattern);

    /** Orders newer files first. */
    static bool compareByModificationTime (const juce::File& a, const juce::File& b);

private:
    void timerCallback() override;
    void startAutosave();
    void askToRecover (std::function<void (bool recover, bool answered)> onAnswer);

    ViewStack& pages;
    AuditionPlayer& player;
    int slowSaveMs = 100;
    bool choiceMade = false;
    bool questionOpen = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Workspace)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Workspace)
};
