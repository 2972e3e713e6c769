/*
 * Translates between the types callers ask for and the form in which an item's values are stored.
 * Reads and writes split off the tempo first and send it to the item's tempo column; other names
 * go on to the row object's attribute calls. Writing from text goes through classifyIdentifier(),
 * so that numbers are stored as numbers and not as their digits. The row object pointer is the
 * only state, and a null one is answered before anything else is touched.
 */
#include "cloud_item_attributes.h"

#include "cloud_item_shared_object.h"
#include "local_sample_database.h"
#include "sv_database_ids.h"

//==============================================================================
int classifyIdentifier (juce::Identifier name)
{
    using namespace DatabaseIds;

    if (name == fileSize || name == swing || name == sampleRate || name == channels)
        return AttributeValueKind::wholeNumber;

    if (name == bpm || name == rhythmicDensity || name == duration)
        return AttributeValueKind::realNumber;

    // A name not listed above counts as text, so a new numeric attribute must be added here, or
    // setFromText() stores its digits as a string.
    return AttributeValueKind::text;
}

//==============================================================================
CloudItemAttributes::CloudItemAttributes (CloudItemSharedObject* objectToView) noexcept
    : object (objectToView)
{
}

juce::String CloudItemAttributes::getText (const juce::Identifier& name) const
{
    if (object == nullptr)
        return {};

    if (name == DatabaseIds::bpm)
        return juce::String (object->readBpm());

    return object->getAttribute (name).toString();
}

int CloudItemAttributes::getInt (const juce::Identifier& name) const
{
    if (object == nullptr)
        return 0;

    if (name == DatabaseIds::bpm)
        return (int)object->readBpm(); // toward zero: 127.9 is 127

    // A void var converts to 0 and a text var is parsed, so "12" gives 12.
    return (int)object->getAttribute (name);
}

double CloudItemAttributes::getDouble (const juce::Identifier& name) const
{
    if (object == nullptr)
        return 0.0;

    if (name == DatabaseIds::bpm)
        return object->readBpm();

    return (double)object->getAttribute (name);
}

juce::int64 CloudItemAttributes::getFileSize() const
{
    if (object == nullptr)
        return 0;

    // Cast straight to 64 bits, not by way of getInt(): a size of 3000000000 bytes does not fit a
    // 32-bit integer.
    return (juce::int64)object->getAttribute (DatabaseIds::fileSize);
}

bool CloudItemAttributes::isStored (const juce::Identifier& name) const
{
    // One test covers both a null row object and one without database, so object is dereferenced
    // below only when both exist.
    auto* database = object != nullptr ? object->getDatabase() : nullptr;

    // The database's test looks the name up without creating an id for it.
    return database != nullptr && database->hasAttribute (object->getRowId(), name);
}

CloudItemAttributeMap CloudItemAttributes::getAll() const
{
    if (object == nullptr)
        return {};

    auto attributes = object->getAttributes();
    attributes.erase (DatabaseIds::bpm.toString()); // the tempo is the column, never a stored attribute
    return attributes;
}

//==============================================================================
bool CloudItemAttributes::setFromText (const juce::Identifier& name, const juce::String& value) const
{
    if (object == nullptr)
        return false;

    if (name == DatabaseIds::bpm)
    {
        // A folder has no tempo of its own: ignoring it is no failure.
        return object->isDirectory() || object->setBpm (value.getDoubleValue());
    }

    juce::var stored;

    switch (classifyIdentifier (name))
    {
        case AttributeValueKind::wholeNumber:
            stored = value.getLargeIntValue();
            break; // "12abc" is 12
        case AttributeValueKind::realNumber:
            // Text that does not start with a number is stored as 0.0 and not refused.
            stored = value.getDoubleValue();
            break;
        default:
            stored = value;
            break;
    }

    // Writes for the row id and tells the item's listeners (kind 1).
    return object->setAttribute (name, stored);
}

bool CloudItemAttributes::remove (const juce::Identifier& name) const
{
    if (object == nullptr)
        return false;

    if (name == DatabaseIds::bpm)
    {
        // The column cannot be deleted like an attribute row, so 0 stands for "no tempo".
        return object->setBpm (0.0);
    }

    // Deletes the row and tells the item's listeners (kind 1).
    return object->removeAttribute (name);
}
