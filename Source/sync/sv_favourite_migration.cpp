/*
 * Moves old-style favourites from the library database into a collection database in batches, with
 * a small status file carrying the progress from one run to the next. A run is gated by
 * isMigrationRequired(), then migrateFavouritesToCollectionIfRequired() either closes the job,
 * asks the web service for the missing collection, or opens the collection and hands it to
 * migrateIntoCollection(). There, two paired transactions are committed batch by batch, and the
 * cloud-stored items of committed batches are gathered for the server queue. The complete state is
 * written after the last commit, so an interrupted run leaves the old status in place and is
 * repeated.
 */
#include "sv_favourite_migration.h"

#include "server_queue.h"
#include "server_queue_actions.h"

#include <api/generic_api.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_file_replacement.h>

namespace
{
//==============================================================================
/**
    The migration's two transactions: the library's, then the collection's, committed in the
    opposite order. The library's is only read: it gives each batch one consistent view of the
    favourites and holds the library's other writers back meanwhile.
*/
class MigrationTransactions
{
public:
    // Opens both transactions at once, so the object must be created before the first row is
    // copied. Both databases have to outlive it, because the destructor still commits.
    MigrationTransactions (SqliteDB& libraryToUse, SqliteDB& collectionToUse)
        : library (libraryToUse), collection (collectionToUse)
    {
        begin();
    }

    /** Nothing is left open on the thread, whatever way the run ends. */
    ~MigrationTransactions() { commit(); }

    void begin()
    {
        // The two results are kept apart because one transaction may begin while the other does
        // not; commit() then ends just the one that was opened.
        libraryBegun = library.beginTransaction();
        collectionBegun = collection.beginTransaction();
    }

    /** True when both commits succeeded (a transaction that was not begun counts as one). */
    bool commit()
    {
        auto committed = true;

        if (collectionBegun)
            committed = collection.endTransaction().wasOk();

        // endTransaction() stands left of the &&, so the library's transaction is ended even when
        // the collection's commit has already failed. The other way round, short-circuiting would
        // leave it open.
        if (libraryBegun)
            committed = library.endTransaction().wasOk() && committed;

        // Clearing the flags makes a second commit() without a begin() do nothing, which is what
        // happens when the destructor runs after the final batch.
        collectionBegun = libraryBegun = false;
        return committed;
    }

private:
    SqliteDB &library, &collection;
    bool libraryBegun = false, collectionBegun = false;

    JUCE_DECLARE_NON_COPYABLE (MigrationTransactions)
};

const juce::String noCollectionMessage (
    "CloudItemInboundSynchroniser::migrateFavouritesToCollectionIfRequired - no collection after ");
} // namespace

//==============================================================================
FavouritesMigration::FavouritesMigration (ServerQueue& serverQueueToUse, LocalSampleDatabase& libraryToUse,
                                          FavouritesCollectionStore& collectionsToUse, GenericApi& apiToUse,
                                          const juce::File& statusFileToUse)
    : serverQueue (serverQueueToUse), library (libraryToUse), collections (collectionsToUse), api (apiToUse),
      statusFile (statusFileToUse)
{
}

FavouritesMigration::~FavouritesMigration() = default;

//==============================================================================
juce::String FavouritesMigration::readStatus() const
{
    return statusFile == juce::File() ? juce::String() : statusFile.loadFileAsString();
}

bool FavouritesMigration::writeStatus (const juce::String& text)
{
    // 8-bit text with neither byte-order mark nor line end; replacing the whole file means a
    // crash never leaves a half-written state behind.
    return statusFile != juce::File() &&
           zel::replaceFileContents (statusFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool FavouritesMigration::isMigrationRequired()
{
    // An empty path takes this branch too: writeStatus() refuses it, so the answer is false and no
    // run starts.
    if (statusFile == juce::File() || !statusFile.existsAsFile())
    {
        if (!writeStatus ("A0"))
        {
            SV_LOG_EVENT ({}, Criticality::error, "Could not start Favourites migration")
                .withFilename (statusFile.getFullPathName())
                .post();
            log.logWarning ("Could not create migration status file. Abandoning migration");
            return false;
        }
    }

    // An existing file that reads as empty or unknown text counts as unfinished: "", "A0" and "B3"
    // give true, "C0" and "c0" give false.
    return !readStatus().startsWithIgnoreCase ("C");
}

//==============================================================================
void FavouritesMigration::migrateFavouritesToCollectionIfRequired()
{
    const auto status = readStatus();
    log.logWarning ("Starting migration, state: " + status);

    // A count that cannot be read is 0 as well: with nothing to move there is nothing to retry.
    if (library.countLocalFavourites() <= 0)
    {
        log.logWarning (
            "No old style user content or cloud storage favourites found, marking migration complete.");

        // If this write fails the old status stays, so the next run counts the favourites again
        // and ends up here once more.
        if (!writeStatus ("C0"))
            SV_LOG_EVENT ({}, Criticality::error, "Error during favourites migration")
                .withFilename (statusFile.getFullPathName())
                .post();

        return;
    }

    const auto collectionId = collections.getUserFavouritesCollectionId();

    if (!collectionId.isNull())
    {
        if (auto* collection = collections.openCollectionDatabase (collectionId))
        {
            // The result can be dropped because completion is recorded in the status file. The
            // transactions are local to this call, so they are closed before the database is
            // released on the next line.
            migrateIntoCollection (*collection, collectionId);
            collections.releaseCollectionDatabase (collectionId);
            return;
        }
    }

    // Reached for a null id as well as for a collection that could not be opened. The digits after
    // the letter are the count so far: "A0" gives 0, "B4" gives 4, and an empty status gives 0.
    requestFavouritesCollection (status.substring (1).getIntValue());
}

// The attempt number is the count of requests already recorded, not including this one: with "B2"
// in the file it is 2, and this call stores "B3".
void FavouritesMigration::requestFavouritesCollection (int attempt)
{
    log.logWarning ("No Favourites collection found, requesting one is created / un-deleted. attempt:" +
                    juce::String (attempt));

    const auto attemptsText = noCollectionMessage + juce::String (attempt) + " attempts";

    // The user hears of it once; every other attempt only reaches the usage-event log.
    if (attempt == 5)
    {
        log.log ("No Favourites collection found, 5th attempt, notifying user.");
        SV_LOG_EVENT (
            "We have been unable to migrate user contact favourites to a collection, please contact "
            "support.",
            Criticality::error, attemptsText)
            .post();
    }
    else if (attempt > 0)
    {
        SV_LOG_EVENT ({}, Criticality::warning, attemptsText).post();
    }

    if (const auto outcome = api.postUserFavourites(); outcome != ServerOutcome::success)
    {
        log.logWarning ("Request to API failed." + juce::String (outcome));
        SV_LOG_EVENT (
            "We have been unable to migrate user content, we will retry.", Criticality::error,
            "CloudItemInboundSynchroniser::migrateFavouritesToCollectionIfRequired - could not send "
            "message to create collection")
            .post();
    }

    // Counted whatever the answer: a request that keeps failing must still reach the alert.
    const auto next = "B" + juce::String (attempt + 1);

    if (!writeStatus (next))
    {
        log.logWarning ("Could not store new migration status. " + next);
        SV_LOG_EVENT ({}, Criticality::error, "Error during favourites migration")
            .withFilename (statusFile.getFullPathName())
            .post();
    }
}

//==============================================================================
bool FavouritesMigration::migrateIntoCollection (LocalSampleDatabase& collection,
                                                 const juce::Uuid& collectionId)
{
    // Just the row ids are fetched here, before the transactions begin. Each item is loaded by id
    // inside the loop, so a row can have gone in the meantime.
    const auto rows = library.getLocalFavouriteRows();
    MigrationTransactions transactions (library.getDb(), collection.getDb());
    log.logWarning ("Migration starting. #Favourites to migrate " + juce::String ((int)rows.size()));

    std::vector<juce::Uuid> sent, pending; // cloud-stored items committed, and not yet committed
    auto complete = true;
    int count = 0;

    // Cloud-stored items move from pending to sent once their batch is committed. After a failed
    // commit they are dropped from this run's list, and complete stays false for the rest of the
    // run even if later batches succeed.
    const auto commitBatch = [&]
    {
        if (transactions.commit())
            sent.insert (sent.end(), pending.begin(), pending.end());
        else
            complete = false;

        pending.clear();
    };

    for (const auto rowId : rows)
    {
        ++count;

        // A row deleted since the query is no favourite any more: nothing is lost by skipping it.
        if (const auto item = CloudItem::forRow (library, rowId); item.isValid())
        {
            // Must be asked before the item is added: afterwards the collection holds it, and no
            // item would count as new or be queued for the server.
            const auto isNewToCollection = !collection.containsItem (item.getUuid());

            // A failed add does not stop the loop; the remaining rows are still copied, and the
            // run ends as incomplete.
            if (!collections.addItemToCollectionDatabase (collection, item))
                complete = false;
            else if (item.isCloudStorage() && isNewToCollection)
                pending.push_back (item.getUuid());
        }

        // Skipped rows count too, so batches follow rows visited, not rows copied. With 120 rows,
        // commits fall at 50 and 100, and the call after the loop commits the last 20.
        if (count % rowsPerCommit == 0)
        {
            log.logWarning ("Migration partial commit at: " + juce::String (count));
            commitBatch();
            transactions.begin();
        }
    }

    // Has to come before the server is notified, since it moves the last batch's items into sent.
    // No new transaction is begun after it.
    commitBatch();
    notifyServerOfCloudStoredFavourites (collectionId, sent);

    if (complete)
    {
        log.logWarning ("Migration Complete. Requesting UI update.");

        // If the status cannot be stored, the method answers false although the rows are
        // committed. The next run writes them again but finds them in the collection, so it does
        // not queue them a second time.
        if (!writeStatus ("C0"))
        {
            log.logWarning (
                "Error during favourites migration, could not set complete flag after migrating.");
            SV_LOG_EVENT ({}, Criticality::error, "Error during favourites migration. ")
                .withFilename (statusFile.getFullPathName())
                .post();
            complete = false;
        }
    }
    else
    {
        log.logWarning ("Migration incomplete: favourites did not all reach the collection, retrying at the "
                        "next sync.");
    }

    // What did commit is worth showing, complete or not.
    collections.requestCollectionRefresh (collectionId);
    return complete;
}

void FavouritesMigration::notifyServerOfCloudStoredFavourites (const juce::Uuid& collectionId,
                                                               const std::vector<juce::Uuid>& cloudStored)
{
    if (cloudStored.empty())
        return;

    log.logWarning ("Notifying server of " + juce::String ((int)cloudStored.size()) +
                    " cloud stored favourites.");

    // The whole list travels as one action, whose ownership passes to the queue.
    serverQueue.addAction (
        std::make_unique<ServerQueueActionAddRemoveCollectionItems> (collectionId, cloudStored, true));
}
