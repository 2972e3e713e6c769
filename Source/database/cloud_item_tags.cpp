// CloudItem's tags, content hash and analysis requests.

#include "cloud_item.h"

#include "cloud_item_notifier.h"
#include "cloud_item_shared_object.h"
#include "local_sample_database.h"
#include "sv_child_info_cache.h"
#include "sv_database_ids.h"

#include <algorithm>

namespace
{
void notifyItemChanged (LocalSampleDatabase* database, const juce::Uuid& item)
{
    // Having nobody to tell is not an error: without a database, an item or a notifier the notice
    // is simply dropped.
    if (database == nullptr || item.isNull())
        return;

    if (auto* notifier = database->getNotifier())
        notifier->itemChanged (item, 1);
}
} // namespace

//==============================================================================
bool CloudItem::assignTag (const juce::Uuid& tag) const
{
    // The counts may change only when the object reports that the tag was assigned; otherwise they
    // would drift from the stored tags.
    if (object == nullptr || !object->assignTag (tag))
        return false;

    // The count cache tells the item's listeners itself; a second notice here would only make
    // every view refresh twice.
    if (auto* database = getDatabase())
        database->getChildInfo().tagAddedToItem (*this, tag);

    return true;
}

std::vector<bool> CloudItem::assignTagToEach (LocalSampleDatabase& database,
                                              const std::vector<CloudItem>& items, const juce::Uuid& tag)
{
    std::vector<CloudItemSharedObject::Ptr> objects;
    objects.reserve (items.size());

    for (const auto& item : items)
        objects.push_back (item.getObject());

    // The result runs parallel to items, so assigned[i] belongs to items[i]. Only the items that
    // really received the tag go on to the count cache, while the caller gets the full list back.
    const auto assigned = CloudItemSharedObject::assignTagToEach (database, objects, tag);
    std::vector<CloudItem> tagged;

    for (size_t i = 0; i < items.size(); ++i)
        if (assigned[i])
            tagged.push_back (items[i]);

    // As for a single item, the count cache tells the items' listeners itself.
    database.getChildInfo().tagAddedToItems (tagged, tag);
    return assigned;
}

bool CloudItem::removeTag (const juce::Uuid& tag) const
{
    // Mirrors assignTag(): a removal that did not happen must not lower the counts.
    if (object == nullptr || !object->removeTag (tag))
        return false;

    if (auto* database = getDatabase())
        database->getChildInfo().tagRemovedFromItem (*this, tag);

    return true;
}

void CloudItem::updateTags (const std::set<juce::Uuid>& toAdd, const std::set<juce::Uuid>& toRemove) const
{
    // A snapshot taken before any change, which both loops below rely on. With current tags a and
    // b, toRemove {a} and toAdd {b, c}, a is removed, b is left untouched and c is assigned.
    const auto current = getTagUuids();
    const auto isCurrent = [&current] (const juce::Uuid& tag)
    { return std::find (current.begin(), current.end(), tag) != current.end(); };

    for (const auto& tag : current)
        if (toRemove.count (tag) != 0)
            removeTag (tag);

    for (const auto& tag : toAdd)
        if (!isCurrent (tag))
            assignTag (tag);
}

//==============================================================================
juce::String CloudItem::getHash() const
{
    return getAttribute (DatabaseIds::fingerprint);
}

void CloudItem::setHash (const juce::String& hash, juce::int64 lastWriteTime, bool clearRequest) const
{
    auto* database = getDatabase();

    if (object == nullptr || database == nullptr || !isValid())
        return;

    // Groups the date, the cleared request and the hash, so that they are written as one change
    // and the row does not end up with a new date beside an old hash.
    const ScopedTransaction transaction (database->getDb());
    const auto rowId = getRowId();
    const auto uuid = getUuid();

    // Must be in milliseconds, like the file time isModifiedSinceHashed() compares it with.
    database->setAttributeValue (rowId, DatabaseIds::lastModifiedDate, juce::var (lastWriteTime));
    notifyItemChanged (database, uuid);

    if (clearRequest)
        setFlagBit (CloudItemFlags::ANALYSE_HASH, false);

    database->setAttributeValue (rowId, DatabaseIds::fingerprint, juce::var (hash));
    notifyItemChanged (database, uuid);
}

void CloudItem::requestHash() const
{
    if (object == nullptr)
        return;

    // Both bits change in a single write, so the item is never stored as deferred and requested at
    // once.
    const auto flags = getSyncFlag();
    setSyncFlag ((flags & ~CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH)) |
                 CloudItemFlags::mask (CloudItemFlags::ANALYSE_HASH));
}

void CloudItem::deferAnalysis() const
{
    if (object == nullptr)
        return;

    // Saved even when unchanged: the caller relies on the row holding the deferred state after
    // this, also when the cached word was already right but the row was not.
    const auto wanted = (getSyncFlag() & ~CloudItemFlags::analysisMask()) |
                        CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH);

    if (getSyncFlag() == wanted)
        object->saveSyncFlag();
    else
        setSyncFlag (wanted);
}

void CloudItem::finishAnalysis (bool failed) const
{
    if (!isValid())
        return;

    // The first argument names the bits to replace and the second their new values. All analysis
    // requests are therefore cleared either way, and a success also wipes a read error left by an
    // earlier attempt.
    const auto readErrorMask = CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR);
    object->updateFlags (CloudItemFlags::analysisMask() | readErrorMask, failed ? readErrorMask : 0);
}

bool CloudItem::isModifiedSinceHashed (const juce::String& path) const
{
    // A path that is not absolute names no file this process can check: it counts as missing.
    const auto file = path.isEmpty()                      ? getFile()
                      : juce::File::isAbsolutePath (path) ? juce::File (path)
                                                          : juce::File();
    // A missing file gets time 0, which is not later than any stored date from 0 upwards, so it
    // does not count as modified.
    const auto fileTime =
        file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : (juce::int64)0;
    // With 1000 stored, a file time of 2000 means modified, while 1000 or 900 does not. A value
    // that reads as 0 makes every existing file dated after 1970 count as modified.
    const auto stored = getAttribute (DatabaseIds::lastModifiedDate).getLargeIntValue();
    return stored < fileTime;
}
