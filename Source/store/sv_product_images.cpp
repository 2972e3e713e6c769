/*
 * Turns catalogue products, library items and collection records into cover and banner components,
 * or into image files on disk. The component makers return a blank component when the database has
 * images disabled, and otherwise pick a remote image, a local image or a default cover. Stored
 * product addresses pass through toImageUrl() on their way to a remote image, while the fetch
 * functions download on the calling thread and hand back a file. User content goes through a pool
 * job instead: showItem() queues the look-up, and its result comes back to setImageFile(), which
 * swaps the child image.
 */
#include "sv_product_images.h"

#include <ui/sv_drawable_image.h>
#include <ui/sv_remote_image.h>

#include <api/sv_api_products.h>
#include <collections/sv_collection_image_library.h>
#include <collections/sv_collections.h>
#include <database/local_sample_database.h>
#include <database/sv_user_content_image_cache.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>

namespace
{
constexpr int productCoverSizeCode = 6;
constexpr int recordCoverSizeCode = 3;

/** A cached cover is kept as long as the remote images keep theirs. */
bool isFreshCoverFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return false;

    // A modification time in the future gives a negative age, which also counts as fresh.
    const auto age = juce::Time::getCurrentTime() - file.getLastModificationTime();
    return age.inMilliseconds() < BackgroundLoadingRemoteImage::refreshAfterSeconds * 1000;
}

std::unique_ptr<juce::Component> remoteImage (const juce::String& storedAddress, int sizeCode,
                                              int defaultCoverMode)
{
    return std::make_unique<BackgroundLoadingRemoteImage> (ProductImages::toImageUrl (storedAddress),
                                                           sizeCode, defaultCoverMode, 0);
}

} // namespace

//==============================================================================
juce::String ProductImages::toLiveAddress (const juce::String& storedAddress)
{
    return storedAddress.replace ("dev.", "www.", false);
}

// An address with any scheme but https, in either letter case, becomes an empty SvURL, so callers
// get a component with no address to load rather than an error.
SvURL ProductImages::toImageUrl (const juce::String& storedAddress)
{
    const SvURL url (toLiveAddress (storedAddress));
    return url.getScheme().equalsIgnoreCase ("https") ? url : SvURL();
}

//==============================================================================
juce::File ProductImages::fetchCoverImage (ProductInformationDatabase& database, int productId)
{
    const auto address = ProductInfo (productId, database).getCoverImageUrl();

    if (address.isEmpty())
        return {};

    const SvURL url (address);
    const auto file = getCachedImageFileForUrl (url);

    // Tested before anything touches the network, so a fresh copy costs no download.
    if (isFreshCoverFile (file))
        return file;

    if (!url.getScheme().equalsIgnoreCase ("https"))
    {
        SV_LOG_EVENT ({}, Criticality::warning, "refused a cover address that is not https")
            .withUrl (address)
            .post();
        return {};
    }

    // The download runs here and blocks the caller until it ends. The size limit has to be set
    // before download() starts. A failure returns an empty File, even when an out-of-date copy was
    // on disk.
    DownloadJob job (file, url);
    job.setMaxBytes (SvProductRequests::maxCoverBytes);
    return job.download() ? file : juce::File();
}

juce::File ProductImages::fetchCoverImageForItem (ProductInformationDatabase& database,
                                                  const AppServices& services, const CloudItem& item)
{
    if (database.areImagesDisabled())
        return {};

    // User content has no catalogue cover, so it is answered by the image cache alone; without a
    // cache the result is an empty File.
    if (item.isUserContent())
        return services.userContentImages != nullptr
                   ? services.userContentImages->getCustomImageFileForItem (item)
                   : juce::File();

    return fetchCoverImage (database, item.getProductId());
}

// The returned function holds the api by reference, so the api must outlive every component that
// was given it.
BackgroundLoadingRemoteImage::Fetch ProductImages::fetchCollectionCoverThrough (GenericApi& api)
{
    return [&api] (const SvURL& url, const juce::File& target)
    {
        // The checks run left to right and the target is written last, so a failed request leaves
        // it untouched. The empty test matters because replaceWithData() with zero bytes deletes
        // the file and can still report success.
        juce::MemoryBlock body;
        return api.downloadCollectionImage (url.toString (true), body) == ServerOutcome::success &&
               !body.isEmpty() && target.replaceWithData (body.getData(), body.getSize());
    };
}

//==============================================================================
std::unique_ptr<juce::Component> ProductImages::createImageComponent (ProductInformationDatabase& database,
                                                                      const SvURL& url, int sizeCode)
{
    if (database.areImagesDisabled())
        return std::make_unique<juce::Component>();

    if (url.toString (true).isNotEmpty())
        return std::make_unique<BackgroundLoadingRemoteImage> (url, sizeCode, 0, 0);

    SV_LOG_EVENT ({}, Criticality::warning, "missing image").withUrl (url.toString (true)).post();
    // The text is the component's name, which juce::Component does not draw; the area stays blank.
    return std::make_unique<juce::Component> ("missing image");
}

std::unique_ptr<juce::Component> ProductImages::createBannerImage (const ProductInfo& product)
{
    if (product.getDatabase().areImagesDisabled())
        return std::make_unique<juce::Component>();

    return remoteImage (product.getBannerImageUrl(), 0, 0);
}

std::unique_ptr<juce::Component> ProductImages::createCoverImage (const ProductInfo& product)
{
    if (product.getDatabase().areImagesDisabled())
        return std::make_unique<juce::Component>();

    return remoteImage (product.getCoverImageUrl(), productCoverSizeCode, 0);
}

std::unique_ptr<juce::Component> ProductImages::createCoverImage (const ProductInfo& product, int sizeCode)
{
    if (product.getDatabase().areImagesDisabled())
        return std::make_unique<juce::Component>();

    return remoteImage (product.getCoverImageUrl(), sizeCode, 1);
}

// Takes ownership of the existing component and either returns it or lets it be destroyed on the
// way out. The size code applies only to a newly made component; a kept one retains its own.
std::unique_ptr<juce::Component>
ProductImages::createCoverImageComponent (ProductInformationDatabase& database, const AppServices& services,
                                          const ItemReference& item, int sizeCode,
                                          std::unique_ptr<juce::Component> existing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (database.areImagesDisabled())
        return std::make_unique<juce::Component>();

    if (item.uuid.isNull())
        return std::make_unique<DefaultCoverImage> (&database.getMessageBus(), sizeCode);

    if (item.isUserContent())
    {
        // Without a database the item stays a default CloudItem, and the test below turns that,
        // like an unknown uuid, into a blank component.
        const auto libraryItem =
            services.database != nullptr ? CloudItem::forUuid (*services.database, item.uuid) : CloudItem();

        if (!libraryItem.isValid() || libraryItem.getUuid().isNull())
            return std::make_unique<juce::Component>();

        // The cast gives null for no component and for one of another kind, for instance when a
        // row changes from a product to user content; both cases make a new one.
        if (auto* shown = dynamic_cast<BackgroundLoadingUserContentImage*> (existing.get()))
        {
            // The old picture stays up until the new look-up reports back.
            shown->showItem (libraryItem);
            return existing;
        }

        auto cover = std::make_unique<BackgroundLoadingUserContentImage> (services, sizeCode);
        cover->showItem (libraryItem);
        return cover;
    }

    // Looked up once: this runs for every row a list refreshes. The component is kept while it
    // shows the address the cover would be made from now; an address that has changed in the
    // catalogue makes a new one.
    const auto storedAddress = ProductInfo (item.productId, database).getCoverImageUrl();

    // The stored address is converted before comparing because the component was built from the
    // converted one. A stored "dev." address compared raw would not match, and the cover would be
    // rebuilt at each refresh.
    if (auto* shown = dynamic_cast<BackgroundLoadingRemoteImage*> (existing.get()))
        if (shown->getSourceUrl() == toImageUrl (storedAddress))
            return existing;

    return remoteImage (storedAddress, sizeCode, 1);
}

std::unique_ptr<juce::Component>
ProductImages::createCoverImage (const AdvancedProductDatabase::Record& record,
                                 ProductInformationDatabase& database)
{
    // A product id of -1 marks a record without a product, whose picture then depends on imageUrl
    // alone. Other ids take the product's cover, and that overload does its own check for disabled
    // images.
    if (record.productId != -1)
        return createCoverImage (ProductInfo (record.productId, database), recordCoverSizeCode);

    if (database.areImagesDisabled())
        return std::make_unique<juce::Component>();

    if (record.imageUrl.isEmpty())
        return std::make_unique<DefaultCoverImage> (&database.getMessageBus(), 0);

    if (SvURL::isProbablyAWebsiteURL (record.imageUrl))
        return std::make_unique<BackgroundLoadingRemoteImage> (
            toImageUrl (record.imageUrl), recordCoverSizeCode, 0, 0,
            fetchCollectionCoverThrough (database.getApi()));

    // The name comes from the web service: only a cache name is a file of the image library;
    // anything else (a path, a name of another form) is never read.
    const auto file =
        SvCollectionImageLibrary::getImageFileIn (SvCollections::getImageLibraryFolder(), record.imageUrl);

    if (file == juce::File())
        return std::make_unique<DefaultCoverImage> (&database.getMessageBus(), 0);

    return std::make_unique<SvDrawableImage> (file, recordCoverSizeCode, 0);
}

//==============================================================================
/** Asks the user-content image cache for one item's image, off the message thread. */
class ProductImages::BackgroundLoadingUserContentImage::GetJob : public SvThreadPool::Job<juce::Component>
{
public:
    // The component is passed as the job's owner, which is what lets its destructor remove queued
    // jobs. The item is copied, but the cache is a plain pointer that must outlive the job.
    GetJob (SvThreadPool& poolToUse, BackgroundLoadingUserContentImage& component,
            const CloudItem& itemToFind, UserContentImageCache* cacheToAsk)
        : SvThreadPool::Job<juce::Component> (poolToUse, &component, "BackgroundUserContentImage"),
          item (itemToFind), cache (cacheToAsk)
    {
    }

    // Works only on the job's own members and leaves the component alone, since components belong
    // to the message thread.
    JobStatus run() override
    {
        const ScopedLogTimer timer ("BackgroundLoadingUserContentImage::run", 4000);
        const auto file = cache != nullptr ? cache->getCustomImageFileForItem (item) : juce::File();

        found = file;
        return jobHasFinished;
    }

    void finished (juce::Component& liveOwner) override
    {
        // The cast holds because the constructor accepts no other type as owner.
        static_cast<BackgroundLoadingUserContentImage&> (liveOwner).setImageFile (found);
    }

private:
    juce::File found; // written by run(), read by finished() after it
    const CloudItem item;
    UserContentImageCache* const cache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetJob)
};

//==============================================================================
ProductImages::BackgroundLoadingUserContentImage::BackgroundLoadingUserContentImage (
    const AppServices& servicesToUse, int sizeCodeToUse)
    : services (servicesToUse), sizeCode (sizeCodeToUse)
{
    // Clicks on this component itself fall through to what lies behind it; child components may
    // still take them.
    setInterceptsMouseClicks (false, true);
}

ProductImages::BackgroundLoadingUserContentImage::~BackgroundLoadingUserContentImage()
{
    // Look-ups still queued would otherwise stay in the pool until it goes.
    if (services.threadPool != nullptr)
        services.threadPool->removeJobsForOwner (this);
}

// Returns at once, with the image arriving later. Without a thread pool nothing is queued and the
// component stays empty.
void ProductImages::BackgroundLoadingUserContentImage::showItem (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.threadPool != nullptr)
        services.threadPool->addJob (
            std::make_unique<GetJob> (*services.threadPool, *this, item, services.userContentImages));
}

void ProductImages::BackgroundLoadingUserContentImage::setImageFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto path = file.getFullPathName();

    // The same path keeps the current image without reading the file again. The null test lets the
    // first call through, so an item with no image, whose path is empty, still gets its default
    // cover.
    if (path == imagePath && image != nullptr)
        return;

    if (path.isNotEmpty() && file.existsAsFile())
        image = std::make_unique<SvDrawableImage> (file, sizeCode, 0);
    else
        image = std::make_unique<DefaultCoverImage> (services.messageBus, sizeCode);

    addAndMakeVisible (*image);
    // A new child has no bounds, and this component's own size has not changed, so JUCE would not
    // call resized() by itself.
    resized();
    imagePath = path;
}

void ProductImages::BackgroundLoadingUserContentImage::resized()
{
    // Layout can happen before the first look-up has finished, when there is no image yet.
    if (image != nullptr)
        image->setBounds (getLocalBounds());
}
