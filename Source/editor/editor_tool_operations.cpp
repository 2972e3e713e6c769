/*
 * Clears the space under the winning regions of a lane by cutting the others around them. The
 * winners become a selection set, the remaining regions become the losers, and each loser is
 * trimmed against one winner after another until it is removed or no winner is left.
 */
#include "editor_tool_operations.h"

#include <foundation/sv_log_event.h>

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

void trimOverlapped (RegionSequence& sequence, const juce::SelectedItemSet<EditorRegion*>& winners)
{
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

bool trimAgainst (RegionSequence& sequence, EditorRegion* loser, EditorRegion* winner,
                  std::vector<EditorRegion*>& losers)
{
    const auto loserStart = loser->getPosition(), loserEnd = loser->getEnd();
    const auto winnerStart = winner->getPosition(), winnerEnd = winner->getEnd();

    // Regions that only touch do not overlap: a winner from 4 to 8 leaves a loser from 0 to 4
    // alone.
    if (winnerStart >= loserEnd || loserStart >= winnerEnd)
        return false;

    if (winnerStart <= loserStart && winnerEnd >= loserEnd)
    {
        loser->removeFromSequence();
        return true;
    }

    // A loser from 0 to 8 cut by a winner from 2 to 4 keeps 0 to 2, and the tail covers 4 to 8.
    if (auto tail = loser->cutOut (*winner))
    {
        if (tail->getLength() >= EditorRegion::minimumValidLength)
        {
            // Taken before the move, as the tree is what finds the region again afterwards.
            const auto tree = tail->getState();
            sequence.addRegion (std::move (tail), true);

            // The sequence deletes a region it finds invalid instead of adding it.
            if (auto* added = sequence.getRegion (sequence.indexOfRegionFor (tree)))
                losers.push_back (added);
        }
    }

    if (loser->getLength() < EditorRegion::minimumValidLength)
    {
        loser->removeFromSequence();
        return true;
    }

    return false;
}
