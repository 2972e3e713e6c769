/*
 * Turns the items found by a search and the state of its query into a list of tags offered for
 * narrowing it. SearchSummary counts how many items carry each tag or one of its descendants,
 * while ChildTagSuggester lists the children of the deepest tags the query includes below one
 * root. BetterTagSuggester merges two such lists, one for instruments and one for genres, with the
 * counts and the frequently searched genres. Each computeSuggestions() rebuilds its list from
 * nothing and then notifies, so its sources have to be current before it runs.
 */
#include "tag_suggester.h"

#include "sv_recent_searches.h"
#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>

namespace
{
svsdk::TagManager* suggesterCatalogueOf (const PageSearchContext& provider)
{
    return provider.services != nullptr ? provider.services->tagManager : nullptr;
}

/** True when the tag lies below the ancestor (not the ancestor itself). */
bool suggesterIsStrictlyBelow (const svsdk::TagManager& catalogue, const juce::Uuid& tag,
                               const juce::Uuid& ancestor)
{
    // The catalogue's test also accepts the tag itself, so equality is ruled out first; otherwise
    // a group's root would pass as a member of its own group.
    return tag != ancestor && catalogue.isTagOrDescendantOf (tag, ancestor);
}

/** A uuid's hash from its two halves: a tag summary hashes a uuid for every tag row it reads. */
struct SummaryUuidHash
{
    // The bytes are copied out rather than read through a cast pointer, which avoids alignment and
    // aliasing trouble. Multiplying one half before the xor keeps two equal halves from cancelling
    // to zero.
    size_t operator() (const juce::Uuid& uuid) const noexcept
    {
        juce::uint64 halves[2];
        std::memcpy (halves, uuid.getRawData(), sizeof (halves));
        return (size_t)(halves[0] * 0x9e3779b97f4a7c15ull ^ halves[1]);
    }
};

/** Every tag the query gives a state, included or excluded. */
std::vector<juce::Uuid> suggesterTagsWithAnyState (const svsdk::SearchQuery& query)
{
    // The two lists are joined without removing duplicates; the callers only erase by tag or test
    // for membership, so a repeated tag changes nothing.
    auto tags = query.getIncludedTags();
    const auto excluded = query.getExcludedTags();
    tags.insert (tags.end(), excluded.begin(), excluded.end());
    return tags;
}
} // namespace

//==============================================================================
SearchSummary::SearchSummary (svsdk::TagManager* catalogueToUse) : catalogue (catalogueToUse) {}

// Counts one item and returns whether any tag count rose. It does not notify, which leaves that to
// the caller; addItems() does it for whole batches.
bool SearchSummary::addItem (const CloudItem& item)
{
    if (itemCount >= maxItems)
        return false;

    // Untagged items count too, and so do items added without a catalogue: itemCount is the total
    // that tag counts are later compared with.
    ++itemCount;

    if (catalogue == nullptr)
        return false;

    const auto tags = catalogue->getTagsWithAncestors (item.getTagUuids());

    for (const auto& tag : tags)
        ++tagCounts[tag];

    return !tags.empty();
}

// The batch form of addItem(): same counts, but with the tags fetched per database and the
// ancestors looked up once per distinct tag. It returns whether any tag was counted.
bool SearchSummary::countItems (const std::vector<CloudItem>& items)
{
    // Only the room left below maxItems is used: with room for 3 and a batch of 5, the first 3
    // items are counted and the other 2 ignored. A full summary gives 0.
    const auto numToCount = (size_t)juce::jlimit (0, (int)items.size(), maxItems - itemCount);
    itemCount += (int)numToCount;

    if (catalogue == nullptr || numToCount == 0)
        return false;

    // The tags of every item of a database in a few statements, instead of one per item.
    std::map<LocalSampleDatabase*, std::vector<juce::int64>> rowsByDatabase;

    for (size_t i = 0; i < numToCount; ++i)
        if (auto* database = items[i].getDatabase())
            rowsByDatabase[database].push_back (items[i].getRowId());

    std::map<LocalSampleDatabase*, std::vector<std::pair<juce::int64, juce::Uuid>>> tagsByDatabase;

    // The row lists are moved from and not needed again; the second pass below takes the row ids
    // from the items themselves.
    for (auto& [database, rows] : rowsByDatabase)
        tagsByDatabase[database] = database->getTagUuidsOfItems (std::move (rows));

    // Items share most of their tags: each tag's ancestors are asked for once, and the tags
    // counted get small numbers, so that an item's own set and the counts are kept in integers.
    std::unordered_map<juce::Uuid, std::vector<int>, SummaryUuidHash> ancestorsOfTag;
    // Three structures keep the numbering: numberOfTag maps a tag to its number, while tagOfNumber
    // and counts are indexed by that number and must grow together.
    std::unordered_map<juce::Uuid, int, SummaryUuidHash> numberOfTag;
    std::vector<juce::Uuid> tagOfNumber;
    std::vector<int> counts, itemTags;
    bool counted = false;

    for (size_t i = 0; i < numToCount; ++i)
    {
        auto* database = items[i].getDatabase();

        if (database == nullptr)
            continue;

        // Every non-null database got its entry in the loop above, so this lookup finds it and
        // adds nothing.
        const auto& pairs = tagsByDatabase[database];
        const auto row = items[i].getRowId();
        // The binary search needs the pairs in ascending row order, with one row's pairs next to
        // each other. An item without tags lands on another row or on the end, and the loop below
        // then does not run.
        auto pair = std::lower_bound (pairs.begin(), pairs.end(), row,
                                      [] (const auto& entry, juce::int64 r) { return entry.first < r; });

        itemTags.clear();

        for (; pair != pairs.end() && pair->first == row; ++pair)
        {
            const auto& tag = pair->second;
            auto known = ancestorsOfTag.find (tag);

            if (known == ancestorsOfTag.end())
            {
                std::vector<int> numbers;

                for (const auto& member : catalogue->getTagsWithAncestors ({tag}))
                {
                    // The next free number is used only if the member is new; otherwise emplace()
                    // leaves the old number in place. If a first tag yields X and P as 0 and 1, a
                    // later tag yielding Y and P adds Y as 2 and reuses 1 for P.
                    const auto added = numberOfTag.emplace (member, (int)tagOfNumber.size());

                    if (added.second)
                    {
                        tagOfNumber.push_back (member);
                        counts.push_back (0);
                    }

                    numbers.push_back (added.first->second);
                }

                known = ancestorsOfTag.emplace (tag, std::move (numbers)).first;
            }

            itemTags.insert (itemTags.end(), known->second.begin(), known->second.end());
        }

        // An ancestor that two of the item's tags share counts once for the item.
        std::sort (itemTags.begin(), itemTags.end());
        // unique() drops only neighbouring repeats, hence the sort before it. Numbers 0, 1 from
        // one tag and 1, 2 from another become 0, 1, 2, so the shared ancestor 1 rises by one and
        // not by two.
        itemTags.erase (std::unique (itemTags.begin(), itemTags.end()), itemTags.end());

        for (const auto number : itemTags)
            ++counts[(size_t)number];

        counted = counted || !itemTags.empty();
    }

    // The batch's counts are added to those of earlier batches, so a summary can be filled in
    // several calls.
    for (size_t number = 0; number < counts.size(); ++number)
        if (counts[number] > 0)
            tagCounts[tagOfNumber[number]] += counts[number];

    return counted;
}

// Listeners hear of a batch once, however many items it holds, and not at all if it raised no tag
// count.
void SearchSummary::addItems (const std::vector<CloudItem>& items)
{
    if (countItems (items))
        notifyListeners();
}

void SearchSummary::clear()
{
    // Tag counts only rise together with itemCount, so zero items means there are no counts to
    // drop and nothing to announce.
    if (itemCount == 0)
        return;

    itemCount = 0;
    tagCounts.clear();
    notifyListeners();
}

void SearchSummary::notifyListeners()
{
    listeners.call ([] (Listener& l) { l.searchSummaryChanged(); });
}

int SearchSummary::getCount (const juce::Uuid& tag) const
{
    // find() is used because operator[] would insert an entry for each tag asked about, and cannot
    // be called in a const method.
    const auto found = tagCounts.find (tag);
    return found != tagCounts.end() ? found->second : 0;
}

//==============================================================================
TagSuggester::~TagSuggester()
{
    listeners.clear();
    expandedRoots.clear();
}

bool TagSuggester::canShowMore (const juce::Uuid& root) const
{
    return !isExpanded (root);
}

void TagSuggester::setExpandedRoots (const std::set<juce::Uuid>& roots)
{
    // An unchanged set ends here, which spares the listeners a recomputation and a notification.
    if (roots == expandedRoots)
        return;

    expandedRoots = roots;
    refresh();
}

void TagSuggester::expandRoot (const juce::Uuid& root)
{
    expandedRoots.insert (root);
    refresh();
}

void TagSuggester::notifyListeners()
{
    listeners.call ([] (Listener& l) { l.tagSuggestionsChanged(); });
}

//==============================================================================
const juce::StringArray ChildTagSuggester::shortListNames{"Bell",  "Bongo",  "Clap", "Click",
                                                          "Conga", "Shaker", "Snap", "Woodblock"};

ChildTagSuggester::ChildTagSuggester (const PageSearchContext& providerToUse, const juce::Uuid& rootToUse,
                                      bool shouldSuggestRootChildren)
    : suggestRootChildren (shouldSuggestRootChildren), root (rootToUse), provider (providerToUse),
      catalogue (suggesterCatalogueOf (providerToUse)), followedQuery (providerToUse.query)
{
    // The query is remembered in followedQuery so that the destructor unregisters from the very
    // object registered with here. It must therefore outlive this suggester.
    if (followedQuery != nullptr)
        followedQuery->addListener (this);

    // Nobody can be listening yet; this call is there so that the suggestions are ready for the
    // first reader.
    computeSuggestions();
}

ChildTagSuggester::~ChildTagSuggester()
{
    if (followedQuery != nullptr)
        followedQuery->removeListener (this);
}

// Works in three steps: collect the included tags of the tree, keep the deepest, gather their
// children. Without a catalogue the result is an empty list, which is still published.
void ChildTagSuggester::computeSuggestions()
{
    std::vector<juce::Uuid> result;

    if (catalogue != nullptr)
    {
        const bool rootExpanded = isExpanded (root);

        // The included tags of this root's tree...
        std::vector<juce::Uuid> included;

        if (followedQuery != nullptr)
            for (const auto& tag : followedQuery->getIncludedTags())
                if (catalogue->isTagOrDescendantOf (tag, root))
                    included.push_back (tag);

        // ...of which only the deepest say what the search narrows to.
        std::vector<juce::Uuid> deepest;

        for (const auto& candidate : included)
        {
            // With a tag and one of its descendants both included, only the descendant survives,
            // so its children are offered instead of its siblings. The test is strict because a
            // tag would otherwise rule itself out.
            const bool hasIncludedDescendant =
                std::any_of (included.begin(), included.end(),
                             [&] (const juce::Uuid& other)
                             { return suggesterIsStrictlyBelow (*catalogue, other, candidate); });

            if (!hasIncludedDescendant)
                deepest.push_back (candidate);
        }

        if (deepest.empty())
        {
            // Nothing in this tree is included: either the root's own children start the user off,
            // or the list stays empty, as the constructor's flag decides.
            if (suggestRootChildren)
                result = catalogue->getChildTags (root);
        }
        else
        {
            for (const auto& tag : deepest)
            {
                const auto children = catalogue->getChildTags (tag);

                // This one tag has its children cut to the short list until the root is expanded.
                // Matching is by name and case-sensitive, so a child renamed in the catalogue
                // drops out of the short list.
                if (tag == SpecialUuids::percussionInstrument && !rootExpanded)
                {
                    for (const auto& child : children)
                        if (shortListNames.contains (catalogue->getTag (child).name, false))
                            result.push_back (child);
                }
                else
                {
                    result.insert (result.end(), children.begin(), children.end());
                }
            }
        }

        // Children of several tags were appended one group after another; sorting merges them into
        // a single order.
        catalogue->sortBySortOrder (result);
    }

    suggestions = std::move (result);
    notifyListeners();
}

//==============================================================================
BetterTagSuggester::BetterTagSuggester (const PageSearchContext& providerToUse, SearchSummary& summaryToUse)
    : provider (providerToUse), summary (&summaryToUse), catalogue (suggesterCatalogueOf (providerToUse)),
      instrumentSuggester (providerToUse, SpecialUuids::instrumentCategory, true),
      genreSuggester (providerToUse, SpecialUuids::genreCategory, false)
{
    // The summary is held by pointer and must outlive this object, since the destructor
    // unregisters from it.
    instrumentSuggester.addListener (this);
    summary->addListener (this);
    genreSuggester.addListener (this);
}

BetterTagSuggester::~BetterTagSuggester()
{
    summary->removeListener (this);
    instrumentSuggester.removeListener (this);
    genreSuggester.removeListener (this);
}

// Instruments and genres can show more only if the last computeSuggestions() trimmed something
// from them and they are not expanded yet. Content types are not trimmed, so there is never more
// to show.
bool BetterTagSuggester::canShowMore (const juce::Uuid& root) const
{
    if (root == SpecialUuids::contentTypeCategory)
        return false;

    if (root == SpecialUuids::instrumentCategory)
        return moreInstruments && !isExpanded (root);

    if (root == SpecialUuids::genreCategory)
        return moreGenres && !isExpanded (root);

    return TagSuggester::canShowMore (root);
}

void BetterTagSuggester::refresh()
{
    // This has to come first, because computeSuggestions() reads the instrument suggester's list,
    // which depends on the expanded roots.
    instrumentSuggester.setExpandedRoots (expandedRoots);
    computeSuggestions();
}

std::vector<juce::Uuid> BetterTagSuggester::getFrequentGenres (int limit) const
{
    auto* recent = provider.services != nullptr ? provider.services->recentSearches : nullptr;

    if (recent == nullptr)
        return {};

    // The provider's own database takes precedence over the local one. Reading services is fine
    // here, as a non-null recent implies it.
    auto* library = provider.database != nullptr ? provider.database : provider.services->localDatabase;

    // The tag counts are handed over as a function, so the library is read only if they are asked
    // for.
    return recent->getFrequentGenres (limit, catalogue,
                                      [library]() -> std::map<juce::Uuid, int>
                                      {
                                          if (library == nullptr)
                                              return {};

                                          return library->getChildInfo().getTagCountMapForChildren (
                                              library->getRoot());
                                      });
}

void BetterTagSuggester::computeSuggestions()
{
    const auto instruments = instrumentSuggester.getSuggestedTags();
    const auto genres = genreSuggester.getSuggestedTags();

    if (catalogue == nullptr)
    {
        // Without a catalogue the instrument suggester has nothing to offer either, so this
        // publishes an empty list.
        suggestions = instruments;
        notifyListeners();
        return;
    }

    const auto itemCount = summary->getItemCount();
    // This is a copy: the erasing below must not touch the summary's own counts.
    auto counts = summary->getTagCounts();

    const auto removeIf = [&counts] (auto&& shouldRemove)
    {
        // erase() returns the next valid iterator; advancing one that was just erased would be
        // undefined.
        for (auto it = counts.begin(); it != counts.end();)
            it = shouldRemove (*it) ? counts.erase (it) : std::next (it);
    };

    const std::unordered_set<juce::Uuid> instrumentSet (instruments.begin(), instruments.end());

    // Only tags of the three groups that can be suggested, and none that every counted item
    // carries: those would not narrow the search.
    removeIf (
        [&] (const auto& entry)
        {
            const auto& tag = entry.first;

            // With 40 items, a tag counted 40 times goes and one counted 39 times stays. Tags the
            // catalogue does not contain go as well.
            if (entry.second >= itemCount || !catalogue->containsTag (tag))
                return true;

            return !(suggesterIsStrictlyBelow (*catalogue, tag, SpecialUuids::contentTypeCategory) ||
                     suggesterIsStrictlyBelow (*catalogue, tag, SpecialUuids::instrumentCategory) ||
                     suggesterIsStrictlyBelow (*catalogue, tag, SpecialUuids::genreCategory));
        });

    // An instrument suggestion already stands for itself and its ancestors.
    for (const auto& instrument : instruments)
        for (const auto& member : catalogue->getParentChain (instrument))
            counts.erase (member);

    // A counted tag hides the counted tags below it, and so does an instrument suggestion. Every
    // tag's fate is decided against the counts as they were, then the losers are erased: a tag
    // below a hidden tag is also below the tag that hid it.
    {
        std::vector<juce::Uuid> hidden;

        for (const auto& entry : counts)
        {
            const auto chain = catalogue->getParentChain (entry.first);

            // Starts at 1 because the chain begins with the tag itself, which is in counts and
            // would make every tag hide itself.
            for (size_t i = 1; i < chain.size(); ++i)
            {
                if (counts.count (chain[i]) != 0 || instrumentSet.count (chain[i]) != 0)
                {
                    hidden.push_back (entry.first);
                    break;
                }
            }
        }

        // Erasing waits until the loop is over, as it would invalidate the iterator the loop
        // stands on.
        for (const auto& tag : hidden)
            counts.erase (tag);
    }

    // Keeps the most counted tags of a group; says whether any had to go.
    const auto trimGroup = [&] (const juce::Uuid& groupRoot, int limit)
    {
        std::vector<std::pair<juce::Uuid, int>> group;

        for (const auto& entry : counts)
            if (catalogue->isTagOrDescendantOf (entry.first, groupRoot))
                group.push_back (entry);

        // A group that just fits is left whole. With a limit of 3, counts of 9, 7, 7 and 2 lose
        // the 2 and return true, while 9, 7 and 7 return false.
        if ((int)group.size() <= limit)
            return false;

        // Ties are broken by uuid, so the same counts lead to the same choice each time.
        std::sort (group.begin(), group.end(),
                   [] (const auto& a, const auto& b)
                   { return a.second != b.second ? a.second > b.second : a.first < b.first; });

        for (size_t i = (size_t)limit; i < group.size(); ++i)
            counts.erase (group[i].first);

        return true;
    };

    // A limit of 0 removes all counted instruments while the group is collapsed, yet trimGroup()
    // still reports that there were some, which is what lets canShowMore() offer them.
    const auto instrumentLimit = isExpanded (SpecialUuids::instrumentCategory) ? 3 : 0;
    const auto genreLimit = isExpanded (SpecialUuids::genreCategory) ? 8 : 3;
    moreInstruments = trimGroup (SpecialUuids::instrumentCategory, instrumentLimit);
    moreGenres = trimGroup (SpecialUuids::genreCategory, genreLimit);

    // The genres the user searches for most join after the trimming, untrimmed.
    for (const auto& genre : getFrequentGenres (genreLimit))
        ++counts[genre];

    // The query's tags are taken out after the frequent genres have joined, so that a genre
    // already chosen or excluded is not offered again. From here on only a tag's presence in
    // counts matters, not its number.
    auto* query = provider.query;

    if (query != nullptr)
        for (const auto& tag : suggesterTagsWithAnyState (*query))
            counts.erase (tag);

    std::vector<juce::Uuid> counted;
    counted.reserve (counts.size());

    for (const auto& entry : counts)
        counted.push_back (entry.first);

    // Sorting once here is enough: appendCountedBelow() walks this list in order, so each group it
    // appends is sorted too.
    catalogue->sortBySortOrder (counted);

    const auto appendCountedBelow = [&] (std::vector<juce::Uuid>& list, const juce::Uuid& groupRoot)
    {
        for (const auto& tag : counted)
            if (catalogue->isTagOrDescendantOf (tag, groupRoot))
                list.push_back (tag);
    };

    std::vector<juce::Uuid> list (instruments);

    const std::unordered_set<juce::Uuid> countedSet (counted.begin(), counted.end());
    auto* available = provider.availableTags;

    // A genre that was also counted is skipped here because the genre group at the end adds it;
    // otherwise it would be listed twice. Without availableTags none of these genres are offered.
    for (const auto& genre : genres)
        if (available != nullptr && available->isTagAvailable (genre) && countedSet.count (genre) == 0)
            list.push_back (genre);

    appendCountedBelow (list, SpecialUuids::instrumentCategory);

    // Loops and one-shots are offered unless the search is about a file format (other than the
    // audio files) or already picks one of them; then the counted content types stand instead.
    bool hasAudioFiles = false, hasFormat = false, hasLoopOrOneShot = false;

    if (query != nullptr)
    {
        // Any non-zero state counts, so excluding loops has the same effect as including them.
        // Without a query all three flags stay false, and both loops and one-shots are offered.
        hasAudioFiles = query->getTagState (SpecialUuids::showOnlyAudioFiles) != 0;
        hasLoopOrOneShot =
            query->getTagState (SpecialUuids::loop) != 0 || query->getTagState (SpecialUuids::oneShot) != 0;

        for (const auto& tag : suggesterTagsWithAnyState (*query))
            hasFormat = hasFormat || catalogue->isTagOrDescendantOf (tag, SpecialUuids::formatCategory);
    }

    if ((hasAudioFiles || !hasFormat) && !hasLoopOrOneShot)
    {
        // These two are added whether or not they were counted. The counted content types go only
        // into the other branch, so neither tag appears twice.
        list.push_back (SpecialUuids::loop);
        list.push_back (SpecialUuids::oneShot);
    }
    else
    {
        appendCountedBelow (list, SpecialUuids::contentTypeCategory);
    }

    appendCountedBelow (list, SpecialUuids::genreCategory);

    // The finished list replaces the old one before listeners are told, so a listener that reads
    // it back gets the new suggestions.
    suggestions = std::move (list);
    notifyListeners();
}
