#pragma once

#include "editor_region_sequence_editor.h"

#include <editor/region_sequence.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/*
    The overlap rule of a lane: every edit that puts regions onto a lane makes them win against
    the regions already there, which are trimmed, split around them or removed, so that regions
    of one lane never overlap. Message thread only; every change goes through the regions' undo
    manager.
*/

/** Trims the other regions of the sequence around the winners. A null winner is logged and
    skipped.
*/
void resolveOverlaps (RegionSequence& sequence, const std::vector<EditorRegion*>& winners);

/** Trims every region of the sequence that is not a winner around the winners; a region split
    in two has its right part added and trimmed in turn.
*/
void trimOverlapped (RegionSequence& sequence, const juce::SelectedItemSet<EditorRegion*>& winners);

/** Trims one loser around one winner. A right remainder at least 1/1024 beat long is added to
    the sequence and appended to the losers. True when the loser was removed (and deleted).
*/
bool trimAgainst (RegionSequence& sequence, EditorRegion* loser, EditorRegion* winner,
                  std::vector<EditorRegion*>& losers);

//==============================================================================
/**
    The default tool of a lane. One press and drag does one thing, chosen by the part of the
    region under the press: move the selection, resize it at either edge, change its fades or
    its volume, or, on a region's lower body or below the middle of empty space, draw a time
    range. A move dragged out of the application exports the selected audio regions' files.

    Message thread only; the lane owns the tool and outlives it.
*/
class DragToolOperation : public ToolOperations
{
public:
    explicit DragToolOperation (RegionSequenceEditor& lane);
    ~DragToolOperation() override;

    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::DraggingHandCursor; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Whether a screen point lies outside every window of the application; a move that gets
        there exports. Replaceable so that a test can say where its pointer is.
    */
    std::function<bool (juce::Point<int> screenPosition)> isOutsideApplication;

    /** Starts the native drag of files; replaceable so that a test can see the files without a
        drag session. The call returns when the drag has been handed over.
    */
    std::function<void (const juce::StringArray& files)> performFileDrag;

    /** The drag of files out of the application for the selected audio regions. */
    void startDragExport();

    /** The lengths a resize keeps to, in beats. */
    static constexpr double shortestLength = 1.0 / 64.0;
    static constexpr double longestLength = 1000.0;

    /** Decibels per pixel of a volume drag. */
    static constexpr double decibelsPerPixel = 0.21;

    /** Pixels the pointer goes from the press before a drag edits anything. */
    static constexpr int dragThreshold = 10;

private:
    void takeSnapshots();
    void clearSnapshots();
    EditorRegion* snapshotOf (EditorRegion* region) const;
    void applyDrag (const juce::MouseEvent&);
    void dragMove (const juce::MouseEvent&);
    void dragResize (const juce::MouseEvent&);
    void dragFade (const juce::MouseEvent&);
    void dragVolume (const juce::MouseEvent&);
    void dragTimeRange (const juce::MouseEvent&);
    HitZone zoneAt (EditorRegion* region, juce::Point<int> lanePosition) const;

    HitZone mode = HitZone::none;
    bool selectOnRelease = false;
    bool moved = false;
    bool dragStarted = false;
    bool exportStarted = false;
    EditorRegion* anchor = nullptr;
    juce::Point<int> grabOffset;
    std::map<EditorRegion*, std::unique_ptr<EditorRegion>> snapshots;
    RegionSequenceEditor& editor;
    bool timeRangeStarted = false;
    juce::Point<int> pressScreenPosition;
    juce::Point<int> pressPosition;
    juce::Point<float> lastDragPosition;
    bool pointerHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragToolOperation)
};
