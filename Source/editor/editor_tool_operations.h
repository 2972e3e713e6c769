#pragma once

#include "region_sequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
