// The properties sidebar's tags in the real program, driven from outside as a user would: after
// the login a search over the store lists the demo items, a click selects the first one, Ctrl+T
// shows the Properties dock with the item's tags by category, and a partial tag name typed into
// a category's row opens the completion list, which a picture of the screen keeps.

#include "app_window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Places from the window's top-left corner: the search box across the page's header, the first
    result row's name, and the selector of the properties sidebar's genre row (the second row of
    the tags panel, under the header and the file header of the dock).
*/
const juce::Point<int> tagSearchBoxOffset{500, 110};
const juce::Point<int> tagFirstRowOffset{520, 295};

/** The part of the window the dock's tags panel takes. */
const juce::Rectangle<int> tagsPanelArea{860, 230, 220, 290};

bool isNear (juce::Colour pixel, juce::Colour colour)
{
    return std::abs (pixel.getRed() - colour.getRed()) < 12 && std::abs (pixel.getGreen() - colour.getGreen()) < 12
           && std::abs (pixel.getBlue() - colour.getBlue()) < 12;
}

/** How many pixels of the area (from the window's corner) are within a few steps of the colour. */
int countColourIn (const juce::Image& picture, juce::Rectangle<int> windowArea, juce::Point<int> windowOrigin,
                   juce::Colour colour)
{
    const auto area = (windowArea + windowOrigin).getIntersection (picture.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = picture.getPixelAt (x, y);

            if (isNear (pixel, colour))
                ++count;
        }

    return count;
}

/** Where a click opens the instrument row's editor, in a picture of the screen: on the row itself
    just right of its last chip, or at the start of the line below when no room is left there (the
    editor then opens on that line). A click on a chip is the chip's own, and how the chips wrap
    depends on the panel's width, which a scroll bar narrows for items with more attributes.
*/
std::optional<juce::Point<int>> instrumentRowEmptyPlace (const juce::Image& picture, juce::Point<int> windowOrigin,
                                                         juce::Colour chipColour)
{
    const juce::Colour rowBackground (0xff333d48);
    const auto area = (tagsPanelArea + windowOrigin).getIntersection (picture.getBounds());

    struct Line
    {
        int top, bottom, left, right;
    };

    // Lines of chips: rows of pixels with the chip colour, each run of them one line.
    std::vector<Line> lines;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        int count = 0, left = area.getRight(), right = -1;

        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNear (picture.getPixelAt (x, y), chipColour))
            {
                ++count;
                left = std::min (left, x);
                right = x;
            }

        if (count < 3)
            continue;

        if (!lines.empty() && lines.back().bottom == y - 1)
        {
            auto& line = lines.back();
            line.bottom = y;
            line.left = std::min (line.left, left);
            line.right = std::max (line.right, right);
        }
        else
        {
            lines.push_back ({y, y, left, right});
        }
    }

    // The instrument row is the panel's first: its first line of chips and the lines right under
    // it (the next rows of the same colour are further down, under other categories).
    if (lines.empty())
        return {};

    size_t count = 1;

    while (count < lines.size() && lines[count].top - lines[count - 1].bottom <= 8)
        ++count;

    const auto& last = lines[count - 1];
    const auto centre = (last.top + last.bottom) / 2;
    // The row's own background right of the last chip, past the chip's softened edge.
    auto start = last.right + 1;

    while (start < last.right + 4 && !isNear (picture.getPixelAt (start, centre), rowBackground))
        ++start;

    int room = 0;

    while (start + room < area.getRight() && isNear (picture.getPixelAt (start + room, centre), rowBackground))
        ++room;

    if (room >= 20)
        return juce::Point<int> (start + 8, centre);

    const auto pitch = count > 1 ? lines[1].top - lines[0].top : last.bottom - last.top + 6;
    return juce::Point<int> (last.left + 10, centre + pitch);
}

class PropertiesTagsEndToEndTest : public SignedOutAppTest
{
protected:
    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        juce::StringArray command{"mousemove", "--sync", "--window", window};
        command.addArray ({juce::String (offset.x), juce::String (offset.y), "click", "1"});
        return command;
    }

    static void savePicture (const juce::Image& picture, const juce::String& name)
    {
        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    juce::String window;
};
} // namespace

TEST_F (PropertiesTagsEndToEndTest, ASelectedItemsTagsShowAndATypedPartialNameOpensTheList)
{
    auto app = start();
    ASSERT_TRUE (app->started());

    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    svtest::pumpMessagesFor (1000);

    window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());

    const auto searchesBefore = serviceLog.countPath ("/api/cloud_items/search.xml");
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+shift+t"}},
                                    [&] { return serviceLog.countPath ("/api/cloud_items/search.xml") > searchesBefore; }))
        << "the new tab never asked the store for items";

    const auto answered = [this] { return countServiceRequests ("POST /api/cloud_items/search.xml 200"); };
    const auto answeredBefore = answered();
    const auto areaAround = [this] (juce::Point<int> offset, int width, int height) {
        return svtest::screenAreaOfWindow (window, {offset.x - 20, offset.y - height / 2, width, height});
    };
    const auto rowBeforeQuery = svtest::captureScreenArea (areaAround (tagFirstRowOffset, 240, 20));

    // Each click waits for what it aims at to be drawn, and one that did nothing is sent again
    // (the query then replaces what the box holds).
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (tagSearchBoxOffset, 400, 50)))
        << "no search box showed";
    ASSERT_TRUE (svtest::sendUntil (
        *app, {clickAt (tagSearchBoxOffset), {"key", "ctrl+a"}, {"type", "kick"}, {"key", "Return"}},
        [&] { return answered() > answeredBefore; }))
        << "the query never reached the store";

    // The first row of the query's answer: drawn, as it stays, and no longer the row of before
    // (unless the answer's first row is the same, which the wait gives a while to tell).
    if (!svtest::waitUntilAreaSettles (
            *app, areaAround (tagFirstRowOffset, 240, 20),
            [&] (const juce::Image& row)
            { return svtest::showsDetail (row) && !svtest::samePicture (row, rowBeforeQuery); },
            20000))
    {
        ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, areaAround (tagFirstRowOffset, 240, 20)))
            << "the query showed no rows";
    }

    // Select the first item of the answer (the player is asked to play it), then show the
    // Properties dock ("Edit tags..."). On a busy machine the list of before may still show when
    // the click comes, and its item's selection goes with it once the answer replaces it: the
    // click counts once the player is asked for an item of the answer.
    const auto playRequests = [this]
    {
        juce::StringArray played;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: playCloudItem ["))
                played.add (
                    line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));

        return played;
    };
    const auto playsBefore = playRequests().size();
    ASSERT_TRUE (svtest::sendUntil (*app, {clickAt (tagFirstRowOffset)},
                                    [&]
                                    {
                                        const auto played = playRequests();
                                        return played.size() > playsBefore &&
                                               played[played.size() - 1].containsIgnoreCase ("kick");
                                    }))
        << "the click on the first row selected no item of the answer (played: "
        << playRequests().joinIntoString (", ").toStdString() << ")";
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+t"}}));

    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (tagsPanelArea))
        << "the window (" << geometry.toString() << ") is too small for the places the test looks at";

    // The dock shows the item's tags of several categories as coloured chips: its instrument,
    // genre and key.
    const auto origin = geometry.getPosition();
    const std::initializer_list<std::pair<const char*, juce::Colour>> chips{
        {"instrument", juce::Colour (0xffdee350)},
        {"genre", juce::Colour (0xfff883ff)},
        {"key", juce::Colour (0xff21bbef)}};
    juce::Image docked;
    waitFor (*app,
             [&]
             {
                 docked = svtest::captureScreen();
                 return std::all_of (
                     chips.begin(), chips.end(),
                     [&] (const auto& chip)
                     { return countColourIn (docked, tagsPanelArea, origin, chip.second) > 100; });
             });

    // The item's tags arrive a few at a time, and a row of more chips than fit grows and moves the
    // rows below it: the panel is read, and clicked, once it stays as it is.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (window, tagsPanelArea)));
    docked = svtest::captureScreen();
    ASSERT_TRUE (docked.isValid());
    savePicture (docked, "properties_tags_docked.png");

    for (auto [category, colour] : chips)
        EXPECT_GT (countColourIn (docked, tagsPanelArea, origin, colour), 100) << category << " chip";

    // A click into the instrument row, beside its chips, opens its editor; a partial name lists
    // the instruments that contain it, then the create row, a band of its own colour, 250 pixels
    // wide, below the row.
    ASSERT_TRUE (instrumentRowEmptyPlace (docked, origin, chips.begin()->second).has_value())
        << "the instrument row shows no chip";

    // Each click is aimed from a fresh picture: the panel is as tall as the window's bottom panels
    // leave it (the status panel hides itself a few seconds after the start), a scroll bar comes
    // or goes with that height, and the panel's width decides how the chips wrap. The click goes
    // once two pictures in a row show the row's empty place at one point; what the place and the
    // panel showed then is what the editor and the list are told from.
    juce::Point<int> instrumentRowOffset;
    juce::Image beforeClick, closedRow;
    std::optional<juce::Point<int>> lastSeen;
    const auto rowAround = [&] (juce::Point<int> offset)
    { return juce::Rectangle<int> (offset.x - 100, offset.y - 12, 200, 52) + origin; };
    const auto clickBesideTheChips = [&]() -> std::optional<std::vector<juce::StringArray>>
    {
        const auto picture = svtest::captureScreen();
        const auto place = instrumentRowEmptyPlace (picture, origin, chips.begin()->second);
        const auto settled = place.has_value() && place == lastSeen;
        lastSeen = settled ? std::nullopt : place;

        if (!settled)
            return std::nullopt;

        instrumentRowOffset = *place - origin;
        beforeClick = picture;
        closedRow = picture.getClippedImage (rowAround (instrumentRowOffset));
        return std::vector<juce::StringArray>{clickAt (instrumentRowOffset)};
    };
    const juce::Colour createRow (0xff8b98a0);
    const auto listsCompletions = [&] (const juce::Image& picture)
    {
        const auto below =
            juce::Rectangle<int> (instrumentRowOffset.x - 300, instrumentRowOffset.y, 600, 300);
        return countColourIn (picture, below, origin, createRow) >
               countColourIn (beforeClick, below, origin, createRow) + 2000;
    };
    // The letters are typed once the row shows its editor: typed before, they reach no editor.
    // The editor opens beside the last chip or on the line below it.
    ASSERT_TRUE (svtest::sendUntil (*app, clickBesideTheChips,
                                    [&] {
                                        return !svtest::samePicture (
                                            svtest::captureScreenArea (rowAround (instrumentRowOffset)),
                                            closedRow);
                                    }))
        << "the click opened no editor in the instrument row";
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, rowAround (instrumentRowOffset),
                                               [] (const juce::Image&) { return true; }));
    // Letters that reached no editor (on a busy machine its focus can come late) are typed again:
    // any name the letters make lists the create row.
    juce::Image listed;
    svtest::sendUntil (*app, {{"type", "ba"}},
                       [&]
                       {
                           listed = svtest::captureScreen();
                           return listsCompletions (listed);
                       });
    ASSERT_TRUE (listed.isValid());
    savePicture (listed, "properties_tags_completion.png");
    EXPECT_TRUE (listsCompletions (listed)) << "no completion list with its create row showed";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
