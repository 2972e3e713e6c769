// The store's Explore page in the real program, as the run script's stand-in lays it out: every
// title line it draws on the page's dark ground reads there (the top slider's banner titles and
// labels, the carousels' titles, "See All" and arrows, the cover tiles' names, further down the
// small banners' titles), judged on pictures of the screen by the contrast of the lines' ink
// against the ground. The pictures are kept (explore_page.png and explore_page_lower.png in the
// test output folder).

#include "app_window_driver.h"

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace explorepagetest
{
using svtest::SignedOutAppTest;

/** The ground the store's pages paint. */
const juce::Colour storeGround{0xff26292c};

/** A line of text of the page, from the window's top-left corner, and the contrast its ink needs
    against the ground: 4.5 for body text, 3 for the small secondary lines.
*/
struct TextLine
{
    const char* what;
    juce::Rectangle<int> box;
    double contrast;
};

const TextLine explorePageLines[] = {
    {"the first banner's title", {26, 395, 380, 14}, 4.5},
    {"the first banner's label", {26, 413, 200, 14}, 3.0},
    {"the carousel's title", {26, 483, 200, 22}, 4.5},
    {"the carousel's See All", {730, 483, 42, 22}, 4.5},
    {"the carousel's arrows", {774, 483, 45, 22}, 4.5},
    {"the first cover's name", {26, 728, 200, 17}, 4.5},
    {"the first cover's label", {26, 748, 200, 14}, 3.0},
};

/** The lines further down, once the page has been scrolled by 32 steps of the wheel. */
const TextLine lowerPageLines[] = {
    {"the collections carousel's title", {26, 236, 200, 18}, 4.5},
    {"the free packs carousel's title", {26, 578, 200, 20}, 4.5},
    {"the first small banner's title", {26, 733, 280, 16}, 4.5},
};

/** How many pixels of the box are ink that stands out from the ground by the contrast. */
int countReadableInk (const juce::Image& screen, juce::Rectangle<int> box, double contrast)
{
    return imagecheck::countPixels (screen.getClippedImage (box), [contrast] (juce::Colour c)
                                    { return imagecheck::contrastRatio (c, storeGround) >= contrast; });
}

class ExplorePageEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The run script's stand-in: the demo authors' curated collections fill the page's
        // collections carousel.
        ASSERT_TRUE (serveTheDemoAccount (false));
    }
};
} // namespace explorepagetest

using explorepagetest::ExplorePageEndToEndTest;

TEST_F (ExplorePageEndToEndTest, EveryTitleLineReadsOnThePagesDarkGround)
{
    using namespace explorepagetest;
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::closeNewsWindowOnceShown (*app);

    // The "Explore" tab follows the launch page; the covers of its carousels come from the
    // stand-in's image routes.
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/layouts/home 200") >= 1; }))
        << "the home page was never asked for";
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+shift+braceright"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /images/products/") >= 5; }))
        << "the carousels' covers were never asked for";

    // The pointer rests below the dock tabs, over no line of the page.
    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window, "1150", "600"}}));
    const auto origin = svtest::getWindowGeometry (window).getPosition();
    const auto expectReadable = [origin] (const juce::Image& screen, const TextLine& line)
    {
        SCOPED_TRACE (line.what);
        const auto box = line.box + origin;
        EXPECT_GT (countReadableInk (screen, box, line.contrast), 10)
            << "no ink in " << box.toString() << " reads on the ground at " << line.contrast << ":1";
    };

    // The pictures are taken once the lines' part of the page has stopped changing (the page
    // lays out, its covers arrive) and shows them all; if it never does, the checks below say
    // which line is missing.
    const auto waitForLines = [&] (const auto& lines, const std::function<bool (const juce::Image&)>& also)
    {
        juce::Rectangle<int> area;

        for (const auto& line : lines)
            area = area.isEmpty() ? line.box + origin : area.getUnion (line.box + origin);

        svtest::waitUntilAreaSettles (
            *app, area,
            [&] (const juce::Image& shown)
            {
                for (const auto& line : lines)
                    if (countReadableInk (shown, line.box + origin - area.getPosition(), line.contrast) <= 10)
                        return false;

                return also (shown);
            },
            30000);
        return area;
    };

    const auto upperArea = waitForLines (explorePageLines, [] (const juce::Image&) { return true; });
    const auto screen = svtest::keepScreenPicture ("explore_page.png");

    for (const auto& line : explorePageLines)
        expectReadable (screen, line);

    // Further down: the collections carousel and the small banners of the free packs.
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window, "400", "600"},
                                        {"click", "--repeat", "32", "--delay", "50", "5"},
                                        {"mousemove", "--sync", "--window", window, "1150", "600"}}));
    const auto upper = screen.getClippedImage (upperArea);
    waitForLines (lowerPageLines, [&] (const juce::Image&)
                  { return !svtest::samePicture (svtest::captureScreenArea (upperArea), upper); });
    const auto lower = svtest::keepScreenPicture ("explore_page_lower.png");

    for (const auto& line : lowerPageLines)
        expectReadable (lower, line);
}
