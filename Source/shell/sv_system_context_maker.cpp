/*
 * Gathers the main content component's services into one record of plain pointers, then turns such
 * a record into what the local API's routes work with. The first step copies addresses only, so
 * ownership stays with the component and its slots. The second passes most pointers on unchanged
 * and wraps the rest in callbacks, which capture what they need by value and so do not depend on
 * the record passed in.
 */
#include "sv_system_context_maker.h"

#include "sv_main_content_component.h"

#include <browser/sv_custom_url_handler.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <store/sv_product_images.h>
#include <sync/sv_purchase_actions.h>
#include <ui/sv_remote_image.h>

SystemContext makeSystemContext (MainContentComponent& content)
{
    // Each get() below reads a slot once: a service put into or taken out of its slot later does
    // not change a record already made.
    auto& s = content.getServices();

    SystemContext c;
    c.apiClient = s.apiClient.get();
    c.tagLookAndFeel = s.tagLookAndFeel.get();
    c.tagManager = s.tagManager.get();
    // Addresses of the component's own members are never null, unlike the slot pointers around
    // them.
    c.commandManager = &content.getCommandManager();
    c.appStatus = &content.getAppStatus();
    c.audioDeviceManager = &content.getAudioDeviceManager();
    c.serverQueue = s.serverQueue.get();
    c.appOptions = &content.getAppOptions();
    c.history = s.history.get();
    c.productDatabase = s.productDatabase.get();
    c.messageManager = &content.getMessageBus();
    c.localDatabase = s.localDatabase.get();
    c.accountInformation = s.accountInformation.get();
    c.archiveDatabase = s.archiveDatabase.get();
    c.previewDownloadAgent = s.previewDownloadAgent.get();
    c.previewLinkCache = s.previewLinkCache.get();
    c.userContent = s.userContent.get();
    c.backupManager = s.backupManager.get();
    // Points at the component's own string, so clearing it through the record clears it for the
    // component too.
    c.pendingUrl = &content.pendingUrl;
    c.localApi = s.localApi.get();
    c.undoManager = &content.getUndoManager();
    c.itemNotifier = s.itemNotifier.get();
    c.waveformPreviewCache = s.waveformPreviewCache.get();
    c.threadPool = &content.getThreadPool();
    c.collections = s.collections.get();
    c.advancedProductDatabase = s.advancedProductDatabase.get();
    c.packFavourites = s.packFavourites.get();
    c.elektronDeviceManager = s.elektronDeviceManager.get();
    c.mainContent = &content;
    c.mainContentComponent = &content;
    c.tagShortcuts = s.tagShortcuts.get();
    c.remotePreviewPlayerManager = s.remotePreviewPlayerManager.get();
    c.contentInstallRegistry = &content.getContentInstallRegistry();
    return c;
}

LocalApiRouteServices makeLocalApiRouteServices (const SystemContext& services)
{
    LocalApiRouteServices r;
    r.apiClient = services.apiClient;
    r.tagLookAndFeel = services.tagLookAndFeel;
    r.tagManager = services.tagManager;
    r.serverQueue = services.serverQueue;
    r.appOptions = services.appOptions;
    r.productDatabase = services.productDatabase;
    r.messageManager = services.messageManager;
    r.localDatabase = services.localDatabase;
    r.accountInformation = services.accountInformation;
    r.previewDownloadAgent = services.previewDownloadAgent;
    r.previewLinkCache = services.previewLinkCache;
    r.userContent = services.userContent;
    r.localApi = services.localApi;
    r.itemNotifier = services.itemNotifier;
    r.collections = services.collections;

    // Both cover callbacks dereferences the product database, so they are set only when there is
    // one.
    if (auto* products = services.productDatabase)
    {
        r.fetchProductCover = [products] (int productId)
        { return ProductImages::fetchCoverImage (*products, productId); };

        // This is a local copy: the change in the next line stays out of the record's own tile
        // services.
        auto tileServices = services.getTileServices();
        tileServices.userContentImages = services.userContent;
        r.fetchItemCover = [products, tileServices] (const CloudItem& item)
        { return ProductImages::fetchCoverImageForItem (*products, tileServices, item); };
    }

    r.findCachedImageFile = [] (const juce::String& address)
    { return getCachedImageFileForUrl (SvURL (address)); };

    // The browser's parts are read on the message thread, and only while the browser exists.
    r.processPurchaseQueue = [services]
    {
        // Asked for again at each call instead of being captured, so a call made while there is no
        // manager does nothing.
        if (auto* purchases = services.getPurchaseActionManager())
            purchases->triggerQueueProcessing();
    };

    // The callback dereferences the bus, so without one it is not set here.
    if (auto* bus = services.messageManager)
        r.followInternalLink = [bus] (const juce::String& link, const juce::String& sourceDescription)
        { launchCustomUrl (*bus, link, sourceDescription); };

    return r;
}
