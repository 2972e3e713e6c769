#pragma once

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

//==============================================================================
/**
    The item routes: one item's body, a folder's children and the image that stands for an item.
    Each handler holds its own copy of the services and keeps nothing between requests; every
    method is served alike.
*/

/** "/api/v1/item/<uuid>/info": the item body. */
class GetItemInfoUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetItemInfoUrlHandler (const LocalApiRouteServices& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetItemInfoUrlHandler)
};

/** "/api/v1/item/<uuid>/children": the child entries of a folder, written one by one as they are
    built, in the library's order; an empty array for a file or an empty folder.
*/
class GetChildListUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetChildListUrlHandler (const LocalApiRouteServices& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetChildListUrlHandler)
};

/** "/api/v1/item/<uuid>/image": the image that stands for the item, as PNG: a user-content
    item's own cover, else its product's cover (fetched when missing or stale). Answers images
    whatever the images option says.
*/
class GetItemProductPicture : public LocalApiUrlHandler
{
public:
    explicit GetItemProductPicture (const LocalApiRouteServices& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

    /** The largest image file that is read, and the largest width and height that are decoded:
        a file beyond either is answered as one that does not decode, so that one request cannot
        take gigabytes.
    */
    static constexpr juce::int64 maxImageFileBytes = 32 * 1024 * 1024;
    static constexpr int maxImageSide = 8192;

    /** The image of the file within those limits; an invalid image for a file that is too
        large, announces too large a size in its header, or does not decode.
    */
    static juce::Image loadLimitedImage (const juce::File& file);

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetItemProductPicture)
};

/** "/api/v1/item/<uuid>/imgpath": {"filepath": the image file of the item}; nothing while the
    images option was off when the product catalogue was made.
*/
class GetItemProductPictureFile : public LocalApiUrlHandler
{
public:
    explicit GetItemProductPictureFile (const LocalApiRouteServices& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetItemProductPictureFile)
};
