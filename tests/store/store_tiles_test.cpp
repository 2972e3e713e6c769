// The store's tiles and their parts: the boxes of every tile kind at the sizes of its examples
// (and at sizes too small for any of them), the text fitted into a few lines with an ellipsis,
// the hover colours and zoom, the order of a collection tile's teardown, and where each click
// leads, as recorded from the message bus and the usage log.

#include <browser/sv_custom_url_handler.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <store/sv_banner_tiles.h>
#include <store/sv_store_text.h>
#include <store/sv_store_tiles.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_mouse_over_zoomer.h>
#include <ui/sv_remote_image.h>

#include <gtest/gtest.h>

namespace storetilestest
{
using R = juce::Rectangle<int>;

// One product item with its fields filled, shared by the tests of the pack tiles. The three links
// differ on purpose: a click that follows the wrong one shows up as a different string in the
// followed list. The image links point to port 1 of the local machine, so a load that starts does
// not leave it.
SvPageLinkableItem packItem()
{
    SvPageLinkableItem item;
    item.productId = 101;
    item.title = "Dusty Tape Drums";
    item.subtitle = "Harbour Lane Audio";
    item.link = "sonivault://product/101";
    item.secondaryLink = "sonivault://page/label/7";
    item.demoLink = "https://cdn.example.com/demo/101.mp3";
    item.coverImage = "https://127.0.0.1:1/images/products/101.png";
    item.coverImageBig = "https://127.0.0.1:1/images/products/101-big.png";
    item.bannerImage = "https://127.0.0.1:1/images/products/101-banner.png";
    return item;
}

// The collection counterpart of packItem. Its subtitle carries tags, an HTML entity and two
// sentences, so the tiles built from it have markup to strip and a sentence to cut. It sets no
// link; the click test expects the address to be made from collectionId.
SvPageLinkableItem collectionItem()
{
    SvPageLinkableItem item;
    item.collectionId = juce::Uuid ("5e7c0a11-0000-4000-8000-00000000002a");
    item.title = "Late Night Techno Selects";
    item.author = "mira_beats";
    item.subtitle = "<p>Hand-picked <b>Techno</b> sounds. Tempo range 80&ndash;140 BPM.</p>";
    item.coverImage = "https://127.0.0.1:1/api/collections/x/image.jpg";
    item.authorImage = "https://127.0.0.1:1/api/collection_authors/mira_beats/picture.png";
    return item;
}

/** Every component of the tile, recursively, with a negative width or height. */
juce::StringArray negativeBoxesIn (const juce::Component& component)
{
    // The result is empty when no box is negative, so callers compare it with an empty StringArray
    // and a failure prints the name and bounds of the parts at fault. The component itself is
    // checked before its children.
    juce::StringArray found;

    if (component.getWidth() < 0 || component.getHeight() < 0)
        found.add (component.getName() + " " + component.getBounds().toString());

    for (auto* child : component.getChildren())
        found.addArray (negativeBoxesIn (*child));

    return found;
}
} // namespace storetilestest

using storetilestest::collectionItem;
using storetilestest::negativeBoxesIn;
using storetilestest::packItem;
using storetilestest::R;

//==============================================================================
TEST (StoreTileFactories, MakeTheirKindOfTileAtTheirSizeAndSpacing)
{
    // AppServices stays as constructed here and in the other tests outside the StoreTileClicks
    // fixture: they build, lay out and paint tiles but click nothing, so they set no message bus.
    const AppServices services;
    CarouselTileFactory plain;
    ProductCoverTileFactory covers (services);
    ProductMainBannerTileFactory mainBanners (services);
    ProductMiniBannerTileFactory miniBanners (services);
    DescriptiveCollectionTileFactory cards (services);

    struct Case
    {
        const char* name;
        CarouselTileFactory* factory;
        // Two-number initialisers such as {238, 305} make a rectangle at 0, 0, so comparing it
        // with getBounds also checks that a new tile has not been moved from the origin.
        R size;
        int gap;
        // Tells the kind by dynamic_cast, which gives null for a tile of another type and also
        // accepts a subclass of the expected one.
        std::function<bool (juce::Component*)> isItsKind;
    };

    const Case cases[] = {
        {"plain",
         &plain,
         {180, 200},
         5,
         [] (juce::Component* c) { return dynamic_cast<SimpleTile*> (c) != nullptr; }},
        {"covers",
         &covers,
         {238, 305},
         16,
         [] (juce::Component* c) { return dynamic_cast<CoverTile*> (c) != nullptr; }},
        {"main banners",
         &mainBanners,
         {494, 310},
         16,
         [] (juce::Component* c) { return dynamic_cast<ProductMainBannerTile*> (c) != nullptr; }},
        {"mini banners",
         &miniBanners,
         {300, 160},
         16,
         [] (juce::Component* c) { return dynamic_cast<MiniBannerTile*> (c) != nullptr; }},
        {"collection cards",
         &cards,
         {260, 310},
         16,
         [] (juce::Component* c) { return dynamic_cast<DescriptiveCollectionTile*> (c) != nullptr; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The collection card factory gets a collection item, the others a pack, so the tile under
        // test has the data of its kind.
        auto tile = c.factory->createTile (c.factory == &cards ? collectionItem() : packItem());
        // An assertion rather than an expectation, because the checks below dereference the tile.
        ASSERT_NE (tile, nullptr);
        EXPECT_TRUE (c.isItsKind (tile.get()));
        EXPECT_EQ (tile->getBounds(), c.size);
        EXPECT_EQ (c.factory->getTileHeight(), c.size.getHeight());
        EXPECT_EQ (c.factory->getTileGap(), c.gap);
    }

    // A large cover spans two rows and their gap, and is a gap plus 280 wide.
    EXPECT_EQ (covers.createLargeTile (packItem())->getBounds(), R (296, 626));
}

TEST (StoreTiles, EachTileKindsBoxesAtTheSizesOfItsExamples)
{
    const AppServices services;

    {
        SCOPED_TRACE ("plain tile: a 20-pixel strip above the image, in the outline");
        SimpleTile tile (packItem());
        tile.setSize (180, 200);
        // The outline leaves one pixel free on each side: 180 x 200 becomes 178 x 198 at 1, 1. The
        // image lies one pixel further in and below the strip, so its top is 2 + 20 = 22 and its
        // height 200 - 22 - 2 = 176.
        EXPECT_EQ (tile.getOutline(), R (1, 1, 178, 198));
        EXPECT_EQ (tile.getImage().getBounds(), R (2, 22, 176, 176));
        // Two pixels off the top and bottom leave 6 of the 10, and the strip takes those 6 instead
        // of its 20. The image therefore starts at 2 + 6 = 8 with height 0, not at 22 with a
        // negative height.
        tile.setSize (180, 10); // lower than the strip: the image gets nothing
        EXPECT_EQ (tile.getImage().getBounds(), R (2, 8, 176, 0));
    }

    struct CoverCase
    {
        // The overlay is given in the tile's coordinates, as are the other three boxes; the image
        // inside the overlay is checked separately against the overlay's size.
        R size, overlay, demo, title, label;
    };

    // At 238 x 305 the image is a 238 square, the title starts 5 below it at 243 with height 14,
    // and the label 5 below that, at 262. The buttons sit at (238 - 117) / 2 = 60 and (238 - 65) /
    // 2 = 86, rounded down. In the 100-wide tile they shrink to 70 x 39, which is 0.7 of the width
    // in the same proportions, and the title gets the 5 pixels left between 105 and 110.
    const CoverCase coverCases[] = {
        // a cover more than 167 wide carries 117 x 65 demo buttons, centred on it
        {{238, 305}, {0, 0, 238, 238}, {60, 86, 117, 65}, {0, 243, 238, 14}, {0, 262, 238, 12}},
        {{296, 626}, {0, 0, 296, 296}, {89, 115, 117, 65}, {0, 301, 296, 14}, {0, 320, 296, 12}},
        // wider than high: the whole tile is the image, the lines get nothing
        {{300, 200}, {0, 0, 300, 200}, {91, 67, 117, 65}, {0, 200, 300, 0}, {0, 200, 300, 0}},
        // room for the title only in part
        {{100, 110}, {0, 0, 100, 100}, {15, 30, 70, 39}, {0, 105, 100, 5}, {0, 110, 100, 0}},
    };

    for (const auto& c : coverCases)
    {
        SCOPED_TRACE ("cover tile " + c.size.toString());
        CoverTile tile (services, packItem());
        tile.setSize (c.size.getWidth(), c.size.getHeight());
        EXPECT_EQ (tile.getOverlay().getBounds(), c.overlay);
        // The image fills the overlay, and as its bounds are relative to the overlay they start at
        // 0, 0 wherever the overlay lies in the tile.
        EXPECT_EQ (tile.getOverlay().getImage()->getBounds(),
                   R (c.overlay.getWidth(), c.overlay.getHeight()));
        EXPECT_EQ (tile.getDemoButtons().getBounds(), c.demo);
        EXPECT_EQ (tile.getTitle().getBounds(), c.title);
        EXPECT_EQ (tile.getLabel().getBounds(), c.label);
    }

    {
        SCOPED_TRACE ("main banner: 494 x 247 image; the 0.7 rule limits the buttons by the height");
        ProductMainBannerTile tile (services, packItem());
        tile.setSize (494, 310);
        EXPECT_EQ (tile.getOverlay().getBounds(), R (0, 0, 494, 247));
        // Centred on the image, not on the tile: (494 - 106) / 2 = 194 across and (247 - 59) / 2 =
        // 94 down. Centring on the full height of 310 would put them at 125.
        EXPECT_EQ (tile.getDemoButtons().getBounds(), R (194, 94, 106, 59));
        EXPECT_EQ (tile.getTitle().getBounds(), R (0, 252, 494, 14));
        EXPECT_EQ (tile.getLabel().getBounds(), R (0, 271, 494, 12));
    }

    {
        SCOPED_TRACE ("mini banner: 300 x 140 image, buttons about 98 x 55, title 15 high");
        MiniBannerTile tile (services, packItem());
        tile.setSize (300, 160);
        EXPECT_EQ (tile.getOverlay().getBounds(), R (0, 0, 300, 140));
        // 0.7 of the 140-pixel image height is 98, and 98 x 65 / 117 is about 55. The box is 99
        // wide because it is rounded outwards to whole pixels.
        EXPECT_EQ (tile.getDemoButtons().getBounds(), R (100, 42, 99, 55));
        // The title starts 5 below the image and takes what remains, 160 - 145 = 15. This kind has
        // no label box to check.
        EXPECT_EQ (tile.getTitle().getBounds(), R (0, 145, 300, 15));
    }

    struct CleanCase
    {
        R size;
        bool large;
        R image, title, author, description;
    };

    // The normal form puts the title 6 below the image and 13 high, the large form 8 below and 14
    // high; in both the author follows 3 below the title. In the large form the description starts
    // 5 below the author: 225 + 14 + 5 = 244. At height 320 it ends at 310, so 66 high; at 250 it
    // would end at 240, above its own start, and gets 0.
    const CleanCase cleanCases[] = {
        {{200, 240}, false, {0, 0, 200, 200}, {0, 206, 200, 13}, {0, 222, 200, 13}, {}},
        {{200, 320}, true, {0, 0, 200, 200}, {0, 208, 200, 14}, {0, 225, 200, 14}, {0, 244, 200, 66}},
        // the description leaves up to 10 pixels free at the bottom, and goes before them
        {{200, 250}, true, {0, 0, 200, 200}, {0, 208, 200, 14}, {0, 225, 200, 14}, {0, 244, 200, 0}},
        {{300, 200}, true, {0, 0, 300, 200}, {0, 200, 300, 0}, {0, 200, 300, 0}, {0, 200, 300, 0}},
    };

    for (const auto& c : cleanCases)
    {
        SCOPED_TRACE (juce::String ("collection tile ") + (c.large ? "large " : "") + c.size.toString());
        // computeLayout is called without a tile, so these boxes depend on nothing but the size
        // and the form.
        const auto boxes =
            CleanCollectionTile::computeLayout (c.size.getWidth(), c.size.getHeight(), c.large);
        EXPECT_EQ (boxes.image, c.image);
        EXPECT_EQ (boxes.title, c.title);
        EXPECT_EQ (boxes.author, c.author);
        EXPECT_EQ (boxes.description, c.description);
    }

    {
        SCOPED_TRACE ("collection card 260 x 310");
        // The card is a square as wide as the tile, standing on its bottom edge: 310 - 260 = 50.
        // The cover begins above it at 0 and reaches into it, centred at (260 - 150) / 2 = 55.
        // Below, the title ends at 204, the author line runs from 209 to 229, and the description
        // from 239 to 300, 10 short of the bottom.
        const auto boxes = DescriptiveCollectionTile::computeLayout (260, 310, "mira_beats");
        EXPECT_EQ (boxes.card, R (0, 50, 260, 260));
        EXPECT_EQ (boxes.cover, R (55, 0, 150, 150));
        EXPECT_EQ (boxes.authorImage, R (110, 131, 40, 40)); // centred on the line below the cover
        EXPECT_EQ (boxes.title, R (10, 179, 240, 25));
        EXPECT_EQ (boxes.description, juce::Rectangle<float> (10, 239, 240, 61));

        // Icon, 5, "by", 3, the name: centred between 10 and 250 on the line at 209.
        const auto lineWidth = boxes.authorName.getRight() - (int)boxes.icon.getX();
        EXPECT_EQ (boxes.icon, juce::Rectangle<float> ((float)(10 + (240 - lineWidth) / 2), 209, 15, 20));
        EXPECT_EQ (boxes.by.getX(), (int)boxes.icon.getRight() + 5);
        EXPECT_EQ (boxes.authorName.getX(), boxes.by.getRight() + 3);
        EXPECT_EQ (boxes.authorName.getY(), 209);
        EXPECT_EQ (boxes.authorName.getHeight(), 20);

        // A name too long for the line stands alone across the width.
        const auto longName =
            DescriptiveCollectionTile::computeLayout (260, 310, juce::String().paddedRight ('w', 40));
        EXPECT_EQ (longName.authorName, R (10, 209, 240, 20));
        EXPECT_TRUE (longName.icon.isEmpty());
        EXPECT_TRUE (longName.by.isEmpty());
    }
}

TEST (StoreTiles, NoTileGetsANegativeBoxOrFailsAtSizesTooSmallForIt)
{
    const AppServices services;
    // Held as plain components so that one loop can take every kind. Both forms of
    // CleanCollectionTile are in the list, since their layouts differ.
    std::vector<std::unique_ptr<juce::Component>> tiles;
    tiles.push_back (std::make_unique<SimpleTile> (packItem()));
    tiles.push_back (std::make_unique<CoverTile> (services, packItem()));
    tiles.push_back (std::make_unique<ProductMainBannerTile> (services, packItem()));
    tiles.push_back (std::make_unique<MiniBannerTile> (services, packItem()));
    tiles.push_back (std::make_unique<DescriptiveCollectionTile> (services, collectionItem()));
    tiles.push_back (std::make_unique<CleanCollectionTile> (services, collectionItem(), true, [] {}));
    tiles.push_back (std::make_unique<CleanCollectionTile> (services, collectionItem(), false, [] {}));

    for (auto& tile : tiles)
        for (const auto& size : {R (0, 0), R (1, 1), R (3, 2), R (1, 400), R (400, 1)})
        {
            // typeid on the dereferenced pointer names the actual tile class, not juce::Component,
            // so a failure tells which kind it was.
            SCOPED_TRACE (juce::String (typeid (*tile).name()) + " " + size.toString());
            // The same tile goes through the sizes one after another, so a layout also has to cope
            // with what the previous size left behind.
            tile->setSize (size.getWidth(), size.getHeight());
            EXPECT_EQ (negativeBoxesIn (*tile), juce::StringArray());

            // The image is at least 1 x 1 because a juce::Image cannot be empty. The tile itself
            // keeps its zero size, and painting it at that size is part of the test.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.getWidth()),
                               juce::jmax (1, size.getHeight()), true);
            juce::Graphics g (image);
            tile->paintEntireComponent (g, true);
        }
}

//==============================================================================
TEST (StoreText, FittingATextIntoAFewLinesCutsItBeforeTheFirstLineThatDoesNotFit)
{
    // The expected cuts below come from a layout made with this same font and width. Line breaks
    // vary with the fonts installed, so fixed character positions would hold on some machines and
    // fail on others.
    const juce::Font font (13.0f);
    const juce::String sentence = "Hand-picked techno sounds and loops for late nights in the basement, ";
    const auto longText = sentence + sentence + sentence + sentence + sentence;

    // Where the fourth line (counted from 1) starts, as JUCE's own layout breaks the text.
    const auto lineStarts = [&font] (const juce::String& text, float width)
    {
        // Gives the index of the first character of each line. The word wrap set here has to match
        // the one used by fitTextToLines, or the expected and the actual cut drift apart.
        juce::AttributedString attributed (text);
        attributed.setFont (font);
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        std::vector<int> starts;

        for (int i = 0; i < layout.getNumLines(); ++i)
            starts.push_back (layout.getLine (i).stringRange.getStart());

        return starts;
    };

    const auto starts = lineStarts (longText, 150.0f);
    // Guards the indexing of starts[3] below and makes sure that the long text really has more
    // than three lines.
    ASSERT_GT (starts.size(), 4u);

    struct Case
    {
        const char* name;
        juce::String text;
        float width;
        int maxLines;
        juce::String expected;
    };

    // The cut falls four characters before the start of the first line that does not fit, then the
    // three dots are added. If that line started at character 75, characters 0 to 70 would stay
    // and the result would be 74 long. With no lines allowed, a text that is not empty becomes the
    // dots alone, while an empty text stays empty.
    const Case cases[] = {
        {"fits", "Short text.", 150.0f, 3, "Short text."},
        {"exactly three lines", longText.substring (0, starts[3]).trimEnd(), 150.0f, 3,
         longText.substring (0, starts[3]).trimEnd()},
        {"four lines and more", longText, 150.0f, 3, longText.substring (0, starts[3] - 4) + "..."},
        {"one line allowed", longText, 150.0f, 1, longText.substring (0, starts[1] - 4) + "..."},
        // the second line starts within 4 characters of the text's start: nothing is kept
        {"cut before the start", "ab cdefghijklmnopqrstuvwxyz", 1.0f, 1, "..."},
        {"no lines allowed", "Anything", 150.0f, 0, "..."},
        {"empty", {}, 150.0f, 3, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (fitTextToLines (font, c.width, c.text, c.maxLines), c.expected);

        // The box is 200 high, more than the few lines need, so the number of lines is limited by
        // maxLines and not by the height.
        const auto layout =
            layoutTextWithEllipsis (font, {0.0f, 0.0f, c.width, 200.0f}, c.text, juce::Colours::white,
                                    c.maxLines, juce::Justification::centredLeft);
        // The lower bound of 1 is for maxLines 0, where the remaining dots still take a line.
        EXPECT_LE (layout.getNumLines(), juce::jmax (1, c.maxLines));
    }

    // A runaway server text is cut to its cap before anything is laid out.
    const auto huge = juce::String::repeatedString ("word ", 100000);
    // The width and the number of lines are both too generous to force a cut here, so what
    // shortens the text is the cap alone, and a text cut by it gets no dots.
    EXPECT_EQ (fitTextToLines (font, 100000.0f, huge, 1000000), huge.substring (0, maxStoreTextLength));
    // With three lines allowed the dots may come on top of the capped text, hence the 3.
    EXPECT_LE (fitTextToLines (font, 150.0f, huge, 3).length(), maxStoreTextLength + 3);
}

TEST (StoreText, TheDescriptionOfACollectionTileIsItsFirstSentenceWithoutMarkup)
{
    struct Case
    {
        const char* subtitle;
        const char* firstSentence;
    };

    // A sentence ends at a full stop followed by a blank, so "1.5" does not end one. A text that
    // begins with such a full stop has an empty first sentence and is kept whole, later stops
    // included. The cut is made in the raw markup, which can leave a tag such as the opening p
    // unclosed.
    const Case cases[] = {
        {"Two sentences. The second goes.", "Two sentences."},
        {"<p>Hand-picked <b>House</b> sounds. More &amp; more.</p>", "<p>Hand-picked <b>House</b> sounds."},
        {"No full stop and blank", "No full stop and blank"},
        {". Starts with one. Kept whole", ". Starts with one. Kept whole"},
        {"Version 1.5 is out", "Version 1.5 is out"},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subtitle);
        EXPECT_EQ (firstSentenceOf (c.subtitle), c.firstSentence);

        SvPageLinkableItem item;
        item.subtitle = c.subtitle;
        // The expectation goes through stripMarkup as well: this checks that both tiles use the
        // first sentence and strip it, not what stripping yields.
        EXPECT_EQ (CleanCollectionTile::descriptionTextOf (item), stripMarkup (c.firstSentence));
        EXPECT_EQ (DescriptiveCollectionTile::descriptionTextOf (item), stripMarkup (c.firstSentence));
    }
}

//==============================================================================
TEST (StoreTileParts, LinesChangeColourUnderThePointerOnlyWithALinkAndTitlesShowTheirTextAsTooltip)
{
    const AppServices services;
    // Two titles with the same text, one with a link and one without, so that a difference in
    // their hover colour can come from the link alone.
    CarouselTitleComp linked (services, "Dusty Tape Drums", "sonivault://product/101");
    CarouselTitleComp unlinked (services, "Dusty Tape Drums", {});
    CarouselLabelComp label (services, "Harbour Lane Audio", "sonivault://page/label/7");

    EXPECT_EQ (linked.getName(), "TitleComponent");
    EXPECT_EQ (label.getName(), "Label");
    EXPECT_EQ (linked.getTooltip(), "Dusty Tape Drums");
    EXPECT_EQ (label.getTooltip(), "");

    EXPECT_EQ (linked.getTextColour (false), SvColours::homePagePackName);
    EXPECT_EQ (linked.getTextColour (true), SvColours::homePagePackName.contrasting (0.2f));
    // Without this check the test would also pass if contrasting returned the colour unchanged and
    // hovering had no visible effect.
    EXPECT_NE (linked.getTextColour (true), linked.getTextColour (false));
    EXPECT_EQ (unlinked.getTextColour (true), SvColours::homePagePackName);
    EXPECT_EQ (label.getTextColour (false), SvColours::homePagePackLabel);

    label.setAlternativeLook (true);
    EXPECT_EQ (label.getTextColour (false), SvColours::homePageAltPackLabel);

    // Too narrow for the text margins: the area keeps its left margin of 1 and its width stops at
    // 0 instead of going negative.
    label.setSize (5, 12);
    EXPECT_EQ (label.getTextArea(), R (1, 0, 0, 12));
}

TEST (StoreTiles, ACoverTilesLinesAreLightForTheStoresDarkBackground)
{
    const AppServices services;
    CoverTile tile (services, packItem());

    // Dark text on the dark carousels and grids could not be read.
    EXPECT_EQ (tile.getTitle().getTextColour (false), SvColours::homePageAltPackName);
    EXPECT_EQ (tile.getLabel().getTextColour (false), SvColours::homePageAltPackLabel);
}

// The tiles of the carousels and grids are drawn on the store's dark ground: each one's title,
// and its secondary line where it has one, must be readable there as drawn (the title as body
// text, the smaller secondary line at least as large text).
TEST (StoreTiles, EveryTilesLinesReadOnTheStoresGround)
{
    const AppServices services;
    // Painted under each tile and also used as the reference for the contrast, so the two uses
    // must stay the same colour.
    const auto ground = SvColours::explorePageReelIconFg;

    auto cover = std::make_unique<CoverTile> (services, packItem());
    cover->setSize (ProductCoverTileFactory::tileWidth, 305);
    auto mainBanner = std::make_unique<ProductMainBannerTile> (services, packItem());
    mainBanner->setSize (494, 310);
    auto miniBanner = std::make_unique<MiniBannerTile> (services, packItem());
    miniBanner->setSize (300, 160);
    auto collection = std::make_unique<CleanCollectionTile> (services, collectionItem(), false, [] {});
    collection->setSize (176, 229);

    // The boxes are copied here, so the tiles must have their sizes before this table is built.
    // The unique_ptrs above own the tiles and outlive the raw pointers. An empty secondary box
    // marks a kind without a second line.
    const struct
    {
        const char* kind;
        juce::Component* tile;
        R title, secondary;
    } cases[] = {
        {"cover", cover.get(), cover->getTitle().getBounds(), cover->getLabel().getBounds()},
        {"main banner", mainBanner.get(), mainBanner->getTitle().getBounds(),
         mainBanner->getLabel().getBounds()},
        {"mini banner", miniBanner.get(), miniBanner->getTitle().getBounds(), {}},
        {"collection", collection.get(), collection->getLayout().title, collection->getLayout().author},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        // A tile that gives its title no room would leave an empty area with no ink to measure, so
        // the test stops here.
        ASSERT_FALSE (c.title.isEmpty());
        // A software image keeps its pixels in ordinary memory, where they can be read back after
        // painting whatever the platform's native image type is.
        auto picture = juce::Image (juce::Image::RGB, c.tile->getWidth(), c.tile->getHeight(), true,
                                    juce::SoftwareImageType());
        {
            // The inner block ends the life of the Graphics object before the picture is read, so
            // that drawing is finished by then.
            juce::Graphics g (picture);
            g.fillAll (ground);
            c.tile->paintEntireComponent (g, true);
        }

        EXPECT_GE (imagecheck::inkContrastAgainst (picture.getClippedImage (c.title), ground), 4.5)
            << "the title";

        if (!c.secondary.isEmpty())
        {
            EXPECT_GE (imagecheck::inkContrastAgainst (picture.getClippedImage (c.secondary), ground), 3.0)
                << "the secondary line";
        }
    }
}

TEST (StoreTileParts, TheImageZoomWidensItByTwoPixelsAboutItsCentre)
{
    for (const auto& box : {R (0, 0, 238, 238), R (10, 20, 100, 50)})
    {
        // Applies the transform to the box itself. For the width of 238 the result must be 240, a
        // scale of 240 / 238, with the centre still at 119. The second box does not start at 0, 0,
        // which catches a scale taken about the origin: that would shift its centre.
        const auto zoomed = box.toFloat().transformedBy (CarouselImageButtonOverlay::zoomTransformFor (box));
        EXPECT_FLOAT_EQ (zoomed.getWidth(), (float)box.getWidth() + 2.0f);
        EXPECT_FLOAT_EQ (zoomed.getCentreX(), box.toFloat().getCentreX());
        EXPECT_FLOAT_EQ (zoomed.getCentreY(), box.toFloat().getCentreY());
    }

    EXPECT_TRUE (CarouselImageButtonOverlay::zoomTransformFor ({}).isIdentity()); // nothing to divide by

    // The collection tile's zoom grows its image by 3 pixels.
    const AppServices services;
    CleanCollectionTile tile (services, collectionItem(), false, [] {});
    EXPECT_EQ (tile.getZoomer().getMaximumZoom(), 3.0f);
}

// A collection without a cover (the user's favourites list gets no automatic one) shows the
// default cover where its image would be, in both forms, following the image as it zooms; one
// with a cover leaves its image to show it.
TEST (StoreTiles, ACollectionWithoutACoverShowsTheDefaultCoverInItsImageBox)
{
    const AppServices services;
    auto coverless = collectionItem();
    // Emptying the cover link is the one difference from the usual item, so the default cover can
    // be put down to it.
    coverless.coverImage = {};
    const auto ground = SvColours::explorePageReelIconFg;

    for (const auto large : {true, false})
    {
        SCOPED_TRACE (large ? "large" : "normal");
        CleanCollectionTile tile (services, coverless, large, [] {});
        // The large form spans two normal tiles and a gap of 20 each way: 2 x 176 + 20 = 372 wide
        // and 2 x 229 + 20 = 478 high.
        tile.setSize (large ? 2 * 176 + 20 : 176, large ? 2 * 229 + 20 : 229);
        auto* cover = tile.getCoverForNoImage();
        ASSERT_NE (cover, nullptr);
        // The default cover has to be a child of the image, not of the tile: its bounds are then
        // relative to the image, and it moves along when the image does.
        EXPECT_EQ (cover->getParentComponent(), &tile.getImage());
        EXPECT_EQ (cover->getBounds(), tile.getImage().getLocalBounds());
        EXPECT_FALSE (tile.getImage().getLocalBounds().isEmpty());

        auto picture = juce::Image (juce::Image::RGB, tile.getWidth(), tile.getHeight(), true,
                                    juce::SoftwareImageType());
        {
            juce::Graphics g (picture);
            g.fillAll (ground);
            tile.paintEntireComponent (g, true);
        }

        const auto box = tile.getLayout().image;
        // Counts the pixels of the image box that no longer show the ground. A normal tile has a
        // 176 x 176 box, so more than 27878 of its 30976 pixels must differ; the tenth allowed for
        // covers pixels of the artwork that happen to match the ground. Multiplying before
        // dividing keeps the integer arithmetic exact enough.
        int covered = 0;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                covered += picture.getPixelAt (x, y) != ground ? 1 : 0;

        EXPECT_GT (covered, box.getWidth() * box.getHeight() * 9 / 10) << "the image box is drawn over";

        // Enlarges the image by hand, 3 pixels on each side, in place of a running zoom. The cover
        // must be resized at once, without another layout of the tile. This comes last because it
        // leaves the image out of its laid-out box.
        tile.getImage().setBounds (tile.getImage().getBounds().expanded (3));
        EXPECT_EQ (cover->getBounds(), tile.getImage().getLocalBounds()) << "it follows the zoom";
    }

    CleanCollectionTile withCover (services, collectionItem(), true, [] {});
    EXPECT_EQ (withCover.getCoverForNoImage(), nullptr);
}

TEST (StoreTiles, ACollectionTileReportsItsDeletionBeforeLettingGoOfItsParts)
{
    const AppServices services;
    // Starting at -1 keeps a report that never came apart from one made when no children were
    // left.
    int childrenWhenReported = -1, reports = 0;
    CleanCollectionTile* reporting = nullptr;
    auto tile = std::make_unique<CleanCollectionTile> (services, collectionItem(), true,
                                                       [&]
                                                       {
                                                           ++reports;
                                                           childrenWhenReported =
                                                               reporting->getNumChildComponents();
                                                       });
    // The callback needs the tile's address, which exists only once the tile is built. It cannot
    // ask the unique_ptr for it, because reset clears the stored pointer before it deletes the
    // object.
    reporting = tile.get();
    tile->setSize (260, 310);
    // Read after setSize and just before the deletion, so the comparison is with the complete
    // tile.
    const auto children = tile->getNumChildComponents();

    tile.reset();
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (childrenWhenReported, children) << "the image was already gone";
}

//==============================================================================
class StoreTileClicks : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with an empty list of
    // links and a fresh count of followed links. The bus is set here, before a test body creates
    // its tiles.
    StoreTileClicks()
    {
        services.messageBus = &bus;
        resetFollowedLinkCountForTests();
    }

    /** Delivers the queue and hands back the links followed since the last call. */
    juce::StringArray takeFollowed()
    {
        // triggerClick posts its click to the message queue instead of handling it at once, so the
        // queue has to run before the list is read. Clearing the list afterwards lets each call
        // answer for its own clicks alone.
        svtest::deliverPendingMessages();
        auto links = followed;
        followed.clear();
        return links;
    }

    // The log grows through the whole test, so callers compare the count before and after a click
    // instead of expecting a fixed number.
    int usageLines (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text).size();
    }

    // The order of these members matters, as they are destroyed in reverse: the analytics manager
    // goes before the folder it was given, and the handler before both the list it fills and the
    // bus it listens to.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    SimpleMessageManager bus;
    juce::StringArray followed;
    SimpleHandler<InternalLinkMessage> handler{bus, [this] (const SvURL& url)
                                               { followed.add (url.toString (true)); }};
    AppServices services;
};

TEST_F (StoreTileClicks, EveryPartFollowsItsLinkWithItsSourceAndUnsafeLinksAreRefused)
{
    auto item = packItem();
    CoverTile cover (services, item);
    cover.setSize (238, 305);

    struct Case
    {
        const char* name;
        juce::Button* button;
        const char* link;
        const char* source;
    };

    // The image, the title and the pack button lead to the product, the label to the secondary
    // link and the demo button to the demo file. The last two rows share one source text, so at
    // the pack button the log already holds the demo button's line; the difference from before is
    // still 1.
    const Case cases[] = {
        {"image", &cover.getOverlay(), "sonivault://product/101",
         "sv_pages ImageButtonOverlay click_on_image"},
        {"title", &cover.getTitle(), "sonivault://product/101", "sv_pages TitleComp product_title"},
        {"label", &cover.getLabel(), "sonivault://page/label/7", "sv_pages LabelComp label_name_sub_title"},
        {"demo", &cover.getDemoButtons().getDemoButton(), "https://cdn.example.com/demo/101.mp3",
         "sv_pages DemoPlayInfoButton demo_play_button"},
        {"pack", &cover.getDemoButtons().getPackButton(), "sonivault://product/101",
         "sv_pages DemoPlayInfoButton demo_play_button"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = usageLines (c.source);
        c.button->triggerClick();
        EXPECT_EQ (takeFollowed(), juce::StringArray (c.link));
        EXPECT_EQ (usageLines (c.source), before + 1) << "one navigation record with the source";
    }

    EXPECT_EQ (cover.getDemoButtons().getDemoButton().getTooltip(), "Play pack demo");
    EXPECT_EQ (cover.getDemoButtons().getPackButton().getTooltip(), "Show full pack");

    // A line without a link does nothing; server links of other kinds are refused and logged.
    CarouselLabelComp unlinked (services, "No label", {});
    // An empty link must not reach the bus at all, not even as an empty address.
    unlinked.triggerClick();
    EXPECT_TRUE (takeFollowed().isEmpty());

    // Each of the three links gets a different scheme that a tile must not follow.
    auto unsafe = packItem();
    unsafe.link = "javascript:alert(1)";
    unsafe.secondaryLink = "file:///etc/passwd";
    unsafe.demoLink = "steam://run/1";
    ProductMainBannerTile banner (services, unsafe);
    banner.setSize (494, 310);
    // Taken before the clicks, so that refusals logged earlier do not count.
    const auto refusedBefore = usageLines ("refused to open a link");

    for (auto* button : std::initializer_list<juce::Button*>{
             &banner.getOverlay(), &banner.getTitle(), &banner.getLabel(),
             &banner.getDemoButtons().getDemoButton(), &banner.getDemoButtons().getPackButton()})
        button->triggerClick();

    // This call also delivers the five queued clicks, so it has to come before the log is counted:
    // until then nothing has been refused. Five buttons, five refusals, one for each click even
    // where buttons share a link.
    EXPECT_TRUE (takeFollowed().isEmpty());
    EXPECT_EQ (usageLines ("refused to open a link"), refusedBefore + 5);
}

TEST_F (StoreTileClicks, CollectionTilesOpenTheirCollectionWithoutAUsageRecord)
{
    const auto item = collectionItem();
    CleanCollectionTile clean (services, item, false, [] {});
    DescriptiveCollectionTile card (services, item);
    EXPECT_EQ (card.getName(), "btnCollection-Late Night Techno Selects");

    const auto navigationsBefore = usageLines ("navigation");

    // The list of Button pointers lets two unrelated tile classes share the loop. Delivering after
    // each click shows that each tile sends exactly one link, built from the identifier in its
    // dashed form.
    for (auto* tile : std::initializer_list<juce::Button*>{&clean, &card})
    {
        tile->triggerClick();
        EXPECT_EQ (takeFollowed(),
                   juce::StringArray ("sonivault://collection/5e7c0a11-0000-4000-8000-00000000002a"));
    }

    // Compared once after both clicks, so a record from either tile would fail it.
    EXPECT_EQ (usageLines ("navigation"), navigationsBefore);

    // A collection without an identifier has nowhere to go.
    CleanCollectionTile nameless (services, SvPageLinkableItem(), false, [] {});
    nameless.triggerClick();
    EXPECT_TRUE (takeFollowed().isEmpty());
}
