#include "sv_collections.h"

#include <database/z_sqlite.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <zel/zel_data_folders.h>

namespace
{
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

    for (const auto& tagText : splitList (statement.getText (columns.tags)))
        row.tags.push_back (SvCollections::parseUuid (tagText));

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

bool isHexDigits (juce::String::CharPointerType text, int count)
{
    for (int i = 0; i < count; ++i, ++text)
        if (juce::CharacterFunctions::getHexDigitValue (*text) < 0)
            return false;

    return true;
}
} // namespace

//==============================================================================
SvCollections::SvCollections (const juce::File& databaseFile, SimpleMessageManager&, svsdk::TagManager&,
                              LocalSampleDatabase&, SonivaultApi&, SvAccountInformation& accountInformation)
    : account (accountInformation), database (std::make_unique<SqliteDB>())
{
    // A file that does not open is reported by the SQL layer; the reads then find nothing.
    if (database->open (databaseFile.getFullPathName(), schemaVersion).wasOk())
        prepareTable();
}

SvCollections::~SvCollections() = default;

void SvCollections::prepareTable()
{
    SqliteTableSpec table (*database, collectionTable);

    // A table of an older schema is rebuilt empty; the synchronisation fills it again.
    if (database->getUserVersion() < schemaVersion)
    {
        table.drop();
        database->setUserVersion (schemaVersion);
    }

    for (const auto& [name, type] : collectionColumns)
        table.addColumn (name, type);

    table.setWithoutRowId();
    table.create();
    table.addColumnToTable ("forceRefresh", "Integer");
    table.createIndex ("id");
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

//==============================================================================
bool SvCollections::updateCollectionRow (const SvCollectionRow& row)
{
    if (database->getState() != SqliteDB::State::openOnFile)
        return false;

    auto* statement = database->prepare (
        "UPDATE Collection set versionNumber=?, deleted=?, name=?, description=?, author=?, imageUrl=?, "
        "tags=?, "
        "keywords=?, userImage=?, shared=?, authorImageUrl=?, owned=?, favourited=?, position=? , "
        "userFavouritesList=?, forceRefresh=? where id=?");
    StatementResetter resetter (statement);

    juce::StringArray tagTexts;

    for (const auto& tag : row.tags)
        tagTexts.add (tag.toString());

    statement->bindInt64 (1, row.versionNumber);
    statement->bindInt (2, row.deleted ? 1 : 0);
    statement->bindText (3, row.name);
    statement->bindText (4, row.description);
    statement->bindText (5, row.author);
    statement->bindText (6, row.imageUrl.get());
    statement->bindText (7, tagTexts.joinIntoString (";"));
    statement->bindText (8, row.keywords.joinIntoString (";"));
    statement->bindInt (9, row.userImage ? 1 : 0);
    statement->bindInt64 (10, row.shared);
    statement->bindText (11, row.authorImageUrl);
    statement->bindInt (12, row.owned ? 1 : 0);
    statement->bindInt (13, row.favourited ? 1 : 0);
    statement->bindInt64 (14, row.position);
    statement->bindInt (15, row.userFavouritesList ? 1 : 0);
    statement->bindInt (16, row.forceRefresh ? 1 : 0);
    statement->bindUuid (17, row.id);
    return statement->step();
}

//==============================================================================
juce::Uuid SvCollections::parseUuid (const juce::String& text)
{
    const auto length = text.length();
    auto p = text.getCharPointer();

    if (length == 32)
        return isHexDigits (p, 32) ? juce::Uuid (text) : juce::Uuid::null();

    if (length != 36)
        return juce::Uuid::null();

    for (const int group : {8, 4, 4, 4, 12})
    {
        if (!isHexDigits (p, group))
            return juce::Uuid::null();

        p += group;

        if (group != 12 && *p++ != '-')
            return juce::Uuid::null();
    }

    return juce::Uuid (text);
}

//==============================================================================
juce::File SvCollections::getImageLibraryFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("collection_images");
}
