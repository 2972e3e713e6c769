#pragma once

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Counts the tags of a page's results, so that the page can suggest tags to narrow the search.

    Each item added counts once for each of its tags and for each ancestor of those tags in the
    catalogue: the count of a tag is the number of counted items that carry it or one of its
    descendants. Only the first maxItems items are counted, which keeps a huge result list from
    costing more than its first part tells.

    Message thread.
*/
class TagTally
{
public:
    /** Told when the counts have changed (see notify() and reset()). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tagTallyChanged (TagTally& tally) = 0;
    };

    /** @param catalogue   places tags under their ancestors; not owned, must outlive the tally.
                           Null counts every tag alone.
    */
    explicit TagTally (const svsdk::TagManager* catalogue);

    /** The number of items counted at most. */
    static constexpr int maxItems = 5000;

    /** Counts the item's tags and their ancestors. True when the item had a tag and was counted;
        false for a null item, an item without tags, and every item after the first maxItems.
        Listeners are not told: call notify() after a batch.
    */
    bool add (const CloudItem& item);

    /** Tells the listeners, the most recently added first. */
    void notify();

    /** Clears all counts and tells the listeners, when anything had been counted. */
    void reset();

    /** The number of items counted. */
    int getNumItems() const noexcept { return numItems; }

    /** The count of a tag; 0 for a tag never counted. */
    int getCount (const juce::Uuid& tag) const;

    /** Every counted tag with its count. */
    const std::map<juce::Uuid, int>& getCounts() const noexcept { return counts; }

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

private:
    const svsdk::TagManager* catalogue;
    std::map<juce::Uuid, int> counts;
    int numItems = 0;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagTally)
};

//==============================================================================
/**
    The tags a page suggests, taken from the tally of its results: the most counted ones.
    Recomputed whenever the tally changes.
*/
class BetterTagSuggester : private TagTally::Listener
{
public:
    /** Both must outlive the suggester; the catalogue may be null. */
    BetterTagSuggester (TagTally& tally, const svsdk::TagManager* catalogue);
    ~BetterTagSuggester() override;

    /** The number of tags offered at most. */
    static constexpr int maxSuggestions = 20;

    /** The suggested tags, the most counted first; among equal counts in the catalogue's sort
        order (by uuid without a catalogue).
    */
    const std::vector<juce::Uuid>& getSuggestedTags() const noexcept { return suggestions; }

    /** Called after the suggestions have been recomputed; may be empty. */
    std::function<void()> onSuggestionsChanged;

private:
    void tagTallyChanged (TagTally& changed) override;

    TagTally& tally;
    const svsdk::TagManager* catalogue;
    std::vector<juce::Uuid> suggestions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTagSuggester)
};
