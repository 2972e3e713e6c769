#pragma once

#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorSession;
class LoopEditorComponent;

//==============================================================================
/**
    The loop editor's commands (category "EDITOR"): sessions, patterns, tools, reveal, the region
    commands of the active lane, "Reset to auto", "Clear track", zoom and the value-tree debugger.
    Registered once, in the registry table's order, with the editor's command manager; commands
    this registry does not have go on to the next target (the audition player's).

    "Save" and "Save pattern..." share Ctrl+S: the manager maps the key to the one registered
    first, "Save".

    Message thread only. The editor and the session must outlive the commands.
*/
class LoopEditorCommands : public ApplicationCommands
{
public:
    LoopEditorCommands (juce::ApplicationCommandManager& commandManager, LoopEditorComponent& editor,
                        EditorSession& session);
    ~LoopEditorCommands() override;

    //==============================================================================
    /** The command identifiers. */
    enum Ids
    {
        newSession = 90125,
        save = 90126,
        saveSessionAs = 90127,
        openSession = 90128,
        savePattern = 90110,
        resetToAuto = 90111,
        clearTrack = 90112,
        nextPattern = 90113,
        previousPattern = 90114,
        randomPattern = 90115,
        erase = 90116,
        split = 90117,
        duplicateRegion = 90109,
        reveal = 90130,
        cut = 5307,
        copy = 5308,
        paste = 5309,
        resetAutomation = 5313,
        resetSequence = 5314,
        zoomIn = 90120,
        zoomOut = 90121,
        zoomAll = 90122,
        zoomWaveform = 90123,
        showDebugger = 90124
    };

    /** Asks whether to save the session's unsaved changes before "New Session"; the answer is a
        SvFileBasedDocument::SaveResult. The session's own question by default.
    */
    std::function<int()> askToSaveChanges;

    /** Picks an integer in [0, count) for "Random pattern"; the process-wide generator by
        default.
    */
    std::function<int (int count)> pickRandom;

    /** Makes the window that shows a value tree ("Show debugger"); without one the command does
        nothing. The editor holds one window: a window opened before is deleted first.
    */
    std::function<std::unique_ptr<juce::Component> (const juce::ValueTree&)> makeDebuggerWindow;

    /** Stops playback and lets the player go of its current item after "New Session"; may be empty. */
    std::function<void()> releasePlayer;

    /** The debugger window last opened, or null. */
    juce::Component* getDebuggerWindow() const noexcept { return debuggerWindow.get(); }

    //==============================================================================
    void doOpenSession();
    void doSave (bool askForFile);
    void doNewSession();
    void loadAdjacentPattern (int delta);
    void loadRandomPattern();
    void doReveal();
    void doResetToAuto();
    void doClearTrack();
    void doShowDebugger();

private:
    LoopEditorComponent& editor;
    EditorSession& session;
    std::unique_ptr<juce::Component> debuggerWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorCommands)
};
