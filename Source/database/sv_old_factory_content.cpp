#include "sv_old_factory_content.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_child_info_cache.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <zel/zel_data_folders.h>

namespace
{
const juce::String oldContentSourceName ("sv_old_factory_content");

constexpr auto oldFactoryContentFlag = (juce::int64)CloudItemFlags::mask (CloudItemFlags::ROFC);

// The rows to remove. The items directly below the root are kept: they are the products
// themselves, which the catalogue still lists.
const juce::String oldContentCondition ("(syncFlag & :flag) = :flag and parentuuid is not :parent");
const juce::String oldContentRows ("select rowid from clouditems where " + oldContentCondition);

/** Every table that holds rows of an item, the item's own table last, since the others find the
    rows through it. audio_attributes is among them: row ids are reused, so rows left behind
    would be taken for a later item's.
*/
const juce::StringArray oldContentDeletes{
    "delete from AssignedTags where itemrowid in (" + oldContentRows + ")",
    "delete from audio_attributes where item_row_id in (" + oldContentRows + ")",
    "delete from AssignedAttributes where itemrowid in (" + oldContentRows + ")",
    "delete from clouditems where rowid in (" + oldContentRows + ")",
};

void bindOldContentRows (SqliteStatement& statement)
{
    statement.bindInt64 (1, oldFactoryContentFlag);
    statement.bindUuid (2, SpecialUuids::rootItem);
}

void reportOldContentFailure (const SqliteStatement& statement)
{
    LogEvent ({}, Criticality::warning, "could not delete old factory content", oldContentSourceName,
              __LINE__)
        .withAdditionalData (statement.getExpandedSql() + " : " + statement.errorText)
        .post();
}
} // namespace

//==============================================================================
DeleteOldFactoryContent::DeleteOldFactoryContent (LocalSampleDatabase& libraryToClean)
    : juce::Thread ("sv delete rofc"), library (libraryToClean)
{
}

DeleteOldFactoryContent::~DeleteOldFactoryContent()
{
    stopThreadOrCrash (*this);
}

juce::File DeleteOldFactoryContent::getMarkerFile()
{
    return zel::getEnvironmentDataFolder ("sv5_del_rofc_done", {}, true);
}

void DeleteOldFactoryContent::run()
{
    ConnectionRetirer retirer (library.getDb());
    std::vector<juce::Uuid> changedFolders;

    if (!removeOldContent (changedFolders))
        return;

    if (!changedFolders.empty())
    {
        library.getChildInfo().requestUpdate (library.getRoot());

        if (auto* notifier = library.getNotifier())
            notifier->itemsChanged (changedFolders, 2);
    }

    if (!getMarkerFile().replaceWithText ("done", false, false, "\r\n"))
        LogEvent ({}, Criticality::warning, "could not write " + getMarkerFile().getFullPathName(),
                  oldContentSourceName, __LINE__)
            .post();
}

bool DeleteOldFactoryContent::removeOldContent (std::vector<juce::Uuid>& changedFolders)
{
    auto& db = library.getDb();

    // A fresh thread is never inside a transaction, so false means beginning failed.
    if (!db.beginTransaction())
        return false;

    bool ok = true;

    {
        auto* parents =
            db.prepare ("select distinct parentuuid from clouditems where " + oldContentCondition);
        StatementResetter resetter (parents);
        bindOldContentRows (*parents);

        while ((ok = parents->step()) && !parents->done)
            changedFolders.push_back (parents->getUuid (0));

        if (!ok)
            reportOldContentFailure (*parents);
    }

    if (changedFolders.empty())
        return db.endTransaction (!ok).wasOk() && ok;

    for (const auto& sql : oldContentDeletes)
    {
        if (!ok || threadShouldExit())
        {
            ok = false;
            break;
        }

        auto* statement = db.prepare (sql);
        StatementResetter resetter (statement);
        bindOldContentRows (*statement);
        ok = statement->step();

        if (!ok)
            reportOldContentFailure (*statement);
    }

    return db.endTransaction (!ok).wasOk() && ok;
}
