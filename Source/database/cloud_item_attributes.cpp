#include "cloud_item.h"

#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_database_ids.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <algorithm>
#include <unordered_set>

// The attributes of an item: the tempo lives in the CLOUDITEMS.bpm column, every other name in
// AssignedAttributes; the names shown to the user and the product an item belongs to are built
// on them.

namespace
{
const juce::String cloudItemSourceName ("cloud_item");

/** How far getProductId() climbs before it takes the item for one that is not in the tree. */
constexpr int maxProductIdSteps = 99;

/** Fewer seconds than this since "added_date" make an item recently added (7 days). */
constexpr double recentlyAddedSeconds = 604800.0;

/** A tempo above this makes an item a loop. */
constexpr double loopTempoThreshold = 10.0;
} // namespace

//==============================================================================
juce::String CloudItem::getAttribute (const juce::Identifier& name) const
{
    if (object == nullptr)
        return {};

    if (name == DatabaseIds::bpm)
        return juce::String (object->readBpm());

    return object->getAttribute (name).toString();
}

int CloudItem::getAttributeInt (const juce::Identifier& name) const
{
    if (object == nullptr)
        return 0;

    if (name == DatabaseIds::bpm)
        return (int)object->readBpm(); // toward zero: 127.9 is 127

    return (int)object->getAttribute (name);
}

double CloudItem::getAttributeDouble (const juce::Identifier& name) const
{
    if (object == nullptr)
        return 0.0;

    if (name == DatabaseIds::bpm)
        return object->readBpm();

    return (double)object->getAttribute (name);
}

juce::int64 CloudItem::getFileSize() const
{
    if (object == nullptr)
        return 0;

    return (juce::int64)object->getAttribute (DatabaseIds::fileSize);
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
    auto* database = getDatabase();

    // The database's test looks the name up without creating an id for it.
    return database != nullptr && database->hasAttribute (getRowId(), name);
}

CloudItemAttributeMap CloudItem::getAttributes() const
{
    if (object == nullptr)
        return {};

    auto attributes = object->getAttributes();
    attributes.erase (DatabaseIds::bpm.toString()); // the tempo is the column, never a stored attribute
    return attributes;
}

juce::String CloudItem::getDisplayName() const
{
    if (object == nullptr)
        return {};

    if (testFlagBit (CloudItemFlags::DISPLAY_NAME))
        return getAttribute (DatabaseIds::displayName);

    return getName();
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

    if (getAttribute (DatabaseIds::bpm).getDoubleValue() > loopTempoThreshold)
        return true;

    const auto tags = getTagUuids();
    return std::find (tags.begin(), tags.end(), SpecialUuids::loop) != tags.end();
}

std::vector<juce::Uuid> CloudItem::getTagUuids() const
{
    if (object == nullptr)
        return {};

    return object->getTagIds();
}

//==============================================================================
void CloudItem::setAttribute (const juce::Identifier& name, const juce::String& value) const
{
    if (object == nullptr)
        return;

    if (name == DatabaseIds::bpm)
    {
        // A folder has no tempo of its own.
        if (!isDirectory())
            object->setBpm (value.getDoubleValue());

        return;
    }

    juce::var stored;

    switch (classifyIdentifier (name))
    {
        case AttributeValueKind::wholeNumber:
            stored = value.getLargeIntValue();
            break; // "12abc" is 12
        case AttributeValueKind::realNumber:
            stored = value.getDoubleValue();
            break;
        default:
            stored = value;
            break;
    }

    // Writes for the row id and tells the item's listeners (kind 1).
    object->setAttribute (name, stored);
}

void CloudItem::removeAttribute (const juce::Identifier& name) const
{
    if (object == nullptr)
        return;

    if (name == DatabaseIds::bpm)
    {
        object->setBpm (0.0);
        return;
    }

    // Deletes the row and tells the item's listeners (kind 1).
    object->removeAttribute (name);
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
