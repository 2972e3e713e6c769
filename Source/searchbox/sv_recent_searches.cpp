/*
 * Keeps two lists of searches as value trees, each saved to its own XML file through one shared
 * pair of read and write functions. The recorder updates its tree in memory and leaves the writing
 * to a timer, whose running state doubles as the mark of unsaved changes. The store has no such
 * delay and writes within the call that edits it. The files are read in the constructors only, so
 * from then on the tree in memory is the one that counts.
 */
#include "sv_recent_searches.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_file_replacement.h>

#include <algorithm>

//==============================================================================
juce::File getRecentSearchesFile()
{
    return zel::getEnvironmentDataFolder ("recent_searches.xml", {}, true);
}

juce::File getSavedSearchesFile()
{
    return zel::getEnvironmentDataFolder ("saved_searches.xml", {}, true);
}

juce::ValueTree readSearchListFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    return readBoundedXmlValueTree (file);
}

bool writeSearchListFile (const juce::ValueTree& list, const juce::File& file)
{
    bool written = false;

    // An invalid tree gives no XML, so written stays false and the case is logged and returned
    // like a failed file write.
    if (const auto xml = list.createXml())
    {
        const auto text = xml->toString (juce::XmlElement::TextFormat());

        written = zel::replaceFileContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    if (!written)
        LogEvent ({}, Criticality::error, "could not write", __FILE__, __LINE__)
            .withFilename (file.getFullPathName())
            .post();

    return written;
}

//==============================================================================
RecentSearchRecorder::RecentSearchRecorder (SelectionManager* selectionManagerToFollow, const juce::File& fileToUse)
    : selectionManager (selectionManagerToFollow), file (fileToUse)
{
    const auto stored = readSearchListFile (file);

    // The default tree stays when nothing could be read: an invalid ValueTree has no type and
    // takes no children, so later recordings would go nowhere.
    if (stored.isValid())
        recentSearches = stored;

    if (selectionManager != nullptr)
        selectionManager->addListener (this);
}

RecentSearchRecorder::~RecentSearchRecorder()
{
    if (selectionManager != nullptr)
        selectionManager->removeListener (this);

    setQueryProvider (nullptr);

    // A recording made within the last second would otherwise be lost with the recorder.
    if (isTimerRunning())
        writeNow();

    stopTimer();
}

void RecentSearchRecorder::setQueryProvider (svsdk::SearchQuery* newQuery)
{
    if (query != nullptr)
        query->removeListener (this);

    query = newQuery;

    if (query != nullptr)
        query->addListener (this);
}

void RecentSearchRecorder::recordCurrentSearch()
{
    if (query == nullptr)
        return;

    const auto current = query->toValueTree();
    bool moved = false;

    for (int i = 0; i < recentSearches.getNumChildren(); ++i)
    {
        auto child = recentSearches.getChild (i);

        // The comparison is deep and includes the order of child trees, so the same parts stored
        // in another order count as another search.
        if (child.isEquivalentTo (current))
        {
            recentSearches.moveChild (i, recentSearches.getNumChildren() - 1, nullptr);
            moved = true;
            break;
        }
    }

    if (!moved)
    {
        // Makes room before adding, so 40 entries become 39 and then 40 again. It is a loop
        // because a list read from the file can be longer: 45 entries lose 6 here.
        while (recentSearches.getNumChildren() >= maxRecentSearches)
            recentSearches.removeChild (0, nullptr);

        recentSearches.appendChild (current, nullptr);
    }

    // Starting a running timer begins its wait anew, so recordings at 0 and 600 ms lead to one
    // write at 1600 ms.
    startTimer (saveDelayMs);
}

std::vector<juce::Uuid>
RecentSearchRecorder::getFrequentGenres (int limit, svsdk::TagManager* catalogue,
                                         const std::function<std::map<juce::Uuid, int>()>& libraryTagCounts) const
{
    std::vector<juce::Uuid> genres;

    if (catalogue == nullptr || limit <= 0)
        return genres;

    const auto isGenre = [catalogue] (const juce::Uuid& tag)
    { return catalogue->isTagOrDescendantOf (tag, SpecialUuids::genreCategory); };

    std::map<juce::Uuid, int> counts;

    for (const auto& child : recentSearches)
        for (const auto& tag : svsdk::SearchQuery (nullptr, catalogue, child).getIncludedTags())
            if (isGenre (tag))
                ++counts[tag];

    // With limit 3, recent counts A 2 and B 1 are too few; library counts A 5 and C 9 make A 7, C
    // 9 and B 1, ranked C, A, B.
    if ((int)counts.size() < limit && libraryTagCounts)
        for (const auto& entry : libraryTagCounts())
            counts[entry.first] += entry.second;

    std::vector<std::pair<juce::Uuid, int>> ranked (counts.begin(), counts.end());
    // The map hands over its entries in ascending uuid order, and only a stable sort keeps that
    // order among equal counts.
    std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });

    for (const auto& entry : ranked)
    {
        if ((int)genres.size() >= limit)
            break;

        // The library counts were added unfiltered, so tags that are not genres must be dropped
        // here, before they use up the limit.
        if (isGenre (entry.first))
            genres.push_back (entry.first);
    }

    return genres;
}

bool RecentSearchRecorder::writeNow()
{
    // A JUCE timer repeats until stopped, so this makes the delayed write happen once and ends the
    // pending state.
    stopTimer();
    return writeSearchListFile (recentSearches, file);
}

void RecentSearchRecorder::selectionChanged (CloudItemSelectionProvider*)
{
    if (query != nullptr && query->hasAnyCriteria())
        recordCurrentSearch();
}

void RecentSearchRecorder::timerCallback()
{
    writeNow();
}

//==============================================================================
SavedSearchStore::SavedSearchStore (const juce::File& fileToUse) : file (fileToUse)
{
    const auto stored = readSearchListFile (file);

    if (stored.isValid())
        tree = stored;
}

bool SavedSearchStore::addSearch (const svsdk::SearchQuery& query)
{
    tree.appendChild (query.toValueTree(), nullptr);
    return writeSearchListFile (tree, file);
}

bool SavedSearchStore::removeSearch (int index)
{
    if (!juce::isPositiveAndBelow (index, tree.getNumChildren()))
        return false;

    tree.removeChild (index, nullptr);
    return writeSearchListFile (tree, file);
}
