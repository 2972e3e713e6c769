#include "cloud_item.h"

#include "cloud_item_notifier.h"
#include "cloud_item_shared_object.h"
#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_child_info_cache.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
/** Tells the item's database's listeners about a change; null uuids are not reported. */
void notifyChanged (LocalSampleDatabase* database, const juce::Uuid& item, int changeMask)
{
    if (database == nullptr || item.isNull())
        return;

    if (auto* notifier = database->getNotifier())
        notifier->itemChanged (item, changeMask);
}

/** The clause that narrows a child query to one kind of children. */
juce::String childKindClause (int kind)
{
    if (kind == CloudItem::foldersOnly)
        return " AND isDirectory=1";

    if (kind == CloudItem::filesOnly)
        return " AND isDirectory=0";

    return {};
}

/** How far getProductId() climbs before it takes the item for one that is not in the tree. */
constexpr int maxProductIdSteps = 99;

/** Fewer seconds than this since "added_date" make an item recently added (7 days). */
constexpr double recentlyAddedSeconds = 604800.0;

/** A tempo above this makes an item a loop. */
constexpr double loopTempoThreshold = 10.0;

const juce::String cloudItemSourceName ("cloud_item");

/** Moves a file or folder to a place that must be free. juce::File::moveFileTo() deletes
    whatever lies at the target first, which would silently destroy another item's file.
    A move onto its own path succeeds at once.
*/
bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source == target)
        return true;

    if (target.exists())
        return false;

    return source.moveFileTo (target);
}

/** Where a file goes under a new name: it keeps its own extension when the name carries
    another (or none), appended so that nothing of the name itself is lost. Folders take the
    name as it is.
*/
juce::File keepingExtension (const juce::File& current, const juce::File& target)
{
    if (current.isDirectory())
        return target;

    const auto extension = current.getFileExtension();

    if (extension.isEmpty() || target.getFileExtension().equalsIgnoreCase (extension))
        return target;

    return target.getSiblingFile (target.getFileName() + extension);
}
} // namespace

bool CloudItem::isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/') &&
           !name.containsChar (juce::File::getSeparatorChar()) && !name.containsChar (0);
}

//==============================================================================
void CloudItemFlags::checkPosition (int bit)
{
    if (bit < 0 || bit >= numBits)
        throw std::out_of_range ("invalid bitset position");
}

juce::String describeSyncFlags (juce::uint64 flags)
{
    struct PrintedBit
    {
        int bit;
        const char* text;
    };

    // The order is the one the logs have always used; it is not the order of the bits.
    static constexpr PrintedBit printed[] = {
        {CloudItemFlags::ROFC, "ROFC "},
        {CloudItemFlags::PURL, "PURL "},
        {CloudItemFlags::CLAIMABLE, "CLAIMABLE "},
        {CloudItemFlags::PURCHASABLE, "PURCHASABLE "},
        {CloudItemFlags::OWNED, "OWNED "},
        {CloudItemFlags::SYNCED, "SYNCED "},
        {CloudItemFlags::USE_PNAME, "USE_PNAME "},
        {CloudItemFlags::USER_CONTENT, "USER_CONTENT "},
        {CloudItemFlags::DISPLAY_NAME, "DISPLAY_NAME "},
        {CloudItemFlags::DEFERRED_HASH, "DEFERRED_HASH "},
        {CloudItemFlags::ANALYSE_HASH, "ANALYSE_HASH "},
        {CloudItemFlags::ANALYSE_FEATURES, "ANALYSE_FEATURES "},
        {CloudItemFlags::ANALYSE_PITCH, "ANALYSE_PITCH "},
        {CloudItemFlags::ANALYSE_AI, "ANALYSE AI"},
        {CloudItemFlags::PREVIEW_AI, "PREVIEW AI"},
        {CloudItemFlags::ANALYSE_PITCH_NOFILENAME, "ANALYSE_PITCH_NOFILENAME "},
        {CloudItemFlags::ANALYSE_BPM_WIDE, "ANALYSE_BPM_WIDE "},
        {CloudItemFlags::ANALYSE_BPM_NOREPLACE, "ANALYSE_BPM_NOREPLACE "},
        {CloudItemFlags::ANALYSE_BPM_FAST, "ANALYSE_BPM_FAST "},
        {CloudItemFlags::ANALYSE_BPM_MED, "ANALYSE_BPM_MED "},
        {CloudItemFlags::ANALYSE_BPM_SLOW, "ANALYSE_BPM_SLOW "},
    };

    juce::String text;

    for (auto& entry : printed)
        if ((flags & CloudItemFlags::mask (entry.bit)) != 0)
            text << entry.text;

    return text;
}

//==============================================================================
CloudItem::CloudItem (std::shared_ptr<CloudItemSharedObject> objectToUse) noexcept
    : object (std::move (objectToUse))
{
}

CloudItem CloudItem::forUuid (LocalSampleDatabase* database, const juce::Uuid& uuid)
{
    return CloudItem (CloudItemSharedObject::createForUuid (database, uuid));
}

CloudItem CloudItem::forRow (LocalSampleDatabase* database, juce::int64 rowId)
{
    return CloudItem (CloudItemSharedObject::createForRowId (database, rowId));
}

CloudItem CloudItem::fromRowRecord (LocalSampleDatabase* database, const CloudItemRow& row)
{
    return CloudItem (CloudItemSharedObject::createFromRow (database, row));
}

CloudItem CloudItem::resolve (LocalSampleDatabase& library) const
{
    if (!isValid() || isInMainDatabase())
        return *this;

    const bool held = isDirectory() ? containsFiles (library, *this) : library.containsItem (getUuid());

    return held ? forUuid (&library, getUuid()) : *this;
}

CloudItem CloudItem::resolve (LocalSampleDatabase* library) const
{
    return library != nullptr ? resolve (*library) : *this;
}

//==============================================================================
bool CloudItem::isValid() const
{
    return object != nullptr && object->isValid();
}

bool CloudItem::isRoot() const
{
    return object != nullptr && object->getUuid() == SpecialUuids::rootItem;
}

bool CloudItem::operator== (const CloudItem& other) const
{
    if (object == other.object)
        return true;

    if (object == nullptr || other.object == nullptr)
        return false;

    return object->getUuid() == other.object->getUuid();
}

juce::Uuid CloudItem::getUuid() const
{
    return object != nullptr ? object->getUuid() : juce::Uuid::null();
}

juce::Uuid CloudItem::getParentUuid() const
{
    return object != nullptr ? object->getParentUuid() : juce::Uuid::null();
}

juce::String CloudItem::getName() const
{
    return object != nullptr ? object->getName() : juce::String();
}

bool CloudItem::isDirectory() const
{
    return object != nullptr && object->isDirectory();
}

juce::int64 CloudItem::getRowId() const
{
    return object != nullptr ? object->getRowId() : 0;
}

LocalSampleDatabase* CloudItem::getDatabase() const
{
    return object != nullptr ? object->getDatabase() : nullptr;
}

bool CloudItem::isInMainDatabase() const
{
    auto* database = getDatabase();
    return database != nullptr && database->isMainLibrary();
}

juce::String CloudItem::getFolderName() const
{
    return getName() + " (" + getUuid().toDashedString().fromLastOccurrenceOf ("-", false, false) + ")";
}

juce::String CloudItem::getFileExtension() const
{
    return getName().fromLastOccurrenceOf (".", false, false);
}

//==============================================================================
juce::uint64 CloudItem::getSyncFlag() const
{
    return object != nullptr ? object->getSyncFlags() : 0;
}

bool CloudItem::testFlagBit (int bit) const
{
    CloudItemFlags::checkPosition (bit);
    return (getSyncFlag() & CloudItemFlags::mask (bit)) != 0;
}

void CloudItem::setFlagBit (int bit, bool shouldBeSet) const
{
    CloudItemFlags::checkPosition (bit);

    if (object == nullptr)
        return;

    if (shouldBeSet)
        object->setFlag (bit);
    else
        object->clearFlag (bit);
}

void CloudItem::setSyncFlag (juce::uint64 flags) const
{
    if (object != nullptr)
        object->setSyncFlag (flags);
}

bool CloudItem::isSynced() const
{
    return testFlagBit (CloudItemFlags::SYNCED);
}

bool CloudItem::isClaimable() const
{
    return testFlagBit (CloudItemFlags::CLAIMABLE);
}

bool CloudItem::isPurchasable() const
{
    return testFlagBit (CloudItemFlags::PURCHASABLE);
}

bool CloudItem::isUserContent() const
{
    return testFlagBit (CloudItemFlags::USER_CONTENT);
}

bool CloudItem::isDeferredHash() const
{
    return testFlagBit (CloudItemFlags::DEFERRED_HASH);
}

bool CloudItem::isCloudStorage() const
{
    return testFlagBit (CloudItemFlags::CLOUD_STORAGE);
}

bool CloudItem::isHidden() const
{
    return testFlagBit (CloudItemFlags::HIDDEN);
}

bool CloudItem::canReanalyse (bool checkFile) const
{
    if (object == nullptr || !(isUserContent() || isCloudStorage()))
    {
        auto* options = zel::getAppOptions();

        if (options == nullptr || !(bool)options->getValue (SettingsKeys::can_reanalyse_store_content))
            return false;
    }

    if (!checkFile)
        return true;

    return getFile().existsAsFile(); // false for no path and for a folder
}

bool CloudItem::isShown() const
{
    if (object == nullptr)
        return false;

    if (!isUserContent())
        return true;

    auto* database = getDatabase();

    if (database == nullptr)
        return false;

    return database->isShowingHidden() || database->isUserContentRootShown (*this);
}

int CloudItem::getLocalFileState() const
{
    return (int)((getSyncFlag() >> CloudItemFlags::localFileStateShift) & 7);
}

void CloudItem::setLocalFileState (int state) const
{
    constexpr auto stateMask = (juce::uint64)7 << CloudItemFlags::localFileStateShift;
    const auto flags = getSyncFlag();
    setSyncFlag ((flags & ~stateMask) | (((juce::uint64)state & 7) << CloudItemFlags::localFileStateShift));
}

bool CloudItem::updateLocalFileFlag() const
{
    const auto present = getFile().existsAsFile();
    setLocalFileState (present ? 1 : 0);
    return present;
}

bool CloudItem::matchesFlagSet() const
{
    return (getSyncFlag() & CloudItemFlags::analysisMask()) != 0;
}

juce::String CloudItem::describeFlags() const
{
    return describeSyncFlags (getSyncFlag());
}

//==============================================================================
std::vector<juce::int64> CloudItem::getChildRowIds (int kind) const
{
    std::vector<juce::int64> rowIds;
    auto* database = getDatabase();

    if (database == nullptr || !isDirectory())
        return rowIds;

    auto* statement = database->getDb().prepare ("SELECT rowId FROM CLOUDITEMS WHERE parentuuid=?" +
                                                 childKindClause (kind));
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    while (statement->step() && !statement->done)
        rowIds.push_back (statement->getInt64 (0));

    return rowIds;
}

std::vector<juce::Uuid> CloudItem::getChildUuids (int kind, bool includeHidden) const
{
    std::vector<juce::Uuid> uuids;
    auto* database = getDatabase();

    if (database == nullptr || !isDirectory())
        return uuids;

    auto sql = "SELECT itemuuid FROM CLOUDITEMS WHERE parentuuid=?" + childKindClause (kind);

    if (!includeHidden)
        sql << " AND NOT syncflag&" << juce::String ((juce::int64)CloudItemFlags::hiddenMask);

    auto* statement = database->getDb().prepare (sql);
    StatementResetter resetter (statement);
    statement->bindUuid (1, getUuid());

    while (statement->step() && !statement->done)
        uuids.push_back (statement->getUuid (0));

    return uuids;
}

std::vector<CloudItem> CloudItem::getChildren (int kind) const
{
    std::vector<CloudItem> children;
    auto* database = getDatabase();

    for (auto rowId : getChildRowIds (kind))
        children.push_back (forRow (database, rowId));

    return children;
}

juce::int64 CloudItem::getChildCount() const
{
    return object != nullptr ? object->getChildCount() : 0;
}

bool CloudItem::hasChildren() const
{
    return getChildCount() > 0;
}

juce::int64 CloudItem::getFileCount() const
{
    return object != nullptr ? object->getFileChildCount() : 0;
}

CloudItem CloudItem::getParent() const
{
    if (object == nullptr)
        return {};

    return forUuid (getDatabase(), getParentUuid());
}

bool CloudItem::isAncestorOf (const CloudItem& other) const
{
    if (!isValid() || other.isNull() || other == *this)
        return false;

    const auto self = getUuid();
    auto* database = other.getDatabase();

    // Each uuid is visited once: rows whose parents form a loop end the walk, however long the
    // loop or the chain leading into it.
    std::unordered_set<juce::Uuid> visited{other.getUuid()};

    for (auto current = other.getParentUuid(); !current.isNull(); current = database->getParentUuid (current))
    {
        if (current == self)
            return true;

        if (database == nullptr || !visited.insert (current).second)
            return false;
    }

    return false;
}

juce::String CloudItem::getFolderPath() const
{
    auto* database = getDatabase();
    return database != nullptr ? database->getFolderPaths().getFolderPath (*this, true) : juce::String();
}

//==============================================================================
juce::File CloudItem::getFile() const
{
    if (!isValid())
        return {};

    const auto donor = getAttribute (DatabaseIds::donorFile);

    if (donor.isNotEmpty() && juce::File::isAbsolutePath (donor))
        return juce::File (donor);

    auto* database = getDatabase();

    if (database == nullptr)
        return {};

    // The cache refuses names that would step out of their folder, so a path built from the
    // service's names stays inside the library location or the user-content root.
    return database->getFolderPaths().getFile (*this);
}

//==============================================================================
bool CloudItem::setName (const juce::String& newName) const
{
    auto* database = getDatabase();

    if (database == nullptr || !object->setName (newName))
        return false;

    notifyChanged (database, getUuid(), 1);
    notifyChanged (database, getParentUuid(), 2);
    database->getFolderPaths().clearAll();
    return true;
}

bool CloudItem::setParent (const juce::Uuid& newParent) const
{
    auto* database = getDatabase();

    if (database == nullptr)
        return false;

    const auto oldParent = getParentUuid();

    if (!object->setParent (newParent))
        return false;

    notifyChanged (database, getUuid(), 1);
    notifyChanged (database, oldParent, 2);

    if (newParent != oldParent)
        notifyChanged (database, newParent, 2);

    database->getFolderPaths().clearAll();
    return true;
}

void CloudItem::followDonorFile (const juce::File& oldFile, const juce::File& newFile) const
{
    // An item that points at its file through "_donorFile" would otherwise lose it on every
    // move or rename of that file.
    if (newFile == juce::File() || newFile == oldFile)
        return;

    const auto donor = getAttribute (DatabaseIds::donorFile);

    if (juce::File::isAbsolutePath (donor) && juce::File (donor) == oldFile)
        object->setAttribute (DatabaseIds::donorFile, newFile.getFullPathName());
}

bool CloudItem::moveTo (const CloudItem& newParent) const
{
    auto* database = getDatabase();

    if (database == nullptr || !isValid() || !newParent.isValid() || !newParent.isDirectory())
        return false;

    // A row-only move below itself would cut the item and its subtree off the tree in a loop.
    if (newParent == *this || isAncestorOf (newParent))
        return false;

    const auto oldParent = getParentUuid();
    const auto current = getFile();
    const bool present = current != juce::File() && current.exists();
    juce::File target;

    if (present)
    {
        const auto destination = newParent.getFile();

        if (destination == juce::File() || !destination.createDirectory())
        {
            LogEvent ({}, Criticality::error, "Could not create parent dir for moved Cloud Storage ",
                      cloudItemSourceName, __LINE__)
                .withFilename (destination.getFullPathName())
                .post();
            return false;
        }

        target = keepingExtension (current, destination.getChildFile (getName()));

        if (!moveWithoutReplacing (current, target))
            return false;
    }

    if (!object->setParent (newParent.getUuid()))
    {
        if (present && target.exists() && !moveWithoutReplacing (target, current))
            LogEvent ({}, Criticality::error, "Could not return a file after a db change failed ",
                      cloudItemSourceName, __LINE__)
                .withFilename (target.getFullPathName())
                .withAdditionalData ("Should go back to: " + current.getFullPathName())
                .post();

        return false;
    }

    followDonorFile (current, target);
    database->getChildInfo().itemMoved (*this, oldParent);
    notifyChanged (database, oldParent, 2);
    notifyChanged (database, newParent.getUuid(), 2);
    database->getFolderPaths().clearAll();
    return true;
}

bool CloudItem::rename (const juce::String& newName) const
{
    auto* database = getDatabase();

    if (database == nullptr || !isValid() || !isPlainName (newName))
        return false;

    const auto current = getFile();
    const bool present = current != juce::File() && current.exists();
    juce::File target;

    if (present)
    {
        target = keepingExtension (current, current.getSiblingFile (newName));

        if (!moveWithoutReplacing (current, target))
            return false;
    }

    // The row takes the name the file got, extension and all: the row's name is how the item
    // finds its file again.
    if (!object->setName (present ? target.getFileName() : newName))
    {
        if (present && target.exists())
            moveWithoutReplacing (target, current);

        return false;
    }

    followDonorFile (current, target);
    database->getFolderPaths().clearAll();
    notifyChanged (database, getUuid(), -1);
    return true;
}

void CloudItem::removeNoOpDrops (std::vector<CloudItemDropEntry>& entries) const
{
    const auto target = getFile();
    const auto self = getUuid();
    auto* database = getDatabase();

    const auto changesNothing = [&] (const CloudItemDropEntry& entry)
    {
        if (entry.uuid.isNull())
        {
            if (target == juce::File() || !juce::File::isAbsolutePath (entry.path))
                return false;

            const juce::File dropped (entry.path);
            return dropped == target || dropped.getParentDirectory() == target;
        }

        if (entry.uuid == self)
            return true;

        return forUuid (database, entry.uuid).getParentUuid() == self;
    };

    entries.erase (std::remove_if (entries.begin(), entries.end(), changesNothing), entries.end());
}

bool CloudItem::dropItems (std::vector<CloudItemDropEntry>& entries, UserContentInterface& userContent) const
{
    removeNoOpDrops (entries);
    auto handedOn = false;

    if (!entries.empty() && object != nullptr)
    {
        if (isCloudStorage())
        {
            userContent.addToCloudStorage (getUuid(), entries);
            handedOn = true;
        }
        else if (isUserContent() && isShown())
        {
            for (const auto& entry : entries)
                if (entry.uuid != getUuid())
                    userContent.addDraggedIn (getUuid(), entry);

            handedOn = true;
        }
        else if (isUserContent())
        {
            LogEvent ({}, Criticality::error, "Cannot add content to user content folder as it is offline.",
                      cloudItemSourceName, __LINE__)
                .withUuid (getUuid())
                .post();
        }
    }

    entries.clear();
    return handedOn;
}

void CloudItem::deleteFromDatabase() const
{
    auto* database = getDatabase();

    if (database == nullptr)
        return;

    // The cache reads the item's folders and tags now: once the rows are gone nothing tells
    // where the item hung or what it carried.
    auto& counts = database->getChildInfo();
    const bool wasValid = isValid();

    if (wasValid)
        counts.itemRemoved (*this);

    object->deleteItem();

    // The figures were already taken off; with the rows still there only a recount is right.
    if (wasValid && isValid())
        counts.requestUpdate (database->getRoot());
}

//==============================================================================
bool CloudItem::containsFiles (LocalSampleDatabase& database, const CloudItem& folder)
{
    // Depth first, in the order the folder's own database lists the children; the first file
    // the other database lacks decides. Each folder is entered once, so a loop of parent links
    // in the folder's database ends instead of recursing for ever.
    std::set<juce::Uuid> entered{folder.getUuid()};
    std::vector<std::pair<std::vector<CloudItem>, size_t>> stack;
    stack.emplace_back (folder.getChildren (2), 0);

    while (!stack.empty())
    {
        auto& [children, next] = stack.back();

        if (next == children.size())
        {
            stack.pop_back();
            continue;
        }

        const auto child = children[next++];

        if (!child.isDirectory())
        {
            if (!database.containsItem (child.getUuid()))
                return false;
        }
        else if (entered.insert (child.getUuid()).second)
        {
            stack.emplace_back (child.getChildren (2), 0);
        }
    }

    return true;
}

//==============================================================================
juce::String CloudItem::getAttribute (const juce::Identifier& name) const
{
    return CloudItemAttributes (object.get()).getText (name);
}

int CloudItem::getAttributeInt (const juce::Identifier& name) const
{
    return CloudItemAttributes (object.get()).getInt (name);
}

double CloudItem::getAttributeDouble (const juce::Identifier& name) const
{
    return CloudItemAttributes (object.get()).getDouble (name);
}

juce::int64 CloudItem::getFileSize() const
{
    return CloudItemAttributes (object.get()).getFileSize();
}

juce::int64 CloudItem::getTotalFileSize() const
{
    if (object == nullptr)
        return 0;

    if (!isDirectory())
        return getFileSize();

    // Walked with a list rather than by recursion, and every row visited once, so that rows
    // whose parents form a loop cannot make it run away.
    juce::int64 total = 0;
    std::vector<CloudItem> folders{*this};
    std::unordered_set<juce::int64> visited{getRowId()};

    while (!folders.empty())
    {
        const auto folder = folders.back();
        folders.pop_back();

        for (auto& child : folder.getChildren (allChildren))
        {
            if (!visited.insert (child.getRowId()).second)
                continue;

            if (child.isDirectory())
                folders.push_back (child);
            else
                total += child.getFileSize();
        }
    }

    return total;
}

bool CloudItem::hasStoredAttribute (const juce::Identifier& name) const
{
    return CloudItemAttributes (object.get()).isStored (name);
}

CloudItemAttributeMap CloudItem::getAttributes() const
{
    return CloudItemAttributes (object.get()).getAll();
}

juce::String CloudItem::getDisplayName() const
{
    if (object == nullptr)
        return {};

    if (testFlagBit (CloudItemFlags::DISPLAY_NAME))
        return getAttribute (DatabaseIds::displayName);

    return getName();
}

juce::String CloudItem::getTitle (const std::function<juce::String (int)>& productTitle) const
{
    if (object == nullptr)
        return {};

    // A catalogue item may carry the product's name only through the catalogue; while the
    // catalogue has no title for it, the item's own name is still better than nothing.
    if (productTitle != nullptr && testFlagBit (CloudItemFlags::USE_PNAME))
        if (auto title = productTitle (getAttributeInt (DatabaseIds::productId)); title.isNotEmpty())
            return title;

    return getDisplayName();
}

int CloudItem::getProductId() const
{
    if (object == nullptr)
        return -1;

    // An item from a collection or a local request database may carry a product id of its own,
    // even a negative one, while its parents are not there to be asked.
    if (!isInMainDatabase())
        if (const auto own = getAttributeInt (DatabaseIds::productId); own != 0)
            return own;

    auto current = *this;

    for (int step = 0; step < maxProductIdSteps; ++step)
    {
        if (const auto productId = current.getAttributeInt (DatabaseIds::productId); productId > 0)
            return productId;

        if (current.isRoot())
            return -1;

        // Above a missing row nothing can be found any more.
        if (!current.isValid())
            break;

        current = forUuid (current.getDatabase(), current.getParentUuid());
    }

    logAnalyticsEvent (cloudItemSourceName, __LINE__, Criticality::warning,
                       "could not find product id for item with no link to root (store search result?): " +
                           getName());
    return -1;
}

CloudItemData CloudItem::getRowRecord() const
{
    if (object == nullptr)
        return {};

    auto record = object->toData();

    if (const auto productId = getProductId(); productId != -1)
        record.attributes[DatabaseIds::productId.toString()] = productId;

    return record;
}

FastAttributes::ValueSet CloudItem::getFastAttributes() const
{
    auto* database = getDatabase();

    if (database == nullptr)
        return FastAttributes::absentValues();

    return database->getFastAttributes().getValue (getRowId());
}

bool CloudItem::isRecentlyAdded() const
{
    if (object == nullptr)
        return false;

    // Milliseconds since 1970; an item without the attribute reads 0 and is long past. A date in
    // the future counts as recent.
    const auto added = (juce::int64)object->getAttribute (DatabaseIds::addedDate);
    const auto now = juce::Time::currentTimeMillis();

    return (double)(now - added) * 0.001 < recentlyAddedSeconds;
}

bool CloudItem::isLoop() const
{
    if (object == nullptr)
        return false;

    const auto tempo = getAttribute (DatabaseIds::bpm).getDoubleValue();
    return tempo > loopTempoThreshold || isLoop (tempo, getTagUuids());
}

bool CloudItem::isLoop (double tempo, const std::vector<juce::Uuid>& tags)
{
    return tempo > loopTempoThreshold || std::find (tags.begin(), tags.end(), SpecialUuids::loop) != tags.end();
}

std::vector<juce::Uuid> CloudItem::getTagUuids() const
{
    if (object == nullptr)
        return {};

    return object->getTagIds();
}

//==============================================================================
bool CloudItem::setAttribute (const juce::Identifier& name, const juce::String& value) const
{
    return CloudItemAttributes (object.get()).setFromText (name, value);
}

bool CloudItem::removeAttribute (const juce::Identifier& name) const
{
    return CloudItemAttributes (object.get()).remove (name);
}

void CloudItem::setDisplayName (const juce::String& displayName) const
{
    if (object == nullptr)
        return;

    // The flag is saved only when it changes. The test for an empty name comes before trimming:
    // a name of blanks sets the flag and stores an empty display name.
    if (displayName.isEmpty())
    {
        setFlagBit (CloudItemFlags::DISPLAY_NAME, false);
        object->removeAttribute (DatabaseIds::displayName);
        return;
    }

    setFlagBit (CloudItemFlags::DISPLAY_NAME, true);
    object->setAttribute (DatabaseIds::displayName, displayName.trim());
}

void CloudItem::setFastAttributes (const FastAttributes::ValueSet& values) const
{
    auto* database = getDatabase();

    // Row id 0 is an item that was never stored: there is no row to hang the values on.
    if (database == nullptr || getRowId() == 0)
        return;

    database->getFastAttributes().write (getRowId(), values);
}

void CloudItem::refresh() const
{
    if (object != nullptr)
        object->refresh();
}
