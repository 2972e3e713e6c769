// The Tags dock in the real program: a click on the "Tags" tab of the sidebar strip (the tab
// that runs "Show tags sidebar") opens the dock, whose list shows the catalogue's tags that the
// stand-in service delivered, read back from a picture of the screen.

#include "app_window_driver.h"

#include <gtest/gtest.h>

namespace
{
using svtest::SignedOutAppTest;

/** The "Tags" tab of the sidebar strip at the window's right edge, from the window's top-left
    corner, and the part of the window where a dock opens: left of the strip, below the page tabs.
*/
const juce::Point<int> tagsTabOffset{1170, 175};
constexpr int dockSearchWidth = 420;
constexpr int tagsDockStripWidth = 110;
const juce::Range<int> dockRows{100, 700};

/** What a picture shows of the dock: the list's dark panel, and the light text of its rows. */
struct TagsDockReading
{
    int panelPixels = 0;
    int rowTextPixels = 0;

    bool showsRows() const { return panelPixels > 20000 && rowTextPixels > 300; }

    juce::String describe() const
    {
        return juce::String (panelPixels) + " panel pixels, " + juce::String (rowTextPixels) + " text pixels";
    }
};

TagsDockReading readTagsDock (const juce::Image& screen, juce::Rectangle<int> window)
{
    TagsDockReading reading;

    if (!screen.isValid() || window.getWidth() < dockSearchWidth + tagsDockStripWidth)
        return reading;

    const auto panel = juce::Colour (0xff26292c);

    for (int y = dockRows.getStart(); y < juce::jmin (dockRows.getEnd(), window.getHeight()); ++y)
    {
        for (int x = window.getWidth() - tagsDockStripWidth - dockSearchWidth; x < window.getWidth() - tagsDockStripWidth; ++x)
        {
            const auto pixel = screen.getPixelAt (window.getX() + x, window.getY() + y);

            if (std::abs ((int)pixel.getRed() - panel.getRed()) <= 3 && std::abs ((int)pixel.getGreen() - panel.getGreen()) <= 3
                && std::abs ((int)pixel.getBlue() - panel.getBlue()) <= 3)
            {
                ++reading.panelPixels;
                continue;
            }

            // Row text is drawn light on the dark panel: look at what lies inside it.
            const auto left = screen.getPixelAt (window.getX() + x - 12, window.getY() + y);
            const auto leftIsPanel = std::abs ((int)left.getRed() - panel.getRed()) <= 3
                                     && std::abs ((int)left.getGreen() - panel.getGreen()) <= 3;

            if (leftIsPanel && pixel.getBrightness() > 0.7f)
                ++reading.rowTextPixels;
        }
    }

    return reading;
}
} // namespace

TEST_F (SignedOutAppTest, TheTagsTabOpensTheTagsDockWithTheCataloguesTags)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/tags.xml 200") > 0; }))
        << "the catalogue never fetched the tags";

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (tagsTabOffset))
        << "the window (" << geometry.toString() << ") is too small for the places the test clicks";

    const auto before = readTagsDock (svtest::captureScreen(), geometry);
    EXPECT_FALSE (before.showsRows()) << "the dock is closed at first: " << before.describe();

    // The tab is clicked once the strip shows it, and again when the dock did not open.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, svtest::screenAreaOfWindow (
                  window, juce::Rectangle<int> (tagsTabOffset, tagsTabOffset).expanded (20, 8))))
        << "the sidebar strip's tab was not drawn";

    juce::Image picture;
    TagsDockReading reading;
    const auto showsRows = [&]
    {
        picture = svtest::captureScreen();
        reading = readTagsDock (picture, geometry);
        return reading.showsRows();
    };
    EXPECT_TRUE (svtest::sendUntil (*app,
                                    {{"mousemove", "--sync", "--window", window,
                                      juce::String (tagsTabOffset.x), juce::String (tagsTabOffset.y)},
                                     {"click", "1"}},
                                    showsRows) &&
                 waitFor (*app, showsRows))
        << "no tag rows in the dock: " << reading.describe();

    ASSERT_TRUE (picture.isValid());
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto file = output.getChildFile ("app_tags_dock.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}
