#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <vector>

class LocalSampleDatabase;
class TagLineage;

//==============================================================================
/** Orders tag uuids by their 16 bytes as unsigned numbers, first byte most significant, so that
    maps of tag counts list tags in one order on every platform.
*/
struct TagUuidLess
{
    bool operator() (const juce::Uuid& a, const juce::Uuid& b) const noexcept
    {
        return std::memcmp (a.getRawData(), b.getRawData(), 16) < 0;
    }
};

/** Number of items per tag uuid. */
using TagCountMap = std::map<juce::Uuid, int, TagUuidLess>;

//==============================================================================
/**
    The whole-table questions about item flag words: counting, listing, setting and replacing
    bits, the work lists of the user-content indexer (files to fingerprint or analyse), the number
    of items per tag, and whether a tag is in use.

    Every statement runs on the calling thread's own connection from its statement cache and is
    reset on return. None opens a transaction: a caller that groups writes holds one. A failed
    statement counts as finding nothing (the statement layer reports it), except in isTagUsed().
    Any thread. Owned by LocalSampleDatabase, which forwards these members under the same names.
*/
class LibraryFlagQueries
{
public:
    /** @param database   the owning database */
    explicit LibraryFlagQueries (LocalSampleDatabase& database);

    /** Which rows countItemsWithFlag() counts. */
    enum ItemKind : int
    {
        folders = 0,
        files = 1,
        foldersAndFiles = 2
    };

    //==============================================================================
    /** The number of items of the kind whose flag word shares a bit with the mask; 0 when the
        statement fails.
    */
    juce::int64 countItemsWithFlag (juce::int64 mask, int kind);

    /** The number of files whose flag word shares no bit with the mask. */
    juce::int64 countFilesWithoutFlag (juce::int64 mask);

    /** Up to maximumCount items whose flag word shares a bit with the mask, in the order SQLite
        gives them (a negative maximum lists all). A row whose uuid is not 16 bytes gives the
        null uuid.
    */
    std::vector<juce::Uuid> getItemsWithFlag (juce::int64 mask, int maximumCount);

    /** The number of hidden items; -1 when the count gives no row. */
    juce::int64 countHiddenItems();

    /** The first child of the root marked as the cloud-storage folder; null when there is none. */
    juce::Uuid findCloudStorageFolder();

    /** True when some file has every bit of the mask. */
    bool hasFilesWithAllFlags (juce::int64 mask);

    /** On every file that has all of oldMask's bits, clears those bits and sets newMask's. */
    void replaceFlagsOnFiles (juce::int64 oldMask, juce::int64 newMask);

    /** Sets those of the flags that are analysis requests on the item and reports a change of
        it (kind 1). A null uuid or flags of 0 do nothing.
    */
    void addAnalysisFlags (const juce::Uuid& item, juce::int64 flags);

    //==============================================================================
    /** The user-content files without a pending hash request whose "fingerprint" is missing or
        empty. Empty when the thread (may be null) is asked to stop while the rows are read.
    */
    std::vector<juce::Uuid> getUserFilesWithoutFingerprint (juce::Thread* threadToWatch);

    /** The user-content files with one of the extensions (without the dot, matched without case
        as SQLite's LIKE does) whose audio analysis is missing or older than the current version,
        leaving out files with a pending analysis request or a read error. Empty when the
        extension list is empty, or when the thread (may be null) is asked to stop while the rows
        are read.
    */
    std::vector<juce::Uuid> getUserFilesNeedingAnalysis (const juce::StringArray& extensions,
                                                         juce::Thread* threadToWatch);

    /** The analysis version below which a file is analysed again: 0.21 as the analyser stores it
        (a float), widened.
    */
    static constexpr double currentAnalysisVersion = (double)0.21f;

    //==============================================================================
    /**
        For each tag, the number of items that carry it or one of the tags below it (an item
        counts once per tag). With wavOnly, only the items that carry the tag named "wav" are
        counted, and that tag itself is left out; without such a tag the map is empty. Tags of no
        item do not appear.
    */
    TagCountMap getTagIdsForItems (const TagLineage& tags, bool wavOnly);

    /** True when an item carries the tag. A failed count is reported ("database error") and
        answers false.
    */
    bool isTagUsed (const juce::Uuid& tag);

private:
    LocalSampleDatabase& database;

    JUCE_DECLARE_NON_COPYABLE (LibraryFlagQueries)
};
