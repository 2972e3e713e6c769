#pragma once

#include <database/cloud_item.h>
#include <svsdk/sv_search_query.h>

#include <juce_core/juce_core.h>

#include <set>
#include <unordered_map>
#include <vector>

struct PageSearchContext;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Counts, for the items of a page's current result list, how many items carry each tag.

    An item counts once for each of its tags and for each ancestor of those tags (the top root
    and the system tag root left out), so the count of a tag is the number of counted items that
    carry it or something below it. Only the first maxItems items are counted: a huge result list
    costs no more than its first part tells.

    Message thread only.
*/
class SearchSummary
{
public:
    /** Told when the counts have changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchSummaryChanged() = 0;
    };

    /** The number of items counted at most. */
    static constexpr int maxItems = 5000;

    /** @param catalogue  places tags under their ancestors; not owned, must outlive the summary.
                          Null counts nothing.
    */
    explicit SearchSummary (svsdk::TagManager* catalogue);

    /** Counts the item and its tags with their ancestors. Returns true when that gave at least one
        tag to count; false for an item without tags and for every item once maxItems were counted
        (such an item then changes nothing). Listeners are not told: see notifyListeners().
    */
    bool addItem (const CloudItem& item);

    /** addItem() for each item in order, with the same counts and result, but the tags of all
        of them read in a few statements. Listeners are not told.
    */
    bool countItems (const std::vector<CloudItem>& items);

    /** countItems(), then notifyListeners() once when any of the items counted a tag. */
    void addItems (const std::vector<CloudItem>& items);

    /** Forgets every count and tells the listeners; nothing happens when nothing was counted. */
    void clear();

    /** Tells the listeners, the most recently added first. */
    void notifyListeners();

    /** The number of items counted since the last clear(). */
    int getItemCount() const noexcept { return itemCount; }

    /** Every counted tag with the number of counted items carrying it. */
    const std::unordered_map<juce::Uuid, int>& getTagCounts() const noexcept { return tagCounts; }

    /** The count of one tag; 0 for a tag never counted. */
    int getCount (const juce::Uuid& tag) const;

    /** Adds a listener unless it is already there; not owned. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Removes a listener; a notification in progress skips it. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    svsdk::TagManager* catalogue;
    int itemCount = 0;
    std::unordered_map<juce::Uuid, int> tagCounts;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchSummary)
};

//==============================================================================
/**
    Proposes tags that would narrow the search on screen. A row of tag buttons shows the result
    and offers, per tag group (a root tag such as the instrument root), a button that shows more
    tags of that group: the groups whose longer list the user opened are the expanded roots.

    Message thread only.
*/
class TagSuggester
{
public:
    /** Told when the suggestions have been recomputed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tagSuggestionsChanged() = 0;
    };

    TagSuggester() = default;
    virtual ~TagSuggester();

    /** The current suggestions, in display order. */
    virtual std::vector<juce::Uuid> getSuggestedTags() const = 0;

    /** Whether the show-more button of the tag group is to be shown: here, true exactly when the
        group is not expanded.
    */
    virtual bool canShowMore (const juce::Uuid& root) const;

    /** Recomputes the suggestions; does nothing here. */
    virtual void refresh() {}

    /** Adds a listener unless it is already there; not owned. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Removes a listener; a notification in progress skips it. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Replaces the expanded roots and refreshes, unless the set is the same as before. */
    void setExpandedRoots (const std::set<juce::Uuid>& roots);

    /** Expands the group and refreshes (also when it was expanded already). */
    void expandRoot (const juce::Uuid& root);

    /** The groups whose longer list is open. */
    const std::set<juce::Uuid>& getExpandedRoots() const noexcept { return expandedRoots; }

    /** Tells the listeners, the most recently added first. */
    void notifyListeners();

protected:
    bool isExpanded (const juce::Uuid& root) const { return expandedRoots.count (root) != 0; }

    std::set<juce::Uuid> expandedRoots;

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagSuggester)
};

//==============================================================================
/**
    Follows one root tag of the catalogue: suggests the children of the deepest tags that the
    search includes at or below that root, or, when the search includes none and
    suggestRootChildren is set, the root's own children. Recomputes after every change of the
    query.

    Below the percussion instrument only the short list of children named in shortListNames is
    offered, until the group is expanded.
*/
class ChildTagSuggester : public TagSuggester, public svsdk::SearchQuery::Listener
{
public:
    /** The children of the percussion instrument offered while its group is not expanded. */
    static const juce::StringArray shortListNames;

    /** Takes the catalogue from the provider's services and follows the provider's query; both
        must outlive the suggester. Computes the suggestions once.
    */
    ChildTagSuggester (const PageSearchContext& provider, const juce::Uuid& root, bool suggestRootChildren);
    ~ChildTagSuggester() override;

    std::vector<juce::Uuid> getSuggestedTags() const override { return suggestions; }
    void refresh() override { computeSuggestions(); }

    /** @internal */
    void searchQueryChanged() override { computeSuggestions(); }

private:
    void computeSuggestions();

    const bool suggestRootChildren;
    const juce::Uuid root;
    const PageSearchContext& provider;
    svsdk::TagManager* const catalogue;
    svsdk::SearchQuery* const followedQuery;
    std::vector<juce::Uuid> suggestions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChildTagSuggester)
};

//==============================================================================
/**
    The tags the results page suggests. Combines an instrument suggester (which offers the
    instrument root's children on an empty search), a genre suggester, the tag counts of the
    items found so far and the genres of the user's recent searches.

    Counted tags that every counted item carries, that lie below another counted tag or that the
    query already names are left out; of the counted tags at most 0 instruments (3 with the
    instrument group expanded) and 3 genres (8 expanded) remain, the most counted ones. The list
    is: the instrument suggestions, the genre suggestions that are available and not counted,
    the counted instruments, the content types (the loop and one-shot tags unless the query is
    about a format or already names one of them), then the genres.

    Recomputes after every notice of either inner suggester and of the summary; not at
    construction.
*/
class BetterTagSuggester : public TagSuggester, public TagSuggester::Listener, public SearchSummary::Listener
{
public:
    /** The provider and the summary are not owned and must outlive the suggester. */
    BetterTagSuggester (const PageSearchContext& provider, SearchSummary& summary);
    ~BetterTagSuggester() override;

    std::vector<juce::Uuid> getSuggestedTags() const override { return suggestions; }

    /** Never for the content type group; for the instrument and genre groups when counted tags
        were trimmed away and the group is not expanded; otherwise as the base answers.
    */
    bool canShowMore (const juce::Uuid& root) const override;

    /** Hands the expanded roots on to the instrument suggester, then recomputes. */
    void refresh() override;

    ChildTagSuggester& getInstrumentSuggester() noexcept { return instrumentSuggester; }
    ChildTagSuggester& getGenreSuggester() noexcept { return genreSuggester; }

    /** @internal */
    void tagSuggestionsChanged() override { computeSuggestions(); }
    /** @internal */
    void searchSummaryChanged() override { computeSuggestions(); }

private:
    void computeSuggestions();
    std::vector<juce::Uuid> getFrequentGenres (int limit) const;

    const PageSearchContext& provider;
    SearchSummary* const summary;
    svsdk::TagManager* const catalogue;
    ChildTagSuggester instrumentSuggester;
    ChildTagSuggester genreSuggester;
    std::vector<juce::Uuid> suggestions;
    bool moreInstruments = false;
    bool moreGenres = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTagSuggester)
};
