#pragma once

#include <svsdk/sv_tag_state_holder.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace svsdk
{

class TagLookAndFeel;
class TagManager;

//==============================================================================
/**
    The names and aliases the search box completes and suggests (plural forms, "HipHop" for
    "Hip-Hop" and so on), made from a set of available tags and their ancestors.

    A list never changes once built: the message thread reads it while the next one is built on
    another thread, and the two are swapped when that is done.
*/
class SearchBoxWordList
{
public:
    /** A word with its lower-case form and tag, so that a keystroke looks nothing up. */
    struct SuggestableWord
    {
        juce::String word, lowerCase;
        juce::Uuid tag;
    };

    /** Builds the list for the available tags. Names that previous (may be null) had keep their
        place among the completion words and new ones join at the end; names of tags that are no
        longer available leave.

        Any thread: the look-and-feel's names and the catalogue are only read. shouldStop (may be
        empty) is asked once per available tag; when it answers true the build is abandoned and
        the result is null.
    */
    static std::shared_ptr<const SearchBoxWordList> build (const SearchBoxWordList* previous,
                                                           std::vector<juce::Uuid> availableTags,
                                                           TagLookAndFeel& lookAndFeel, TagManager& tagManager,
                                                           const std::function<bool()>& shouldStop = {});

    /** The tag of a name or alias (any case), or the null uuid. */
    juce::Uuid uuidForWord (const juce::String& word) const;

    /** The names and aliases that can be suggested, in code-point order. */
    std::vector<juce::String> getWords() const;

    /** The suggestable words, in the order of getWords(). */
    const std::vector<SuggestableWord>& getSuggestableWords() const noexcept { return suggestableWords; }

    /** The names and aliases that inline completion chooses from, in the order they were met. */
    const juce::StringArray& getCompletionWords() const noexcept { return completionWords; }

    /** getCompletionWords() in lower case, in the same order. */
    const juce::StringArray& getLowerCaseCompletionWords() const noexcept { return lowerCaseCompletionWords; }

    /** The available tags the list was built from, in byte order. */
    const std::vector<juce::Uuid>& getAvailableTags() const noexcept { return availableTags; }

private:
    SearchBoxWordList() = default;

    void addWord (const juce::String& name, const juce::Uuid& tag);
    void addAlias (const juce::String& alias, const juce::String& name);

    /** Code-point order, compared as UTF-8 bytes (the same order, without decoding each
        character as juce::String's own comparison does).
    */
    struct CodePointOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        }
    };

    std::vector<juce::Uuid> availableTags;
    std::map<juce::String, std::nullptr_t, CodePointOrder> words;
    std::map<juce::String, juce::Uuid, CodePointOrder> wordUuids;
    juce::StringArray completionWords;
    std::unordered_set<juce::String> completionWordKeys; // lower-case forms of completionWords
    std::unordered_set<juce::String> currentWordKeys;    // lower-case forms registered by this build
    std::vector<SuggestableWord> suggestableWords;      // words, in their order
    juce::StringArray lowerCaseCompletionWords;         // completionWords in lower case, same order
};

//==============================================================================
/**
    The word list of every search box over one tag state cache (with the same look-and-feel and
    catalogue), so that many boxes, such as the tabs of a restored workspace, build it once.

    The first box to ask builds it at once. Whenever the cache's tags change it is built again on a
    thread of its own and installed on the message thread; a change that arrives during a build
    abandons it, so only the newest set is installed. Until then the boxes use the previous list.
*/
class SearchBoxWordSource : private TagStateCache::Listener, private juce::Thread
{
public:
    /** The source of the cache, made (and its list built) when no box uses one yet. Everything
        passed in must outlive the returned source. Message thread only.
    */
    static std::shared_ptr<SearchBoxWordSource> forCache (TagStateCache& cache, TagLookAndFeel& lookAndFeel,
                                                          TagManager& tagManager);

    /** Stops listening, then stops the build thread (an unfinished build is abandoned and
        delivers nothing).
    */
    ~SearchBoxWordSource() override;

    /** The installed list; it stays valid while the pointer is held. Message thread only. */
    const std::shared_ptr<const SearchBoxWordList>& getWordList() const noexcept { return current; }

    /** True when the installed list was built from the cache's present tags and no build is
        pending. Message thread only.
    */
    bool isWordListCurrent() const;

private:
    SearchBoxWordSource (TagStateCache& cache, TagLookAndFeel& lookAndFeel, TagManager& tagManager);

    void availableTagsChanged (TagStateCache& cache) override;
    void run() override;
    void install (std::shared_ptr<const SearchBoxWordList> list, juce::uint64 generation);

    TagStateCache& cache;
    TagLookAndFeel& lookAndFeel;
    TagManager& tagManager;
    std::weak_ptr<SearchBoxWordSource> self;

    std::shared_ptr<const SearchBoxWordList> current; // message thread only
    juce::uint64 installedGeneration = 0;             // message thread only
    std::atomic<juce::uint64> requestedGeneration{0};

    juce::CriticalSection requestLock;
    std::vector<juce::Uuid> requestedTags;                         // guarded by requestLock
    std::shared_ptr<const SearchBoxWordList> requestedPrevious;     // guarded by requestLock
    bool hasRequest = false;                                        // guarded by requestLock
    std::vector<std::shared_ptr<const SearchBoxWordList>> retired; // guarded by requestLock; freed by the thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBoxWordSource)
};

} // namespace svsdk
