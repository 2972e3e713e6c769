// The suggested tags above a search tab's results in the real program: after the login,
// Shift+Ctrl+T opens a search over the store, and once the stand-in service's items are in, the
// row above the list shows its groups, each led by a bar in its category's colour. Clicking a
// suggestion includes the tag, which searches the store again. A picture of the screen is kept.

#include "app_window_driver.h"

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** A group's leading bar as the screen shows it: where it is, its size and its colour. */
struct SuggestionBar
{
    juce::Rectangle<int> area;
    juce::Colour colour;
};

/** The suggested row's group bars on the screen: narrow upright runs of a category colour (4 by
    20 pixels at the display's scale) with a suggestion's dark box just after them. Results rows
    draw tag chips in the same colours, but never as such a narrow bar next to a suggestion.
*/
std::vector<SuggestionBar> findSuggestionBars (const juce::Image& screen, const std::vector<juce::Colour>& colours)
{
    std::vector<SuggestionBar> bars;
    const juce::Colour chip = SvColours::tagSuggestionTagBg;
    const auto at = [&screen] (int x, int y)
    {
        if (x < 0 || y < 0 || x >= screen.getWidth() || y >= screen.getHeight())
            return juce::Colour();

        return screen.getPixelAt (x, y).withAlpha ((juce::uint8)255);
    };

    for (int y = 1; y < screen.getHeight(); ++y)
    {
        for (int x = 1; x < screen.getWidth(); ++x)
        {
            const auto colour = at (x, y);

            if (std::find (colours.begin(), colours.end(), colour) == colours.end())
                continue;

            if (at (x - 1, y) == colour || at (x, y - 1) == colour)
                continue; // not a top-left corner

            int width = 1, height = 1;

            while (at (x + width, y) == colour)
                ++width;

            while (at (x, y + height) == colour)
                ++height;

            if (width < 3 || width > 7 || height < 16 || height > 32)
                continue;

            bool chipFollows = false;

            for (int dx = width; dx < width + 16 && !chipFollows; ++dx)
                chipFollows = at (x + dx, y + height / 2) == chip;

            if (chipFollows)
                bars.push_back ({{x, y, width, height}, colour});
        }
    }

    return bars;
}

/** A click on the second group's first suggestion, aimed from a fresh picture: the groups follow
    the items counted as they arrive, and a line that changes moves the lines below it. Nothing
    until two pictures in a row show the three groups in the same places.
*/
svtest::AimedCommands clickOnTheSecondGroupsFirstSuggestion (const std::vector<juce::Colour>& colours)
{
    auto previous = std::make_shared<std::vector<juce::Rectangle<int>>>();

    return [colours, previous]() -> std::optional<std::vector<juce::StringArray>>
    {
        std::vector<juce::Rectangle<int>> areas;

        for (const auto& bar : findSuggestionBars (svtest::captureScreen(), colours))
            areas.push_back (bar.area);

        // Each click wants two looks of its own, not one and the last look before the click.
        const auto settled = areas.size() == 3 && areas == *previous;
        *previous = settled ? std::vector<juce::Rectangle<int>>() : areas;

        if (!settled)
            return std::nullopt;

        // The suggestion lies a line's height right of its group's bar.
        const auto chip = areas[1].getCentre() + juce::Point<int> (areas[1].getY() - areas[0].getY(), 0);
        return std::vector<juce::StringArray>{
            {"mousemove", "--sync", juce::String (chip.x), juce::String (chip.y), "click", "1"}};
    };
}

class SuggestedTagsEndToEndTest : public SignedOutAppTest
{
};
} // namespace

TEST_F (SuggestedTagsEndToEndTest, ASearchShowsSuggestedGroupsAboveTheResultsAndAClickNarrowsIt)
{
    auto app = start();
    ASSERT_TRUE (app->started());

    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::pumpMessagesFor (1000); // the launch page comes to the front a timer tick later

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);

    const auto answeredSearches = [this] { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto answeredBefore = answeredSearches();
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}}, [&] { return answeredSearches() > answeredBefore; }))
        << "the new tab never got the store's items";

    // The suggestions follow the items counted as they arrive: look until the three groups the
    // demo items give (instruments, genres, content types) are drawn.
    const std::vector<juce::Colour> categoryColours{SvColours::tagInstrument, SvColours::tagGenre,
                                                    SvColours::tagContentType};
    juce::Image screen;
    std::vector<SuggestionBar> bars;
    waitFor (*app,
             [&]
             {
                 screen = svtest::captureScreen();
                 bars = findSuggestionBars (screen, categoryColours);
                 return bars.size() >= 3;
             });

    ASSERT_TRUE (screen.isValid());
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto file = output.getChildFile ("suggested_tags_app.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (screen, stream));
    }

    ASSERT_EQ (bars.size(), 3u) << "one bar per group";

    // The display may scale the window, and a bar's edges blend into the background: the lines
    // show as equal steps a little longer than a bar (20 and 5 apart), not as exact pixels.
    const auto step = bars[1].area.getY() - bars[0].area.getY();

    for (size_t i = 0; i < bars.size(); ++i)
    {
        EXPECT_TRUE (geometry.contains (bars[i].area)) << "inside the program's window";

        if (i > 0)
        {
            EXPECT_EQ (bars[i].area.getX(), bars[0].area.getX()) << "each group starts its own line";
            EXPECT_NEAR (bars[i].area.getY() - bars[i - 1].area.getY(), step, 1) << "lines of one height";
        }

        EXPECT_GT (step, bars[i].area.getHeight()) << "a gap between the lines";
        EXPECT_LT (step - bars[i].area.getHeight(), bars[i].area.getHeight() / 2) << "a narrow gap";
    }

    std::vector<juce::Colour> shown;

    for (const auto& bar : bars)
        shown.push_back (bar.colour);

    EXPECT_EQ (std::set<juce::uint32> ({shown[0].getARGB(), shown[1].getARGB(), shown[2].getARGB()}),
               std::set<juce::uint32> ({categoryColours[0].getARGB(), categoryColours[1].getARGB(),
                                        categoryColours[2].getARGB()}))
        << "instruments, genres and content types";

    // A click on the second group's first suggestion includes it: the store is asked again. The
    // click goes where the suggestion shows once the groups stay where they are, and is sent
    // again, aimed afresh, when it started no search.
    const auto answeredBeforeClick = answeredSearches();
    EXPECT_TRUE (svtest::sendUntil (*app, clickOnTheSecondGroupsFirstSuggestion (categoryColours),
                                    [&] { return answeredSearches() > answeredBeforeClick; }))
        << "the click on a suggestion started no search";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
