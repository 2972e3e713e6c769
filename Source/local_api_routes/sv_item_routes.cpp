/*
 * Answers requests about a single library item: its details, its children, its picture as image
 * data or the path of the picture's file. The four handlers open alike: without a library they
 * answer 500, then ItemBody::findRequestItem resolves the item, and a null item ends the request.
 * That lookup is handed the response, and the handlers add no answer of their own after it fails.
 * The two picture routes find their file differently, one choosing between user content and
 * product itself, the other leaving that choice to fetchItemCover.
 */
#include "sv_item_routes.h"
#include <foundation/sv_safe_image_reading.h>

#include "sv_item_body.h"
#include "sv_item_readers.h"

#include <database/local_sample_database.h>
#include <foundation/z_crash_submitter.h>
#include <usercontent/sv_user_content.h>

//==============================================================================
void GetItemInfoUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger& logger)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    // Determined once, so that the log line and the body report the same quality.
    const auto quality = ItemBody::getQuality (item);
    logger.log ("Getting item info for " + item.getName() + " which is available as " +
                ItemBody::qualityName (quality));
    response.sendJson (ItemBody::itemBody (context, item, quality));
}

//==============================================================================
void GetChildListUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger&)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    // Row by row, so that a large folder is never held whole: neither its items nor its answer.
    for (auto rowId : item.getChildRowIds (CloudItem::allChildren))
    {
        // The ids are listed before the items are loaded, so a row may no longer give a valid item
        // by its turn; it is left out and the rest still follow.
        const auto child = CloudItem::forRow (*context.localDatabase, rowId);

        if (child.isValid())
            response.addJsonArrayElement (ItemBody::childEntry (child));
    }

    // Reached without any element for an item that has no children, which is how the empty array
    // gets answered.
    response.endJsonArray();
}

//==============================================================================
static const char* const noImageForItem =
    "No Image For Item, it may be user content without an image or default image specified.";

// Relies on the full UserContent type from its header: the services only forward-declare it, and
// the pointer converts to the image cache here. Null stays null.
static UserContentImageCache* userContentImagesOf (const LocalApiRouteServices& context)
{
    return context.userContent;
}

// The checks run from cheap to costly: size on disk, size in memory, announced dimensions, and
// only then the decoding.
juce::Image GetItemProductPicture::loadLimitedImage (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxImageFileBytes)
        return {};

    juce::MemoryBlock bytes;

    // Measured again after loading, because the file may have grown since getSize() was asked.
    if (!file.loadFileAsData (bytes) || (juce::int64)bytes.getSize() > maxImageFileBytes)
        return {};

    const auto size = ItemReaders::imageSizeFromHeader (bytes.getData(), bytes.getSize());

    // A size of 0 also stands for a header that could not be read, so formats other than PNG, JPEG
    // and GIF end here. 8192 by 8192 passes, 8193 by 10 does not.
    if (size.width <= 0 || size.height <= 0 || size.width > maxImageSide || size.height > maxImageSide)
        return {};

    // Decodes the very bytes whose header was checked, so a file replaced on disk meanwhile makes
    // no difference.
    return readImageSafely (bytes.getData(), bytes.getSize());
}

void GetItemProductPicture::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger&)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    const auto productId = item.getProductId();
    juce::File imageFile;

    // Tested before the product id, so user content without a product is not taken for the error
    // case below. Product id 0 counts as a product; only negative ids do not.
    if (item.isUserContent())
    {
        if (auto* images = userContentImagesOf (context))
            imageFile = images->getCustomImageFileForItem (item);

        if (!ItemBody::existsOnDisk (imageFile))
            return response.sendError (404, {}, "No Image For User content Item.");
    }
    else if (productId < 0)
    {
        const juce::String message ("Non user content item does not resolve to a product ID.");
        logAnalyticsEvent (__FILE__, __LINE__, 2, message);
        return response.sendError (500, {}, message);
    }
    else
    {
        // Both are needed: the function may only be called while productDatabase is set, and
        // calling an empty std::function throws. The call may block while the cover is fetched.
        if (context.productDatabase != nullptr && context.fetchProductCover)
            imageFile = context.fetchProductCover (productId);

        if (!ItemBody::existsOnDisk (imageFile))
            return response.sendError (
                404, {},
                "Item is part of a product (pack). But there is no Image for product: " +
                    juce::String (productId));
    }

    // A file that exists can still give no image, when it breaks the limits or does not decode;
    // the client then gets 404, not 500.
    const auto image = loadLimitedImage (imageFile);

    if (!image.isValid())
        return response.sendError (404, {}, noImageForItem);

    response.sendImage (image);
}

//==============================================================================
void GetItemProductPictureFile::handle (LocalApiRequest& request, LocalApiResponse& response,
                                        LocalApiSession*, ApiLogger&)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    juce::File imageFile;

    // Only the path is answered, so the file is never opened here and the size limits of
    // loadLimitedImage do not apply to it.
    if (item.getProductId() >= 0 || item.isUserContent())
    {
        if (context.productDatabase != nullptr && context.fetchItemCover)
            imageFile = context.fetchItemCover (item);
    }
    else
    {
        // Unlike the image route, which answers 500 for such an item, this one logs it and goes on
        // with an empty path to the check below.
        logAnalyticsEvent (
            __FILE__, __LINE__, 2,
            "local api request for a valid CloudItem, that is not user content does not resolve to a "
            "product ID");
    }

    if (!ItemBody::existsOnDisk (imageFile))
        return response.sendError (404, {}, noImageForItem);

    // toStdString() yields UTF-8, the encoding the JSON library expects, so paths with non-ASCII
    // characters survive.
    response.sendJson ({{"filepath", imageFile.getFullPathName().toStdString()}});
}
