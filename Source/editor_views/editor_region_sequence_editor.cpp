/*
 * Shows the regions of one sequence as child components on a time axis and routes mouse gestures
 * to the current tool. Regions count in beats while the view counts in seconds, so placement runs
 * from beats to seconds to pixels, and pointer positions run the other way. Changes in the view,
 * the sequence or the size end in updateLayout(), which places, hides and repaints the components;
 * cursors, time range and grid are painted over them. Tool changes go through pendingTool and
 * applyPendingTool(), which holds them back while a press is under way. The selection keeps plain
 * region pointers, so it is emptied before the lane lets go of a sequence.
 */
#include "editor_region_sequence_editor.h"

#include "editor_editing_tools.h"
#include "editor_tool_operations.h"

#include <editor/editor_effect_region.h>
#include <editor/editor_track.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>

namespace
{
/** Pixels of scrolling, and hundredths of zoom, per unit of wheel delta. */
constexpr double laneWheelStep = 30.0;

/** A wheel turn this strong ends a view gesture instead of being ignored. */
constexpr float laneWheelGestureBreak = 5.0f;

/** The shortest range snapRange() gives before snapping. */
constexpr double laneMinimumRangeBeats = 1.0 / 64.0;
} // namespace

//==============================================================================
RegionSequenceEditor::RegionSequenceEditor (Owner& laneOwner, zel::DataViewController& viewToUse,
                                            zel::DataViewCursors& cursorsToUse)
    : view (viewToUse), owner (laneOwner), undoManager (laneOwner.getUndoManager()), cursors (cursorsToUse)
{
    // Identifiers start at 1, so each tool sits one slot lower: splitToolId is 3 and lives in slot
    // 2. All eight slots must be filled before getCurrentTool() is first called, because it
    // dereferences its slot unchecked.
    tools[dragToolId - 1] = std::make_unique<DragToolOperation> (*this);
    tools[slipToolId - 1] = std::make_unique<SlipToolOperation> (*this);
    tools[splitToolId - 1] = std::make_unique<SplitToolOperation> (*this);
    tools[muteToolId - 1] = std::make_unique<MuteToolOperation> (*this);
    tools[volumeToolId - 1] = std::make_unique<VolumeToolOperation> (*this);
    tools[reverseToolId - 1] = std::make_unique<ReverseToolOperation> (*this);
    tools[pitchToolId - 1] = std::make_unique<PitchToolOperation> (*this);
    tools[drawToolId - 1] = std::make_unique<DrawToolOperation> (*this);

    selection.addChangeListener (this);
    setWantsKeyboardFocus (true);
    owner.getRulerModel().addListener (this);
    view.addListener (this);
    cursors.addListener (this);
    setBufferedToImage (true);
    setMouseCursor (getCurrentTool().getMouseCursor());

    // The edit cursor stays out of sight until showEditCursorAt() gives it a place.
    auto& editCursor = cursors.getCursor (editCursorId);
    editCursor.setVisible (false);
    editCursor.setColour (SvColours::editorTextFg);
}

RegionSequenceEditor::~RegionSequenceEditor()
{
    // Goes first, while the selection, the components and the sequence can still be used to undo
    // the connection.
    detachSequence();
    view.removeListener (this);
    cursors.removeListener (this);
    owner.getRulerModel().removeListener (this);
    toolListeners.clear();
    clipboard.clear();

    // The tools were built on a reference to this lane, so they are destroyed here, while its
    // members are still whole.
    for (auto& tool : tools)
        tool.reset();

    selection.removeChangeListener (this);
}

//==============================================================================
void RegionSequenceEditor::detachSequence()
{
    if (sequence != nullptr)
        sequence->removeListener (this);

    // The selection holds bare pointers into the sequence; any left here would point at regions
    // this lane no longer hears about.
    selection.deselectAll();
    // This only unparents the components and deletes none. They stay in the component map, and
    // layoutRegion() adds them back when their region is shown again.
    removeAllChildren();
    sequence = nullptr;
}

void RegionSequenceEditor::setRegionSequence (RegionSequence* newSequence)
{
    // Setting the same sequence again changes nothing, so the selection survives it.
    if (newSequence == sequence)
        return;

    detachSequence();
    sequence = newSequence;

    if (sequence != nullptr)
    {
        sequence->addListener (this);

        // Laying out every region once gives each one its component, even outside the view, where
        // updateLayout() would make none. The updateLayout() call below then hides those out of
        // sight.
        for (int i = 0; i < sequence->getNumRegions(); ++i)
            layoutRegion (sequence->getRegion (i));
    }

    updateLayout();
}

//==============================================================================
void RegionSequenceEditor::setTool (int toolId, bool temporary)
{
    hideEditCursor();
    pendingTool = toolId;

    if (temporary)
    {
        // Only the first temporary switch is remembered. Going from drag (1) temporarily to split
        // (3) and then to mute (4) leaves 1 stored, so restoreTool() returns to drag and not to
        // split.
        if (toolBeforeSwitch == 0)
            toolBeforeSwitch = currentTool;
    }
    else
    {
        // A lasting choice forgets the remembered tool, so a later restoreTool() does nothing.
        toolBeforeSwitch = 0;
    }

    applyPendingTool();
    updateLayout();
}

void RegionSequenceEditor::restoreTool()
{
    if (toolBeforeSwitch == 0)
        return;

    hideEditCursor();
    pendingTool = toolBeforeSwitch;
    toolBeforeSwitch = 0;
    applyPendingTool();
    updateLayout();
}

ToolOperations& RegionSequenceEditor::getCurrentTool()
{
    // Identifiers out of range fall back to the drag tool's slot: 0 gives index -1 and 9 gives
    // index 8, and neither lies within the eight slots.
    const auto slot = juce::isPositiveAndBelow (currentTool - 1, (int)tools.size()) ? currentTool - 1 : 0;
    return *tools[(size_t)slot];
}

void RegionSequenceEditor::setToolOperation (int toolId, std::unique_ptr<ToolOperations> tool)
{
    if (tool == nullptr || !juce::isPositiveAndBelow (toolId - 1, (int)tools.size()))
        return;

    // The previous tool is destroyed here, so a reference taken earlier from getCurrentTool() for
    // this slot is no longer valid. Since null was turned away above, the slot stays filled.
    tools[(size_t)toolId - 1] = std::move (tool);

    if (toolId == currentTool)
        setMouseCursor (getCurrentTool().getMouseCursor());
}

// Makes the requested tool current. It is called after each request and again from mouseUp(),
// which is where a request made during a press takes effect. Zero in pendingTool means that
// nothing is waiting.
void RegionSequenceEditor::applyPendingTool()
{
    // A tool change waits for the release, so a gesture ends with the tool that began it.
    if (mouseIsDown || pendingTool == 0)
        return;

    currentTool = pendingTool;
    // The copy gives each listener the same identifier, even if one of them changes the tool
    // during the call. Listeners are also told when the tool asked for is already the current one.
    const auto id = currentTool;
    toolListeners.call ([id] (ToolListener& l) { l.toolChanged (id); });
    setMouseCursor (getCurrentTool().getMouseCursor());
    pendingTool = 0;
}

void RegionSequenceEditor::addToolListener (ToolListener* listener)
{
    if (listener != nullptr)
        toolListeners.add (listener);
}

void RegionSequenceEditor::removeToolListener (ToolListener* listener)
{
    toolListeners.remove (listener);
}

//==============================================================================
void RegionSequenceEditor::setRegionsDimmed (bool shouldBeDimmed)
{
    if (regionsDimmed == shouldBeDimmed)
        return;

    regionsDimmed = shouldBeDimmed;

    // Regions without a component are passed over; they pick up the flag in layoutRegion() once
    // they get one.
    if (sequence != nullptr)
        for (int i = 0; i < sequence->getNumRegions(); ++i)
            if (auto* c = getComponentFor (*sequence->getRegion (i)))
                c->setDimmed (shouldBeDimmed);

    repaint();
}

void RegionSequenceEditor::deselectAll()
{
    selection.deselectAll();
}

// Only the x coordinate counts, since regions fill the lane's height. The position is not snapped,
// so the region under the pointer is found and not one at a nearby grid line.
EditorRegion* RegionSequenceEditor::getRegionAt (juce::Point<int> position) const
{
    return sequence != nullptr ? sequence->getRegionAt (xToBeats (position.x, false)) : nullptr;
}

RegionComponent* RegionSequenceEditor::getComponentFor (const EditorRegion& region) const
{
    return components.find (region);
}

RegionComponent* RegionSequenceEditor::makeComponentFor (EditorRegion& region)
{
    return components.getOrMake (region, *this);
}

//==============================================================================
double RegionSequenceEditor::xToSeconds (double x) const
{
    const auto width = getWidth();
    // With a view from 2 s, 4 s long, on a lane 800 pixels wide, pixel 200 is 2 + 200 * 4 / 800 =
    // 3 s. A lane without width gives the view's start and avoids a division by zero.
    return width > 0 ? view.getVisibleStart() + x * view.getVisibleLength() / width : view.getVisibleStart();
}

double RegionSequenceEditor::secondsToX (double seconds) const
{
    const auto span = view.getVisibleLength();
    // The inverse of xToSeconds(): in a view from 2 s, 4 s long and 800 pixels wide, 3 s lands on
    // pixel 200.
    return span > 0.0 ? (seconds - view.getVisibleStart()) * getWidth() / span : 0.0;
}

double RegionSequenceEditor::beatsToSeconds (double beats) const
{
    const auto tempo = owner.getTempo();
    // At 120 beats per minute, 4 beats last 2 s. secondsToBeats() needs the same test on the
    // tempo, so that a round trip gives back the same time.
    return tempo > 0.0 ? beats * 60.0 / tempo : beats;
}

double RegionSequenceEditor::secondsToBeats (double seconds) const
{
    const auto tempo = owner.getTempo();
    return tempo > 0.0 ? seconds * tempo / 60.0 : seconds;
}

double RegionSequenceEditor::xToBeats (int x, bool snap) const
{
    auto seconds = xToSeconds (x);

    // Snapping comes before the conversion because the view snaps in seconds.
    if (snap)
        seconds = view.snap (seconds, 0);

    return secondsToBeats (seconds);
}

double RegionSequenceEditor::snapBeat (double beats)
{
    return owner.snapBeat (beats, 0);
}

juce::Range<double> RegionSequenceEditor::snapRange (double start, double end)
{
    // An empty or reversed range is also caught here: from 4 to 4 it becomes 4 to 4.015625, which
    // leaves the end something to snap upwards from.
    if (end - start < laneMinimumRangeBeats)
        end = start + laneMinimumRangeBeats;

    const auto snapEnd = [this] (double seconds, int direction)
    {
        const auto snapped = view.snap (seconds, direction);

        // The view keeps a time whose grid line on that side lies beyond its snap distance, and
        // at some zooms the grid is coarser than that distance: one end of the span would stay
        // off the grid. The ruler's line on that side is taken then, so both ends land on lines.
        if (snapped != seconds || !view.isSnapActive())
            return snapped;

        auto* ruler = view.getRuler();

        if (ruler == nullptr || !ruler->snapEnabled)
            return snapped;

        // Without a line on that side the time stays where it was.
        return ruler->getSnapLocation (seconds, direction).value_or (seconds);
    };

    const auto snappedStart = secondsToBeats (snapEnd (beatsToSeconds (start), -1));
    const auto snappedEnd = secondsToBeats (snapEnd (beatsToSeconds (end), 1));
    return {snappedStart, juce::jmax (snappedEnd, snappedStart)};
}

double RegionSequenceEditor::quantise (double beats)
{
    // Brings times that differ only by conversion error to one stored value. At 96000 steps,
    // 0.333333 beats is 31999.968 steps, which rounds to 32000 and is stored as a third of a beat.
    return std::round (beats * EditorRegion::quantisationStepsPerBeat) / EditorRegion::quantisationStepsPerBeat;
}

//==============================================================================
void RegionSequenceEditor::showEditCursorAt (double seconds)
{
    auto& editCursor = cursors.getCursor (editCursorId);
    // Read before the cursor moves, because the old column has to be repainted too.
    const auto oldX = juce::roundToInt (secondsToX (editCursor.getPosition()));
    editCursor.setVisible (true);

    // No view follows the edit cursor: storing it is enough, and the strip it crossed repaints.
    editCursor.setPosition (view.snap (seconds, 0), juce::dontSendNotification);
    const auto newX = juce::roundToInt (secondsToX (editCursor.getPosition()));

    // The strip covers both columns with a pixel to spare on each side. Moving from 100 to 103
    // gives a left edge of 99 and a width of 6, so pixels 99 to 104 are repainted.
    const auto left = juce::jmin (oldX, newX) - 1;
    repaint (left, 0, juce::jmax (oldX, newX) + 1 - left + 1, getHeight());
}

void RegionSequenceEditor::hideEditCursor()
{
    // The cursors' listeners, this lane among them, repaint.
    cursors.getCursor (editCursorId).setVisible (false);
}

bool RegionSequenceEditor::isCompact() const
{
    return owner.isCompact();
}

EditorTrackSession* RegionSequenceEditor::getSession() const
{
    auto* track = owner.getShownTrack();
    return track != nullptr ? track->getSession() : nullptr;
}

//==============================================================================
void RegionSequenceEditor::setTimeRange (double start, double end)
{
    timeRangeActive = true;
    // The ends are stored as given and may be in reverse order, as after a drag to the left;
    // getTimeRange() sorts them.
    timeRangeStart = quantise (start);
    timeRangeEnd = quantise (end);
    repaint();
}

void RegionSequenceEditor::setTimeRangeStart (double start)
{
    // The other end keeps its last value. clearTimeRange() only drops the flag, so an end set
    // before it counts again from here on.
    timeRangeActive = true;
    timeRangeStart = quantise (start);
    repaint();
}

void RegionSequenceEditor::setTimeRangeEnd (double end)
{
    timeRangeActive = true;
    timeRangeEnd = quantise (end);
    repaint();
}

juce::Range<double> RegionSequenceEditor::getTimeRange() const
{
    // A stored start of 8 and end of 5 come out as 5 to 8.
    return {juce::jmin (timeRangeStart, timeRangeEnd), juce::jmax (timeRangeStart, timeRangeEnd)};
}

void RegionSequenceEditor::selectAllTime()
{
    auto start = 0.0, end = 0.0;

    // Without a track the range becomes active but empty, from 0 to 0, and paintOverChildren()
    // draws nothing for it.
    if (auto* track = owner.getShownTrack())
    {
        // The view's start is in seconds and the track's ends are in beats, so it is converted
        // before they are compared.
        start = secondsToBeats (view.getRangeStart());
        end = juce::jmax (track->getContentRange().getEnd(), track->getLoopEnd(), start);
    }

    setTimeRange (start, end);
}

//==============================================================================
void RegionSequenceEditor::updateLayout()
{
    if (sequence == nullptr)
        return;

    const auto visibleStart = view.getVisibleStart();
    const auto visibleEnd = view.getVisibleEnd();
    // Starting from 0 means the view's range never begins later than 0. Regions at 2 s and 5 s
    // leave it at 0, while one at -1.5 s moves it to -1.5.
    auto earliest = 0.0;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
    {
        auto* region = sequence->getRegion (i);
        const auto start = beatsToSeconds (region->getPosition());
        const auto end = beatsToSeconds (region->getEnd());
        earliest = juce::jmin (earliest, start);

        // A region only touching the view's edge is out of it.
        if (juce::jmax (visibleStart, visibleEnd) <= start || visibleStart >= juce::jmax (end, start))
        {
            if (auto* c = getComponentFor (*region))
                c->setVisible (false);
        }
        else
        {
            layoutRegion (region);
        }

        // Looked up again because layoutRegion() may just have made the component. Full opacity
        // ends the ghost look that layoutRegionInRange() may have left.
        if (auto* c = getComponentFor (*region))
        {
            c->setAlpha (1.0f);
            c->repaint();
        }
    }

    repaint();

    // Set only when it differs: visibleRangeChanged() leads back into this method, and an
    // unchanged start must not set off another layout.
    if (view.getRangeStart() != earliest)
        view.setRangeStart (earliest);
}

void RegionSequenceEditor::layoutRegion (EditorRegion* region)
{
    if (region == nullptr)
        return;

    auto* c = makeComponentFor (*region);

    // Some kinds of region have no component and are simply not shown.
    if (c == nullptr)
        return;

    // True for a new component and for one that detachSequence() took out of the lane.
    if (c->getParentComponent() != this)
        addChildComponent (c);

    c->setVisible (true);

    const auto x0 = secondsToX (beatsToSeconds (region->getPosition()));
    const auto x1 = secondsToX (beatsToSeconds (region->getEnd()));
    // The width is rounded from the length and not from the two rounded edges, so a region keeps
    // its width while the view scrolls. Edges at 10.4 and 20.6 give left 10 and width 10; moved to
    // 10.6 and 20.8 they give left 11 and still width 10.
    const juce::Rectangle<int> full (juce::roundToInt (x0), 0, juce::roundToInt (x1 - x0), getHeight());

    // Both states are set at each layout, because a component made just now has missed the earlier
    // changes.
    c->setDimmed (regionsDimmed);
    c->setSelected (selection.isSelected (region));
    c->setFullBounds (full, getLocalBounds());
}

void RegionSequenceEditor::layoutRegionInRange (juce::Range<double> seconds, EditorRegion* region, bool ghost)
{
    if (region == nullptr)
        return;

    const auto start = beatsToSeconds (region->getPosition());
    const auto end = juce::jmax (beatsToSeconds (region->getEnd()), start);

    if (start >= seconds.getEnd() || end <= seconds.getStart())
    {
        if (auto* c = getComponentFor (*region))
            c->setVisible (false);
    }
    else
    {
        layoutRegion (region);
    }

    // The opacity lasts until the next updateLayout(), which sets it back to full.
    if (auto* c = getComponentFor (*region))
        c->setAlpha (ghost ? 0.5f : 1.0f);
}

//==============================================================================
juce::PopupMenu RegionSequenceEditor::makeContextMenu (juce::Point<int> position)
{
    // An existing selection is left alone, even when the click lands on a region outside it.
    if (selection.getNumSelected() == 0)
        if (auto* region = getRegionAt (position))
            selection.addToSelection (region);

    juce::PopupMenu menu;
    auto* commands = owner.getCommandManager();

    // An empty menu has no enabled item, so showContextMenu() opens nothing.
    if (commands == nullptr)
        return menu;

    const auto hasSelection = selection.getNumSelected() > 0;

    if (hasSelection)
    {
        menu.addCommandItem (commands, cutCommand);
        menu.addCommandItem (commands, copyCommand);
    }

    if (!clipboard.isEmpty())
        menu.addCommandItem (commands, pasteCommand);

    menu.addSeparator();
    menu.addCommandItem (commands, splitCommand);

    if (hasSelection)
    {
        menu.addSeparator();
        menu.addCommandItem (commands, eraseCommand);
        menu.addSeparator();
        menu.addCommandItem (commands, duplicateRegionCommand);

        for (auto* region : selection)
        {
            // One effect region is enough to offer the command; stopping there keeps it from being
            // added twice.
            if (dynamic_cast<EditorEffectRegion*> (region) != nullptr)
            {
                menu.addCommandItem (commands, resetAutomationCommand);
                break;
            }
        }
    }

    menu.addCommandItem (commands, resetSequenceCommand);
    menu.addSeparator();
    menu.addCommandItem (commands, revealCommand);
    return menu;
}

bool RegionSequenceEditor::hasEnabledItem (const juce::PopupMenu& menu)
{
    // The iterator also walks into submenus, so an item that merely opens one is not counted; the
    // items inside it are judged themselves.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (!item.isSeparator && !item.isSectionHeader && item.isEnabled && item.subMenu == nullptr)
            return true;
    }

    return false;
}

void RegionSequenceEditor::showContextMenu (juce::Point<int> position)
{
    auto menu = makeContextMenu (position);

    if (!hasEnabledItem (menu))
        return;

    // Command items are invoked by the menu itself, through the command manager.
    menu.showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (menuItemHeight));
}

//==============================================================================
void RegionSequenceEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();

    if (sequence == nullptr)
        return;

    // The right button opens the menu; the tool never sees the press.
    if (e.mods.isRightButtonDown())
    {
        showContextMenu (e.getPosition());
        return;
    }

    // A gesture starts its own step, named "unknown" until its tool names it.
    if (undoManager != nullptr && undoManager->getNumActionsInCurrentTransaction() > 0)
        undoManager->beginNewTransaction ("unknown");

    // mouseUp() compares against this count to learn whether the gesture changed the sequence.
    changeCountAtMouseDown = sequence->getChangeCount();
    // Set before the tool sees the press, so a tool change requested from within its handler
    // already waits.
    mouseIsDown = true;
    getCurrentTool().mouseDown (e);
    repaint();
}

void RegionSequenceEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (sequence != nullptr)
        getCurrentTool().mouseDrag (e);
}

void RegionSequenceEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || sequence == nullptr)
        return;

    // The tool gets its release while it is still current; only then may applyPendingTool() put
    // another in its place.
    getCurrentTool().mouseUp (e);
    mouseIsDown = false;
    applyPendingTool();

    // The tool may have detached the lane from its sequence meanwhile.
    if (sequence == nullptr)
        return;

    if (sequence->getChangeCount() != changeCountAtMouseDown)
        owner.updateResetToAuto();

    // Runs after the comparison above, so what it removes does not count as a change made by the
    // gesture.
    sequence->removeShortRegions();
}

void RegionSequenceEditor::mouseMove (const juce::MouseEvent& e)
{
    if (sequence == nullptr)
        return;

    // Comes before the tool's own handler, so the move that first shows Alt pressed already goes
    // to the split tool.
    updateTemporarySplitSwitch (e.mods);
    getCurrentTool().mouseMove (e);
}

// Alt borrows the split tool: from drag (1), a move with Alt stores 1 and switches to 3, further
// moves with Alt change nothing, and the first move without it goes back to 1. The memory is
// shared with setTool(), so that move also ends a temporary choice made there.
void RegionSequenceEditor::updateTemporarySplitSwitch (const juce::ModifierKeys& mods)
{
    if (mods.isAltDown() && toolBeforeSwitch == 0)
    {
        hideEditCursor();
        pendingTool = splitToolId;
        toolBeforeSwitch = currentTool;
        applyPendingTool();
        updateLayout();
    }
    else if (!mods.isAltDown() && toolBeforeSwitch != 0)
    {
        hideEditCursor();
        pendingTool = toolBeforeSwitch;
        toolBeforeSwitch = 0;
        applyPendingTool(); // waits for the release while a button is down
        updateLayout();
    }
}

void RegionSequenceEditor::mouseExit (const juce::MouseEvent& e)
{
    if (sequence == nullptr)
        return;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* c = getComponentFor (*sequence->getRegion (i)))
            if (c->isHovered())
                c->setHovered (false);

    getCurrentTool().mouseExit (e);
}

void RegionSequenceEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    getCurrentTool().mouseDoubleClick (e);
}

void RegionSequenceEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (sequence == nullptr)
        return;

    if (owner.isViewGestureActive())
    {
        // During a view gesture, weak wheel movement on both axes is dropped, so it cannot scroll
        // against the gesture.
        if (std::abs (wheel.deltaX) < laneWheelGestureBreak && std::abs (wheel.deltaY) < laneWheelGestureBreak)
            return;

        owner.endViewGesture();
    }

    const auto width = getWidth();

    if (width < 1)
        return;

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        const auto px = juce::roundToInt (e.position.x);
        // Read before the zoom changes, then put back under the same pixel, so the view zooms
        // around the pointer. A deltaY of 0.5 adds 0.5 * 30 * 0.01 = 0.15 to the zoom.
        const auto timeAtPointer = xToSeconds (px);
        view.setZoom (wheel.deltaY * laneWheelStep * 0.01 + view.getZoom());
        view.placePositionAtPixel (width, px, timeAtPointer);
        return;
    }

    // The stronger axis alone scrolls. With deltaX 0.1 and deltaY -0.4 on 600 pixels showing 10 s,
    // the view moves by -0.4 * 30 = -12 pixels, or -0.2 s. Passing start + span keeps the length,
    // so scrolling does not zoom.
    const auto d = std::abs (wheel.deltaX) >= std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    const auto span = view.getVisibleLength();
    const auto start = view.getVisibleStart() + d * laneWheelStep * (span / width);
    view.setVisibleRange (start, start + span);
}

bool RegionSequenceEditor::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so that parent components can handle them.
    if (key.getKeyCode() != juce::KeyPress::deleteKey)
        return false;

    // The erase command erases the selection, or the time range; it names no step of its own.
    if (auto* commands = owner.getCommandManager())
        commands->invokeDirectly (eraseCommand, false);

    return true;
}

void RegionSequenceEditor::resized()
{
    updateLayout();
}

//==============================================================================
void RegionSequenceEditor::paintOverChildren (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    const auto start = view.getVisibleStart();
    const auto span = view.getVisibleLength();

    // Written as a negation so that a span that is not a number is turned away along with zero and
    // negative ones.
    if (!(span > 0.0))
        return;

    const auto toX = [&] (double seconds) { return (seconds - start) * width / span; };

    for (const auto& viewCursor : cursors.getCursors())
    {
        if (!viewCursor.isVisible())
            continue;

        g.setColour (viewCursor.getColour());
        g.fillRect (juce::roundToInt (toX (viewCursor.getPosition())), 0, 1, height);
    }

    if (timeRangeActive)
    {
        const auto range = getTimeRange();
        // Both ends are held inside the lane, so a range out of view shrinks to nothing: pixels
        // 900 and 1000 both become 800 on a lane that wide, and the test below skips the fill.
        const auto x1 = juce::jlimit (0, width, juce::roundToInt (toX (beatsToSeconds (range.getStart()))));
        const auto x2 = juce::jlimit (0, width, juce::roundToInt (toX (beatsToSeconds (range.getEnd()))));

        if (x1 != x2)
        {
            g.setColour (SvColours::editorRegionSelectedArea);
            g.fillRect (x1, 0, x2 - x1, height);
        }
    }

    if (auto* ruler = view.getRuler())
    {
        const auto locations = ruler->getSnapLocations().locations;

        for (const auto& location : locations)
        {
            // The half pixel centres the line on its column: at 100.5 a line one pixel thick
            // covers exactly 100 to 101, without blurring into its neighbours.
            const auto x = (float)juce::roundToInt (toX (location.position)) + 0.5f;
            const juce::Line<float> line (x, 0.0f, x, (float)height);

            if (location.major)
            {
                g.setColour (SvColours::editorGridMajorLine);
                g.drawLine (line);
                // Where the colour is translucent, the second pass makes the line denser: two
                // layers at half opacity cover three quarters.
                g.drawLine (line);
            }
            else
            {
                g.setColour (SvColours::editorGridMinorLine);
                g.drawLine (line);
            }
        }
    }
}

//==============================================================================
void RegionSequenceEditor::visibleRangeChanged()
{
    // Needed besides updateLayout(), which returns early without a sequence, while grid and
    // cursors still have to follow the view.
    repaint();
    updateLayout();
}

void RegionSequenceEditor::sequenceChanged (RegionSequence&)
{
    updateLayout();
}

void RegionSequenceEditor::regionAboutToBeRemoved (RegionSequence&, EditorRegion& region)
{
    // The region is still alive at this point; left selected, it would leave a dangling pointer in
    // the selection.
    if (selection.isSelected (&region))
        selection.deselect (&region);
}

void RegionSequenceEditor::sequenceBeingDeleted (RegionSequence&)
{
    // Clears the sequence pointer as well, so later calls find null and not a deleted object.
    detachSequence();
}

void RegionSequenceEditor::cursorsChanged()
{
    repaint();
}

void RegionSequenceEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Selection changes are delivered asynchronously, so the lane may have lost its sequence by
    // the time this runs.
    if (sequence == nullptr)
        return;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
    {
        auto* region = sequence->getRegion (i);

        if (auto* c = getComponentFor (*region))
            c->setSelected (selection.isSelected (region));
    }
}

void RegionSequenceEditor::rulerClicked (double x, int width)
{
    // The width is the one passed in with the click and not the lane's own, which is why
    // xToSeconds() is not used.
    const auto seconds = width > 0 ? view.getVisibleStart() + x * view.getVisibleLength() / width
                                   : view.getVisibleStart();
    owner.playFrom (seconds);
}

void RegionSequenceEditor::gridChanged()
{
    // Grid lines are only painted and no component's place depends on them, so no layout is
    // needed.
    repaint();
}
