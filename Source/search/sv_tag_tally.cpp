/*
 * Counts tags over a batch of items and ranks the most frequent ones as suggestions. add() changes
 * the counts silently; notify() and reset() then call the listeners, among them the suggester,
 * which rebuilds its list from the counts and calls its own callback.
 */
#include "sv_tag_tally.h"

#include <svsdk/sv_tag_manager.h>

#include <algorithm>
#include <set>

TagTally::TagTally (const svsdk::TagManager* catalogueToUse) : catalogue (catalogueToUse) {}

bool TagTally::add (const CloudItem& item)
{
    if (numItems >= maxItems || item.isNull())
        return false;

    const auto tags = item.getTagUuids();

    // Returns before numItems is raised, so untagged items do not use up the limit.
    if (tags.empty())
        return false;

    // An ancestor shared by two of the item's tags still counts the item once.
    std::set<juce::Uuid> counted;

    for (auto& tag : tags)
    {
        if (catalogue != nullptr)
            for (auto& lineage : catalogue->getParentChain (tag))
                counted.insert (lineage);

        counted.insert (tag);
    }

    // Two tags under one shared parent leave three entries in the set, and each count rises by
    // one.
    for (auto& tag : counted)
        ++counts[tag];

    ++numItems;
    return true;
}

void TagTally::notify()
{
    // Newest first; a listener removed by an earlier call is skipped.
    const auto snapshot = listeners;

    // Walking a copy keeps the indices steady while callbacks add or remove listeners; one added
    // meanwhile waits for the next round.
    for (int i = snapshot.size(); --i >= 0;)
        if (listeners.contains (snapshot.getUnchecked (i)))
            snapshot.getUnchecked (i)->tagTallyChanged (*this);
}

void TagTally::reset()
{
    // An empty tally stays silent, so a listener that calls reset() from its callback does not
    // start an endless round.
    if (numItems == 0 && counts.empty())
        return;

    counts.clear();
    numItems = 0;
    notify();
}

int TagTally::getCount (const juce::Uuid& tag) const
{
    const auto found = counts.find (tag);
    return found != counts.end() ? found->second : 0;
}

//==============================================================================
BetterTagSuggester::BetterTagSuggester (TagTally& tallyToUse, const svsdk::TagManager* catalogueToUse)
    : tally (tallyToUse), catalogue (catalogueToUse)
{
    tally.addListener (this);
    // Picks up whatever was counted before this object registered; onSuggestionsChanged is still
    // empty here, so nobody is called.
    tagTallyChanged (tally);
}

BetterTagSuggester::~BetterTagSuggester()
{
    // The tally holds a plain pointer to this object, so it must still be alive here.
    tally.removeListener (this);
}

void BetterTagSuggester::tagTallyChanged (TagTally& changed)
{
    std::vector<std::pair<juce::Uuid, int>> candidates;

    for (auto& [tag, count] : changed.getCounts())
        candidates.emplace_back (tag, count);

    // Counts 3, 7 and 7 put both sevens first, in catalogue order. Candidates arrive in uuid order
    // from the map, and the stable sort keeps that order for tags the catalogue ranks equal.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [this] (const auto& a, const auto& b)
                      {
                          if (a.second != b.second)
                              return a.second > b.second;

                          if (catalogue != nullptr)
                              return catalogue->compareSortOrder (a.first, b.first);

                          return a.first < b.first;
                      });

    suggestions.clear();

    for (auto& candidate : candidates)
    {
        if ((int)suggestions.size() >= maxSuggestions)
            break;

        suggestions.push_back (candidate.first);
    }

    // Runs after every recomputation, even when the list came out the same.
    if (onSuggestionsChanged != nullptr)
        onSuggestionsChanged();
}
