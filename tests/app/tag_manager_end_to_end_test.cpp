// The tag manager in the Tags dock of the real program, driven from outside as a user would: a
// tag created below the first row through the row's context menu (which switches unused tags
// on), renamed, dragged below another row and deleted, each change reaching the stand-in service
// as a POST, a PATCH and a DELETE. The rows are found on pictures of the screen by their dots.

#include "app_window_driver.h"

#include <gtest/gtest.h>

namespace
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

bool isPanel (juce::Colour pixel)
{
    return std::abs ((int)pixel.getRed() - panelColour.getRed()) <= 3
           && std::abs ((int)pixel.getGreen() - panelColour.getGreen()) <= 3
           && std::abs ((int)pixel.getBlue() - panelColour.getBlue()) <= 3;
}

/** Where the tag manager lies on the screen, found from its dark panel (the tree grown by 5 px). */
struct TagManagerPlace
{
    juce::Rectangle<int> panel;

    bool isValid() const { return panel.getWidth() > 100 && panel.getHeight() > 100; }
    juce::Point<int> viewOrigin() const { return panel.getPosition() - juce::Point<int> (12, 8); }
    int viewWidth() const { return panel.getWidth() + 24; }
    int treeTop() const { return panel.getY() + 5; }

    /** The centre of SAVE in the edit panel, which sits at the top of the view. */
    juce::Point<int> saveButton() const { return viewOrigin() + juce::Point<int> (viewWidth() - 55, 165); }

    /** The centre of a colour button of the panel. */
    juce::Point<int> colourButton (int index) const
    {
        return viewOrigin() + juce::Point<int> (15 + 21 * index + 9, 10 + 10 + 20 + 4 + 20 + 10 + 20 + 4 + 9);
    }
};

TagManagerPlace findTagManager (const juce::Image& screen, juce::Rectangle<int> window)
{
    TagManagerPlace place;
    juce::Rectangle<int> found;

    for (int y = dockRows.getStart(); y < juce::jmin (dockRows.getEnd(), window.getHeight()); ++y)
        for (int x = window.getWidth() - tagsDockStripWidth - dockSearchWidth; x < window.getWidth() - tagsDockStripWidth; ++x)
            if (isPanel (screen.getPixelAt (window.getX() + x, window.getY() + y)))
                found = found.isEmpty() ? juce::Rectangle<int> (window.getX() + x, window.getY() + y, 1, 1)
                                        : found.getUnion ({window.getX() + x, window.getY() + y, 1, 1});

    place.panel = found;
    return place;
}

/** One row as the picture shows it: its centre line, how deep it is, and its dot's colour. */
struct ShownRow
{
    int y = 0, level = 0;
    juce::Colour dot;
};

/** The rows of the tree, top down, found by their coloured dots (text and lines are grey). */
std::vector<ShownRow> readRows (const juce::Image& screen, const TagManagerPlace& place)
{
    std::vector<ShownRow> rows;
    std::vector<int> dotXs;

    for (int top = place.treeTop(); top + 22 <= place.panel.getBottom() - 5; top += 22)
    {
        const auto y = top + 11;
        int dotX = -1;

        for (int x = place.panel.getX() + 5; x < place.panel.getRight() - 30 && dotX < 0; ++x)
        {
            const auto pixel = screen.getPixelAt (x, y);

            if (pixel.getSaturation() > 0.4f && pixel.getBrightness() > 0.5f)
                dotX = x;
        }

        if (dotX < 0)
            break;

        rows.push_back ({y, 0, screen.getPixelAt (dotX + 4, y)});
        dotXs.push_back (dotX);
    }

    const auto left = dotXs.empty() ? 0 : *std::min_element (dotXs.begin(), dotXs.end());

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].level = juce::roundToInt ((dotXs[i] - left) / 14.0);

    return rows;
}

bool isChosenColour (juce::Colour c)
{
    return std::abs ((int)c.getRed() - chosenColour.getRed()) < 30 && std::abs ((int)c.getGreen() - chosenColour.getGreen()) < 30
           && std::abs ((int)c.getBlue() - chosenColour.getBlue()) < 30;
}

/** The new tag's row: the first child of a top-level row, in the chosen colour. */
int findNewTagRow (const std::vector<ShownRow>& rows)
{
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].level == 1 && rows[i - 1].level == 0 && isChosenColour (rows[i].dot))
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

    bool unusedTagsShown() const
    {
        return data.getChildFile ("app_options.xml").loadFileAsString().contains ("show_unused_tags=\"1\"");
    }
};
} // namespace

TEST_F (TagManagerEndToEndTest, ATagIsCreatedRenamedMovedAndDeletedInTheTagsDock)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/tags.xml 200") > 0; }));
    svtest::pumpMessagesFor (1000);

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_TRUE (geometry.withZeroOrigin().contains (tagsTabOffset));
    ASSERT_FALSE (unusedTagsShown());

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"mousemove", "--sync", "--window", window, juce::String (tagsTabOffset.x),
                                                  juce::String (tagsTabOffset.y)},
                                                 {"click", "1"}}));

    // The dock shows the tags in use: find the tree and its rows.
    TagManagerPlace place;
    std::vector<ShownRow> rows;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              const auto screen = svtest::captureScreen();
                              place = findTagManager (screen, geometry);
                              rows = place.isValid() ? readRows (screen, place) : std::vector<ShownRow>();
                              return !rows.empty();
                          }))
        << "no rows in the dock: panel " << place.panel.toString();

    const auto rowX = place.panel.getX() + 80;

    // Create: the first row's menu (add, exclude, create...), a name that sorts first, a colour.
    const auto posts = countServiceRequests ("POST /api/tags.xml 200");
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {moveTo ({rowX, rows[0].y}), {"click", "3"}, {"key", "Down", "Down", "Down", "Return"}}));
    svtest::pumpMessagesFor (500);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"type", "!!! Cowbell"},
                                                 moveTo (place.colourButton (chosenPaletteButton)), {"click", "1"}}));
    const auto dialog = svtest::captureScreen();
    savePicture (dialog, "app_tag_manager_dialog.png");
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo (place.saveButton()), {"click", "1"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("POST /api/tags.xml 200") > posts; }))
        << "the service never heard of the new tag";
    EXPECT_TRUE (waitFor (*app, [&] { return unusedTagsShown(); })) << "message 61 switches unused tags on";

    int row = -1;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              rows = readRows (svtest::captureScreen(), place);
                              row = findNewTagRow (rows);
                              return row >= 0;
                          }))
        << "the new tag is not shown below its parent: " << describe (rows);

    // Rename through the fourth entry of its menu.
    const auto patches = [this] { return serviceLog.count ([] (const std::string& line)
                                                           { return line.find ("PATCH /api/tags/") != std::string::npos
                                                                    && line.find (" 200") != std::string::npos; }); };
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {moveTo ({rowX, rows[(size_t)row].y}), {"click", "3"}, {"key", "Down", "Down", "Down", "Down", "Return"}}));
    svtest::pumpMessagesFor (500);
    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+a"}, {"type", "!!! Cowbells"}, moveTo (place.saveButton()),
                                                 {"click", "1"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return patches() >= 1; })) << "the rename never reached the service";

    // Drag it onto another top-level row, which opens with the tag as its first child.
    svtest::pumpMessagesFor (1000);
    rows = readRows (svtest::captureScreen(), place);
    row = findNewTagRow (rows);
    ASSERT_GE (row, 0) << describe (rows);
    int target = -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].level == 0 && (int)i != row - 1 && (i + 1 >= rows.size() || rows[i + 1].level == 0))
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

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {moveTo ({rowX, rows[(size_t)target].y}), {"mouseup", "1"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return patches() >= 2; })) << "the move never reached the service";

    juce::Image moved;
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              moved = svtest::captureScreen();
                              rows = readRows (moved, place);
                              row = findNewTagRow (rows);
                              return row >= 0 && rows[(size_t)row - 1].dot == newParent;
                          }))
        << describe (rows);
    savePicture (moved, "app_tag_manager_moved.png");

    // Delete through the fifth entry.
    const auto deletes = [this] { return serviceLog.count ([] (const std::string& line)
                                                           { return line.find ("DELETE /api/tags/") != std::string::npos
                                                                    && line.find (" 200") != std::string::npos; }); };
    ASSERT_TRUE (svtest::sendToAppWindow (
        *app, {moveTo ({rowX, rows[(size_t)row].y}), {"click", "3"}, {"key", "Down", "Down", "Down", "Down", "Down", "Return"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return deletes() >= 1; })) << "the deletion never reached the service";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
