// The region lane: time conversions, which regions it shows for a view, how it hands mouse
// gestures to the tools and switches them, the wheel, the context menu, keys and what it draws
// over its regions.

#include <common/sv_test_support.h>

#include "region_lane_test_support.h"
#include "track_selector_fixture.h"

#include <editor/editor_effect_region.h>
#include <editor/editor_session_test_support.h>
#include <editor_views/sv_loop_editor_component.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lanetest::leftButton;
using lanetest::makeMouseEvent;
using lanetest::rightButton;

/** Records what the lane hands it; an optional action runs at each press, drag or release. */
class RecordingTool : public ToolOperations
{
public:
    explicit RecordingTool (juce::MouseCursor c) : cursor (std::move (c)) {}

    void mouseDown (const juce::MouseEvent&) override { record ("down", onDown); }
    void mouseDrag (const juce::MouseEvent&) override { record ("drag", onDrag); }
    void mouseUp (const juce::MouseEvent&) override { record ("up", nullptr); }
    void mouseMove (const juce::MouseEvent&) override { record ("move", nullptr); }
    void mouseExit (const juce::MouseEvent&) override { record ("exit", nullptr); }
    void mouseDoubleClick (const juce::MouseEvent&) override { record ("double", nullptr); }
    juce::MouseCursor getMouseCursor() override { return cursor; }

    std::vector<std::string> calls;
    std::function<void()> onDown, onDrag;

private:
    void record (const char* name, const std::function<void()>& action)
    {
        calls.push_back (name);

        if (action)
            action();
    }

    juce::MouseCursor cursor;
};

/** Registers the lane's menu commands under their names and records what is invoked. */
class LaneCommandTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const auto& c : names)
            ids.add (c.first);
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        for (const auto& c : names)
            if (c.first == id)
                info.setInfo (c.second, {}, "EDITOR", enabled ? 0 : juce::ApplicationCommandInfo::isDisabled);
    }

    bool perform (const InvocationInfo& info) override
    {
        performed.push_back (info.commandID);
        return true;
    }

    const std::vector<std::pair<int, const char*>> names{
        {5307, "Cut"},         {5308, "Copy"},   {5309, "Paste"},  {5313, "Reset automation"},
        {5314, "Reset sequence"}, {90109, "Duplicate region"}, {90116, "Erase"}, {90117, "Split"}, {90130, "Reveal"}};
    bool enabled = true;
    std::vector<int> performed;
};

std::vector<std::string> describeLaneMenu (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        lines.push_back (it.getItem().isSeparator ? "---" : it.getItem().text.toStdString());

    return lines;
}

/** A lane 400 x 80 pixels over a view of 0 ... 4 s (8 beats at 120 bpm) of 0 ... 20 s. */
struct LaneFixture : public ::testing::Test
{
    LaneFixture()
    {
        view.setRangeEnd (20.0);
        view.setVisibleRange (0.0, 4.0);
        lane = std::make_unique<RegionSequenceEditor> (owner, view, cursors);
        lane->setBounds (0, 0, 400, 80);

        auto drag = std::make_unique<RecordingTool> (juce::MouseCursor::DraggingHandCursor);
        auto split = std::make_unique<RecordingTool> (juce::MouseCursor::CrosshairCursor);
        dragTool = drag.get();
        splitTool = split.get();
        lane->setToolOperation (RegionSequenceEditor::dragToolId, std::move (drag));
        lane->setToolOperation (RegionSequenceEditor::splitToolId, std::move (split));
    }

    ~LaneFixture() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        lane.reset();
    }

    AudioRegion& add (double position, double length)
    {
        return lanetest::addAudioRegion (sequence, session, position, length);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        lane->mouseDown (makeMouseEvent (*lane, at, mods, at));
    }

    void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        lane->mouseUp (makeMouseEvent (*lane, at, mods, at));
    }

    void move (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        lane->mouseMove (makeMouseEvent (*lane, at, mods, at));
    }

    lanetest::QuietRegionSession session;
    lanetest::TestLaneOwner owner{&session.undoManager};
    RegionSequence sequence{nullptr, &session.undoManager};
    zel::DataViewController view;
    zel::DataViewCursors cursors{view};
    std::unique_ptr<RegionSequenceEditor> lane;
    RecordingTool* dragTool = nullptr;
    RecordingTool* splitTool = nullptr;
};
} // namespace

//==============================================================================
TEST_F (LaneFixture, ConversionsAndTheTimeRange)
{
    const struct
    {
        double tempo;
        int x;
        double beats;
    } cases[] = {{120.0, 0, 0.0}, {120.0, 100, 2.0}, {120.0, 400, 8.0}, {60.0, 100, 1.0},
                 {0.0, 100, 1.0}, {-5.0, 200, 2.0}};

    for (const auto& c : cases)
    {
        owner.tempo = c.tempo;
        EXPECT_DOUBLE_EQ (lane->xToBeats (c.x, false), c.beats) << c.tempo << " bpm, x " << c.x;
        EXPECT_DOUBLE_EQ (lane->beatsToSeconds (c.beats), lane->xToSeconds (c.x));
    }

    owner.tempo = 120.0;

    // Stored times are quantised to 1/96000 beat and kept in the order given.
    lane->setTimeRange (3.0, 1.0 + 1.0e-7);
    EXPECT_TRUE (lane->hasTimeRange());
    EXPECT_EQ (lane->getTimeRange(), juce::Range<double> (1.0, 3.0));
    lane->setTimeRangeStart (1.0 / 3.0);
    EXPECT_DOUBLE_EQ (lane->getTimeRange().getStart(), 32000.0 / 96000.0);
    lane->clearTimeRange();
    EXPECT_FALSE (lane->hasTimeRange());

    // A point becomes a range at least 1/64 beat long; with nothing to snap to it stays there.
    const struct
    {
        double start, end, expectedStart, expectedEnd;
    } ranges[] = {{2.0, 2.0, 2.0, 2.0 + 1.0 / 64.0}, {3.0, 1.0, 3.0, 3.0 + 1.0 / 64.0}, {1.0, 2.5, 1.0, 2.5}};

    for (const auto& c : ranges)
    {
        const auto r = lane->snapRange (c.start, c.end);
        EXPECT_NEAR (r.getStart(), c.expectedStart, 1e-12);
        EXPECT_NEAR (r.getEnd(), c.expectedEnd, 1e-12);
    }

    // A click on the ruler plays from its time.
    lane->rulerClicked (100.0, 400);
    EXPECT_DOUBLE_EQ (owner.playedFrom, 1.0);

    // Without a track there is no time to select.
    lane->selectAllTime();
    EXPECT_TRUE (lane->hasTimeRange());
    EXPECT_EQ (lane->getTimeRange(), juce::Range<double> (0.0, 0.0));
}

TEST_F (LaneFixture, RegionsOutsideTheViewAreHiddenAndComponentsArePlacedNotRebuilt)
{
    auto& before = add (-4.0, 4.0); // ends exactly at the visible start
    auto& inside = add (0.0, 2.0);
    auto& atEnd = add (8.0, 2.0); // starts exactly at the visible end
    auto& longOne = add (6.0, 14.0);
    lane->setRegionSequence (&sequence);

    const struct
    {
        const char* label;
        EditorRegion& region;
        bool visible;
        juce::Rectangle<int> bounds;
    } cases[] = {
        {"touching the start", before, false, {}},
        {"inside", inside, true, {0, 0, 100, 80}},
        {"touching the end", atEnd, false, {}},
        {"running out of view", longOne, true, {300, 0, 130, 80}},
    };

    std::vector<juce::Component*> components;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto* component = lane->getComponentFor (c.region);
        components.push_back (component);
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->isVisible(), c.visible);

        if (c.visible)
        {
            EXPECT_EQ (component->getBounds(), c.bounds);
            EXPECT_EQ (component->getParentComponent(), lane.get());
        }
    }

    // The view's data starts at the earliest region.
    EXPECT_DOUBLE_EQ (view.getRangeStart(), -2.0);

    // Scrolling places the same components again.
    view.setVisibleRange (1.0, 5.0);

    for (size_t i = 0; i < components.size(); ++i)
        EXPECT_EQ (lane->getComponentFor (cases[i].region), components[i]);

    EXPECT_TRUE (lane->getComponentFor (atEnd)->isVisible());
    EXPECT_EQ (lane->getComponentFor (atEnd)->getBounds(), juce::Rectangle<int> (300, 0, 100, 80));
    EXPECT_FALSE (lane->getComponentFor (inside)->isVisible()) << "it now ends exactly at the visible start";

    // Zoomed far in, a long region's component stays no wider than the lane plus the margins.
    view.setMinimumVisibleLength (0.02);
    view.setVisibleRange (4.0, 4.02);
    EXPECT_EQ (lane->getComponentFor (longOne)->getBounds(), juce::Rectangle<int> (-30, 0, 460, 80));

    // Ghosts are half transparent; a range that misses the region hides it.
    lane->layoutRegionInRange ({3.0, 5.0}, &longOne, true);
    EXPECT_NEAR (lane->getComponentFor (longOne)->getAlpha(), 0.5f, 0.01f);
    lane->layoutRegionInRange ({20.0, 30.0}, &longOne, false);
    EXPECT_FALSE (lane->getComponentFor (longOne)->isVisible());

    // The selection reaches the components; a removed region leaves it.
    lane->getSelection().selectOnly (&inside);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (lane->getComponentFor (inside)->isSelected());
    sequence.removeRegion (&inside);
    EXPECT_EQ (lane->getSelection().getNumSelected(), 0);

    lane->setRegionsDimmed (true);
    EXPECT_TRUE (lane->getComponentFor (longOne)->isDimmed());

    lane->setRegionSequence (nullptr);
    EXPECT_EQ (lane->getNumChildComponents(), 0);
}

TEST_F (LaneFixture, TheLaneKeepsEachRegionsComponentUntilTheRegionOrTheLaneGoes)
{
    auto effectRegion = std::make_unique<EditorEffectRegion> (juce::ValueTree (RegionIds::effectregion), nullptr, nullptr);
    effectRegion->setLength (2.0);
    auto& kept = *effectRegion;
    sequence.addRegion (std::move (effectRegion), true);
    auto& removed = add (2.0, 2.0);
    lane->setRegionSequence (&sequence);
    lane->getSelection().selectOnly (&kept); // a selected effect region is filled in its colour
    svtest::deliverPendingMessages();
    const auto children = lane->getNumChildComponents();

    // A region's components are buffered to images: only its own request to repaint brings a
    // new colour into the picture.
    const auto pixelOfKept = [this] { return lane->createComponentSnapshot (lane->getLocalBounds()).getPixelAt (50, 70); };
    kept.setColour (juce::Colours::red);
    const auto red = pixelOfKept();
    kept.setColour (juce::Colours::blue);
    EXPECT_NE (pixelOfKept(), red);

    // A region removed while a gesture over it runs takes its component off the lane there and then.
    juce::Component::SafePointer<juce::Component> removedComponent (lane->getComponentFor (removed));
    ASSERT_NE (removedComponent.getComponent(), nullptr);
    dragTool->onDrag = [&] { sequence.removeRegion (&removed); };
    press ({150, 20});
    lane->mouseDrag (makeMouseEvent (*lane, {170, 20}, leftButton, {150, 20}));
    EXPECT_EQ (removedComponent.getComponent(), nullptr);
    EXPECT_EQ (lane->getNumChildComponents(), children - 1);
    release ({170, 20});

    // So does a copy no sequence holds, such as the ghost of a move, when it is deleted.
    auto ghost = kept.clone (false);
    lane->layoutRegionInRange ({0.0, 4.0}, ghost.get(), true);
    juce::Component::SafePointer<juce::Component> ghostComponent (lane->getComponentFor (*ghost));
    ASSERT_NE (ghostComponent.getComponent(), nullptr);
    EXPECT_EQ (ghostComponent->getParentComponent(), lane.get());
    ghost.reset();
    EXPECT_EQ (ghostComponent.getComponent(), nullptr);

    // A lane that goes first takes its components along; the region lives on without it.
    juce::Component::SafePointer<juce::Component> keptComponent (lane->getComponentFor (kept));
    lane.reset();
    EXPECT_EQ (keptComponent.getComponent(), nullptr);
    kept.setColour (juce::Colours::green);
    EXPECT_EQ (sequence.getNumRegions(), 1);
}

TEST_F (LaneFixture, GesturesReachTheToolOnlyForTheLeftButton)
{
    auto& region = add (0.0, 4.0);

    // Without a sequence nothing reaches the tool.
    press ({50, 40});
    release ({50, 40});
    EXPECT_TRUE (dragTool->calls.empty());

    lane->setRegionSequence (&sequence);
    press ({50, 40});
    lane->mouseDrag (makeMouseEvent (*lane, {60, 40}, leftButton, {50, 40}));
    release ({60, 40});
    lane->mouseDoubleClick (makeMouseEvent (*lane, {60, 40}, leftButton));
    EXPECT_EQ (dragTool->calls, (std::vector<std::string>{"down", "drag", "up", "double"}));

    // The right button opens the menu and never reaches the tool.
    dragTool->calls.clear();
    press ({50, 40}, rightButton);
    release ({50, 40}, rightButton);
    EXPECT_TRUE (dragTool->calls.empty());

    // A press after recorded edits starts a step named "unknown"; the tool's edits join it.
    auto& undo = session.undoManager;
    undo.beginNewTransaction ("earlier");
    region.setMuted (true);
    dragTool->onDown = [&region] { region.setMuted (false); };
    press ({50, 40});
    release ({50, 40});
    EXPECT_EQ (undo.getUndoDescription(), "unknown");
    const auto steps = undo.getUndoDescriptions().size();

    // A press while the current step is still empty starts none.
    undo.beginNewTransaction ("named by the tool");
    dragTool->onDown = [&region] { region.setMuted (true); };
    press ({50, 40});
    release ({50, 40});
    EXPECT_EQ (undo.getUndoDescription(), "named by the tool");
    EXPECT_EQ (undo.getUndoDescriptions().size(), steps + 1);

    // A gesture that changed the sequence updates "Reset to auto"; short regions go at release.
    const auto updatesBefore = owner.resetToAutoUpdates;
    dragTool->onDown = nullptr;
    press ({50, 40});
    release ({50, 40});
    EXPECT_EQ (owner.resetToAutoUpdates, updatesBefore) << "an unchanged sequence";

    dragTool->onDown = [&region] { region.setLength (1.0 / 2048.0); };
    press ({50, 40});
    EXPECT_EQ (sequence.getNumRegions(), 1) << "still there while the button is down";
    release ({50, 40});
    EXPECT_EQ (owner.resetToAutoUpdates, updatesBefore + 1);
    EXPECT_EQ (sequence.getNumRegions(), 0);
}

TEST_F (LaneFixture, ToolChangesWaitForTheReleaseAndAltSwitchesToSplit)
{
    add (0.0, 4.0);
    lane->setRegionSequence (&sequence);

    struct ToolLog : public RegionSequenceEditor::ToolListener
    {
        void toolChanged (int id) override { ids.push_back (id); }
        std::vector<int> ids;
    } log;
    lane->addToolListener (&log);

    // A tool command during a drag takes effect at the release; the drag ends with its tool.
    press ({50, 40});
    lane->setTool (RegionSequenceEditor::splitToolId, false);
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::dragToolId);
    release ({50, 40});
    EXPECT_EQ (dragTool->calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::splitToolId);
    EXPECT_EQ (log.ids, (std::vector<int>{3}));
    EXPECT_TRUE (lane->getMouseCursor() == splitTool->getMouseCursor());

    lane->setTool (RegionSequenceEditor::dragToolId, false);
    EXPECT_TRUE (lane->getMouseCursor() == dragTool->getMouseCursor());

    // Alt held on a move switches to split; the next move without it brings the tool back.
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    move ({50, 40}, alt);
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::splitToolId);
    EXPECT_TRUE (lane->getMouseCursor() == splitTool->getMouseCursor());
    EXPECT_EQ (splitTool->calls.back(), "move");
    move ({51, 40});
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::dragToolId);

    // Alt pressed during a drag counts from the first move after the release.
    press ({50, 40});
    lane->mouseDrag (makeMouseEvent (*lane, {70, 40}, leftButton.withFlags (juce::ModifierKeys::altModifier), {50, 40}));
    release ({70, 40}, leftButton.withFlags (juce::ModifierKeys::altModifier));
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::dragToolId);
    move ({70, 40}, alt);
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::splitToolId);

    // A temporary choice is undone by restoreTool().
    move ({70, 40});
    lane->setTool (RegionSequenceEditor::muteToolId, true);
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::muteToolId);
    lane->restoreTool();
    EXPECT_EQ (lane->getCurrentToolId(), RegionSequenceEditor::dragToolId);

    // Identifiers outside the table act as the drag tool.
    lane->setTool (42, false);
    EXPECT_EQ (&lane->getCurrentTool(), dragTool);
    lane->removeToolListener (&log);
}

TEST_F (LaneFixture, WheelScrollsAndZoomsAndRespectsAViewGesture)
{
    add (0.0, 4.0);

    const auto wheel = [this] (float dx, float dy, juce::ModifierKeys mods, float x = 200.0f)
    {
        juce::MouseWheelDetails details{dx, dy, false, false, false};
        lane->mouseWheelMove (makeMouseEvent (*lane, {x, 40.0f}, mods), details);
    };

    // Without a sequence the wheel does nothing.
    wheel (0.0f, 1.0f, {});
    EXPECT_EQ (view.getVisibleRange(), juce::Range<double> (0.0, 4.0));

    lane->setRegionSequence (&sequence);

    // 30 pixels per unit: 1 unit is 0.3 s at 100 pixels a second; the larger delta wins.
    wheel (0.0f, 1.0f, {});
    EXPECT_NEAR (view.getVisibleStart(), 0.3, 1e-9);
    EXPECT_NEAR (view.getVisibleLength(), 4.0, 1e-9);
    wheel (-0.5f, 0.2f, {});
    EXPECT_NEAR (view.getVisibleStart(), 0.15, 1e-9);

    // During a gesture of the view, small turns are ignored and a strong one ends it first.
    owner.gestureActive = true;
    wheel (0.0f, 4.9f, {});
    wheel (-4.9f, 0.0f, {});
    EXPECT_NEAR (view.getVisibleStart(), 0.15, 1e-9);
    EXPECT_EQ (owner.gesturesEnded, 0);

    wheel (0.0f, 5.0f, {});
    EXPECT_EQ (owner.gesturesEnded, 1);
    EXPECT_NEAR (view.getVisibleStart(), 1.65, 1e-9);

    // With Ctrl (or Shift or Alt) the wheel zooms about the pointer.
    view.setMinimumVisibleLength (0.02);
    view.setVisibleRange (0.0, 4.0);
    wheel (0.0f, -0.5f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 200.0f);
    EXPECT_NEAR (view.getVisibleLength(), 1.0, 1e-9);
    EXPECT_NEAR (view.getVisibleStart(), 1.5, 1e-9) << "2 s stays under the pointer";

    wheel (0.0f, 0.5f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0.0f);
    EXPECT_NEAR (view.getVisibleLength(), 4.0, 1e-9);
    EXPECT_NEAR (view.getVisibleStart(), 1.5, 1e-9);
}

TEST_F (LaneFixture, ContextMenuFollowsTheSelection)
{
    juce::ApplicationCommandManager commands;
    LaneCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    owner.commands = &commands;

    auto& region = add (0.0, 4.0);
    lane->setRegionSequence (&sequence);

    // Empty space, empty selection: nothing that needs a selection.
    const std::vector<std::string> nothingSelected{"Split", "Reset sequence", "---", "Reveal"};
    EXPECT_EQ (describeLaneMenu (lane->makeContextMenu ({300, 40})), nothingSelected);
    EXPECT_EQ (lane->getSelection().getNumSelected(), 0);

    // A right click on a region selects it first, and the tool does not see the press.
    press ({50, 40}, rightButton);
    EXPECT_TRUE (lane->getSelection().isSelected (&region));
    EXPECT_TRUE (dragTool->calls.empty());
    juce::PopupMenu::dismissAllActiveMenus();

    const std::vector<std::string> regionSelected{"Cut",   "Copy", "---", "Split",          "---",
                                                  "Erase", "---",  "Duplicate region", "Reset sequence",
                                                  "---",   "Reveal"};
    EXPECT_EQ (describeLaneMenu (lane->makeContextMenu ({300, 40})), regionSelected);
    EXPECT_TRUE (RegionSequenceEditor::hasEnabledItem (lane->makeContextMenu ({300, 40})));

    // An effect region in the selection adds "Reset automation".
    RegionSequence automation (nullptr, nullptr);
    auto effectRegion = std::make_unique<EditorEffectRegion> (juce::ValueTree ("effectregion"), nullptr, nullptr);
    effectRegion->setLength (4.0);
    auto* effect = effectRegion.get();
    automation.addRegion (std::move (effectRegion), true);
    lane->setRegionSequence (&automation);
    lane->getSelection().selectOnly (effect);
    const auto effectMenu = describeLaneMenu (lane->makeContextMenu ({300, 40}));
    ASSERT_EQ (effectMenu.size(), 12u);
    EXPECT_EQ (effectMenu[8], "Reset automation");
    lane->setRegionSequence (&sequence);

    // Nothing enabled: no menu to show.
    target.enabled = false;
    commands.commandStatusChanged();
    EXPECT_FALSE (RegionSequenceEditor::hasEnabledItem (lane->makeContextMenu ({300, 40})));
    owner.commands = nullptr;
    EXPECT_FALSE (RegionSequenceEditor::hasEnabledItem (lane->makeContextMenu ({300, 40})));
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (LaneFixture, DeleteKeyErasesAndOtherKeysPassOn)
{
    juce::ApplicationCommandManager commands;
    LaneCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    owner.commands = &commands;

    EXPECT_TRUE (lane->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (target.performed, (std::vector<int>{RegionSequenceEditor::eraseCommand}));
    EXPECT_FALSE (lane->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (lane->keyPressed (juce::KeyPress (65582))) << "a Windows key code, not Delete here";
    EXPECT_EQ (target.performed.size(), 1u);
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (LaneFixture, CursorsRangeAndGridAreDrawnOverTheRegions)
{
    owner.rulerModel.setTempo (120.0);
    owner.rulerModel.selectDivision (7); // 1/4: a line every 0.5 s, a labelled one every bar
    zel::DataViewRuler ruler (view, owner.rulerModel);
    ruler.setBounds (0, 0, 400, 20);
    view.setRuler (&ruler);

    auto& region = add (0.0, 8.0);
    region.setColour (juce::Colours::grey);
    lane->setRegionSequence (&sequence);
    lane->setTimeRange (2.0, 4.0); // 1 ... 2 s: pixels 100 ... 200
    lane->showEditCursorAt (3.2);  // pixel 320

    const auto shot = lane->createComponentSnapshot (lane->getLocalBounds(), true, 1.0f);
    const auto pixel = [&shot] (int x) { return shot.getPixelAt (x, 40); };

    EXPECT_EQ (pixel (320), SvColours::editorTextFg) << "the edit cursor";
    EXPECT_NE (pixel (321), SvColours::editorTextFg);
    EXPECT_NE (pixel (150), pixel (250)) << "the time range is shaded";
    EXPECT_NE (pixel (50), pixel (75)) << "a grid line every 50 pixels";
    EXPECT_NE (pixel (200), pixel (175)) << "a labelled line at each bar";

    lane->hideEditCursor();
    EXPECT_FALSE (cursors.getCursor (RegionSequenceEditor::editCursorId).isVisible());
    view.setRuler (nullptr);
}

TEST_F (LaneFixture, ShowingAndHidingTheEditCursorIsToldToTheViewsAndMovingItIsNot)
{
    // Both lanes and the play cursor overlay listen to the one cursor set.
    struct Notices : public zel::DataViewCursors::Listener
    {
        void cursorMoved (zel::DataViewCursors::Cursor&) override { ++moved; }
        void cursorsChanged() override { ++changed; }
        int moved = 0, changed = 0;
    } notices;

    cursors.addListener (&notices);
    const auto& editCursor = cursors.getCursor (RegionSequenceEditor::editCursorId);

    lane->showEditCursorAt (1.0);
    EXPECT_EQ (notices.changed, 1) << "shown";
    lane->showEditCursorAt (2.5);
    EXPECT_EQ (editCursor.getPosition(), 2.5);
    EXPECT_EQ (notices.changed, 1) << "already shown";
    EXPECT_EQ (notices.moved, 0) << "the lane repaints the strip it crossed itself";

    lane->hideEditCursor();
    lane->hideEditCursor();
    EXPECT_FALSE (editCursor.isVisible());
    EXPECT_EQ (notices.changed, 2) << "hidden, once";
    cursors.removeListener (&notices);
}

//==============================================================================
namespace
{
struct HostedLaneFixture : public sessiontest::SessionTestBase
{
    // The pitch tool's cursor comes from the shared icon set, which its first user loads.
    HostedLaneFixture() { selectortest::installShippedIcons(); }

    static zel::DataViewController& view (LoopEditorComponent& editor) { return editor.getViewRange(); }
};
} // namespace

TEST_F (HostedLaneFixture, TheMinimalEditorShowsTheCurrentTracksLaneOnTheSessionsUndoManager)
{
    LoopEditorComponent editor (*session);
    editor.setBounds (0, 0, 800, 200);
    auto& lane = editor.getMainLane();

    EXPECT_EQ (lane.getRegionSequence(), &track (0).getSequence());
    EXPECT_EQ (view (editor).getRuler(), &editor.getRuler());

    // Compact, the lane takes all but the bottom 2 px; the full editor puts the ruler and the
    // marker bar above it.
    EXPECT_EQ (lane.getBounds(), juce::Rectangle<int> (0, 0, 800, 198));
    editor.setCompact (false);
    EXPECT_EQ (editor.getRuler().getBounds(), juce::Rectangle<int> (0, 0, 800, 16));
    EXPECT_EQ (editor.getMarkerBar().getBounds(), juce::Rectangle<int> (0, 16, 800, 24));
    EXPECT_EQ (lane.getBounds(), juce::Rectangle<int> (0, 40, 800, 158));

    // Lanes, session and tracks write through the one undo manager of the services.
    EXPECT_EQ (editor.getUndoManager(), &undoManager);
    EXPECT_EQ (track (0).getUndoManager(), &undoManager);

    editor.setCurrentTrackIndex (1);
    EXPECT_EQ (lane.getRegionSequence(), &track (1).getSequence());

    // The tool commands choose the lane's tool.
    const struct
    {
        int command, laneTool;
    } tools[] = {{LoopEditorComponent::splitToolCommand, RegionSequenceEditor::splitToolId},
                 {LoopEditorComponent::pencilToolCommand, RegionSequenceEditor::drawToolId},
                 {LoopEditorComponent::pitchToolCommand, RegionSequenceEditor::pitchToolId},
                 {LoopEditorComponent::dragToolCommand, RegionSequenceEditor::dragToolId}};

    for (const auto& c : tools)
    {
        juce::ApplicationCommandTarget::InvocationInfo info (c.command);
        EXPECT_TRUE (editor.perform (info));
        EXPECT_EQ (lane.getCurrentToolId(), c.laneTool) << c.command;
    }

    // The grid follows the session tempo; snapping to it converts through that tempo.
    session->setTempo (90.0);
    editor.updateViewLength();
    EXPECT_DOUBLE_EQ (editor.getRulerModel().getTempo(), 90.0);
    EXPECT_DOUBLE_EQ (lane.beatsToSeconds (3.0), 2.0);

    // A click on the ruler moves the start cursor there.
    lane.rulerClicked (400.0, 800);
    ASSERT_TRUE (editor.getStartCursor().has_value());
    EXPECT_NEAR (*editor.getStartCursor(), view (editor).getVisibleStart() + view (editor).getVisibleLength() / 2.0,
                 1e-9);
}
