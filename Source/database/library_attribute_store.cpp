#include "library_attribute_store.h"

#include "cloud_item_notifier.h"
#include "library_attribute_values.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>

#include <algorithm>

namespace
{
const juce::String attributesSourceName ("local_sample_database");

constexpr juce::int64 userContentFlag = 256;    // bit 8, USER_CONTENT
constexpr juce::int64 cloudStorageFlag = 32768; // bit 15, CLOUD_STORAGE

/** Runs a statement that writes to its end; a failure is logged, not shown: the write is lost
    and the caller carries on.
*/
bool runWrite (SqliteStatement& statement, const char* what, int line)
{
    if (statement.step())
        return true;

    LogEvent ({}, Criticality::warning, juce::String ("could not ") + what, attributesSourceName, line)
        .withAdditionalData (statement.getExpandedSql() + " : " + statement.errorText)
        .post();
    return false;
}
} // namespace

//==============================================================================
LibraryAttributeStore::LibraryAttributeStore (SqliteDB& database, AttributeIdMapCache& attributeIdCache,
                                              CloudItemNotifier* notifierToUse)
    : db (database), attributeIds (attributeIdCache), notifier (notifierToUse)
{
}

//==============================================================================
juce::var LibraryAttributeStore::getAttributeValue (juce::int64 itemRowId, const juce::Identifier& name)
{
    const auto attributeId = attributeIds.getAttributeId (name.toString(), false);

    if (attributeId == -1)
        return juce::String();

    auto* statement =
        db.prepare ("select value from AssignedAttributes where itemRowId = ? and attributeId = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);
    statement->bindInt64 (2, attributeId);

    if (!statement->step())
        return juce::String();

    return readAttributeValue (*statement, 0);
}

std::unordered_map<juce::int64, std::map<juce::Identifier, juce::var>>
LibraryAttributeStore::getAttributeValuesOfRows (const std::vector<juce::int64>& rowIds,
                                                 const std::vector<juce::Identifier>& names)
{
    std::unordered_map<juce::int64, std::map<juce::Identifier, juce::var>> values;
    std::map<juce::int64, juce::Identifier> nameById;

    for (const auto& name : names)
        if (const auto id = attributeIds.getAttributeId (name.toString(), false); id != -1)
            nameById[id] = name;

    if (nameById.empty() || rowIds.empty())
        return values;

    // The names are few and fixed for a caller: they are bound after the row ids, in a list of
    // their own length.
    std::vector<juce::int64> ids;

    for (const auto& entry : nameById)
        ids.push_back (entry.first);

    juce::String idList;

    for (size_t i = 0; i < ids.size(); ++i)
        idList << (i == 0 ? "?" : ",?");

    IdListChunks::forEach (
        db, rowIds,
        [&idList] (const juce::String& list)
        {
            return "select itemRowId, attributeId, value from AssignedAttributes where attributeId in (" +
                   idList + ") and itemRowId in (" + list + ")";
        },
        (int)ids.size() + 1,
        [&ids] (SqliteStatement& statement)
        {
            for (size_t i = 0; i < ids.size(); ++i)
                statement.bindInt64 ((int)i + 1, ids[i]);
        },
        [&values, &nameById] (SqliteStatement& statement)
        {
            const auto name = nameById.find (statement.getInt64 (1));

            if (name != nameById.end())
                values[statement.getInt64 (0)][name->second] = readAttributeValue (statement, 2);
        });

    return values;
}

bool LibraryAttributeStore::hasAttribute (juce::int64 itemRowId, const juce::Identifier& name)
{
    const auto attributeId = attributeIds.getAttributeId (name.toString(), false);

    if (attributeId == -1)
        return false;

    auto* statement =
        db.prepare ("select value from AssignedAttributes where itemrowid = ? and attributeid = ?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);
    statement->bindInt64 (2, attributeId);

    return statement->step() && !statement->done;
}

juce::var LibraryAttributeStore::getLocalUserContentRoot (const juce::Uuid& item)
{
    const auto attributeId =
        attributeIds.getAttributeId (DatabaseIds::localUserContentRoot.toString(), false);

    auto* statement = db.prepare ("select value from AssignedAttributes inner join cloudItems on "
                                  "clouditems.rowid =  AssignedAttributes.itemrowid where "
                                  "clouditems.itemuuid = ? and attributeId = ?");
    StatementResetter resetter (statement);
    statement->bindUuid (1, item);
    statement->bindInt64 (2, attributeId);

    if (!statement->step())
        return juce::String();

    return readAttributeValue (*statement, 0);
}

bool LibraryAttributeStore::setAttributeValue (juce::int64 itemRowId, const juce::Identifier& name,
                                               const juce::var& value)
{
    // Row id 0 is an item that was never stored.
    if (itemRowId == 0)
        return false;

    const auto attributeId = attributeIds.getAttributeId (name.toString(), true);

    // The cache has reported why the name has no id; a row under id -1 could never be read back.
    if (attributeId == -1)
        return false;

    auto* statement = db.prepare ("insert or replace into AssignedAttributes (itemRowId, attributeId, value) "
                                  "values (?, ?, ?)");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);
    statement->bindInt64 (2, attributeId);

    bindAttributeValue (*statement, 3, value);

    return runWrite (*statement, "write attribute value", __LINE__);
}

bool LibraryAttributeStore::setAttributeValues (const std::vector<AttributeWrite>& writes)
{
    // Enough rows to a statement for a batch of new files, few enough to stay well within
    // SQLite's limit on bound values.
    constexpr size_t rowsPerStatement = 200;

    std::vector<std::pair<juce::int64, juce::int64>> keys;
    std::vector<const juce::var*> values;
    auto allWritten = true;

    for (const auto& write : writes)
    {
        // Row id 0 is an item that was never stored.
        if (write.itemRowId == 0)
            continue;

        const auto attributeId = attributeIds.getAttributeId (write.name.toString(), true);

        // The cache has reported why the name has no id; a row under id -1 could never be read.
        if (attributeId == -1)
        {
            allWritten = false;
            continue;
        }

        keys.emplace_back (write.itemRowId, attributeId);
        values.push_back (&write.value);
    }

    for (size_t start = 0; start < keys.size(); start += rowsPerStatement)
    {
        const auto end = std::min (keys.size(), start + rowsPerStatement);
        juce::String sql (
            "insert or replace into AssignedAttributes (itemRowId, attributeId, value) values ");

        for (auto i = start; i < end; ++i)
            sql << (i == start ? "" : ", ") << "(?, ?, ?)";

        auto* statement = db.prepare (sql);
        StatementResetter resetter (statement);
        int index = 1;

        for (auto i = start; i < end; ++i)
        {
            statement->bindInt64 (index++, keys[i].first);
            statement->bindInt64 (index++, keys[i].second);
            bindAttributeValue (*statement, index++, *values[i]);
        }

        allWritten = runWrite (*statement, "write attribute values", __LINE__) && allWritten;
    }

    return allWritten;
}

bool LibraryAttributeStore::deleteAttribute (juce::int64 itemRowId, const juce::Identifier& name,
                                             const juce::Uuid& item)
{
    const auto attributeId = attributeIds.getAttributeId (name.toString(), false);
    auto deleted = false;

    {
        auto* statement =
            db.prepare ("delete from AssignedAttributes where itemrowid=:uuid and attributeId=:attribute");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, itemRowId);
        statement->bindInt64 (2, attributeId);
        deleted = runWrite (*statement, "delete attribute", __LINE__);
    }

    if (notifier != nullptr)
        notifier->itemChanged (item, 1);

    return deleted;
}

void LibraryAttributeStore::deleteAttributes (juce::int64 itemRowId, const std::vector<juce::int64>& ids)
{
    // One placeholder per id: the text varies only with the number of ids, and each text is
    // prepared once per connection.
    juce::StringArray placeholders;

    for (size_t i = 0; i < ids.size(); ++i)
        placeholders.add ("?");

    auto* statement = db.prepare ("delete from assignedAttributes where itemrowid=? and attributeId in (" +
                                  placeholders.joinIntoString (",") + ")");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, itemRowId);

    for (size_t i = 0; i < ids.size(); ++i)
        statement->bindInt64 ((int)i + 2, ids[i]);

    runWrite (*statement, "delete attributes", __LINE__);
}

std::vector<juce::int64> LibraryAttributeStore::findRowsByAttribute (const juce::Identifier& name,
                                                                     const juce::var& value)
{
    std::vector<juce::int64> rows;
    const auto attributeId = attributeIds.getAttributeId (name.toString(), false);

    if (attributeId == -1)
        return rows;

    auto* statement = db.prepare ("select itemRowId from AssignedAttributes where attributeId=? and value=?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    // A number goes in as its text, which the column's affinity turns back into the number; a
    // text is bound as it is stored, so '007' finds the text '007' and not the number 7.
    if (value.isDouble() || value.isInt() || value.isInt64())
        statement->bindText (2, value.toString());
    else
        bindAttributeText (*statement, 2, value.toString());

    while (statement->step() && !statement->done)
        rows.push_back (statement->getInt64 (0));

    return rows;
}

juce::Array<juce::Identifier> LibraryAttributeStore::getAttributeNames()
{
    juce::Array<juce::Identifier> names;

    for (const auto& name : attributeIds.getAttributeNames())
        if (name.isNotEmpty()) // an identifier cannot be empty; no program name ever is
            names.add (juce::Identifier (name));

    return names;
}

std::vector<int> LibraryAttributeStore::getDistinctAttributeValues()
{
    std::vector<int> values;
    const auto attributeId = attributeIds.getAttributeId (DatabaseIds::productId.toString(), false);

    if (attributeId == -1)
        return values;

    auto* statement = db.prepare ("select distinct value from AssignedAttributes where attributeId=?");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    while (statement->step() && !statement->done)
        values.push_back ((int)statement->getInt64 (0));

    return values;
}

juce::Uuid LibraryAttributeStore::findItemByProductId (int productId)
{
    const auto attributeId = attributeIds.getAttributeId (DatabaseIds::productId.toString(), false);

    auto* statement =
        db.prepare ("select clouditems.itemuuid from CLOUDITEMS inner join AssignedAttributes on "
                    "AssignedAttributes.itemrowid = CLOUDITEMS.rowid where "
                    "AssignedAttributes.attributeid=:attr and AssignedAttributes.value=:product_id");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);
    statement->bindInt (2, productId);

    if (!statement->step())
        return juce::Uuid::null();

    return statement->getUuid (0);
}

juce::int64 LibraryAttributeStore::countAttributeValues (const juce::Identifier& name)
{
    const auto attributeId = attributeIds.getAttributeId (name.toString(), false);

    if (attributeId == -1)
        return 0;

    auto* statement =
        db.prepare ("select count(AssignedAttributes.value) from CLOUDITEMS inner join AssignedAttributes "
                    "on CLOUDITEMS.rowid = AssignedAttributes.itemrowid where "
                    "AssignedAttributes.attributeid=:attributeid");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);

    if (!statement->step() || statement->done)
        return 0;

    return statement->getInt64 (0);
}

juce::int64 LibraryAttributeStore::sumFileSizes (juce::int64 flagMask)
{
    const auto attributeId = attributeIds.getAttributeId (DatabaseIds::fileSize.toString(), false);

    auto* statement =
        db.prepare ("select sum(AssignedAttributes.value) from CLOUDITEMS inner join AssignedAttributes "
                    "on CLOUDITEMS.rowid = AssignedAttributes.itemrowid where "
                    "CLOUDITEMS.syncFlag & :flag and AssignedAttributes.attributeid=:attribid "
                    "AND CLOUDITEMS.isdirectory = :isdir");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, flagMask);
    statement->bindInt64 (2, attributeId);
    statement->bindInt (3, 0);

    // The sum over no rows is NULL, which reads as 0.
    if (!statement->step() || statement->done)
        return 0;

    return statement->getInt64 (0);
}

int LibraryAttributeStore::countLocalFavourites()
{
    const auto attributeId = attributeIds.getAttributeId (DatabaseIds::favouriteAddedDate.toString(), false);

    auto* statement =
        db.prepare ("select count(CloudItems.rowID) from CLOUDITEMS INNER join AssignedAttributes on "
                    "AssignedAttributes.itemrowId = CLOUDITEMS.ROWID AND "
                    "AssignedAttributes.attributeId = :attribId WHERE "
                    "CLOUDITEMS.syncflag & :usercontentflag OR CLOUDITEMS.syncflag & :storageflag");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);
    statement->bindInt64 (2, userContentFlag);
    statement->bindInt64 (3, cloudStorageFlag);

    if (!statement->step() || statement->done)
        return 0;

    return statement->getInt (0);
}

std::vector<juce::int64> LibraryAttributeStore::getLocalFavouriteRows()
{
    std::vector<juce::int64> rows;
    const auto attributeId = attributeIds.getAttributeId (DatabaseIds::favouriteAddedDate.toString(), false);

    auto* statement =
        db.prepare ("select CloudItems.rowID from CLOUDITEMS INNER join AssignedAttributes on "
                    "AssignedAttributes.itemrowId = CLOUDITEMS.ROWID AND "
                    "AssignedAttributes.attributeId = :attribId WHERE "
                    "CLOUDITEMS.syncflag & :usercontentflag OR CLOUDITEMS.syncflag & :storageflag "
                    "order by AssignedAttributes.value desc");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, attributeId);
    statement->bindInt64 (2, userContentFlag);
    statement->bindInt64 (3, cloudStorageFlag);

    while (statement->step() && !statement->done)
        rows.push_back (statement->getInt64 (0));

    return rows;
}
