#pragma once

#include <browser/sv_selection_manager.h>

#include <svsdk/sv_search_query.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <vector>

//==============================================================================
/** "recent_searches.xml" in the signed-in account's data folder (created when missing). */
juce::File getRecentSearchesFile();

/** "saved_searches.xml" in the signed-in account's data folder (created when missing). */
juce::File getSavedSearchesFile();

/** Reads a list of searches: the file's top element as a tree, whatever its name, each child a
    query's tree. An invalid tree when the file is missing, unreadable or not XML.
*/
juce::ValueTree readSearchListFile (const juce::File& file);

/** Writes a list of searches as an XML document (declaration line, lines wrapped at 60, "\r\n"
    line ends, 8-bit text without byte-order mark). The text goes to a temporary file beside the
    target first, which then replaces the target, so a failed write never leaves half a list.
    On failure posts an ERROR record "could not write" naming the file and returns false.
*/
bool writeSearchListFile (const juce::ValueTree& list, const juce::File& file);

//==============================================================================
/**
    Keeps the searches the user worked with: each time an item is selected while a search with
    criteria is on screen, that search becomes the newest of at most 40, oldest first.

    An equivalent search already in the list moves to the end instead of being added again. The
    file is written once, 1000 ms after the last recording; a recording still waiting when the
    recorder is destroyed is written then, so quitting right after a selection loses nothing.

    Message thread only. The selection manager and the query are not owned and must outlive the
    recorder (or be replaced by setQueryProvider (nullptr) first).
*/
class RecentSearchRecorder : public svsdk::SearchQuery::Listener,
                             private juce::Timer,
                             public SelectionManager::SelectionListener
{
public:
    /** The most searches kept after a recording. */
    static constexpr int maxRecentSearches = 40;

    /** The delay between the last recording and the write. */
    static constexpr int saveDelayMs = 1000;

    /** Reads the list from the file when it holds a valid tree, then follows the selection.

        @param selectionManager  the browser's selection model; may be null (nothing is recorded
                                 then except through recordCurrentSearch())
        @param file              where the list is kept
    */
    explicit RecentSearchRecorder (SelectionManager* selectionManager, const juce::File& file = getRecentSearchesFile());

    ~RecentSearchRecorder() override;

    /** The query whose search is recorded, or null to record nothing. */
    void setQueryProvider (svsdk::SearchQuery* query);

    /** Records the current query as the newest entry (see the class description) and starts the
        save delay again. Does nothing without a query.
    */
    void recordCurrentSearch();

    /** The list, oldest first; each child a query's tree. */
    const juce::ValueTree& getRecentSearches() const noexcept { return recentSearches; }

    /** True while a recording waits to be written. */
    bool isWritePending() const { return isTimerRunning(); }

    /** The genres the recent searches include most, most frequent first, at most limit of them.

        Each included tag that is the genre root or lies below it counts once per recent search.
        When fewer than limit tags were counted, the library's tag counts (from
        libraryTagCounts, which may be empty) are added to the counts of every tag before
        ranking, so genres common in the library fill the list. Equal counts keep ascending uuid
        order.
    */
    std::vector<juce::Uuid> getFrequentGenres (int limit, svsdk::TagManager* catalogue,
                                               const std::function<std::map<juce::Uuid, int>()>& libraryTagCounts) const;

    /** Writes the list now and ends any wait; false when writing failed. */
    bool writeNow();

    /** @internal */
    void searchQueryChanged() override {}
    /** @internal */
    void selectionChanged (CloudItemSelectionProvider* provider) override;
    /** @internal */
    void selectionCleared() override {}

private:
    void timerCallback() override;

    juce::ValueTree recentSearches{"recent_searches"};
    svsdk::SearchQuery* query = nullptr;
    SelectionManager* selectionManager;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentSearchRecorder)
};

//==============================================================================
/**
    The searches the user saved explicitly, in the order saved, kept in one file that is written
    whole after every change.

    A change is made in memory first; when the file cannot be written the change stays in
    memory (the user sees the list as edited) and the call returns false, so the caller can tell
    the user that it will not survive a restart.

    Message thread only.
*/
class SavedSearchStore
{
public:
    /** Reads the file when it holds a valid tree; otherwise starts with an empty "searches". */
    explicit SavedSearchStore (const juce::File& file = getSavedSearchesFile());

    /** Appends the query's tree and writes the file; false when writing failed. */
    bool addSearch (const svsdk::SearchQuery& query);

    /** Removes the search at an index (nothing for an index out of range) and writes the file;
        false when the index is out of range or writing failed.
    */
    bool removeSearch (int index);

    /** The saved searches, each child a query's tree. */
    const juce::ValueTree& getTree() const noexcept { return tree; }

    /** The file the store writes. */
    const juce::File& getFile() const noexcept { return file; }

private:
    juce::ValueTree tree{"searches"};
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavedSearchStore)
};
