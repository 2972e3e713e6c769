/*
 * Looks in the image cache first; on a miss it loads the whole file and lets its signature, not
 * its extension, choose the decoder.
 */
#include "sv_uploaded_image_reader.h"

#include <foundation/sv_safe_image_reading.h>

juce::Image readUploadedImage (const juce::File& file)
{
    // A newer modification time gives another key, so an edited file misses its old entry.
    const auto key = file.hashCode64() + (juce::int64)file.getLastModificationTime().toMilliseconds();
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isValid())
        return image;

    juce::MemoryBlock data;

    if (!file.loadFileAsData (data))
        return {};

    // Only the two formats the chooser offers; whatever else the file holds is not read.
    if (hasPngSignature (data))
        image = readPngSafely (data.getData(), data.getSize(), maxUploadPixels);
    else if (hasJpegSignature (data))
        image = readJpegSafely (data.getData(), data.getSize(), maxUploadPixels);

    // Failures are not cached, so the next call reads the file again.
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);

    return image;
}
