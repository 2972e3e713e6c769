// The lane's editing commands: clipboard, paste, split, duplicate and the resets.

#include "editor_region_sequence_editor.h"
#include "editor_tool_operations.h"

#include <editor/editor_effect_region.h>
#include <foundation/sv_log_event.h>

namespace
{
void logNullRegion (int line)
{
    LogEvent ({}, Criticality::error, "unexpected null region", "editor_region_sequence_editor", line).post();
}

/** A copy of the part of a region inside [start, end), or of the whole region when it lies
    inside; a detached copy is trimmed without touching any undo manager.
*/
std::unique_ptr<EditorRegion> cloneWithin (const EditorRegion& region, double start, double end, bool detached)
{
    // With a region at 2..10 and a range of 4..6, from is 4, so 2 beats go from the start and 4
    // from the end, leaving 4..6. The inner max keeps the end trim from reaching past the new
    // start.
    auto copy = region.clone (detached);
    const auto p = region.getPosition(), q = region.getEnd();

    if (p < start || q > end)
    {
        const auto from = std::max (start, p);
        copy->trimStart (from - p);
        copy->trimEnd (q - std::max (from, std::min (end, q)));
    }

    return copy;
}
} // namespace

//==============================================================================
void RegionSequenceEditor::cutSelection()
{
    if (sequence == nullptr)
        return;

    // The step opens before any change, so the splits and removals of one cut are undone together.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("cut");

    clipboardOperation (ClipboardMode::cut);
}

void RegionSequenceEditor::copySelection()
{
    if (sequence != nullptr)
        clipboardOperation (ClipboardMode::copy);
}

void RegionSequenceEditor::eraseSelection()
{
    if (sequence == nullptr)
        return;

    // A step of its own, yet unnamed: without it an undo would also take back the step before.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    clipboardOperation (ClipboardMode::erase);
}

// Shared by cut, copy and erase, whose callers have checked that there is a sequence. It first
// collects the regions concerned, from the time range if one is active and otherwise from the
// selection, then fills the clipboard unless erasing, and finally removes them unless copying.
// Undo steps are the callers' business.
void RegionSequenceEditor::clipboardOperation (ClipboardMode mode)
{
    std::vector<EditorRegion*> chosen;
    double reference = 0.0;

    if (timeRangeActive)
    {
        const auto range = getTimeRange();
        reference = range.getStart();

        // Copying leaves before the splits below, because it must not alter the lane.
        if (mode == ClipboardMode::copy)
        {
            copyTimeRange (range.getStart(), range.getEnd());
            return;
        }

        // Splitting at both ends first means whole regions can be removed: 0..8 with the range
        // 2..6 becomes 0..2, 2..6 and 6..8. The strict comparisons below then pick only 2..6,
        // since pieces that merely touch the range do not count.
        sequence->splitAt (range.getStart());
        sequence->splitAt (range.getEnd());

        for (int i = 0; i < sequence->getNumRegions(); ++i)
            if (auto* region = sequence->getRegion (i);
                region->getPosition() < range.getEnd() && region->getEnd() > range.getStart())
                chosen.push_back (region);
    }
    else
    {
        // The selection is copied to a list of its own, so removing regions later doesn't depend
        // on iterating a selection that may change meanwhile.
        for (auto* region : selection)
            chosen.push_back (region);

        if (!chosen.empty())
            reference = chosen.front()->getPosition();

        // The earliest start becomes the clipboard's reference point, whatever the order of
        // selection: regions at 4 and 2 give 2.
        for (auto* region : chosen)
            reference = std::min (reference, region->getPosition());
    }

    // Erasing skips this block, so an earlier clipboard can still be pasted afterwards.
    if (mode != ClipboardMode::erase)
    {
        clipboard.clear();
        clipboardStart = reference;

        if (mode == ClipboardMode::copy)
        {
            for (auto* region : chosen)
                clipboard.add (region->clone (false).release());

            return;
        }
    }

    timeRangeActive = false;

    for (auto* region : chosen)
    {
        // The clone has to be taken before the region leaves the sequence.
        if (mode == ClipboardMode::cut)
            clipboard.add (region->clone (false).release());

        region->removeFromSequence();
    }

    selection.deselectAll();
    owner.updateResetToAuto();
    repaint();
}

void RegionSequenceEditor::copyTimeRange (double start, double end)
{
    // Copies are trimmed on detached clones and then written, unrecorded, onto clones that keep
    // the lane's undo manager: a copy changes neither the lane nor its history.
    clipboard.clear();
    // The start of the range is the reference, not that of the first region, so a gap at the front
    // survives the paste: with the range 4..8 and a region at 5, the region lands one beat after
    // the cursor.
    clipboardStart = start;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
    {
        const auto* region = sequence->getRegion (i);

        if (!(region->getPosition() < end && region->getEnd() > start))
            continue;

        const auto trimmed = cloneWithin (*region, start, end, true);
        auto copy = region->clone (false);
        // copyPropertiesFrom() replaces the tree's properties but not its children, and the null
        // undo manager keeps the change out of the history.
        copy->getState().copyPropertiesFrom (trimmed->getState(), nullptr);
        clipboard.add (copy.release());
    }
}

//==============================================================================
void RegionSequenceEditor::paste()
{
    if (sequence == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("paste");

    const auto& editCursor = cursors.getCursor (editCursorId);

    // Pasting needs a visible edit cursor as its destination.
    if (!editCursor.isVisible() || clipboard.isEmpty())
        return;

    // The whole clipboard moves by one offset, which keeps the spacing between regions. With a
    // clipboard start of 4 and the cursor at beat 10 the shift is 6, so regions at 4 and 7 land at
    // 10 and 13.
    const auto shift = secondsToBeats (editCursor.getPosition()) - clipboardStart;
    std::vector<EditorRegion*> pasted;

    for (auto* held : clipboard)
    {
        // Each held region is cloned again, so the clipboard stays intact and can be pasted
        // repeatedly.
        auto copy = held->clone (false);
        copy->setPosition (copy->getPosition() + shift);
        // The tree handle is taken before the region is moved away; afterwards it is the key for
        // finding the added region in the sequence.
        const auto tree = copy->getState();
        sequence->addRegion (std::move (copy), true);
        pasted.push_back (sequence->getRegion (sequence->indexOfRegionFor (tree)));
    }

    // Overlaps are resolved once all copies are in, with the list telling which regions are the
    // new ones.
    resolveOverlaps (*sequence, pasted);
    selection.deselectAll();

    for (auto* region : pasted)
    {
        if (region == nullptr || sequence->indexOfRegionFor (region->getState()) < 0)
            logNullRegion (1289);
        else
            selection.addToSelection (region);
    }

    sequence->removeShortRegions();
    repaint();
}

void RegionSequenceEditor::split()
{
    if (sequence == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("split");

    // A split may change nothing, for example with no visible cursor. Comparing the change counts
    // means the owner is updated only if the lane did change.
    const auto changesBefore = sequence->getChangeCount();
    const auto& editCursor = cursors.getCursor (editCursorId);

    // An active time range wins over the edit cursor and is used up by the split.
    if (timeRangeActive)
    {
        const auto range = getTimeRange();
        sequence->splitAt (range.getStart());
        sequence->splitAt (range.getEnd());
        timeRangeActive = false;
    }
    else if (editCursor.isVisible())
    {
        sequence->splitAt (secondsToBeats (editCursor.getPosition()));
    }

    if (sequence->getChangeCount() != changesBefore)
        owner.updateResetToAuto();

    repaint();
}

//==============================================================================
void RegionSequenceEditor::duplicate()
{
    if (sequence == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("duplicate");

    if (timeRangeActive)
        duplicateTimeRange();
    else if (selection.getNumSelected() > 0)
        duplicateSelection();
}

// Copies the selected regions to directly behind the selection as a block. Regions at 2..4 and
// 6..8 span 2..8, so the shift is 6 and the copies land at 8..10 and 12..14. It opens no undo
// step; duplicate() does that.
void RegionSequenceEditor::duplicateSelection()
{
    if (sequence == nullptr || (selection.getNumSelected() == 0))
        return;

    std::vector<std::unique_ptr<EditorRegion>> copies;
    double start = selection.getSelectedItem (0)->getPosition();
    double end = start;

    for (auto* region : selection)
    {
        start = std::min (start, region->getPosition());
        end = std::max (end, region->getEnd());
        copies.push_back (region->clone (false));
    }

    end = std::max (end, start);
    // The visible range is noted before the lane changes, so the view is later widened from what
    // was shown at the time of the command.
    const juce::Range<double> visibleBefore (view.getVisibleStart(), view.getVisibleEnd());
    addDuplicates (std::move (copies), end - start);
    // The end of the last copy is end + (end - start), in the example 2 * 8 - 2 = 14.
    showDuplicated (start, 2.0 * end - start, visibleBefore);
}

void RegionSequenceEditor::duplicateTimeRange()
{
    if (sequence == nullptr || !timeRangeActive)
        return;

    const auto range = getTimeRange();
    const auto u = range.getStart(), w = range.getEnd();
    std::vector<std::unique_ptr<EditorRegion>> copies;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (const auto* region = sequence->getRegion (i); region->getPosition() < w && region->getEnd() > u)
            copies.push_back (cloneWithin (*region, u, w, false));

    const juce::Range<double> visibleBefore (view.getVisibleStart(), view.getVisibleEnd());
    // The shift is the length of the range, not of its content, so silence at either end is
    // repeated too: with 4..8 a region at 5..6 is copied to 9..10.
    addDuplicates (std::move (copies), w - u);
    // The range moves onto the copies, from 4..8 to 8..12, so duplicating again carries on from
    // there.
    setTimeRange (w, w + (w - u));
    showDuplicated (u, w + (w - u), visibleBefore);
}

// Takes ownership of the copies, moves each by the shift in beats and adds it to the sequence. The
// caller must have checked the sequence and collected all copies beforehand, so no copy is copied
// again.
void RegionSequenceEditor::addDuplicates (std::vector<std::unique_ptr<EditorRegion>> copies, double shift)
{
    std::vector<EditorRegion*> added;

    for (auto& copy : copies)
    {
        copy->setPosition (copy->getPosition() + shift);
        const auto tree = copy->getState();
        sequence->addRegion (std::move (copy), true);
        added.push_back (sequence->getRegion (sequence->indexOfRegionFor (tree)));
    }

    resolveOverlaps (*sequence, added);
    owner.updateResetToAuto();
    // The selection moves from the originals to the copies, which lets a repeated
    // duplicateSelection() continue behind them.
    selection.deselectAll();

    for (auto* region : added)
    {
        if (region == nullptr || sequence->indexOfRegionFor (region->getState()) < 0)
            logNullRegion (1134);
        else
            selection.addToSelection (region);
    }
}

void RegionSequenceEditor::showDuplicated (double startBeats, double endBeats, juce::Range<double> visibleBefore)
{
    owner.updateViewLength();
    // The range can only grow: with 0..10 seconds visible and copies ending at 14 seconds, it
    // becomes 0..14. Positions arrive in beats and the view works in seconds.
    view.setVisibleRange (std::min (visibleBefore.getStart(), beatsToSeconds (startBeats)),
                          std::max (visibleBefore.getEnd(), beatsToSeconds (endBeats)));
    repaint();
}

//==============================================================================
void RegionSequenceEditor::resetRegionSequence()
{
    if (sequence == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("resetRegionSequence");

    sequence->clear (true);

    // A new region can only be made with a factory; without one the lane stays empty.
    if (sequence->getFactory() != nullptr)
        sequence->addNewRegion();

    repaint();
}

void RegionSequenceEditor::resetAutomation()
{
    if (sequence == nullptr)
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("resetAutomation");

    // Only selected regions are reset, and those that are not effect regions are passed over by
    // the cast.
    for (auto* region : selection)
        if (auto* effectRegion = dynamic_cast<EditorEffectRegion*> (region))
            effectRegion->resetModulation();
}
