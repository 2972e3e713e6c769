/*
 * Holds tag-search rows in a plain vector, searched from the oldest entry, and ages them by the
 * clock passed in or the system's. A clearing after a library change also raises the generation,
 * by which store() recognises rows read before it.
 */
#include "sv_user_library_search_tag_cache.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON (UserLibrarySearchTagCache)

UserLibrarySearchTagCache::UserLibrarySearchTagCache (Clock clockToUse) : clock (std::move (clockToUse))
{
    startTimer (expiryCheckIntervalMs);
}

UserLibrarySearchTagCache::~UserLibrarySearchTagCache()
{
    stopTimer();
    clearSingletonInstance();
}

//==============================================================================
std::optional<UserLibrarySearchTagCache::RowIds>
UserLibrarySearchTagCache::lookup (const juce::Uuid& key) const
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : entries)
        if (entry.key == key)
            return entry.rowIds;

    return std::nullopt;
}

juce::int64 UserLibrarySearchTagCache::getGeneration() const
{
    const juce::ScopedLock sl (lock);
    return generation;
}

bool UserLibrarySearchTagCache::store (const juce::Uuid& key, RowIds rowIds, juce::int64 generationAtStart)
{
    const auto created = now();
    const juce::ScopedLock sl (lock);

    if (generationAtStart != generation)
        return false;

    entries.push_back ({created, key, std::move (rowIds)});
    return true;
}

//==============================================================================
void UserLibrarySearchTagCache::timerCallback()
{
    const auto time = now();
    const juce::ScopedLock sl (lock);

    // The division drops the fraction of a second: an age of 2,700,999 ms counts as 2700 and
    // stays, while 2,701,000 ms counts as 2701 and goes.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [time] (const Entry& entry)
                                   { return (time - entry.created) / 1000 > maxAgeSeconds; }),
                   entries.end());
}

void UserLibrarySearchTagCache::cloudItemsChanged (CloudItemNotifier&, int)
{
    clearer.triggerAsyncUpdate();
}

void UserLibrarySearchTagCache::clearEntries()
{
    const juce::ScopedLock sl (lock);
    entries.clear();
    // Raised under the same lock as the clearing, so store() cannot see the one without the other.
    ++generation;
}

juce::int64 UserLibrarySearchTagCache::now() const
{
    return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
}
