// The Tags dock: its tag list under the header's show-unused button, which page's query it
// follows, its tooltip, and a picture of the dock.

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <browser/sv_tag_shortcut_map.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <preferences/sv_tag_manager_item.h>
#include <sidebars/tagfilter/sv_tag_filter_sidebar.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace juce
{
/** Rows in a failure message as text, not bytes. */
inline void PrintTo (const StringArray& lines, std::ostream* out)
{
    *out << "{" << lines.joinIntoString (" | ") << "}";
}
} // namespace juce

namespace tagfiltersidebartest
{
using TagsDock = SidebarWithHeader<TagFilterSidebar, TagFilterSidebarHeader>;

/** Counts the change messages of a view. */
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Delivering one message can queue another, as when a cache change makes the view rebuild and the
// view then announces itself. One round could stop halfway through such a chain, so four are run
// before a test reads rows or counts.
void settleMessages()
{
    for (int i = 0; i < 4; ++i)
        svtest::deliverPendingMessages();
}

// Builds one small catalogue and one set of services for each test, with Kick and House as the
// only tags in use. Docks are made inside the tests, so options and query states can be set before
// the view first reads them.
class TagFilterSidebarTest : public ::testing::Test
{
protected:
    TagFilterSidebarTest()
    {
        // Parents are added before their children, down from the root to Kick and Snare on the
        // lowest level.
        catalogue.add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System Tags");
        catalogue.add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT");
        catalogue.add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE");
        catalogue.add (percussion, SpecialUuids::instrumentCategory, "Percussion");
        catalogue.add (kick, percussion, "Kick");
        catalogue.add (snare, percussion, "Snare");
        catalogue.add (bass, SpecialUuids::instrumentCategory, "Bass");
        catalogue.add (house, SpecialUuids::genreCategory, "House");

        // The hidden tag sits below GENRE beside House, so it would turn up as a row if the view
        // looked at the parent and not at the flag.
        auto hiddenTag = svtagtest::makeTag (hidden, SpecialUuids::genreCategory, "Hidden");
        hiddenTag.hidden = true;
        catalogue.get()->addTag (hiddenTag, false);

        catalogue.get()->enableSortOrders(); // siblings by name

        // Services and context point at the same options, bus and catalogue, so what the header
        // stores or hears is what the view reads.
        services.options = &options;
        services.messageBus = &bus;
        services.tagManager = catalogue.get();
        context.appOptions = &options;
        context.messageManager = &bus;
        context.tagManager = catalogue.get();
        // Only leaves are marked. Percussion and both categories must reach the list as ancestors,
        // while Bass and Snare stay out of it until unused tags are shown.
        inUse.setAvailableTags (std::vector<juce::Uuid>{kick, house});

        contextA.query = &queryA;
        contextB.query = &queryB;
    }

    /** The tree's items, depth first, each name after a dot per level. */
    static juce::StringArray rowsOf (SvTagManagerView& view)
    {
        // Walks the item tree and not the painted rows, so children of closed items are listed
        // too. The root itself gets no row: its children start at depth 0, which makes Kick, two
        // levels further down, "..Kick".
        juce::StringArray rows;
        // A std::function, since the lambda calls itself through the captured name.
        std::function<void (juce::TreeViewItem&, int)> add = [&] (juce::TreeViewItem& item, int depth)
        {
            for (int i = 0; i < item.getNumSubItems(); ++i)
            {
                auto* child = dynamic_cast<SvTagManagerView::Item*> (item.getSubItem (i));
                rows.add (juce::String::repeatedString (".", depth) + child->getTag().name);
                add (*child, depth + 1);
            }
        };

        // A view without a root item gives an empty list, the same as a root without children.
        if (auto* root = view.getTree().getRootItem())
            add (*root, 0);

        return rows;
    }

    // A default-constructed juce::Uuid is a new random id, so the ids differ from run to run and
    // no expected order may depend on them.
    const juce::Uuid percussion, kick, snare, bass, house, hidden;
    svtagtest::HandMadeCatalogue catalogue;
    svtest::TempFolder folder;
    // The options take their path from the folder and the queries below take the catalogue, so
    // those two members have to stay declared ahead of their users.
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    AppServices services;
    SystemContext context;
    svsdk::TagStateCache inUse;
    svsdk::SearchQuery queryA{nullptr, catalogue.get()}, queryB{nullptr, catalogue.get()};
    PageSearchContext contextA, contextB;
};

// Categories in the catalogue's order by tag type, their children by name.
const juce::StringArray usedRows{"INSTRUMENT", ".Percussion", "..Kick", "GENRE", ".House"};
// Bass and Snare are the rows that only this list has. INSTRUMENT comes before GENRE here, which
// sorting by name would turn round, and neither "System Tags" nor "Hidden" is a row.
const juce::StringArray allRows{"INSTRUMENT", ".Bass", ".Percussion", "..Kick", "..Snare", "GENRE", ".House"};

//==============================================================================
TEST_F (TagFilterSidebarTest, TheShowUnusedButtonFlipsTheOptionAndTheListAndTwiceRestoresBoth)
{
    TagsDock dock ("Tags", services, context, inUse);
    auto& view = dock.getSidebar().getTagManagerView();
    auto& button = dock.getHeader().getToggleButton();

    // The label names what the next click will do, not the present state: "Show unused" goes with
    // a view that is hiding them.
    EXPECT_EQ (button.getLabel(), "Show unused");
    EXPECT_FALSE (view.isShowingUnusedTags());
    EXPECT_EQ (rowsOf (view), juce::StringArray()) << "the tags in use are read at the first rebuild";

    settleMessages(); // the cache tells of its tags
    EXPECT_EQ (rowsOf (view), usedRows) << "the tags in use with their ancestors, the hidden one never";

    // The first click goes from off to on, the second back to the starting state, so each step
    // relies on the one before it.
    const struct
    {
        bool option;
        const char* label;
        const juce::StringArray& rows;
    } steps[] = {{true, "Hide unused", allRows}, {false, "Show unused", usedRows}};

    for (const auto& step : steps)
    {
        // The handler is called directly and no messages are delivered before the checks, so the
        // option, the label and the rows must all have changed inside this call.
        button.clicked();
        EXPECT_EQ ((bool)options.getValue (SettingsKeys::show_unused_tags), step.option);
        EXPECT_EQ (button.getLabel(), step.label);
        EXPECT_EQ (view.isShowingUnusedTags(), step.option);
        EXPECT_EQ (rowsOf (view), step.rows) << "rebuilt at once, without waiting for the queue";
    }

    // A tag made while unused tags are hidden is shown: the header turns them on.
    bus.post<TagFilterSidebarHeader::TagOptionsChanged>();
    settleMessages();
    EXPECT_TRUE (view.isShowingUnusedTags());
    EXPECT_EQ (rowsOf (view), allRows);

    // A new view starts from the stored option.
    TagsDock second ("Tags", services, context, inUse);
    // Read without settling: with unused tags shown the list has to be complete on construction,
    // unlike the first dock's, which was empty until the cache spoke.
    EXPECT_EQ (rowsOf (second.getSidebar().getTagManagerView()), allRows);
}

TEST_F (TagFilterSidebarTest, TheListFollowsTheTagsInUseAndTheCatalogue)
{
    TagFilterSidebar sidebar (services, context, inUse);
    auto& view = sidebar.getTagManagerView();

    // The call replaces the set from the fixture, so Kick and House go, and GENRE goes with them
    // because nothing below it is in use any more.
    inUse.setAvailableTags (std::vector<juce::Uuid>{bass});
    settleMessages();
    EXPECT_EQ (rowsOf (view), juce::StringArray ({"INSTRUMENT", ".Bass"}));

    const juce::Uuid added;
    auto tag = svtagtest::makeTag (added, SpecialUuids::instrumentCategory, "Arp");
    catalogue.get()->addTag (tag, true);
    // Bass is passed again because the new set replaces the old one. Arp then comes before Bass by
    // name, although it was added last.
    inUse.setAvailableTags (std::vector<juce::Uuid>{bass, added});
    settleMessages();
    EXPECT_EQ (rowsOf (view), juce::StringArray ({"INSTRUMENT", ".Arp", ".Bass"}));
}

TEST_F (TagFilterSidebarTest, TheViewFollowsTheQueryOfTheContextLastGivenAndTheSameContextTwiceDoesNothing)
{
    TagFilterSidebar sidebar (services, context, inUse);
    auto& view = sidebar.getTagManagerView();
    ChangeCounter counter;
    view.addChangeListener (&counter);

    EXPECT_EQ (sidebar.getSearchContext(), nullptr);
    // Runs off whatever construction queued, so that the count reset below starts from a quiet
    // view.
    settleMessages();
    EXPECT_FALSE (view.isUpdatePending());

    counter.changes = 0;
    sidebar.setSearchContext (&contextA);
    EXPECT_EQ (view.getFollowedQuery(), &queryA);
    settleMessages();
    EXPECT_EQ (counter.changes, 1) << "a new context repaints the rows";

    sidebar.setSearchContext (&contextA);
    settleMessages();
    EXPECT_EQ (counter.changes, 1) << "the same context tells nobody";
    EXPECT_FALSE (view.isUpdatePending());

    // Both queries are changed while the view follows A. Exactly one change message for A also
    // rules out a double registration left by setting the same context twice.
    const struct
    {
        svsdk::SearchQuery* changed;
        int changes;
    } whileFollowingA[] = {{&queryA, 1}, {&queryB, 0}};

    for (const auto& c : whileFollowingA)
    {
        counter.changes = 0;
        // Flips Kick between 0 and 1, so the call is a real change whatever the state was.
        c.changed->setTagState (kick, c.changed->getTagState (kick) == 1 ? 0 : 1);
        settleMessages();
        EXPECT_EQ (counter.changes, c.changes) << "one registration, on the followed query only";
    }

    sidebar.setSearchContext (&contextB);
    EXPECT_EQ (view.getFollowedQuery(), &queryB);
    settleMessages();

    // House has not been set on either query before, so 3 is a change for both, and only B's may
    // be heard now.
    for (auto* query : {&queryA, &queryB})
    {
        counter.changes = 0;
        query->setTagState (house, 3);
        settleMessages();
        EXPECT_EQ (counter.changes, query == &queryB ? 1 : 0) << "the previous query is left";
    }

    sidebar.setSearchContext (nullptr);
    EXPECT_EQ (view.getFollowedQuery(), nullptr);
    // The counter is declared after the sidebar and so destroyed before it. It has to leave the
    // view's listener list first.
    view.removeChangeListener (&counter);
}

TEST_F (TagFilterSidebarTest, TooltipAndTheViewFillingTheSidebar)
{
    TagsDock dock ("Tags", services, context, inUse);
    dock.setSize (260, 300);

    EXPECT_EQ (dock.getTooltip(), "Tag manager sidebar: Here you can view all the available tags as well as "
                                  "creating and editing custom tags");
    auto& sidebar = dock.getSidebar();
    EXPECT_EQ (sidebar.getTagManagerView().getBounds(), sidebar.getLocalBounds());
    EXPECT_EQ (sidebar.getTagManagerView().getName(), "Tag Manager");
    // The tree is expected 17 pixels in from the left and 226 wide, which leaves 17 on the right
    // of a 260 wide dock. It is 232 high and so ends at y = 245.
    EXPECT_EQ (sidebar.getTagManagerView().getTreeBounds(), juce::Rectangle<int> (17, 13, 260 - 34, 263 - 5 - 26));
}

TEST_F (TagFilterSidebarTest, ScreenshotOfTheTagsDock)
{
    queryA.setTagState (kick, 1);
    queryA.setTagState (snare, 3);
    // Stored before the dock is made, because a new view takes its starting state from the option.
    options.setValue (SettingsKeys::show_unused_tags, true);
    TagShortcutMap shortcuts (folder / "keymappings.dat");
    shortcuts.setKeyForTag (kick, 0, 'K');
    context.tagShortcuts = &shortcuts;

    TagsDock dock ("Tags", services, context, inUse);
    dock.getSidebar().setSearchContext (&contextA);
    dock.setSize (260, 260);
    // Percussion is opened so that Kick and Snare, the two tags with a query state, are drawn. The
    // item can be found before settling because the list of unused tags is built on construction.
    dock.getSidebar().getTagManagerView().findItem (percussion)->setOpen (true);
    settleMessages();

    // At scale 1 the image is 260 by 260, so the pixel positions checked below are dock
    // coordinates.
    const auto image = dock.createComponentSnapshot (dock.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("tags_dock.png");
    // juce::FileOutputStream appends to a file that exists, so a picture left by an earlier run
    // has to go first.
    file.deleteFile();
    {
        // The inner scope closes the stream, and so flushes the file, before the colour checks
        // that may fail.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The point lies 5 pixels from the left edge, outside the list's box, and the next one at x =
    // 14 lies just inside it.
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (5, 250), SvColours::sidebarBg, 2));
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (14, 240),
                                              SvColours::propertiesSidebarFilenameAndWaveformBg, 2));
    // The list has seven rows, so more than 70 nearly white pixels are wanted, about ten for each
    // row's dot.
    EXPECT_GT (imagecheck::countPixels (image, [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, juce::Colours::white, 40); }),
               10 * 7)
        << "a dot per row, white without the tag colours";
}
} // namespace tagfiltersidebartest
