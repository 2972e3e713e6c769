/*
 * Copies fields one by one between reference and library record, and compares them the same way,
 * so a new field has to be added to each list by hand.
 */
#include "sv_item_reference.h"

#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>

bool ItemReference::operator== (const ItemReference& other) const
{
    // Tags compare in order, so {a, b} and {b, a} differ; a NaN tempo makes a reference unequal
    // even to itself.
    return uuid == other.uuid && name == other.name && hash == other.hash && bpm == other.bpm &&
           points == other.points && tags == other.tags && productId == other.productId &&
           directory == other.directory && flags == other.flags;
}

ItemReference ItemReference::fromLite (const CloudItemLite& record)
{
    ItemReference reference;
    reference.uuid = record.uuid;
    reference.name = record.name;
    reference.hash = record.hash;
    reference.bpm = record.bpm;
    reference.points = record.points;
    reference.tags = record.tags;
    reference.productId = record.productId;
    reference.directory = record.directory;
    return reference;
}

// A reference with flags 4 comes back from fromLite() with 0, so it no longer equals the one it
// came from.
CloudItemLite ItemReference::toLite() const
{
    CloudItemLite record;
    record.uuid = uuid;
    record.name = name;
    record.hash = hash;
    record.bpm = bpm;
    record.points = points;
    record.tags = tags;
    record.productId = productId;
    record.directory = directory;
    return record;
}

ItemReference ItemReference::forItem (const CloudItem& item)
{
    if (!item.isValid())
        return {};

    auto reference = fromLite (CloudItem::collectInfo (item));
    // The flags come from the item itself, since fromLite() leaves them 0.
    reference.flags = item.getSyncFlag();
    return reference;
}
