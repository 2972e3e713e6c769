/*
 * Supplies the cells of a results table, either as components or painted directly, and keeps what
 * those cells need from the database for one turn of the message loop. refreshComponentForCell and
 * paintCell share the same tag lists, texts and cached values, so a row looks alike in both forms.
 * A caller may prefetch a batch of rows first; update then makes one item current, reading it
 * singly if it isn't held. The cache empties itself through an async update, so what it holds is
 * not carried into later turns.
 */
#include "results_cell_renderer.h"

#include "results_cells.h"
#include "results_state_cell.h"
#include "results_tag_row.h"

#include <api/sv_size_formatting.h>
#include <browser/sv_browser_actions.h>
#include <database/cloud_item_attributes.h>
#include <database/cloud_item_shared_object.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/sv_audio_attribute_table.h>
#include <database/sv_database_ids.h>
#include <help/sv_context_help.h>
#include <import_formats/sv_file_handling_utils.h>
#include <search/similarity_distance_cache.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The seven tag groups a results table offers as columns, in column order. The sixth is the
    key group, which the header gives no column.
*/
const char* const cellRendererTagGroupUuids[] = {
    "85f12d84-b241-4f11-91fc-12c9f7935440", "cb9aa318-458b-41b7-a733-0688a46bf347",
    "754e51e4-9cac-4760-8451-f339a5b32867", "a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd",
    "1d98ead0-398b-4b8b-bb36-e183fc45703c", "8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6",
    "e6bf4b37-d4a7-4438-9d93-62f35e3c61f3"};

// The position in this list is the column's offset from firstStoredAttributeColumn: "bpm" is 0,
// "swing" 4 and "new_points" 6. Reordering or inserting names would make existing column ids show
// other attributes, so new ones belong at the end.
const char* const cellRendererInitialAttributeNames[] = {
    "bpm",   "oc_added_machine_name",  "oc_added_timestamp", "rhythmic_density",
    "swing", "added_to_collection_at", "new_points"};

const juce::Colour cellTextColour()
{
    return SvColours::searchRowTextFg;
}
const juce::Colour cellDimTextColour()
{
    return SvColours::searchRowTextFg.withMultipliedAlpha (0.7f);
}

juce::Font cellLargeNumberFont()
{
    return juce::Font ("Montserrat", "SemiBold", 15.0f);
}

// Text too long for the area is cut off with an ellipsis, here and in the centred version below.
void drawCellTextLeft (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void drawCellTextCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText (text, area, juce::Justification::centred, true);
}

// The hour is left unpadded and the minutes get two digits, so five past nine reads "9:05" and not
// "9:5".
juce::String cellTimeOfDay (juce::Time time)
{
    return juce::String (time.getHours()) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', 2);
}

// Two times fall on the same calendar day exactly when their keys are equal. The year has to be
// part of it, or 5 Mar of last year would pass for today in formatItemDate.
juce::String cellDayKey (juce::Time time)
{
    return juce::String (time.getDayOfMonth()) + " " + juce::Time::getMonthName (time.getMonth(), true) +
           " " + juce::String (time.getYear());
}
} // namespace

//==============================================================================
CellRendererPerformanceCache::CellRendererPerformanceCache (TagOrder tagOrderToUse)
    : tagOrder (std::move (tagOrderToUse))
{
}

CellRendererPerformanceCache::~CellRendererPerformanceCache()
{
    // An update may still be queued when the cache is destroyed; without this its callback could
    // reach a dead object.
    cancelPendingUpdate();
}

// The database takes part in the hash because the same uuid may be held by two databases, and
// these are separate entries. The multiplication works on an unsigned type, so overflow just
// wraps.
size_t CellRendererPerformanceCache::KeyHash::operator() (const Key& key) const noexcept
{
    return std::hash<juce::Uuid>() (key.second) ^ (std::hash<const void*>() (key.first) * 31u);
}

// Null items share a single key, with no database and a null uuid, so callers can look one up
// without testing for it first.
CellRendererPerformanceCache::Key CellRendererPerformanceCache::keyOf (const CloudItem& item)
{
    if (item.isNull())
        return {nullptr, juce::Uuid::null()};

    return {item.getDatabase(), item.getUuid()};
}

// This one list decides both what prefetch reads in bulk and which names the getters may answer
// from the cache, so the two can't drift apart. A name added here is fetched and served without
// further changes. The tempo is absent because it comes with the item's row.
const std::vector<juce::Identifier>& CellRendererPerformanceCache::getPrefetchedAttributeNames()
{
    // What the name, favourite, waveform and state cells read of every row.
    static const std::vector<juce::Identifier> names{juce::Identifier ("title"), DatabaseIds::addedDate,
                                                     DatabaseIds::pinned, DatabaseIds::fingerprint,
                                                     DatabaseIds::points};
    return names;
}

// Opens a turn on the first use of the cache and does nothing on later calls until
// handleAsyncUpdate closes it. Code that adds entries must call this first: entries added while
// valid is false would be ignored by the lookups and cleared by the next startTurn.
void CellRendererPerformanceCache::startTurn()
{
    if (valid)
        return;

    valid = true;
    entries.clear();
    hasCurrent = false;
    // The message loop delivers this after the current message has been handled, which is what
    // ends the turn.
    triggerAsyncUpdate();
}

// The sort is stable, so tags the order ranks as equal keep the sequence they were read in.
// Without a tag manager there is no order and the list stays as read.
void CellRendererPerformanceCache::sortTags (std::vector<TagEntry>& list) const
{
    if (tagOrder)
        std::stable_sort (list.begin(), list.end(),
                          [this] (const TagEntry& a, const TagEntry& b) { return tagOrder (a.tag, b.tag); });
}

// Reads one item with separate calls to it and its database. The entry keeps prefetched unset, so
// findPrefetched passes over it and the attribute getters go to the item itself; tags,
// measurements and existence are still served from it.
CellRendererPerformanceCache::Entry CellRendererPerformanceCache::readSingly (const CloudItem& item) const
{
    Entry entry;

    if (item.isNull())
        return entry;

    auto* database = item.getDatabase();
    entry.existsInDatabase = database != nullptr && database->containsItem (item.getUuid());

    if (item.isDirectory())
    {
        // A folder has no tags of its own here: ownTags stays empty, and its list holds the tags
        // of its children with their counts. A folder with three children tagged alike gets one
        // entry with the count 3, where a file's tag gets 1.
        for (const auto& [tag, count] : item.getTagCountsOfChildren())
            entry.tags.push_back ({tag, (juce::int32)count});
    }
    else
    {
        entry.ownTags = item.getTagUuids();

        for (const auto& tag : entry.ownTags)
            entry.tags.push_back ({tag, 1});
    }

    sortTags (entry.tags);
    entry.attributes = item.getFastAttributes();
    return entry;
}

// Makes the item current by copying its entry into tags, ownTags, attributes and existsInDatabase.
// Those fields describe the item of the latest call, so code reading them must call this for its
// own item first.
void CellRendererPerformanceCache::update (const CloudItem& item)
{
    startTurn();
    const auto key = keyOf (item);

    // The cells of a row ask one after another for the same item, so this spares the lookup and
    // the copying for all but the first of them.
    if (hasCurrent && key == currentKey)
        return;

    auto found = entries.find (key);

    if (found == entries.end())
    {
        // Keeps a long turn from growing the cache without limit. Dropping everything is harmless
        // to correctness, since an item asked for again is simply read again.
        if (entries.size() >= maxEntries)
            entries.clear();

        found = entries.emplace (key, readSingly (item)).first;
    }

    const auto& entry = found->second;
    tags = entry.tags;
    ownTags = entry.ownTags;
    attributes = entry.attributes;
    existsInDatabase = entry.existsInDatabase;
    currentKey = key;
    hasCurrent = true;
}

// Reads a batch of rows with four bulk queries per database in place of several for each row. It
// leaves the current item's fields alone, so update must still be called before they are read.
void CellRendererPerformanceCache::prefetch (const std::vector<CloudItem>& items)
{
    startTurn();

    std::map<LocalSampleDatabase*, std::vector<CloudItem>> byDatabase;
    std::vector<CloudItem> single;
    // Holds the keys accepted so far, so an item listed twice is read once. Its size is also the
    // number of entries about to be added.
    std::unordered_map<Key, bool, KeyHash> wanted;

    for (const auto& item : items)
    {
        const auto key = keyOf (item);

        if (entries.count (key) > 0 || !wanted.emplace (key, true).second)
            continue;

        // Without a database (or a row id to read by) nothing is read in bulk.
        if (key.first == nullptr || item.getRowId() == 0)
            single.push_back (item);
        else
            byDatabase[key.first].push_back (item);
    }

    // When the whole batch is already held, no query is made.
    if (wanted.empty())
        return;

    // Room is made before loading, never during it, so that no part of the new batch is thrown out
    // again. With the cache emptied, a batch larger than maxEntries is still loaded whole.
    if (entries.size() + wanted.size() > maxEntries)
    {
        entries.clear();
        hasCurrent = false;
    }

    for (const auto& item : single)
        entries.emplace (keyOf (item), readSingly (item));

    for (const auto& [database, group] : byDatabase)
    {
        // Folders are left out of the tag query because their tags come from the counts of their
        // children, but they need their row, measurements and attributes like files do.
        std::vector<juce::int64> rowIds, fileRowIds;

        for (const auto& item : group)
        {
            rowIds.push_back (item.getRowId());

            if (!item.isDirectory())
                fileRowIds.push_back (item.getRowId());
        }

        // Keyed by row id, so the rows needn't come back in the order asked for, and a missing one
        // shows up as a failed lookup.
        std::unordered_map<juce::int64, StoredItemRow> rows;

        for (auto& row : database->getRowsByRowId (rowIds))
            rows.emplace (row.rowId, std::move (row));

        auto tagsByRow = database->getTagUuidsOfRows (fileRowIds);
        auto measurements = database->getFastAttributes().getValues (rowIds);
        auto stored = database->getAttributeValuesOfRows (rowIds, getPrefetchedAttributeNames());

        for (const auto& item : group)
        {
            const auto row = rows.find (item.getRowId());

            // A row id that now holds another item (or none): read as update() would, by uuid.
            if (row == rows.end() || row->second.uuid != item.getUuid())
            {
                entries.emplace (keyOf (item), readSingly (item));
                continue;
            }

            // The row was found and its uuid matches, which proves the item is in the database
            // without a containsItem call.
            Entry entry;
            entry.prefetched = true;
            entry.hasRow = true;
            entry.row = row->second;
            entry.existsInDatabase = true;

            if (item.isDirectory())
            {
                for (const auto& [tag, count] : item.getTagCountsOfChildren())
                    entry.tags.push_back ({tag, (juce::int32)count});
            }
            else
            {
                // The tags can be moved out because one item at most gets here for each row id:
                // wanted removes duplicates, and the uuid test above rejects a second item with
                // the same row id. A file missing from the map has no tags.
                if (auto own = tagsByRow.find (item.getRowId()); own != tagsByRow.end())
                    entry.ownTags = std::move (own->second);

                for (const auto& tag : entry.ownTags)
                    entry.tags.push_back ({tag, 1});
            }

            sortTags (entry.tags);

            if (auto values = measurements.find (item.getRowId()); values != measurements.end())
                entry.attributes = values->second;

            if (auto values = stored.find (item.getRowId()); values != stored.end())
                entry.storedAttributes = std::move (values->second);

            entries.emplace (keyOf (item), std::move (entry));
        }
    }
}

// Also true for items read singly, unlike findPrefetched, which answers just for those read in
// bulk.
bool CellRendererPerformanceCache::holds (const CloudItem& item) const
{
    return valid && entries.count (keyOf (item)) > 0;
}

// The pointer leads into entries and must not be kept: it dies when they are cleared, at the end
// of the turn or when the limit is reached. Callers here use it at once.
const CellRendererPerformanceCache::Entry*
CellRendererPerformanceCache::findPrefetched (const CloudItem& item) const
{
    if (!valid || item.isNull())
        return nullptr;

    const auto found = entries.find (keyOf (item));
    return found != entries.end() && found->second.prefetched ? &found->second : nullptr;
}

// Brings the item's object up to date from the row already read in this turn, which saves a query
// for each row. Without such a row, or if the item carries another row id, the item reads for
// itself.
void CellRendererPerformanceCache::refreshItem (const CloudItem& item)
{
    const auto* entry = findPrefetched (item);

    // The row read for this turn, when it is the row the item's own refresh would read.
    if (entry == nullptr || !entry->hasRow || item.getRowId() != entry->row.rowId)
    {
        item.refresh();
        return;
    }

    // Fields are copied one by one, so a field added to CloudItemRow has to be added here too;
    // otherwise items refreshed from the cache would get its default. The tempo passed on is
    // tempoFromText, not the tempo the attribute getters return.
    CloudItemRow row;
    row.name = entry->row.name;
    row.bpm = entry->row.tempoFromText;
    row.uuid = entry->row.uuid;
    row.parentUuid = entry->row.parentUuid;
    row.isDirectory = entry->row.isDirectory;
    row.syncFlags = entry->row.syncFlags;
    row.rowId = entry->row.rowId;
    item.getObject()->assignRow (row);
}

// Tells two kinds of absence apart. No result means the name was not part of the bulk read, so the
// caller must ask the item. An empty string means it was read and the row has no such value, so
// asking again would be wasted; as a number it counts as 0.
std::optional<juce::var> CellRendererPerformanceCache::findStoredValue (const Entry& entry,
                                                                        const juce::Identifier& name)
{
    const auto& names = getPrefetchedAttributeNames();

    if (std::find (names.begin(), names.end(), name) == names.end())
        return {};

    const auto value = entry.storedAttributes.find (name);
    return value != entry.storedAttributes.end() ? value->second : juce::var (juce::String());
}

// The three typed getters work alike: the tempo comes from the row, prefetched names from the
// stored values, and everything else, including items that were read singly, from the item.
juce::String CellRendererPerformanceCache::getAttributeText (const CloudItem& item,
                                                             const juce::Identifier& name)
{
    if (const auto* entry = findPrefetched (item))
    {
        if (name == DatabaseIds::bpm)
            return juce::String (entry->row.tempo);

        if (const auto value = findStoredValue (*entry, name))
            return value->toString();
    }

    return item.getAttribute (name);
}

int CellRendererPerformanceCache::getAttributeInt (const CloudItem& item, const juce::Identifier& name)
{
    if (const auto* entry = findPrefetched (item))
    {
        // The tempo is tested before findStoredValue because it isn't among the prefetched names
        // and would otherwise cost a read of the item. A tempo of 127.9 gives 127.
        if (name == DatabaseIds::bpm)
            return (int)entry->row.tempo; // toward zero, as the item reads it

        if (const auto value = findStoredValue (*entry, name))
            return (int)*value;
    }

    return item.getAttributeInt (name);
}

double CellRendererPerformanceCache::getAttributeDouble (const CloudItem& item, const juce::Identifier& name)
{
    if (const auto* entry = findPrefetched (item))
    {
        if (name == DatabaseIds::bpm)
            return entry->row.tempo;

        if (const auto value = findStoredValue (*entry, name))
            return (double)*value;
    }

    return item.getAttributeDouble (name);
}

// Looks in the stored values directly, since findStoredValue returns an empty string for a missing
// value and so can't say whether one is stored.
bool CellRendererPerformanceCache::hasStoredAttribute (const CloudItem& item, const juce::Identifier& name)
{
    if (const auto* entry = findPrefetched (item))
    {
        const auto& names = getPrefetchedAttributeNames();

        if (std::find (names.begin(), names.end(), name) != names.end())
            return entry->storedAttributes.count (name) > 0;
    }

    return item.hasStoredAttribute (name);
}

// The key is built from the database passed in, not the item's own, so this can also ask whether
// some other database holds the item. An entry found answers either way, including that the item
// doesn't exist; without one the database is asked.
bool CellRendererPerformanceCache::containsItem (LocalSampleDatabase* database, const CloudItem& item)
{
    if (database == nullptr || item.isNull())
        return false;

    if (valid)
        if (const auto found = entries.find ({database, item.getUuid()}); found != entries.end())
            return found->second.existsInDatabase;

    return database->containsItem (item.getUuid());
}

// Ends the turn. Clearing hasCurrent matters as much as clearing the entries: otherwise update
// would take the same item for current in the next turn and keep showing its old values.
void CellRendererPerformanceCache::handleAsyncUpdate()
{
    valid = false;
    entries.clear();
    hasCurrent = false;
}

//==============================================================================
ResultsCellRenderer::ResultsCellRenderer (const SystemContext& servicesToUse,
                                          PageSearchContext* searchContextToUse,
                                          SimilarityDistanceCache* similarityScoresToUse)
    : services (servicesToUse), searchContext (searchContextToUse), similarityScores (similarityScoresToUse),
      tagManager (servicesToUse.tagManager), tagLookAndFeel (servicesToUse.tagLookAndFeel),
      clock ([] { return juce::Time::getCurrentTime(); })
{
    for (auto* name : cellRendererInitialAttributeNames)
        attributeColumnNames.add (name);

    for (auto* uuid : cellRendererTagGroupUuids)
        tagGroups.push_back (juce::Uuid (uuid));

    // Left empty without a tag manager, which sortTags takes to mean that the tags stay unsorted.
    // The manager is captured as a plain pointer and has to outlive the cache.
    CellRendererPerformanceCache::TagOrder order;

    if (tagManager != nullptr)
        order = [manager = tagManager] (const juce::Uuid& a, const juce::Uuid& b)
        { return manager->compareSortOrder (a, b); };

    performanceCache = std::make_unique<CellRendererPerformanceCache> (std::move (order));

    // Rows of installable presets say when their synthesizer's folder holds them.
    if (auto* registry = services.contentInstallRegistry)
        cellActions.isInstalled = [registry] (const CloudItem& item)
        { return FileHandlingUtils::isInstalledIn (registry, item); };

    cellActions.showFavouritesHelp = [this] (juce::Component& button) { showHelpDialogFavourites (services, button); };

    // The row's star marks the library's item; the browser's collections helper does the rest.
    cellActions.setFavourite = [this] (const juce::Uuid& uuid, bool add)
    {
        // Looked up at each click instead of once here, so the callback uses whatever the services
        // hold at that moment. If the helper, the database or the item is missing, the click has
        // no effect.
        auto* collections = services.getCollectionsUtils();

        if (collections == nullptr || services.localDatabase == nullptr)
            return;

        if (const auto item = CloudItem::forUuid (*services.localDatabase, uuid); item.isValid())
            collections->setFavourite (item, add);
    };
}

ResultsCellRenderer::~ResultsCellRenderer() = default;

//==============================================================================
juce::Component* ResultsCellRenderer::refreshComponentForCell (const CloudItem& item, int columnId,
                                                               juce::Component* existing, bool inTree,
                                                               juce::Component* owner,
                                                               RowCallback rowCallback)
{
    // Ownership of the existing component comes in with the call: each path below either returns
    // it or deletes it, and the caller must go on with the returned pointer alone. Deleting null
    // is allowed, so a first call needs no special case.
    juce::ignoreUnused (owner);

    // Every cell of a row asks; the row's item is looked up once per turn of the message loop.
    performanceCache->update (item);

    // An item no longer in its database gets an empty component. That is neither updatable nor a
    // tag row, so if the item reappears the next refresh replaces it with a proper cell.
    if (!performanceCache->existsInDatabase)
    {
        delete existing;
        return new juce::Component();
    }

    // Reuse keeps the component while rows scroll past. The kind of component isn't compared with
    // columnId, so the existing one must have been made for this same column. The callback is
    // moved here, which is fine because this path returns at once.
    if (auto* updatable = dynamic_cast<UpdatableComponent*> (existing); updatable != nullptr && updateInPlace)
    {
        updatable->updateItem (item, std::move (rowCallback));
        return existing;
    }

    // Tag group ids run from firstTagGroupColumn up to, but not including,
    // firstStoredAttributeColumn. The two other tag columns have ids of their own and are named
    // separately.
    const bool isTagColumn = columnId == allTagsColumn || columnId == suggestedTagsColumn ||
                             (columnId >= firstTagGroupColumn && columnId < firstStoredAttributeColumn);

    if (auto* row = dynamic_cast<TagComponentRow*> (existing); row != nullptr && isTagColumn)
    {
        row->setTags (getTagsForColumn (item, columnId));
        return existing;
    }

    delete existing;

    auto* query = searchContext != nullptr ? searchContext->query : nullptr;

    switch (columnId)
    {
        case nameColumn:
            // Tree rows are one line high whatever the list's row size: the tag line is the list's.
            if (largeRows && !inTree)
                return new Sv5NameAndTagsComponent (item, this, inTree);

            return new CloudItemNameComponent (item, this, inTree);

        case allTagsColumn:
        case suggestedTagsColumn:
            return new TagComponentRow (query, tagLookAndFeel, getTagsForColumn (item, columnId));

        case stateColumn:
            return new CloudItemLocationFlagsComponent (item, this);

        case menuColumn:
            // The hover follows the table row the button is put into, not the whole view.
            return new CloudItemActionsMenuButton (item, this, nullptr, std::move (rowCallback));

        case productNameColumn:
            return new ProductNameCell (item, this);

        case waveformColumn:
        {
            // This cell is built without an item, unlike the others, so it has to be given one
            // before it is handed out.
            auto* cell = new Sv5ImageAndWaveform (this);
            cell->updateItem (item, std::move (rowCallback));
            return cell;
        }

        case favouriteColumn:
            return new FavouriteButtonComponent (item, this, nullptr);

        default:
            break;
    }

    if (columnId >= firstTagGroupColumn && columnId < firstStoredAttributeColumn)
        return new TagComponentRow (query, tagLookAndFeel, getTagsForColumn (item, columnId));

    // Without a component the table falls back on paintCell, which is how the text, number and bar
    // columns are shown.
    return nullptr;
}

// Serves both the components and paintCell. Suggestions come from the callback and don't touch the
// cache; the other columns take the item's sorted tags, whole or filtered, so a group column keeps
// the order of the full list.
std::vector<TagEntry> ResultsCellRenderer::getTagsForColumn (const CloudItem& item, int columnId)
{
    if (columnId == suggestedTagsColumn)
    {
        std::vector<TagEntry> suggested;

        if (!item.isNull() && cellActions.suggestedTags)
            for (const auto& tag : cellActions.suggestedTags (item.getUuid()))
                suggested.push_back ({tag, 2});

        return suggested;
    }

    performanceCache->update (item);

    // The name column counts as showing all tags because of its second line in large rows.
    if (columnId == allTagsColumn || columnId == nameColumn)
        return performanceCache->tags;

    std::vector<TagEntry> inGroup;
    const auto group = getTagGroupForColumn (columnId);

    // A column outside the tag groups yields a null group and so an empty list. A tag belongs to
    // the column when it is the group itself or lies anywhere below it.
    if (tagManager != nullptr && group != juce::Uuid::null())
        for (const auto& entry : performanceCache->tags)
            if (tagManager->isTagOrDescendantOf (entry.tag, group))
                inGroup.push_back (entry);

    return inGroup;
}

//==============================================================================
juce::String ResultsCellRenderer::getCellText (const CloudItem& item, int columnId)
{
    const bool isFolder = !item.isNull() && item.isDirectory();

    switch (columnId)
    {
        case nameColumn:
            return item.isNull() ? juce::String() : item.getName();

        case bpmColumn:
        {
            const auto text =
                item.isNull() ? juce::String() : performanceCache->getAttributeText (item, DatabaseIds::bpm);
            // An empty text counts as 0, so items without a tempo and those with a tempo of 0 both
            // show the placeholder.
            return text.getDoubleValue() > 0.0 ? text
                                               : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
        }

        case sizeColumn:
            if (item.isNull() || isFolder)
                return {};

            return formatByteSize (item.getAttribute (DatabaseIds::fileSize).getLargeIntValue(), 2);

        case numFilesColumn:
            return isFolder ? juce::String (item.getCachedChildCount()) : juce::String();

        case pathColumn:
            if (auto* database = item.isNull() ? nullptr : item.getDatabase())
                return database->getFolderPaths().getFolderPath (item, false);

            return {};

        case itemUuidColumn:
            return (item.isNull() ? juce::Uuid::null() : item.getUuid()).toDashedString();

        case flagsColumn:
            return describeSyncFlags (item.isNull() ? 0 : item.getSyncFlag());

        case ownershipColumn:
        {
            // The first matching flag decides: an item with both flags reads "User", and one with
            // neither reads "Purchased".
            const auto flags = item.isNull() ? (juce::uint64)0 : item.getSyncFlag();

            if ((flags & CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)) != 0)
                return "User";

            if ((flags & CloudItemFlags::mask (CloudItemFlags::CLOUD_STORAGE)) != 0)
                return "Cloud Stored";

            return "Purchased";
        }

        case keyColumn:
            return item.isNull() || isFolder ? juce::String() : getKeyText (item);

        case similarityColumn:
            if (const auto distance = findSimilarityScore (item))
                return juce::String (juce::roundToInt (similarityFraction (*distance) * 100.0));

            return {};

        case similarityNumberColumn:
            if (const auto distance = findSimilarityScore (item))
                return juce::String (*distance, 2);

            return {};

        default:
            break;
    }

    // The ranges are tested from the highest ids downwards because each test checks just the lower
    // bound. In another order, audio attribute columns would be taken for stored ones.
    if (columnId >= firstAudioAttributeColumn)
    {
        const auto* attribute = findAudioAttribute (columnId - firstAudioAttributeColumn);

        if (attribute == nullptr || item.isNull() || isFolder)
            return {};

        performanceCache->update (item);
        // The value is picked by the attribute's id, while paintAudioAttribute picks it by row.
        // Text and bar show the same measurement as long as the attribute table is in id order.
        const auto value = performanceCache->attributes[(size_t)attribute->id];

        if (FastAttributes::isAbsent (performanceCache->attributes) || !std::isfinite (value))
            return {};

        return formatAudioAttributeValue (*attribute, (float)value);
    }

    if (columnId >= firstStoredAttributeColumn)
    {
        const auto name = getAttributeForColumn (columnId);

        if (name != juce::Identifier ("undefined"))
            if (const auto text = getStoredAttributeText (item, name))
                return *text;
    }

    return {};
}

// Maps a distance to a share from 1 for identical to 0 at a distance of 6 or more: 1.5 gives (6 -
// 1.5) / 6 = 0.75, shown as 75. A distance that isn't finite counts as no similarity.
double ResultsCellRenderer::similarityFraction (double distance)
{
    return std::isfinite (distance) ? juce::jlimit (0.0, 1.0, (6.0 - distance) / 6.0) : 0.0;
}

// Draws a cell that has no component, or none yet. The font set first is the default for all
// columns; the cases that need another one set it themselves.
void ResultsCellRenderer::paintCell (juce::Graphics& g, juce::Rectangle<int> area, const CloudItem& item,
                                     int columnId, bool inTree)
{
    g.setFont (juce::Font (13.0f));

    const bool isFolder = !item.isNull() && item.isDirectory();

    switch (columnId)
    {
        case nameColumn:
        {
            auto nameArea = area;

            const bool twoLines = largeRows && !inTree;

            // The name takes the upper half, rounded down, and the tags get the rest: a row 41
            // high splits into 20 and 21, so no line of pixels is lost. The width is held at 0 in
            // columns narrower than the margin.
            if (twoLines)
                nameArea = {area.getX() + 4, area.getY(), std::max (0, area.getWidth() - 4),
                            area.getHeight() / 2};

            // The same text, labels and greying as the name component, so that a painted row
            // cannot be told from one with components.
            const auto rest = ResultCellPainters::drawItemName (
                g, CloudItemNameComponent::getDisplayTextFor (item, *this), nameArea, inTree,
                CloudItemNameComponent::computeGreyed (item, *this, false), isFolder);

            if (!item.isNull())
            {
                performanceCache->update (item);
                // Taken as a copy, so the list passed on stays this item's even if something
                // called below makes another item current.
                const auto ownTags = performanceCache->ownTags;
                ResultCellPainters::drawNameLabels (
                    g, CloudItemNameComponent::chooseLabels (item, ownTags, *this), rest);
            }

            if (twoLines)
                TagComponentRow::drawTagList (g,
                                              {nameArea.getX(), area.getY() + nameArea.getHeight(),
                                               nameArea.getWidth(), area.getHeight() - nameArea.getHeight()},
                                              getTagsForColumn (item, nameColumn), tagLookAndFeel);

            return;
        }

        case allTagsColumn:
        case suggestedTagsColumn:
            TagComponentRow::drawTagList (g, area, getTagsForColumn (item, columnId), tagLookAndFeel);
            return;

        case stateColumn:
            CloudItemLocationFlagsComponent::drawLocationIcon (g, area, item);
            return;

        case productNameColumn:
            ResultCellPainters::drawProductName (g, area, item, *this);
            return;

        case favouriteColumn:
        {
            const bool favourite = isFavouriteItem (item);
            // What counts is whether a pinned value is stored at all, not what it is.
            const bool pinned =
                !item.isNull() && performanceCache->hasStoredAttribute (item, DatabaseIds::pinned);
            ResultCellPainters::drawFavouriteIcon (g, area, favourite, pinned, false, isFolder, favourite);
            return;
        }

        case bpmColumn:
        {
            // Tests the tempo itself and not the cell's text, which is a placeholder when the
            // tempo is unknown. Unknown tempos are drawn very faintly.
            const bool known =
                !item.isNull() &&
                performanceCache->getAttributeText (item, DatabaseIds::bpm).getDoubleValue() > 0.0;

            if (largeRows)
                g.setFont (cellLargeNumberFont());
            else if (known)
                g.setFont (juce::Font (14.0f));

            g.setColour (known ? cellTextColour() : cellTextColour().withMultipliedAlpha (0.1f));
            drawCellTextCentred (g, getCellText (item, columnId), area);
            return;
        }

        case sizeColumn:
        case itemUuidColumn:
            g.setColour (cellTextColour());
            drawCellTextLeft (g, getCellText (item, columnId), area);
            return;

        case numFilesColumn:
        case pathColumn:
        case flagsColumn:
        case ownershipColumn:
        case similarityNumberColumn:
            g.setColour (cellDimTextColour());
            drawCellTextLeft (g, getCellText (item, columnId), area);
            return;

        case keyColumn:
            if (largeRows)
                g.setFont (cellLargeNumberFont());

            g.setColour (cellTextColour());
            drawCellTextCentred (g, getCellText (item, columnId), area);
            return;

        case similarityColumn:
            if (const auto distance = findSimilarityScore (item))
                drawBarWithLabel (g, area.toFloat(), SvColours::searchRowBarChartFg0,
                                  (float)similarityFraction (*distance), true, true,
                                  getCellText (item, columnId), false);

            return;

        default:
            break;
    }

    if (columnId >= firstAudioAttributeColumn)
    {
        if (item.isNull() || isFolder)
            return;

        performanceCache->update (item);
        paintAudioAttribute (g, area, columnId - firstAudioAttributeColumn, performanceCache->attributes);
        return;
    }

    if (columnId >= firstStoredAttributeColumn)
    {
        g.setColour (cellDimTextColour());
        drawCellTextLeft (g, getCellText (item, columnId), area);
        return;
    }

    if (columnId >= firstTagGroupColumn)
        TagComponentRow::drawTagList (g, area, getTagsForColumn (item, columnId), tagLookAndFeel);

    // MENU and WAVEFORM show nothing until their components are made.
}

// The callback, when set, has the last word, even if it says no; the collections helper is asked
// only without one. With neither, nothing is a favourite.
bool ResultsCellRenderer::isFavouriteItem (const CloudItem& item) const
{
    if (item.isNull())
        return false;

    if (cellActions.isFavourite)
        return cellActions.isFavourite (item.getUuid());

    if (auto* collections = services.getCollectionsUtils())
        return collections->isInUserFavourites (item.getUuid());

    return false;
}

//==============================================================================
juce::Uuid ResultsCellRenderer::getTagGroupForColumn (int columnId) const
{
    // Signed, so an id below the first group column becomes negative and is caught by the range
    // check.
    const auto index = columnId - firstTagGroupColumn;

    if (index < 0 || index >= (int)tagGroups.size())
        return juce::Uuid::null();

    return tagGroups[(size_t)index];
}

// Returns "undefined" for an id that has no attribute; getCellText compares with that very word,
// so the two must change together.
juce::Identifier ResultsCellRenderer::getAttributeForColumn (int columnId) const
{
    if (columnId >= firstAudioAttributeColumn)
    {
        if (auto* row = findAudioAttribute (columnId - firstAudioAttributeColumn))
            return row->identifier;

        return "undefined";
    }

    const auto index = columnId - firstStoredAttributeColumn;
    // The names can grow through addAttributeColumnName, so reads take the same lock. The returned
    // identifier is built before the lock is released.
    const juce::ScopedLock guard (attributeNamesLock);

    if (index >= 0 && index < attributeColumnNames.size())
        return attributeColumnNames[index];

    return "undefined";
}

// Returns the name's offset from firstStoredAttributeColumn. A known name gets its old position
// back, for example 4 for "swing", and the first new one after the initial seven gets 7. Names are
// only appended, so offsets already given out stay valid. Upper and lower case are told apart.
int ResultsCellRenderer::addAttributeColumnName (const juce::String& name)
{
    const juce::ScopedLock guard (attributeNamesLock);
    const auto existing = attributeColumnNames.indexOf (name);

    if (existing >= 0)
        return existing;

    attributeColumnNames.add (name);
    return attributeColumnNames.size() - 1;
}

//==============================================================================
juce::String ResultsCellRenderer::getKeyText (const CloudItem& item)
{
    static const char* const pitchNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

    performanceCache->update (item);

    juce::String text;
    bool major = false, minor = false;

    if (tagManager != nullptr)
    {
        for (const auto& tag : performanceCache->ownTags)
        {
            const auto pitch = tagManager->getKeyOfTag (tag);

            // A result of 0 or more marks a key tag, and 0 itself is C. Such a tag isn't asked for
            // a scale; the remainder keeps the index within the twelve names.
            if (pitch >= 0)
            {
                if (text.isNotEmpty())
                    text << " ";

                text << pitchNames[pitch % 12];
                continue;
            }

            const auto scale = tagManager->getScaleOfTag (tag);
            major = major || scale == 0;
            minor = minor || scale == 1;
        }
    }

    if (major)
        text << " maj";

    if (minor)
        text << " min";

    return text;
}

// No result means the item has no such attribute, while an empty string means it has one without
// text. The kind of the name selects the reading: whole numbers come from the item, real numbers
// get three decimals, so 0.5 becomes "0.500", and the rest stays as stored.
std::optional<juce::String> ResultsCellRenderer::getStoredAttributeText (const CloudItem& item,
                                                                         const juce::Identifier& name) const
{
    if (item.isNull() || !name.isValid())
        return std::nullopt;

    // The tempo lives in a column of its own, which every item has.
    if (name != DatabaseIds::bpm && !performanceCache->hasStoredAttribute (item, name))
        return std::nullopt;

    juce::String text;

    switch (classifyIdentifier (name))
    {
        case AttributeValueKind::wholeNumber:
            text = juce::String (item.getAttributeInt (name));
            break;
        case AttributeValueKind::realNumber:
            text = juce::String (performanceCache->getAttributeDouble (item, name), 3);
            break;
        default:
            text = performanceCache->getAttributeText (item, name);
            break;
    }

    const auto nameText = name.toString();

    // Such values are taken as milliseconds since 1970. Empty text is left out because it would
    // count as 0 and show up as a date around 1 January 1970.
    if (text.isNotEmpty() && (nameText.containsIgnoreCase ("date") || nameText == "added_to_collection_at"))
        text = formatItemDate (juce::Time (text.getLargeIntValue()), clock());

    return text;
}

// Shows a time relative to now, in local time. With now at 10:00 on 5 Mar 2024, 9:05 that day
// gives "Today 9:05", 23:00 the evening before gives "Yesterday 23:00", 1 Mar gives "1 Mar", and
// the same day in 2023 gives "1 Mar 2023".
juce::String ResultsCellRenderer::formatItemDate (juce::Time time, juce::Time now)
{
    if (cellDayKey (time) == cellDayKey (now))
        return "Today " + cellTimeOfDay (time);

    const juce::Time midnight (now.getYear(), now.getMonth(), now.getDayOfMonth(), 0, 0, 0, 0, true);
    // Positive for times before today began. A time after today gives a negative number and so
    // goes on to the plain date below.
    const auto beforeMidnight = midnight.toMilliseconds() - time.toMilliseconds();

    if (beforeMidnight > 0 && beforeMidnight < 86400 * (juce::int64)1000)
        return "Yesterday " + cellTimeOfDay (time);

    auto text = juce::String (time.getDayOfMonth()) + " " + juce::Time::getMonthName (time.getMonth(), true);

    if (time.getYear() != now.getYear())
        text << " " << time.getYear();

    return text;
}

//==============================================================================
void ResultsCellRenderer::drawBarWithLabel (juce::Graphics& g, juce::Rectangle<float> area,
                                            juce::Colour colour, float fraction, bool showLabel, bool showBar,
                                            const juce::String& label, bool dotStyle)
{
    // With both parts shown, the bar takes up to 60 pixels, then a gap of 3, and the label gets
    // the rest if that is more than 40. At a width of 120 this leaves 57 and the label is drawn;
    // at 90 it leaves 27 and the bar stands alone.
    auto labelArea = area;

    if (showBar)
    {
        auto barArea = showLabel ? area.withWidth (std::min (area.getWidth(), 60.0f)) : area;
        labelArea = area.withLeft (barArea.getRight());

        const juce::Rectangle<float> track (
            barArea.getX(), barArea.getY() + (barArea.getHeight() - 6.0f) / 2.0f, barArea.getWidth(), 6.0f);
        g.setColour (SvColours::searchRowBarChartBg);
        g.fillRoundedRectangle (track, 3.0f);

        // A fraction that isn't finite leaves just the empty track, as it has no position to draw.
        if (std::isfinite (fraction))
        {
            const auto f = juce::jlimit (0.0f, 1.0f, fraction);
            g.setColour (colour);

            // The dot is centred on the value: halfway along a 60 pixel track its left edge is at
            // 27 and its middle at 30. At either end it reaches 3 pixels past the track. A
            // fraction of 0 draws no filled bar but still draws a dot.
            if (dotStyle)
                g.fillEllipse (track.getX() + track.getWidth() * f - 3.0f, track.getY(), 6.0f, 6.0f);
            else if (f > 0.0f)
                g.fillRoundedRectangle (track.withWidth (track.getWidth() * f), 3.0f);
        }

        labelArea = labelArea.withTrimmedLeft (std::min (3.0f, labelArea.getWidth()));
    }

    if (showLabel && labelArea.getWidth() > 40.0f)
    {
        g.setColour (cellTextColour());
        g.drawText (label, labelArea, juce::Justification::centredLeft, true);
    }
}

void ResultsCellRenderer::paintAudioAttribute (juce::Graphics& g, juce::Rectangle<int> area, int row,
                                               const FastAttributes::ValueSet& values)
{
    // The table has exactly as many rows as the record has values: an id past it reads nothing.
    const auto* attribute = findAudioAttribute (row);

    if (attribute == nullptr || (size_t)row >= values.size() || FastAttributes::isAbsent (values))
        return;

    const auto value = values[(size_t)row];

    // Checked before the value reaches the range conversion and the text, so a missing measurement
    // leaves the cell blank.
    if (!std::isfinite (value))
        return;

    const auto drawArea = juce::Rectangle<int> (area.getX() + 2, area.getY(),
                                                std::max (0, area.getWidth() - 4), area.getHeight())
                              .toFloat();

    auto range = attribute->valueRange;
    // Snapping first brings the value into the range, so the conversion can't leave 0 to 1. In a
    // plain range of 0 to 10, a value of 12 fills the bar, while the label still shows 12, since
    // it is formatted from the unsnapped value.
    const auto fraction = range.convertTo0to1 (range.snapToLegalValue ((float)value));
    const auto colour = attribute->getBarColourStyle() == 0 ? SvColours::searchRowBarChartFg0
                                                            : SvColours::searchRowBarChartFg1;

    auto showLabel = attribute->showValueText();
    auto showBar = attribute->showBar();

    // Below 100 pixels, label and bar would crowd each other, so exactly one of them stays, as the
    // attribute prefers. An attribute that shows one of the two to begin with isn't affected.
    if (showLabel && showBar && drawArea.getWidth() < 100.0f)
    {
        showLabel = attribute->preferTextWhenNarrow();
        showBar = !showLabel;
    }

    drawBarWithLabel (g, drawArea, colour, fraction, showLabel, showBar,
                      formatAudioAttributeValue (*attribute, (float)value), attribute->showMarker());
}

//==============================================================================
std::optional<double> ResultsCellRenderer::findSimilarityScore (const CloudItem& item) const
{
    // Without a cache (the library tree) or a catalogue there is no reference to measure from.
    if (similarityScores == nullptr || tagManager == nullptr)
        return std::nullopt;

    // Any distance is passed on, finite or not; similarityFraction turns those that aren't finite
    // into 0. Callers treat no result as a blank cell, which differs from a similarity of 0.
    return (double)similarityScores->getAdjustedDistance (item, *tagManager);
}
