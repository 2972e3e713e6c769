/*
 * Checks the filter toolbar that sits above the cloud item tree: its link to the tree's filter,
 * its layouts, its buttons and its drawn look. The fixture builds the tree first and the toolbar
 * on top of it, and takes them down in the reverse order. Layout tests set the widths through
 * layOut and compare exact bounds, while the tests of clicks, queries and colours deliver the
 * pending messages before they look at the result. The last test draws both layouts into one
 * picture, saves it as a PNG and samples its pixels.
 */
#include "library_tree_fixture.h"

#include "../ui/image_checks.h"

#include <librarytree/sv_tree_filter_toolbar.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_ids.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>

#include <optional>

namespace
{
/** A tree whose double-pane state a test sets. */
class PaneTree : public CloudItemTree
{
public:
    using CloudItemTree::CloudItemTree;
    // Read afresh on each call, so a test can flip the flag after the toolbar has been built; the
    // layout takes it up at the next layOut.
    bool isDoublePaneView() const override { return doublePane; }
    bool doublePane = false;
};

/** Answers the import command and counts it. */
struct ImportCommandTarget : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        ids.add (CloudItemTreeFilterToolbar::addSamplesCommand);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Add Samples", {}, "test", 0);
        // setInfo fills in the name, description, category and flags but not the ID. Its flags of
        // 0 leave the command enabled, so an invocation reaches perform.
        info.commandID = id;
    }
    bool perform (const InvocationInfo& info) override
    {
        invoked.push_back (info.commandID);
        return true;
    }
    std::vector<int> invoked;
};

/** A toolbar in a window of a given width, over a tree with a catalogue and a tag look. */
class FilterToolbar : public svtest::LibraryTreeFixture
{
protected:
    FilterToolbar()
    {
        // These are set before SetUp calls makeView, because the tree and the toolbar are both
        // constructed from context.
        context.tagManager = catalogue.get();
        context.tagLookAndFeel = &tagLook;
    }

    void makeView() override
    {
        auto paneTree = std::make_unique<PaneTree> (context, nullptr);
        // Taken before the move, which leaves paneTree null. The base class's tree owns the
        // object; pane only gives access to its doublePane flag and is valid as long as that tree
        // lives.
        pane = paneTree.get();
        tree = std::move (paneTree);
        tree->setSize (1200, 800);
    }

    void destroyView() override
    {
        // The toolbar was built on a reference to the tree, so it goes first.
        toolbar.reset();
        tree.reset();
    }

    void SetUp() override
    {
        makeView();
        toolbar = std::make_unique<CloudItemTreeFilterToolbar> (context, nullptr, *tree);
        window.addAndMakeVisible (*toolbar);
    }

    // The two widths are separate because sidebars can leave the toolbar less room than the window
    // has.
    void layOut (int windowWidth, int toolbarWidth, int height = 39)
    {
        window.setSize (windowWidth, 200);
        toolbar->setBounds (0, 0, toolbarWidth, height);
        // setBounds calls resized only when the size changes. The explicit call lays the toolbar
        // out again even at the same bounds, as when only getPaneSplit has been replaced.
        toolbar->resized();
    }

    juce::Rectangle<int> boxBounds() { return toolbar->getSearchBox()->getBounds(); }

    svtagtest::HandMadeCatalogue catalogue;
    // Initialised from the catalogue, so it must stay declared after it.
    SvTagLookAndFeel tagLook{*catalogue.get(), bus};
    juce::Component window;
    PaneTree* pane = nullptr;
    std::unique_ptr<CloudItemTreeFilterToolbar> toolbar;
};

//==============================================================================
TEST_F (FilterToolbar, TheSearchBoxIsTheTreeFiltersAndFollowsTheColourScheme)
{
    auto* box = toolbar->getSearchBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), juce::String ("tree_filter"));

    // The box edits the tree's filter query.
    tree->getFilterQuery().setProperty (svsdk::Ids::string, "kick");
    svtest::deliverPendingMessages();
    EXPECT_TRUE (tree->getFilter().filterActive);

    // The colour is shared by the whole program, so the old value is put back before the checks.
    // style is a copy taken while the test colour was in force.
    const auto previous = SvColours::mainToolbarFg;
    SvColours::mainToolbarFg = juce::Colour (0xff336699);
    // Assigning the colour notifies nobody; the box takes it up when this message is delivered.
    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    svtest::deliverPendingMessages();
    const auto style = box->getStyle();
    SvColours::mainToolbarFg = previous;

    EXPECT_EQ (style.textColour, 0xff336699u);
    // An alpha of 153 out of 255 is 60 percent, giving 0x99336699. The cast picks the 0 to 255
    // overload of withAlpha rather than the one taking a float from 0 to 1.
    EXPECT_EQ (style.highlightColour, juce::Colour (0xff336699).withAlpha ((juce::uint8)153).getARGB());
    EXPECT_EQ (style.backgroundColour, SvColours::mainToolbarSearchTextBg.getARGB());
    EXPECT_EQ (style.placeholderColour, SvColours::filterBoxHintText.getARGB());
}

TEST_F (FilterToolbar, SinglePaneLayoutsByWindowWidth)
{
    struct Case
    {
        int windowWidth, toolbarWidth;
        bool narrow;
        juce::Rectangle<int> box, hide;
        // Both are set or both are unset: the loop tests only add before it reads pane as well.
        std::optional<juce::Rectangle<int>> add, pane; // unset: checked apart
    };

    // The expected numbers follow from a search area that is the toolbar less 10 on each side, at
    // most 600 wide, with 150 for the hide button and 3 to spare. At 800 the box gets 600 - 153 =
    // 447; at 600 it gets 580 - 153 = 427; at 400 it gets 380 - 153 = 227.
    const Case cases[] = {
        // Wide: the search area stops at 600; the add button shows its text at the right.
        {800, 800, false, {10, 8, 447, 23}, {457, 8, 150, 23}, std::nullopt, std::nullopt},
        {1400, 1400, false, {10, 8, 447, 23}, {457, 8, 150, 23}, std::nullopt, std::nullopt},
        // Narrow: icons only, 34 and 30 wide, where room is left after the search area.
        {699,
         699,
         true,
         {10, 8, 447, 23},
         {457, 8, 150, 23},
         juce::Rectangle<int> (655, 8, 34, 23),
         juce::Rectangle<int> (622, 8, 30, 23)},
        // No room beside the search area: the two buttons shrink to nothing.
        {600,
         600,
         true,
         {10, 8, 427, 23},
         {437, 8, 150, 23},
         juce::Rectangle<int> (590, 8, 0, 23),
         juce::Rectangle<int> (590, 8, 0, 23)},
        // A 600-pixel window whose sidebars leave the tree 400 pixels.
        {600,
         400,
         true,
         {10, 8, 227, 23},
         {237, 8, 150, 23},
         juce::Rectangle<int> (390, 8, 0, 23),
         juce::Rectangle<int> (390, 8, 0, 23)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.windowWidth) + " / " + juce::String (c.toolbarWidth));
        layOut (c.windowWidth, c.toolbarWidth);

        EXPECT_EQ (toolbar->isNarrowWindow(), c.narrow);
        EXPECT_EQ (boxBounds(), c.box);
        EXPECT_EQ (toolbar->getHideButton().getBounds(), c.hide);
        // The pane labels belong to the double-pane layout, so a single pane must leave no area
        // for them.
        EXPECT_TRUE (toolbar->getFoldersLabelArea().isEmpty());

        const auto add = toolbar->getAddButton().getBounds();
        const auto paneButton = toolbar->getDoublePaneButton().getBounds();

        // The width of the add button's text depends on the font, so the wide cases bound it
        // instead of naming a number, and place the pane button relative to it: 30 wide with a gap
        // of 3.
        if (c.add.has_value())
        {
            EXPECT_EQ (add, *c.add);
            EXPECT_EQ (paneButton, *c.pane);
        }
        else
        {
            // The text's width: more than the icon alone, ending 10 from the right.
            EXPECT_GT (add.getWidth(), CloudItemTreeFilterToolbar::narrowAddButtonWidth + 40);
            EXPECT_EQ (add.getRight(), c.toolbarWidth - 10);
            EXPECT_EQ (paneButton, juce::Rectangle<int> (add.getX() - 33, 8, 30, 23));
        }
    }
}

TEST_F (FilterToolbar, TheSearchBoxLinesAreKeptBetweenOneAndFourAndTheTreeMakesRoom)
{
    // The tree has to know the toolbar before it can reserve rows for it and move its header down.
    tree->setFilterToolbar (toolbar.get());
    tree->setSize (800, 600);

    const std::pair<int, int> cases[] = {{2, 2}, {6, 4}, {0, 1}, {-3, 1}, {4, 4}, {1, 1}};

    for (const auto& [asked, kept] : cases)
    {
        SCOPED_TRACE (asked);
        toolbar->numberOfLinesChanged (asked);

        // The limited number, not the requested one, must reach the toolbar, the tree and the box
        // alike. Asking for 6 lines keeps 4, so the box is 4 * 23 = 92 high and the header starts
        // right where the toolbar ends.
        EXPECT_EQ (toolbar->getSearchLines(), kept);
        EXPECT_EQ (tree->getToolbarRows(), kept);
        EXPECT_EQ (toolbar->getHeight(), kept * CloudItemTree::toolbarRowHeight + 9);
        EXPECT_EQ (boxBounds().getHeight(), kept * 23);
        EXPECT_EQ (tree->getHeader().getY(), toolbar->getBottom());
    }
}

TEST_F (FilterToolbar, ButtonsImportShowAllPacksToggleHidingAndThePane)
{
    ImportCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    layOut (800, 800);

    // Hide toggles; its text says what a click does.
    auto& hide = dynamic_cast<CloudItemTreeFilterToolbar::HideSmallPacksButton&> (toolbar->getHideButton());
    EXPECT_EQ (hide.getShownText(), "Hide small packs");
    // triggerClick posts the click instead of running it, so nothing has changed until the
    // messages are delivered.
    hide.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (tree->isHidingSmallPacks());
    EXPECT_EQ (hide.getShownText(), "Show all packs");

    // "Add Samples..." imports and shows all packs again.
    toolbar->getAddButton().triggerClick();
    svtest::deliverPendingMessages();
    // Handles what was queued while the first delivery ran the click.
    svtest::deliverPendingMessages();
    EXPECT_EQ (target.invoked, (std::vector<int>{CloudItemTreeFilterToolbar::addSamplesCommand}));
    EXPECT_FALSE (tree->isHidingSmallPacks());

    // The pane button asks the page for the opposite of the current view.
    std::vector<bool> asked;
    // The callback only records the request. The view does not change by itself, so the test sets
    // doublePane between the clicks to get the opposite request the second time.
    toolbar->setDoublePane = [&asked] (bool on) { asked.push_back (on); };
    toolbar->getDoublePaneButton().triggerClick();
    svtest::deliverPendingMessages();
    pane->doublePane = true;
    toolbar->getDoublePaneButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (asked, (std::vector<bool>{true, false}));

    // The command manager outlives the local target, so it must not keep a pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (FilterToolbar, DoublePaneLayoutLabelsBothPanesAroundTheSplit)
{
    pane->doublePane = true;
    toolbar->getPaneSplit = [] { return 300; };
    layOut (800, 800, 80);

    // The box takes the full width less 10 on each side, and the second row is split at 300: the
    // hide button ends 10 before it (140 + 150 = 290) and the results label starts 5 after it.
    EXPECT_EQ (boxBounds(), juce::Rectangle<int> (10, 10, 780, 30));
    EXPECT_EQ (toolbar->getFoldersLabelArea(), juce::Rectangle<int> (15, 52, 100, 23));
    EXPECT_EQ (toolbar->getHideButton().getBounds(), juce::Rectangle<int> (140, 52, 150, 23));
    EXPECT_EQ (toolbar->getResultsLabelArea(), juce::Rectangle<int> (305, 52, 100, 23));

    const auto add = toolbar->getAddButton().getBounds();
    EXPECT_EQ (add.getRight(), 790);
    EXPECT_EQ (toolbar->getDoublePaneButton().getBounds(),
               juce::Rectangle<int> (add.getX() - 35, 52, 30, 23));

    // A split squeezed to the left edge leaves the left pane nothing.
    toolbar->getPaneSplit = [] { return 4; };
    layOut (800, 800, 80);
    // The label would start at 15, already past the split at 4, so its width must stop at 0 and
    // not go negative.
    EXPECT_EQ (toolbar->getFoldersLabelArea().getWidth(), 0);
    EXPECT_EQ (toolbar->getHideButton().getWidth(), 0);
}

//==============================================================================
TEST_F (FilterToolbar, PictureOfBothLayouts)
{
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Below the single-pane bar, a double-pane one over a second tree.
    PaneTree paneTree (context, nullptr);
    paneTree.doublePane = true;
    CloudItemTreeFilterToolbar doublePaneBar (context, nullptr, paneTree);
    doublePaneBar.getPaneSplit = [] { return 300; };

    juce::Component picture;
    picture.setSize (800, 130);
    // A component has one parent, so this takes the toolbar out of the fixture's window.
    picture.addAndMakeVisible (*toolbar);
    picture.addAndMakeVisible (doublePaneBar);
    tree->getFilterQuery().setProperty (svsdk::Ids::string, "kick");
    svtest::deliverPendingMessages();
    toolbar->setBounds (0, 0, 800, 39);
    doublePaneBar.setBounds (0, 45, 800, 80);

    const auto image = picture.createComponentSnapshot (picture.getLocalBounds());
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory().wasOk());
    const auto file = outputFolder.getChildFile ("library_filter_toolbar.png");
    // A FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    {
        // The inner scope ends the stream's life, which flushes and closes the file.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Removing the children leaves their bounds as they were, so the checks below can still use
    // them to find areas in the image.
    picture.removeAllChildren();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The bar's background, the search box's, and text drawn in the accent colour (the hide
    // button) and in the toolbar colour (the pane labels).
    EXPECT_EQ (image.getPixelAt (2, 2), SvColours::filterToolbarBg);
    const auto box = boxBounds();
    // Half the area is enough, since the query text and the box's other drawing cover part of the
    // background.
    EXPECT_GT (imagecheck::countPixels (
                   image.getClippedImage (box), [] (juce::Colour c)
                   { return imagecheck::coloursAreClose (c, SvColours::mainToolbarSearchTextBg, 4); }),
               box.getWidth() * box.getHeight() / 2);
    // The wide tolerance of 30 also counts text pixels whose colour smoothing has shifted a
    // little.
    const auto accentIn = [&] (juce::Rectangle<int> area)
    {
        return imagecheck::countPixels (image.getClippedImage (area), [] (juce::Colour c)
                                        { return imagecheck::coloursAreClose (c, SvColours::accent, 30); });
    };
    EXPECT_GT (accentIn (toolbar->getHideButton().getBounds()), 20);
    // Bounds are relative to the bar, which sits at y 45 in the picture, hence the shift.
    EXPECT_GT (accentIn (doublePaneBar.getHideButton().getBounds().translated (0, 45)), 20);
    EXPECT_FALSE (
        imagecheck::isBlank (image.getClippedImage (doublePaneBar.getFoldersLabelArea().translated (0, 45))));
}

} // namespace
