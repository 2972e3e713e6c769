#pragma once

#include "results_cell_actions.h"
#include "results_column_model.h"

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/library_item_lookups.h>
#include <database/sv_fast_attributes.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class LocalSampleDatabase;
class SimilarityDistanceCache;

namespace svsdk
{
class TagLookAndFeel;
}

//==============================================================================
/** A tag of a row's tag list: the tag and, for a folder, how many of its files carry it (1 for
    a file's own tags). Lists of suggested tags use the same record with a kind in place of the
    count.
*/
struct TagEntry
{
    juce::Uuid tag;
    juce::int32 count = 0;

    bool operator== (const TagEntry& other) const noexcept
    {
        return tag == other.tag && count == other.count;
    }
};

//==============================================================================
/**
    Holds what the cells of rows read from the database (existence, tags, audio measurements, the
    row itself, the tempo and a few stored attributes), until the message loop next turns.

    A row's columns are painted and refreshed one after another within one pass of the table, and
    each wants the same item's tags or measurements; asking through update() first means the
    database is read once per row, not once per column. The owner of a list fills the rows it is
    about to show with prefetch(), a few statements for a screenful instead of several per row;
    an item that was not prefetched is read alone on its first update(). Everything is forgotten
    on the next asynchronous update, so a later pass reads the items again and sees their
    changes; within one turn, a write is seen by the cells only from the next turn on.

    Entries are by database and uuid: the same uuid in another database is another entry.

    Message thread only.
*/
class CellRendererPerformanceCache : private juce::AsyncUpdater
{
public:
    /** Orders tags for display: true when the first comes before the second. An empty function
        keeps the order the database gives.
    */
    using TagOrder = std::function<bool (const juce::Uuid&, const juce::Uuid&)>;

    explicit CellRendererPerformanceCache (TagOrder tagOrderToUse);
    ~CellRendererPerformanceCache() override;

    /** Makes tags, ownTags and attributes describe the item, reading it only when it is neither
        the item already held nor prefetched since the last turn of the message loop. A null
        item gives empty lists and absent measurements.
    */
    void update (const CloudItem& item);

    /** Reads the items that are not held yet in bulk, a few statements per database, so that the
        update() and the reads below of each of them cost none until the loop turns. Null items
        and items without a database are held as they read (nothing); folders read their files'
        tag counts one by one, as update() does.
    */
    void prefetch (const std::vector<CloudItem>& items);

    /** True when the item is held since the last turn of the message loop. */
    bool holds (const CloudItem& item) const;

    /** True from an update() or prefetch() until the next turn of the message loop. */
    bool isValid() const noexcept { return valid; }

    /** The number of items held (at most maxEntries). */
    size_t getNumHeld() const noexcept { return entries.size(); }

    //==============================================================================
    // The single reads of a cell, answered from a prefetched entry when there is one, and else
    // read as the item itself reads them.

    /** CloudItem::refresh(): a prefetched row is put into the item's row object instead. */
    void refreshItem (const CloudItem& item);

    /** CloudItem::getAttribute(). */
    juce::String getAttributeText (const CloudItem& item, const juce::Identifier& name);

    /** CloudItem::getAttributeInt(). */
    int getAttributeInt (const CloudItem& item, const juce::Identifier& name);

    /** CloudItem::getAttributeDouble(). */
    double getAttributeDouble (const CloudItem& item, const juce::Identifier& name);

    /** CloudItem::hasStoredAttribute(). */
    bool hasStoredAttribute (const CloudItem& item, const juce::Identifier& name);

    /** database->containsItem (item's uuid); false for a null item or database. */
    bool containsItem (LocalSampleDatabase* database, const CloudItem& item);

    /** The stored attributes a prefetch reads with the rows: those the cells show. */
    static const std::vector<juce::Identifier>& getPrefetchedAttributeNames();

    /** A prefetch that would hold more than this many items first forgets the others. */
    static constexpr size_t maxEntries = 1024;

    //==============================================================================
    /** For a file, its own tags with count 1; for a folder, the tags of the files below it with
        their counts. Sorted by the tag order.
    */
    std::vector<TagEntry> tags;

    /** A file's own tags as stored; empty for a folder. */
    std::vector<juce::Uuid> ownTags;

    /** The item's audio measurements, or FastAttributes::absentValues(). */
    FastAttributes::ValueSet attributes = FastAttributes::absentValues();

    /** True when the item is still a row of its own database (false for a null item). */
    bool existsInDatabase = false;

private:
    using Key = std::pair<LocalSampleDatabase*, juce::Uuid>;

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    struct Entry
    {
        std::vector<TagEntry> tags;
        std::vector<juce::Uuid> ownTags;
        FastAttributes::ValueSet attributes = FastAttributes::absentValues();
        bool existsInDatabase = false;

        // Only a prefetch fills these; without them the single reads go to the database.
        bool prefetched = false;
        bool hasRow = false;
        StoredItemRow row;
        std::map<juce::Identifier, juce::var> storedAttributes; // the prefetched names it has
    };

    void handleAsyncUpdate() override;
    static Key keyOf (const CloudItem& item);
    const Entry* findPrefetched (const CloudItem& item) const;

    /** The stored value of one of the names read in bulk (an empty value when the item has none);
        nothing for any other name, which the item must read itself.
    */
    static std::optional<juce::var> findStoredValue (const Entry& entry, const juce::Identifier& name);
    Entry readSingly (const CloudItem& item) const;
    void sortTags (std::vector<TagEntry>& list) const;
    void startTurn();

    TagOrder tagOrder;
    std::unordered_map<Key, Entry, KeyHash> entries;
    Key currentKey{nullptr, juce::Uuid::null()};
    bool hasCurrent = false;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellRendererPerformanceCache)
};

//==============================================================================
/**
    The column model and cell painter of a table of library items (the results list, the library
    tree).

    For a cell (an item and a column id) it decides whether the cell is a component or is painted
    here, paints the text columns in their formats, and tells the sorter which tag group or which
    attribute a column stands for. Column ids: 1 to 20 fixed columns, 1000 + i the i-th of
    tagGroups, 2000 + i the i-th of attributeColumnNames, 3000 + i row i of the audio attribute
    table. The header built on it (HeaderComponent) owns the titles and widths.

    Painting and refreshing run on the message thread; getTagGroupForColumn() and
    getAttributeForColumn() are also asked on the sorter's thread.
*/
class ResultsCellRenderer : public ResultsColumnModel
{
public:
    class HeaderComponent;

    /** The fixed column ids and the first ids of the generated ranges. */
    enum ColumnIds
    {
        nameColumn = 1,
        bpmColumn = 2,
        sizeColumn = 3,
        allTagsColumn = 4,
        numFilesColumn = 5,
        stateColumn = 6,
        menuColumn = 7,
        pathColumn = 8,
        itemUuidColumn = 9,
        flagsColumn = 11,
        ownershipColumn = 12,
        productNameColumn = 13,
        waveformColumn = 14,
        keyColumn = 15,
        suggestedTagsColumn = 16,
        similarityColumn = 17,
        similarityNumberColumn = 18,
        favouriteColumn = 20,
        firstTagGroupColumn = 1000,
        firstStoredAttributeColumn = 2000,
        firstAudioAttributeColumn = 3000
    };

    /** Given by the owner to the cells that act on their row. */
    using RowCallback = std::function<void()>;

    /** A cell component that can be re-pointed at another item instead of being made again. */
    class UpdatableComponent
    {
    public:
        virtual ~UpdatableComponent() = default;
        virtual void updateItem (const CloudItem& item, RowCallback rowCallback) = 0;
    };

    /** Reads the time "now" for the Today and Yesterday dates. */
    using Clock = std::function<juce::Time()>;

    /** @param servicesToUse         copied; the renderer uses its tag manager
        @param searchContextToUse    the owner's search record, or null; not owned
        @param similarityScoresToUse the owner's similarity scores, or null (the library tree)
    */
    ResultsCellRenderer (const SystemContext& servicesToUse, PageSearchContext* searchContextToUse,
                         SimilarityDistanceCache* similarityScoresToUse);
    ~ResultsCellRenderer() override;

    //==============================================================================
    /** The component of a cell, or nullptr when paintCell() paints it. existing is the component
        the table holds for the cell now; the renderer deletes it when it returns another one.
        Rows of items that are no longer in their database get a blank component.
    */
    juce::Component* refreshComponentForCell (const CloudItem& item, int columnId, juce::Component* existing,
                                              bool inTree, juce::Component* owner, RowCallback rowCallback);

    /** Paints one cell of the item into area. Columns without a painted form paint nothing. */
    void paintCell (juce::Graphics& g, juce::Rectangle<int> area, const CloudItem& item, int columnId,
                    bool inTree);

    /** The tag list a tag cell shows: the item's tags (ALL TAGS and the large NAME cell), the
        suggested tags with kind 2, or the item's tags below a column's tag group.
    */
    std::vector<TagEntry> getTagsForColumn (const CloudItem& item, int columnId);

    /** Whether the item is one of the user's favourites, as the FAVOURITE column shows it. */
    bool isFavouriteItem (const CloudItem& item) const;

    //==============================================================================
    juce::Uuid getTagGroupForColumn (int columnId) const override;
    juce::Identifier getAttributeForColumn (int columnId) const override;

    //==============================================================================
    /** The text a painted column shows for the item: the formats of NAME, BPM (an em dash when
        the tempo is unknown), SIZE, NUM FILES, PATH, ITEM UUID, FLAGS, OWNERSHIP, KEY, the
        similarity columns, the stored attributes and the audio attributes' value labels. Empty
        for columns without text and when there is nothing to show.
    */
    juce::String getCellText (const CloudItem& item, int columnId);

    /** The share of a full similarity bar for a distance: (6 - distance) / 6 within 0..1. */
    static double similarityFraction (double distance);

    /** The KEY column's text: the pitch names of the item's key tags separated by blanks, then
        " maj" and " min" for the mode tags present (even after no pitch name).
    */
    juce::String getKeyText (const CloudItem& item);

    /** The text of a stored-attribute cell (2000 + i), or nothing when the item stores no value of
        the name. Dates (names containing "date", and "added_to_collection_at") are read as
        milliseconds since 1970 and written with formatItemDate().
    */
    std::optional<juce::String> getStoredAttributeText (const CloudItem& item,
                                                        const juce::Identifier& name) const;

    /** "Today 9:05", "Yesterday 23:59", "5 Mar" or "5 Mar 2021" (a year other than now's), in
        local time.
    */
    static juce::String formatItemDate (juce::Time time, juce::Time now);

    /** Replaces the clock; the default reads the system time. */
    void setClock (Clock clockToUse) { clock = std::move (clockToUse); }

    /** The time the clock reads now. */
    juce::Time getNow() const { return clock(); }

    /** A horizontal level bar and a text beside it, as the attribute and similarity columns draw
        them. fraction is limited to 0..1; a non-finite one draws the track only.
    */
    static void drawBarWithLabel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                  float fraction, bool showLabel, bool showBar, const juce::String& label,
                                  bool dotStyle);

    /** Paints the audio-attribute cell of attribute row `row` for the measurements. Ids past the
        table, an absent record and a non-finite value paint nothing.
    */
    static void paintAudioAttribute (juce::Graphics& g, juce::Rectangle<int> area, int row,
                                     const FastAttributes::ValueSet& values);

    //==============================================================================
    /** A copy of the owner's services. */
    SystemContext services;

    /** The owner's search record, or null; not owned. */
    PageSearchContext* searchContext = nullptr;

    /** Every read of an item's tags or measurements goes through this. */
    std::unique_ptr<CellRendererPerformanceCache> performanceCache;

    /** The owner's similarity scores, or null; not owned. */
    SimilarityDistanceCache* similarityScores = nullptr;

    /** While true, updatable cell components are re-pointed at a new item rather than rebuilt. */
    bool updateInPlace = true;

    /** Double-height rows (the results list's large mode). */
    bool largeRows = true;

    /** Whether the large-row waveform cell shows the product image beside the waveform. */
    bool largeRowImages = false;

    /** What the cells ask of the browser; empty functions are services not there. */
    ResultCellActions cellActions;

    /** Stored-attribute names: column 2000 + i shows name i. Headers append to it through
        addAttributeColumnName(); names are never removed, so an id keeps its meaning for the
        renderer's life.
    */
    juce::StringArray attributeColumnNames;

    /** Guards attributeColumnNames between a header's appends (message thread) and the sorter's
        reads (its own thread): an append may move the array's storage.
    */
    juce::CriticalSection attributeNamesLock;

    /** Appends a stored-attribute name unless it is there already; returns its index. */
    int addAttributeColumnName (const juce::String& name);

    /** The tag groups offered as columns 1000 + i. */
    std::vector<juce::Uuid> tagGroups;

    /** The services' tag manager, or null. */
    svsdk::TagManager* tagManager = nullptr;

    /** Draws, names and orders the tags of the tag rows: the services' tag look-and-feel, or
        null.
    */
    svsdk::TagLookAndFeel* tagLookAndFeel = nullptr;

protected:
    /** The similarity distance of an item to the query's reference sound, when there is one. The
        score cache answers it; without a cache there is no score.
    */
    virtual std::optional<double> findSimilarityScore (const CloudItem& item) const;

private:
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsCellRenderer)
};
