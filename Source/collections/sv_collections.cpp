#include "sv_collections.h"

#include "sv_collection_database_file.h"
#include "sv_collection_image_library.h"

#include <api/sv_api.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_file_logger.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <zel/zel_data_folders.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace
{
constexpr const char* sourceName = "sv_collections";

const juce::String collectionTable = "COLLECTION";

// The columns in the order of the table; the last one arrived later and is added separately,
// so tables made before it get it too.
const std::pair<const char*, const char*> collectionColumns[] = {
    {"id", "BLOB PRIMARY KEY NOT NULL"},
    {"versionNumber", "Integer NOT NULL"},
    {"deleted", "Integer NOT NULL"},
    {"name", "TEXT"},
    {"description", "TEXT"},
    {"author", "TEXT"},
    {"authorImageUrl", "TEXT"},
    {"imageUrl", "TEXT"},
    {"tags", "TEXT"},
    {"keywords", "TEXT"},
    {"userImage", "Integer"},
    {"shared", "Integer"},
    {"owned", "Integer"},
    {"favourited", "Integer"},
    {"userFavouritesList", "Integer"},
    {"position", "Integer"},
};

// Both reads list their columns in their own order; these say where each one is.
struct ColumnPositions
{
    int id, versionNumber, deleted, name, description, author, imageUrl, tags, keywords, userImage, shared,
        authorImageUrl, owned, favourited, position, userFavouritesList, forceRefresh;
};

const juce::String selectOneRow =
    " SELECT id, versionNumber, deleted, name, description, author, imageUrl, tags, keywords, userImage, "
    "shared, authorImageUrl, owned, favourited, position, userFavouritesList, forceRefresh FROM collection "
    "where id = :id ";

constexpr ColumnPositions oneRowColumns{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const juce::String selectAllRows =
    " SELECT id, versionNumber, name, description, author, authorImageUrl, imageUrl, tags, keywords, "
    "userImage, shared, owned, favourited, position, userFavouritesList, forceRefresh from collection where "
    "deleted = 0";

// No deleted column: every row of that read is a collection that is not deleted.
constexpr ColumnPositions allRowsColumns{0, 1, -1, 2, 3, 4, 6, 7, 8, 9, 10, 5, 11, 12, 13, 14, 15};

bool isFlagSet (const SqliteStatement& statement, int column)
{
    return statement.getInt64 (column) == 1;
}

juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray entries;

    if (text.isNotEmpty())
        entries.addTokens (text, ";", {});

    return entries;
}

// By table: random digits and letters would defeat a branch predictor, and the list of every
// collection decodes three or more uuids a row.
constexpr auto hexDigitValues = []
{
    std::array<signed char, 256> values{};

    for (int c = 0; c < 256; ++c)
        values[(size_t)c] = (signed char)(c >= '0' && c <= '9'   ? c - '0'
                                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                 : -1);

    return values;
}();

int hexDigitValue (char c) noexcept
{
    return hexDigitValues[(juce::uint8)c];
}

/**
    The uuid written in the `numBytes` bytes of UTF-8 at `text`: 32 hexadecimal digits, or the
    dashed form 8-4-4-4-12, either case; the null uuid for anything else. Read straight into the
    16 bytes, without a text of its own: the list of every collection parses each tag of each row.
    Every accepted character is one byte, so counting bytes accepts what counting characters
    would.
*/
juce::Uuid parseUuidAt (const char* text, size_t numBytes)
{
    char digits[32];

    if (numBytes == 36)
    {
        // The dashed form: the dashes where they belong, the digits between them gathered.
        for (const size_t dash : {8, 13, 18, 23})
            if (text[dash] != '-')
                return juce::Uuid::null();

        std::memcpy (digits, text, 8);
        std::memcpy (digits + 8, text + 9, 4);
        std::memcpy (digits + 12, text + 14, 4);
        std::memcpy (digits + 16, text + 19, 4);
        std::memcpy (digits + 20, text + 24, 12);
        text = digits;
    }
    else if (numBytes != 32)
    {
        return juce::Uuid::null();
    }

    juce::uint8 bytes[16];

    for (size_t i = 0; i < 16; ++i)
    {
        const auto high = hexDigitValue (text[2 * i]);
        const auto low = hexDigitValue (text[2 * i + 1]);

        if ((high | low) < 0)
            return juce::Uuid::null();

        bytes[i] = (juce::uint8) ((high << 4) | low);
    }

    return juce::Uuid (bytes);
}

/** The tags column's uuids: the pieces between ";" each parsed, a piece that is no uuid giving
    the null uuid; nothing for an empty text.
*/
std::vector<juce::Uuid> parseTags (const juce::String& text)
{
    std::vector<juce::Uuid> tags;

    if (text.isEmpty())
        return tags;

    // ";" never occurs inside a character of several bytes, so the text is cut as bytes.
    for (auto* piece = text.toRawUTF8();;)
    {
        const auto* end = std::strchr (piece, ';');
        const auto numBytes = end != nullptr ? (size_t)(end - piece) : std::strlen (piece);
        tags.push_back (parseUuidAt (piece, numBytes));

        if (end == nullptr)
            return tags;

        piece = end + 1;
    }
}

SvCollectionRow readRow (const SqliteStatement& statement, const ColumnPositions& columns)
{
    SvCollectionRow row;
    row.id = statement.getUuid (columns.id);
    row.versionNumber = statement.getInt64 (columns.versionNumber);
    row.deleted = columns.deleted >= 0 && isFlagSet (statement, columns.deleted);
    row.name = statement.getText (columns.name);
    row.description = statement.getText (columns.description);
    row.author = statement.getText (columns.author);
    row.imageUrl.set (statement.getText (columns.imageUrl));

    row.tags = parseTags (statement.getText (columns.tags));

    row.keywords = splitList (statement.getText (columns.keywords));
    row.userImage = isFlagSet (statement, columns.userImage);

    // Values the service does not know as a visibility are read as public, the widest one the
    // row could have meant.
    const auto shared = statement.getInt64 (columns.shared);
    row.shared = shared == 0   ? SvCollectionRow::privateVisibility
                 : shared == 2 ? SvCollectionRow::curatedVisibility
                               : SvCollectionRow::publicVisibility;

    row.authorImageUrl = statement.getText (columns.authorImageUrl);
    row.owned = isFlagSet (statement, columns.owned);
    row.favourited = isFlagSet (statement, columns.favourited);
    row.position = statement.getInt (columns.position);
    row.userFavouritesList = isFlagSet (statement, columns.userFavouritesList);
    row.forceRefresh = isFlagSet (statement, columns.forceRefresh);
    return row;
}

/** The number of rows the statement's last step changed. */
int changedRows (const SqliteStatement& statement)
{
    if (auto* handle = statement.getHandle())
        if (auto* connection = sqlite3_db_handle (handle))
            return sqlite3_changes (connection);

    return 0;
}

/** The row as the log lines name it: the dashed uuid and the name, each followed by a blank. */
juce::String describeRow (const SvCollectionRow& row)
{
    return row.id.toDashedString() + " " + row.name + " ";
}

/** The tags column: each uuid as 32 lower-case hexadecimal digits, joined by ";". */
juce::String tagsText (const SvCollectionRow& row)
{
    juce::StringArray texts;

    for (const auto& tag : row.tags)
        texts.add (tag.toString());

    return texts.joinIntoString (";");
}

int flagValue (bool flag)
{
    return flag ? 1 : 0;
}

/** Binds the sixteen stored fields after the id, in the order both writes list their columns
    (versionNumber to forceRefresh), starting at the given parameter.
*/
void bindStoredFields (SqliteStatement& statement, const SvCollectionRow& row, int first)
{
    statement.bindInt64 (first, row.versionNumber);
    statement.bindInt (first + 1, flagValue (row.deleted));
    statement.bindText (first + 2, row.name);
    statement.bindText (first + 3, row.description);
    statement.bindText (first + 4, row.author);
    statement.bindText (first + 5, row.imageUrl.get());
    statement.bindText (first + 6, tagsText (row));
    statement.bindText (first + 7, row.keywords.joinIntoString (";"));
    statement.bindInt (first + 8, flagValue (row.userImage));
    statement.bindInt64 (first + 9, row.shared);
    statement.bindText (first + 10, row.authorImageUrl);
    statement.bindInt (first + 11, flagValue (row.owned));
    statement.bindInt (first + 12, flagValue (row.favourited));
    statement.bindInt64 (first + 13, row.position);
    statement.bindInt (first + 14, flagValue (row.userFavouritesList));
    statement.bindInt (first + 15, flagValue (row.forceRefresh));
}

} // namespace

//==============================================================================
SvCollections::SvCollections (const juce::File& databaseFile, SimpleMessageManager& messageBus,
                              svsdk::TagManager& tagManager, LocalSampleDatabase& localDatabase,
                              SonivaultApi& apiToUse, SvAccountInformation& accountInformation,
                              bool startWorker)
    : juce::Thread ("SvCollections UserContent update"),
      imageLibrary (std::make_unique<SvCollectionImageLibrary> (*this, getImageLibraryFolder())),
      notifier (std::make_unique<CloudItemNotifier>()),
      log (std::make_unique<SvDebugLogger> ("SvCollections")), bus (messageBus), library (localDatabase),
      api (apiToUse), account (accountInformation), database (std::make_unique<SqliteDB>()),
      tagCatalogue (tagManager)
{
    log->log ("starting");

    const auto folder = getCollectionDatabaseFolder();
    prepareCollectionFolder (folder);

    state = databaseFile == juce::File() || !databaseFile.existsAsFile() ? tableNewOrRebuilt : tableKept;

    if (database->open (databaseFile.getFullPathName(), schemaVersion).wasOk())
        prepareTable();
    else
        LogEvent ({}, Criticality::error, "could not open collections db", sourceName, __LINE__).post();

    removeUnusedCollectionDatabases (folder);
    startTimer (sweepTimerId, sweepIntervalMs);
    imageLibrary->removeUnusedFiles();

    if (startWorker)
        startThread (juce::Thread::Priority::low);
}

SvCollections::~SvCollections()
{
    // The worker reads the table and the cover cache: it goes before either.
    stopThreadOrCrash (*this);

    {
        const juce::ScopedLock sl (tableLock);
        jassert (std::all_of (openDatabases.begin(), openDatabases.end(),
                              [] (const OpenDatabase* entry) { return entry->useCount.load() < 1; }));
        openDatabases.clear();
    }

    {
        const juce::ScopedLock sl (pendingLock);
        pendingLookups.clear();
    }

    log.reset();
    notifier.reset();

    {
        const juce::ScopedLock sl (announceLock);
        announcements.clear();
    }

    {
        const juce::ScopedLock sl (tagUpdateLock);
        tagUpdates.clear();
    }

    database.reset();
    imageLibrary.reset();
    cancelPendingUpdate();
    stopTimer (sweepTimerId);
    stopTimer (announceTimerId);
}

juce::Uuid SvCollections::getUserFavouritesCollectionId()
{
    return std::as_const (*this).getUserFavouritesCollectionId();
}

void SvCollections::prepareCollectionFolder (const juce::File& folder)
{
    if (folder.exists() && !folder.isDirectory())
    {
        LogEvent ({}, Criticality::error, "unexpected error: collections directory was a file", sourceName,
                  __LINE__)
            .post();

        // Kept aside rather than deleted: it is not ours to throw away.
        if (!folder.moveFileTo (folder.getNonexistentSibling()))
            LogEvent ({}, Criticality::error,
                      "unexpected error: collections directory file could not be renamed", sourceName,
                      __LINE__)
                .post();
    }

    if (!folder.isDirectory() && folder.createDirectory().failed())
        LogEvent ({}, Criticality::error, "could not create collections directory", sourceName, __LINE__)
            .post();
}

void SvCollections::prepareTable()
{
    SqliteTableSpec table (*database, collectionTable);

    // A table of an older schema is rebuilt empty; the synchronisation fills it again, asking
    // the service for every collection because of the state.
    if (database->getUserVersion() < schemaVersion)
    {
        table.drop();

        if (database->setUserVersion (schemaVersion).failed())
            LogEvent ({}, Criticality::error, "Could not update Collections DB cleanly.", sourceName,
                      __LINE__)
                .post();

        state = tableNewOrRebuilt;
    }

    for (const auto& [name, type] : collectionColumns)
        table.addColumn (name, type);

    table.setWithoutRowId();

    if (table.create().failed())
        log->logWarning ("error creating collections db table");

    table.addColumnToTable ("forceRefresh", "Integer");
    table.createIndex ("id");
}

void SvCollections::removeUnusedCollectionDatabases (const juce::File& folder)
{
    // Without the table every file would look unused: better keep them all until it opens.
    if (database->getState() != SqliteDB::State::openOnFile)
        return;

    int removed = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.db"))
    {
        // The store names its files in lower case only; any other name is not one of its files.
        const auto baseName = file.getFileNameWithoutExtension();

        if (!isUuidText (baseName) || baseName != baseName.toLowerCase())
        {
            log->log ("unexpected file found");
            continue;
        }

        // A deleted row keeps its file too: the collection may still come back from the service.
        if (findRow (juce::Uuid (baseName)) != RowPresence::absent)
            continue;

        const auto path = file.getFullPathName();

        if (!file.deleteFile())
        {
            log->log ("file delete failed");
            LogEvent ({}, Criticality::info, "delete of Collection DB file failed", sourceName, __LINE__)
                .withAdditionalData (path)
                .post();
            continue;
        }

        // A journal left beside the file would be read into a later database of the same name.
        file.withFileExtension ("childinfo").deleteFile();
        file.getSiblingFile (file.getFileName() + "-wal").deleteFile();
        file.getSiblingFile (file.getFileName() + "-shm").deleteFile();

        log->log (path + " deleted as no longer used locally.");
        ++removed;
    }

    if (removed > 0)
        log->log ("Cleaned up " + juce::String (removed) + " collection item DB Files");
}

//==============================================================================
std::vector<SvCollectionRow> SvCollections::getAllCollectionRows() const
{
    std::vector<SvCollectionRow> rows;

    if (database->getState() != SqliteDB::State::openOnFile)
        return rows;

    auto* statement = database->prepare (selectAllRows);
    StatementResetter resetter (statement);

    while (statement->step() && !statement->done)
        rows.push_back (readRow (*statement, allRowsColumns));

    // A read that failed part-way gives nothing rather than a list missing some collections.
    if (statement->failed)
        rows.clear();

    return rows;
}

std::vector<SvCollectionRow> SvCollections::getOwnedCollections() const
{
    auto rows = getAllCollectionRows();
    rows.erase (
        std::remove_if (rows.begin(), rows.end(), [] (const SvCollectionRow& row) { return !row.owned; }),
        rows.end());
    return rows;
}

int SvCollections::countOwnedCollections() const
{
    return (int)getOwnedCollections().size();
}

std::optional<SvCollectionRow> SvCollections::getCollectionRow (const juce::Uuid& collectionId) const
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return std::nullopt;

    auto* statement = database->prepare (selectOneRow);
    StatementResetter resetter (statement);
    statement->bindUuid (1, collectionId);

    if (!statement->step() || statement->done)
        return std::nullopt;

    return readRow (*statement, oneRowColumns);
}

juce::Uuid SvCollections::getUserFavouritesCollectionId() const
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return juce::Uuid::null();

    auto* statement =
        database->prepare (" SELECT id FROM collection where userFavouritesList = 1 AND author = ?");
    StatementResetter resetter (statement);
    statement->bindText (1, account.getProperty (SyncIds::user_name).toString());

    if (!statement->step() || statement->done)
        return juce::Uuid::null();

    return statement->getUuid (0);
}

SvCollections::RowPresence SvCollections::findRow (const juce::Uuid& collectionId) const
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return RowPresence::unknown;

    auto* statement = database->prepare (selectOneRow);
    StatementResetter resetter (statement);
    statement->bindUuid (1, collectionId);

    if (!statement->step())
        return RowPresence::unknown;

    return statement->done ? RowPresence::absent : RowPresence::present;
}

//==============================================================================
bool SvCollections::createCollection (const juce::Uuid& collectionId)
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return false;

    const auto name = "New Collection #" + juce::String (countOwnedCollections() + 1);

    auto* insert =
        database->prepare ("INSERT INTO Collection (id, name, versionNumber, deleted, owned, position) "
                           "values (:id, :name, :versionNumber, :deleted, :owned, :position)");
    StatementResetter resetter (insert);
    insert->bindUuid (1, collectionId);
    insert->bindText (2, name);
    insert->bindInt64 (3, 0);
    insert->bindInt (4, 0);
    insert->bindInt (5, 1);
    insert->bindInt64 (6, 0);

    if (!insert->step())
    {
        log->log ("db error");
        return false;
    }

    bus.post<CollectionCreated> (collectionId);
    return true;
}

bool SvCollections::updateCollectionRow (const SvCollectionRow& row)
{
    log->log ("updateCollectionRow " + describeRow (row));

    if (database->getState() != SqliteDB::State::openOnFile)
        return false;

    auto* update = database->prepare (
        "UPDATE Collection set versionNumber=?, deleted=?, name=?, description=?, author=?, imageUrl=?, "
        "tags=?, keywords=?, userImage=?, shared=?, authorImageUrl=?, owned=?, favourited=?, position=? , "
        "userFavouritesList=?, forceRefresh=? where id=?");
    StatementResetter resetter (update);
    bindStoredFields (*update, row, 1);
    update->bindUuid (17, row.id);

    if (!update->step())
        return false;

    const auto changed = changedRows (*update);
    bus.post<CollectionRowChanged> (row);

    if (changed == 0)
    {
        LogEvent ({}, Criticality::error,
                  "An attempt to update collection information failed unexpectedly.  Please contact support.",
                  sourceName, __LINE__)
            .withUuid (row.id)
            .post();
        return false;
    }

    if (changed > 1)
        LogEvent ({}, Criticality::warning,
                  "SvCollections update unexpectedly affected " + juce::String (changed) + " rows",
                  sourceName, __LINE__)
            .withUuid (row.id)
            .post();

    return true;
}

bool SvCollections::deleteCollection (const juce::Uuid& collectionId)
{
    log->log ("deleteCollection " + collectionId.toDashedString());

    if (database->getState() != SqliteDB::State::openOnFile)
        return false;

    auto* update = database->prepare (
        "UPDATE Collection set versionNumber=versionNumber+1, deleted=? where deleted=0 and id=?");
    StatementResetter resetter (update);
    update->bindInt (1, 1);
    update->bindUuid (2, collectionId);

    if (!update->step())
        return false;

    // Posted even when nothing changed: views that still show the collection drop it.
    const auto changed = changedRows (*update);
    bus.post<CollectionDeleted> (collectionId);

    if (changed == 0)
    {
        log->log ("deleted collection not found - this might be normal in a two computer scenario");
        return false;
    }

    if (changed > 1)
        LogEvent ({}, Criticality::error,
                  "SvCollections delete unexpectedly affected " + juce::String (changed) + " rows",
                  sourceName, __LINE__)
            .withUuid (collectionId)
            .post();

    return true;
}

bool SvCollections::storeRow (const SvCollectionRow& row)
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return false;

    auto* insert = database->prepare (
        "INSERT OR REPLACE INTO Collection (id, versionNumber, deleted, name, description, author, imageUrl, "
        "tags, keywords, userImage, shared, authorImageUrl, owned, favourited, position, userFavouritesList, "
        "forceRefresh) values (:id, :versionNumber, :deletedDate, :name, :description, :author, :imageUrl, "
        ":tags, :keywords, :userImage, :shared, :authorImageUrl, :owned, :favourited, :position, "
        ":userFavouritesList, :forceRefresh)");
    StatementResetter resetter (insert);
    insert->bindUuid (1, row.id);
    bindStoredFields (*insert, row, 2);
    return insert->step();
}

//==============================================================================
juce::Uuid SvCollections::parseUuid (const juce::String& text)
{
    return parseUuidAt (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
juce::File SvCollections::getImageLibraryFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("collection_images");
}
