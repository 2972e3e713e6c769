#include "local_sample_database.h"

#include "cloud_item_notifier.h"

//==============================================================================
void LocalSampleDatabase::deleteItemData (const juce::Uuid& uuid, juce::int64 rowId)
{
    // The parent is read first: once the row is gone nothing tells where it hung.
    const auto parent = getParentUuid (uuid);

    // No relation between the tables is declared, so each table is cleared by hand, the rows
    // that point at the item before the item itself.
    const auto runOnce = [this] (const char* sql, auto bind)
    {
        auto* statement = db.prepare (sql);
        StatementResetter resetter (statement);
        bind (*statement);
        statement->step();
    };

    runOnce ("delete from AssignedTags where itemrowid=?",
             [rowId] (SqliteStatement& s) { s.bindInt64 (1, rowId); });
    runOnce ("delete from audio_attributes where item_row_id=?",
             [rowId] (SqliteStatement& s) { s.bindInt64 (1, rowId); });
    runOnce ("delete from AssignedAttributes where itemrowid=:uuid",
             [rowId] (SqliteStatement& s) { s.bindInt64 (1, rowId); });
    runOnce ("delete from clouditems where itemuuid=:uuid",
             [&uuid] (SqliteStatement& s) { s.bindUuid (1, uuid); });

    if (notifier != nullptr)
        notifier->itemChanged (parent, 2);
}
