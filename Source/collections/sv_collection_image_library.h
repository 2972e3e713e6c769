#pragma once

#include <juce_graphics/juce_graphics.h>

class GenericApi;
class SvCollections;

//==============================================================================
/**
    The cache of collection covers: every cover is a JPEG file in "collection_images" named after
    the SHA-256 digest of its bytes, so a collection row only keeps that short cache name (its
    imageUrl) and identical covers share one file.

    The folder is shared by every account of the user. Files are only ever removed by
    removeUnusedFiles().

    No lock of its own: names are content digests, so two threads storing the same cover write the
    same name, and a move replaces the target. Any thread.
*/
class SvCollectionImageLibrary
{
public:
    /** Creates the folder when it is not a folder yet. The owner must outlive the library. */
    SvCollectionImageLibrary (SvCollections& owner, const juce::File& folder);
    ~SvCollectionImageLibrary();

    /** True when the text can name a file of the cache: exactly 64 lower-case hex digits.
        Anything else (an address left by a failed download, "../x", an empty text) names none.
    */
    static bool isCacheName (const juce::String& text);

    /** The cache file of a name, or a null juce::File when the text is no cache name. */
    juce::File getImageFile (const juce::String& name) const;

    /** Moves the file into the cache; its cache name, or an empty string when it could not. */
    juce::String storeFileInCache (const juce::File& file);

    /** Writes the image as JPEG into the cache; its cache name, or an empty string. */
    juce::String cacheImage (const juce::Image& image);

    /** Fetches the covers of every collection again when one is missing. Collections worker. */
    void downloadMissingImages (GenericApi& api);

    /** Removes files no collection names that have not been used for four days. */
    void removeUnusedFiles();

private:
    SvCollections& owner;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionImageLibrary)
};
