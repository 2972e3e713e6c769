// The picture routes: a user-content item's own cover, a product's cover fetched from the
// stand-in, the images option, and images too large to decode.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_item_routes.h>

#include <database/sv_archive_database.h>
#include <network/sv_url.h>
#include <ui/sv_remote_image.h>
#include <usercontent/sv_user_content.h>

#include <filesystem>

namespace routestest
{
class ItemPictureTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        // A fatal assertion in the base SetUp only leaves that function, so this stops the code
        // below from using a half-built fixture.
        if (HasFatalFailure())
            return;

        // Must exist before addPictureRoutes runs, since that hands its raw pointer to the
        // handlers.
        userContent = std::make_unique<UserContent> (database, archive, *zel::getAppOptions(), nullptr, bus,
                                                     nullptr, nullptr);

        // The user's root folder holds its cover.
        item (items.userRoot).setAttribute ("_donorFile", userFiles.get().getFullPathName());
        // The width of 20 is what a test later recognises this cover by.
        writePng (userFiles / "sonivault.png", 20, 10);

        // coverCacheFile() derives the cache file from this same address, so the two must change
        // together.
        setCover (7, client.server.tokenBase() + "/images/products/cover7.png");
        addPictureRoutes ("/api/v1/item/*/image$", "/api/v1/item/*/imgpath$");
    }

    void TearDown() override
    {
        // The API goes first because its handlers still point at userContent, which in turn was
        // built on the base's database and bus.
        api.reset();
        userContent.reset();
        LocalApiRoutesFixture::TearDown();
    }

    void addPictureRoutes (const juce::String& image, const juce::String& imagePath)
    {
        auto services = browserServices();
        services.userContent = userContent.get();
        const auto routes = makeLocalApiRouteServices (services);
        addRoute (image, std::make_unique<GetItemProductPicture> (routes));
        addRoute (imagePath, std::make_unique<GetItemProductPictureFile> (routes));
    }

    // "insert or replace" lets a test call this for a product whether or not it is already listed.
    // An empty address makes a product without a cover.
    void setCover (int productId, const juce::String& address)
    {
        auto* insert = products->getDatabase().prepare (
            "insert or replace into PRODUCTS (id, title, coverImageUrl, enabled) values (?, ?, ?, 1)");
        StatementResetter resetter (insert);
        insert->bindInt (1, productId);
        insert->bindText (2, "Pack " + juce::String (productId));
        insert->bindText (3, address);

        // An insert yields no rows, so the body is empty. The loop ends on completion as well as
        // on a failed step, and only the check after it tells the two apart.
        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    static void writePng (const juce::File& file, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        // JUCE's FileOutputStream appends to an existing file, so without this a second picture
        // would land behind the first and readers would still see the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    localapitest::Answer image (const juce::Uuid& uuid)
    {
        return get ("/api/v1/item/" + uuid.toDashedString() + "/image");
    }

    localapitest::Answer imagePath (const juce::Uuid& uuid)
    {
        return get ("/api/v1/item/" + uuid.toDashedString() + "/imgpath");
    }

    static juce::Image decoded (const localapitest::Answer& answer)
    {
        // Kept in a local because loadFrom reads through a pointer into it. Bytes that are no
        // picture give an invalid image of width 0.
        const auto body = answer.body();
        return juce::ImageFileFormat::loadFrom (body.data(), body.size());
    }

    juce::File coverCacheFile() const
    {
        return getCachedImageFileForUrl (SvURL (client.server.tokenBase() + "/images/products/cover7.png"));
    }

    // The path route gives this one text for different causes, where the image route often names
    // the cause.
    static constexpr const char* noImage =
        "No Image For Item, it may be user content without an image or default image specified.";

    // The order matters: members are destroyed in reverse, so the archive database closes before
    // the folder that holds its file goes.
    svtest::TempFolder archiveFolder;
    ArchiveDatabase archive{archiveFolder / "archive.db"};
    std::unique_ptr<UserContent> userContent;
};

TEST_F (ItemPictureTest, UserContentShowsItsOwnCoverAndProductItemsTheirProducts)
{
    auto answer = image (items.userSample);
    ASSERT_EQ (answer.status(), 200) << answer.raw.substr (0, 300);
    EXPECT_TRUE (answer.head().contains ("image/png")) << answer.head();
    EXPECT_EQ (decoded (answer).getWidth(), 20);

    answer = image (items.storeSample);
    ASSERT_EQ (answer.status(), 200) << answer.raw.substr (0, 300);
    ASSERT_TRUE (coverCacheFile().existsAsFile()) << "the stand-in's cover, fetched and kept";
    EXPECT_EQ (decoded (answer).getBounds(), juce::ImageFileFormat::loadFrom (coverCacheFile()).getBounds());
    // Two undecodable images would both have empty bounds and compare equal above, so this proves
    // that there was a real picture.
    EXPECT_GT (decoded (answer).getWidth(), 0);

    EXPECT_EQ (
        json (imagePath (items.userSample)),
        nlohmann::json ({{"filepath", (userFiles / "sonivault.png").getFullPathName().toStdString()}}));
    EXPECT_EQ (json (imagePath (items.storeSample)),
               nlohmann::json ({{"filepath", coverCacheFile().getFullPathName().toStdString()}}));
}

TEST_F (ItemPictureTest, ItemsWithoutAPictureAnswerWhyAndAMissingProductIsReported)
{
    // The offline root has no picture of its own.
    auto answer = image (items.offlineSample);
    EXPECT_EQ (answer.status(), 404);
    EXPECT_EQ (text (answer), "No Image For User content Item.");
    EXPECT_EQ (imagePath (items.offlineSample).status(), 404);

    // A product without cover address.
    item (items.pack).setAttribute ("product_id", "8");
    // The item itself is untouched: it reaches product 8 through its pack, whose attribute was
    // just changed.
    setCover (8, {});
    answer = image (items.storeSample);
    EXPECT_EQ (answer.status(), 404);
    EXPECT_EQ (text (answer), "Item is part of a product (pack). But there is no Image for product: 8");
    EXPECT_EQ (text (imagePath (items.storeSample)), noImage);

    // Neither user content nor in a product: a usage event of criticality 2 (a warning) with each
    // answer.
    answer = image (items.looseSynced);
    // The same item gets 500 from the image route but 404 from the path route.
    EXPECT_EQ (answer.status(), 500);
    EXPECT_EQ (text (answer), "Non user content item does not resolve to a product ID.");
    answer = imagePath (items.looseSynced);
    EXPECT_EQ (answer.status(), 404);
    EXPECT_EQ (text (answer), noImage);

    for (auto* event :
         {"Non user content item does not resolve to a product ID.",
          "local api request for a valid CloudItem, that is not user content does not resolve to a "
          "product ID"})
    {
        const auto lines = usageLogLinesWith (event);
        // Fatal, because the next line reads the first element.
        ASSERT_FALSE (lines.empty()) << event;
        EXPECT_NE (lines[0].find ("criticality=WARNING;;"), std::string::npos) << lines[0];
    }
}

TEST_F (ItemPictureTest, OnlyThePathRouteHonoursTheImagesOption)
{
    // Asked while images are still on, as the baseline for the comparison below.
    EXPECT_EQ (image (items.storeSample).status(), 200);

    svtest::ScopedAppOption off{SettingsKeys::disable_all_images, true};
    // The old API is dropped before the products database is replaced beneath it. The new one
    // starts without these routes and needs a token of its own.
    api.reset();
    products = std::make_unique<ProductInformationDatabase> (*client.api, bus);
    startApi();
    token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
    addPictureRoutes ("/api/v1/item/*/image$", "/api/v1/item/*/imgpath$");

    for (auto uuid : {items.storeSample, items.userSample})
    {
        EXPECT_EQ (image (uuid).status(), 200);
        const auto answer = imagePath (uuid);
        EXPECT_EQ (answer.status(), 404);
        EXPECT_EQ (text (answer), noImage);
    }
}

TEST_F (ItemPictureTest, ImagesBeyondTheLimitsAreNotDecoded)
{
    const auto cover = userFiles / "sonivault.png";

    // Each case overwrites the same cover and asks again, so the answer has to follow the file on
    // disk. The side limit is inclusive: a side of exactly maxImageSide passes and one pixel more
    // is refused, in either direction.
    const struct
    {
        const char* name;
        std::function<void()> write;
        int status;
    } cases[] = {
        {"at the side limit", [&] { writePng (cover, GetItemProductPicture::maxImageSide, 1); }, 200},
        {"too wide", [&] { writePng (cover, GetItemProductPicture::maxImageSide + 1, 1); }, 404},
        {"too tall", [&] { writePng (cover, 1, GetItemProductPicture::maxImageSide + 1); }, 404},
        {"too large a file",
         [&]
         {
             // The start of the file remains a valid 4 by 4 picture, so only the size, one byte
             // over the limit, can cause the refusal.
             writePng (cover, 4, 4);
             std::filesystem::resize_file (cover.getFullPathName().toStdString(),
                                           (std::uintmax_t)GetItemProductPicture::maxImageFileBytes + 1);
         },
         404},
        {"no image at all", [&] { cover.replaceWithText ("not a picture"); }, 404},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.write();
        const auto answer = image (items.userSample);
        EXPECT_EQ (answer.status(), c.status) << answer.raw.substr (0, 200);

        if (c.status == 404)
        {
            EXPECT_EQ (text (answer), noImage);
        }
    }

    // A cached product cover is held to the same limits.
    ASSERT_EQ (image (items.storeSample).status(), 200);
    // The request before this has put the cover into the cache. Replacing that file shows that the
    // limits apply to cached files too, not just to fresh downloads.
    writePng (coverCacheFile(), 1, GetItemProductPicture::maxImageSide + 1);
    EXPECT_EQ (image (items.storeSample).status(), 404);
}
} // namespace routestest
