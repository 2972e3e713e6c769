#pragma once

#include <foundation/sv_app_services.h>

#include <api/product_information_database.h>
#include <audition/sv_item_reference.h>
#include <collections/sv_advanced_product_database.h>
#include <database/cloud_item.h>
#include <foundation/sv_thread_pool.h>
#include <network/sv_url.h>
#include <ui/sv_remote_image.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The covers and banners of the catalogue: the components that show them and the cover files
    that other services hand on (the local API, drag exports).

    The addresses come from the product information database. They are web-service data, so
    only https addresses are ever fetched (a copy can then be neither read nor changed on the
    way) and every body is capped; anything else shows as an empty image. Every component is
    new and owned by the caller; with the option "disable_all_images" on, each is an empty
    component.

    Components: message thread only. The fetch functions block: worker threads only.
*/
class ProductImages
{
public:
    //==============================================================================
    /** The address a remote image shows for a stored address: covers and banners named on the
        development host ("dev.") are served from the live one ("www."), every occurrence,
        case-sensitive.
    */
    static juce::String toLiveAddress (const juce::String& storedAddress);

    /** The URL a remote image is built from: the live address of an https address; an empty
        URL for any other address, which is then never fetched.
    */
    static SvURL toImageUrl (const juce::String& storedAddress);

    //==============================================================================
    /**
        The cached cover file of a product, fetching it first when there is no copy younger than
        5 days: a product's cover is downloaded at most once per 5 days.

        The stored address is fetched unchanged, https only, its body capped at
        SvProductRequests::maxCoverBytes; the images option does not apply. A failed download
        leaves no file behind.

        @returns the file, or an empty path for a product without cover address, a refused
                 address or a failed download
        Blocks for the whole transfer: never on the message thread.
    */
    static juce::File fetchCoverImage (ProductInformationDatabase& database, int productId);

    /**
        The cover file of a library item: none with images disabled; the user-content image
        cache's file for the user's own content (none when the services have no cache); the
        product's cover otherwise (fetchCoverImage()). Worker threads only.
    */
    static juce::File fetchCoverImageForItem (ProductInformationDatabase& database,
                                              const AppServices& services, const CloudItem& item);

    /**
        How a remote image fetches a collection's cover: through the client's own cover download
        (GenericApi::downloadCollectionImage()), which sends the user's authorization to the web
        service's own addresses, where a private cover answers nothing without it, and fetches
        any other address as it is. https only, capped like every cover. The client must outlive
        the image cache's downloads.
    */
    static BackgroundLoadingRemoteImage::Fetch fetchCollectionCoverThrough (GenericApi& api);

    //==============================================================================
    /** A remote image of the URL (size code as given, no default cover). An empty URL gives a
        plain component named "missing image" and a WARNING record "missing image" naming the URL.
    */
    static std::unique_ptr<juce::Component> createImageComponent (ProductInformationDatabase& database,
                                                                  const SvURL& url, int sizeCode);

    /** The product's banner, in size code 0. */
    static std::unique_ptr<juce::Component> createBannerImage (const ProductInfo& product);

    /** The product's cover in size code 6, without a default cover while it loads. */
    static std::unique_ptr<juce::Component> createCoverImage (const ProductInfo& product);

    /** The product's cover in the given size code, showing the default cover while it loads. */
    static std::unique_ptr<juce::Component> createCoverImage (const ProductInfo& product, int sizeCode);

    /**
        The cover a list row or player shows for an item, reusing what it shows now when that
        still fits, so that scrolling never reloads an image.

        - an item reference without uuid: a default cover;
        - user content (product id below 1): the item's own image, found on the thread pool; an
          empty component when the library lacks the item. A user-content cover given back is
          reused and only asked again;
        - a product: the given component when it is a remote image of the cover's address,
          else a new cover (createCoverImage() with the size code).

        @param existing  what the caller shows now, or null; whatever is not returned is deleted
    */
    static std::unique_ptr<juce::Component>
    createCoverImageComponent (ProductInformationDatabase& database, const AppServices& services,
                               const ItemReference& item, int sizeCode,
                               std::unique_ptr<juce::Component> existing);

    /**
        The cover of a store content page's record. A collection shows its image address (https,
        size code 3, fetched as fetchCollectionCoverThrough() does with the database's client),
        or the cache file of its cache name in the collection image library
        (SvCollectionImageLibrary::getImageFileIn() in SvCollections::getImageLibraryFolder()),
        or a default cover when it has neither; any other text is never read as a file. A
        product shows its cover in size code 3.
    */
    static std::unique_ptr<juce::Component> createCoverImage (const AdvancedProductDatabase::Record& record,
                                                              ProductInformationDatabase& database);

    //==============================================================================
    /**
        The cover of a user-content item, which the user-content image cache finds on the
        application's thread pool: the image file when there is one, else a default cover.

        Each showItem() queues one look-up; results arrive in the order the look-ups finish, and
        one that lands after the component has gone is dropped. It takes no mouse clicks itself
        (its parent gets them); its child fills it. Message thread only.
    */
    class BackgroundLoadingUserContentImage : public juce::Component
    {
    public:
        /** Nothing is shown until the first look-up has finished. The services' thread pool,
            message bus and user-content image cache are read; each may be null.
        */
        BackgroundLoadingUserContentImage (const AppServices& services, int sizeCode);

        /** Takes back the look-ups still queued for this component. */
        ~BackgroundLoadingUserContentImage() override;

        /** Queues a look-up of the item's image; dropped when the pool has been shut down. */
        void showItem (const CloudItem& item);

        /** Shows the file (an empty path or a missing file shows the default cover). The same
            path as now keeps the child as it is.
        */
        void setImageFile (const juce::File& file);

        /** The file shown now; empty before the first look-up and for the default cover. */
        const juce::String& getImagePath() const noexcept { return imagePath; }

        /** The child that draws the cover, or null before the first look-up has finished. */
        juce::Component* getImageComponent() const noexcept { return image.get(); }

        /** @internal */
        void resized() override;

    private:
        class GetJob;

        juce::String imagePath;
        std::unique_ptr<juce::Component> image;
        const AppServices services;
        const int sizeCode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundLoadingUserContentImage)
    };

private:
    ProductImages() = delete;
};
