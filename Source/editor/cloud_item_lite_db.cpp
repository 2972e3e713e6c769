/*
 * Keeps item records as children of one value tree and answers questions about an item's audio
 * from the library, the disk and the preview cache. Reading is split in two: a job's run()
 * collects results on a pool thread without touching the tree, then finished() passes them to
 * setItem() on the message thread. Changes thus reach the tree and the listeners by the same route
 * as a direct setItem() call. The set of requested uuids links request() with finished(), so that
 * an item is not asked for twice at once.
 */
#include "cloud_item_lite_db.h"

#include <api/generic_api.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <sync/sv_preview_agent.h>

#include <zel/zel_data_folders.h>
#include <zel/zel_listener_calls.h>

//==============================================================================
CloudItemLiteDb::CloudItemLiteDb (const AppServices& servicesToUse) : services (servicesToUse) {}

CloudItemLiteDb::~CloudItemLiteDb()
{
    // Without waiting: the job only reads the library and the service, and delivers nothing
    // once jobOwner has gone. Told to exit, it stops asking the service for the rest.
    if (services.threadPool != nullptr)
        services.threadPool->signalJobsForOwnerShouldExit<JobOwner> (&jobOwner);
}

void CloudItemLiteDb::addListener (Listener* listener)
{
    // Needed because another thread may add a listener while the message thread reads the list in
    // callListeners().
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

//==============================================================================
juce::ValueTree CloudItemLiteDb::findRecord (const juce::Uuid& uuid) const
{
    // A linear search that returns the first match. A child whose uuid cannot be read yields an
    // empty optional, which equals no uuid, so it is passed over.
    for (const auto& child : state)
        if (CloudItemLite::readUuid (child[CloudItemLite::Ids::uuid]) == uuid)
            return child;

    return {};
}

CloudItemLite CloudItemLiteDb::getItem (const juce::Uuid& uuid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto record = findRecord (uuid);
    return record.isValid() ? CloudItemLite::fromValueTree (record) : CloudItemLite();
}

void CloudItemLiteDb::setItem (const CloudItemLite& record)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (record.uuid.isNull())
        return;

    // This is a handle to shared data, so the old record can still be compared below after it has
    // left the tree.
    const auto previous = findRecord (record.uuid);

    // Removing and appending are two undoable actions, undone in reverse order. An equal record is
    // moved as well: storing A again in A, B, C gives B, C, A, without a call to the listeners.
    if (previous.isValid())
        state.removeChild (previous, services.undoManager);

    const auto stored = record.toValueTree();
    const bool changed = !previous.isValid() || !stored.isEquivalentTo (previous);
    state.appendChild (stored, services.undoManager);

    // Read back from the stored tree, so listeners get the same form that getItem() returns.
    if (changed)
        callListeners (CloudItemLite::fromValueTree (stored));
}

void CloudItemLiteDb::callListeners (const CloudItemLite& record)
{
    // The lock is held only to read the list, so a listener may add others while it is called.
    zel::callListenersUnlocked (listenerLock, listeners,
                                [&record] (Listener& l) { l.cloudItemLiteChanged (record); });
}

// An empty set empties the store.
void CloudItemLiteDb::retainOnly (const std::set<juce::Uuid>& uuidsToKeep)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::ValueTree> toRemove;

    // Collected first, because removing a child inside this loop would shift the children still to
    // be visited.
    for (const auto& child : state)
    {
        const auto uuid = CloudItemLite::readUuid (child[CloudItemLite::Ids::uuid]);

        if (!uuid.has_value() || uuidsToKeep.count (*uuid) == 0)
            toRemove.push_back (child);
    }

    // From the back, so that undoing puts each child back at the index it came from.
    for (auto it = toRemove.rbegin(); it != toRemove.rend(); ++it)
        state.removeChild (*it, services.undoManager);
}

juce::ValueTree CloudItemLiteDb::getState() const
{
    // A ValueTree is a handle, so returning the member itself would let the caller edit the
    // store's records.
    JUCE_ASSERT_MESSAGE_THREAD
    return state.createCopy();
}

void CloudItemLiteDb::setState (const juce::ValueTree& savedState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree restored (stateType);

    // Each child is copied because a tree node can have only one parent and these still belong to
    // the saved tree. A saved tree without children gives an empty store.
    for (const auto& child : savedState)
        if (CloudItemLite::readUuid (child[CloudItemLite::Ids::uuid]).has_value())
            restored.appendChild (child.createCopy(), nullptr);

    state = restored;
    // The swap itself calls no listener; they hear of a record once the refresh stores one that
    // differs.
    refreshAll();
}

void CloudItemLiteDb::refreshAll()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    // The uuids are copied out here, since the job runs on another thread and must not read the
    // tree.
    std::vector<juce::Uuid> uuids;

    for (const auto& child : state)
        if (const auto uuid = CloudItemLite::readUuid (child[CloudItemLite::Ids::uuid]))
            uuids.push_back (*uuid);

    services.threadPool->addJob (std::make_unique<Job> (*this, services, std::move (uuids)));
}

void CloudItemLiteDb::request (const juce::Uuid& uuid)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (uuid.isNull() || findRecord (uuid).isValid() || requested.count (uuid) > 0)
        return;

    // Tested before the uuid is marked as requested; otherwise a call without a usable pool would
    // leave a mark that no job ever clears.
    if (services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    // Marked until finished() erases it, so repeated calls in between start no second job.
    requested.insert (uuid);
    services.threadPool->addJob (std::make_unique<Job> (*this, services, std::vector<juce::Uuid> {uuid}, true));
}

//==============================================================================
CloudItemLiteDb::Job::Job (CloudItemLiteDb& storeToFill, const AppServices& servicesToUse,
                           std::vector<juce::Uuid> uuidsToRead, bool storeOnlyWhileHeld)
    : SvThreadPool::Job<JobOwner, JobOwner> (*servicesToUse.threadPool, &storeToFill.jobOwner, "job"),
      store (storeToFill), services (servicesToUse), uuids (std::move (uuidsToRead)),
      onlyWhileHeld (storeOnlyWhileHeld)
{
}

juce::ThreadPoolJob::JobStatus CloudItemLiteDb::Job::run()
{
    for (const auto& uuid : uuids)
    {
        // Checked between items only, so a service call already running completes before the job
        // stops.
        if (shouldExit())
            break;

        if (const auto item = itemForUuid (uuid, services); item.isValid())
        {
            results.push_back (item.getRowRecord());
            continue;
        }

        CloudItemData fromService;

        // A result of 0 means success. A failure is logged and the loop goes on, so one unreadable
        // item does not hold back the others.
        if (services.api != nullptr && services.api->getCloudItem (uuid.toDashedString(), &fromService) == 0)
            results.push_back (fromService);
        else
            SV_LOG_EVENT ({}, Criticality::warning,
                          "Could not load item when refreshing CloudItemLiteDb.  Offline?")
                .withUuid (uuid)
                .post();
    }

    // Also returned when some reads failed: those uuids are simply absent from the results, and
    // the job does not run again for them.
    return jobHasFinished;
}

void CloudItemLiteDb::Job::finished (JobOwner&)
{
    // A record that names no usable item (no name, a file without parent) would replace a good
    // stored record with an empty one; setItem() ignores it, so the stored record stays.
    if (onlyWhileHeld)
        for (const auto& uuid : uuids)
            store.requested.erase (uuid);

    // The marks are erased before this loop and for failed reads too, so a later request() can try
    // those uuids again.
    for (const auto& result : results)
    {
        const auto record = CloudItemLite::fromData (result);

        // A requested record that was let go meanwhile is no longer of interest.
        if (onlyWhileHeld && !store.findRecord (record.uuid).isValid())
            continue;

        store.setItem (record);
    }
}

//==============================================================================
CloudItem itemForUuid (const juce::Uuid& uuid, const AppServices& services)
{
    if (uuid.isNull() || services.database == nullptr)
        return {};

    // One read: a uuid without a row gives an invalid item, answered as none.
    auto item = CloudItem::forUuid (*services.database, uuid);
    return item.isValid() ? item : CloudItem();
}

juce::File resolveItemFile (const juce::Uuid& uuid, const AppServices& services)
{
    const auto item = itemForUuid (uuid, services);
    return item.isValid() ? item.getFile() : juce::File();
}

bool hasLocalAudio (const juce::Uuid& uuid, const AppServices& services)
{
    const auto item = itemForUuid (uuid, services);

    // The name is tested first, so an item that is not audio is turned down without a look at the
    // disk.
    if (!item.isValid() || !zel::isSupportedAudioFile (item.getName(), true))
        return false;

    // User content answers true before the file is looked for.
    return item.isUserContent() || item.getFile().existsAsFile();
}

void cancelPreview (const juce::Uuid& uuid, const AppServices& services)
{
    if (!uuid.isNull() && services.previewAgent != nullptr)
        services.previewAgent->cancelRequest (services.previewAgent->primaryQueue, uuid);
}

bool ensureAudioAvailable (const CloudItemLite& record, const AppServices& services)
{
    if (record.uuid.isNull())
        return false;

    const auto item = itemForUuid (record.uuid, services);

    if (item.isValid())
    {
        // This comes before the file test, so an unsynced item gives false whether or not its file
        // exists.
        if (!item.isSynced())
            return false;

        const auto file = item.getFile();

        // A library item whose file is missing or has an unsupported extension falls through to
        // the preview below.
        if (file.existsAsFile() && zel::hasSupportedAudioExtension (file.getFullPathName(), true))
            return true;
    }

    // Items outside the library are catalogue items the user does not own: only the
    // watermarked preview is handed out for them.
    const auto cached = PreviewDownloadAgent::getPreviewCacheFile (record.hash, !item.isValid());

    // A preview already in the cache is not requested again.
    if (!cached.existsAsFile() && services.previewAgent != nullptr)
        services.previewAgent->requestPreview (record.uuid, record.hash, 0);

    return true;
}
