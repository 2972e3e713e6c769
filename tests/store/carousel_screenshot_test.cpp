// Both carousels on the virtual display, the buttons one caught mid-move, written to the test
// output folder as "carousels.png"; and the arrow buttons' colours in each state.

#include "carousel_test_tiles.h"

#include <common/sv_test_support.h>
#include <store/sv_carousel_auto_scroll.h>
#include <store/sv_carousel_prev_next_show_all.h>
#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

#include <gtest/gtest.h>

using carouseltest::makeItems;
using carouseltest::ManualClock;
using carouseltest::PlainTileFactory;

namespace
{
/** The icon registry loads once per program, at its first use: the arrows must be in the test
    asset folder before any test of this program draws an icon.
*/
class ArrowIconAssets : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
        const auto target = assets.getChildFile ("icons_v5");
        ASSERT_TRUE (target.createDirectory());

        for (const auto* name : {"arrow_left.svg", "arrow_right.svg"})
            ASSERT_TRUE (svtest::getRepositoryAssetsFolder()
                             .getChildFile ("icons_v5")
                             .getChildFile (name)
                             .copyFileTo (target.getChildFile (name)));
    }
};

[[maybe_unused]] auto* const arrowIconAssets = ::testing::AddGlobalTestEnvironment (new ArrowIconAssets);

/** The lightest grey level in the area: the fully covered pixels of a light icon on the dark
    store page.
*/
int lightestLevel (const juce::Image& image, juce::Rectangle<int> area)
{
    int lightest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lightest = juce::jmax (lightest, (int)image.getPixelAt (x, y).getGreen());

    return lightest;
}

/** The ground the store's pages paint under their carousels. */
juce::Colour storeGround()
{
    return SvColours::explorePageReelIconFg;
}

/** The page the two carousels sit on, at the home page's left margin, on the store's ground. */
class CarouselPage : public juce::Component
{
public:
    CarouselPage()
    {
        covers.setClock (coversClock.make());
        banners.setClock (bannersClock.make());
        banners.setRandomIndex ([] (int) { return 2; });
        banners.setForegroundCheck ([] { return true; });
        banners.setPointerCheck ([] { return false; });

        covers.setItems (makeItems (12));
        banners.setItems (makeItems (5));
        addAndMakeVisible (covers);
        addAndMakeVisible (banners);
        covers.setBounds (29, 20, 1000, covers.getHeight());
        banners.setBounds (29, covers.getBottom() + 20, 1000, banners.getHeight());
        setSize (1058, banners.getBottom() + 20);
    }

    void paint (juce::Graphics& g) override { g.fillAll (storeGround()); }

    ManualClock coversClock, bannersClock;
    SvCarouselComponentPrevNextShowAll covers{"New Packs", std::make_unique<PlainTileFactory> (238, 305, 16)};
    SvCarouselComponentAutoScroll banners{"Top", std::make_unique<PlainTileFactory> (494, 310, 16)};
};

/** Checks that each column of the row shows the tile (or the gap) that the view position puts
    there, on a line near the tiles' top, away from their titles.
*/
void expectTilesInView (const juce::Image& picture, SvCarouselComponent& carousel,
                        juce::Point<int> viewportOrigin, int tileWidth, int tileGap)
{
    const auto viewX = carousel.getViewport().getViewPositionX();
    const auto viewWidth = carousel.getViewport().getWidth();
    const auto y = viewportOrigin.y + 10;

    for (int x = 0; x < viewWidth; x += 7)
    {
        const auto stripX = viewX + x;
        const auto index = stripX / (tileWidth + tileGap);
        const auto inGap = stripX % (tileWidth + tileGap) >= tileWidth;
        const auto expected = inGap ? storeGround() : PlainTileFactory::colourFor (index);
        const auto actual = picture.getPixelAt (viewportOrigin.x + x, y);

        if (actual != expected)
        {
            ADD_FAILURE() << "at x " << x << " of the view (strip x " << stripX
                          << "): " << actual.toDisplayString (true) << " instead of "
                          << expected.toDisplayString (true);
            return;
        }
    }
}
} // namespace

//==============================================================================
TEST (CarouselScreenshot, BothCarouselsWithTheButtonsOneMidMove)
{
    CarouselPage page;
    ASSERT_NE (SvCustomIcons::getInstance(), nullptr);
    ASSERT_NE (SvCustomIcons::getInstance()->getDrawable (CarouselPrevNextButton::nextIconId), nullptr);

    // Twenty ticks after "next": on the way from tile 0 to the edge of tile 6.
    page.covers.moveBy (SvCarouselComponentPrevNextShowAll::tilesPerMove);

    for (int i = 0; i < 20; ++i)
    {
        page.coversClock.now += SvCarouselComponent::animationPeriodMs;
        page.covers.animateScroll();
    }

    const auto coversView = page.covers.getViewport().getViewPositionX();
    ASSERT_GT (coversView, 100);
    ASSERT_LT (coversView, 6 * 254 - 100);
    page.covers.getNextButton().setState (juce::Button::buttonOver); // as under the pointer

    // The banners have made their one automatic move, to tile 2, and come to rest there.
    page.banners.startAutoMove();
    page.banners.autoMoveTick();

    while (page.banners.isAnimating())
    {
        page.bannersClock.now += SvCarouselComponent::animationPeriodMs;
        page.banners.animateScroll();
    }

    ASSERT_EQ (page.banners.getViewport().getViewPositionX(), 2 * 510);

    const auto picture = svtest::snapshotOnDesktop (page, "carousels.png");
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getBounds(), page.getLocalBounds());
    EXPECT_EQ (page.covers.getViewport().getViewPositionX(), coversView) << "the frozen clock held the frame";

    // Tiles and gaps where the view positions put them; the banners fill their carousel from
    // its top, as it has no title line.
    expectTilesInView (picture, page.covers, page.covers.getPosition() + juce::Point<int> (0, 30), 238, 16);
    expectTilesInView (picture, page.banners, page.banners.getPosition(), 494, 16);
    EXPECT_EQ (picture.getPixelAt (page.banners.getX() + 5, page.banners.getY()),
               PlainTileFactory::colourFor (2));

    // The title and "See All" in the light heading colour, readable on the dark ground; the line
    // between title and tiles left clear.
    const auto onPage = [&] (juce::Component& c) { return c.getBounds() + page.covers.getPosition(); };
    const auto textInk = [] (juce::Colour c)
    { return imagecheck::coloursAreClose (c, SvColours::explorePageHeaderTextFg, 40); };
    const auto titleArea = page.covers.getTitleArea() + page.covers.getPosition();
    const auto title = picture.getClippedImage (titleArea);
    const auto showAll = picture.getClippedImage (onPage (page.covers.getShowAllButton()));
    EXPECT_GT (imagecheck::countPixels (title, textInk), 40);
    EXPECT_GT (imagecheck::countPixels (showAll, textInk), 20);
    EXPECT_GE (imagecheck::inkContrastAgainst (title, storeGround()), 4.5);
    EXPECT_GE (imagecheck::inkContrastAgainst (showAll, storeGround()), 4.5);
    EXPECT_EQ (imagecheck::countPixels (picture.getClippedImage ({29, 41, 1000, 9}),
                                        [] (juce::Colour c) { return c != storeGround(); }),
               0);

    // The arrows: previous in the light colour of the pair, next (under the pointer) contrasted
    // by 0.1, darker; both stand out from the ground.
    const auto plain = SvColours::pagesPrevNextButtonsBg;
    const auto contrasted = plain.contrasting (0.1f);
    const auto previous = picture.getClippedImage (onPage (page.covers.getPreviousButton()));
    const auto next = picture.getClippedImage (onPage (page.covers.getNextButton()));
    const auto near = [] (juce::Colour target)
    { return [target] (juce::Colour c) { return imagecheck::coloursAreClose (c, target, 6); }; };

    EXPECT_GT (imagecheck::countPixels (previous, near (plain)), 5);
    EXPECT_GT (imagecheck::countPixels (next, near (contrasted)), 5);
    EXPECT_EQ (imagecheck::countPixels (next, near (plain)), 0);
    EXPECT_LT (contrasted.getBrightness(), plain.getBrightness());
    EXPECT_GE (imagecheck::inkContrastAgainst (previous, storeGround()), 4.5);
    EXPECT_GE (imagecheck::inkContrastAgainst (next, storeGround()), 4.5);
}

TEST (CarouselScreenshot, ArrowButtonsContrastUnderThePointerAndFadeWhenDisabled)
{
    ASSERT_NE (SvCustomIcons::getInstance(), nullptr);

    // The arrows' grey 0xDE is light, so contrasting mixes it 10 % towards black: 0xC8.
    // Disabled, at alpha 0.3 over the store's ground 0x29: 0x29 + 0.3 × (0xDE − 0x29), about 0x5F.
    const struct
    {
        const char* state;
        bool enabled, parentEnabled, over;
        int expectedLevel;
    } cases[] = {
        {"plain", true, true, false, 0xDE},
        {"under the pointer", true, true, true, 0xC8},
        {"disabled", false, true, false, 0x5F},
        {"disabled under the pointer", false, true, true, 0x5F},
        {"in a disabled carousel", true, false, true, 0x5F},
    };

    ASSERT_EQ (SvColours::pagesPrevNextButtonsBg, juce::Colour (0xFFDEDEDE))
        << "the levels assume the default";
    ASSERT_EQ (storeGround(), juce::Colour (0xFF26292C)) << "the levels assume the default";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        juce::Component parent;
        CarouselPrevNextButton button ("previous", CarouselPrevNextButton::previousIconId);
        parent.setSize (40, 40);
        parent.addAndMakeVisible (button);
        button.setBounds (10, 10, 20, 20);
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        button.setState (c.over ? juce::Button::buttonOver : juce::Button::buttonNormal);

        auto image = juce::Image (juce::Image::RGB, 20, 20, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (storeGround());
            button.paintEntireComponent (g, true);
        }

        EXPECT_NEAR (lightestLevel (image, image.getBounds()), c.expectedLevel, 3);
    }
}
