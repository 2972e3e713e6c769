#include "sv_collection_image_library.h"

// Placeholder bodies until the library lands: nothing is cached and nothing removed.

SvCollectionImageLibrary::SvCollectionImageLibrary (SvCollections& o, const juce::File& f) : owner (o), folder (f) {}

SvCollectionImageLibrary::~SvCollectionImageLibrary() = default;

bool SvCollectionImageLibrary::isCacheName (const juce::String&)
{
    return false;
}

juce::File SvCollectionImageLibrary::getImageFile (const juce::String&) const
{
    return {};
}

juce::String SvCollectionImageLibrary::storeFileInCache (const juce::File&)
{
    return {};
}

juce::String SvCollectionImageLibrary::cacheImage (const juce::Image&)
{
    return {};
}

void SvCollectionImageLibrary::downloadMissingImages (GenericApi&) {}

void SvCollectionImageLibrary::removeUnusedFiles() {}
