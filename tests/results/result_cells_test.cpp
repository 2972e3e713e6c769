// The result cells: how a name splits into its runs, the boxes of the name cell's spinner and
// error icon, of its label pills, of the favourite icon and of the large-row waveform cell, which
// labels an item gets, when a name is greyed, cells re-pointed at other items, the favourite
// button's clicks, the component the renderer makes per column, painted name cells that look
// like the component, and name cells that look as they would buffered whole.

#include "results_cell_test_support.h"
#include "results_test_fixture.h"

#include <common/sv_test_support.h>
#include <help/sv_context_help.h>
#include <help/sv_context_help_dialogs.h>
#include <help/sv_help_box.h>
#include <results/results_cells.h>
#include <results/results_state_cell.h>
#include <results/results_tag_row.h>
#include <ui/sv_spinner.h>
#include <zel/zel_app_options.h>

#include <database/sv_database_ids.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Rect = juce::Rectangle<int>;
using CellFlags = CloudItemFlags;

// The id is fixed, unlike those of the two badge tags, which are generated anew for each test.
// SetUp files both tags below it, and no test hands it to the renderer.
const juce::Uuid badgeGroup ("6ec879e4-2095-47a4-8217-b0e8dda8a4e4");

// The dot goes with the extension, so stem plus extension gives back the whole name in each case.
// For "kick.old.wav" only the last dot counts, a folder's "drums.old" stays in one piece, and a
// dot in first place leaves the stem empty.
TEST (ResultCellPainters, NameSplitsAtTheLastDotOfFilesOnly)
{
    struct Case
    {
        const char* text;
        bool folder;
        const char* stem;
        const char* extension;
    };

    const Case cases[] = {
        {"kick.wav", false, "kick", ".wav"},  {"kick.old.wav", false, "kick.old", ".wav"},
        {"drums.old", true, "drums.old", ""}, {"README", false, "README", ""},
        {".hidden", false, "", ".hidden"},
    };

    for (const auto& c : cases)
    {
        const auto runs = ResultCellPainters::splitName (c.text, c.folder);
        EXPECT_EQ (runs.stem, c.stem) << c.text;
        EXPECT_EQ (runs.extension, c.extension) << c.text;
    }

    // The font height changes in one step between a row height of 22 and one of 23. 14 and 17 have
    // exact float values, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ (ResultCellPainters::nameFontHeight (22), 14.0f);
    EXPECT_EQ (ResultCellPainters::nameFontHeight (23), 17.0f);
}

// Each icon shown cuts a square as wide as the row is high from the right end, spinner first, and
// is drawn inset by 2 pixels on every side. The text gets what is left, at full height.
TEST (ResultCellBoxes, NameCellIconsTakeSquaresFromTheRight)
{
    struct Case
    {
        int width, height;
        bool spinner, errorIcon;
        Rect spinnerBox, errorBox, text;
    };

    // At 200 x 22 the spinner's square spans 178 to 200, which inset gives x 180 and width 18; the
    // error icon's spans 156 to 178, leaving the text 156. At width 30 the second square finds
    // only 8 pixels, hence an icon 4 wide and no text. At width 3 the inset would make the width
    // -1, and it is held at 0.
    const Case cases[] = {
        {200, 22, true, true, {180, 2, 18, 18}, {158, 2, 18, 18}, {0, 0, 156, 22}},
        {200, 22, false, true, {}, {180, 2, 18, 18}, {0, 0, 178, 22}},
        {200, 65, true, false, {137, 2, 61, 61}, {}, {0, 0, 135, 65}},
        {30, 22, true, true, {10, 2, 18, 18}, {2, 2, 4, 18}, {0, 0, 0, 22}},
        {3, 22, true, false, {2, 2, 0, 18}, {}, {0, 0, 0, 22}},
        {200, 22, false, false, {}, {}, {0, 0, 200, 22}},
    };

    for (const auto& c : cases)
    {
        const auto layout = CloudItemNameComponent::computeLayout (c.width, c.height, c.spinner, c.errorIcon);
        // An icon that is not shown must come back as an empty rectangle at the origin, which is
        // what the {} entries compare against.
        EXPECT_EQ (layout.spinner, c.spinnerBox) << c.width << "x" << c.height;
        EXPECT_EQ (layout.errorIcon, c.errorBox) << c.width << "x" << c.height;
        EXPECT_EQ (layout.text, c.text) << c.width << "x" << c.height;
    }
}

// With images, the picture's square is as wide as the row is high and the waveform starts 4 pixels
// after it; without, it starts at 4. In both layouts it stops 4 pixels short of the right edge and
// is at most 400 wide.
TEST (ResultCellBoxes, LargeWaveformCellAndFavouriteIcon)
{
    struct Case
    {
        int width, height;
        bool images;
        Rect image, waveform;
    };

    // For 300 x 65 with an image, the waveform starts at 65 + 4 = 69, is 300 - 69 - 4 = 227 wide
    // and 65 - 24 = 41 high. At width 900 the same sum gives 827, cut to 400. At width 6 without
    // an image, 6 - 8 is negative and becomes 0. The picture is inset by 5 at height 65 but fills
    // its square at height 40.
    const Case cases[] = {
        {300, 65, true, {5, 5, 55, 55}, {69, 12, 227, 41}},
        {300, 40, true, {0, 0, 40, 40}, {44, 12, 252, 16}},
        {900, 65, true, {5, 5, 55, 55}, {69, 12, 400, 41}},
        {600, 65, false, {}, {4, 1, 400, 63}},
        {10, 20, false, {}, {4, 1, 2, 18}},
        {6, 20, false, {}, {4, 1, 0, 18}},
    };

    for (const auto& c : cases)
    {
        const auto layout = Sv5ImageAndWaveform::computeLayout (c.width, c.height, c.images);
        EXPECT_EQ (layout.image, c.image) << c.width << "x" << c.height;
        EXPECT_EQ (layout.waveform, c.waveform) << c.width << "x" << c.height;
    }

    // The 22 x 18 icon is centred in the cell and the halves are rounded down: in a cell 65 high
    // at y 10, (65 - 18) / 2 gives 23, so the icon sits at y 33.
    EXPECT_EQ (ResultCellPainters::favouriteIconBox ({0, 0, 40, 22}), Rect (9, 2, 22, 18));
    EXPECT_EQ (ResultCellPainters::favouriteIconBox ({100, 10, 22, 65}), Rect (100, 33, 22, 18));
}

// A pill is accepted only if some width remains after it, so one that fits exactly is refused. The
// list ends there; later labels are not tried.
TEST (ResultCellBoxes, LabelPillsStopAtTheFirstThatLeavesNoRoom)
{
    // The expected widths are measured, not written as numbers, so that the test does not depend
    // on the typeface of the machine. The font height and the 8 pixels of padding have to match
    // what the layout uses, or the boxes differ.
    const juce::Font font (11.0f);
    const auto pill = [&font] (const char* text)
    { return juce::roundToInt (font.getStringWidthFloat (text) + 8.0f); };
    const auto newWidth = pill ("NEW"), installedWidth = pill ("INSTALLED");
    const juce::StringArray labels ({"INSTALLED", "NEW"});

    // Room for both: one pixel apart, 13 high and centred.
    const auto both = ResultCellPainters::layoutNameLabels (labels, {10, 0, 300, 22});
    // An assertion that ends the test, because the next two lines index both entries. Their y of 4
    // is (22 - 13) / 2 rounded down.
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[0], Rect (10, 4, installedWidth, 13));
    EXPECT_EQ (both[1], Rect (10 + installedWidth + 1, 4, newWidth, 13));

    // The second label would use up the rest: it is not drawn.
    EXPECT_EQ (
        ResultCellPainters::layoutNameLabels (labels, {0, 0, installedWidth + 1 + newWidth, 22}).size(), 1u);

    // A first label that uses up the rectangle stops the list at once.
    EXPECT_TRUE (ResultCellPainters::layoutNameLabels (labels, {0, 0, installedWidth, 22}).empty());
    EXPECT_TRUE (ResultCellPainters::layoutNameLabels (labels, {0, 0, 0, 22}).empty());
}

//==============================================================================
class ResultCellsTest : public resultstest::ResultsFixture
{
protected:
    // The base fixture comes first, since the catalogue and the services used below belong to it.
    // The renderer comes last, once the tags exist and the services name the library.
    void SetUp() override
    {
        ResultsFixture::SetUp();
        catalogue.addTag (svtagtest::makeTag (badgeGroup, SpecialUuids::tagTreeRoot, "Badges"), false);
        catalogue.addTag (svtagtest::makeTag (exclusiveTag, badgeGroup, "Exclusive"), false);
        catalogue.addTag (svtagtest::makeTag (awardTag, badgeGroup, "Award"), true);
        // Messages posted by adding the tags are delivered before there is a renderer, so none of
        // them can arrive in the middle of a test.
        svtest::deliverPendingMessages();

        // This makes mainLibrary the local library for the renderer. The tests rely on the
        // contrast: items from addLibraryItem belong to it, while those from addItem stand for
        // results from elsewhere.
        services.localDatabase = &mainLibrary;
        renderer = std::make_unique<ResultsCellRenderer> (services, nullptr, nullptr);
        renderer->tagLookAndFeel = &look;
        // A clock that stands still makes an item's age exact to the millisecond, which the label
        // test needs for its check at the seven-day limit.
        renderer->setClock ([this] { return now; });
    }

    // Writes a row straight into the library's database and reads it back as an item. The row gets
    // a new random id on each call, so several items may share a name, which the redraw test makes
    // use of.
    CloudItem addLibraryItem (const juce::String& name, bool isFolder, juce::uint64 flags = 0,
                              const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        const juce::Uuid uuid;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE (svtest::insertLibraryRow (mainLibrary.getDb(), uuid, parent, name, isFolder, flags));
        return CloudItem::forUuid (mainLibrary, uuid);
    }

    // The library and the look are declared before the renderer because it reaches both through
    // plain pointers. Members are destroyed in reverse order, so both outlive it.
    LocalSampleDatabase mainLibrary{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    resultstest::FixedWidthTagLookAndFeel look;
    std::unique_ptr<ResultsCellRenderer> renderer;
    // JUCE counts months from 0, so the 5 is the sixth month. The last argument takes the time as
    // local.
    const juce::Time now{2026, 5, 15, 12, 0, 0, 0, true};
    const juce::Uuid exclusiveTag, awardTag;
};

// An item is NEW while its age is below seven days. fresh is one hour short of that at 601,200,000
// ms and gets the label; week, at exactly 604,800,000 ms, does not.
TEST_F (ResultCellsTest, LabelsAreInstalledNewThenBadgesInTagOrder)
{
    constexpr juce::int64 day = 86400 * (juce::int64)1000;
    // The added date is stored as text holding milliseconds since the epoch, so an age is turned
    // into a date by taking it from the fixed now.
    const auto addedAgo = [this] (const CloudItem& item, juce::int64 ms)
    { item.setAttribute (DatabaseIds::addedDate, juce::String (now.toMilliseconds() - ms)); };

    auto fresh = addLibraryItem ("fresh.wav", false);
    addedAgo (fresh, 7 * day - 3600 * 1000);
    auto week = addLibraryItem ("week.wav", false);
    addedAgo (week, 7 * day);
    // At one day old this item would be NEW if it were in the library, so the missing label below
    // can only come from where the item lives.
    auto store = addItem ("store.wav", false);
    addedAgo (store, day);

    // awardTag appears twice and kickTag lies outside the badge group. The expected badges are
    // therefore Award, then Exclusive: the repeat and the foreign tag drop out and the order of
    // first appearance stays.
    const std::vector<juce::Uuid> tags{awardTag, kickTag, exclusiveTag, awardTag};

    EXPECT_EQ (CloudItemNameComponent::chooseLabels (fresh, {}, *renderer), juce::StringArray ("NEW"));
    EXPECT_TRUE (CloudItemNameComponent::chooseLabels (week, {}, *renderer).isEmpty());

    // Badges: only tags below the badge group, each once, in the item's order. Store results
    // carry badges but are never INSTALLED or NEW.
    EXPECT_EQ (CloudItemNameComponent::chooseLabels (store, tags, *renderer),
               juce::StringArray ({"Award", "Exclusive"}));

    // The callback answers true for each item, the store result included, so a missing INSTALLED
    // on the store result is not due to the answer given here.
    renderer->cellActions.isInstalled = [] (const CloudItem&) { return true; };
    EXPECT_EQ (CloudItemNameComponent::chooseLabels (fresh, tags, *renderer),
               juce::StringArray ({"INSTALLED", "NEW", "Award", "Exclusive"}));
    EXPECT_EQ (CloudItemNameComponent::chooseLabels (store, {}, *renderer), juce::StringArray());
    // A default-constructed item gets no labels at all, not even badges, although the tags passed
    // in hold some and isInstalled answers true.
    EXPECT_TRUE (CloudItemNameComponent::chooseLabels (CloudItem(), tags, *renderer).isEmpty());
}

// On kinds 1 and 3 the hidden flag decides, and on kind 0 whether the item is available. On kind
// 2, user content is greyed when it is outside the library, while other items keep the state they
// had. Without a page the hidden item stays ungreyed.
TEST_F (ResultCellsTest, GreyingFollowsThePageKind)
{
    auto hidden = addLibraryItem ("hidden.wav", false, CellFlags::mask (CellFlags::HIDDEN));
    auto plain = addLibraryItem ("plain.wav", false);
    auto ownInLibrary = addLibraryItem (
        "own.wav", false, CellFlags::mask (CellFlags::USER_CONTENT) | CellFlags::mask (CellFlags::HIDDEN));
    auto ownElsewhere = addItem ("elsewhere.wav", false, CellFlags::mask (CellFlags::USER_CONTENT));
    auto storeHidden = addItem ("storeHidden.wav", false, CellFlags::mask (CellFlags::HIDDEN));

    struct Case
    {
        // Optional, so that having no page at all differs from page kind 0. The failure message
        // prints it as -1.
        std::optional<int> kind;
        CloudItem item;
        bool available, previous, greyed;
    };

    // In the first six rows previous is the opposite of the expected result, so code that merely
    // kept the old state would fail them. The two storeHidden rows differ only in previous and
    // show that it is handed through.
    const Case cases[] = {
        {1, hidden, true, false, true},       {1, plain, true, true, false},
        {0, plain, false, false, true}, // its folder's root is offline
        {3, hidden, true, false, true},       {2, ownElsewhere, true, false, true},
        {2, ownInLibrary, true, true, false}, // hidden or not
        {2, storeHidden, true, true, true},   // not user content: kept
        {2, storeHidden, true, false, false}, {std::nullopt, hidden, true, false, false},
    };

    for (const auto& c : cases)
    {
        // Both callbacks are replaced for each case before computeGreyed runs. They refer to the
        // entry in cases, which lives as long as the loop.
        renderer->cellActions.currentPageKind = [&c] { return c.kind; };
        renderer->cellActions.isItemAvailable = [&c] (const CloudItem&) { return c.available; };
        EXPECT_EQ (CloudItemNameComponent::computeGreyed (c.item, *renderer, c.previous), c.greyed)
            << c.item.getName() << " on page kind " << c.kind.value_or (-1);
    }
}

// One cell is taken through four items in turn. Each step must both add what the new item needs
// and drop what the last one left: icons, text width and labels.
TEST_F (ResultCellsTest, NameCellRebuildsIconsTextAndLabelsForEachItem)
{
    // The two flags together call for both icons, so the boxes expected below are those of the 200
    // x 22 case with spinner and error icon in the layout test.
    auto failing = addLibraryItem ("broken.wav", false,
                                   CellFlags::mask (CellFlags::ANALYSIS_READ_ERROR) |
                                       CellFlags::mask (CellFlags::ANALYSE_BPM_WIDE));
    auto plain = addLibraryItem ("plain.wav", false);
    plain.assignTag (exclusiveTag);
    auto cloudRoot = addLibraryItem ("Cloud", true, CellFlags::mask (CellFlags::CLOUD_STORAGE));
    // Same flag as cloudRoot, but filed below it and not at the library's root. Only the top
    // folder's text gets the usage added; this one shows its plain name.
    auto cloudSub =
        addLibraryItem ("Sub", true, CellFlags::mask (CellFlags::CLOUD_STORAGE), cloudRoot.getUuid());
    renderer->cellActions.storageUsageText = [] { return juce::String ("1 GB (10%)"); };

    CloudItemNameComponent cell (failing, renderer.get(), false);
    cell.setSize (200, 22);

    // These two end the test on failure, since the lines after them dereference both pointers.
    ASSERT_NE (cell.getSpinner(), nullptr);
    ASSERT_NE (cell.getErrorIcon(), nullptr);
    EXPECT_EQ (cell.getSpinner()->getBounds(), Rect (180, 2, 18, 18));
    EXPECT_EQ (cell.getErrorIcon()->getBounds(), Rect (158, 2, 18, 18));
    EXPECT_EQ (cell.getTextArea(), Rect (0, 0, 156, 22));
    EXPECT_EQ (cell.getErrorIcon()->getTooltip(),
               "Error reading/analysing audio file. Right-click and select 'Reanalyse Failed' to retry.");

    svtest::deliverPendingMessages();
    cell.updateItem (plain, {});
    EXPECT_EQ (cell.getSpinner(), nullptr);
    EXPECT_EQ (cell.getErrorIcon(), nullptr);
    EXPECT_EQ (cell.getTextArea(), Rect (0, 0, 200, 22));
    EXPECT_EQ (cell.getDisplayText(), "plain.wav");
    // No tag list containing exclusiveTag is passed to the cell: the badge comes from the tag
    // assigned to the item itself.
    EXPECT_EQ (cell.getLabels(), juce::StringArray ("Exclusive"));

    cell.updateItem (cloudRoot, {});
    // The text is put together from the folder's name, " used " and the answer of
    // storageUsageText, which was set before the cell was made.
    EXPECT_EQ (cell.getDisplayText(), "Cloud used 1 GB (10%)");
    EXPECT_TRUE (cell.getLabels().isEmpty());
    cell.updateItem (cloudSub, {});
    EXPECT_EQ (cell.getDisplayText(), "Sub");
}

// The button keeps no favourites of its own here: it asks isFavourite and reports through
// setFavourite, both backed by the set below. The help is asked for when a file is added, not when
// it is removed.
TEST_F (ResultCellsTest, FavouriteButtonTogglesFilesAndLeavesFolders)
{
    std::set<juce::Uuid> favourites;
    int helpShown = 0;
    renderer->cellActions.isFavourite = [&] (const juce::Uuid& uuid) { return favourites.count (uuid) > 0; };
    renderer->cellActions.setFavourite = [&] (const juce::Uuid& uuid, bool on)
    {
        if (on)
            favourites.insert (uuid);
        else
            favourites.erase (uuid);
    };
    renderer->cellActions.showFavouritesHelp = [&] (juce::Component&) { ++helpShown; };

    auto file = addLibraryItem ("fav.wav", false);
    auto folder = addLibraryItem ("Folder", true);

    FavouriteButtonComponent button (file, renderer.get(), nullptr);
    EXPECT_EQ (button.getComponentID(), "make_favourite_button");
    EXPECT_EQ (button.getName(), "Favourite Button");
    EXPECT_EQ (button.getTooltip(), "Add to Favourites");

    // clicked() is called directly and acts at once, so the set, the help count and the tooltip
    // can be checked without running the message loop.
    button.clicked();
    EXPECT_EQ (favourites.count (file.getUuid()), 1u);
    EXPECT_EQ (helpShown, 1);
    EXPECT_EQ (button.getTooltip(), "Remove from Favourites");

    button.clicked();
    EXPECT_TRUE (favourites.empty());
    EXPECT_EQ (helpShown, 1);

    // The same button now points at a folder. A click must neither put the folder's id in the set
    // nor ask for the help, so the count stays at 1.
    button.updateItem (folder, {});
    button.clicked();
    EXPECT_TRUE (favourites.empty());
    EXPECT_EQ (helpShown, 1);
}

// The name column is the one tried in several ways: large rows give the component with tags, small
// rows the one-line cell, and a tree row the one-line cell even with large rows. Columns without a
// component must answer null.
TEST_F (ResultCellsTest, RendererMakesTheComponentOfEachColumn)
{
    auto item = addLibraryItem ("cell.wav", false);

    struct Case
    {
        int column;
        bool largeRows;
        // A check per case, since each expects another class and dynamic_cast needs the type at
        // compile time.
        std::function<bool (juce::Component*)> isExpected;
        bool inTree = false;
    };

    // dynamic_cast of a null pointer gives null, so a column that wrongly answers no component
    // fails the typed cases instead of crashing.
    const auto is = [] (auto* typed) { return typed != nullptr; };
    const Case cases[] = {
        {ResultsCellRenderer::nameColumn, true,
         [&] (juce::Component* c) { return is (dynamic_cast<Sv5NameAndTagsComponent*> (c)); }},
        {ResultsCellRenderer::nameColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<CloudItemNameComponent*> (c)); }},
        // Tree rows keep one line when the list shows two.
        {ResultsCellRenderer::nameColumn, true,
         [&] (juce::Component* c) { return is (dynamic_cast<CloudItemNameComponent*> (c)); }, true},
        {ResultsCellRenderer::allTagsColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<TagComponentRow*> (c)); }},
        {ResultsCellRenderer::suggestedTagsColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<TagComponentRow*> (c)); }},
        {1002, false, [&] (juce::Component* c) { return is (dynamic_cast<TagComponentRow*> (c)); }},
        {ResultsCellRenderer::stateColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<CloudItemLocationFlagsComponent*> (c)); }},
        {ResultsCellRenderer::menuColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<CloudItemActionsMenuButton*> (c)); }},
        {ResultsCellRenderer::productNameColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<ProductNameCell*> (c)); }},
        {ResultsCellRenderer::waveformColumn, true,
         [&] (juce::Component* c) { return is (dynamic_cast<Sv5ImageAndWaveform*> (c)); }},
        {ResultsCellRenderer::favouriteColumn, false,
         [&] (juce::Component* c) { return is (dynamic_cast<FavouriteButtonComponent*> (c)); }},
        {ResultsCellRenderer::sizeColumn, false, [] (juce::Component* c) { return c == nullptr; }},
        {2001, false, [] (juce::Component* c) { return c == nullptr; }},
    };

    for (const auto& c : cases)
    {
        renderer->largeRows = c.largeRows;
        // No existing component is passed in, so the renderer has to make a new one. The caller
        // owns the result, and the unique_ptr frees it after each case.
        std::unique_ptr<juce::Component> cell (
            renderer->refreshComponentForCell (item, c.column, nullptr, c.inTree, nullptr, {}));
        EXPECT_TRUE (c.isExpected (cell.get())) << "column " << c.column << (c.inTree ? " in a tree" : "");
    }
}

// updateItem has to replace the item and the callback together. If the old callback stayed, calls
// would hold "first" twice; if the old item stayed, menuItem would still equal first after the
// second click.
TEST_F (ResultCellsTest, MenuButtonTakesTheRowCallbackOfEachItem)
{
    auto first = addLibraryItem ("one.wav", false);
    auto second = addLibraryItem ("two.wav", false);
    std::vector<juce::String> calls;
    CloudItem menuItem;
    renderer->cellActions.showItemMenu = [&] (const CloudItem& shown, juce::Component&) { menuItem = shown; };

    CloudItemActionsMenuButton button (first, renderer.get(), nullptr, [&] { calls.push_back ("first"); });
    button.clicked();
    EXPECT_EQ (menuItem, first);

    button.updateItem (second, [&] { calls.push_back ("second"); });
    button.clicked();
    EXPECT_EQ (menuItem, second);
    EXPECT_EQ (calls, (std::vector<juce::String>{"first", "second"}));

    // Hover follows the row the button sits in.
    juce::Component row;
    row.addAndMakeVisible (button);
    EXPECT_FALSE (button.isRowHovered());
    button.setRowHover (true);
    EXPECT_TRUE (button.isRowHovered());
    row.removeChildComponent (&button);
}

// The list refreshes the cells of rows that stay on screen on every scroll: a name cell given its
// item again keeps its buffered drawing, so what it draws after any change must be what a new
// cell of the item draws.
TEST_F (ResultCellsTest, NameCellGivenItsRowAgainDrawsWhatANewCellDraws)
{
    renderer->largeRows = false;
    const int width = 260, height = 22;

    // Drawn as the list draws it: as a child, through the cell's buffered image (which a cell
    // taken out of its parent loses, so each cell stays in its row).
    const auto place = [&] (juce::Component& row, CloudItemNameComponent& cell)
    {
        row.setSize (width, height);
        row.addAndMakeVisible (cell);
        cell.setBounds (0, 0, width, height);
    };

    // Both sides are brought to ARGB because a JUCE snapshot may come without an alpha channel
    // when the component is opaque; this way pixels are compared like for like.
    const auto snapshot = [] (juce::Component& row)
    {
        return row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    };

    const auto countDiffering = [&] (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return differing;
    };

    struct Case
    {
        const char* what;
        std::function<CloudItem (CloudItem)> change; // given the shown item, answers the next one
    };

    // Each change touches something the drawing depends on: text, labels, icons or the item's
    // kind. The first changes nothing and checks that a kept image is still right.
    const Case cases[] = {
        {"the same item, unchanged", [] (CloudItem item) { return item; }},
        {"another item", [this] (CloudItem) { return addLibraryItem ("another-kick.wav", false); }},
        {"the same item with a new title",
         [] (CloudItem item)
         {
             item.setAttribute ("title", "Renamed loop");
             return item;
         }},
        {"the same item with a badge", [this] (CloudItem item)
         {
             item.assignTag (awardTag);
             return item;
         }},
        {"the same item, newly added", [this] (CloudItem item)
         {
             // An age of zero against the fixed clock, so the cell has to gain the NEW label while
             // its name stays the same.
             item.setAttribute (DatabaseIds::addedDate, juce::String (now.toMilliseconds()));
             return item;
         }},
        {"the same item, now failing to read", [this] (CloudItem item)
         {
             // A second row with the same name and the error flag: the text alone cannot tell the
             // two apart, so a cell that compared only names would keep its old drawing.
             const auto failing = addLibraryItem (item.getName(), false,
                                                  CellFlags::mask (CellFlags::ANALYSIS_READ_ERROR));
             return failing;
         }},
        {"a folder of the same name", [this] (CloudItem item) { return addLibraryItem (item.getName(), true); }},
    };

    for (const auto& c : cases)
    {
        const auto shown = addLibraryItem ("snare.wav", false);
        CloudItemNameComponent cell (shown, renderer.get(), false);
        juce::Component row;
        place (row, cell);
        // This snapshot also fills the cell's buffered image with the old item. Without it nothing
        // stale could remain and the test would prove little.
        const auto before = snapshot (row);

        // The list reads its rows afresh after a turn of the message loop.
        const auto next = c.change (shown);
        svtest::deliverPendingMessages();
        cell.updateItem (next, {});
        const auto after = snapshot (row);

        // The reference is a cell that has never shown another item, built from the changed one
        // and drawn in a row of its own.
        CloudItemNameComponent fresh (next, renderer.get(), false);
        juce::Component freshRow;
        place (freshRow, fresh);
        const auto expected = snapshot (freshRow);

        EXPECT_EQ (cell.getDisplayText(), fresh.getDisplayText()) << c.what;
        EXPECT_EQ (cell.getLabels(), fresh.getLabels()) << c.what;
        EXPECT_EQ (countDiffering (after, expected), 0) << c.what;
        // The wording of the case matters: if what contains "unchanged" the old drawing must equal
        // the expected one, otherwise it must differ. This proves that each change is visible. A
        // new case has to be named accordingly.
        EXPECT_EQ (countDiffering (before, expected) == 0, juce::String (c.what).contains ("unchanged")) << c.what;
        svtest::deliverPendingMessages();
    }
}

// The name can reach the screen in two ways, through the component or through the renderer's
// paintCell, and both must give the same pixels.
TEST_F (ResultCellsTest, PaintedNameCellLooksLikeTheComponent)
{
    renderer->largeRows = false;
    auto item = addLibraryItem ("snare.wav", false);
    item.assignTag (awardTag);
    item.setAttribute (DatabaseIds::addedDate, juce::String (now.toMilliseconds()));

    const int width = 260, height = 22;
    CloudItemNameComponent cell (item, renderer.get(), false);
    cell.setBounds (0, 0, width, height);
    // Checked first so that the comparison is sure to cover label pills as well as the name.
    ASSERT_EQ (cell.getLabels(), juce::StringArray ({"NEW", "Award"}));

    const auto component = cell.createComponentSnapshot (cell.getLocalBounds(), true, 1.0f)
                               .convertedToFormat (juce::Image::ARGB);
    // The last argument clears the image to transparent, so a pixel with any alpha later on was
    // put there by paintCell. The graphics context ends with its block, before the pixels are
    // read.
    juce::Image painted (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (painted);
        renderer->paintCell (g, {0, 0, width, height}, item, ResultsCellRenderer::nameColumn, false);
    }

    int differing = 0, inked = 0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            differing += component.getPixelAt (x, y) != painted.getPixelAt (x, y) ? 1 : 0;
            inked += painted.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }

    // Two blank images would also be equal; the ink count rules that out.
    EXPECT_GT (inked, 100);
    EXPECT_EQ (differing, 0);
}

// A name cell clears and copies only the part of its buffered image that it inked: over a row's
// colour, after any change of item, after a repaint of a part and at any scale, the row must look
// as it does with the cell buffered whole.
TEST_F (ResultCellsTest, NameCellCopiesWhatACellBufferedWholeShows)
{
    renderer->largeRows = false;
    const int width = 300, height = 22;

    // Three labels are expected here: NEW from the added date, and two badges. crowded below has
    // only the badges, but a name long enough to leave them little room.
    auto labelled = addLibraryItem ("a-long-name-of-a-loop-with-labels.wav", false);
    labelled.assignTag (awardTag);
    labelled.assignTag (exclusiveTag);
    labelled.setAttribute (DatabaseIds::addedDate, juce::String (now.toMilliseconds()));
    const auto shortName = addLibraryItem ("kick.wav", false);
    const auto folder = addLibraryItem ("Drum Loops", true);
    const auto failing = addLibraryItem ("broken.wav", false,
                                         CellFlags::mask (CellFlags::ANALYSIS_READ_ERROR) |
                                             CellFlags::mask (CellFlags::ANALYSE_BPM_WIDE));
    auto crowded = addLibraryItem ("an-even-longer-name-that-leaves-little-room-for-labels-after-it.wav", false);
    crowded.assignTag (awardTag);
    crowded.assignTag (exclusiveTag);

    /** A row of its colour with the cell in it, as the list has them. */
    struct Row : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // The colour runs from left to right instead of being flat, so an area copied to the
            // wrong place, or one that carried the background with it, shows up as differing
            // pixels.
            g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff203040), 0.0f,
                                                                 juce::Colour (0xff907030), (float)getWidth()));
            g.fillAll();
        }
    };

    struct Case
    {
        const char* what;
        std::vector<CloudItem> shown; // each shown and painted in turn; the last is compared
        bool inTree;
        float scale;
        bool repaintPart;
    };

    // The order within a pair matters. Going from much ink to little checks that the old ink is
    // cleared; going from little to much checks that the copied area grows. At scale 1.5 the image
    // is 450 x 33, and whole units can end between pixels.
    const Case cases[] = {
        {"a name with labels", {labelled}, false, 1.0f, false},
        {"labels, then a short name", {labelled, shortName}, false, 1.0f, false},
        {"a short name, then labels", {shortName, labelled}, false, 1.0f, false},
        {"icons, then a folder", {failing, folder}, false, 1.0f, false},
        {"a folder, then icons", {folder, failing}, false, 1.0f, false},
        {"labels with little room", {shortName, crowded}, false, 1.0f, false},
        {"in the tree, labels, then a short name", {labelled, shortName}, true, 1.0f, false},
        {"at twice the scale", {labelled, shortName}, false, 2.0f, false},
        {"at one and a half times the scale", {failing, labelled}, false, 1.5f, false},
        {"a part repainted", {labelled, shortName}, false, 1.0f, true},
    };

    for (const auto& c : cases)
    {
        CloudItemNameComponent cell (c.shown.front(), renderer.get(), c.inTree);
        Row row;
        row.setSize (width, height);
        row.addAndMakeVisible (cell);
        cell.setBounds (0, 0, width, height);

        const auto snapshot = [&]
        {
            return row.createComponentSnapshot (row.getLocalBounds(), true, c.scale)
                .convertedToFormat (juce::Image::ARGB);
        };

        juce::Image shown;

        for (const auto& item : c.shown)
        {
            svtest::deliverPendingMessages();
            cell.updateItem (item, {});
            // A snapshot after each item, not just the last, so that the buffer really holds the
            // earlier item's ink when the next one arrives.
            shown = snapshot();
        }

        if (c.repaintPart)
        {
            // Only the strip from x 20 to 60 is marked for repainting, yet the whole row is
            // compared: what lies outside the strip must survive from the buffer.
            cell.repaint (20, 0, 40, height);
            shown = snapshot();
        }

        // The same cell at the same moment (its spinner turns with time), buffered whole.
        cell.setCachedComponentImage (nullptr);
        cell.setBufferedToImage (true);
        const auto whole = snapshot();

        // With the cell hidden only the row's colour is left. Comparing this with the full picture
        // tells which pixels the cell contributed.
        cell.setVisible (false);
        const auto bare = snapshot();

        // The pixel loops below run over the size of whole, which depends on the scale (600 x 44
        // at scale 2), so shown must have the same size.
        ASSERT_EQ (shown.getBounds(), whole.getBounds()) << c.what;
        int differing = 0, inked = 0;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                differing += shown.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
                inked += bare.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
            }

        EXPECT_EQ (differing, 0) << c.what;
        EXPECT_GT (inked, 100) << c.what;
        svtest::deliverPendingMessages();
    }
}
} // namespace

// Here showFavouritesHelp is left unset, so the hint has to come from the renderer's own handling,
// using the browser and options in its context.
TEST_F (ResultCellsTest, AddingAFavouriteOffersTheFavouritesHintAtTheButtonOverTheBrowser)
{
    // A fresh folder means the options start without a record of the hint having been shown; with
    // such a record it would not appear.
    svtest::TempFolder optionsFolder;
    zel::AppOptions options (optionsFolder / "app_options.xml");
    juce::Component browser;
    browser.setBounds (0, 0, 800, 500);
    // isShowing is true only for a component with a window on the desktop, and that may take some
    // turns of the message loop, hence the wait below.
    browser.addToDesktop (0);
    browser.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&browser] { return browser.isShowing(); }));

    // The fixture's services are copied so that the options and browser are set for this test
    // alone. The copy points at locals declared before browserRenderer, which therefore outlive
    // it.
    auto context = services;
    context.localDatabase = &mainLibrary;
    context.appOptions = &options;
    context.sampleBrowser = &browser;
    ResultsCellRenderer browserRenderer (context, nullptr, nullptr);
    std::set<juce::Uuid> favourites;
    browserRenderer.cellActions.isFavourite = [&] (const juce::Uuid& uuid) { return favourites.count (uuid) > 0; };
    // insert and erase return different types, so both are cast to void to fit in one conditional
    // expression.
    browserRenderer.cellActions.setFavourite = [&] (const juce::Uuid& uuid, bool on)
    { on ? (void)favourites.insert (uuid) : (void)favourites.erase (uuid); };

    FavouriteButtonComponent button (addLibraryItem ("fav.wav", false), &browserRenderer, nullptr);
    browser.addAndMakeVisible (button);
    button.setBounds (400, 100, 24, 24);

    // Looks for the first visible help box among the browser's direct children. It answers null
    // when there is none, and also when that box holds another dialog.
    const auto shownHint = [&browser]() -> HelpDialogFavourites*
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
                return dynamic_cast<HelpDialogFavourites*> (&box->getContent());

        return nullptr;
    };

    button.clicked();
    ASSERT_NE (shownHint(), nullptr) << "after adding to the favourites";
    // The hint points at the middle of the button's lower edge in the browser's coordinates: 400 +
    // 24 / 2 = 412 and 100 + 24 = 124.
    EXPECT_EQ (shownHint()->findParentComponentOfClass<HelpBox>()->getTargetPoint(), juce::Point<float> (412, 124));

    // triggerClick posts its click as a message, unlike the direct clicked() calls, so the dialog
    // closes only once the loop has run. Closing it this way must also record the option checked
    // below.
    shownHint()->getGotItButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
    EXPECT_TRUE ((bool)options.getValue ("optionHasShownHelpDialogFavourites"));

    // Removing and adding again: confirmed, it stays away.
    button.clicked();
    button.clicked();
    EXPECT_EQ (shownHint(), nullptr);

    browser.removeChildComponent (&button);
    browser.setVisible (false);
    browser.removeFromDesktop();
}
