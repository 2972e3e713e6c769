#include "cloud_item.h"

#include "cloud_item_notifier.h"
#include "directory_information_cache.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_database_ids.h"

#include <stdexcept>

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

/** How far up isAncestorOf() follows parents before it gives up on a chain that loops. */
constexpr int maxAncestorSteps = 99;
} // namespace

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

int classifyIdentifier (juce::Identifier name)
{
    using namespace DatabaseIds;

    if (name == fileSize || name == swing || name == sampleRate || name == channels)
        return AttributeValueKind::wholeNumber;

    if (name == bpm || name == rhythmicDensity || name == duration)
        return AttributeValueKind::realNumber;

    return AttributeValueKind::text;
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
    if (!isValid() || other.isNull())
        return false;

    const auto self = getUuid();
    auto* database = other.getDatabase();
    auto current = other.getParentUuid();

    for (int step = 0; step < maxAncestorSteps && !current.isNull(); ++step)
    {
        if (current == self)
            return true;

        if (database == nullptr)
            return false;

        current = database->getParentUuid (current);
    }

    return false;
}

juce::String CloudItem::getFolderPath() const
{
    auto* database = getDatabase();
    return database != nullptr ? database->getFolderPaths().getFolderPath (*this, true) : juce::String();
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

void CloudItem::deleteFromDatabase() const
{
    if (getDatabase() != nullptr)
        object->deleteItem();
}

//==============================================================================
bool CloudItem::containsFiles (LocalSampleDatabase& database, const CloudItem& folder)
{
    // Depth first, in the order the folder's own database lists the children; the first file
    // the other database lacks decides.
    for (const auto& child : folder.getChildren (2))
    {
        const bool present =
            child.isDirectory() ? containsFiles (database, child) : database.containsItem (child.getUuid());

        if (!present)
            return false;
    }

    return true;
}
