/*
 * Builds the small item record from a full item record, a saved tree or a live item, and writes it
 * back to a tree. Each builder starts from a default record, whose null uuid means that it names
 * no item; fromData() and collectInfo() return it untouched when their source is unusable, while
 * fromValueTree() fills in whatever it can read. toValueTree() and fromValueTree() share one set
 * of property names, and the uuids read from a tree pass through readUuid().
 */
#include "cloud_item_lite.h"

#include "cloud_item.h"
#include "sv_database_ids.h"

namespace
{
/** A map lookup that answers the default when the name is absent, as the record's readers need. */
juce::var liteRecordAttribute (const CloudItemAttributeMap& attributes, const juce::Identifier& name,
                               const juce::var& fallback)
{
    const auto found = attributes.find (name.toString());
    return found != attributes.end() ? found->second : fallback;
}
} // namespace

//==============================================================================
CloudItemLite CloudItemLite::fromData (const CloudItemData& data)
{
    CloudItemLite record;

    // Only a file is refused for lacking a parent; a folder passes without one.
    if (data.uuid.isNull() || (!data.isDirectory && data.parentUuid.isNull()) || data.name.isEmpty())
        return record;

    record.uuid = data.uuid;
    record.name = data.name;
    record.tags = data.tagUuids;
    record.directory = data.isDirectory;
    record.hash = liteRecordAttribute (data.attributes, DatabaseIds::fingerprint, {}).toString();
    // An empty tempo text reads as 0, the value for "no tempo".
    record.bpm = data.bpm.getDoubleValue();
    // A missing price gives 0 here, while collectInfo() gives -1 for an item that is not
    // purchasable. needsPurchase() is false for both, but operator== tells them apart.
    record.points = (int)liteRecordAttribute (data.attributes, DatabaseIds::points, 0);
    record.productId = (int)liteRecordAttribute (data.attributes, DatabaseIds::productId, -1);
    return record;
}

juce::ValueTree CloudItemLite::toValueTree() const
{
    // Documents compare these trees property by property, so the order is part of the form.
    juce::ValueTree tree (Ids::record);
    // readUuid() accepts only this dashed form; the 32 characters of juce::Uuid::toString() would
    // read back as the null uuid.
    tree.setProperty (Ids::uuid, uuid.toDashedString(), nullptr);
    tree.setProperty (Ids::name, name, nullptr);
    tree.setProperty (Ids::hash, hash, nullptr);
    tree.setProperty (Ids::bpm, bpm, nullptr);
    tree.setProperty (Ids::points, points, nullptr);
    tree.setProperty (Ids::productId, productId, nullptr);
    tree.setProperty (Ids::directory, directory, nullptr);

    for (const auto& tag : tags)
        tree.appendChild (juce::ValueTree (Ids::tag, {{Ids::uuid, tag.toDashedString()}}), nullptr);

    return tree;
}

CloudItemLite CloudItemLite::fromValueTree (const juce::ValueTree& tree)
{
    CloudItemLite record;
    record.uuid = readUuid (tree[Ids::uuid]).value_or (juce::Uuid::null());
    record.name = tree[Ids::name].toString();
    record.hash = tree[Ids::hash].toString();
    record.bpm = (double)tree[Ids::bpm];
    record.points = (int)tree[Ids::points];
    record.productId = (int)tree[Ids::productId];
    record.directory = (bool)tree[Ids::directory];

    for (const auto& child : tree)
        if (const auto tag = readUuid (child[Ids::uuid]))
            record.tags.push_back (*tag);

    return record;
}

bool CloudItemLite::operator== (const CloudItemLite& other) const
{
    // The tempo is compared without tolerance: 120.0 and 120.0001 make two different records.
    return uuid == other.uuid && name == other.name && hash == other.hash && bpm == other.bpm &&
           points == other.points && tags == other.tags && productId == other.productId &&
           directory == other.directory;
}

std::optional<juce::Uuid> CloudItemLite::readUuid (const juce::var& property)
{
    const auto text = property.toString();

    // 32 digits and 4 dashes make 36; checking the length first also keeps the fixed indices below
    // within the text.
    if (text.length() != 36)
        return std::nullopt;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        // Each dash follows its digit group: 8, then 8 + 1 + 4 = 13, then 18 and 23.
        const bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;

        if (dashPosition ? c != '-' : juce::CharacterFunctions::getHexDigitValue (c) < 0)
            return std::nullopt;
    }

    return juce::Uuid (text);
}

//==============================================================================
CloudItemLite CloudItem::collectInfo (const CloudItem& item)
{
    CloudItemLite record;

    if (!item.isValid())
        return record;

    record.uuid = item.getUuid();
    record.name = item.getName();
    record.directory = item.isDirectory();
    record.hash = item.getAttribute (DatabaseIds::fingerprint);
    record.bpm = item.getAttributeDouble (DatabaseIds::bpm);
    // The stored price counts only for a purchasable item; with -1, needsPurchase() is false
    // whatever the attribute holds.
    record.points = item.isPurchasable() ? item.getAttributeInt (DatabaseIds::points) : -1;
    record.tags = item.getTagUuids();
    record.productId = item.getProductId();
    return record;
}
