// The catalogue's covers: the cached cover files and their 5-day refresh against the stand-in web
// site, the failures that must leave nothing in the cache, the live-host address of what is shown,
// the reuse of unchanged cover components and the covers of user content and of store records.

#include <store/sv_product_images.h>

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>

#include <collections/sv_collections.h>
#include <common/sv_dev_server_log.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_user_content_image_cache.h>
#include <devserver/sv_dev_server.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_remote_image.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>

namespace
{
/** Answers the same file for every item, as the user-content service would for a cover it keeps. */
class FixedUserContentImages : public UserContentImageCache
{
public:
    // The lock is needed because pool threads ask while a test swaps the file. Returning by value
    // gives the caller a copy that a later swap cannot touch.
    juce::File getCustomImageFileForItem (const CloudItem&) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return file;
    }

    // An empty file stands for an item that has no image of its own.
    void setFile (const juce::File& newFile)
    {
        const std::lock_guard<std::mutex> guard (lock);
        file = newFile;
    }

private:
    std::mutex lock;
    juce::File file;
};

/** The stand-in web site on loopback and a catalogue whose covers it serves. */
class ProductImagesTest : public ::testing::Test
{
protected:
    // A fatal failure in here skips the test body, but TearDown still runs, so it has to cope with
    // whatever was not yet set up.
    void SetUp() override
    {
        const auto& authority = svapitest::getAuthority();
        ASSERT_TRUE (authority.made);

        auto options = svtest::makeDevServerOptions (authority, serverLog);
        // Without the matching secret, setFault() could not steer the server, as it sends this
        // same value in its header.
        options.controlSecret = svapitest::controlSecret;

        std::string error;
        ASSERT_TRUE (server.start (options, error)) << error;

        // A cover left by an earlier run would count as a fresh copy and keep the expected
        // download from happening.
        cacheFolder().deleteRecursively();

        // Downloads go through temporary files; a folder of this test's own shows any left behind.
        if (const char* previous = std::getenv ("TMPDIR"))
            previousTemporaryFolder = previous;

        // The old value was copied into a string first, since setenv may invalidate the pointer
        // getenv returned. The final 1 lets an existing value be overwritten.
        ASSERT_EQ (::setenv ("TMPDIR", temporaryFolder.get().getFullPathName().toRawUTF8(), 1), 0);

        database = std::make_unique<ProductInformationDatabase> (api, bus);
        ASSERT_TRUE (database->isOpen());
        // This is the sample library, which holds the user's items. The product catalogue is a
        // different database and is passed to ProductImages separately.
        services.database = &library;
        services.threadPool = &pool;
        services.messageBus = &bus;
        services.userContentImages = &userContentImages;
    }

    // The catalogue goes first and the server is stopped while its log still exists. Only then is
    // the cache removed, so that no download can write to it again through the server.
    void TearDown() override
    {
        database.reset();
        server.stop();
        cacheFolder().deleteRecursively();

        // An unset variable and an empty one are different states, so one that was absent is
        // removed again rather than set to an empty text.
        if (previousTemporaryFolder.has_value())
            ::setenv ("TMPDIR", previousTemporaryFolder->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    static juce::File cacheFolder() { return zel::getUserAppDataFolder().getChildFile ("image_cache"); }

    // The port is read from the running server, so this is meaningful only after SetUp has started
    // it.
    juce::String imageAddress (const juce::String& path) const
    {
        return "https://127.0.0.1:" + juce::String (server.port()) + path;
    }

    /** Writes a product row with a cover address, replacing any row of that id. */
    void putProduct (int id, const juce::String& cover, const juce::String& banner = {})
    {
        // The row is enabled and replaces any earlier one, which lets a test give a product a new
        // address halfway through.
        StatementResetter insert (database->getDatabase().prepare (
            "insert or replace into products (id, title, coverImageUrl, bannerImageUrl, enabled) "
            "values (?, ?, ?, ?, 1)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, "Product " + juce::String (id));
        insert->bindText (3, cover);
        insert->bindText (4, banner);

        // Runs the statement to its end; success is judged by the failed flag below, not by how
        // the loop ended.
        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    /** fetchCoverImage() where it belongs, off the message thread. */
    juce::File fetchOffTheMessageThread (int productId, ProductInformationDatabase* from = nullptr)
    {
        // Waits for the result, so the calling message thread is blocked meanwhile: the fetch has
        // to finish without help from it. Passing another catalogue replaces the fixture's own for
        // this one call.
        auto* source = from != nullptr ? from : database.get();
        return std::async (std::launch::async, [source, productId]
                           { return ProductImages::fetchCoverImage (*source, productId); })
            .get();
    }

    void setFault (const juce::String& json) const
    {
        const auto utf8 = json.toStdString();
        int httpStatus = 0;
        // Posts to the server's API port, not to the port that serves the covers. The body names
        // the path the fault applies to.
        auto stream = SvURL ("https://127.0.0.1:" + juce::String (server.apiPort()) + "/_control/fault")
                          .withPOSTData (juce::MemoryBlock (utf8.data(), utf8.size()))
                          .createInputStream (true, nullptr, nullptr,
                                              juce::String ("X-Control-Secret: ") + svapitest::controlSecret +
                                                  "\r\nContent-Type: application/json",
                                              10000, nullptr, &httpStatus);
        // A fault that was not accepted would leave the normal answer in place, and the test would
        // then examine the wrong situation.
        ASSERT_TRUE (stream != nullptr && httpStatus == 200) << json;
    }

    // The count runs over the whole test, so cases that check it use a path of their own.
    int requestsTo (const juce::String& path) const { return serverLog.countPath (path.toStdString()); }

    static juce::Array<juce::File> leftoverDownloadFiles()
    {
        // Looks at the top level only. An empty result after a download, good or failed, means its
        // temporary file was moved or deleted.
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .findChildFiles (juce::File::findFiles, false, "*.sonivault");
    }

    static void writeCachedCopy (const juce::File& file, double ageDays)
    {
        // The time is set last because writing the text would reset it to now. The text is
        // deliberately no image, so an untouched copy can be told from a downloaded cover.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("old copy");
        file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (ageDays));
    }

    /** A user-content file of the library, ready to be looked up by its uuid. */
    juce::Uuid addUserContentItem()
    {
        // Default construction generates a random uuid, so each call adds a new item.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, "Own.wav", false,
                                  CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
        return uuid;
    }

    DevServer server;
    // Destroyed before the server declared above it, which is why TearDown has to stop the server
    // and cannot leave that to its destructor.
    svtest::DevServerLog serverLog;
    svtest::TempFolder temporaryFolder;
    std::optional<std::string> previousTemporaryFolder;

    // Declared ahead of the API object that is built with it.
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    // Built in SetUp and released in TearDown, while the API object and the bus it was given are
    // still alive.
    std::unique_ptr<ProductInformationDatabase> database;

    // The library is handed this address when it is constructed, so the notifier has to come first
    // and go last.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    FixedUserContentImages userContentImages; // asked on the pool's threads, so it outlives the pool
    SvThreadPool pool{2};
    // Collects pointers to the members above; as the last member it is destroyed before any of
    // them.
    AppServices services;
};

// A productId of -1 or 0 means the item belongs to no product, which sends the cover lookup to
// user content.
ItemReference referenceTo (const juce::Uuid& uuid, int productId)
{
    ItemReference reference;
    reference.uuid = uuid;
    reference.productId = productId;
    return reference;
}

// Gives a text in either case, also for null, so a failed comparison prints what was found instead
// of crashing.
juce::String sourceOf (const juce::Component* component)
{
    auto* remote = dynamic_cast<const BackgroundLoadingRemoteImage*> (component);
    return remote != nullptr ? remote->getSourceUrl().toString (true) : "(not a remote image)";
}

// Compares the exact type, because a dynamic_cast to juce::Component would succeed for every cover
// class. Null is ruled out first, before it is dereferenced.
bool isPlainComponent (const juce::Component* component)
{
    return component != nullptr && typeid (*component) == typeid (juce::Component);
}
} // namespace

//==============================================================================
TEST_F (ProductImagesTest, ACoverIsDownloadedAgainOnlyWhenItsCopyIsFiveDaysOld)
{
    struct Case
    {
        const char* name;
        std::optional<double> copyAgeDays; // none: no copy in the cache
        bool downloads;
    };

    // The limit is inclusive. A copy stamped 5.0 days back is a trace older by the time it is
    // looked at, so it is renewed, while one of 4.9 days is still 2.4 hours short.
    const Case cases[] = {
        {"no copy", std::nullopt, true},
        {"a copy 4.9 days old", 4.9, false},
        {"a copy 5.0 days old", 5.0, true},
    };

    // A new id per case gives a new path, as in rule-1.png and rule-2.png, so neither cached files
    // nor request counts mix.
    int productId = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = "/images/products/rule-" + juce::String (productId) + ".png";
        putProduct (productId, imageAddress (path));
        const auto cacheFile = getCachedImageFileForUrl (SvURL (imageAddress (path)));

        if (c.copyAgeDays.has_value())
            writeCachedCopy (cacheFile, *c.copyAgeDays);

        // The same file is returned whether it was downloaded just now or found in the cache.
        EXPECT_EQ (fetchOffTheMessageThread (productId), cacheFile);
        EXPECT_EQ (requestsTo (path), c.downloads ? 1 : 0);

        // The stale text cannot be decoded as an image, so a valid image proves that the content
        // was replaced and not just its date.
        if (c.downloads)
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (cacheFile).isValid()) << "the copy is replaced";
        else
            EXPECT_EQ (cacheFile.loadFileAsString(), "old copy");

        ++productId;
    }

    EXPECT_EQ (fetchOffTheMessageThread (99), juce::File()) << "a product the catalogue lacks";
    EXPECT_TRUE (leftoverDownloadFiles().isEmpty());
}

TEST_F (ProductImagesTest, AFailedCoverDownloadLeavesNoFile)
{
    struct Case
    {
        const char* name;
        // A fragment of a JSON object; the loop puts the path in front and adds the braces.
        const char* fault; // the fault for the cover's path, as the stand-in takes it
        bool staleCopy;
    };

    const Case cases[] = {
        {"not found", R"("kind": "status", "status": 404)", false},
        {"server error", R"("kind": "status", "status": 500)", false},
        {"body cut short", R"("kind": "truncate", "bytes": 10)", false},
        {"connection dropped", R"("kind": "drop")", false},
        {"not found any more, over a stale copy", R"("kind": "status", "status": 404)", true},
    };

    int productId = 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = "/images/products/failing-" + juce::String (productId) + ".png";
        putProduct (productId, imageAddress (path));
        const auto cacheFile = getCachedImageFileForUrl (SvURL (imageAddress (path)));

        // Six days is past the limit, so a download is attempted although a copy exists.
        if (c.staleCopy)
            writeCachedCopy (cacheFile, 6.0);

        // Set before the fetch. For the first case the body reads {"path":
        // "/images/products/failing-20.png", "kind": "status", "status": 404}.
        setFault ("{\"path\": \"" + path + "\", " + c.fault + "}");

        EXPECT_EQ (fetchOffTheMessageThread (productId), juce::File());
        // One request and no more: a failure is not retried within the same call.
        EXPECT_EQ (requestsTo (path), 1);
        // Holds for the stale copy too: when the renewal fails, the old cover is removed and does
        // not serve as a fallback.
        EXPECT_FALSE (cacheFile.exists());
        ++productId;
    }

    // Only https is fetched: a cover address over plain http is never asked for.
    const auto plainPath = juce::String ("/images/products/plain.png");
    putProduct (productId, "http://127.0.0.1:" + juce::String (server.port()) + plainPath);
    EXPECT_EQ (fetchOffTheMessageThread (productId), juce::File());
    EXPECT_EQ (requestsTo (plainPath), 0);

    EXPECT_TRUE (leftoverDownloadFiles().isEmpty());
}

TEST_F (ProductImagesTest, AnImageLongerThanItsCapIsRefused)
{
    struct Case
    {
        const char* name;
        const char* fault; // empty: the normal answer, its length announced
    };

    // With an announced length the excess can be known before reading. A chunked answer carries no
    // length, so the cap has to be applied to the bytes as they arrive. Both cases share a path,
    // so the one without a fault runs first.
    const Case cases[] = {{"length announced", ""}, {"length found while reading", R"("kind": "chunked")"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String path = "/images/products/large.png";
        const auto target = temporaryFolder.get().getChildFile ("large.png");

        if (juce::String (c.fault).isNotEmpty())
            setFault ("{\"path\": \"" + path + "\", " + c.fault + "}");

        // Capturing by reference works because get() waits within the same statement, while the
        // locals are still in scope.
        const auto downloaded = std::async (std::launch::async,
                                            [&]
                                            {
                                                DownloadJob job (target, SvURL (imageAddress (path)));
                                                job.setMaxBytes (64); // far below the cover's size
                                                return job.download();
                                            })
                                    .get();

        // Refusal has to leave nothing under the target name, not even the first 64 bytes.
        EXPECT_FALSE (downloaded);
        EXPECT_FALSE (target.exists());
    }

    EXPECT_TRUE (leftoverDownloadFiles().isEmpty());
}

//==============================================================================
TEST_F (ProductImagesTest, ImagesShowTheLiveHostWhileTheStoredAddressIsFetched)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };

    const Case cases[] = {
        {"https://dev.example.com/c/1.jpg", "https://www.example.com/c/1.jpg"},
        {"https://dev.example.com/dev.1.jpg", "https://www.example.com/www.1.jpg"}, // every occurrence
        {"https://DEV.example.com/c/1.jpg", "https://DEV.example.com/c/1.jpg"},     // case counts
        {"https://www.example.com/c/1.jpg", "https://www.example.com/c/1.jpg"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ProductImages::toLiveAddress (c.stored), c.shown) << c.stored;
        EXPECT_EQ (ProductImages::toImageUrl (c.stored).toString (true), c.shown) << c.stored;
    }

    // An address that is not https gives an empty URL, which createImageComponent answers with its
    // placeholder.
    EXPECT_TRUE (ProductImages::toImageUrl ("http://www.example.com/c/1.jpg").isEmpty()) << "https only";

    // The stand-in serves any path, so a "dev." in the path tells which address was fetched.
    const juce::String storedPath = "/images/products/dev.shot.png",
                       livePath = "/images/products/www.shot.png";
    putProduct (5, imageAddress (storedPath), imageAddress ("/images/products/dev.shot-banner.png"));
    // Made after the row is written, since it is looked up in the catalogue by id.
    const ProductInfo product (5, *database);

    EXPECT_EQ (sourceOf (ProductImages::createCoverImage (product).get()), imageAddress (livePath));
    EXPECT_EQ (sourceOf (ProductImages::createCoverImage (product, 9).get()), imageAddress (livePath));
    EXPECT_EQ (sourceOf (ProductImages::createBannerImage (product).get()),
               imageAddress ("/images/products/www.shot-banner.png"));

    EXPECT_NE (fetchOffTheMessageThread (5), juce::File());
    EXPECT_EQ (requestsTo (storedPath), 1);

    // An empty address still gives a component, recognisable by its name, so a caller gets
    // something to lay out.
    auto missing = ProductImages::createImageComponent (*database, SvURL(), 3);
    EXPECT_TRUE (missing != nullptr && missing->getName() == "missing image");
}

TEST_F (ProductImagesTest, ACoverComponentIsKeptWhileItsAddressIsUnchanged)
{
    putProduct (7, imageAddress ("/images/products/7.png"));
    // This stored address differs from the one shown. Reuse has to compare the shown form, or
    // product 8 would get a new component on every call.
    putProduct (8, imageAddress ("/images/products/dev.8.png"));
    // Random and not in the library: with a product id in the reference, the uuid merely has to be
    // non-null.
    const juce::Uuid item;

    for (const int productId : {7, 8})
    {
        SCOPED_TRACE (productId);
        auto first = ProductImages::createCoverImageComponent (*database, services,
                                                               referenceTo (item, productId), 9, nullptr);
        ASSERT_NE (dynamic_cast<BackgroundLoadingRemoteImage*> (first.get()), nullptr);
        // Remembered as a raw pointer because the ownership is moved into the next call, which
        // either returns the same component or deletes it.
        auto* shown = first.get();

        auto again = ProductImages::createCoverImageComponent (
            *database, services, referenceTo (item, productId), 9, std::move (first));
        EXPECT_EQ (again.get(), shown) << "the same address keeps the component";
    }

    // A new address in the catalogue makes a new cover; the old one is deleted.
    auto cover =
        ProductImages::createCoverImageComponent (*database, services, referenceTo (item, 7), 9, nullptr);
    // A SafePointer turns null when its component is deleted, so the test can ask about the old
    // cover without touching freed memory.
    juce::Component::SafePointer<juce::Component> old (cover.get());
    putProduct (7, imageAddress ("/images/products/7-new.png"));
    cover = ProductImages::createCoverImageComponent (*database, services, referenceTo (item, 7), 9,
                                                      std::move (cover));
    EXPECT_EQ (sourceOf (cover.get()), imageAddress ("/images/products/7-new.png"));
    EXPECT_EQ (old.getComponent(), nullptr);

    // Another kind of component given back is replaced by a cover.
    cover = ProductImages::createCoverImageComponent (*database, services, referenceTo (item, 7), 9,
                                                      std::make_unique<juce::Component>());
    EXPECT_EQ (sourceOf (cover.get()), imageAddress ("/images/products/7-new.png"));

    // A reference without uuid names no item: the default cover, whatever its product.
    auto none = ProductImages::createCoverImageComponent (
        *database, services, referenceTo (juce::Uuid::null(), 7), 9, std::move (cover));
    // Product 7 has a valid cover at this point, so the missing uuid alone decides the outcome.
    EXPECT_NE (dynamic_cast<DefaultCoverImage*> (none.get()), nullptr);
}

TEST_F (ProductImagesTest, UserContentShowsItsOwnImageInAComponentThatIsReused)
{
    const auto uuid = addUserContentItem();
    const auto imageFile = temporaryFolder.get().getChildFile ("own cover.png");
    {
        // The enclosing block closes the stream before the path is handed out; otherwise a pool
        // thread could read a file not yet fully written.
        juce::Image image (juce::Image::RGB, 8, 8, true);
        juce::FileOutputStream out (imageFile);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    userContentImages.setFile (imageFile);

    auto cover =
        ProductImages::createCoverImageComponent (*database, services, referenceTo (uuid, -1), 9, nullptr);
    auto* userCover = dynamic_cast<ProductImages::BackgroundLoadingUserContentImage*> (cover.get());
    ASSERT_NE (userCover, nullptr);
    // Each starts at the opposite of the value expected, so a call that left them untouched would
    // fail both checks.
    bool takesClicks = true, childrenTakeClicks = false;
    userCover->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks) << "clicks go to the row or player beneath";
    EXPECT_TRUE (childrenTakeClicks);
    // The component exists at once but its image is looked up in the background, so messages must
    // be pumped until it appears.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return userCover->getImageComponent() != nullptr; }));
    EXPECT_NE (dynamic_cast<SvDrawableImage*> (userCover->getImageComponent()), nullptr);
    EXPECT_EQ (userCover->getImagePath(), imageFile.getFullPathName());

    // Given back, the component stays and only looks again: now the cache knows no image.
    userContentImages.setFile ({});
    // The reference now says 0 where it said -1 before. Both mean no product, so the component
    // still counts as the right kind and is kept.
    auto again = ProductImages::createCoverImageComponent (*database, services, referenceTo (uuid, 0), 9,
                                                           std::move (cover));
    EXPECT_EQ (again.get(), userCover);
    // The second look replaces the drawn image by the default cover inside the same outer
    // component.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return dynamic_cast<DefaultCoverImage*> (userCover->getImageComponent()) != nullptr; }));

    const auto item = CloudItem::forUuid (library, uuid);
    userContentImages.setFile (imageFile);
    // This call returns the file itself instead of a component, so there is nothing to wait for.
    EXPECT_EQ (ProductImages::fetchCoverImageForItem (*database, services, item), imageFile);

    // An item the library does not hold gets an empty component.
    auto unknown = ProductImages::createCoverImageComponent (*database, services,
                                                             referenceTo (juce::Uuid(), -1), 9, nullptr);
    // A new random uuid has no row in the library. The result is a bare component, neither null
    // nor the default cover.
    EXPECT_TRUE (isPlainComponent (unknown.get()));
}

TEST_F (ProductImagesTest, WithImagesDisabledEveryComponentIsEmptyButCoversStillDownload)
{
    const svtest::ScopedAppOption disabled ("disable_all_images", true);
    // A second catalogue is made because the fixture's was built before the option was set. Both
    // see the same stored rows: product 30 is written through the fixture's and read through this
    // one.
    ProductInformationDatabase withoutImages (api, bus);
    ASSERT_TRUE (withoutImages.areImagesDisabled());

    const juce::String path = "/images/products/disabled.png";
    putProduct (30, imageAddress (path), imageAddress (path));
    const ProductInfo product (30, withoutImages);
    const auto userItem = addUserContentItem();
    // The file is not created. Having a path on offer shows that the empty answers below come from
    // the option and not from a lack of images.
    userContentImages.setFile (temporaryFolder.get().getChildFile ("any.png"));

    EXPECT_TRUE (isPlainComponent (ProductImages::createCoverImage (product).get()));
    EXPECT_TRUE (isPlainComponent (ProductImages::createCoverImage (product, 9).get()));
    EXPECT_TRUE (isPlainComponent (ProductImages::createBannerImage (product).get()));
    EXPECT_TRUE (isPlainComponent (ProductImages::createImageComponent (withoutImages, SvURL(), 3).get()));

    // One reference for each route: a product, no item at all, and user content. With images
    // enabled they would lead to a remote cover, the default cover and the user's own image.
    for (const auto& reference :
         {referenceTo (juce::Uuid(), 30), referenceTo (juce::Uuid::null(), 30), referenceTo (userItem, -1)})
        EXPECT_TRUE (isPlainComponent (
            ProductImages::createCoverImageComponent (withoutImages, services, reference, 9, nullptr).get()));

    EXPECT_EQ (ProductImages::fetchCoverImageForItem (withoutImages, services,
                                                      CloudItem::forUuid (library, userItem)),
               juce::File());
    // The option governs what is shown, not the cached cover file, so the product's cover is still
    // requested and stored.
    EXPECT_NE (fetchOffTheMessageThread (30, &withoutImages), juce::File());
    EXPECT_EQ (requestsTo (path), 1);
}

//==============================================================================
TEST_F (ProductImagesTest, StoreRecordCovers)
{
    putProduct (40, imageAddress ("/images/products/40.png"));
    const auto imageLibrary = SvCollections::getImageLibraryFolder();

    // Builds a record that carries a collection uuid and an image text but no product id, so its
    // cover depends on that text alone.
    auto collection = [] (const juce::String& imageUrl)
    {
        AdvancedProductDatabase::Record record;
        record.collectionId = juce::Uuid();
        record.imageUrl = imageUrl;
        return record;
    };

    AdvancedProductDatabase::Record product;
    // Carries only an id; the address of its cover has to come from the catalogue row written
    // above.
    product.productId = 40;

    const auto web = imageAddress ("/images/collections/c1.png");
    EXPECT_EQ (sourceOf (ProductImages::createCoverImage (collection (web), *database).get()), web);
    EXPECT_EQ (sourceOf (ProductImages::createCoverImage (product, *database).get()),
               imageAddress ("/images/products/40.png"));

    // A cache name is exactly 64 lower-case hexadecimal digits. The loop at the end varies one
    // thing at a time: 32, 63 or 65 characters, upper case, and "../" plus the last 61 digits,
    // which has the right length and fails on its characters alone.
    const juce::String cacheName = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    auto kept = ProductImages::createCoverImage (collection (cacheName), *database);
    auto* drawable = dynamic_cast<SvDrawableImage*> (kept.get());
    ASSERT_NE (drawable, nullptr);
    // The name gains the .jpg suffix and is resolved inside the image library. The test does not
    // create the file, so the source is set without regard to whether it exists.
    EXPECT_EQ (drawable->getSource(), imageLibrary.getChildFile (cacheName + ".jpg"));

    // No image, or any text but a cache name (one that would leave the image library, a name of
    // another length or case): the default cover, nothing read.
    for (const auto& name : {juce::String(), juce::String ("../../secrets"), juce::String ("covers/name"),
                             juce::String (".."), cacheName.substring (32), cacheName.toUpperCase(),
                             cacheName.substring (1), cacheName + "0", "../" + cacheName.substring (3)})
        EXPECT_NE (dynamic_cast<DefaultCoverImage*> (
                       ProductImages::createCoverImage (collection (name), *database).get()),
                   nullptr)
            << name;
}
