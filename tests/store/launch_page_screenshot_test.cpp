// The launch page on the virtual display with its shipped icons and logo, written to the test
// output folder as "launch_page.png": the category squares in their scheme colours with their
// icons and labels, the outlined browse buttons, and the hint at the right edge.

#include "launch_page_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

using launchtest::LaunchPageFixture;

namespace
{
/** Copies asset folders of the repository into the test asset folder for one test. */
class ScopedAssetFolders
{
public:
    explicit ScopedAssetFolders (const juce::StringArray& names)
    {
        const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));

        for (const auto& name : names)
        {
            const auto target = assets.getChildFile (name);

            if (!target.exists())
            {
                EXPECT_TRUE (
                    svtest::getRepositoryAssetsFolder().getChildFile (name).copyDirectoryTo (target));
                copied.add (target);
            }
        }
    }

    ~ScopedAssetFolders()
    {
        for (const auto& folder : copied)
            folder.deleteRecursively();
    }

private:
    juce::Array<juce::File> copied;
};

int countNear (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return imagecheck::countPixels (picture.getClippedImage (area), [colour, tolerance] (juce::Colour c)
                                    { return imagecheck::coloursAreClose (c, colour, tolerance); });
}
} // namespace

TEST (LaunchPageScreenshot, SquaresIconsLabelsAndTheHint)
{
    ScopedAssetFolders assets ({"launch_page", "main_toolbar", "product_images"});
    svtest::ScopedAppOption opened (SettingsKeys::has_opened_tag_view, false);
    LaunchPageFixture fixture;
    SvLaunchPage page (fixture.context, fixture.commandManager);
    page.setSize (1100, 760);

    auto& inner = page.getInner();
    ASSERT_NE (inner.getLogo(), nullptr) << "logo@dark.svg not found";

    for (auto* button : inner.getButtons())
        ASSERT_NE (button->getIcon(), nullptr) << button->getLabel() << ": icon not found";

    const auto picture = svtest::snapshotOnDesktop (page, "launch_page.png");
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getBounds(), page.getLocalBounds());

    const auto onPage = [&] (juce::Component& c, juce::Rectangle<float> area)
    { return page.getLocalArea (&c, area).getSmallestIntegerContainer(); };

    // Each category square with its icon drawn in the icon colour and its label below.
    for (int i = 0; i < 12; ++i)
    {
        auto& button = *inner.getButtons()[i];
        SCOPED_TRACE (button.getLabel().toStdString());
        EXPECT_GT (
            countNear (picture, onPage (button, button.getIconArea()), SvColours::launchPageIconBassFg, 30),
            30)
            << "no icon ink";
        EXPECT_GT (
            countNear (picture, onPage (button, button.getLabelArea()), SvColours::launchPageTextFg, 60), 10)
            << "no label";
    }

    const auto squareColourAt = [&] (const juce::String& label)
    {
        auto& button = *inner.findButton (label);
        const auto p = onPage (button, button.getSquareArea()).getTopLeft() + juce::Point<int> (4, 4);
        return picture.getPixelAt (p.x, p.y);
    };
    EXPECT_EQ (squareColourAt ("Bass"), SvColours::launchPageIconBassBg);
    EXPECT_EQ (squareColourAt ("Drums"), SvColours::launchPageIconRavuBg);
    EXPECT_EQ (squareColourAt ("Wind and Brass"), SvColours::launchPageIconWindAndBrassBg);
    EXPECT_EQ (squareColourAt ("Mixed"), SvColours::launchPageIconMixedBg);

    // The browse buttons: transparent inside, an outline in their icon colour.
    auto& packs = *inner.findButton ("Browse Packs");
    auto packsSquare = onPage (packs, packs.getSquareArea());
    EXPECT_GT (countNear (picture, packsSquare.removeFromTop (4), SvColours::launchPageIconPacksOutline, 60),
               20)
        << "no outline";
    EXPECT_NE (squareColourAt ("Browse Packs"), SvColours::launchPageIconPacksOutline);

    // The hint: a light bubble at the right edge with its text.
    const auto hint = juce::Rectangle<int> (page.getWidth() - 230, 77, 195, 40);
    const auto bubbleSpot = picture.getPixelAt (page.getWidth() - 236, 70);
    EXPECT_GT (bubbleSpot.getBrightness(), 0.8f) << bubbleSpot.toDisplayString (true);
    EXPECT_GT (countNear (picture, hint, SvColours::launchPageTextFg, 12), 20) << "no hint text";
    EXPECT_GT (picture.getPixelAt (page.getWidth() - 2, 97).getBrightness(), 0.8f) << "the point at the edge";
    EXPECT_LT (picture.getPixelAt (page.getWidth() - 2, 70).getBrightness(), 0.5f) << "outside the bubble";
}
