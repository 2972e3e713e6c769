#include "sv_collection_image_library.h"
#include <foundation/sv_safe_image_reading.h>
#include "sv_collections.h"

#include <api/generic_api.h>
#include <foundation/sv_log_event.h>

#include <juce_cryptography/juce_cryptography.h>

namespace
{
constexpr int cacheNameLength = 64;
constexpr int imageWriteBufferBytes = 32768;

// Errors of the cover cache name the collections service as their source.
const char* const eventSource = "sv_collections";

/** The characters an image field may hold without being reported. */
bool isHexText (const juce::String& text)
{
    return text.containsOnly ("0123456789abcdefABCDEF");
}

/** When a file was last used: Linux mounts often keep no access times (relatime, noatime),
    so the later of the access and modification times counts. 0 when neither can be read.
*/
juce::Time lastUse (const juce::File& file)
{
    return juce::jmax (file.getLastAccessTime(), file.getLastModificationTime());
}

bool decodesAsImage (const juce::MemoryBlock& body)
{
    return body.getSize() > 0 && readImageSafely (body.getData(), body.getSize()).isValid();
}
} // namespace

//==============================================================================
SvCollectionImageLibrary::SvCollectionImageLibrary (SvCollections& o, const juce::File& f)
    : owner (o), folder (f)
{
    if (!folder.isDirectory() && !folder.createDirectory())
        LogEvent ({}, Criticality::error, "could not create collection image library folder", eventSource,
                  __LINE__)
            .withFilename (folder.getFullPathName())
            .post();
}

SvCollectionImageLibrary::~SvCollectionImageLibrary() = default;

//==============================================================================
bool SvCollectionImageLibrary::isCacheName (const juce::String& text)
{
    return text.length() == cacheNameLength && text.containsOnly ("0123456789abcdef");
}

juce::File SvCollectionImageLibrary::getImageFile (const juce::String& name) const
{
    return getImageFileIn (folder, name);
}

juce::File SvCollectionImageLibrary::getImageFileIn (const juce::File& cacheFolder, const juce::String& name)
{
    if (!isCacheName (name))
        return {};

    return cacheFolder.getChildFile (name).withFileExtension ("jpg");
}

juce::String SvCollectionImageLibrary::storeFileInCache (const juce::File& file)
{
    if (!folder.isDirectory() || !file.existsAsFile())
        return {};

    juce::String name;

    {
        juce::FileInputStream in (file);

        if (!in.openedOk())
            return {};

        name = juce::SHA256 (in).toHexString();
    }

    const auto target = getImageFile (name);

    // A rename replaces the target in one step, so a reader never finds half a cover.
    if (!file.replaceFileIn (target))
        return {};

    // Storing counts as a use: a moved file keeps its own times, which may be old.
    target.setLastModificationTime (juce::Time::getCurrentTime());
    channel.log ("wrote a new file to cache " + target.getFullPathName());
    return name;
}

juce::String SvCollectionImageLibrary::cacheImage (const juce::Image& image)
{
    channel.log ("attempting to cache new image");

    // Written beside the cache, so that storing it is a rename. Not "*.jpg": the removal pass
    // never sees a file being written.
    juce::TemporaryFile temporary (folder.getChildFile ("new_cover.tmp"));
    bool written = false;

    {
        juce::FileOutputStream out (temporary.getFile(), imageWriteBufferBytes);

        if (!out.openedOk())
        {
            channel.logWarning ("could not create stream " + temporary.getFile().getFullPathName());
            return {};
        }

        written = image.isValid() && juce::JPEGImageFormat().writeImageToStream (image, out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    return written ? storeFileInCache (temporary.getFile()) : juce::String();
}

//==============================================================================
juce::String SvCollectionImageLibrary::fetchCover (GenericApi& api, const juce::String& address)
{
    juce::MemoryBlock body;

    // Only a whole image is kept: an error page or a truncated body would otherwise become the
    // collection's cover for good.
    if (api.downloadCollectionImage (address, body) != ServerOutcome::success || !decodesAsImage (body))
    {
        api.log (1, "failed to download " + LogEvent::withoutSecrets (address));
        return {};
    }

    juce::TemporaryFile temporary (folder.getChildFile ("new_cover.tmp"));

    if (!temporary.getFile().replaceWithData (body.getData(), body.getSize()))
    {
        api.log (1, "failed to save " + temporary.getFile().getFullPathName());
        return {};
    }

    return storeFileInCache (temporary.getFile());
}

void SvCollectionImageLibrary::downloadMissingImages (GenericApi& api)
{
    channel.log ("SvCollections::SvCollectionImageLibrary::downloadMissingImages");

    const auto local = owner.getAllCollectionRows();
    const auto anyMissing = std::any_of (local.begin(), local.end(),
                                         [this] (const SvCollectionRow& row)
                                         { return !getImageFile (row.imageUrl.get()).existsAsFile(); });

    if (!anyMissing)
        return;

    std::vector<SvCollectionRow> serverRows;

    if (api.getCollectionsSince (serverRows, -1) != ServerOutcome::success)
        return;

    // Every cover is fetched again, not only the missing ones: the server's copy is the one the
    // row should name.
    for (const auto& serverRow : serverRows)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        // A collection without a cover on the service has nothing to fetch.
        const auto address = serverRow.imageUrl.get();

        if (address.isEmpty())
            continue;

        const auto name = fetchCover (api, address);

        if (name.isEmpty())
            continue;

        auto row = owner.getCollectionRow (serverRow.id);

        if (!row.has_value())
        {
            channel.log ("Unknown collection when syncing cache");
            continue;
        }

        if (row->imageUrl.get() != name)
        {
            row->imageUrl.set (name);
            owner.updateCollectionRow (*row);
        }
    }
}

void SvCollectionImageLibrary::removeUnusedFiles()
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.jpg");

    for (const auto& row : owner.getAllCollectionRows())
    {
        const auto name = row.imageUrl.get();

        if (!isHexText (name))
        {
            channel.log ("unexpected data in image field - " + name);
            continue;
        }

        // Only a cache name protects a file: any other hexadecimal text names none.
        const auto used = getImageFile (name);

        if (used != juce::File())
            files.removeIf ([&used] (const juce::File& f)
                            { return f.getFullPathName().equalsIgnoreCase (used.getFullPathName()); });
    }

    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (keepUnusedSeconds);

    for (const auto& file : files)
    {
        if (lastUse (file) < oldest)
        {
            channel.log ("removing old file " + file.getFullPathName());
            file.deleteFile();
        }
    }
}
