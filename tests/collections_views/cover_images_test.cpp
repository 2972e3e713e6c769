// The automatic cover of a collection: which pack covers land in which quadrant, what counts as
// a missing cover (an oversized one too), and what is stored — never an empty picture, so that
// the row keeps the cover it has.

#include <collections/collections_test_store.h>
#include <common/sv_test_support.h>

#include <collections/sv_collection_image_library.h>
#include <collections_views/sv_cover_images.h>
#include <collections_views/sv_picture_header.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <map>

namespace autocovertest
{
namespace
{
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff), yellow (0xffffff00),
    black (0xff000000), white (0xffffffff);

// The picture has an alpha channel, which lets the composition test tell that the composed cover
// is converted to plain RGB.
juce::Image solid (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** The colour at the centre of each quadrant of a 2s × 2s picture: TL, TR, BL, BR. */
std::vector<juce::Colour> quadrantCentres (const juce::Image& image)
{
    // The side comes from the width alone, so the picture must be square. For 16 × 16, s is 8 and
    // the points are (4, 4), (12, 4), (4, 12) and (12, 12).
    const auto s = image.getWidth() / 2;
    return {image.getPixelAt (s / 2, s / 2), image.getPixelAt (s + s / 2, s / 2),
            image.getPixelAt (s / 2, s + s / 2), image.getPixelAt (s + s / 2, s + s / 2)};
}

/** Near enough for a picture that went through JPEG. */
bool isNear (juce::Colour a, juce::Colour b)
{
    // JPEG shifts the channels slightly, so each may be off by up to 39. The test colours differ
    // from one another by 255 in at least one channel, so the tolerance cannot confuse two of
    // them.
    return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40 &&
           std::abs (a.getBlue() - b.getBlue()) < 40;
}

// Comparing texts makes a failed check print readable colours. The alpha value is left out, so two
// colours that differ only in opacity would count as equal.
juce::String describe (const std::vector<juce::Colour>& colours)
{
    juce::StringArray texts;

    for (const auto& c : colours)
        texts.add (c.toDisplayString (false));

    return texts.joinIntoString (" ");
}

juce::File writePicture (const juce::File& file, const juce::Image& image)
{
    // A FileOutputStream opened on an existing file appends to it, so an old picture has to go
    // first or its bytes would stay in front of the new ones.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());

    // The extension chooses the format, and everything other than "jpg" is written as PNG. The
    // stream flushes when it is destroyed on return, so the file is complete only once this
    // function has ended.
    if (file.hasFileExtension ("jpg"))
        EXPECT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, out));
    else
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    return file;
}

juce::StringArray filesIn (const juce::File& folder)
{
    // The tests compare listings taken before and after a call. Sorting makes them equal unless a
    // name was added or removed; a file rewritten under the same name would not be noticed.
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}
} // namespace

//==============================================================================
TEST (CollectionCoverCompositionTest, PacksFillTheQuadrantsByTheirNumber)
{
    // There are five covers here, and each case takes as many from the front as it has packs.
    const std::vector<juce::Image> four{solid (red, 8, 8), solid (green, 8, 8), solid (blue, 8, 8),
                                        solid (yellow, 8, 8), solid (white, 8, 8)};
    // Free quadrants are filled by repeating covers: two packs are laid out along the diagonals,
    // and with three the first returns at the bottom right.
    const struct
    {
        size_t packs;
        std::vector<juce::Colour> expected; // TL, TR, BL, BR
    } cases[] = {
        {2, {red, green, green, red}},
        {3, {red, green, blue, red}},
        {4, {red, green, blue, yellow}},
        {5, {red, green, blue, yellow}}, // a fifth pack, last in the database's order, is not drawn
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.packs);
        const auto composed =
            CollectionCovers::compose (std::vector<juce::Image> (four.begin(), four.begin() + (long)c.packs));

        ASSERT_TRUE (composed.isValid());
        EXPECT_EQ (composed.getFormat(), juce::Image::RGB);
        // Each quadrant is as wide as the first cover, so covers of 8 pixels give a picture of 16
        // × 16.
        EXPECT_EQ (composed.getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
        EXPECT_EQ (describe (quadrantCentres (composed)), describe (c.expected));
    }
}

TEST (CollectionCoverCompositionTest, MissingCoversLeaveTheirQuadrantsBlackAndAnEmptyFirstGivesNothing)
{
    // Covers are drawn unscaled: a smaller one covers only its corner, the rest stays black.
    const auto composed = CollectionCovers::compose ({solid (red, 8, 8), juce::Image(), solid (blue, 4, 4)});
    ASSERT_TRUE (composed.isValid());
    // Three entries count as three packs even though one is missing, so red returns at the bottom
    // right. The blue cover fills x 0 to 3 and y 8 to 11; the centre of its quadrant, (4, 12),
    // lies just outside it and reads black.
    EXPECT_EQ (describe (quadrantCentres (composed)), describe ({red, black, black, red}));
    EXPECT_EQ (composed.getPixelAt (1, 9), blue);
    EXPECT_EQ (composed.getPixelAt (6, 14), black);

    // The size follows the first cover's width, whatever the others are.
    EXPECT_EQ (CollectionCovers::compose ({solid (red, 6, 3), solid (green, 20, 20)}).getBounds(),
               juce::Rectangle<int> (0, 0, 12, 12));

    // The first cover sets the size, so without it there is no picture, even when a later pack has
    // a cover.
    EXPECT_FALSE (CollectionCovers::compose ({juce::Image(), solid (green, 8, 8)}).isValid());
    EXPECT_FALSE (CollectionCovers::compose ({}).isValid());
}

// The size a picture's header gives, read before anything is decoded; a file cut off before the
// bytes of its size has none (the missing bytes would read as zeros).
TEST (PictureHeaderTest, GivesTheSizeOnlyWhenTheHeaderHoldsIt)
{
    const std::vector<juce::uint8> png{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13,
                                       'I',  'H', 'D', 'R', 0,    0,    0,    0x40, 0, 0, 2, 0x10};
    const std::vector<juce::uint8> gif{'G', 'I', 'F', '8', '9', 'a', 0x40, 0, 0x10, 2};

    // The expected height of 528 does not fit into one byte, so a reader that used a single byte
    // or took the bytes in the wrong order would give another number.
    const struct
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        std::optional<juce::Point<int>> size;
    } cases[] = {
        {"PNG", png, juce::Point<int> (64, 528)},
        {"PNG without the last byte of its height", {png.begin(), png.end() - 1}, std::nullopt},
        {"PNG without its height", {png.begin(), png.end() - 4}, std::nullopt},
        {"GIF", gif, juce::Point<int> (64, 528)},
        {"GIF without the last byte of its height", {gif.begin(), gif.end() - 1}, std::nullopt},
    };

    for (const auto& c : cases)
    {
        // The stream does not copy the bytes (the false), so it reads straight from the case,
        // which outlives it.
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ (readPictureSize (in), c.size) << c.name;
    }
}

TEST (CollectionCoverCompositionTest, ACoverLargerThanTheLimitEitherWayCountsAsMissing)
{
    svtest::TempFolder folder;
    constexpr auto limit = CollectionCovers::maxCoverSide;

    // A PNG header that claims a picture of 100000 × 100000 pixels, and nothing after it.
    juce::MemoryOutputStream claim;
    const juce::uint8 header[] = {0x89, 'P',  'N',  'G',  0x0d, 0x0a, 0x1a, 0x0a, 0,    0,
                                  0,    13,   'I',  'H',  'D',  'R',  0,    0x01, 0x86, 0xa0,
                                  0,    0x01, 0x86, 0xa0, 8,    2,    0,    0,    0};
    claim.write (header, sizeof (header));
    (folder / "claims-huge.png").replaceWithData (claim.getData(), claim.getDataSize());
    (folder / "notes.png").replaceWithText ("not a picture");

    // The limit itself is still allowed and one pixel more is not, checked once for the width and
    // once for the height. The other side is kept at one or two pixels so that the files stay
    // small.
    const struct
    {
        juce::String file;
        juce::Image image; // written to the file first when valid
        bool usable;
    } cases[] = {
        {"small.png", solid (red, 8, 6), true},
        {"small.jpg", solid (red, 8, 6), true},
        {"at-the-limit.png", solid (red, limit, 1), true},
        {"too-wide.png", solid (red, limit + 1, 1), false},
        {"too-tall.jpg", solid (red, 2, limit + 1), false},
        {"claims-huge.png", {}, false},
        {"notes.png", {}, false},
        {"missing.png", {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);

        // A case without an image uses what is already in the folder: two of those files were
        // written above, and "missing.png" never is.
        if (c.image.isValid())
            writePicture (folder / c.file, c.image);

        const auto loaded = CollectionCovers::loadCover (folder / c.file);
        EXPECT_EQ (loaded.isValid(), c.usable);

        if (c.usable)
        {
            // A usable cover comes back unscaled. Only the size is compared, because the JPEG case
            // need not keep its exact colours.
            EXPECT_EQ (loaded.getBounds(), c.image.getBounds());
        }
    }

    EXPECT_FALSE (CollectionCovers::loadCover (juce::File()).isValid());
}

//==============================================================================
/** A collection store with one owned collection whose items come from the packs a test names. */
class AutomaticCoverTest : public ::testing::Test
{
protected:
    // The collection's row has to be in the store before a test leases the collection's database
    // to add items.
    void SetUp() override { store.putRow (collection, "Drums", 0); }

    /** Adds one item of each pack, in the given order, to the collection's database. */
    void addItemsOfPacks (const std::vector<int>& products)
    {
        // The lease lasts only until this function returns, so the tests do not hold one while a
        // cover is being made.
        SvCollections::CollectionDatabaseLease lease (store.get(), collection);
        auto* database = lease.getDatabase();
        // A fatal assertion leaves only this helper; the calling test carries on, which is why
        // tests check the number of packs themselves where it matters.
        ASSERT_NE (database, nullptr);

        for (const auto product : products)
        {
            // Each pass makes a new random id, so a pack number given twice yields two separate
            // items of the same pack.
            const juce::Uuid item;
            svtest::insertLibraryRow (database->getDb(), item, SpecialUuids::rootItem,
                                      "from " + juce::String (product) + ".wav", false);
            const auto rowId = CloudItem::forUuid (*database, item).getRowId();
            ASSERT_TRUE (database->setAttributeValue (rowId, DatabaseIds::productId, product));
        }
    }

    /** The packs in the order the collection's database lists them. */
    std::vector<int> packsInDatabaseOrder()
    {
        // Tests ask for this order instead of assuming one, and get each pack once however many
        // items it has. The returned vector is their own and stays valid after the lease ends.
        SvCollections::CollectionDatabaseLease lease (store.get(), collection);
        return lease.getDatabase()->getDistinctAttributeValues();
    }

    /** Covers of the given colours (8 × 8 unless given) written as PNG files; other packs have none. */
    CollectionCovers::CoverFetcher coversOf (std::map<int, juce::Image> images)
    {
        for (const auto& [product, image] : images)
            if (image.isValid())
                writePicture (folder / (juce::String (product) + ".png"), image);

        // The fetcher keeps its own copy of the map but also uses this fixture's folder and
        // fetched list, so it must not outlive the test.
        return [this, images] (int product)
        {
            // Noted before the lookup, so packs without a cover are recorded too. The list is
            // never cleared and keeps growing over several calls within one test.
            fetched.push_back (product);
            return images.count (product) != 0 && images.at (product).isValid()
                       ? folder / (juce::String (product) + ".png")
                       : juce::File();
        };
    }

    juce::Image storedImage (const juce::String& name)
    {
        return juce::ImageFileFormat::loadFrom (store.get().getImageLibrary().getImageFile (name));
    }

    juce::StringArray libraryFiles() { return filesIn (SvCollections::getImageLibraryFolder()); }

    svtest::CollectionsTestStore store;
    svtest::TempFolder folder;
    // Default construction makes a random id, so every test works on a collection of its own.
    const juce::Uuid collection;
    std::vector<int> fetched;
};

TEST_F (AutomaticCoverTest, TwoOrMorePacksAreComposedInTheDatabasesOrderAndStored)
{
    // Six items but five packs, since 7 occurs twice.
    addItemsOfPacks ({31, 7, 12, 7, 40, 5});
    const auto order = packsInDatabaseOrder();
    ASSERT_EQ (order.size(), 5u);

    const juce::Colour colours[] = {red, green, blue, yellow, white};
    std::map<int, juce::Image> covers;

    // Colours go by position in the database's order, not by pack number, so the expected
    // quadrants hold whatever that order turns out to be.
    for (size_t i = 0; i < order.size(); ++i)
        covers[order[i]] = solid (colours[i], 8, 8);

    const auto name = CollectionCovers::makeAndStore (store.get(), collection, coversOf (covers));

    EXPECT_TRUE (SvCollectionImageLibrary::isCacheName (name)) << name;
    // This has to be checked before the cover is made a second time below, because that call adds
    // to the list again.
    EXPECT_EQ (fetched, order); // every pack's cover, before the four are picked

    const auto stored = storedImage (name);
    ASSERT_EQ (stored.getBounds(), juce::Rectangle<int> (0, 0, 16, 16));
    const auto centres = quadrantCentres (stored);
    const juce::Colour expected[] = {red, green, blue, yellow};

    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (isNear (centres[i], expected[i])) << describe (centres);

    // The same cover made again is the same file.
    EXPECT_EQ (CollectionCovers::makeAndStore (store.get(), collection, coversOf (covers)), name);
}

TEST_F (AutomaticCoverTest, NothingIsStoredWhenTheCoverWouldBeEmpty)
{
    addItemsOfPacks ({3, 9});
    const auto order = packsInDatabaseOrder();
    ASSERT_EQ (order.size(), 2u);
    const auto before = libraryFiles();

    const struct
    {
        const char* what;
        std::map<int, juce::Image> covers;
    } cases[] = {
        {"the first pack has no cover", {{order[1], solid (green, 8, 8)}}},
        {"the first pack's cover is too large",
         {{order[0], solid (red, CollectionCovers::maxCoverSide + 1, 2)}, {order[1], solid (green, 8, 8)}}},
        {"no pack has a cover", {}},
    };

    // Cover files from an earlier case stay in the folder, but the fetcher answers from the
    // current case's map, so they cannot leak into a later one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CollectionCovers::makeAndStore (store.get(), collection, coversOf (c.covers)), "");
        EXPECT_EQ (libraryFiles(), before);
    }
}

TEST_F (AutomaticCoverTest, OnePackGivesItsCoverUnchanged)
{
    // Two items of the same pack count as one pack, so nothing is composed.
    addItemsOfPacks ({21, 21});
    const auto name =
        CollectionCovers::makeAndStore (store.get(), collection, coversOf ({{21, solid (blue, 10, 6)}}));

    const auto stored = storedImage (name);
    // A composition would have been square, 20 × 20 for a cover this wide; 10 × 6 shows that the
    // cover was stored as it is.
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (0, 0, 10, 6));
    EXPECT_TRUE (isNear (stored.getPixelAt (5, 3), blue));
    EXPECT_EQ (fetched, std::vector<int>{21});
}

TEST_F (AutomaticCoverTest, AnEmptyCollectionGetsTheShippedPictureAndNothingWithoutIt)
{
    // This is the place the application itself reads the picture from, so the test deletes its
    // copy again at the end and later tests start without it.
    const auto asset = zel::getAssetFile ("collections", "empty_collection_cover_v2.png");
    const auto before = libraryFiles();

    // Without the asset the picture is empty, so nothing is stored.
    asset.deleteFile();
    EXPECT_EQ (CollectionCovers::makeAndStore (store.get(), collection, coversOf ({})), "");
    EXPECT_EQ (libraryFiles(), before);

    // The folder may not exist yet, and the copy below needs it.
    ASSERT_TRUE (asset.getParentDirectory().createDirectory());
    ASSERT_TRUE (svtest::getRepositoryAssetsFolder()
                     .getChildFile ("collections/empty_collection_cover_v2.png")
                     .copyFileTo (asset));

    const auto name = CollectionCovers::makeAndStore (store.get(), collection, coversOf ({}));
    EXPECT_TRUE (SvCollectionImageLibrary::isCacheName (name)) << name;
    // The size is read from the asset rather than written here, so the check still holds if the
    // shipped picture is replaced by one of another size.
    EXPECT_EQ (storedImage (name).getBounds(), juce::ImageFileFormat::loadFrom (asset).getBounds());
    EXPECT_TRUE (fetched.empty());
    asset.deleteFile();
}

TEST_F (AutomaticCoverTest, AGoneOrDeletedCollectionGetsNoCover)
{
    addItemsOfPacks ({4});
    const auto fetcher = coversOf ({{4, solid (red, 8, 8)}});

    // A default-constructed Uuid is random rather than null, so this is a well-formed id for which
    // the store has no row.
    EXPECT_EQ (CollectionCovers::makeAndStore (store.get(), juce::Uuid(), fetcher), "");

    // Putting the row again under the same id changes its state, while the item of pack 4 added
    // above was not removed by the test. The empty result therefore comes from the row, not from a
    // lack of packs.
    store.putRow (collection, "Drums", 0, true, true);
    EXPECT_EQ (CollectionCovers::makeAndStore (store.get(), collection, fetcher), "");
    // Both refusals come before any pack's cover is asked for.
    EXPECT_TRUE (fetched.empty());
}

} // namespace autocovertest
