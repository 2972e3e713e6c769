// A picture of the navigation toolbar as the browser shows it with many pages: long titles
// shrunk to fit, the current tab, the icons and "BETA" badges of the search tabs, the more-tabs
// button, and the insertion marker of a tab being dragged. Written to
// test-output/navigation_toolbar.png for a person to look at.

#include "navigation_toolbar_fixture.h"
#include <ui/image_checks.h>

#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace navtoolbartest
{
/** The fixture with its members open to the picture's code. */
struct ToolbarPicture : NavigationToolbarFixture
{
    juce::String drawAndCheck()
    {
        addPage ("Search", false, 0, true);
        addPage ("Library", false, 0xf0c9);
        addPage ("Search - kick drums");
        addPage ("Matching - Harmonic Matches");
        addPage ("Similar");
        addPage ("Collections");
        addPage ("Search - warm analog pads with slowly evolving textures and long tails");
        addPage ("Duplicate Finder");
        stack.showLayerAt (3);
        makeToolbar (1200, 32);

        auto& tabBar = bar();

        if (!toolbar->getMoreTabsButton().isVisible())
            return "the more-tabs button is hidden although the tabs do not fit";

        // A tab dragged over the gap before the sixth tab.
        tabBar.itemDragMove (dragOf (tabBar.getTab (2), tabBar.getTab (5)->getX() + 4));

        if (!tabBar.isDropHovering() || tabBar.getDropIndex() != 5)
            return "the marker is not before the sixth tab";

        const auto image = toolbar->createComponentSnapshot (toolbar->getLocalBounds(), true, 1.0f);
        const auto outputFolder = svtest::getTestOutputFolder();
        outputFolder.createDirectory();
        const auto file = outputFolder.getChildFile ("navigation_toolbar.png");
        file.deleteFile();

        if (juce::FileOutputStream out (file);
            !out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
            return "could not write the picture";

        // The marker: a 2 pixel column, the bar's full height, 3 pixels left of the tab.
        const auto& viewport = toolbar->getViewport();
        const auto markerX = viewport.getX() + tabBar.getX() + tabBar.getTab (5)->getX() - 3;
        const auto isMarker = [&] (int x, int y)
        { return image.getPixelAt (x, y) == SvColours::navigationToolbarInsertIndicator; };

        for (int y = viewport.getY(); y < viewport.getBottom(); ++y)
            if (!isMarker (markerX, y) || !isMarker (markerX + 1, y))
                return "no marker at " + juce::String (markerX) + "," + juce::String (y);

        if (isMarker (markerX - 1, viewport.getY() + 2) || isMarker (markerX + 2, viewport.getY() + 2))
            return "the marker is wider than 2 pixels";

        // The more-tabs glyph is drawn in the tab text colour.
        const auto glyph = toolbar->getMoreTabsButton().getBounds();
        const auto glyphInk = imagecheck::countPixels (
            image.getClippedImage (glyph), [] (juce::Colour c)
            { return imagecheck::coloursAreClose (c, SvColours::navigationToolbarTabFg, 40); });

        if (glyphInk < 10)
            return "the more-tabs button shows no glyph";

        // The icons of the search tabs come from the icon registry.
        for (auto id : {-944, -915, -916, -952})
            if (SvCustomIcons::getInstance() == nullptr ||
                SvCustomIcons::getInstance()->getDrawable (id) == nullptr)
                return "icon " + juce::String (id) + " did not load";

        return {};
    }
};

/** Copies the tab icons into this run's asset folder before the shared icon registry is made. */
void installTabIcons()
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto target = assets.getChildFile ("icons_v5");
    target.createDirectory();

    for (auto* name : {"loupe_01.svg", "jh_spiral.svg", "jh_ying.svg", "playlist_v3.svg"})
        svtest::getRepositoryAssetsFolder()
            .getChildFile ("icons_v5")
            .getChildFile (name)
            .copyFileTo (target.getChildFile (name));
}

TEST (NavigationToolbarScreenshot, ManyTabsWithTheMoreTabsButtonAndTheInsertionMarker)
{
    // A fresh copy of this program, whose icon registry is made from the shipped tab icons (the
    // run's own registry is made from an empty folder by whichever test asks first).
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            installTabIcons();
            juce::String problem;

            {
                ToolbarPicture picture;
                problem = picture.drawAndCheck();
            }

            if (problem.isNotEmpty())
                std::fprintf (stderr, "%s\n", problem.toRawUTF8());

            // The copy's temporary folder, which its own exit would have removed.
            juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}))
                .getParentDirectory()
                .deleteRecursively();
            std::_Exit (problem.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace navtoolbartest
