/*
 * Pulls server changes into local databases through one shared paged download, which reports
 * progress and announces changed content. A user-content sync runs in a fixed order: server time,
 * library, favourite packs, collections, favourites migration. Each download starts from a time
 * kept in its own small text file, and that file moves forward only after the download succeeded,
 * so a failure repeats work instead of skipping changes. Product and collection downloads into the
 * main database neither read nor write those times.
 */
#include "cloud_item_inbound_synchroniser.h"
#include "sv_favourite_migration.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>

#include <zel/zel_data_folders.h>
#include <zel/zel_file_replacement.h>

//==============================================================================
namespace
{
juce::File timestampFileIn (const juce::File& folder, const char* name)
{
    return folder == juce::File() ? zel::getEnvironmentDataFolder (name, {}, true)
                                  : folder.getChildFile (name);
}
} // namespace

CloudItemInboundSynchroniser::CloudItemInboundSynchroniser (Services servicesToUse)
    : services (std::move (servicesToUse)),
      libraryTimestampFile (timestampFileIn (services.timestampFolder, "inbound_timestamp.dat")),
      collectionTimestampFile (timestampFileIn (services.timestampFolder, "inbound_collection_timestamp.dat"))
{
    jassert (services.api != nullptr && services.database != nullptr);

    // Only a missing file gets the 0; an existing time survives a restart, so the next sync
    // continues from it.
    for (const auto& file : {libraryTimestampFile, collectionTimestampFile})
        if (!file.existsAsFile())
            writeTimestamp (file, 0);

    if (services.showStatus)
        statusTask = services.api->getAppStatus().createItem();
}

CloudItemInboundSynchroniser::~CloudItemInboundSynchroniser() = default;

//==============================================================================
juce::int64 CloudItemInboundSynchroniser::readTimestamp (const juce::File& file)
{
    // A missing or damaged file reads as 0: the next sync then fetches everything again, which
    // is slow but never loses a change.
    const auto text = file.loadFileAsString().trimStart();
    // At most one sign is skipped before the digits, and reading stops at the first other
    // character: " -1" gives -1, "+12x" gives 12, and a lone "-" has no digits and gives 0.
    const auto sign = text.startsWithChar ('-') || text.startsWithChar ('+') ? 1 : 0;
    const auto digits = text.substring (sign).initialSectionContainingOnly ("0123456789");

    if (digits.isEmpty())
        return 0;

    const auto value = digits.getLargeIntValue();
    return text.startsWithChar ('-') ? -value : value;
}

void CloudItemInboundSynchroniser::writeTimestamp (const juce::File& file, juce::int64 value)
{
    // Whole-file replacement, so a crash never leaves half a number that would read as an
    // older time.
    const auto text = juce::String (value);

    // A failed write is logged but not reported to the caller, so a sync can return 0 although its
    // time was not stored.
    if (!zel::replaceFileContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        logAnalyticsEvent ("server_queue", __LINE__, Criticality::error,
                           "could not write " + file.getFileName());
}

juce::int64 CloudItemInboundSynchroniser::readLibraryTimestamp() const
{
    return readTimestamp (libraryTimestampFile);
}

void CloudItemInboundSynchroniser::writeLibraryTimestamp (juce::int64 value)
{
    writeTimestamp (libraryTimestampFile, value);
}

juce::int64 CloudItemInboundSynchroniser::readCollectionTimestamp() const
{
    return readTimestamp (collectionTimestampFile);
}

void CloudItemInboundSynchroniser::writeCollectionTimestamp (juce::int64 value)
{
    writeTimestamp (collectionTimestampFile, value);
}

//==============================================================================
int CloudItemInboundSynchroniser::syncUserContent()
{
    ScopedLogTimer timer ("syncUserContent", 4000);

    juce::int64 serverTime = -1;

    // The time is asked for before any download. A change made on the server while the pages
    // arrive is then later than the time stored at the end, and the next sync still picks it up.
    // Every failure here is returned as 1, not as the outcome itself.
    if (const auto outcome = services.api->getServerTimestamp (serverTime); outcome != ServerOutcome::success)
    {
        timer.fail ("failed getting timestamp");
        return 1;
    }

    if (services.catalogue != nullptr)
        services.catalogue->serverTimeReceived (serverTime);

    // Read once and kept, because the file is overwritten below before the comparison with the
    // collection time needs the old value.
    const auto libraryTime = readLibraryTimestamp();

    // An answer without a time keeps the stored one: writing -1 would fetch everything again.
    const auto syncTime = serverTime == -1 ? libraryTime : serverTime;

    // Asks from one before the stored time, so changes at that very time are requested again: a
    // stored 500 asks from 499, and the initial 0 becomes -1.
    GenericApi::UserLocalSampleDatabaseSpecification library (libraryTime - 1);

    if (const auto result = downloadPagedList (library, *services.database); result != 0)
    {
        timer.fail ("did not complete LocalSampleDatabase Sync");
        return result;
    }

    if (services.packFavourites != nullptr)
    {
        // Favourites are not worth failing the sync for: the next sync asks again.
        std::vector<FavouriteProduct> favourites;

        if (services.api->getFavouriteProducts (&favourites) == ServerOutcome::success)
            services.packFavourites->favouritesReceived (favourites);
    }

    // Stored before the collections are tried: if they fail, the next sync does not have to repeat
    // the finished library download.
    writeLibraryTimestamp (syncTime);

    if (services.collections != nullptr)
    {
        const auto collectionTime = readCollectionTimestamp();

        // Both files receive the same syncTime when a sync completes, so they differ after a
        // collection failure. If both hold 400 and a sync at 500 fails in the collections, the
        // next one reads 500 and 400 and logs it. A collection time of 0 is the initial value and
        // is not reported.
        if (collectionTime != 0 && collectionTime != libraryTime)
            logAnalyticsEvent (
                "server_queue", __LINE__, Criticality::info,
                "library and collection timestamp have diverged. library: " + juce::String (libraryTime) +
                    " collection: " + juce::String (collectionTime));

        // Taken now, so that a request made while this sync runs is kept for the next one; a
        // sync that fails asks again.
        const auto fullSync = forceFullCollectionSync.exchange (false);
        const auto since = fullSync ? (juce::int64)-1 : collectionTime;

        if (const auto result = syncCollections (since, timer); result != 0)
        {
            // Puts back only a request this sync took. A request made by another thread in the
            // meantime has already set the flag and is kept either way.
            if (fullSync)
                forceFullCollectionSync = true;

            timer.fail ("did not complete svCollections Sync");
            return result;
        }

        // Reached only once every received collection has its items, as one failed item download
        // makes syncCollections() return early.
        writeCollectionTimestamp (syncTime);
        migrateFavouritesIfRequired();
    }

    if (services.quitAfterSync != nullptr)
        services.quitAfterSync();

    return 0;
}

void CloudItemInboundSynchroniser::migrateFavouritesIfRequired()
{
    // The migration gives no result to the sync, which still returns 0 when it is skipped here.
    if (services.favourites == nullptr || services.serverQueue == nullptr)
        return;

    FavouritesMigration migration (
        *services.serverQueue, *services.database, *services.favourites, *services.api,
        timestampFileIn (services.timestampFolder, FavouritesMigration::statusFileName));

    if (migration.isMigrationRequired())
        migration.migrateFavouritesToCollectionIfRequired();
}

int CloudItemInboundSynchroniser::syncCollections (juce::int64 since, ScopedLogTimer& timer)
{
    jassert (services.collections != nullptr);

    // A new store holds nothing yet, so a stored time from an earlier store would leave out every
    // older collection.
    if (services.collections->wasJustCreated())
        since = -1;

    std::vector<SvCollectionRow> rows;

    if (const auto outcome = services.api->getCollectionsSince (rows, since);
        outcome != ServerOutcome::success)
        return outcome;

    // Must come before the loop: a collection can be opened only once the store holds it. The call
    // also alters the rows, and the altered rows are the ones announced at the end.
    const auto reload = services.collections->applyServerCollections (rows);

    for (const auto& row : rows)
    {
        auto* database = services.collections->openCollectionDatabase (row.id);

        if (database == nullptr)
            continue;

        // Collections the store wants reloaded ignore the common start time: with since at 400, a
        // listed one asks from 0 and the others from 400.
        const auto fromStart = std::find (reload.begin(), reload.end(), row.id) != reload.end();
        GenericApi::SvCollectionLocalSampleDatabaseSpecification items (row.id, fromStart ? 0 : since);
        const auto result = downloadPagedList (items, *database);
        // Released before the result is looked at, so the early return below cannot leave a use
        // counted.
        services.collections->releaseCollectionDatabase (row.id);

        if (result != 0)
        {
            timer.fail ("did not complete svCollections Sync");
            return result;
        }
    }

    // Announced after the whole loop, so listeners hear of a collection when the item downloads
    // are over; a failed sync announces none.
    if (services.messageBus != nullptr)
        for (const auto& row : rows)
            services.messageBus->post<CollectionReceived> (row);

    return 0;
}

//==============================================================================
int CloudItemInboundSynchroniser::syncProductContent (int productId)
{
    ScopedLogTimer timer ("syncProductContent", 4000);

    GenericApi::ProductSpecification product (productId);
    const auto result = downloadPagedList (product, *services.database);

    // Recorded whatever the download gave, so that a later look at the database tells which
    // product it was meant to hold.
    {
        ScopedTransaction transaction (services.database->getDb());
        services.database->getRoot().setAttribute ("product_id", juce::String (productId));
    }

    if (result != 0)
        timer.fail ("did not complete");

    return result;
}

int CloudItemInboundSynchroniser::syncProductOrCollectionContent (const ProductOrCollectionId& id)
{
    if (!id.isCollection())
        return syncProductContent (id.productId);

    ScopedLogTimer timer ("syncProductOrCollectionContent", 4000);

    // These items go into the main database, not the collection's own, and start from 0 because no
    // time is kept for them.
    GenericApi::SvCollectionLocalSampleDatabaseSpecification items (id.collectionUuid, 0);
    const auto result = downloadPagedList (items, *services.database);

    if (result != 0)
        timer.fail ("did not complete");

    return result;
}

int CloudItemInboundSynchroniser::downloadPagedList (GenericApi::DownloadSpecification& list,
                                                     LocalSampleDatabase& target)
{
    int updated = 0;
    progress = 0.0;

    const auto result = ServerOutcome::downloadPages (
        updated, list, services.shouldStop, services.beforeRetry, services.api, &target,
        [this, description = list.getDescription()] (double fraction, const std::vector<CloudItemData>&)
        {
            if (statusTask != nullptr)
            {
                progress = fraction;
                statusTask->setTextAndProgress (description, fraction);
            }

            return true;
        },
        [this]
        {
            if (services.messageBus != nullptr)
                services.messageBus->post<DatabaseChanged>();
        });

    // Hidden after a failed or stopped download too, otherwise the item would stay on show.
    if (statusTask != nullptr)
        statusTask->hide();

    // Depends on the update count and not on the result, so items stored before a later page
    // failed still refresh the child info and raise the content version.
    if (updated > 0)
    {
        target.getChildInfo().requestUpdate (target.getRoot());
        target.incrementContentVersion();
    }

    return result;
}
