// The tag manager in the Tags dock of the real program, driven from outside as a user would: a
// tag created below the first row through the row's context menu (which switches unused tags
// on), renamed, dragged below another row and deleted, each change reaching the stand-in service
// as a POST, a PATCH and a DELETE. The rows are found on pictures of the screen by their dots.

#include "app_window_driver.h"

#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tagmanagerendtoend
{
using svtest::SignedOutAppTest;

/** The "Tags" tab of the sidebar strip, from the window's top-left corner, and the part of the
    window where the dock opens (left of the strip, below the page tabs).
*/
const juce::Point<int> tagsTabOffset{1170, 175};
constexpr int dockSearchWidth = 420;
constexpr int tagsDockStripWidth = 110;
const juce::Range<int> dockRows{100, 700};
const juce::Colour panelColour{0xff26292c};

/** The shown colour of the palette entry the new tag takes (the fourth button: labels and keys). */
constexpr int chosenPaletteButton = 3;
const juce::Colour chosenColour{0xff21bbef};

/** Where the tag manager lies on the screen, found from its dark panel (the tree grown by 5 px). */
struct TagManagerPlace
{
    juce::Rectangle<int> panel;

    bool isValid() const { return panel.getWidth() > 100 && panel.getHeight() > 100; }
    int treeTop() const { return panel.getY() + 5; }
};

/** The bounding box of the pixels of one colour in the dock's part of the screen. */
juce::Rectangle<int> findColour (const juce::Image& screen, juce::Rectangle<int> window, juce::Colour colour,
                                 int tolerance)
{
    juce::Rectangle<int> found;

    for (int y = dockRows.getStart(); y < juce::jmin (dockRows.getEnd(), window.getHeight()); ++y)
        for (int x = window.getWidth() - tagsDockStripWidth - dockSearchWidth;
             x < window.getWidth() - tagsDockStripWidth; ++x)
        {
            const auto pixel = screen.getPixelAt (window.getX() + x, window.getY() + y);

            if (std::abs ((int)pixel.getRed() - colour.getRed()) <= tolerance &&
                std::abs ((int)pixel.getGreen() - colour.getGreen()) <= tolerance &&
                std::abs ((int)pixel.getBlue() - colour.getBlue()) <= tolerance)
                found = found.isEmpty() ? juce::Rectangle<int> (window.getX() + x, window.getY() + y, 1, 1)
                                        : found.getUnion ({window.getX() + x, window.getY() + y, 1, 1});
        }

    return found;
}

/** The edit panel's places, from its background: the inner area less 10 px, the colour row
    78 px down it, SAVE at its bottom right.
*/
struct DialogPlace
{
    juce::Rectangle<int> bounds;

    /** The program's drawing scale, from the panel's height (180 px in a tall dock). */
    float scale() const { return (float)bounds.getHeight() / 180.0f; }
    juce::Rectangle<int> inner() const { return bounds.reduced (juce::roundToInt (10 * scale())); }
    bool isValid() const { return bounds.getWidth() > 100 && bounds.getHeight() > 100; }

    juce::Point<int> colourButton (int index) const
    {
        return inner().getPosition() +
               juce::Point<float> ((21.0f * (float)index + 9.0f) * scale(), 87.0f * scale()).roundToInt();
    }

    juce::Point<int> saveButton() const
    {
        return inner().getBottomRight() - juce::Point<float> (40.0f * scale(), 15.0f * scale()).roundToInt();
    }
};

/** The panel is the first band of its background colour from the top: the dimmed tree below
    it, past a gap, darkens to nearly the same colour.
*/
DialogPlace findDialog (const juce::Image& screen, juce::Rectangle<int> window)
{
    const auto background = juce::Colour (0xff17191a);
    juce::Rectangle<int> band;

    for (int y = dockRows.getStart(); y < juce::jmin (dockRows.getEnd(), window.getHeight()); ++y)
    {
        juce::Rectangle<int> found;

        for (int x = window.getWidth() - tagsDockStripWidth - dockSearchWidth;
             x < window.getWidth() - tagsDockStripWidth; ++x)
        {
            const auto pixel = screen.getPixelAt (window.getX() + x, window.getY() + y);

            if (std::abs ((int)pixel.getRed() - background.getRed()) <= 2 &&
                std::abs ((int)pixel.getGreen() - background.getGreen()) <= 2 &&
                std::abs ((int)pixel.getBlue() - background.getBlue()) <= 2)
                found = found.isEmpty() ? juce::Rectangle<int> (window.getX() + x, window.getY() + y, 1, 1)
                                        : found.getUnion ({window.getX() + x, window.getY() + y, 1, 1});
        }

        if (found.getWidth() >= 50)
            band = band.isEmpty() ? found : band.getUnion (found);
        else if (!band.isEmpty())
            break;
    }

    return {band};
}

/** The panel's right edge is the dock's; the page left of the dock may be of a close colour, so
    the left edge is where the panel's first plain line, running left from the right edge, ends.
*/
TagManagerPlace findTagManager (const juce::Image& screen, juce::Rectangle<int> window)
{
    const auto box = findColour (screen, window, panelColour, 3);
    const auto isPanel = [&] (int x, int y)
    {
        const auto pixel = screen.getPixelAt (x, y);
        return std::abs ((int)pixel.getRed() - panelColour.getRed()) <= 3 &&
               std::abs ((int)pixel.getGreen() - panelColour.getGreen()) <= 3 &&
               std::abs ((int)pixel.getBlue() - panelColour.getBlue()) <= 3;
    };

    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        int x = box.getRight() - 4;

        while (x > box.getX() && isPanel (x, y))
            --x;

        if (box.getRight() - 4 - x >= 150)
            return {juce::Rectangle<int>::leftTopRightBottom (x - 3, y, box.getRight(), box.getBottom())};
    }

    return {};
}

/** One row as the picture shows it: its centre line, how deep it is, and its dot's colour. */
struct ShownRow
{
    int y = 0, level = 0;
    juce::Colour dot;
};

/** The rows of the tree, top down, found by their coloured dots (text and lines are grey): each
    run of lines with a dot pixel near the left is one row's dot. Measured, not computed, as the
    program may draw at a scale.
*/
std::vector<ShownRow> readRows (const juce::Image& screen, const TagManagerPlace& place)
{
    std::vector<ShownRow> rows;
    std::vector<int> dotXs;
    int runStart = -1, runX = 0;

    for (int y = place.treeTop(); y <= place.panel.getBottom() - 5; ++y)
    {
        int dotX = -1;

        for (int x = place.panel.getX() + 5; x < place.panel.getX() + 160 && dotX < 0; ++x)
        {
            const auto pixel = screen.getPixelAt (x, y);

            if (pixel.getSaturation() > 0.4f && pixel.getBrightness() > 0.5f)
                dotX = x;
        }

        if (dotX >= 0 && runStart < 0)
        {
            runStart = y;
            runX = dotX;
        }
        else if (dotX >= 0)
        {
            runX = juce::jmin (runX, dotX);
        }
        else if (runStart >= 0)
        {
            // Rows follow each other closely; past a wider gap the dots belong to a window
            // covering the dock (the welcome window).
            if (!rows.empty() && runStart - rows.back().y > 30)
                break;

            if (y - runStart >= 5)
            {
                const auto centre = (runStart + y) / 2;
                rows.push_back ({centre, 0, screen.getPixelAt (runX + 4, centre)});
                dotXs.push_back (runX);
            }

            runStart = -1;
        }
    }

    const auto left = dotXs.empty() ? 0 : *std::min_element (dotXs.begin(), dotXs.end());

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].level = juce::roundToInt ((dotXs[i] - left) / 12.6);

    return rows;
}

bool isClose (juce::Colour a, juce::Colour b)
{
    return std::abs ((int)a.getRed() - b.getRed()) < 30 && std::abs ((int)a.getGreen() - b.getGreen()) < 30 &&
           std::abs ((int)a.getBlue() - b.getBlue()) < 30;
}

bool isChosenColour (juce::Colour c)
{
    return std::abs ((int)c.getRed() - chosenColour.getRed()) < 30 &&
           std::abs ((int)c.getGreen() - chosenColour.getGreen()) < 30 &&
           std::abs ((int)c.getBlue() - chosenColour.getBlue()) < 30;
}

/** The new tag's row: the first child of a top-level row (the first row is one), in the chosen
    colour.
*/
int findNewTagRow (const std::vector<ShownRow>& rows)
{
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].level == rows[0].level + 1 && rows[i - 1].level == rows[0].level &&
            isChosenColour (rows[i].dot))
            return (int)i;

    return -1;
}

juce::String describe (const std::vector<ShownRow>& rows)
{
    juce::String text;

    for (const auto& row : rows)
        text << row.level << ":" << row.dot.toDisplayString (false) << " ";

    return text;
}

class TagManagerEndToEndTest : public SignedOutAppTest
{
protected:
    juce::StringArray moveTo (juce::Point<int> screenPoint) const
    {
        return {"mousemove", "--sync", juce::String (screenPoint.x), juce::String (screenPoint.y)};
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

    /** Which of the rows the dock shows a step is aimed at; -1 while none of them is. */
    using RowChoice = std::function<int (const std::vector<ShownRow>&)>;

    /** Opens the menu of the row that the choice picks with the right button and, once it shows,
        picks the entry that many steps down: keys sent before the menu's window is up would go to
        the browser instead.
    */
    ::testing::AssertionResult pickFromRowMenu (svtest::AppProcess& app, juce::Rectangle<int> window,
                                                int rowX, const RowChoice& choose, int stepsDown)
    {
        // The rows move while the dock lays them out (the unused tags coming in, a closed edit
        // panel giving its place back), on a busy machine long after the last picture: each click
        // goes to the row where two pictures in a row show it now, and is given again until the
        // menu shows.
        auto previous = std::make_shared<std::optional<int>>();
        const auto clickOnTheRow = [this, window, rowX, choose,
                                    previous]() -> std::optional<std::vector<juce::StringArray>>
        {
            const auto screen = svtest::captureScreen();
            const auto place = findTagManager (screen, window);
            const auto rows = place.isValid() ? readRows (screen, place) : std::vector<ShownRow>();
            const auto index = choose (rows);
            const auto y = index >= 0 ? std::optional<int> (rows[(size_t)index].y) : std::nullopt;
            const auto settled = y && *previous == y;
            *previous = y;

            if (!settled)
                return std::nullopt;

            return std::vector<juce::StringArray>{moveTo ({rowX, *y}), {"click", "3"}};
        };

        if (auto opened = svtest::sendUntil (app, clickOnTheRow,
                                             [&] { return svtest::findProgramWindow (app, "menu", 0).isNotEmpty(); });
            !opened)
            return opened;

        // The keys go to the menu once it is drawn and stays as it is: sent while it is still
        // being made, they are lost or go to the dock under it.
        if (svtest::waitForMenuWindow (app).isEmpty())
            return ::testing::AssertionFailure() << "the row's menu was never drawn";

        juce::StringArray keys{"key"};

        for (int i = 0; i < stepsDown; ++i)
            keys.add ("Down");

        keys.add ("Return");
        const auto sent = svtest::runXdotool (keys);

        if (!sent.finished || sent.exitCode != 0)
            return ::testing::AssertionFailure() << "xdotool " << keys.joinIntoString (" ") << " failed";

        return ::testing::AssertionSuccess();
    }

    bool unusedTagsShown() const
    {
        return data.getChildFile ("app_options.xml").loadFileAsString().contains ("show_unused_tags=\"1\"");
    }
};
} // namespace tagmanagerendtoend

using tagmanagerendtoend::TagManagerEndToEndTest;

TEST_F (TagManagerEndToEndTest, ATagIsCreatedRenamedMovedAndDeletedInTheTagsDock)
{
    using namespace tagmanagerendtoend;
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/tags.xml 200") > 0; }));

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (tagsTabOffset));
    ASSERT_FALSE (unusedTagsShown());

    // Where the pointer rests between the steps: over the page, away from the dock's rows.
    const auto rest = geometry.getPosition() + juce::Point<int> (60, 200);

    // The dock shows the tags in use: find the tree and its rows. The tab is clicked once the
    // strip shows it, and again when the dock did not open.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, svtest::screenAreaOfWindow (
                  window, juce::Rectangle<int> (tagsTabOffset, tagsTabOffset).expanded (20, 8))))
        << "the sidebar strip's tab was not drawn";
    TagManagerPlace place;
    std::vector<ShownRow> rows;
    const auto showsRows = [&]
    {
        const auto screen = svtest::captureScreen();
        place = findTagManager (screen, geometry);
        rows = place.isValid() ? readRows (screen, place) : std::vector<ShownRow>();
        return !rows.empty();
    };
    ASSERT_TRUE (svtest::sendUntil (*app,
                                    {{"mousemove", "--sync", "--window", window,
                                      juce::String (tagsTabOffset.x), juce::String (tagsTabOffset.y)},
                                     {"click", "1"}},
                                    showsRows) &&
                 waitFor (*app, showsRows))
        << "no rows in the dock: panel " << place.panel.toString();

    const auto rowX = place.panel.getX() + 80;

    // Create: the first row's menu (add, exclude, create...), a name that sorts first, a colour.
    const auto posts = countServiceRequests ("POST /api/tags.xml 200");
    const auto topRow = [] (const std::vector<ShownRow>& shown) { return shown.empty() ? -1 : 0; };
    ASSERT_TRUE (pickFromRowMenu (*app, geometry, rowX, topRow, 3));
    DialogPlace dialog;
    ASSERT_TRUE (
        waitFor (*app, [&] { return (dialog = findDialog (svtest::captureScreen(), geometry)).isValid(); }))
        << "no edit panel";
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {{"type", "!!! Cowbell"}, moveTo (dialog.colourButton (chosenPaletteButton)), {"click", "1"}}));
    svtest::pumpMessagesFor (500);
    savePicture (svtest::captureScreen(), "app_tag_manager_dialog.png");
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {moveTo (dialog.saveButton()),
                                        {"click", "1"},
                                        moveTo (rest)}));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("POST /api/tags.xml 200") > posts; }))
        << "the service never heard of the new tag";
    EXPECT_TRUE (waitFor (*app, [&] { return unusedTagsShown(); })) << "message 61 switches unused tags on";

    int row = -1;
    juce::Image created;
    const auto shown = waitFor (*app,
                                [&]
                                {
                                    created = svtest::captureScreen();
                                    rows = readRows (created, place);
                                    row = findNewTagRow (rows);
                                    return row >= 0;
                                });
    savePicture (created, "app_tag_manager_created.png");
    ASSERT_TRUE (shown) << "the new tag is not shown below its parent: " << describe (rows);

    // Every row's name reads on the dark panel: grey ink (the dots are coloured) that stands out
    // from the panel as body text must.
    for (const auto& shownRow : rows)
    {
        const auto readableInk = imagecheck::countPixels (
            created.getClippedImage (juce::Rectangle<int>::leftTopRightBottom (
                place.panel.getX() + 5, shownRow.y - 6, place.panel.getX() + 200, shownRow.y + 6)),
            [] (juce::Colour c)
            { return c.getSaturation() < 0.15f && imagecheck::contrastRatio (c, panelColour) >= 4.5; });
        EXPECT_GT (readableInk, 10) << "the name of the row at y " << shownRow.y << " does not read";
    }

    // Rename through the fourth entry of its menu.
    const auto patches = [this]
    {
        return serviceLog.count (
            [] (const std::string& line) {
                return line.find ("PATCH /api/tags/") != std::string::npos &&
                       line.find (" 200") != std::string::npos;
            });
    };
    ASSERT_TRUE (pickFromRowMenu (*app, geometry, rowX, findNewTagRow, 4));
    ASSERT_TRUE (
        waitFor (*app, [&] { return (dialog = findDialog (svtest::captureScreen(), geometry)).isValid(); }))
        << "no edit panel";
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {{"key", "ctrl+a"},
                                        {"type", "!!! Cowbells"},
                                        moveTo (dialog.saveButton()),
                                        {"click", "1"},
                                        moveTo (rest)}));
    ASSERT_TRUE (waitFor (*app, [&] { return patches() >= 1; })) << "the rename never reached the service";

    // Drag it onto another top-level row, which opens with the tag as its first child: the rows
    // are read once the panel stays as it is.
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, place.panel, [] (const juce::Image&) { return true; }))
        << "the dock never stopped changing";
    rows = readRows (svtest::captureScreen(), place);
    row = findNewTagRow (rows);
    ASSERT_GE (row, 0) << describe (rows);
    int target = -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].level == rows[0].level && (int)i != row - 1 &&
            (i + 1 >= rows.size() || rows[i + 1].level == rows[0].level))
            target = (int)i;

    ASSERT_GE (target, 0) << "no closed top-level row to drop on: " << describe (rows);
    const auto newParent = rows[(size_t)target].dot;
    juce::StringArray drag{"mousemove", "--sync", juce::String (rowX), juce::String (rows[(size_t)row].y),
                           "mousedown", "1"};
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {drag}));

    for (int step = 1; step <= 10; ++step)
    {
        const auto y = rows[(size_t)row].y + (rows[(size_t)target].y - rows[(size_t)row].y) * step / 10;
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo ({rowX + step, y})}));
    }

    // The pointer then leaves the dock, so that no hover or tooltip covers the rows read next.
    ASSERT_TRUE (
        svtest::sendToAppWindow (*app, {moveTo ({rowX, rows[(size_t)target].y}),
                                        {"mouseup", "1"},
                                        moveTo (rest)}));
    ASSERT_TRUE (waitFor (*app, [&] { return patches() >= 2; })) << "the move never reached the service";

    // The drag's picture is a window of its own over the rows, gone once the drop is done; the
    // program does not always repaint what it leaves on the virtual display, where the picture
    // then stays. While the rows do not show the move, the pointer passes over them and leaves
    // again, which repaints them.
    const juce::Point<int> firstRow{rowX, rows[0].y}, newParentRow{rowX, rows[(size_t)target].y};
    juce::Image moved;
    const auto movedShown = waitFor (*app,
                                     [&]
                                     {
                                         moved = svtest::captureScreen();
                                         rows = readRows (moved, place);
                                         row = findNewTagRow (rows);

                                         if (row >= 0 && isClose (rows[(size_t)row - 1].dot, newParent))
                                             return true;

                                         svtest::sendToAppWindow (*app, {moveTo (firstRow), moveTo (newParentRow), moveTo (rest)});
                                         return false;
                                     });
    savePicture (moved, "app_tag_manager_moved.png");
    ASSERT_TRUE (movedShown) << describe (rows);

    // Delete through the fifth entry.
    const auto deletes = [this]
    {
        return serviceLog.count (
            [] (const std::string& line) {
                return line.find ("DELETE /api/tags/") != std::string::npos &&
                       line.find (" 200") != std::string::npos;
            });
    };
    ASSERT_TRUE (pickFromRowMenu (*app, geometry, rowX, findNewTagRow, 5));
    ASSERT_TRUE (waitFor (*app, [&] { return deletes() >= 1; })) << "the deletion never reached the service";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
