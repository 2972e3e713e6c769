/*
 * Maps command identifiers to callbacks that act on the loop editor, its session and the shown
 * track, and hands the whole map to the registry in the constructor. Each callback looks up the
 * current track or lane when it runs, so the commands need no notice when another track is shown.
 * The pattern commands ask the editor's PresetFolder for a path and load it into the track.
 * Commands that clear or reset open an undo transaction first, which keeps each of them a separate
 * undo step.
 */
#include "sv_loop_editor_commands.h"

#include "editor_track_selector.h"
#include "sv_loop_editor_component.h"

#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <zel/zel_app_options.h>

LoopEditorCommands::LoopEditorCommands (juce::ApplicationCommandManager& commandManager,
                                        LoopEditorComponent& editorToUse, EditorSession& sessionToUse)
    : ApplicationCommands (commandManager, getDefaultCategory (CommandOwner::loopEditor)),
      editor (editorToUse), session (sessionToUse)
{
    askToSaveChanges = [this] { return session.askToSaveChanges(); };
    pickRandom = [] (int count) { return juce::Random::getSystemRandom().nextInt (count); };

    // The region commands work on the active lane, and only while it shows a sequence.
    const auto onLane = [this] (void (RegionSequenceEditor::*operation)())
    {
        // The lane is chosen when the command runs, not here, so one callback serves both the main
        // and the effect lane.
        return [this, operation]
        {
            auto& lane = editor.getActiveLane();

            if (lane.getRegionSequence() != nullptr)
                (lane.*operation)();
        };
    };

    CommandCallbacks commandCallbacks{
        {openSession, [this] { doOpenSession(); }},
        {saveSessionAs, [this] { doSave (true); }},
        {save, [this] { doSave (false); }},
        {newSession, [this] { doNewSession(); }},
        {savePattern,
         [this]
         {
             if (auto* track = editor.getTrack())
                 track->saveAsInteractive();
         }},
        {nextPattern, [this] { loadAdjacentPattern (1); }},
        {previousPattern, [this] { loadAdjacentPattern (-1); }},
        {randomPattern, [this] { loadRandomPattern(); }},
        {reveal, [this] { doReveal(); }},
        {duplicateRegion, onLane (&RegionSequenceEditor::duplicate)},
        {resetAutomation, onLane (&RegionSequenceEditor::resetAutomation)},
        {resetSequence, onLane (&RegionSequenceEditor::resetRegionSequence)},
        {copy, onLane (&RegionSequenceEditor::copySelection)},
        {paste, onLane (&RegionSequenceEditor::paste)},
        {cut, onLane (&RegionSequenceEditor::cutSelection)},
        {erase, onLane (&RegionSequenceEditor::eraseSelection)},
        {split, onLane (&RegionSequenceEditor::split)},
        {resetToAuto, [this] { doResetToAuto(); }},
        {clearTrack, [this] { doClearTrack(); }},
        {zoomAll, [this] { editor.zoomAll(); }},
        {zoomWaveform, [this] { editor.toggleWaveformZoom(); }},
        {zoomIn, [this] { editor.zoomIn(); }},
        {zoomOut, [this] { editor.zoomOut(); }},
        {showDebugger, [this] { doShowDebugger(); }},
    };

    // The tool is captured by value because the loop variable is gone by the time a callback runs.
    for (auto tool : {LoopEditorComponent::dragToolCommand, LoopEditorComponent::splitToolCommand,
                      LoopEditorComponent::slipToolCommand, LoopEditorComponent::muteToolCommand,
                      LoopEditorComponent::reverseToolCommand, LoopEditorComponent::pitchToolCommand,
                      LoopEditorComponent::pencilToolCommand})
        commandCallbacks[tool] = [this, tool] { editor.selectTool (tool); };

    addOwnerCommands (*this, CommandOwner::loopEditor, commandCallbacks);
    setActive (newSession, true);
}

LoopEditorCommands::~LoopEditorCommands() = default;

//==============================================================================
void LoopEditorCommands::doOpenSession()
{
    // A successful open puts the file first in the recent list, writes the list and lets the
    // session choose the compact or the full editor.
    session.openSessionWithChooser();
}

void LoopEditorCommands::doSave (bool askForFile)
{
    // Both ways of saving give the same kind of result, so cancelling the file chooser and a
    // failed write alike skip the folder update below.
    const auto result = askForFile ? session.saveAsInteractive() : session.save (session.getFile(), true);

    // Only a session that was written has a folder worth offering next time.
    if (result == SvFileBasedDocument::savedOk)
        session.rememberSaveLocation();
}

void LoopEditorCommands::doNewSession()
{
    auto* options = session.getServices().options;

    // The question is put only when the option exists and is on; any answer other than savedOk
    // leaves the session untouched.
    if (options != nullptr && (bool) options->getValue ("show_confirmation_dialog_if_unsaved_session"))
        if (askToSaveChanges() != SvFileBasedDocument::savedOk)
            return;

    // The transaction must begin before clearSession(), or the clearing would join the previous
    // undo step.
    if (auto* undo = session.getUndoManager())
        undo->beginNewTransaction ("clear all tracks");

    session.clearSession();
    // A session left without tracks gives null here, which makes the editor show no track.
    editor.setTrack (session.getTrack (0));

    if (releasePlayer != nullptr)
        releasePlayer();
}

void LoopEditorCommands::loadAdjacentPattern (int delta)
{
    auto* track = editor.getTrack();

    if (track == nullptr)
        return;

    // A track without a file gives an empty path, and any pattern the folder then answers with is
    // loaded.
    const auto current = track->getFile().getFullPathName();
    const auto path = editor.getPatternFolder().getAdjacentPresetFile (current, delta);

    // Held at the first and the last pattern: the same one again changes nothing.
    if (path.isEmpty() || (current.isNotEmpty() && path == current))
        return;

    track->loadFromFile (juce::File (path));
}

void LoopEditorCommands::loadRandomPattern()
{
    auto* track = editor.getTrack();

    if (track == nullptr)
        return;

    auto& folder = editor.getPatternFolder();

    // An empty list may just mean that the folder was not read yet, so it is scanned once before
    // giving up.
    if (folder.getPresetFiles().empty())
        folder.rescan();

    // Item identifiers run from firstItemId up to, but not including, getNextId(). With five
    // patterns the count is 5, the pick is 0 to 4, and the last pick gives firstItemId + 4.
    const auto count = folder.getNextId() - PresetFolder::firstItemId;

    if (count <= 0)
        return;

    const auto path = folder.getPresetFile (PresetFolder::firstItemId + pickRandom (count));

    if (path.isNotEmpty())
        track->loadFromFile (juce::File (path));
}

void LoopEditorCommands::doReveal()
{
    auto* track = editor.getTrack();
    auto* bus = session.getServices().messageBus;

    if (track == nullptr || bus == nullptr)
        return;

    const auto record = session.getItemRecord (track);
    bus->post<EditorTrackSelector::RevealItemMessage> (std::make_pair (record.uuid, record.productId));
}

void LoopEditorCommands::doResetToAuto()
{
    auto* track = editor.getTrack();

    if (track == nullptr)
        return;

    // Without this the track would stay tied to its pattern file, and next or previous pattern
    // would step on from there.
    if (track->getFile() != juce::File())
        track->setFile ({});

    if (auto* undo = session.getUndoManager())
        undo->beginNewTransaction ("reset");

    track->resetTrack();

    // Resetting can itself mark the track as changed, so the flag is cleared after it, not before.
    if (track->hasChangedSinceSaved())
        track->setChangedFlag (false);

    setActive (resetToAuto, false);
}

void LoopEditorCommands::doClearTrack()
{
    auto* track = editor.getTrack();

    if (track == nullptr)
        return;

    // Its own undo step, as the track row's menu makes it.
    if (auto* undo = session.getUndoManager())
        undo->beginNewTransaction ("clear track");

    track->clearTrack();
}

void LoopEditorCommands::doShowDebugger()
{
    if (makeDebuggerWindow == nullptr)
        return;

    // The old window is deleted before the new one is made, so the two never exist together.
    debuggerWindow.reset();
    debuggerWindow = makeDebuggerWindow (session.getState());
}
