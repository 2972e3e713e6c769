#include "sv_collections.h"

// Placeholder bodies until the synchronisation lands.

SvCollectionRow SvCollections::tagsToKeywords (const SvCollectionRow& row) const
{
    return row;
}

void SvCollections::announceCollectionChanged (const juce::Uuid&) {}

std::optional<SvCollectionRow> SvCollections::fetchCollectionToFollow (GenericApi&, const juce::Uuid&)
{
    return {};
}

bool SvCollections::storeFollowedCollection (const SvCollectionRow&)
{
    return false;
}

bool SvCollections::removeFollowedCollection (const SvCollectionRow&)
{
    return false;
}
