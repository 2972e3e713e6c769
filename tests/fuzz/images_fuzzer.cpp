// Pictures as the service and users hand them over (pack covers, product pictures, the covers
// users upload, folder pictures): the size read from the header before anything is decoded, then
// the program's own decoding, which keeps damaged PNG, JPEG and GIF data away from JUCE's readers
// (built against the system's libraries, its PNG and JPEG readers crash on it; its GIF reader
// writes past its buffers). A picture decodes to a valid image within the pixel cap and of the
// size its header gives, or to none.

#include "sv_fuzz_input.h"

#include <collections_views/sv_picture_header.h>
#include <foundation/sv_safe_image_reading.h>
#include <local_api/sv_local_api_text.h>
#include <local_api_routes/sv_item_readers.h>

using fuzzinput::require;

namespace
{
// Far smaller than the program's caps, so that a run does not spend itself on huge blank pictures.
constexpr int maxSide = 1024;
constexpr juce::int64 maxPixels = (juce::int64) maxSide * maxSide;

bool isUsable (int width, int height)
{
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Every picture from outside, whatever its header says, within the pixel cap.
    const auto image = readImageSafely (data, size, maxPixels);

    if (image.isValid())
        require ((juce::int64) image.getWidth() * image.getHeight() <= maxPixels);

    // A pack cover: its size from the header first; the product pictures of the local API read
    // the same sizes their own way.
    juce::MemoryInputStream in (data, size, false);
    const auto coverSize = readPictureSize (in);
    const auto announced = ItemReaders::imageSizeFromHeader (data, size);

    if (coverSize.has_value() && isUsable (coverSize->x, coverSize->y))
        require (announced.width == coverSize->x && announced.height == coverSize->y);

    // A picture that decodes is as large as its header says.
    if (image.isValid())
        require (coverSize.has_value() && coverSize->x == image.getWidth() && coverSize->y == image.getHeight());

    return 0;
}
