#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class CloudItem;
class CloudItemNotifier;
class LocalApi;
class LocalSampleDatabase;
class PreviewDownloadAgent;
class PreviewDownloadLinkCache;
class ProductInformationDatabase;
class ServerQueue;
class SimpleMessageManager;
class SonivaultApi;
class SvAccountInformation;
class SvCollections;
class UserContent;

namespace svsdk
{
class TagLookAndFeel;
class TagManager;
} // namespace svsdk

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    What the local API's routes answer from: the services (references only, none owned) and the
    few things only the rooms with views can do, which the shell fills in when it registers the
    routes. Every handler keeps its own copy.

    A service that is null, or a function left empty, is one the application has not got: the
    routes that need it answer as they do without it (no cover file, no purchase queue run, no
    link followed).
*/
struct LocalApiRouteServices
{
    SonivaultApi* apiClient = nullptr;

    /** How the search route's queries colour their tags (the search boxes' look). */
    svsdk::TagLookAndFeel* tagLookAndFeel = nullptr;

    svsdk::TagManager* tagManager = nullptr;
    ServerQueue* serverQueue = nullptr;
    zel::AppOptions* appOptions = nullptr;
    ProductInformationDatabase* productDatabase = nullptr;
    SimpleMessageManager* messageManager = nullptr;
    LocalSampleDatabase* localDatabase = nullptr;
    SvAccountInformation* accountInformation = nullptr;
    PreviewDownloadAgent* previewDownloadAgent = nullptr;
    PreviewDownloadLinkCache* previewLinkCache = nullptr;
    UserContent* userContent = nullptr;
    LocalApi* localApi = nullptr;
    CloudItemNotifier* itemNotifier = nullptr;
    SvCollections* collections = nullptr;

    //==============================================================================
    /** The cached cover file of a product, fetched first when it is stale; an empty path when
        there is none. Called only while productDatabase is set. Blocks: worker threads only.
    */
    std::function<juce::File (int productId)> fetchProductCover;

    /** The cover file of a library item (the user's own image for user content, the product's
        cover otherwise); an empty path when there is none. Called only while productDatabase is
        set. Blocks: worker threads only.
    */
    std::function<juce::File (const CloudItem& item)> fetchItemCover;

    /** The image cache's file for a remote image address, without downloading anything. */
    std::function<juce::File (const juce::String& address)> findCachedImageFile;

    /** Runs the purchase queue once more, after a purchase the routes completed; does nothing
        once the sample browser has gone. Message thread.
    */
    std::function<void()> processPurchaseQueue;

    /** Follows an internal link ("sonivault://..."), as a click on it does, naming where it came
        from for the usage log: the link is posted for the sample browser. Any thread.
    */
    std::function<void (const juce::String& link, const juce::String& sourceDescription)> followInternalLink;
};
