// The once-per-run repair of the cloud storage folder's flag.

#include "sv_user_content.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <sync/sv_account_information.h>

#include <set>

namespace
{
// The records name the manager as their source, whichever of its files posts them.
const juce::String cloudRecoverySource ("sv_user_content.cpp");

constexpr juce::uint64 cloudStorageBit = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;

/** Flags the item and everything below it; answers how many items were newly flagged. Each
    folder is visited once, so rows whose parents form a loop cannot keep the walk going.
*/
int markCloudStorageTree (const CloudItem& folder, std::set<juce::Uuid>& visited)
{
    if (!visited.insert (folder.getUuid()).second)
        return 0;

    int count = 0;
    const auto flags = folder.getSyncFlag();

    if ((flags & cloudStorageBit) == 0)
    {
        folder.setSyncFlag (flags | cloudStorageBit);
        ++count;
    }

    if (folder.isDirectory())
        for (const auto& child : folder.getChildren (CloudItem::allChildren))
            count += markCloudStorageTree (child, visited);

    return count;
}

/** Runs the repair on one of the manager's pool threads and closes that thread's connection. */
class RecoverCloudStorageJob : public juce::ThreadPoolJob
{
public:
    RecoverCloudStorageJob (UserContent& ownerToUse, SqliteDB& dbToUse, bool tellUserWhenMissing)
        : juce::ThreadPoolJob ("RecoverCloudStorageJob"), owner (ownerToUse), db (dbToUse),
          tellUser (tellUserWhenMissing)
    {
    }

    JobStatus runJob() override
    {
        const ConnectionRetirer retirer (db);
        const auto folder = owner.recoverCloudStorageRoot();

        if (folder.isValid())
        {
            LogEvent ({}, Criticality::info, "Cloud Storage Root recovered by RecoverCloudStorageJob.",
                      cloudRecoverySource, __LINE__)
                .post();
        }
        else if (tellUser)
        {
            LogEvent ("Your Cloud Storage is not available, please contact support if this continues to appear.",
                      Criticality::error, "Cloud Storage Root not present after sync and recover.",
                      cloudRecoverySource, __LINE__)
                .post();
        }
        else
        {
            // Nothing was ever stored: the service may not have made the folder yet, which is
            // no fault to alarm the user with.
            LogEvent ({}, Criticality::warning, "Cloud Storage Root not present after sync and recover.",
                      cloudRecoverySource, __LINE__)
                .post();
        }

        return jobHasFinished;
    }

private:
    UserContent& owner;
    SqliteDB& db;
    const bool tellUser;
};
} // namespace

void UserContent::checkCloudStorageRoot()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (cloudCheckDone)
        return;

    // Set first: the repair is made once per run, whatever it finds.
    cloudCheckDone = true;

    if (!database.findCloudStorageFolder().isNull())
        return;

    // Only an account with something in storage has lost its folder for certain.
    const auto tellUser = account == nullptr || account->getStorageUsed() > 0;
    jobPool->addJob (new RecoverCloudStorageJob (*this, database.getDb(), tellUser), true);
}

CloudItem UserContent::recoverCloudStorageRoot()
{
    const ScopedTransaction transaction (database.getDb());
    CloudItem folder;

    for (const auto& child : database.getRoot().getChildren (CloudItem::allChildren))
    {
        if (child.getName().equalsIgnoreCase ("Cloud Storage"))
        {
            folder = child;
            break;
        }
    }

    if (!folder.isValid())
        return {};

    std::set<juce::Uuid> visited;
    const auto count = markCloudStorageTree (folder, visited);

    LogEvent ({}, Criticality::warning,
              "Recovered missing Cloud Storage as per QRX-818. Operation updated flags for " + juce::String (count) +
                  " items.",
              cloudRecoverySource, __LINE__)
        .post();

    return folder;
}
