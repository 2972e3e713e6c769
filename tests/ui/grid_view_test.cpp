// The grid view: columns, rows and scale chosen from the width, where each tile (the large first
// one included) lands, which tiles exist for a view area, the empty message, the sizes at which
// no grid can be laid out, and the reel logo drawn behind it.

#include "colour_table_guard.h"
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_grid_view.h>
#include <ui/sv_reel_logo.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace
{
/** A model whose figures the test sets, recording every tile it is asked for. */
class FakeGridModel : public SvGridViewModel
{
public:
    // With these defaults a grid cell is 238 + 15 = 253 wide and 285 + 15 = 300 high, the pitch
    // behind most figures in the tests below.
    int numItems = 0, itemWidth = 238, itemHeight = 285, spacing = 15, headerHeight = 0, extraRows = 1;
    // Not owned by the model. Tests that use a header keep it as a local declared before the view,
    // so it outlives the view that shows it.
    juce::Component* header = nullptr;

    struct Request
    {
        int index;
        bool isLarge;
    };

    // Grows with each tile made, in call order. Tests clear it to look at a single pass of the
    // view.
    std::vector<Request> requests;

    int getNumItems() override { return numItems; }
    int getItemWidth() override { return itemWidth; }
    int getItemHeight() override { return itemHeight; }
    int getItemSpacing() override { return spacing; }
    juce::Component* getHeaderComponent() override { return header; }
    int getHeaderHeight() override { return headerHeight; }
    int getNumExtraRows() override { return extraRows; }

    // The tile is a plain component that paints nothing, so in painted images any ink comes from
    // the view itself. Its bounds are left for the view to set.
    std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) override
    {
        requests.push_back ({index, isLargeFirstItem});
        return std::make_unique<juce::Component> ("tile " + juce::String (index));
    }
};

// Keeps the order in which getTiles() yields its entries, so comparing with indexRange() checks
// for ascending order as well as for missing or surplus tiles.
std::vector<int> tileIndices (const SvGridView& view)
{
    std::vector<int> indices;

    for (const auto& [index, tile] : view.getTiles())
        indices.push_back (index);

    return indices;
}

// Both ends are included; a last below first gives an empty list.
std::vector<int> indexRange (int first, int last)
{
    std::vector<int> indices;

    for (int i = first; i <= last; ++i)
        indices.push_back (i);

    return indices;
}

/** Records what is written to the JUCE logger while it exists. */
class RecordingLogger : public juce::Logger
{
public:
    // The logger that was current is remembered and put back by the destructor, so nested
    // recorders must end in reverse order of creation. The remembered pointer may be null, which
    // JUCE takes as no logger.
    RecordingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (previous); }

    // Messages are kept here and not passed on to the previous logger, which is what silences
    // them.
    void logMessage (const juce::String& message) override { messages.add (message); }

    juce::StringArray messages;

private:
    juce::Logger* previous;
};

/** The grid tests run without a logo; this keeps its "Missing Asset" line out of their output. */
class GridView : public ::testing::Test
{
    // As a fixture member it is in place before the test body builds a view and stays until the
    // body's locals are gone.
    RecordingLogger quietLog;
};

// Shared by the tests that write, delete or look for the logo, so that they agree with the path
// loadReelLogo() reports when the file is missing.
juce::File getReelLogoAsset()
{
    return zel::getAssetFile ("product_images", "reel.svg");
}

/** Puts a reel logo into the test run's asset folder (a black disc on a square canvas) and
    removes it again at the end.
*/
class ScopedReelLogoAsset
{
public:
    // The default disc has radius 50 on a 100 x 100 canvas and so touches all four sides; the
    // bounds of its ink then show exactly how wide the logo was drawn. The object must exist
    // before anything loads the logo.
    explicit ScopedReelLogoAsset (
        const juce::String& svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
                                  "viewBox=\"0 0 100 100\"><circle cx=\"50\" cy=\"50\" r=\"50\" "
                                  "fill=\"#000000\"/></svg>")
    {
        getReelLogoAsset().getParentDirectory().createDirectory();
        // EXPECT is used because the ASSERT macros return from the function and do not compile in
        // a constructor.
        EXPECT_TRUE (getReelLogoAsset().replaceWithText (svg));
    }

    // Without the removal, views made by later tests would find a logo and paint it.
    ~ScopedReelLogoAsset() { getReelLogoAsset().deleteFile(); }
};

// Paints the view with its children into a clear image of the same size; no window is needed.
juce::Image paintView (SvGridView& view)
{
    auto image = imagecheck::makeClearImage (view.getWidth(), view.getHeight());
    juce::Graphics g (image);
    view.paintEntireComponent (g, false);
    return image;
}

// Compares red, green and blue but not alpha, so a transparent pixel can pass if its colour
// channels match. Coverage needs a check of its own.
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs ((int)actual.getRed() - (int)expected.getRed()) <= tolerance &&
           std::abs ((int)actual.getGreen() - (int)expected.getGreen()) <= tolerance &&
           std::abs ((int)actual.getBlue() - (int)expected.getBlue()) <= tolerance;
}
} // namespace

//==============================================================================
TEST_F (GridView, ColumnsRowsAndScaleFollowTheWidth)
{
    struct Case
    {
        const char* name;
        int width, itemWidth, spacing, numItems;
        bool largeFirst;
        int columns, rows;
        float scale;
    };

    // The scale stretches the columns over the width less 52 pixels of margin: three columns are 3
    // * 253 - 15 = 744 units, so 1000 gives 948 / 744. At this spacing n columns need n * 253 + 30
    // pixels, so 1042 holds four and 1041 three. The large tile uses four cells, so 10 items need
    // 9 + 4 = 13 cells, which is 5 rows of three.
    const Case cases[] = {
        {"three 238 tiles fit a width of 1000", 1000, 238, 15, 10, false, 3, 4, 948.0f / 744.0f},
        {"the large tile takes four cells", 1000, 238, 15, 10, true, 3, 5, 948.0f / 744.0f},
        {"one item with the large tile still spans two rows", 1000, 238, 15, 1, true, 3, 2, 948.0f / 744.0f},
        {"four columns fit exactly", 4 * 253 + 30, 238, 15, 8, false, 4, 2, 990.0f / 997.0f},
        {"a pixel less leaves three", 4 * 253 + 29, 238, 15, 8, false, 3, 3, 989.0f / 744.0f},
        {"two columns that do not fit give one", 2 * 253 + 29, 238, 15, 3, false, 1, 3, 483.0f / 238.0f},
        {"room for more than 49 columns gives 49", 1000, 1, 1, 100, false, 49, 3, 948.0f / 97.0f},
        {"one column ignores the large tile", 300, 238, 15, 3, true, 1, 3, 248.0f / 238.0f},
        {"no items, no rows", 1000, 238, 15, 0, false, 3, 0, 948.0f / 744.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeGridModel model;
        model.numItems = c.numItems;
        model.itemWidth = c.itemWidth;
        model.spacing = c.spacing;

        SvGridView view ("grid", c.largeFirst, &model);
        view.setSize (c.width, 800);

        EXPECT_EQ (view.getNumColumns(), c.columns);
        EXPECT_EQ (view.getNumRows(), c.rows);
        EXPECT_FLOAT_EQ (view.getScale(), c.scale);
        EXPECT_EQ (view.getItemCount(), c.numItems);

        // A row counts as tile plus spacing, the last one too. The first case gives 4 * 300 = 1200
        // units, about 1529 pixels once scaled, and 1562 with the margin of 33. The margin is not
        // scaled and disappears when there are no rows.
        const auto gridHeight = (float)(c.rows * (model.itemHeight + model.spacing));
        const auto margin = c.rows > 0 ? 33.0f : 0.0f;
        EXPECT_EQ (view.getContent().getHeight(), (int)std::lround (margin + gridHeight * c.scale))
            << "the top margin and the scaled grid";
        EXPECT_EQ (view.getContent().getWidth(), c.width);

        // The last row is never cut off by the margin above the tiles.
        int lowestTile = 0;

        // getLocalArea() takes each tile's bounds through the position and scale of the tile area,
        // so they can be compared with the content's height in pixels.
        for (const auto& [index, tile] : view.getTiles())
            lowestTile = juce::jmax (lowestTile, view.getContent().getLocalArea (tile.get(), tile->getLocalBounds()).getBottom());

        EXPECT_LE (lowestTile, view.getContent().getHeight());
    }
}

TEST_F (GridView, TilesLandInTheirCellsInGridUnits)
{
    struct Case
    {
        bool largeFirst;
        int index;
        juce::Rectangle<int> bounds;
    };

    // 3 columns of 238 x 285 with spacing 15: a cell every 253 across and 300 down.
    const Case cases[] = {
        {false, 0, {0, 0, 238, 285}},    {false, 2, {506, 0, 238, 285}}, {false, 3, {0, 300, 238, 285}},
        {false, 9, {0, 900, 238, 285}},  {true, 0, {0, 0, 491, 585}},    {true, 1, {506, 0, 238, 285}},
        {true, 2, {506, 300, 238, 285}}, {true, 3, {0, 600, 238, 285}},  {true, 5, {506, 600, 238, 285}},
        {true, 6, {0, 900, 238, 285}},   {true, 9, {0, 1200, 238, 285}},
    };

    for (const bool largeFirst : {false, true})
    {
        FakeGridModel model;
        model.numItems = 10;
        SvGridView view ("grid", largeFirst, &model);
        view.setSize (1000, 6000); // tall enough for every row

        // Has to hold before the loop below, where at() throws for a tile that was not made.
        ASSERT_EQ (tileIndices (view), indexRange (0, 9));

        for (const auto& c : cases)
        {
            if (c.largeFirst != largeFirst)
                continue;

            SCOPED_TRACE ("large first " + juce::String ((int)largeFirst) + ", tile " +
                          juce::String (c.index));
            const auto& tile = *view.getTiles().at (c.index);
            // These bounds are unscaled although the view is wider than the grid's 744 units; the
            // scale belongs to the tile area, not to the tiles.
            EXPECT_EQ (tile.getBounds(), c.bounds);
            EXPECT_EQ (tile.getParentComponent(), &view.getTileArea());
            EXPECT_TRUE (tile.isVisible());
        }

        for (const auto& request : model.requests)
            EXPECT_EQ (request.isLarge, largeFirst && request.index == 0) << request.index;
    }
}

TEST_F (GridView, OnlyTheRowsInViewAndTheExtraRowsHaveTiles)
{
    // 3 columns, scale 948 / 744: a row of 300 grid units is about 382 pixels; the view is 600
    // high and one extra row is made above and below.
    struct Case
    {
        const char* name;
        bool largeFirst;
        int headerHeight, viewY;
        int first, last;
    };

    // Scrolled to 1000, the view covers (1000 - 33) / 382 = 2.5 to (1600 - 33) / 382 = 4.1, so
    // rows 2 to 4; an extra row on each side gives 1 to 5, tiles 3 to 17. The header moves the
    // grid down by 174 more. A large tile reaches into row 1, so tile 0 is still needed when the
    // first row is 1. Row 6 starts at cell 18, which is tile 18 - 3 = 15.
    const Case cases[] = {
        {"top: rows 0 to 2", false, 0, 0, 0, 8},
        {"scrolled: rows 1 to 5", false, 0, 1000, 3, 17},
        {"under a header: rows 1 to 4", false, 174, 1000, 3, 14},
        {"large tile, top", true, 0, 0, 0, 6},
        {"large tile, first row still below 2", true, 0, 1000, 0, 15},
        {"large tile, rows 6 to 10", true, 0, 3000, 15, 30},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeGridModel model;
        model.numItems = 100;
        model.headerHeight = c.headerHeight;
        juce::Component header;
        model.header = c.headerHeight > 0 ? &header : nullptr;

        SvGridView view ("grid", c.largeFirst, &model);
        view.setSize (1000, 600);
        view.setViewPosition (0, c.viewY);
        // A viewport limits its position to what the content allows, so this confirms that 100
        // items are tall enough for the requested scroll.
        ASSERT_EQ (view.getViewPositionY(), c.viewY);

        EXPECT_EQ (tileIndices (view), indexRange (c.first, c.last));

        // Every tile is made again for the new area; none beyond it ever exists.
        model.requests.clear();
        view.updateContent();
        std::set<int> requested;

        for (const auto& request : model.requests)
            requested.insert (request.index);

        // The set drops repeats and sorts the indices. Comparing its size with the number of
        // requests then shows that no tile was made twice in the pass.
        EXPECT_EQ (std::vector<int> (requested.begin(), requested.end()), indexRange (c.first, c.last));
        EXPECT_EQ (model.requests.size(), requested.size());

        if (c.headerHeight > 0)
        {
            EXPECT_EQ (header.getParentComponent(), &view.getContent());
            // The header spans the full width in real pixels, without the side margins or the
            // scale that apply to the tiles.
            EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 0, 1000, c.headerHeight));
        }
    }
}

TEST_F (GridView, ScrollingByLessThanARowMakesTheTilesAgain)
{
    FakeGridModel model;
    model.numItems = 100;
    SvGridView view ("grid", false, &model);
    view.setSize (1000, 600);
    view.setViewPosition (0, 1000);

    // Kept as an address to compare with later. The tile behind it may be deleted by the next
    // scroll, so it must not be dereferenced after that.
    const auto* before = view.getTiles().at (3).get();
    const auto requestsBefore = model.requests.size();

    view.setViewPosition (0, 1010);

    EXPECT_EQ (tileIndices (view), indexRange (3, 17));
    // Ten pixels leave the same rows in view, yet the model is asked again for all 15 tiles from 3
    // to 17. A model must therefore expect repeated requests for the same index.
    EXPECT_EQ (model.requests.size(), requestsBefore + 15);
    EXPECT_NE (view.getTiles().at (3).get(), before);
}

TEST_F (GridView, TheTileAreaIsScaledToFillTheWidthBetweenItsMargins)
{
    struct Case
    {
        const char* name;
        int width, headerHeight;
    };

    // 400 wide holds one column of 238 at a scale above 1; 150 wide shrinks it below 1.
    const Case cases[] = {{"three columns", 1000, 0},
                          {"under a header", 1000, 174},
                          {"one column, enlarged", 400, 0},
                          {"one column, shrunk", 150, 50}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeGridModel model;
        model.numItems = 7;
        model.headerHeight = c.headerHeight;

        SvGridView view ("grid", false, &model);
        view.setSize (c.width, 4000);

        const auto& content = view.getContent();
        const auto& area = view.getTileArea();
        ASSERT_EQ (area.getParentComponent(), &content);

        // getBoundsInParent() includes the component's transform, so this is the area as it
        // appears on the content: 26 pixels in from each side and 33 below the header.
        const auto drawn = area.getBoundsInParent();
        EXPECT_EQ (drawn.getPosition(), juce::Point<int> (26, c.headerHeight + 33));
        EXPECT_NEAR (drawn.getWidth(), c.width - 52, 1);
        EXPECT_NEAR (drawn.getHeight(), content.getHeight() - c.headerHeight - 33, 2);

        // The right-hand column is inside the tile area, whatever the scale.
        const auto rightmost = view.getNumColumns() - 1;
        const auto& tile = *view.getTiles().at (rightmost);
        EXPECT_LE (tile.getRight(), area.getWidth());
        // A tile's right edge is in grid units: with three columns 744 * 948 / 744 = 948, which is
        // 1000 less the two margins.
        EXPECT_NEAR ((float)tile.getRight() * view.getScale(), (float)(c.width - 52), 1.0f);
    }
}

TEST_F (GridView, SizesThatGiveNoGridMakeNoTiles)
{
    struct Case
    {
        const char* name;
        int width, itemWidth, itemHeight, spacing;
    };

    // Either direction is enough to rule out a grid. 52 - 52 leaves no width, and 10 + (-10) makes
    // a cell 0 wide, which cannot be divided by. In the last case the cell's width is fine at 20 -
    // 12 = 8, but its height is 10 - 12 = -2.
    const Case cases[] = {
        {"52 wide leaves no room between the margins", 52, 238, 285, 15},
        {"narrower still", 20, 238, 285, 15},
        {"zero tile width", 1000, 0, 285, 15},
        {"zero tile height", 1000, 238, 0, 15},
        {"negative tile width", 1000, -5, 285, 15},
        {"spacing cancels the width", 1000, 10, 285, -10},
        {"spacing cancels the height", 1000, 20, 10, -12},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeGridModel model;
        model.numItems = 20;
        model.itemWidth = c.itemWidth;
        model.itemHeight = c.itemHeight;
        model.spacing = c.spacing;

        SvGridView view ("grid", true, &model);
        view.setSize (c.width, 600);
        // Scrolling and an explicit update both ask for tiles again, and neither may calculate
        // with a grid that does not exist.
        view.setViewPosition (0, 100);
        view.updateContent();

        EXPECT_TRUE (view.getTiles().empty());
        EXPECT_TRUE (model.requests.empty());
        // A scale of 0 stands for no grid; the content then has no height and the tile area is
        // taken out of it.
        EXPECT_EQ (view.getScale(), 0.0f);
        EXPECT_EQ (view.getContent().getHeight(), 0);
        EXPECT_EQ (view.getTileArea().getParentComponent(), nullptr);
    }
}

TEST_F (GridView, OneColumnWithTheLargeTileShowsEveryTilePlainly)
{
    FakeGridModel model;
    model.numItems = 3;
    SvGridView view ("grid", true, &model);
    view.setSize (300, 4000);

    ASSERT_EQ (view.getNumColumns(), 1);
    ASSERT_EQ (tileIndices (view), indexRange (0, 2));

    // With one column there is no second cell to span, so tile 0 keeps the normal size and the
    // others follow at the plain pitch of 300. The model must also be told that it is not large.
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ (view.getTiles().at (index)->getBounds(), juce::Rectangle<int> (0, index * 300, 238, 285));

    for (const auto& request : model.requests)
        EXPECT_FALSE (request.isLarge) << request.index;
}

TEST_F (GridView, ModelChangesAndClearing)
{
    FakeGridModel first, second;
    first.numItems = 5;
    second.numItems = 2;
    juce::Component header;
    second.header = &header;
    second.headerHeight = 40;

    // A view may start without a model and be sized that way; it then has no viewed component
    // until setModel() supplies one.
    SvGridView view ("grid", false, nullptr);
    view.setSize (1000, 800);
    EXPECT_EQ (view.getViewedComponent(), nullptr);

    view.setModel (&first);
    EXPECT_EQ (view.getViewedComponent(), &view.getContent());
    EXPECT_EQ (tileIndices (view), indexRange (0, 4));

    // Emptied so that any request after the repeated setModel() call stands out.
    first.requests.clear();
    view.setModel (&first);
    EXPECT_TRUE (first.requests.empty()) << "the same model again changes nothing";

    view.setModel (&second);
    EXPECT_EQ (tileIndices (view), indexRange (0, 1));
    EXPECT_EQ (header.getParentComponent(), &view.getContent());

    view.clear();
    EXPECT_TRUE (view.getTiles().empty());
    EXPECT_EQ (view.getViewedComponent(), nullptr);
    // The header belongs to the test, so clear() has to detach it and not delete it.
    EXPECT_EQ (header.getParentComponent(), nullptr);
    // The content object outlives clear(): it is no longer the viewed component but can still be
    // reached, now without children.
    EXPECT_EQ (view.getContent().getNumChildComponents(), 0);

    // Neither a null model on a cleared view nor an update without a model may fail or bring tiles
    // back.
    view.setModel (nullptr);
    view.updateContent();
    EXPECT_TRUE (view.getTiles().empty());
}

//==============================================================================
TEST_F (GridView, AnEmptyModelShowsItsMessageBelowTheHeader)
{
    const svtest::ColourTableGuard colours;
    // The text colour is far brighter than the background, so a brightness limit of 0.6 separates
    // the two below.
    SvColours::homePageAltPackName = juce::Colour (0xfff0f0f0);
    SvColours::explorePageReelIconFg = juce::Colour (0xff26292c);

    struct Case
    {
        const char* name;
        int numItems;
        juce::String text;
        bool textShown;
    };

    const Case cases[] = {{"empty with a message", 0, "Nothing here yet", true},
                          {"empty without a message", 0, {}, false},
                          {"items hide the message", 4, "Nothing here yet", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeGridModel model;
        model.numItems = c.numItems;
        model.headerHeight = 100;

        SvGridView view ("grid", false, &model);
        view.setEmptyText (c.text);
        view.setSize (600, 400);

        // The model reserves 100 pixels for a header but supplies no component; the height alone
        // has to move the message down.
        EXPECT_EQ (view.getTiles().empty(), c.numItems == 0);

        // Bright pixels left of where a scroll bar may be drawn.
        const auto image = paintView (view);
        // Grows pixel by pixel into the smallest rectangle around the bright pixels and stays
        // empty if there are none.
        juce::Rectangle<int> ink;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth() - 20; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({x, y, 1, 1});

        EXPECT_EQ (!ink.isEmpty(), c.textShown);
        EXPECT_TRUE (isNear (image.getPixelAt (2, 2), SvColours::explorePageReelIconFg));

        if (!c.textShown)
            continue;

        // The text sits centred in the area under the header, on one line.
        EXPECT_GE (ink.getY(), 100);
        // In a view of 600 x 400 the area under the header runs from y = 100 to 400, so its centre
        // is (300, 250). The small tolerances allow for the shapes of the letters.
        EXPECT_NEAR (ink.getCentreX(), 300, 3);
        EXPECT_NEAR (ink.getCentreY(), 250, 4);
        EXPECT_LE (ink.getHeight(), 16);
    }
}

//==============================================================================
TEST (ReelLogo, AMissingFileIsLoggedAndDrawsNothing)
{
    getReelLogoAsset().deleteFile();
    RecordingLogger logger;

    ReelLogoBackgroundHelper holder;
    // A logo is already set before the load, so the null result below shows that a failed load
    // removes the old one and does not just leave the holder as it was.
    holder.setReelLogo (std::make_unique<juce::DrawableRectangle>());
    loadReelLogo (holder);

    EXPECT_EQ (holder.getReelLogo(), nullptr);
    EXPECT_TRUE (logger.messages.contains ("Missing Asset: " + getReelLogoAsset().getFullPathName()))
        << logger.messages.joinIntoString ("\n");

    auto image = imagecheck::makeClearImage (100, 100);
    juce::Graphics g (image);
    // Drawing without a logo must be harmless, since the grid view also paints in that state.
    holder.drawReelLogoBackground (g, 100);
    EXPECT_TRUE (imagecheck::getInkBounds (image).isEmpty());

    // The grid view paints its own background without a logo, and lays out as usual.
    FakeGridModel model;
    model.numItems = 3;
    SvGridView view ("grid", false, &model);
    view.setSize (1000, 600);
    EXPECT_EQ (view.getReelLogo(), nullptr);
    EXPECT_EQ (view.getTiles().size(), 3u);
    paintView (view);
}

TEST (ReelLogo, ItsBlackIsDrawnInThePageColourAcrossTheWidthAtTheTop)
{
    const svtest::ColourTableGuard colours;
    const ScopedReelLogoAsset asset;

    ReelLogoBackgroundHelper holder;
    loadReelLogo (holder);
    ASSERT_NE (holder.getReelLogo(), nullptr);

    // The same holder is drawn in two colours without loading again. The colour must be read at
    // each draw, and the first recolouring must not use up the black that the second one replaces.
    for (const auto colour : {juce::Colour (0xff1c1f21), juce::Colour (0xff3080c0)})
    {
        SCOPED_TRACE (colour.toDisplayString (true));
        SvColours::explorePageBg = colour;

        auto image = imagecheck::makeClearImage (200, 300);
        juce::Graphics g (image);
        holder.drawReelLogoBackground (g, 200);

        // A disc as wide as the width, from the top down.
        const auto ink = imagecheck::getInkBounds (image);
        EXPECT_NEAR (ink.getX(), 0, 1);
        EXPECT_NEAR (ink.getRight(), 200, 1);
        EXPECT_NEAR (ink.getY(), 0, 1);
        // The canvas of 100 is scaled by 2 to the given width of 200, so the disc ends at y = 200
        // and the rest of the 300-pixel image stays clear.
        EXPECT_NEAR (ink.getBottom(), 200, 1);
        EXPECT_TRUE (isNear (image.getPixelAt (100, 100), colour, 0));
        EXPECT_EQ (image.getPixelAt (100, 250).getAlpha(), 0);
    }
}

TEST (ReelLogo, TheGridViewPaintsTheLogoOverItsBackground)
{
    const svtest::ColourTableGuard colours;
    SvColours::explorePageBg = juce::Colour (0xff1c1f21);
    SvColours::explorePageReelIconFg = juce::Colour (0xff26292c);
    // Must come before the view, which loads the logo by itself; this test never calls
    // loadReelLogo().
    const ScopedReelLogoAsset asset;

    FakeGridModel model;
    SvGridView view ("grid", false, &model);
    view.setSize (400, 600);
    ASSERT_NE (view.getReelLogo(), nullptr);

    const auto image = paintView (view);
    // At 400 wide the disc is centred on (200, 200) and ends at y = 400, so the first point lies
    // on the logo and the second, at y = 500, on the bare background. With no items and no
    // message, nothing else is drawn there.
    EXPECT_TRUE (isNear (image.getPixelAt (200, 200), SvColours::explorePageBg, 1));
    EXPECT_TRUE (isNear (image.getPixelAt (200, 500), SvColours::explorePageReelIconFg, 1));
}

TEST (ReelLogo, TheInstalledLogoIsAOneColourDrawing)
{
    const auto file = svtest::getRepositoryAssetsFolder().getChildFile ("product_images/reel.svg");
    ASSERT_TRUE (file.existsAsFile());

    getReelLogoAsset().getParentDirectory().createDirectory();
    // loadReelLogo() reads from the test run's asset folder, so the repository's drawing is copied
    // there first.
    ASSERT_TRUE (file.copyFileTo (getReelLogoAsset()));

    const svtest::ColourTableGuard colours;
    SvColours::explorePageBg = juce::Colours::red;

    ReelLogoBackgroundHelper holder;
    loadReelLogo (holder);
    // Deleted before the assertion, so that a failed load cannot leave the file behind for other
    // tests. The holder no longer needs it once the drawing is loaded.
    getReelLogoAsset().deleteFile();
    ASSERT_NE (holder.getReelLogo(), nullptr);

    auto image = imagecheck::makeClearImage (256, 256);
    juce::Graphics g (image);
    holder.drawReelLogoBackground (g, 256);

    // Recoloured everywhere: every pixel drawn is red at some coverage, none stays black.
    const auto drawn = imagecheck::countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; });
    // Very faint pixels are skipped because their colour is imprecise once alpha is divided out;
    // the rest must be close to pure red.
    const auto notRed = imagecheck::countPixels (
        image, [] (juce::Colour c)
        { return c.getAlpha() > 16 && (c.getRed() < 200 || c.getGreen() > 2 || c.getBlue() > 2); });
    // At least a quarter of the image, 16384 pixels, has to be drawn; with a blank image the check
    // for wrong colours would pass without proving anything.
    EXPECT_GT (drawn, 256 * 256 / 4);
    EXPECT_EQ (notRed, 0);
}
