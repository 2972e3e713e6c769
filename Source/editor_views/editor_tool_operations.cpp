/*
 * Turns mouse gestures on a lane of regions into edits, and trims the regions that selected ones
 * come to cover. A press fixes the anchor region and the zone under the pointer, which decides
 * what a drag does. The first drag past a threshold clones the selected regions, and later drag
 * events compute from those clones rather than from the previous event, so rounding and clamping
 * do not build up. The release places Ctrl copies, drops the clones and trims overlaps. Flags
 * reset by the press link these steps, so they depend on the order press, drag, release.
 */
#include "editor_tool_operations.h"

#include <editor/audio_region.h>
#include <editor/editor_session.h>
#include <foundation/sv_log_event.h>

#include <cmath>

// Builds a selection from the list and hands over to trimOverlapped(). A region listed twice
// counts once, and null entries are logged and skipped.
void resolveOverlaps (RegionSequence& sequence, const std::vector<EditorRegion*>& winners)
{
    juce::SelectedItemSet<EditorRegion*> set;

    for (auto* winner : winners)
    {
        if (winner == nullptr)
        {
            LogEvent ({}, Criticality::error, "unexpected null region", "editor_tool_operations", 472).post();
            continue;
        }

        set.addToSelection (winner);
    }

    trimOverlapped (sequence, set);
}

// Winners keep their full extent and are never trimmed against each other; every other region of
// the sequence gives way. With no winners nothing changes.
void trimOverlapped (RegionSequence& sequence, const juce::SelectedItemSet<EditorRegion*>& winners)
{
    // Collected up front, because trimming removes and adds regions and so shifts the indices of
    // the sequence.
    std::vector<EditorRegion*> losers;

    for (int i = 0; i < sequence.getNumRegions(); ++i)
        if (auto* region = sequence.getRegion (i); !winners.isSelected (region))
            losers.push_back (region);

    // Tails split off a loser are appended and visited too, so index instead of iterating.
    for (size_t i = 0; i < losers.size(); ++i)
        for (auto* winner : winners)
            if (trimAgainst (sequence, losers[i], winner, losers))
                break;
}

// Returns true when the loser has left the sequence, and the caller must then stop using it. A
// tail that is split off goes to the end of the losers, to be tested against all winners in its
// turn.
bool trimAgainst (RegionSequence& sequence, EditorRegion* loser, EditorRegion* winner,
                  std::vector<EditorRegion*>& losers)
{
    const auto loserStart = loser->getPosition(), loserEnd = loser->getEnd();
    const auto winnerStart = winner->getPosition(), winnerEnd = winner->getEnd();

    // Regions that merely touch do not overlap: a winner from 4 to 8 leaves a loser from 0 to 4
    // alone.
    if (winnerStart >= loserEnd || loserStart >= winnerEnd)
        return false;

    // Equal bounds count as covered, so of two regions in exactly the same place the winner
    // remains.
    if (winnerStart <= loserStart && winnerEnd >= loserEnd)
    {
        loser->removeFromSequence();
        return true;
    }

    if (auto tail = loser->cutOut (*winner))
    {
        // A tail shorter than the minimum is dropped here and never reaches the sequence.
        if (tail->getLength() >= EditorRegion::minimumValidLength)
        {
            // Taken before the move gives the tail away; the state is then what finds the added
            // region again.
            const auto tree = tail->getState();
            sequence.addRegion (std::move (tail), true);

            // The sequence deletes a region it finds invalid instead of adding it.
            if (auto* added = sequence.getRegion (sequence.indexOfRegionFor (tree)))
                losers.push_back (added);
        }
    }

    // Checked after the tail was dealt with, so a loser cut down to a sliver at its front goes
    // while its tail stays.
    if (loser->getLength() < EditorRegion::minimumValidLength)
    {
        loser->removeFromSequence();
        return true;
    }

    return false;
}

//==============================================================================
namespace
{
// The undo name for a gesture that starts on a region. A press in the "none" zone starts a move;
// "body" selects a time range and gets an empty name.
const char* transactionForZone (HitZone zone)
{
    switch (zone)
    {
        case HitZone::none: return "drag";
        case HitZone::leftEdge:
        case HitZone::rightEdge: return "resize";
        case HitZone::fadeInHandle:
        case HitZone::fadeOutHandle: return "fadeSize";
        case HitZone::volumeLine: return "volume";
        case HitZone::body: break;
    }

    return "";
}

double clampLength (double beats)
{
    // NaN compares false with both limits and would pass through jlimit() unchanged.
    if (std::isnan (beats))
        return DragToolOperation::shortestLength;

    return juce::jlimit (DragToolOperation::shortestLength, DragToolOperation::longestLength, beats);
}

// With no active window of this application the pointer counts as outside, wherever it is.
bool isOutsideEveryWindow (juce::Point<int> screenPosition)
{
    return juce::TopLevelWindow::getActiveTopLevelWindow() == nullptr
           || juce::Desktop::getInstance().findComponentAt (screenPosition) == nullptr;
}
} // namespace

// Both checks on the outside world are stored as callables and tested before use. The file drag
// keeps a reference to the lane, so the lane has to outlive this object. The false argument lets
// the receiver copy the files but not move them.
DragToolOperation::DragToolOperation (RegionSequenceEditor& lane)
    : isOutsideApplication (isOutsideEveryWindow),
      performFileDrag ([&lane] (const juce::StringArray& files)
                       { juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &lane); }),
      editor (lane)
{
}

DragToolOperation::~DragToolOperation() = default;

// Converts the lane position to one inside the region's component. The region must not be null;
// without a component it counts as "body".
HitZone DragToolOperation::zoneAt (EditorRegion* region, juce::Point<int> lanePosition) const
{
    if (auto* component = editor.getComponentFor (*region))
        return component->getHitZoneAt (lanePosition - component->getPosition());

    return HitZone::body;
}

// Null for a region that was not selected when the drag began; the drag methods skip such regions.
EditorRegion* DragToolOperation::snapshotOf (EditorRegion* region) const
{
    const auto found = snapshots.find (region);
    return found != snapshots.end() ? found->second.get() : nullptr;
}

// Runs once per gesture, before the first edit, so the clones hold the state at the press. They
// are keyed by the live region, which lets each edit pair a region with its own starting values.
void DragToolOperation::takeSnapshots()
{
    for (auto* region : editor.getSelection())
    {
        if (auto* component = editor.getComponentFor (*region))
            component->toFront (false);

        snapshots[region] = region->clone (false);
    }
}

void DragToolOperation::clearSnapshots()
{
    snapshots.clear();
}

//==============================================================================
void DragToolOperation::mouseDown (const juce::MouseEvent& e)
{
    if (editor.isCompact())
        return;

    moved = false;
    exportStarted = false;
    dragStarted = false;
    timeRangeStarted = false;
    pressPosition = e.getPosition();
    auto& selection = editor.getSelection();
    auto* region = editor.getRegionAt (pressPosition);

    if (region == nullptr)
    {
        anchor = nullptr;
        selection.deselectAll();
        // On empty lane space the lower half selects a time range and the upper half does nothing
        // when dragged, since there is no anchor: in a lane 100 pixels high, y = 51 gives "body"
        // and y = 50 gives "none".
        mode = pressPosition.y > editor.getHeight() / 2 ? HitZone::body : HitZone::none;
        return;
    }

    anchor = region;

    if (auto* component = editor.getComponentFor (*region))
        grabOffset = pressPosition - component->getFullBounds().getPosition();
    else
        grabOffset = {};

    mode = zoneAt (region, pressPosition);

    // A new transaction for each press, so that one undo takes back one whole gesture.
    if (auto* undoManager = editor.getOwner().getUndoManager())
        undoManager->beginNewTransaction (transactionForZone (mode));

    // Pressing a region that is already selected leaves the selection alone, since a drag may be
    // about to move the whole group. mouseUp() applies the click if no drag came.
    selectOnRelease = selection.isSelected (region);

    if (!selectOnRelease)
    {
        if (e.mods.isShiftDown() || e.mods.isCtrlDown())
            selection.addToSelection (region);
        else
            selection.selectOnly (region);
    }

    if (mode == HitZone::volumeLine && e.source.isMouse())
    {
        // The pointer would run into the screen's edge long before the volume reaches its end.
        pressScreenPosition = e.getScreenPosition();
        e.source.enableUnboundedMouseMovement (true);
        pointerHidden = true;
        editor.setMouseCursor (juce::MouseCursor::NoCursor);
    }
}

void DragToolOperation::mouseDrag (const juce::MouseEvent& e)
{
    // Once the files have gone out, the rest of the gesture edits nothing.
    if (exportStarted || editor.isCompact())
        return;

    if (mode == HitZone::none && isOutsideApplication && isOutsideApplication (e.getScreenPosition()))
    {
        startDragExport();
        return;
    }

    if (!dragStarted)
    {
        // Small shakes during a click stay below the threshold. Once it has been passed it is no
        // longer tested, so the pointer can return to the point of the press and undo the edit by
        // hand.
        if (juce::roundToInt (e.position.getDistanceFrom (pressPosition.toFloat())) < dragThreshold)
            return;

        takeSnapshots();
    }

    // Scrolled first, so that the edit lands where the pointer is on the view that follows it.
    editor.getOwner().autoScroll (e);
    applyDrag (e);
    dragStarted = true;
}

void DragToolOperation::applyDrag (const juce::MouseEvent& e)
{
    switch (mode)
    {
        case HitZone::none: dragMove (e); break;
        case HitZone::leftEdge:
        case HitZone::rightEdge: dragResize (e); break;
        case HitZone::fadeInHandle:
        case HitZone::fadeOutHandle: dragFade (e); break;
        case HitZone::volumeLine: dragVolume (e); break;
        case HitZone::body: dragTimeRange (e); break;
    }

    // Lets mouseUp() see whether the release came at a place no drag event has handled.
    lastDragPosition = e.position;
}

void DragToolOperation::dragMove (const juce::MouseEvent& e)
{
    const auto* anchorSnapshot = anchor != nullptr ? snapshotOf (anchor) : nullptr;

    if (anchorSnapshot == nullptr)
        return;

    // Set only by a move, so that Ctrl on release makes no copies after a resize, fade or volume
    // drag.
    moved = true;
    const auto b = editor.xToBeats (juce::roundToInt (e.position.x) - grabOffset.x, true);
    const auto k = anchorSnapshot->getPosition();

    // All selected regions shift by the anchor's distance: with the anchor from 4 to 6, a region
    // that began at 10 goes to 12 and the spacing stays.
    for (auto* region : editor.getSelection())
        if (const auto* snapshot = snapshotOf (region))
            region->setPosition (b - k + snapshot->getPosition());

    editor.updateLayout();

    // The old places stay visible: half transparent for a move, opaque while Ctrl copies.
    const auto visibleStart = editor.xToSeconds (0.0);
    const juce::Range<double> visible (visibleStart, std::max (visibleStart, editor.xToSeconds (editor.getWidth())));

    for (auto& entry : snapshots)
        editor.layoutRegionInRange (visible, entry.second.get(), !e.mods.isCtrlDown());
}

void DragToolOperation::dragResize (const juce::MouseEvent& e)
{
    const auto* s = anchor != nullptr ? snapshotOf (anchor) : nullptr;

    if (s == nullptr)
        return;

    const auto b = editor.xToBeats (juce::roundToInt (e.position.x), true);

    for (auto* region : editor.getSelection())
    {
        const auto* snapshot = snapshotOf (region);

        if (snapshot == nullptr)
            continue;

        // Each region changes length by as much as the anchor does. With the anchor at 4 and 4
        // long, a right edge dragged to 10 adds 2, so a region of 3 becomes 5. At the left edge,
        // dragging from 4 to 3 adds 1.
        if (mode == HitZone::rightEdge)
            region->resize (clampLength (b - anchor->getPosition() - s->getLength() + snapshot->getLength()), false);
        else
            region->resize (clampLength (s->getPosition() - b + snapshot->getLength()), true);
    }
}

void DragToolOperation::dragFade (const juce::MouseEvent& e)
{
    const auto* s = anchor != nullptr ? dynamic_cast<const AudioRegion*> (snapshotOf (anchor)) : nullptr;

    if (s == nullptr)
        return;

    const auto f = editor.xToBeats ((int) e.position.x, false);

    for (auto* region : editor.getSelection())
    {
        auto* audio = dynamic_cast<AudioRegion*> (region);
        const auto* snapshot = dynamic_cast<const AudioRegion*> (snapshotOf (region));

        if (audio == nullptr || snapshot == nullptr)
            continue;

        const auto length = snapshot->getLength();

        // Each region's fade moves as far as the anchor's; the two fades never exceed the length.
        if (mode == HitZone::fadeOutHandle)
        {
            // With the anchor ending at 8, the pointer at 6 asks for a fade of 2; if it began at
            // 1, each region gains 1, so a fade of 0.5 becomes 1.5.
            const auto v = juce::jlimit (0.0, length, anchor->getEnd() - f - s->getFadeOut() + snapshot->getFadeOut());
            audio->setFadeOut (v);
            // The opposite fade gives way only as far as needed: in a length of 4, a fade-out of
            // 1.5 cuts a fade-in of 3 to 2.5. It is worked out from the snapshot, so it grows back
            // when the handle is pulled back. A negative stored fade becomes 0.
            audio->setFadeIn (snapshot->getFadeIn() < 0.0 ? 0.0 : std::min (snapshot->getFadeIn(), length - v));
        }
        else
        {
            const auto v = juce::jlimit (0.0, length, f - anchor->getPosition() - s->getFadeIn() + snapshot->getFadeIn());
            audio->setFadeIn (v);
            audio->setFadeOut (snapshot->getFadeOut() < 0.0 ? 0.0 : std::min (snapshot->getFadeOut(), length - v));
        }

        if (auto* component = editor.getComponentFor (*region))
            component->repaint();
    }
}

void DragToolOperation::dragVolume (const juce::MouseEvent& e)
{
    if (anchor == nullptr)
        return;

    const auto dy = juce::roundToInt (e.position.y - (float) pressPosition.y);

    for (auto* region : editor.getSelection())
    {
        auto* audio = dynamic_cast<AudioRegion*> (region);
        const auto* snapshot = dynamic_cast<const AudioRegion*> (snapshotOf (region));

        if (audio == nullptr || snapshot == nullptr)
            continue;

        // Screen y grows downwards, so dragging down lowers the volume.
        const auto decibels = snapshot->getVolumeDecibels() - decibelsPerPixel * dy;
        // At -60 dB or below the gain is exactly 0; above, it follows the decibels up to 24 dB, a
        // gain of about 15.8. 0 dB gives 1.
        audio->setVolume (decibels <= -60.0 ? 0.0 : std::pow (10.0, std::min (decibels, 24.0) * 0.05));

        if (auto* component = editor.getComponentFor (*region))
            component->repaint();
    }
}

void DragToolOperation::dragTimeRange (const juce::MouseEvent& e)
{
    if (!timeRangeStarted)
    {
        timeRangeStarted = true;
        // The start comes from the press, not from where the threshold was passed, and stays put
        // while the end follows the pointer.
        editor.setTimeRangeStart (RegionSequenceEditor::quantise (editor.xToBeats (pressPosition.x, true)));
    }

    editor.setTimeRangeEnd (RegionSequenceEditor::quantise (editor.xToBeats (juce::roundToInt (e.position.x), true)));
    editor.repaint();
}

void DragToolOperation::mouseUp (const juce::MouseEvent& e)
{
    if (editor.isCompact())
        return;

    // The button may go up where no drag event came (a quick move on a busy machine: the window
    // system reports the release with its own position): the gesture ends where it was let go.
    if (dragStarted && !exportStarted && e.position != lastDragPosition)
        applyDrag (e);

    exportStarted = false;

    if (pointerHidden)
    {
        pointerHidden = false;
        // Unbounded movement has to end before the pointer is put back where it was pressed.
        e.source.enableUnboundedMouseMovement (false);
        auto source = e.source; // a handle to the same input source
        source.setScreenPosition (pressScreenPosition.toFloat());
        editor.setMouseCursor (getMouseCursor());
    }

    auto* sequence = editor.getRegionSequence();
    auto& selection = editor.getSelection();

    // An export clears "moved", so dragging files out with Ctrl held leaves no copies behind.
    if (moved && e.mods.isCtrlDown() && sequence != nullptr)
    {
        // The regions at the old places stay: the moved ones become the copies.
        for (auto& entry : snapshots)
        {
            auto* snapshot = entry.second.get();

            if (auto* component = editor.getComponentFor (*snapshot))
                component->setAlpha (1.0f);

            sequence->addRegion (std::move (entry.second), true);
        }
    }

    // Only after the copies are placed: whatever clones are left are destroyed here.
    clearSnapshots();

    if (sequence != nullptr)
        trimOverlapped (*sequence, selection);

    // Skipped when the press itself selected the region, as a Ctrl click would otherwise deselect
    // it again at once.
    if (auto* region = editor.getRegionAt (e.getPosition()); region != nullptr && selectOnRelease && !dragStarted)
    {
        if (e.mods.isShiftDown())
            selection.addToSelection (region);
        else if (e.mods.isCtrlDown())
            selection.isSelected (region) ? selection.deselect (region) : selection.addToSelection (region);
        else
            selection.selectOnly (region);
    }

    // A plain click places the edit cursor. It reads "dragStarted", which is therefore reset only
    // afterwards.
    if (!dragStarted && mode == HitZone::body)
        editor.showEditCursorAt (editor.xToSeconds (e.position.x));

    dragStarted = false;

    // A range drawn by this gesture stays; any other release clears the range.
    if (timeRangeStarted)
        timeRangeStarted = false;
    else
        editor.clearTimeRange();

    editor.repaint();
    editor.updateLayout();
}

void DragToolOperation::mouseMove (const juce::MouseEvent& e)
{
    auto* sequence = editor.getRegionSequence();

    if (sequence == nullptr)
        return;

    auto* hovered = editor.getRegionAt (e.getPosition());

    // No record is kept of the region hovered before, so all are visited, and only those whose
    // state changes are told.
    for (int i = 0; i < sequence->getNumRegions(); ++i)
    {
        auto* region = sequence->getRegion (i);

        if (auto* component = editor.getComponentFor (*region);
            component != nullptr && component->isHovered() != (region == hovered))
            component->setHovered (region == hovered);
    }

    if (hovered == nullptr)
    {
        editor.setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    switch (zoneAt (hovered, e.getPosition()))
    {
        case HitZone::none: editor.setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case HitZone::leftEdge: editor.setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case HitZone::rightEdge: editor.setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case HitZone::fadeInHandle:
        case HitZone::fadeOutHandle: editor.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case HitZone::volumeLine: editor.setMouseCursor (juce::MouseCursor::UpDownResizeCursor); break;
        case HitZone::body: editor.setMouseCursor (juce::MouseCursor::IBeamCursor); break;
    }
}

void DragToolOperation::mouseExit (const juce::MouseEvent& e)
{
    // Only a move under way exports: a pointer merely passing out of the window drags nothing.
    if (!exportStarted && mode == HitZone::none && e.mods.isLeftButtonDown() && isOutsideApplication
        && isOutsideApplication (e.getScreenPosition()))
        startDragExport();
}

void DragToolOperation::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* audio = dynamic_cast<AudioRegion*> (editor.getRegionAt (e.getPosition()));

    // Empty space, a region without audio and one without a component all select the whole time
    // range.
    if (audio == nullptr || editor.getComponentFor (*audio) == nullptr)
    {
        editor.selectAllTime();
        editor.repaint();
        return;
    }

    switch (zoneAt (audio, e.getPosition()))
    {
        case HitZone::none: audio->setMuted (!audio->isMuted()); break;
        case HitZone::fadeInHandle: audio->setFadeIn (0.0); break;
        case HitZone::fadeOutHandle: audio->setFadeOut (0.0); break;
        case HitZone::volumeLine: audio->setVolumeDecibels (0.0); break;
        case HitZone::body: editor.getOwner().playFrom (editor.xToSeconds (e.position.x)); break;
        case HitZone::leftEdge:
        case HitZone::rightEdge: break;
    }
}

//==============================================================================
void DragToolOperation::startDragExport()
{
    // Keeps the release from turning the abandoned move into Ctrl copies.
    moved = false;

    if (!exportStarted)
    {
        // Set before the file drag starts, so that drag events arriving meanwhile are ignored and
        // the files go out once per gesture.
        exportStarted = true;
        juce::StringArray files;
        bool anyAudio = false;

        for (auto* region : editor.getSelection())
            if (auto* audio = dynamic_cast<AudioRegion*> (region))
            {
                anyAudio = true;
                const auto path = audio->getGeneratedAudioFile();

                // Regions whose file is missing are left out and the others still go. The error
                // below is logged only when audio was selected and none of it has a file.
                if (path.isNotEmpty() && juce::File (path).existsAsFile())
                    files.add (path);
            }

        if (files.isEmpty() && anyAudio)
        {
            LogEvent ({}, Criticality::error, "Cannot drag-export region, because audio hasn't been downloaded yet.",
                      "editor_tool_operations", 325)
                .post();
        }
        else if (!files.isEmpty())
        {
            LogEvent event ({}, Criticality::info, "export_item", "editor_tool_operations", 337);
            event.properties.set ("num_files", juce::String (files.size()));

            if (auto* session = dynamic_cast<EditorSession*> (editor.getSession()))
                session->getAnalyticsProperties (event.properties);

            event.withAdditionalData ("editor_region_drag").post();

            if (performFileDrag)
                performFileDrag (files);
        }
    }

    if (dragStarted)
    {
        // The move is taken back on the screen: the files went out, the regions stay.
        dragStarted = false;

        // Only a move can lead here, so positions are all there is to restore.
        for (auto* region : editor.getSelection())
            if (const auto* snapshot = snapshotOf (region))
                region->setPosition (snapshot->getPosition());

        clearSnapshots();
        editor.updateLayout();
    }
}
