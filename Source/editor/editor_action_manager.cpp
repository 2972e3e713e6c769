/*
 * Works out which step still separates each item of a session from a file on disk, and sums these
 * states up for the audible tracks. An ItemActionManager derives its state in refreshState(),
 * which purchase and library events run, while download reports set it directly. A changed state
 * reaches the session's manager through itemActionStateChanged(), and updateSummary() then tells
 * the outer listeners only if a figure differs. Session changes enter through
 * refreshItemActionManagers(), which matches the managers to the items in use. Purchases are
 * recognised by a request id, stored before the request because answers can arrive during the
 * call.
 */
#include "editor_action_manager.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <editor/cloud_item_lite_db.h>
#include <zel/zel_data_folders.h>

namespace
{
/** Calls the function on every listener from the last to the first, reading the count again
    before each call so that a listener may remove itself (or another) meanwhile.
*/
template <typename ListenerType, typename Function>
void callActionListenersBackwards (juce::CriticalSection& lock, juce::Array<ListenerType*>& listeners,
                                   Function&& function)
{
    // The start value is cut down to the list size: with three listeners i becomes 2. If that
    // listener removes itself, two are left and the next i is min (2, 2) - 1 = 1, the one before
    // it. A listener added meanwhile lands behind i and is not told in this run.
    for (int i = std::numeric_limits<int>::max();;)
    {
        ListenerType* listener = nullptr;
        {
            // The lock covers only the lookup; the call below runs without it, so a slow listener
            // does not hold up other threads that add or remove one.
            const juce::ScopedLock sl (lock);
            i = juce::jmin (i, listeners.size()) - 1;

            if (i < 0)
                return;

            listener = listeners.getUnchecked (i);
        }

        function (*listener);
    }
}

/** The three-bit local-file state of the flags; 2 while the file is being downloaded. */
int localFileStateOf (juce::uint64 flags) noexcept
{
    return (int)((flags >> CloudItemFlags::localFileStateShift) & 7u);
}

std::unique_ptr<ZThreadedDownloader> makeActionDownloader (const AppServices& services)
{
    if (services.api == nullptr || services.database == nullptr || services.messageBus == nullptr)
        return {};

    return std::make_unique<ZThreadedDownloader> (*services.api, *services.database, *services.messageBus);
}
} // namespace

//==============================================================================
ItemActionManager::ItemActionManager (const AppServices& servicesToUse, const CloudItemLite& itemToFollow)
    : services (servicesToUse), item (itemToFollow), purchases (servicesToUse.purchases),
      downloader (makeActionDownloader (servicesToUse))
{
    if (services.messageBus != nullptr)
        purchaseHandler = std::make_unique<SimpleHandler<SvMessage::PurchaseInformationMessage>> (
            *services.messageBus,
            [this] (const SvMessage::PurchaseInformation& information)
            {
                if (information.itemId == item.uuid)
                    refreshState();
            });

    if (services.database != nullptr && services.database->getNotifier() != nullptr)
    {
        setItemUuid (item.uuid);
        services.database->getNotifier()->addItemListener (*this);
    }

    if (downloader != nullptr)
        downloader->addListener (this);

    refreshState();

    if (purchases != nullptr)
        purchases->addPurchaseListener (this);
}

ItemActionManager::~ItemActionManager()
{
    // Listeners are told first, while every member is still alive. After that the sources of
    // callbacks are detached before the members they would touch are destroyed.
    callListeners ([this] (Listener& l) { l.itemActionManagerDeleted (this); });

    if (downloader != nullptr)
        downloader->removeListener (this);

    if (purchases != nullptr)
        purchases->removePurchaseListener (this);

    purchaseHandler.reset();

    if (services.database != nullptr && services.database->getNotifier() != nullptr)
        services.database->getNotifier()->removeItemListener (*this);

    downloader.reset();
}

double ItemActionManager::getProgress() const noexcept
{
    // A file that refreshState() found on disk may never have been downloaded here, leaving the
    // progress field at 0, so the state decides.
    if (state == available)
        return 1.0;

    return state == downloading ? progress : 0.0;
}

void ItemActionManager::setItemReference (const CloudItemLite& newItem)
{
    if (newItem == item)
        return;

    item = newItem;
    refreshState();
    // The record differs even if the state worked out from it does not, so listeners are told in
    // either case.
    notifyState();
}

void ItemActionManager::setState (int newState)
{
    // In a run of progress reports only the first changes the state and tells the listeners; later
    // fractions are stored silently and have to be read through getProgress().
    if (newState == state)
        return;

    state = newState;
    notifyState();
}

juce::String ItemActionManager::getFile() const
{
    return resolveItemFile (item.uuid, services).getFullPathName();
}

bool ItemActionManager::canBeExported() const
{
    return EditorAudioLoader::isRexItem (item) || zel::isSupportedAudioFile (item.name, false);
}

void ItemActionManager::download()
{
    if (state != needsDownload)
        return;

    if (services.database != nullptr && downloader != nullptr)
    {
        const auto libraryItem = CloudItem::forUuid (services.database, item.uuid);

        if (libraryItem.isValid())
            downloadActive = downloader->addItem (libraryItem);
    }

    // The library's flags decide here: the item shows as downloading at once only if they already
    // say so, otherwise with the downloader's first progress report.
    refreshState();
}

void ItemActionManager::purchase()
{
    // Without a purchase service nothing would ever end the purchase, and the item would be
    // shown as being bought for good.
    if (purchases == nullptr || item.uuid.isNull())
        return;

    // A default-constructed juce::Uuid is a new random id, unlike Uuid::null(). It is stored
    // before the request so that a purchaseFinished() arriving inside purchaseItems() finds it;
    // the local copy then shows whether that call has cleared it.
    pendingPurchaseId = juce::Uuid();
    const auto id = pendingPurchaseId;
    purchases->purchaseItems (std::vector<CloudItemLite>{item}, id);

    // The purchase may have ended already (refused at once); then its end has refreshed us.
    if (pendingPurchaseId == id)
        refreshState();
}

void ItemActionManager::holdForPurchase (const juce::Uuid& purchaseId)
{
    if (purchaseId.isNull() || item.uuid.isNull())
        return;

    // With the shared id stored, this manager's own purchaseFinished() ends the hold, without a
    // further call from the object that asked for it.
    pendingPurchaseId = purchaseId;
    refreshState();
}

// The first matching rule wins: a null uuid, then a pending purchase, then the library. While a
// purchase is pending this method does not read the library, so the record is not brought up to
// date either until purchaseFinished() clears the id.
void ItemActionManager::refreshState()
{
    int newState = noItem;

    if (item.uuid.isNull())
    {
        newState = noItem;
    }
    else if (!pendingPurchaseId.isNull())
    {
        newState = purchasing;
    }
    else
    {
        bool known = false, owned = false, beingDownloaded = false;

        if (services.database != nullptr && services.database->containsItem (item.uuid))
        {
            const auto libraryItem = CloudItem::forUuid (services.database, item.uuid);

            if (libraryItem.isValid())
            {
                known = true;
                item = CloudItem::collectInfo (libraryItem);
                owned = libraryItem.getDatabase() != nullptr && libraryItem.getDatabase()->isMainLibrary();
                beingDownloaded = localFileStateOf (libraryItem.getSyncFlag()) == 2;
            }
        }

        // points == -1 marks an item sold only with its pack: unknown to the library it gives
        // unknownPackOnly, known but outside the main library packOnly. With points of 5 both
        // cases give needsPurchase. A known item's points come from the library's record, stored
        // above. For an owned item they do not count, and a file on disk gives available even if
        // the flags still report a download.
        if (!known && item.points == -1)
            newState = unknownPackOnly;
        else if (owned)
            newState = resolveItemFile (item.uuid, services).existsAsFile()
                           ? available
                           : (beingDownloaded ? downloading : needsDownload);
        else
            newState = item.points == -1 ? packOnly : needsPurchase;
    }

    setState (newState);
}

void ItemActionManager::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void ItemActionManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void ItemActionManager::threadedDownloaderStatusChanged (const juce::Uuid& reportedItem, int status, double fraction)
{
    // A manager hears two downloaders, its own and the one shared by the session's managers, and
    // the shared one reports on other items too.
    if (reportedItem != item.uuid || item.uuid.isNull())
        return;

    if (status == ZThreadedDownloader::statusFailed)
    {
        progress = 0.0;
        setState (needsDownload);
        downloadActive = false;
    }
    else if (status == ZThreadedDownloader::statusFinished)
    {
        progress = 1.0;
        setState (available);
        downloadActive = false;
    }
    else
    {
        // Stored before setState(), so that a listener told of the new state reads the new
        // fraction from getProgress().
        progress = fraction;
        setState (downloading);
        downloadActive = true;
    }
}

void ItemActionManager::purchaseStarted (const juce::Uuid&)
{
    refreshState();
}

void ItemActionManager::purchaseFinished (const juce::Uuid& requestId, bool)
{
    if (pendingPurchaseId.isNull() || requestId != pendingPurchaseId)
        return;

    // Must come before refreshState(), which answers purchasing for as long as an id is stored.
    // The success flag is not used; the library tells whether the item is owned now.
    pendingPurchaseId = juce::Uuid::null();
    refreshState();
}

void ItemActionManager::cloudItemChanged (int)
{
    refreshState();
}

template <typename Function> void ItemActionManager::callListeners (Function&& function)
{
    callActionListenersBackwards (listenerLock, listeners, std::forward<Function> (function));
}

void ItemActionManager::notifyState()
{
    // A copy, so that all listeners of this run get the same value even if one of them changes the
    // state.
    const int current = state;
    callListeners ([this, current] (Listener& l) { l.itemActionStateChanged (this, current); });
}

//==============================================================================
EditorSessionActionManager::EditorSessionActionManager (const AppServices& servicesToUse, EditorSession& sessionToServe)
    : services (servicesToUse), session (sessionToServe), downloader (makeActionDownloader (servicesToUse))
{
    if (services.messageBus != nullptr)
    {
        downloadItemHandler = std::make_unique<SimpleHandler<DownloadItemMessage>> (
            *services.messageBus, [this] (const juce::Uuid& uuid) { queueDownloads ({uuid}); });
        downloadItemsHandler = std::make_unique<SimpleHandler<DownloadItemsMessage>> (
            *services.messageBus, [this] (const std::vector<juce::Uuid>& uuids) { queueDownloads (uuids); });
    }

    session.addListener (this);
    refreshItemActionManagers();
}

EditorSessionActionManager::~EditorSessionActionManager()
{
    cancelPendingUpdate();

    // The downloaders report through the message thread, where this runs, so no report can
    // reach a manager between its deletion and the downloader's.
    while (!managers.isEmpty())
        removeManager (managers.size() - 1);

    if (listeningToPurchases && services.purchases != nullptr)
        services.purchases->removePurchaseListener (this);

    session.removeListener (this);
    downloadItemHandler.reset();
    downloadItemsHandler.reset();
    downloader.reset();
}

void EditorSessionActionManager::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EditorSessionActionManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

template <typename Function> void EditorSessionActionManager::callListeners (Function&& function)
{
    callActionListenersBackwards (listenerLock, listeners, std::forward<Function> (function));
}

//==============================================================================
std::vector<EditorTrack*> EditorSessionActionManager::getAudibleTracks() const
{
    std::vector<EditorTrack*> audible;

    for (int i = 0; i < EditorSession::getMaxTracks(); ++i)
        if (auto* track = session.getTrack (i); track != nullptr && session.isTrackAudible (track))
            audible.push_back (track);

    return audible;
}

bool EditorSessionActionManager::isItemUsedByAudibleTrack (const CloudItemLite& record) const
{
    if (record.uuid.isNull())
        return false;

    for (auto* track : getAudibleTracks())
        if (track->getSourceUuid() == record.uuid)
            return true;

    return false;
}

ItemActionManager* EditorSessionActionManager::getOrCreateItemActionManager (const juce::Uuid& uuid)
{
    if (uuid.isNull())
        return nullptr;

    for (auto* manager : managers)
        if (manager->getItemReference().uuid == uuid)
            return manager;

    const auto record = session.getItem (uuid);

    if (record.uuid.isNull())
        return nullptr;

    // The constructor works out the state before this object listens, so making a manager does not
    // call updateSummary(). That matters because updateSummary() itself comes here and can make
    // managers.
    auto* manager = new ItemActionManager (services, record);

    // Downloads requested by message run on this object's downloader, not on the manager's own;
    // without this link the manager would miss their progress.
    if (downloader != nullptr)
        downloader->addListener (manager);

    manager->addListener (this);
    return managers.add (manager);
}

ItemActionManager* EditorSessionActionManager::getItemActionManagerForTrack (EditorTrack* track)
{
    return track != nullptr ? getOrCreateItemActionManager (track->getSourceUuid()) : nullptr;
}

void EditorSessionActionManager::removeManager (int index)
{
    auto* manager = managers[index];

    if (manager == nullptr)
        return;

    // Both links are cut before remove() deletes the manager: the downloader lives on and would
    // keep a dangling pointer, and the manager's destructor would otherwise call back into this
    // object.
    if (downloader != nullptr)
        downloader->removeListener (manager);

    manager->removeListener (this);
    managers.remove (index);
}

void EditorSessionActionManager::refreshItemActionManagers()
{
    const auto used = session.getUsedItemUuids();
    bool removed = false, found = false;

    for (int i = managers.size(); --i >= 0;)
    {
        if (used.count (managers.getUnchecked (i)->getItemReference().uuid) == 0)
        {
            removeManager (i);
            removed = true;
        }
    }

    for (const auto& uuid : used)
        if (!uuid.isNull() && getOrCreateItemActionManager (uuid) != nullptr)
            found = true;

    // By index: a listener told below may make further managers.
    for (int i = 0; i < managers.size(); ++i)
    {
        auto* manager = managers.getUnchecked (i);
        // An item without a record in the session keeps the one its manager has. An unchanged
        // record makes setItemReference() return at once, without a notification.
        const auto record = session.getItem (manager->getItemReference().uuid);

        // setItemReference() works the state out again and tells the manager's listeners.
        if (!record.uuid.isNull())
            manager->setItemReference (record);
    }

    // Triggers that come before the message loop gets round to them merge into one
    // handleAsyncUpdate(), so a burst of session changes tells the listeners once.
    if (removed || found)
        triggerAsyncUpdate();

    updateSummary();
}

void EditorSessionActionManager::updateSummary()
{
    // noItem is the highest state (7), so an audible item can only lower it: one available (6) and
    // one needsDownload (4) give 4. Without an audible item it stays 7, which
    // isReadyForMixExport() does not accept.
    int lowest = ItemActionManager::noItem;

    for (auto* track : getAudibleTracks())
        if (auto* manager = getOrCreateItemActionManager (track->getSourceUuid()))
            lowest = juce::jmin (lowest, manager->getState());

    int toPurchase = 0, toPurchaseUsed = 0, toDownload = 0, toDownloadUsed = 0;

    // Comes after the loop above, which can append managers; nothing in here changes the array
    // while it is iterated. The plain totals cover every manager, the "Used" figures only the
    // sources of audible tracks.
    for (auto* manager : managers)
    {
        const int managerState = manager->getState();

        if (managerState == ItemActionManager::needsPurchase)
        {
            ++toPurchase;

            if (isItemUsedByAudibleTrack (manager->getItemReference()))
                ++toPurchaseUsed;
        }
        else if (managerState == ItemActionManager::needsDownload)
        {
            ++toDownload;

            if (isItemUsedByAudibleTrack (manager->getItemReference()))
                ++toDownloadUsed;
        }
    }

    if (lowest == lowestUsedState && toPurchase == numToPurchase && toPurchaseUsed == numToPurchaseUsed
        && toDownload == numToDownload && toDownloadUsed == numToDownloadUsed)
        return;

    // Stored before the listeners are called: they can read these fields, and a nested
    // updateSummary() with the same figures then stops at the comparison above.
    lowestUsedState = lowest;
    numToPurchase = toPurchase;
    numToPurchaseUsed = toPurchaseUsed;
    numToDownload = toDownload;
    numToDownloadUsed = toDownloadUsed;

    callListeners ([lowest] (Listener& l) { l.sessionActionStateChanged (lowest); });
}

std::vector<CloudItemLite> EditorSessionActionManager::getItemsToPurchase() const
{
    std::vector<CloudItemLite> items;

    for (auto* manager : managers)
    {
        auto record = manager->getItemReference();

        if (manager->getState() == ItemActionManager::needsPurchase && isItemUsedByAudibleTrack (record))
            items.push_back (std::move (record));
    }

    return items;
}

int EditorSessionActionManager::purchaseUsedItems()
{
    const auto items = getItemsToPurchase();

    if (services.purchases == nullptr)
        return 0;

    // Registered once, at the first purchase; the flag also tells the destructor whether there is
    // a registration to undo.
    if (!listeningToPurchases)
    {
        services.purchases->addPurchaseListener (this);
        listeningToPurchases = true;
    }

    // Set before the request because purchaseStarted() compares against it and may run inside
    // purchaseItems(). The items were collected earlier for a similar reason: afterwards they may
    // already show as purchasing and would no longer be counted.
    lastPurchaseId = juce::Uuid();
    services.purchases->purchaseItems (items, lastPurchaseId);
    updateSummary();
    return (int)items.size();
}

void EditorSessionActionManager::downloadUsedItems()
{
    // By index, because a changed state runs updateSummary() through itemActionStateChanged(), and
    // that can append managers. Each manager queues the file on its own downloader.
    for (int i = 0; i < managers.size(); ++i)
        if (auto* manager = managers.getUnchecked (i);
            manager->getState() == ItemActionManager::needsDownload
            && isItemUsedByAudibleTrack (manager->getItemReference()))
            manager->download();

    updateSummary();
}

EditorSessionActionManager::DownloadProgress EditorSessionActionManager::getDownloadProgress() const
{
    DownloadProgress result;
    double done = 0.0;
    int owned = 0;

    for (auto* manager : managers)
    {
        switch (manager->getState())
        {
            case ItemActionManager::needsDownload:
                ++result.waiting;
                ++owned;
                break;
            case ItemActionManager::downloading:
                done += manager->getProgress();
                ++owned;
                break;
            case ItemActionManager::available:
                done += 1.0;
                ++owned;
                break;
            default:
                break;
        }
    }

    // One item available, one half downloaded and one waiting make 1.5 of 3 owned items, so
    // progress is 0.5 and waiting is 1. Without owned items the fixed 1.0 avoids a division by
    // zero.
    result.progress = owned > 0 ? done / owned : 1.0;
    return result;
}

juce::Array<int> EditorSessionActionManager::getPackOnlyTrackIndices()
{
    juce::Array<int> indices;

    // Tracks count here whether audible or not; unknownPackOnly is a separate state and is not
    // listed.
    for (int i = 0; i < session.getNumTracks(); ++i)
        if (auto* manager = getItemActionManagerForTrack (session.getTrack (i)))
            if (manager->getState() == ItemActionManager::packOnly)
                indices.add (i);

    return indices;
}

bool EditorSessionActionManager::hasExportableItem() const
{
    for (auto* manager : managers)
        if (manager->canBeExported() && manager->getState() != ItemActionManager::packOnly)
            return true;

    return false;
}

bool EditorSessionActionManager::isReadyForMixExport()
{
    // lowestUsedState is the figure of the last updateSummary(). Exactly available means that at
    // least one audible item has a manager and that none of them is in a lower state.
    if (!hasExportableItem() || !session.isMixReady() || lowestUsedState != ItemActionManager::available)
        return false;

    const auto mix = session.getMixWithGain (1.0f);
    return mix != nullptr && mix->getSourceKind() == AudioSourceKind::localFile;
}

juce::String EditorSessionActionManager::getTrackSourceFile (int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= session.getNumTracks())
        return {};

    auto* track = session.getTrack (trackIndex);

    if (track == nullptr || track->hasNoSource())
        return {};

    if (auto* manager = getOrCreateItemActionManager (track->getSourceUuid()); manager != nullptr && manager->canBeExported())
        return manager->getFile();

    return {};
}

void EditorSessionActionManager::queueDownloads (const std::vector<juce::Uuid>& uuids)
{
    if (services.database == nullptr || downloader == nullptr)
        return;

    for (const auto& uuid : uuids)
    {
        // An id outside the library is passed over without ending the loop, so the rest of the
        // batch is still queued.
        if (uuid.isNull() || !services.database->containsItem (uuid))
            continue;

        const auto libraryItem = CloudItem::forUuid (services.database, uuid);

        if (libraryItem.isValid())
            downloader->addItem (libraryItem);
    }
}

//==============================================================================
void EditorSessionActionManager::sessionContentChanged (EditorSession&)
{
    refreshItemActionManagers();
}

void EditorSessionActionManager::mixdownReady (EditorSession&)
{
    refreshItemActionManagers();
}

// The loop goes by index, as holdForPurchase() changes states and so may append managers through
// updateSummary(). A purchase with another id only refreshes the summary.
void EditorSessionActionManager::purchaseStarted (const juce::Uuid& requestId)
{
    // Only the purchase started here concerns the session's items; any other purchase of the
    // application would otherwise show them as being bought. The managers hold the purchase's
    // id, so that their own look at the library (they hear the same start) keeps them
    // "purchasing" until that purchase ends, whatever its outcome.
    if (!lastPurchaseId.isNull() && requestId == lastPurchaseId)
        for (int i = 0; i < managers.size(); ++i)
            if (auto* manager = managers.getUnchecked (i);
                manager->getState() == ItemActionManager::needsPurchase
                && isItemUsedByAudibleTrack (manager->getItemReference()))
                manager->holdForPurchase (lastPurchaseId);

    updateSummary();
}

// A manager may hear of the end after this object does. Its refreshState() then still answers
// purchasing, and its own purchaseFinished() corrects the state and the summary, so the order of
// the listeners does not matter.
void EditorSessionActionManager::purchaseFinished (const juce::Uuid& requestId, bool)
{
    // Bought, refused or failed: the items marked as being bought go back to what the library
    // says of them.
    if (!lastPurchaseId.isNull() && requestId == lastPurchaseId)
        for (int i = 0; i < managers.size(); ++i)
            managers.getUnchecked (i)->refreshState();

    updateSummary();
}

void EditorSessionActionManager::purchaseQueueUpdated()
{
    updateSummary();
}

void EditorSessionActionManager::itemActionStateChanged (ItemActionManager*, int)
{
    updateSummary();
}

void EditorSessionActionManager::handleAsyncUpdate()
{
    // Runs from the message loop, after the refresh that triggered it has returned, so listeners
    // find the managers already matched to the session.
    callListeners ([] (Listener& l) { l.itemActionManagersChanged(); });
}
