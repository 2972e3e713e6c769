// The effects dock on real tracks: slot layout, adding from a preset, deleting with its
// selection rule, selecting, dragging effects onto docks, undo, the shared preset menu and the
// dummy dock.

#include "effects_dock_test_support.h"

#include <common/sv_test_support.h>

#include <editor/effect_preset.h>
#include <editor_views/editor_preset_menu.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace
{
using docktest::addNamedEffect;
using docktest::effectNames;

// Shared ground for the dock tests: two tracks in one session with one undo manager, so a drop
// from one track's dock to the other's can be undone as a whole. GoogleTest builds a new fixture
// for each test, but a test that loops over cases keeps the same tracks and history and has to
// reset them itself.
struct DockFixture : public ::testing::Test
{
    DockFixture()
    {
        // The session and the services are handed addresses of members of this fixture. That holds
        // because they live equally long; a test that adds a track of its own to the session takes
        // it out again before deleting it.
        session.tracks = { &track, &otherTrack };
        services.undoManager = &session.undoManager;
        services.messageBus = &bus;
    }

    // The dock is 1200 wide so that three reverbs fit without scrolling: 3 * 274 plus three gaps
    // of 5 plus the 30 wide add column is 867. Pointer positions in the tests then need no view
    // offset. Docks are locals of the tests, so they go before the tracks, bus and editor they
    // refer to.
    std::unique_ptr<EffectsDock> makeDock (EditorTrack& t)
    {
        auto dock = std::make_unique<EffectsDock> (services, editor, t);
        dock->setSize (1200, 210);
        return dock;
    }

    /** Three reverbs A, B, C (each frame 274 wide) on the track, none of it undoable. */
    void addThreeReverbs()
    {
        for (auto* name : { "A", "B", "C" })
            addNamedEffect (track, "REVERB1", name);

        // Clearing the history here is what lets a test read canUndo() as "did the action under
        // test record anything", and lets a single undo() lead back exactly to A B C.
        session.undoManager.clearUndoHistory();
    }

    // Declaration order matters: the tracks are built with the session's address, so the session
    // comes before them and, as members are destroyed in reverse, goes after them.
    docktest::DockTestSession session;
    EditorTrack track { &session };
    EditorTrack otherTrack { &session };
    SimpleMessageManager bus;
    AppServices services;
    // Stands in for the loop editor and records what the dock tells it: the lane last shown, the
    // track of the region editor, and how often it was called. The tests compare editor.lane with
    // the dock's selection to see that the two stay in step.
    docktest::RecordingLoopEditor editor;
};

/** Counts bus messages of one number. */
struct DockMessageCounter : public SimpleMessageManager::Handler
{
    // Registers itself for one message number and unregisters in the destructor, since the bus is
    // a fixture member and outlives a counter declared inside a test.
    DockMessageCounter (SimpleMessageManager& b, int id) : bus (b) { bus.registerHandler (id, this); }
    ~DockMessageCounter() override { bus.removeHandler (this); }
    void handle (int, SimpleMessageManager::MessageBase*) override { ++count; }

    SimpleMessageManager& bus;
    int count = 0;
};

// Writes the text to <name>.preset in a folder under the temp directory, replacing a file of that
// name from an earlier run. The text is not checked, so broken presets can be written too. EXPECT
// is used instead of ASSERT because a fatal assertion cannot be used in a function that returns a
// value.
juce::File writeDockPreset (const juce::String& name, const juce::String& text)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dock-presets");
    EXPECT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name + ".preset");
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// The whole effects state as text. Comparing it before an action and after its undo catches a
// changed property or order that a comparison of the names alone would miss.
juce::String effectsXml (EditorTrack& track)
{
    return track.getEffectsState().toXmlString();
}
} // namespace

//==============================================================================
TEST_F (DockFixture, EmptyDockShowsOnlyTheCentredAddButton)
{
    auto dock = makeDock (track);

    EXPECT_EQ (dock->getNumSlots(), 0);
    EXPECT_TRUE (dock->getAlsoAddButton().isVisible());
    EXPECT_FALSE (dock->getAddButton().isVisible());
    // Centred in 1200 x 210: (1200 - 140) / 2 = 530 and (210 - 30) / 2 = 90.
    EXPECT_EQ (dock->getAlsoAddButton().getBounds(), juce::Rectangle<int> (530, 90, 140, 30));
    // With no slots the content is still as wide as the add column, although that button is hidden
    // in favour of the centred one.
    EXPECT_EQ (dock->getContent().getWidth(), 30);
    EXPECT_EQ (dock->getSelectedIndex(), -1);
}

TEST_F (DockFixture, SlotsSitSideBySideAtTheirFramesWidths)
{
    addNamedEffect (track, "Eq", "E");
    addNamedEffect (track, "REVERB1", "R");
    auto dock = makeDock (track);

    ASSERT_EQ (dock->getNumSlots(), 2);
    EXPECT_EQ (dock->getSlot (0)->getBounds(), juce::Rectangle<int> (0, 0, 406, 195));
    // The second slot starts after the first frame and a gap of 5: 406 + 5 = 411. The add column
    // follows by the same rule at 411 + 274 + 5 = 690 and ends the content at 720. The height of
    // 195 is the viewport's 210 less its 15 pixel scroll bar.
    EXPECT_EQ (dock->getSlot (1)->getBounds(), juce::Rectangle<int> (411, 0, 274, 195));
    EXPECT_EQ (dock->getAddButton().getBounds(), juce::Rectangle<int> (690, 0, 30, 195));
    // The position is dropped before comparing because a viewport scrolls by moving its content
    // component; the size is what the layout decides.
    EXPECT_EQ (dock->getContent().getBounds().withPosition (0, 0), juce::Rectangle<int> (0, 0, 720, 195));
    EXPECT_TRUE (dock->getAddButton().isVisible());
    EXPECT_EQ (dock->getAddButton().getParentComponent(), &dock->getContent());
    EXPECT_FALSE (dock->getAlsoAddButton().isVisible());

    // The viewport: 5 pixels in, 210 high with its 15-pixel bar; the hide button at the right end.
    EXPECT_EQ (dock->getViewport().getY(), 4);
    EXPECT_EQ (dock->getViewport().getX(), 5);
    EXPECT_EQ (dock->getViewport().getHeight(), 210);
    EXPECT_EQ (dock->getViewport().getScrollBarThickness(), 15);
    EXPECT_TRUE (dock->getViewport().isHorizontalScrollBarShown());
    EXPECT_FALSE (dock->getViewport().isVerticalScrollBarShown());
    // The hide button keeps 5 pixels from the right edge of the 1200 wide dock, and the viewport
    // must end before the button begins so that frames never slide beneath it.
    EXPECT_EQ (dock->getHideButton().getRight(), 1195);
    EXPECT_LE (dock->getViewport().getRight(), dock->getHideButton().getX());
    EXPECT_EQ (dock->getHideButton().getTooltip(), "Hide the effects dock.  Click FX EDIT to reopen it.");
    EXPECT_EQ (dock->getAddButton().getTooltip(), "Add an effect to the loop editor track");
}

TEST_F (DockFixture, AddingFromAPresetIsOneUndoStepAndSelectsTheNewEffect)
{
    addNamedEffect (track, "REVERB1", "A");
    // The reverb is set-up, not part of the step under test. Without this the last canUndo() check
    // could not tell whether adding took one step or several.
    session.undoManager.clearUndoHistory();
    auto dock = makeDock (track);

    // The root type of the preset names the effect to create, and the marker is an arbitrary
    // property that shows the preset's state reaches the new effect. The preset name comes from
    // the file name without its extension, not from the XML.
    juce::ValueTree preset ("Eq");
    preset.setProperty ("marker", 3, nullptr);
    const auto file = writeDockPreset ("Bright Air", preset.toXmlString());
    dock->addEffectFromPreset (file);

    ASSERT_EQ (track.getNumEffects(), 2);
    auto* added = track.getEffectEntry (1)->getEffect();
    EXPECT_EQ (added->getType().toString(), "Eq");
    EXPECT_EQ (added->getPresetName(), "Bright Air");
    EXPECT_EQ (added->getPresetFile(), file.getFullPathName());
    EXPECT_EQ ((int) added->getState()["marker"], 3);
    EXPECT_EQ (dock->getSelectedIndex(), 1);
    // Adding selects the new effect, and selecting also shows its lane in the loop editor; both
    // must point at the entry that was just appended.
    EXPECT_EQ (editor.lane, track.getEffectEntry (1));
    ASSERT_EQ (dock->getNumSlots(), 2);
    EXPECT_TRUE (dock->getSlot (1)->isSelected());
    EXPECT_FALSE (dock->getSlot (0)->isSelected());
    EXPECT_EQ (dock->getSlot (1)->getTitle(), "Bright Air");
    EXPECT_EQ (session.undoManager.getUndoDescription(), "add effect");

    // One undo has to take back the effect together with its preset name, file and state. The dock
    // follows the track's change by itself: nothing here asks it to rebuild or to clear the
    // selection.
    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_EQ (effectNames (track), "A");
    EXPECT_EQ (dock->getNumSlots(), 1);
    EXPECT_EQ (dock->getSelectedIndex(), -1); // the selected effect went with the undo
    EXPECT_EQ (editor.lane, nullptr);
    EXPECT_FALSE (session.undoManager.canUndo());
}

TEST_F (DockFixture, AFileThatYieldsNoEffectAddsNothing)
{
    auto dock = makeDock (track);

    // Three ways to fail: XML that breaks off inside its tag, a file without text, and a path that
    // does not exist. None may leave an effect, nor an empty undo step that would make the user's
    // next undo appear to do nothing.
    for (const auto& file : { writeDockPreset ("Broken", "<Eq marker=\"1\""), writeDockPreset ("Empty", {}),
                              juce::File ("/no/such/folder/Missing.preset") })
    {
        dock->addEffectFromPreset (file);
        EXPECT_EQ (track.getNumEffects(), 0) << file.getFullPathName();
    }

    EXPECT_FALSE (session.undoManager.canUndo());
    EXPECT_TRUE (dock->getAlsoAddButton().isVisible());
}

TEST_F (DockFixture, DeletingFollowsTheSelectionRule)
{
    struct Case
    {
        // Indices before the deletion, and the selection expected after it. If the deleted index
        // is at or before the selected one, the selection moves down by one but not below 0;
        // otherwise it stays. With 2 selected and 0 deleted, C moves from index 2 to 1 and stays
        // selected.
        int selected, deleted;
        const char* remaining;
        int selectedAfter;
    };

    const Case cases[] = {
        { 1, 1, "A C", 0 }, // the selected second effect: the first is selected
        { 0, 0, "B C", 0 }, // the first while it is selected: index 0 stays
        { 2, 0, "B C", 1 },
        { 0, 2, "A B", 0 },
        { 2, 2, "A B", 1 },
        { -1, 1, "A C", -1 }, // nothing selected stays so
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + " " + juce::String (c.deleted));
        // The cases share one track, so each starts by emptying it and adding A, B and C again;
        // addThreeReverbs() then also wipes the undo history left by the case before.
        track.clearEffects();
        addThreeReverbs();
        const auto before = effectsXml (track);
        auto dock = makeDock (track);
        dock->selectEffectEntry (track.getEffectEntry (c.selected));

        dock->removeEffectRequested (track.getEffectEntry (c.deleted)->getEffect());

        EXPECT_EQ (effectNames (track), c.remaining);
        EXPECT_EQ (dock->getSelectedIndex(), c.selectedAfter);
        // A selection of -1 must go with no lane at all. Otherwise the editor must show the entry
        // now at that index, which is not always the entry that was selected before.
        EXPECT_EQ (editor.lane, c.selectedAfter >= 0 ? track.getEffectEntry (c.selectedAfter) : nullptr);
        ASSERT_EQ (dock->getNumSlots(), 2);

        // For an expected selection of -1 no i matches, so this also checks that neither frame is
        // drawn as selected.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (dock->getSlot (i)->isSelected(), i == c.selectedAfter);

        EXPECT_EQ (session.undoManager.getUndoDescription(), "delete effect");
        // The undo brings the effect back at its old place with its old state, and the dock
        // rebuilds to three slots. The selection after the undo is not part of this rule and is
        // left unchecked.
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (effectsXml (track), before);
        EXPECT_EQ (dock->getNumSlots(), 3);
    }
}

TEST_F (DockFixture, RemovalOfAnUnknownEffectDoesNothing)
{
    addThreeReverbs();
    auto dock = makeDock (track);
    // A live effect of the same type, but on the other track. The dock must look for it among its
    // own track's entries and find nothing; going by type or name would delete the wrong one.
    auto* foreign = addNamedEffect (otherTrack, "REVERB1", "X");
    // Adding X may have recorded a step, so the history is cleared to let canUndo() speak for the
    // two removal requests alone.
    session.undoManager.clearUndoHistory();

    dock->removeEffectRequested (foreign);
    dock->removeEffectRequested (nullptr);

    EXPECT_EQ (effectNames (track), "A B C");
    EXPECT_FALSE (session.undoManager.canUndo());
}

TEST_F (DockFixture, DeleteKeyAndCloseButtonOfAFrameRemoveItsEffect)
{
    addThreeReverbs();
    auto dock = makeDock (track);

    // The frame is deleted by the rebuild while it is still telling its listeners.
    juce::Component::SafePointer<EffectEditorContainer> second (dock->getSlot (1));
    // The key handler must still return true although the frame it belongs to is deleted during
    // the call. The code after the listeners have been told may therefore not touch the frame's
    // members.
    EXPECT_TRUE (second->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (effectNames (track), "A C");

    // The slots were rebuilt after the key press, so slot 0 is now the new frame of A, beside C.
    // triggerClick() works through a posted message, so the effect goes only once the pending
    // messages are delivered.
    dock->getSlot (0)->getCloseButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (effectNames (track), "C");
}

TEST_F (DockFixture, ClickingAFrameSelectsItsEffect)
{
    addThreeReverbs();
    auto dock = makeDock (track);

    // Calls the listener method directly, as a clicked frame would. It gets an effect, and the
    // dock has to find the entry that holds it before it can select the slot and show the lane.
    dock->effectClicked (track.getEffectEntry (2)->getEffect());
    EXPECT_EQ (dock->getSelectedIndex(), 2);
    EXPECT_EQ (editor.lane, track.getEffectEntry (2));
    EXPECT_TRUE (dock->getSlot (2)->isSelected());
    EXPECT_FALSE (dock->getSlot (0)->isSelected());

    // A null entry is the way to select nothing: the index, the frame's mark and the editor's lane
    // are all cleared together.
    dock->selectEffectEntry (nullptr);
    EXPECT_EQ (dock->getSelectedIndex(), -1);
    EXPECT_EQ (editor.lane, nullptr);
    EXPECT_FALSE (dock->getSlot (2)->isSelected());

    // An entry of another track is no entry of this dock.
    addNamedEffect (otherTrack, "REVERB1", "X");
    dock->selectEffectEntry (otherTrack.getEffectEntry (0));
    EXPECT_EQ (dock->getSelectedIndex(), -1);
    EXPECT_EQ (editor.lane, nullptr);
}

//==============================================================================
TEST_F (DockFixture, DropsMoveOrCopyAndEachUndoesAsOneStep)
{
    // One drop with the order it must leave. The insertion index is that of the first frame whose
    // middle lies right of the pointer, or the end if there is none. Dragging A (slot 0) to x =
    // 500 passes the middles 137 and 416 but not 695, so A goes in front of C: "B A C".
    struct Case
    {
        const char* what;
        int draggedSlot;
        int pointerX; // dock pixels; frames at 0, 279 and 558, 274 wide (middles 137, 416, 695)
        bool alt;
        const char* after;
    };

    const Case cases[] = {
        { "left of the first middle", 2, 136, false, "C A B" },
        { "on the first middle", 2, 137, false, "A C B" },
        { "right of the last middle", 0, 700, false, "B C A" },
        { "past every frame", 1, 1100, false, "A C B" },
        { "onto its own place", 1, 300, false, "A B C" },
        { "within the dock", 0, 500, false, "B A C" },
        { "Alt copies", 0, 1100, true, "A B C A" },
        { "Alt copies in front", 2, 10, true, "C A B C" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        track.clearEffects();
        addThreeReverbs();
        const auto before = effectsXml (track);
        auto dock = makeDock (track);

        // Held weakly because the drop rebuilds the slots and deletes the dragged frame; a plain
        // pointer could not be checked afterwards.
        juce::Component::SafePointer<EffectEditorContainer> dragged (dock->getSlot (c.draggedSlot));
        const juce::DragAndDropTarget::SourceDetails details ("effect", dragged.getComponent(), { c.pointerX, 100 });
        dock->itemDragMove (details);
        EXPECT_TRUE (dock->isDragOver());

        // Alt is set only after the drag move, so it is the keys held at the moment of the drop
        // that decide between copy and move. The modifiers are a global of JUCE and are put back
        // right after the drop; otherwise Alt would turn the moves that follow into copies.
        juce::ModifierKeys::currentModifiers = c.alt ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        dock->itemDropped (details);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

        EXPECT_EQ (effectNames (track), c.after);
        EXPECT_FALSE (dock->isDragOver());
        EXPECT_EQ (dock->getNumSlots(), track.getNumEffects());

        // The copy is selected and its lane shown; a moved frame was rebuilt away.
        ASSERT_GE (dock->getSelectedIndex(), 0);
        EXPECT_EQ (editor.lane, track.getEffectEntry (dock->getSelectedIndex()));
        // The preset name tells which effect is selected whatever its new index: slot 2 gives 'A'
        // + 2, "C". In "A B C A" the name alone would fit either A, and the frames and index are
        // rebuilt in any case.
        EXPECT_EQ (track.getEffectEntry (dock->getSelectedIndex())->getEffect()->getPresetName(),
                   juce::String::charToString ((juce::juce_wchar) ('A' + c.draggedSlot)));
        EXPECT_EQ (dragged.getComponent(), nullptr);

        // One step of its own, and undoing it gives back exactly the state before.
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (effectsXml (track), before);
        EXPECT_EQ (effectNames (track), "A B C");
        // A move both inserts and removes. If these were two steps, one undo would leave something
        // behind here and the history would not be empty.
        EXPECT_FALSE (session.undoManager.canUndo());
    }
}

TEST_F (DockFixture, DropFromAnotherTracksDockMovesOrCopiesBetweenTracks)
{
    addThreeReverbs();
    addNamedEffect (otherTrack, "PANNER", "P");
    session.undoManager.clearUndoHistory();
    const auto before = effectsXml (track);
    // Both tracks are recorded because a move between docks changes both, and a single undo must
    // restore the two together.
    const auto otherBefore = effectsXml (otherTrack);

    auto dock = makeDock (track);
    auto otherDock = makeDock (otherTrack);

    // B moves from the first track to the front of the second.
    const juce::DragAndDropTarget::SourceDetails moveB ("effect", dock->getSlot (1), { 3, 100 });
    // The receiving dock gets the drop without a drag move before it, so it has to work out the
    // position from the drop itself: x = 3 lies left of the middle of P, which gives the front.
    // The dock the effect came from must drop its slot as well.
    otherDock->itemDropped (moveB);
    EXPECT_EQ (effectNames (track), "A C");
    EXPECT_EQ (effectNames (otherTrack), "B P");
    EXPECT_EQ (otherDock->getSelectedIndex(), 0);
    EXPECT_EQ (dock->getNumSlots(), 2);

    // The copy's lane lies on its new track.
    auto* moved = otherTrack.getEffectEntry (0);
    EXPECT_EQ (moved->getTrack(), &otherTrack);
    // The moved effect must record its later edits in the session's undo manager, or changes made
    // after the move could not be undone.
    EXPECT_EQ (moved->getEffect()->getUndoManager(), &session.undoManager);

    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_EQ (effectsXml (track), before);
    EXPECT_EQ (effectsXml (otherTrack), otherBefore);

    // With Alt, the first track keeps it.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // The frame is fetched anew, since the undo rebuilt the slots and earlier frame pointers are
    // dead. The pointer at 1000 lies past P, so C is appended.
    otherDock->itemDropped ({ "effect", dock->getSlot (2), { 1000, 100 } });
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (effectNames (track), "A B C");
    EXPECT_EQ (effectNames (otherTrack), "P C");
}

TEST_F (DockFixture, DropIsNotMergedIntoThePreviousStep)
{
    addThreeReverbs();
    auto dock = makeDock (track);

    // An edit just before the drop, in a transaction that is still open.
    session.undoManager.beginNewTransaction ("volume");
    // The volume edit stays in the open transaction. A drop that did not begin its own transaction
    // would join it, and the undo below would take back the volume as well as the drop.
    track.setVolume (-12.0);
    const auto before = effectsXml (track);

    dock->itemDropped ({ "effect", dock->getSlot (0), { 1000, 100 } });
    ASSERT_EQ (effectNames (track), "B C A");

    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_EQ (effectsXml (track), before);
    EXPECT_DOUBLE_EQ (track.getVolume(), -12.0);
}

TEST_F (DockFixture, ForeignOrEmptyDragsChangeNothing)
{
    addThreeReverbs();
    auto dock = makeDock (track);
    juce::Label notAnEffect;

    // The description decides whether the dock takes part in a drag. The same valid frame is used
    // in the three calls, so that nothing else can cause the difference.
    EXPECT_TRUE (dock->isInterestedInDragSource ({ "effect", dock->getSlot (0), {} }));
    EXPECT_FALSE (dock->isInterestedInDragSource ({ "tab", dock->getSlot (0), {} }));
    EXPECT_FALSE (dock->isInterestedInDragSource ({ "", dock->getSlot (0), {} }));

    // The drop handlers are called without asking isInterestedInDragSource() first, so they have
    // to check the description and the type of the source component themselves.
    dock->itemDropped ({ "tab", dock->getSlot (0), { 1000, 100 } });
    dock->itemDragMove ({ "effect", &notAnEffect, { 10, 100 } });
    dock->itemDropped ({ "effect", &notAnEffect, { 10, 100 } });
    EXPECT_FALSE (dock->isDragOver());

    // A frame whose effect is gone.
    addNamedEffect (otherTrack, "REVERB1", "X");
    EffectEditorContainer orphan (otherTrack, *otherTrack.getEffectEntry (0)->getEffect());
    // The frame still exists but its effect has left the track, as when an effect is removed
    // during a drag. The drop must notice that the track has no such entry any more and must not
    // insert a copy. The history is then cleared, so a step found at the end could come only from
    // the drop.
    otherTrack.removeEffectStateAt (0);
    session.undoManager.clearUndoHistory();
    dock->itemDropped ({ "effect", &orphan, { 10, 100 } });

    EXPECT_EQ (effectNames (track), "A B C");
    EXPECT_FALSE (session.undoManager.canUndo());
}

TEST_F (DockFixture, DropMarkerFollowsThePointerAndTheViewPosition)
{
    addThreeReverbs();
    auto dock = makeDock (track);

    struct Case
    {
        int x, index;
    };

    // The marker changes exactly on a middle: 136 is left of 137 and gives 0, while 137 itself
    // already gives 1. At 695, the last middle, the index becomes -1, which stands for "after the
    // last frame".
    for (auto c : { Case { 0, 0 }, Case { 136, 0 }, Case { 137, 1 }, Case { 694, 2 }, Case { 695, -1 } })
    {
        dock->itemDragMove ({ "effect", dock->getSlot (0), { c.x, 100 } });
        EXPECT_EQ (dock->getDropIndex(), c.index) << c.x;
    }

    // Scrolled 300 pixels: the same pointer lies over later frames.
    dock->setSize (400, 210);
    dock->getViewport().setViewPosition (300, 0);
    // Confirms that the viewport accepted the position. It would be limited if the content did not
    // reach far enough, and the indices below would then be wrong for another reason.
    ASSERT_EQ (dock->getViewport().getViewPositionX(), 300);
    // Pointer plus view position gives the place in the content: 0 + 300 lies between the middles
    // 137 and 416, so index 1; 200 + 300 lies between 416 and 695, so index 2.
    EXPECT_EQ (dock->getInsertionIndex (0), 1);
    EXPECT_EQ (dock->getInsertionIndex (200), 2);

    dock->itemDragExit ({ "effect", dock->getSlot (0), {} });
    EXPECT_FALSE (dock->isDragOver());

    // The view position outlives a rebuild.
    addNamedEffect (track, "REVERB1", "D");
    EXPECT_EQ (dock->getViewport().getViewPositionX(), 300);
}

//==============================================================================
TEST_F (DockFixture, HideButtonAndDummyDockHideTheDockArea)
{
    // The hide button and the dummy dock must send the same message number, so one counter serves
    // both and reaches 2.
    DockMessageCounter hides (bus, 36);
    auto dock = makeDock (track);

    // The click is posted rather than carried out at once, hence the delivery before counting.
    dock->getHideButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (hides.count, 1);

    DummyEffectsDock dummy (services);
    EXPECT_EQ (dummy.getName(), "dummyDock");
    const auto now = juce::Time::getCurrentTime();
    // A mouse release built by hand at the origin, with one click and no drag, is enough to make
    // the dummy dock ask to be hidden.
    dummy.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &dummy, &dummy, now, {}, now, 1, false));
    svtest::deliverPendingMessages();
    EXPECT_EQ (hides.count, 2);
}

TEST_F (DockFixture, DestroyedDockClearsTheRegionEditor)
{
    auto dock = makeDock (track);
    // Building a dock must leave the region editor alone; the single call comes from the
    // destructor and passes no track.
    EXPECT_EQ (editor.regionEditorCalls, 0);
    dock.reset();
    EXPECT_EQ (editor.regionEditorCalls, 1);
    EXPECT_EQ (editor.regionEditorTrack, nullptr);
}

TEST_F (DockFixture, TheDockAndItsTrackMayGoInEitherOrder)
{
    // The window's dock area shares the dock, so the session and its tracks may go first.
    auto doomedSession = std::make_unique<docktest::DockTestSession>();
    // The track holds the session's address, so it is reset before the session below. This session
    // has an undo manager of its own; the checks of session.undoManager concern the other tracks.
    auto doomed = std::make_unique<EditorTrack> (doomedSession.get());
    doomedSession->tracks = { doomed.get() };
    addNamedEffect (*doomed, "Eq", "E");
    addNamedEffect (*doomed, "REVERB1", "R");
    addNamedEffect (track, "PANNER", "P");
    session.undoManager.clearUndoHistory();

    // A second dock on a living track supplies a real frame and a real effect, so the orphaned
    // dock refuses them for want of a track and not because the source is bad.
    auto other = makeDock (track);
    auto dock = makeDock (*doomed);
    dock->selectEffectEntry (doomed->getEffectEntry (1));
    ASSERT_EQ (dock->getNumSlots(), 2);
    ASSERT_EQ (editor.lane, doomed->getEffectEntry (1));

    // The session closed first: the dock lets go of the track and of its frames as they go.
    doomed.reset();
    doomedSession.reset();
    EXPECT_EQ (dock->getTrack(), nullptr);
    EXPECT_EQ (dock->getNumSlots(), 0);
    EXPECT_EQ (dock->getSelectedIndex(), -1);
    EXPECT_EQ (editor.lane, nullptr) << "no lane of a deleted effect stays shown";
    EXPECT_FALSE (dock->getAddButton().isVisible());
    EXPECT_FALSE (dock->getAlsoAddButton().isVisible());

    // From then on the orphaned dock adds, takes and removes nothing.
    dock->addEffectFromPreset (writeDockPreset ("Late", juce::ValueTree ("Eq").toXmlString()));
    ASSERT_EQ (other->getNumSlots(), 1);
    const juce::DragAndDropTarget::SourceDetails dragged (juce::var ("effect"), other->getSlot (0), {});
    EXPECT_FALSE (dock->isInterestedInDragSource (dragged));
    // The drop is asked for directly, at the end (-1) and as a copy, past the check made for a
    // drag. It must report false and change neither track.
    EXPECT_FALSE (dock->dropEffect (*other->getSlot (0), -1, true));
    dock->removeEffectRequested (track.getEffectEntry (0)->getEffect());
    // A late change notice, for a track that is not the dock's, must not make it build slots
    // again.
    dock->effectsChanged (track);
    EXPECT_EQ (effectNames (track), "P");
    EXPECT_EQ (dock->getNumSlots(), 0);
    EXPECT_FALSE (session.undoManager.canUndo());

    // Closed afterwards, it touches nothing that is gone (the address sanitizer build checks it).
    dock.reset();
    EXPECT_EQ (editor.regionEditorTrack, nullptr);

    // The dock closed first: the track changes and goes without it.
    auto kept = std::make_unique<EditorTrack> (&session);
    session.tracks.push_back (kept.get());
    addNamedEffect (*kept, "Eq", "K");
    dock = makeDock (*kept);
    ASSERT_EQ (dock->getNumSlots(), 1);
    dock.reset();
    // Taken after the dock is gone, so that a lane call made while closing is not counted. A
    // listener left registered on the track would show up as a further call, or as a use of the
    // deleted dock.
    const auto laneCalls = editor.laneCalls;
    addNamedEffect (*kept, "REVERB1", "L");
    // The session's list is shortened before the track is deleted, so it keeps no address of a
    // dead track.
    session.tracks.pop_back();
    kept.reset();
    EXPECT_EQ (editor.laneCalls, laneCalls) << "a closed dock hears nothing more";
}

//==============================================================================
TEST (EditorPresetMenuSharing, HandlesShareOneMenuWhileAnyIsHeld)
{
    // The count covers the whole process, and a handle may already be held elsewhere, so the
    // checks are made relative to this number.
    const auto usersBefore = EditorPresetMenu::getNumUsers();
    // A weak reference does not count as a user, so it can watch the menu without keeping it
    // alive.
    juce::WeakReference<EditorPresetMenu> first;

    {
        EditorPresetMenu::Handle a;
        EditorPresetMenu::Handle b;
        EXPECT_EQ (a.get(), b.get());
        EXPECT_EQ (EditorPresetMenu::getNumUsers(), usersBefore + 2);
        first = a.get();
    }

    EXPECT_EQ (EditorPresetMenu::getNumUsers(), usersBefore);

    // If another handle was held before the test, the menu rightly lives on, and nothing can be
    // said about its deletion.
    if (usersBefore == 0)
    {
        EXPECT_EQ (first.get(), nullptr); // the last handle deleted it
    }
}

TEST (EditorPresetMenuResults, RefreshRescansAndOnlyExistingPresetsAreChosen)
{
    EditorPresetMenu::Handle menu;
    const auto root = getUserEffectPresetRoot().getChildFile ("Reverb");
    ASSERT_TRUE (root.createDirectory());
    const auto kept = root.getChildFile ("Kept.preset");
    const auto vanishing = root.getChildFile ("Vanishing.preset");
    ASSERT_TRUE (kept.replaceWithText ("<REVERB1/>"));
    ASSERT_TRUE (vanishing.replaceWithText ("<REVERB1/>"));

    // The files were written after the menu may have scanned its folders, so the refresh is what
    // makes them known. It runs without a callback because refreshing chooses no file.
    menu->handleMenuResult (EditorPresetMenu::refreshItemId, nullptr);

    // Item ids are given out by the scan, so they are looked up by path. 0 means "not found" and
    // fails the checks against firstItemId.
    int keptId = 0, vanishingId = 0;

    for (const auto& [id, path] : menu->getFolder().getPresetFiles())
    {
        if (path == kept.getFullPathName())
            keptId = id;
        if (path == vanishing.getFullPathName())
            vanishingId = id;
    }

    ASSERT_GE (keptId, PresetFolder::firstItemId);
    ASSERT_GE (vanishingId, PresetFolder::firstItemId);

    std::vector<juce::File> chosen;
    const auto record = [&chosen] (const juce::File& f) { chosen.push_back (f); };

    // Deleted after the scan, so its id still leads to a path. The menu has to look for the file
    // at the moment of choice and not rely on its list.
    ASSERT_TRUE (vanishing.deleteFile());
    menu->handleMenuResult (vanishingId, record);
    // 0 is what a JUCE popup menu returns when it is dismissed without a choice. Neither that nor
    // a refresh may reach the callback.
    menu->handleMenuResult (0, record);
    menu->handleMenuResult (EditorPresetMenu::refreshItemId, record);
    EXPECT_TRUE (chosen.empty());

    menu->handleMenuResult (keptId, record);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0], kept);

    // The menu ends with a separator and "Refresh".
    const auto popup = menu->buildMenu();
    // The iterator also goes into the sub-menus, in menu order, so the values kept when the loop
    // ends belong to the final item of the menu.
    juce::PopupMenu::MenuItemIterator items (popup, true);
    juce::String last;
    int lastId = 0;

    while (items.next())
    {
        last = items.getItem().text;
        lastId = items.getItem().itemID;
    }

    EXPECT_EQ (last, "Refresh");
    EXPECT_EQ (lastId, 1);
    // Removes the preset folder made above, so that later scans do not find Kept.preset.
    root.deleteRecursively();
}
