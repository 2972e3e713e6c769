#pragma once

#include <database/cloud_item.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/**
    What the result cells ask of the browser around them and cannot reach through the services
    record: the page being shown, favourites, links, menus, purchases and downloads.

    The browser fills the functions it can serve; every empty function is a service that is not
    there, and the cells then do without it (no menu, no toggling, no download, and so on). The
    renderer holds one of these and every cell reads it through the renderer, so a function set
    later reaches cells already made.
*/
struct ResultCellActions
{
    /** The current page's item display mode (0 ordinary pages, 1 results, 2 a product page
        showing a product, 3 a content page without one); nothing when there is no current page.
    */
    std::function<std::optional<int>()> currentPageKind;

    /** False for a user-content item whose library root is offline. Empty: always available. */
    std::function<bool (const CloudItem&)> isItemAvailable;

    /** The account's storage usage, such as "1.2 GB (12%)", shown after a cloud-storage root. */
    std::function<juce::String()> storageUsageText;

    /** True when an install rule for the item names a folder holding a file of its name. */
    std::function<bool (const CloudItem&)> isInstalled;

    /** The favourites state of a file, and its change. */
    std::function<bool (const juce::Uuid&)> isFavourite;
    std::function<void (const juce::Uuid&, bool)> setFavourite;

    /** Shown next to the favourite button after an item was added to the favourites. */
    std::function<void (juce::Component& button)> showFavouritesHelp;

    /** Opens the product's page as an internal link from the named source. */
    std::function<void (int productId, const juce::Uuid& item, const juce::String& source)> openProductLink;

    /** Shows the context menu of a one-item list next to the component (item height 21). */
    std::function<void (const CloudItem&, juce::Component& target)> showItemMenu;

    /** Buys the pack an item is only sold with. */
    std::function<void (int productId, int price, const juce::Uuid& requestId, bool insideProductPage)>
        purchasePackAtPrice;

    /** Downloads the item's file and records its local-file state; true when the file is there.
        Called on a pool thread.
    */
    std::function<bool (const CloudItem&)> downloadFile;

    /** Installs a downloaded file when an install rule covers the item. Pool thread. */
    std::function<void (const CloudItem&)> installDownloadedFile;

    /** Runs the download job in the background. Empty: the services' thread pool runs it. */
    std::function<void (std::function<void()>)> runInBackground;

    /** The product image of a large row (size class 9), or null. Empty: no images. */
    std::function<std::unique_ptr<juce::Component> (const CloudItem&)> makeProductImage;

    /** The tags suggested for an item (the SUGGESTED TAGS column). Empty: none. */
    std::function<std::vector<juce::Uuid> (const juce::Uuid&)> suggestedTags;

    /** Tells whether a component lies on a product content page. Empty: never. */
    std::function<bool (juce::Component&)> isInsideProductPage;

    //==============================================================================
    /** Told by the purchase manager when one of its requests ends. */
    class PurchaseListener
    {
    public:
        virtual ~PurchaseListener() = default;

        /** stillRunning is the purchase manager's flag: while set the request goes on. */
        virtual void purchaseRequestEnded (const juce::Uuid& requestId, bool stillRunning) = 0;

        /** Purchase information arrived for an item. */
        virtual void purchaseInformationArrived (const juce::Uuid& item) { juce::ignoreUnused (item); }
    };

    /** The state cells listen here; the purchase manager calls them through purchaseNotices. */
    juce::ListenerList<PurchaseListener> purchaseNotices;
};
