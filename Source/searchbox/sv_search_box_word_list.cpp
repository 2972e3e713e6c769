/*
 * Turns a set of tag ids into the words a search box can complete, suggest and map back to a tag,
 * and shares that result between boxes. A build walks the available tags and their ancestors,
 * registers each name, derives aliases from the instrument and genre names, then drops completion
 * words that no longer apply. A source holds the finished list; a tag change posts a request under
 * a lock to its thread, which builds the next list and sends it back to the message thread. A
 * generation number ties each result to its request, so a list that comes too late is not
 * installed.
 */
#include "sv_search_box_word_list.h"

#include "sv_tag_look_and_feel.h"

#include <svsdk/sv_tag_manager.h>

#include <database/local_sample_database_schema.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <unordered_map>

namespace svsdk
{

namespace
{
/** Replaces every occurrence of from (ignoring case), except those where the text already goes
    on with the rest of the replacement: "Psychedelic" must not become "Psychedelicchedelic".
*/
juce::String searchBoxWordsExpand (const juce::String& name, const juce::String& from, const juce::String& to)
{
    // With "Psy" to "Psychedelic" the rest is "chedelic". With "Progressive" to "Prog" the
    // replacement does not start with the search text, so every occurrence is replaced.
    const auto rest = to.substring (from.length());
    const bool toExtendsFrom = to.startsWithIgnoreCase (from) && rest.isNotEmpty();

    juce::String result;
    int copied = 0;

    for (int index = name.indexOfIgnoreCase (from); index >= 0;
         index = name.indexOfIgnoreCase (index + from.length(), from))
    {
        // The skipped occurrence is not lost: copied stays where it was, so the next piece
        // appended, or the tail at the end, includes it.
        if (toExtendsFrom && name.substring (index + from.length()).startsWithIgnoreCase (rest))
            continue;

        // For "Dark Psy Trance" the match is at 5: "Dark " and "Psychedelic" are appended, copied
        // becomes 8, and the final return adds " Trance".
        result << name.substring (copied, index) << to;
        copied = index + from.length();
    }

    return result + name.substring (copied);
}

/** The plural the search box accepts for an instrument name. */
juce::String searchBoxWordsPlural (const juce::String& name)
{
    // The endings are matched in lower case only: "Brass" gives "Brasses".
    if (name.endsWith ("s") || name.endsWith ("sh") || name.endsWith ("ch") || name.endsWith ("x") ||
        name.endsWith ("z"))
        return name + "es";

    // Only a y after a lower-case consonant changes: "Melody" gives "Melodies", while "Key" falls
    // through to "Keys".
    if (name.length() >= 2 && name.endsWith ("y") &&
        juce::String ("bcdfghjklmnpqrstvwxyz").containsChar (name[name.length() - 2]))
        return name.dropLastCharacters (1) + "ies";

    return name + "s";
}

/** Tags that stand for a whole category, or hold the tree together, are never suggested. */
bool searchBoxWordsIsCategoryRoot (const juce::Uuid& tag)
{
    static const juce::Uuid roots[] = {SpecialUuids::tagTreeSystemLocation,
                                       SpecialUuids::tagTreeRoot,
                                       SpecialUuids::instrumentCategory,
                                       SpecialUuids::genreCategory,
                                       SpecialUuids::labelCategory,
                                       SpecialUuids::formatCategory,
                                       SpecialUuids::userTagsParent,
                                       SpecialUuids::keyCategory,
                                       SpecialUuids::catalogueFlaggedSearchBranch};

    return std::find (std::begin (roots), std::end (roots), tag) != std::end (roots);
}

/** The boxes' sources, by cache; message thread only. A source leaves when its last box goes. */
struct SearchBoxWordSourceEntry
{
    // The three pointers are only compared by address to find a matching source. The weak pointer
    // keeps this registry from holding a source alive after its last box.
    TagStateCache* cache;
    TagLookAndFeel* lookAndFeel;
    TagManager* tagManager;
    std::weak_ptr<SearchBoxWordSource> source;
};

std::vector<SearchBoxWordSourceEntry>& searchBoxWordSources()
{
    static std::vector<SearchBoxWordSourceEntry> sources;
    return sources;
}

// The build looks at the stop request once per available tag, so this has to cover the work for
// one tag; stopThread kills a thread that is still running after it.
constexpr int searchBoxWordSourceStopTimeoutMs = 10000;
} // namespace

//==============================================================================
std::shared_ptr<const SearchBoxWordList> SearchBoxWordList::build (const SearchBoxWordList* previous,
                                                                   std::vector<juce::Uuid> available,
                                                                   TagLookAndFeel& lookAndFeel,
                                                                   TagManager& tagManager,
                                                                   const std::function<bool()>& shouldStop)
{
    std::shared_ptr<SearchBoxWordList> list (new SearchBoxWordList());
    list->availableTags = std::move (available);

    // The old words go in first, so that surviving names keep their positions and addWord and
    // addAlias append only new ones. Words that have gone are filtered out near the end.
    if (previous != nullptr)
    {
        list->completionWords = previous->completionWords;
        list->completionWordKeys = previous->completionWordKeys;
    }

    juce::StringArray instrumentNames, genreNames;
    std::unordered_set<juce::String> instrumentsSeen, genresSeen;

    // Ancestors come round once per descendant; a tag met before only takes its name back.
    std::unordered_map<juce::Uuid, juce::String> lowerCaseNamesMet;

    for (const auto& tagAvailable : list->availableTags)
    {
        if (shouldStop != nullptr && shouldStop())
            return nullptr;

        for (const auto& tag : tagManager.getParentChain (tagAvailable))
        {
            const auto met = lowerCaseNamesMet.find (tag);

            if (met != lowerCaseNamesMet.end())
            {
                // When two tags share a name, the one visited last owns it, just as if addWord ran
                // on each visit: for tags A and B of one name, visits A, B, A leave the name with
                // A.
                if (met->second.isNotEmpty())
                    list->wordUuids[met->second] = tag;

                continue;
            }

            const auto name = lookAndFeel.getTagName (tag, false);
            // Stored even when the name is empty, so that a nameless ancestor is looked up once
            // and then skipped.
            lowerCaseNamesMet.emplace (tag, name.toLowerCase());

            if (name.isEmpty())
                continue;

            list->addWord (name, tag);

            if (searchBoxWordsIsCategoryRoot (tag))
                continue;

            const auto category = tagManager.getRootTag (tag);

            if (category == SpecialUuids::instrumentCategory && instrumentsSeen.insert (name).second)
                instrumentNames.add (name);
            else if (category == SpecialUuids::genreCategory && genresSeen.insert (name).second)
                genreNames.add (name);
        }
    }

    const auto addReplacements = [&list] (juce::StringArray& names, const juce::String& from,
                                          const juce::String& to, bool ignoringCase)
    {
        // The count is taken before the loop because aliases are appended to the same array: this
        // call does not expand its own results, but later calls do. The name is copied because
        // adding may move the array's storage.
        for (int i = 0, count = names.size(); i < count; ++i)
        {
            const auto name = names[i];
            const auto alias = ignoringCase ? searchBoxWordsExpand (name, from, to) : name.replace (from, to);

            if (alias.isNotEmpty() && alias != name)
            {
                list->addAlias (alias, name);
                names.add (alias);
            }
        }
    };

    // Spaces and punctuation go, so "Hi-Hat" gives "HiHat". These forms are not added to the
    // names, so they get no further replacements or plurals.
    const auto addStripped = [&list] (const juce::StringArray& names)
    {
        for (const auto& name : names)
        {
            const auto alias =
                name.retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

            if (alias.isNotEmpty() && alias != name)
                list->addAlias (alias, name);
        }
    };

    // The order matters, as each step sees the names added before it: "Progressive House" adds
    // "Prog House", from which the stripping step then makes "ProgHouse".
    addReplacements (genreNames, "Progressive", "Prog", true);
    addReplacements (genreNames, "Psy", "Psychedelic", true);
    addStripped (instrumentNames);
    addStripped (genreNames);
    addReplacements (instrumentNames, "Hi ", "Hi-", false);
    addReplacements (genreNames, "Psy ", "Psy-", false);
    addReplacements (genreNames, "Tech ", "Tech-", false);
    // Adds nothing unless "One Shots" is already registered, in any case, because addAlias needs a
    // tag to point to.
    list->addAlias ("Oneshot", "One Shots");

    // Runs after the hyphen step, so "Hi Hat" gives both "Hi Hats" and "Hi-Hats".
    for (const auto& name : instrumentNames)
        list->addAlias (searchBoxWordsPlural (name), name);

    // Names of tags that are no longer available would complete to a tag the query cannot take.
    if (list->completionWordKeys.size() != list->currentWordKeys.size())
    {
        juce::StringArray kept;

        for (const auto& word : list->completionWords)
            if (list->currentWordKeys.count (word.toLowerCase()) > 0)
                kept.add (word);

        list->completionWords.swapWith (kept);
        list->completionWordKeys = list->currentWordKeys;
    }

    list->suggestableWords.reserve (list->words.size());

    // Tags are looked up only now, since a later tag of the same name can still take a word over
    // while the tags are walked.
    for (const auto& entry : list->words)
        list->suggestableWords.push_back ({entry.first, entry.first.toLowerCase(), list->uuidForWord (entry.first)});

    list->lowerCaseCompletionWords.ensureStorageAllocated (list->completionWords.size());

    for (const auto& word : list->completionWords)
        list->lowerCaseCompletionWords.add (word.toLowerCase());

    return list;
}

// Spellings that differ only in case share one tag and one completion word, the first spelling
// met, but each stays a separate suggestable word. A category root can be looked up by name, yet
// is neither suggested nor completed.
void SearchBoxWordList::addWord (const juce::String& name, const juce::Uuid& tag)
{
    const auto key = name.toLowerCase();
    wordUuids[key] = tag;

    if (searchBoxWordsIsCategoryRoot (tag))
        return;

    words.emplace (name, nullptr);
    currentWordKeys.insert (key);

    if (completionWordKeys.insert (key).second)
        completionWords.add (name);
}

void SearchBoxWordList::addAlias (const juce::String& alias, const juce::String& name)
{
    const auto key = alias.toLowerCase();
    const auto place = wordUuids.lower_bound (key);

    // A name or alias already registered wins, so a derived form cannot redirect a real tag name.
    // The position found here also serves as the hint for the insertion below.
    if (place != wordUuids.end() && place->first == key)
        return;

    const auto tag = uuidForWord (name);

    if (tag.isNull())
        return;

    wordUuids.emplace_hint (place, key, tag);
    words.emplace (alias, nullptr);
    currentWordKeys.insert (key);

    if (completionWordKeys.insert (key).second)
        completionWords.add (alias);
}

juce::Uuid SearchBoxWordList::uuidForWord (const juce::String& word) const
{
    if (word.isEmpty())
        return juce::Uuid::null();

    const auto found = wordUuids.find (word.toLowerCase());
    return found != wordUuids.end() ? found->second : juce::Uuid::null();
}

std::vector<juce::String> SearchBoxWordList::getWords() const
{
    std::vector<juce::String> result;
    result.reserve (words.size());

    for (const auto& entry : words)
        result.push_back (entry.first);

    return result;
}

//==============================================================================
std::shared_ptr<SearchBoxWordSource> SearchBoxWordSource::forCache (TagStateCache& cache,
                                                                    TagLookAndFeel& lookAndFeel,
                                                                    TagManager& tagManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& sources = searchBoxWordSources();

    // Expired entries would fail to lock below anyway; removing them keeps the registry from
    // growing.
    sources.erase (std::remove_if (sources.begin(), sources.end(),
                                   [] (const SearchBoxWordSourceEntry& entry) { return entry.source.expired(); }),
                   sources.end());

    for (const auto& entry : sources)
        if (entry.cache == &cache && entry.lookAndFeel == &lookAndFeel && entry.tagManager == &tagManager)
            if (auto source = entry.source.lock())
                return source;

    std::shared_ptr<SearchBoxWordSource> source (new SearchBoxWordSource (cache, lookAndFeel, tagManager));
    // Can be set only once a shared pointer owns the object. It is weak because a strong one would
    // keep the source alive for good.
    source->self = source;
    sources.push_back ({&cache, &lookAndFeel, &tagManager, source});
    return source;
}

SearchBoxWordSource::SearchBoxWordSource (TagStateCache& cacheToUse, TagLookAndFeel& lookAndFeelToUse,
                                          TagManager& tagManagerToUse)
    : juce::Thread ("sv search box words"),
      cache (cacheToUse),
      lookAndFeel (lookAndFeelToUse),
      tagManager (tagManagerToUse)
{
    // Built here, so that a new box completes from its first keystroke.
    current = SearchBoxWordList::build (nullptr, cache.getAvailableTags(), lookAndFeel, tagManager);
    // Registered after the first build, so a change finds a list in current to pass on as the
    // previous one.
    cache.addListener (this);
}

SearchBoxWordSource::~SearchBoxWordSource()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cache.removeListener (this);
    // The thread must end here, while the members that run() uses still exist. The signal makes a
    // running build give up, and the notify wakes a thread waiting for work.
    signalThreadShouldExit();
    notify();
    stopThread (searchBoxWordSourceStopTimeoutMs);
}

bool SearchBoxWordSource::isWordListCurrent() const
{
    // The generations differ while a request is unfinished. Comparing the tags as well catches a
    // cache that has changed before this source was told.
    return installedGeneration == requestedGeneration.load() && current->getAvailableTags() == cache.getAvailableTags();
}

void SearchBoxWordSource::availableTagsChanged (TagStateCache&)
{
    auto tags = cache.getAvailableTags();

    {
        const juce::ScopedLock sl (requestLock);
        requestedTags = std::move (tags);
        // A request the thread has not taken yet is overwritten, so several quick changes lead to
        // one build from the latest tags.
        requestedPrevious = current;
        hasRequest = true;
        ++requestedGeneration; // under the lock, so that the thread takes the tags and number together
    }

    if (!isThreadRunning())
        startThread();

    // A notify that arrives just before the thread starts to wait is remembered by its event, so
    // the request is not missed.
    notify();
}

void SearchBoxWordSource::run()
{
    while (!threadShouldExit())
    {
        std::vector<juce::Uuid> tags;
        std::shared_ptr<const SearchBoxWordList> previous;
        std::vector<std::shared_ptr<const SearchBoxWordList>> toRelease;
        juce::uint64 generation = 0;
        bool hasWork = false;

        {
            const juce::ScopedLock sl (requestLock);
            // Only the swap happens under the lock; the lists are freed after it is released, so
            // the message thread does not wait for that.
            toRelease.swap (retired);

            if (hasRequest)
            {
                tags = std::move (requestedTags);
                previous = std::move (requestedPrevious);
                generation = requestedGeneration.load();
                hasRequest = false;
                hasWork = true;
            }
        }

        // Lists the message thread swapped out are freed here, not between its frames.
        toRelease.clear();

        if (!hasWork)
        {
            wait (-1);
            continue;
        }

        // From the list in use when the change came, so that the completion words keep the order
        // the boxes showed (a list abandoned on the way never was in use).
        auto built = SearchBoxWordList::build (previous.get(), std::move (tags), lookAndFeel, tagManager,
                                               [this, generation]
                                               { return threadShouldExit() || requestedGeneration.load() != generation; });
        previous.reset();

        // Null means the build was abandoned; the next pass either takes the newer request or ends
        // the loop.
        if (built == nullptr)
            continue;
        // The message holds only a weak pointer, so a source that has gone by then is skipped and
        // the list is freed with the message.
        juce::MessageManager::callAsync (
            [weakSource = self, list = std::move (built), generation]() mutable
            {
                if (auto source = weakSource.lock())
                    source->install (std::move (list), generation);
            });
    }
}

void SearchBoxWordSource::install (std::shared_ptr<const SearchBoxWordList> list, juce::uint64 generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (requestLock);

    // A list built for tags that have changed since is dropped; the newer one is on its way.
    if (generation != requestedGeneration.load())
    {
        // If list 1 is already posted when change 2 arrives, it gets here with generation 1
        // against 2: it is retired, and current and installedGeneration stay as they were.
        retired.push_back (std::move (list));
    }
    else
    {
        // The old list is handed over before current is replaced, so its release is left to the
        // thread. A box that still holds the pointer keeps the list alive beyond that.
        retired.push_back (std::move (current));
        current = std::move (list);
        installedGeneration = generation;
    }

    // Wakes the thread even without a new request, so that it empties retired.
    notify();
}

} // namespace svsdk
