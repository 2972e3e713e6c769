#pragma once

#include <foundation/z_file_logger.h>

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

    A row's imageUrl is only ever a file of the cache when it is a cache name (isCacheName()):
    the text comes from the database and the web service, so anything else (an address left by
    a failed download, a path) names no file at all.

    No lock of its own: names are content digests, so two threads storing the same cover write the
    same name, and a move replaces the target. Any thread.
*/
class SvCollectionImageLibrary
{
public:
    /** Creates the folder when it is not a folder yet; when that fails, an error event is
        posted and nothing is ever stored. The owner must outlive the library.
    */
    SvCollectionImageLibrary (SvCollections& owner, const juce::File& folder);
    ~SvCollectionImageLibrary();

    /** True when the text can name a file of the cache: exactly 64 lower-case hex digits.
        Anything else (an address left by a failed download, "../x", an empty text) names none.
    */
    static bool isCacheName (const juce::String& text);

    /** The cache file of a name ("<name>.jpg" in the folder), or a null juce::File when the
        text is no cache name.
    */
    juce::File getImageFile (const juce::String& name) const;

    /** The cache file of a name in a cache folder, or a null juce::File when the text is no
        cache name: for the readers of a row's imageUrl that hold no library.
    */
    static juce::File getImageFileIn (const juce::File& cacheFolder, const juce::String& name);

    /** Moves the file into the cache; its cache name, or an empty string when it could not. */
    juce::String storeFileInCache (const juce::File& file);

    /** Writes the image as JPEG into the cache; its cache name, or an empty string. */
    juce::String cacheImage (const juce::Image& image);

    /**
        When a collection's cover file is missing (or it has none), fetches the covers of every
        collection the service lists and gives each local row whose cache name changed the new
        one. A cover that cannot be fetched, is not an image or cannot be stored leaves its row
        as it was and writes a warning to the API log. Stops between covers when the calling
        thread is asked to exit. Collections worker; blocks for every transfer.
    */
    void downloadMissingImages (GenericApi& api);

    /** Fetches a cover from an address the service named (see GenericApi::downloadCollectionImage())
        and stores it; its cache name, or an empty string when it could not be fetched, is no
        image or could not be stored (a warning then goes to the API log). Blocking.
    */
    juce::String fetchCover (GenericApi& api, const juce::String& address);

    /** Removes the files no collection names that have not been used (read or written) for
        four days.
    */
    void removeUnusedFiles();

    /** How long a file no collection names is kept after its last use. */
    static constexpr int keepUnusedSeconds = 345600;

private:
    SvCollections& owner;
    juce::File folder;
    SvDebugLogger channel{"SvCollectionImageLibrary"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionImageLibrary)
};
