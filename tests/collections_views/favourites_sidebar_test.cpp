// The favourites sidebar: its layout and tabs, the collections list (order, the store's
// messages, which reloads remake a card, moves by drag and drop), the collection card (its
// boxes, count, texts, menu per kind, clicks, drops) and the favourite pack cards (order,
// removal, clicks, menu), the scroll-bar style, and pictures of both tabs.

#include <collections/collections_test_store.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_custom_url_handler.h>
#include <collections_views/sv_collection_cards.h>
#include <collections_views/sv_favourites_sidebar.h>
#include <database/sv_undo_manager_thread.h>
#include <foundation/sv_thread_pool.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace favsidebartest
{
// Fixed ids for the tags that SetUp() puts in the store: Kick and House as children of
// Instruments, which sits under the tree root. Collections refer to tags by id, so a row given
// favKick shows the tag added under that same id.
const juce::Uuid favInstruments ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid favKick ("d1000000-0000-0000-0000-000000000002");
const juce::Uuid favHouse ("d1000000-0000-0000-0000-000000000005");

// Packs of the product catalogue written by these tests, far from the other tests' ids.
constexpr int packA = 910001, packB = 910002, packC = 910003;

/** Records the calls of the collections helper that the sidebar makes. */
class RecordingCollectionsUtils : public CollectionsUtils
{
public:
    // The overrides with empty bodies leave no trace in calls. A test can therefore not tell from
    // this class whether the sidebar called one of them; to check such a call, give the override a
    // recorded text first.
    void addCloudItemLiteToCollection (const SvCollectionRow&, const std::vector<CloudItemLite>&) override {}
    void addSelectionToCollection (const SvCollectionRow& row, bool remember) override
    {
        // The row's name is recorded here, where the other calls record an id, and the flag
        // becomes a trailing word: a drop on "Drums" with remember set gives "addSelection Drums
        // remember".
        calls.push_back ("addSelection " + row.name + (remember ? " remember" : ""));
    }
    void addToLastCollection (const std::vector<CloudItemLite>&) override {}
    void addToNewCollection (const std::vector<CloudItemLite>&) override {}
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    juce::Uuid createNewCollection() override
    {
        // Nothing is stored here and the returned id belongs to no row: a default juce::Uuid is a
        // new random one. A test that needs the created collection puts the row in the store and
        // posts CollectionCreated itself.
        calls.push_back ("create");
        return {};
    }
    void confirmAndDeleteCollection (const juce::Uuid& id) override
    {
        calls.push_back ("delete " + id.toString());
    }
    void setFollowing (const juce::Uuid& id, bool follow) override
    {
        calls.push_back ((follow ? "follow " : "unfollow ") + id.toString());
    }
    void toggleShared (const juce::Uuid& id) override { calls.push_back ("toggleShared " + id.toString()); }
    void copySharingLink (const juce::Uuid& id) override { calls.push_back ("copyLink " + id.toString()); }
    void showEditDialog (const juce::Uuid& id, int mode) override
    {
        // The mode is part of the text, so the tests can tell the two ways into the dialog apart:
        // 0 comes from "Edit..." and from the title, 3 from "Edit image..." and from the cover.
        calls.push_back ("edit " + id.toString() + " " + juce::String (mode));
    }
    void saveCollectionEdits (const juce::Uuid&, const juce::String&, const juce::String&,
                              const juce::Array<juce::Uuid>&, const juce::String&, bool) override
    {
    }
    void generateCoverImage (const juce::Uuid&) override {}

    // One text per recorded call, in call order. Tests compare the whole vector, so a surplus or
    // repeated call fails as well as an absent one; they clear it before a step that has to be
    // judged alone.
    std::vector<juce::String> calls;
};

// Builds an event that no real mouse has to produce, so handlers can be called directly. The
// target is both the event's component and its originator, and positions are relative to it. The
// dragged flag is what JUCE's mouseWasDraggedSinceMouseDown() reports, so it has to be set
// explicitly and is not worked out from the two positions.
juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                             juce::Point<float> downPosition, juce::Time downTime, juce::Time now,
                             bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &target, &target, now, downPosition, downTime, 1, dragged);
}

/** A press at the centre of the target, as a left or right button. */
juce::MouseEvent pressOn (juce::Component& target, bool right = false)
{
    // One time serves for both the press and the event, and the position equals the press
    // position, so the event reads as a click without movement. The same event also serves for
    // releases and double clicks in the tests below.
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return mouseEvent (target, centre,
                       right ? juce::ModifierKeys::rightButtonModifier
                             : juce::ModifierKeys::leftButtonModifier,
                       centre, now, now, false);
}

/** The same press moved 30 pixels, a second later: a drag. */
juce::MouseEvent dragOn (juce::Component& target)
{
    // The press is dated a second back and the flag is set, so a handler sees a drag whether it
    // looks at distance, at elapsed time or at the flag. It serves for mouseDrag and also for the
    // mouseUp that ends the drag.
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return mouseEvent (target, centre + juce::Point<float> (0.0f, 30.0f),
                       juce::ModifierKeys::leftButtonModifier, centre,
                       now - juce::RelativeTime::seconds (1.0), now, true);
}

/** The texts of a menu's entries in order, "-" for a separator. */
std::vector<juce::String> menuTexts (const juce::PopupMenu& menu)
{
    // The iterator walks the top level alone, as it is not asked to search recursively; entries of
    // a submenu would not appear in the result.
    std::vector<juce::String> texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.push_back (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

    return texts;
}

// Returns void because the ASSERT macros need that. A failing ASSERT leaves this helper but not
// the calling test, which goes on to its own checks with the failure recorded.
void writePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // A juce::FileOutputStream opened on an existing file writes after its present end. Without
    // the deletion a second run would append a new PNG behind the old one, and viewers would go on
    // showing the old picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

//==============================================================================
/**
    The services the sidebar works with: a collections store in a temporary folder, the tag
    drawing, a product catalogue, the pack favourites (kept local: the pool takes no jobs, so no
    change goes to a service), an undo manager with a server queue for the moves, the recording
    helper, and a window to show the sidebar in.
*/
class FavouritesSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using svtagtest::makeTag;
        // A parent has to be there before its children, so Instruments goes in under the root
        // first and Kick and House follow beneath it.
        auto& tags = store.getTags();
        tags.addTag (makeTag (favInstruments, SpecialUuids::tagTreeRoot, "Instruments"), false);
        tags.addTag (makeTag (favKick, favInstruments, "Kick", juce::Colour (0xffdee350)), false);
        tags.addTag (makeTag (favHouse, favInstruments, "House", juce::Colour (0xfff883ff)), false);
        tags.enableSortOrders();

        // The undo thread and the server queue are given the same library as the store. A move
        // made through the undo manager is thus written to the database that storedPositions()
        // reads back.
        undoThread->setDatabase (&store.getLibrary());
        // The setup owns its disk queue through a unique_ptr, so it can only be moved into the
        // ServerQueue and is used up afterwards. Its database and its error logs go to the
        // fixture's own folder, apart from the store.
        ServerQueue::Setup setup;
        setup.api = &store.getApi();
        setup.localDatabase = &store.getLibrary();
        setup.diskQueue = std::make_unique<ServerDiskQueue> (&store.getLibrary(), folder / "server_queue.db",
                                                             nullptr, nullptr);
        setup.errorLogFolder = folder / "ServerQueueLogs";
        setup.timing.memoryQueueWaitMs = 50;
        setup.timing.disabledWaitMs = 60000;
        queue = std::make_unique<ServerQueue> (std::move (setup));

        pool.isShutdown = true;
        // An ASSERT here ends SetUp() before the catalogue and services are filled; GoogleTest
        // then skips the test body, so no test runs with half a context.
        ASSERT_TRUE (products.isOpen());

        // packB's label is escaped twice on purpose. Parsing the XML once turns it into
        // "<b>Harbour</b> &amp; Lane", and the card has to drop the tags and decode the entity to
        // show "Harbour & Lane". The other labels are plain, so a failure in the clean-up shows
        // with packB alone.
        for (const auto& [id, title, label] :
             {std::tuple<int, const char*, const char*>{packA, "Dusty Tape Drums", "Harbour Lane Audio"},
              {packB, "Glass Harmonics", "&lt;b&gt;Harbour&lt;/b&gt; &amp;amp; Lane"},
              {packC, "Low Orbit Bass", "Copperfield Sounds"}})
            products.storeProductRecord (*juce::parseXML ("<product><id>" + juce::String (id) +
                                                          "</id><title>" + title + "</title><label_name>" +
                                                          label + "</label_name></product>"));

        // The context receives plain addresses of fixture members and owns none of them. A view
        // built from it must be gone before TearDown() takes the queue away; the tests keep their
        // views as locals, which end with the test body.
        services.collections = &store.get();
        services.messageManager = &store.getBus();
        services.tagManager = &tags;
        services.tagLookAndFeel = &tagDrawing;
        services.productDatabase = &products;
        services.collectionsUtils = &utils;
        services.packFavourites = &packFavourites;
        services.undoManager = &undoManager;
        services.serverQueue = queue.get();
        services.sampleBrowser = &browser;

        // Collects the links posted on the store's bus as texts, in order. They arrive when
        // messages are delivered, so a test calls settle() before it looks at opened, above all
        // when it expects opened to be empty.
        links = std::make_unique<SimpleHandler<InternalLinkMessage>> (
            store.getBus(), [this] (const SvURL& url) { opened.push_back (url.toString (true)); });
    }

    void TearDown() override
    {
        // The order matters. The link handler goes first, so messages delivered next no longer
        // reach opened. The undo history is cleared while the queue and the database its actions
        // may need still exist, then the queue goes, and the undo thread lets go of the library
        // last, before the store is destroyed with the fixture.
        links.reset();
        svtest::deliverPendingMessages();
        undoManager.clearUndoHistory();
        queue.reset();
        undoThread->setDatabase (nullptr);
    }

    /** A collection with its row fields; the database of its items is made with its root row. */
    SvCollectionRow putCollection (const juce::String& name, int position, bool owned = true, int shared = 0)
    {
        // A default juce::Uuid is random, so collections with the same name stay distinct rows and
        // one test can put "Twin" twice.
        const juce::Uuid id;
        // putRow() takes no shared value, so the row is read back, given that field and updated.
        // The caller receives a second read from the store, not the edited copy, and so compares
        // with what is really stored.
        store.putRow (id, name, position, owned);
        auto row = *store.get().getCollectionRow (id);
        row.shared = shared;
        EXPECT_TRUE (store.get().updateCollectionRow (row));
        return *store.get().getCollectionRow (id);
    }

    /** Marks a pack as favourite, a second after the last one. */
    void markFavourite (int pack)
    {
        // The clock moves after the call: the first pack is marked at the initial nowMs, the
        // second 1000 ms later. Without the step two packs would carry equal times and "newest
        // first" would have nothing to go by.
        packFavourites.addFavourite (pack);
        nowMs += 1000;
    }

    // Several rounds, because a handler may itself post or trigger a message, such as a reload
    // that leads to a layout. A later round picks up what an earlier one caused. Waits that depend
    // on a thread or a timer use pumpMessagesUntil() instead.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            svtest::deliverPendingMessages();
    }

    /** The names of the list's collections in order. */
    static juce::StringArray namesOf (const FavouriteCollectionsView& view)
    {
        juce::StringArray names;

        for (const auto& row : view.getRows())
            names.add (row.name);

        return names;
    }

    // Reads the store and not the view, so a move that changed nothing but the view's own rows
    // would be noticed. Being keyed by id, the result does not depend on the order in which the
    // rows are returned.
    std::map<juce::Uuid, int> storedPositions()
    {
        std::map<juce::Uuid, int> positions;

        for (const auto& row : store.get().getAllCollectionRows())
            positions[row.id] = row.position;

        return positions;
    }

    /** The card the view shows for a collection, laid out as the list does. */
    CollectionView* cardFor (FavouriteCollectionsView& view, const juce::Uuid& id)
    {
        // The create row is list row 0, so the collection at index i is list row i + 1. JUCE
        // returns null for a row that is not laid out, so the view needs a size, and the row has
        // to be in sight, before this finds a card. An unknown id gives null too.
        for (int i = 0; i < view.getRows().size(); ++i)
            if (view.getRows().getReference (i).id == id)
                return dynamic_cast<CollectionView*> (view.getList().getComponentForRowNumber (i + 1));

        return nullptr;
    }

    // Members are built in this order and destroyed in reverse. The store comes first because the
    // tag drawing and the catalogue take references into it. The folder, the pool and nowMs come
    // before packFavourites, which is built from the first two and reads the third through its
    // lambda.
    svtest::CollectionsTestStore store;
    svtest::TempFolder folder;
    SvUndoManagerThread::Reference undoThread;
    std::unique_ptr<ServerQueue> queue;
    SvTagLookAndFeel tagDrawing{store.getTags(), store.getBus()};
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    ProductInformationDatabase products{api, store.getBus()};
    SvThreadPool pool{1};
    juce::int64 nowMs = 1766000000000;
    SvPackFavourites packFavourites{api, pool, folder / "favourite_packs_cache.xml",
                                    [this] { return nowMs; }};
    juce::UndoManager undoManager;
    RecordingCollectionsUtils utils;
    juce::Component browser;
    SystemContext services;
    std::unique_ptr<SimpleHandler<InternalLinkMessage>> links;
    std::vector<juce::String> opened;
};
} // namespace favsidebartest

using namespace favsidebartest;

//==============================================================================
TEST_F (FavouritesSidebarTest, TabsAndListsShareTheSidebarAsItsSizeAllows)
{
    FavouriteCollectionsAndPacksSidebar sidebar (AppServices{}, services);

    // The expected boxes follow from 10 free pixels on the left and 12 on the right. At width 300
    // the tabs share 278, which is 139 each; at 301 they share 279, split 139 and 140. At width 20
    // nothing is left and both widths stop at 0. The strip is 35 high or the whole height if that
    // is less, so at height 30 the lists keep the full width with height 0.
    const struct
    {
        const char* what;
        int width, height;
        juce::Rectangle<int> left, right, lists;
    } cases[] = {
        {"a usual sidebar", 300, 600, {10, 0, 139, 35}, {149, 0, 139, 35}, {0, 35, 300, 565}},
        {"an odd width: the right tab takes the extra pixel",
         301,
         600,
         {10, 0, 139, 35},
         {149, 0, 140, 35},
         {0, 35, 301, 565}},
        {"narrower than 23 pixels: no room for the tabs",
         20,
         600,
         {10, 0, 0, 35},
         {10, 0, 0, 35},
         {0, 35, 20, 565}},
        {"lower than 35 pixels: all tab strip",
         300,
         30,
         {10, 0, 139, 30},
         {149, 0, 139, 30},
         {0, 30, 300, 0}},
    };

    for (const auto& c : cases)
    {
        // One sidebar goes through the sizes in turn, so each case also shows that nothing is left
        // over from the previous layout, such as the zero widths of the narrow one.
        SCOPED_TRACE (c.what);
        sidebar.setSize (c.width, c.height);
        EXPECT_EQ (sidebar.getCollectionsTab().getBounds(), c.left);
        EXPECT_EQ (sidebar.getPacksTab().getBounds(), c.right);
        EXPECT_EQ (sidebar.getCollectionsView().getBounds(), c.lists);
        EXPECT_EQ (sidebar.getPacksView().getBounds(), c.lists);
    }

    EXPECT_EQ (sidebar.getTooltip(), "Create collections of favourite sounds and packs.");

    // The tabs' texts: the long ones where they fit, the short ones otherwise.
    sidebar.setSize (500, 600);
    // By the same sum each tab is 239 pixels wide at width 500 and 89 at width 200. The text is
    // chosen anew on a resize, as the same sidebar shows first the long and then the short one.
    EXPECT_EQ (sidebar.getCollectionsTab().getShownText(), "My Collections");
    EXPECT_EQ (sidebar.getPacksTab().getShownText(), "Favourite Packs");
    sidebar.setSize (200, 600);
    EXPECT_EQ (sidebar.getCollectionsTab().getShownText(), "Collections");
    EXPECT_EQ (sidebar.getPacksTab().getShownText(), "Packs");
}

TEST_F (FavouritesSidebarTest, MessagesAndTabClicksChooseTheShownList)
{
    FavouriteCollectionsAndPacksSidebar sidebar (AppServices{}, services);
    sidebar.setSize (300, 600);

    // Visibility and toggle states are checked together, since both have to follow the one choice:
    // exactly one list visible, and its tab alone lit.
    const auto expectShowing = [&] (bool packs)
    {
        EXPECT_EQ (sidebar.isShowingPacks(), packs);
        EXPECT_EQ (sidebar.getPacksView().isVisible(), packs);
        EXPECT_EQ (sidebar.getCollectionsView().isVisible(), !packs);
        EXPECT_EQ (sidebar.getPacksTab().getToggleState(), packs);
        EXPECT_EQ (sidebar.getCollectionsTab().getToggleState(), !packs);
    };

    // Checked before a message or click has come, so it pins the starting state: the collections.
    expectShowing (false);

    // Each step twice: a repeated message or click changes nothing.
    const struct
    {
        const char* what;
        std::function<void()> act;
        bool packs;
    } steps[] = {
        {"message 56",
         [&] { store.getBus().post<FavouriteCollectionsAndPacksSidebar::ShowFavouritePacks>(); }, true},
        {"message 57", [&] { store.getBus().post<FavouriteCollectionsAndPacksSidebar::ShowCollections>(); },
         false},
        {"the right tab", [&] { sidebar.getPacksTab().triggerClick(); }, true},
        {"the left tab", [&] { sidebar.getCollectionsTab().triggerClick(); }, false},
    };

    // The steps alternate between the lists, so the first round of each has to switch. The second
    // round catches a tab that merely toggles, which would flip back to the other list on a
    // repeated click.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        for (int repeat = 0; repeat < 2; ++repeat)
        {
            step.act();
            // Needed for the clicks as well as for the bus: juce::Button::triggerClick() posts a
            // message and returns before the click has happened.
            settle();
            expectShowing (step.packs);
        }
    }
}

//==============================================================================
TEST_F (FavouritesSidebarTest, CollectionsComeByPositionThenNameThenIdAfterTheCreateRow)
{
    {
        FavouriteCollectionsView empty (services);
        EXPECT_EQ (empty.getNumRows(), 1) << "only the create row";
        empty.setSize (300, 400);
        // With null as the existing component the view makes a new one and hands over ownership.
        // No ListBox takes it here, so the test deletes it.
        auto* first = empty.refreshComponentForRow (0, false, nullptr);
        EXPECT_NE (dynamic_cast<CreateNewCollectionButtonRow*> (first), nullptr);
        delete first;
    }

    // Put in neither name nor position order, so a list in order of insertion fails. By position
    // the rows group as 0, then 1, 1, then 2, then 3, 3; within position 1 the name puts "Alpha"
    // before "Zebra".
    putCollection ("Zebra", 1);
    putCollection ("Beats", 2);
    putCollection ("Alpha", 1);
    putCollection ("Second", 0);
    const auto twinA = putCollection ("Twin", 3);
    const auto twinB = putCollection ("Twin", 3);
    putCollection ("Gone", 0);
    // Marked as deleted by SQL before the view is built. With position 0 it would stand beside
    // "Second" at the top if the view did not leave such rows out; the row count of 7 is the six
    // others and the create row.
    store.execute ("UPDATE collection SET deleted = 1 WHERE name = 'Gone'");

    FavouriteCollectionsView view (services);
    // There is no settle() before this check: the view loads its rows in its constructor.
    EXPECT_EQ (namesOf (view), juce::StringArray ({"Second", "Alpha", "Zebra", "Beats", "Twin", "Twin"}));
    EXPECT_EQ (view.getNumRows(), 7);

    const auto& lastTwo = view.getRows();
    EXPECT_LT (lastTwo[4].id.toString(), lastTwo[5].id.toString())
        << "equal names by id, so the order repeats";
    // The ids are random, so either twin may come first. The pair is accepted both ways round, and
    // the check above pins that the smaller id leads.
    EXPECT_TRUE ((lastTwo[4].id == twinA.id && lastTwo[5].id == twinB.id) ||
                 (lastTwo[4].id == twinB.id && lastTwo[5].id == twinA.id));
}

TEST_F (FavouritesSidebarTest, ListRowsReuseCardsOfTheirKindAndReplaceTheOthers)
{
    const auto row = putCollection ("Drums", 0);
    FavouriteCollectionsView view (services);

    // The calls hand one component along, as a ListBox does. By JUCE's contract the model either
    // returns the component it was given or deletes it and returns another or null. A pointer
    // passed in must not be used again unless it came back, and the final null leaves nothing for
    // the test to delete.
    auto* create = view.refreshComponentForRow (0, false, nullptr);
    ASSERT_NE (dynamic_cast<CreateNewCollectionButtonRow*> (create), nullptr);
    EXPECT_EQ (view.refreshComponentForRow (0, true, create), create);

    auto* card = view.refreshComponentForRow (1, false, create); // the create row is replaced
    ASSERT_NE (dynamic_cast<CollectionView*> (card), nullptr);
    // The id shows that list row 1 stands for the first collection, one off from its index in
    // getRows().
    EXPECT_EQ (dynamic_cast<CollectionView*> (card)->getRow().id, row.id);
    EXPECT_EQ (view.refreshComponentForRow (1, true, card), card) << "updated in place";
    EXPECT_TRUE (dynamic_cast<CollectionView*> (card)->isSelected());

    auto* back = view.refreshComponentForRow (0, false, card);
    EXPECT_NE (dynamic_cast<CreateNewCollectionButtonRow*> (back), nullptr);
    EXPECT_EQ (view.refreshComponentForRow (2, false, back), nullptr) << "past the last collection";
}

TEST_F (FavouritesSidebarTest, StoreMessagesReloadAndOnlyTargetedOnesRemakeTheNamedCard)
{
    const auto drums = putCollection ("Drums", 0);
    const auto keys = putCollection ("Keys", 1);
    FavouriteCollectionsView view (services);
    view.setSize (300, 600);
    settle();

    // The title serves as a marker for the card's parts: a rebuild makes a new title, while a mere
    // update keeps the same object.
    const auto partsOf = [&] (const juce::Uuid& id)
    {
        auto* card = cardFor (view, id);
        return card != nullptr ? card->getTitle() : nullptr;
    };

    // The flag tells the two kinds of reload apart. Messages 48 and 49 are about content that the
    // row's fields may not reveal, such as a changed item count, so they force the named card to
    // be remade. The other four reload the rows and leave the parts of unchanged cards in place.
    const struct
    {
        const char* what;
        std::function<void()> post;
        bool remakesDrums;
    } cases[] = {
        {"48: a collection from the service",
         [&] { store.getBus().post<FavouriteCollectionsView::CollectionReceived> (drums); }, true},
        {"49: the items changed",
         [&] { store.getBus().post<SvCollections::CollectionItemsChanged> (drums.id); }, true},
        {"51: a deletion", [&] { store.getBus().post<SvCollections::CollectionDeleted> (drums.id); }, false},
        {"52: a follow", [&] { store.getBus().post<SvCollections::CollectionFollowed> (drums.id); }, false},
        {"53: an unfollow", [&] { store.getBus().post<SvCollections::CollectionUnfollowed> (drums.id); },
         false},
        {"54: a row change", [&] { store.getBus().post<SvCollections::CollectionRowChanged> (drums); },
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // SafePointers, because a rebuild deletes the old title and the new one may get the same
        // address. A deleted title reads as null here and so differs from the new one in either
        // case, where a raw pointer could compare equal by chance.
        const juce::Component::SafePointer<juce::Component> drumsBefore (partsOf (drums.id)),
            keysBefore (partsOf (keys.id));
        ASSERT_NE (drumsBefore, nullptr);

        // A row written behind the view's back (no message of its own) shows only through the
        // message's reload.
        SvCollectionRow added;
        // Position 5 puts the added row behind Drums at 0 and Keys at 1, so both keep their list
        // rows and a changed title can only come from a rebuild.
        added.id = juce::Uuid();
        store.putRow (added.id, "Added " + juce::String (c.what).substring (0, 2), 5);
        settle();
        EXPECT_EQ (view.indexOfRow (added), -1);
        c.post();
        settle();
        EXPECT_NE (view.indexOfRow (added), -1);

        EXPECT_EQ (partsOf (drums.id) != drumsBefore.getComponent(), c.remakesDrums);
        EXPECT_EQ (partsOf (keys.id), keysBefore.getComponent()) << "another card stays as it was";
        // The forced id must be dropped once its reload is done; otherwise later reloads for other
        // reasons would go on remaking this card.
        EXPECT_TRUE (view.getForceRefreshId().isNull());
        // toString() gives 32 hex digits without dashes, which is just what the SQL blob literal
        // x'...' takes. The view keeps its copy of the deleted row until the next case's message
        // reloads it.
        store.execute ("DELETE FROM collection WHERE id = x'" + added.id.toString() + "'");
    }
}

TEST_F (FavouritesSidebarTest, ANewCollectionIsSelectedAndOpened)
{
    putCollection ("Drums", 1);
    FavouriteCollectionsView view (services);
    view.setSize (300, 600);
    settle();

    // The create row asks the helper; the new collection then arrives first, with message 50.
    auto* create = dynamic_cast<CreateNewCollectionButtonRow*> (view.getList().getComponentForRowNumber (0));
    ASSERT_NE (create, nullptr);
    create->triggerClick();
    settle();
    // The recording helper creates nothing, so at this point there is one request and still no new
    // row in the list.
    EXPECT_EQ (utils.calls, std::vector<juce::String> ({"create"}));

    // The row has to be stored before the message is posted, since the view finds the collection
    // by reading the store again. Position 0 places it ahead of Drums at 1, so it becomes list row
    // 1, right below the create row, and that row must be the selected one.
    const auto created = putCollection ("New collection", 0);
    store.getBus().post<SvCollections::CollectionCreated> (created.id);
    settle();

    EXPECT_EQ (namesOf (view), juce::StringArray ({"New collection", "Drums"}));
    EXPECT_EQ (view.getList().getSelectedRow(), 1);
    EXPECT_EQ (opened, std::vector<juce::String> ({"sonivault://collection/" + created.id.toDashedString()}));
}

TEST_F (FavouritesSidebarTest, TheCreateRowsPictureAndText)
{
    // The picture starts at 20, 15 and measures at most 75 by 75; the text starts 9 pixels after
    // the picture's right edge, so 20 + 75 + 9 = 104. At 50 by 20 the width shrinks to 30 and the
    // height to 0, the text moves to 20 + 30 + 9 = 59, and its size stops at 0 instead of going
    // negative.
    EXPECT_EQ (CreateNewCollectionButtonRow::getPictureArea (300, 100),
               juce::Rectangle<int> (20, 15, 75, 75));
    EXPECT_EQ (CreateNewCollectionButtonRow::getTextArea (300, 100), juce::Rectangle<int> (104, 15, 196, 79));
    EXPECT_EQ (CreateNewCollectionButtonRow::getPictureArea (50, 20), juce::Rectangle<int> (20, 15, 30, 0));
    EXPECT_EQ (CreateNewCollectionButtonRow::getTextArea (50, 20), juce::Rectangle<int> (59, 15, 0, 0));
}

//==============================================================================
TEST_F (FavouritesSidebarTest, ADraggedCardMovesByOneUpdatePerChangedPosition)
{
    // Positions with a gap, so that a move also renumbers rows it does not shift.
    const auto a = putCollection ("A", 0);
    const auto b = putCollection ("B", 1);
    const auto c = putCollection ("C", 2);
    const auto d = putCollection ("D", 7);
    FavouriteCollectionsView view (services);
    view.setSize (300, 600);
    settle();

    // The third card dropped on the upper half of the first: it becomes the first.
    auto* first = cardFor (view, a.id);
    auto* third = cardFor (view, c.id);
    ASSERT_TRUE (first != nullptr && third != nullptr);
    // A new transaction, so the count below covers this one drop and nothing before it.
    undoManager.beginNewTransaction();
    // Height 20 lies in the upper half of the card. With target index 0 and dragged index 2 that
    // gives drop index 0, the place above the first card.
    const juce::DragAndDropTarget::SourceDetails drag (CollectionView::dragDescription, third, {150, 20});
    first->itemDragEnter (drag);
    EXPECT_TRUE (first->isInsertAbove());
    EXPECT_FALSE (first->isInsertBelow());
    first->itemDropped (drag);
    EXPECT_FALSE (first->isInsertAbove());

    EXPECT_EQ (namesOf (view), juce::StringArray ({"C", "A", "B", "D"}));
    // Rows are numbered afresh from 0 in their new order. D stays last, yet goes from 7 to 3
    // because the gap is closed; that is the fourth action, beside those for C, A and B.
    EXPECT_EQ (storedPositions(), (std::map<juce::Uuid, int>{{c.id, 0}, {a.id, 1}, {b.id, 2}, {d.id, 3}}));
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 4) << "every row moved or was renumbered";

    // A move to where the card already is renumbers nothing; an index past the end is the last.
    undoManager.beginNewTransaction();
    // A already stands at index 1 with position 1, and the others match their indices too after
    // the first move, so there is no change to record and the transaction stays empty.
    view.moveRow (view.getRows()[1], 1);
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);
    // Index 99 is brought down to 3, the last place. C goes from 0 to 3 and A, B and D each move
    // up by one, so again four positions change and four actions are recorded.
    view.moveRow (view.getRows()[0], 99);
    EXPECT_EQ (namesOf (view), juce::StringArray ({"A", "B", "D", "C"}));
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 4);
    settle();

    // The changes reach the store's own order, and a change of position alone leaves the cards.
    const juce::Component::SafePointer<juce::Component> title (cardFor (view, c.id)->getTitle());
    view.reload();
    EXPECT_EQ (namesOf (view), juce::StringArray ({"A", "B", "D", "C"}));
    EXPECT_EQ (cardFor (view, c.id)->getTitle(), title.getComponent());
}

// The index counts places in the list after the dragged card has been taken out. Coming from
// below, the target keeps its index: the upper half gives target, the lower half target + 1.
// Coming from above, or from the target itself, the removal shifts it: the upper half gives target
// - 1, the lower half target. So dragging 1 onto the upper half of 3 gives 2, and with target 0
// the result can be -1.
TEST (CollectionViewDropIndex, TheTargetIndexFollowsTheDraggedCardAndTheHalf)
{
    const struct
    {
        const char* what;
        int target, dragged, y;
        int expected;
    } cases[] = {
        {"from below onto the upper half: above the target", 0, 2, 20, 0},
        {"from below onto the lower half: below the target", 0, 2, 80, 1},
        {"from above onto the upper half: where the dragged card was", 3, 1, 20, 2},
        {"from above onto the lower half: the target's place", 3, 1, 80, 3},
        {"onto itself, upper half", 2, 2, 20, 1},
        {"onto itself, lower half", 2, 2, 80, 2},
        {"exactly half way counts as the upper half", 1, 3, 50, 1},
        {"a source that is no card counts as index 0", 0, 0, 20, -1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (CollectionView::getDropIndex (c.target, c.dragged, c.y, 100), c.expected) << c.what;
}

TEST_F (FavouritesSidebarTest, DropBarsShowOnlyWhereTheCardWouldMove)
{
    putCollection ("A", 0);
    putCollection ("B", 1);
    putCollection ("C", 2);
    FavouriteCollectionsView view (services);
    view.setSize (300, 600);
    settle();

    // Looks the card up anew on each call, by index in the view's rows; list row numbers are one
    // higher.
    const auto card = [&] (int index) { return cardFor (view, view.getRows()[index].id); };

    // A bar shows when the drop index differs from the card's present index. Dragging 1 to the
    // lower half of 0 gives index 1, where the card already is, so no bar appears. Dragging 0 to
    // the lower half of 2 gives 2, so the bottom bar does.
    const struct
    {
        const char* what;
        int target, dragged, y;
        bool above, below;
    } cases[] = {
        {"upward onto the lower half of a higher card: the bottom bar", 0, 2, 80, false, true},
        {"upward onto the upper half: the top bar", 0, 2, 20, true, false},
        {"over the card itself: none", 1, 1, 20, false, false},
        {"just below the card above, where it would stay: none", 0, 1, 80, false, false},
        {"downward onto the lower half: the bottom bar", 2, 0, 80, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* target = card (c.target);
        const juce::DragAndDropTarget::SourceDetails drag (CollectionView::dragDescription, card (c.dragged),
                                                           {150, c.y});
        ASSERT_TRUE (target->isInterestedInDragSource (drag));
        target->itemDragEnter (drag);
        EXPECT_EQ (target->isInsertAbove(), c.above);
        EXPECT_EQ (target->isInsertBelow(), c.below);
        // Leaving clears both bars. Without that a bar would stay on a card the mouse has left,
        // and the next case would start from a stale state.
        target->itemDragExit (drag);
        EXPECT_FALSE (target->isInsertAbove() || target->isInsertBelow());
    }

    // Dropping a card on itself changes nothing.
    undoManager.beginNewTransaction();
    // Height 80 is the lower half, which for a card over itself gives its own index, 1. The move
    // then has no position to change and the transaction stays empty.
    const juce::DragAndDropTarget::SourceDetails onItself (CollectionView::dragDescription, card (1),
                                                           {150, 80});
    card (1)->itemDropped (onItself);
    EXPECT_EQ (namesOf (view), juce::StringArray ({"A", "B", "C"}));
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);
}

TEST_F (FavouritesSidebarTest, SamplesDroppedOnACardAreAddedAndTintItWhileOver)
{
    const auto drums = putCollection ("Drums", 0);
    FavouriteCollectionsView view (services);
    view.setSize (300, 600);
    settle();
    auto* card = cardFor (view, drums.id);
    ASSERT_NE (card, nullptr);

    // A plain component stands for the list of results. What the card goes by is the drag's
    // description, not the kind of component it comes from, as the second description from the
    // same source is refused.
    juce::Component results;
    const juce::DragAndDropTarget::SourceDetails samples (CollectionView::itemsDragDescription, &results,
                                                          {150, 50});
    const juce::DragAndDropTarget::SourceDetails other ("somethingElse", &results, {150, 50});
    EXPECT_TRUE (card->isInterestedInDragSource (samples));
    EXPECT_FALSE (card->isInterestedInDragSource (other));

    // The pixel at 60, 8 lies above the cover and the texts, which start at 15, so it shows the
    // card's background and nothing drawn over it.
    const auto colourAt = [card]
    { return card->createComponentSnapshot (card->getLocalBounds()).getPixelAt (60, 8); };
    const auto plain = colourAt();
    card->itemDragEnter (samples);
    EXPECT_TRUE (card->isDragOver());
    EXPECT_EQ (colourAt(), CollectionView::getDragOverColour (plain));
    card->itemDragExit (samples);
    EXPECT_EQ (colourAt(), plain);

    // The drag enters again because the exit above ended it. The drop has to clear the drag-over
    // state by itself, since no exit follows it.
    card->itemDragEnter (samples);
    card->itemDropped (samples);
    EXPECT_FALSE (card->isDragOver());
    EXPECT_EQ (utils.calls, std::vector<juce::String> ({"addSelection Drums remember"}));

    // The tint: 0.2 towards black for a bright card, towards white for a dark one.
    const auto bright = juce::Colour (0xffe0e0e0), dark = juce::Colour (0xff191c1f);
    EXPECT_LT (CollectionView::getDragOverColour (bright).getBrightness(), bright.getBrightness());
    EXPECT_EQ (CollectionView::getDragOverColour (bright),
               bright.overlaidWith (juce::Colours::black.withAlpha (0.2f)));
    EXPECT_EQ (CollectionView::getDragOverColour (dark),
               dark.overlaidWith (juce::Colours::white.withAlpha (0.2f)));
}

//==============================================================================
TEST (CollectionViewRebuild, OnlyShownFieldsOrATargetedReloadRemakeTheParts)
{
    // The starting row has each shown field filled, so a case changes one value into another and
    // the comparison cannot pass merely because both sides are empty.
    SvCollectionRow shown;
    shown.id = juce::Uuid();
    shown.name = "Drums";
    shown.description = "Kicks";
    shown.imageUrl.set ("cover.jpg");
    shown.tags = {favKick};

    // The rule is that a rebuild follows from a difference in something the card draws or from a
    // forced id equal to the row's id. Position, ownership and version are not drawn, so a reorder
    // or a sync that touches those alone keeps the parts. A field newly shown on the card needs a
    // case here.
    const struct
    {
        const char* what;
        std::function<void (SvCollectionRow&)> change;
        bool forced, rebuilds;
    } cases[] = {
        {"nothing", [] (SvCollectionRow&) {}, false, false},
        {"the id", [] (SvCollectionRow& r) { r.id = juce::Uuid(); }, false, true},
        {"the name", [] (SvCollectionRow& r) { r.name = "Snares"; }, false, true},
        {"the description", [] (SvCollectionRow& r) { r.description = "Snares"; }, false, true},
        {"the cover", [] (SvCollectionRow& r) { r.imageUrl.set ("other.jpg"); }, false, true},
        {"the tags", [] (SvCollectionRow& r) { r.tags.push_back (favHouse); }, false, true},
        {"the visibility", [] (SvCollectionRow& r) { r.shared = 1; }, false, true},
        {"only the position", [] (SvCollectionRow& r) { r.position = 4; }, false, false},
        {"only owned and the version",
         [] (SvCollectionRow& r)
         {
             r.owned = true;
             r.versionNumber = 9;
         },
         false, false},
        {"nothing, in a targeted reload of the row", [] (SvCollectionRow&) {}, true, true},
    };

    for (const auto& c : cases)
    {
        auto next = shown;
        c.change (next);
        // The null id means that the reload names no row.
        const auto forced = c.forced ? shown.id : juce::Uuid::null();
        EXPECT_EQ (CollectionView::needsRebuild (shown, next, forced), c.rebuilds) << c.what;
    }

    // A new random id stands for some other row: forcing applies to the named collection and must
    // not remake its neighbours.
    EXPECT_FALSE (CollectionView::needsRebuild (shown, shown, juce::Uuid())) << "a reload of another row";
}

TEST_F (FavouritesSidebarTest, TheCardsPartsTheirBoxesAndTheCount)
{
    auto row = putCollection ("Night Drums", 0);
    // Surrounding spaces, tags and an entity together, to pin that the card trims the text, strips
    // the markup and decodes what remains.
    row.description = "  <p>Dark <b>kicks</b> &amp; snares</p> ";
    row.tags = {favKick};
    ASSERT_TRUE (store.get().updateCollectionRow (row));
    row = *store.get().getCollectionRow (row.id);
    FavouriteCollectionsView owner (services);

    {
        // The lease has its own block so that it is given back before the card is built and reads
        // the count from the same database.
        SvCollections::CollectionDatabaseLease lease (store.get(), row.id);
        ASSERT_NE (lease.getDatabase(), nullptr);
        CloudItemData folderRow;
        folderRow.uuid = juce::Uuid();
        folderRow.isDirectory = true;
        folderRow.name = "Drums";
        ASSERT_TRUE (lease.getDatabase()->updateOrAddCloudItemFromServer (folderRow, true));
    }

    // Built directly and not through the list, so its size is set by hand and no list layout
    // interferes with the boxes. The view is still needed as the owner.
    CollectionView card (owner, services, row, false);
    card.setSize (300, 100);
    ASSERT_NE (card.getTitle(), nullptr);
    EXPECT_EQ (card.getTitle()->getText(), "Night Drums");
    EXPECT_EQ (card.getDescription()->getText(), "Dark kicks & snares");
    ASSERT_NE (card.getCount(), nullptr);
    // The root row is not an item: two rows less one gives 1. The wording has no singular form.
    EXPECT_EQ (card.getCount()->getText(), "1 items") << "two rows: the root and one item";
    ASSERT_NE (card.getFirstTag(), nullptr);
    EXPECT_EQ (card.getFirstTag()->getTag(), favKick);

    // The text column begins at 104 and runs to the card's right edge, 300 - 104 = 196 wide. The
    // title takes all of it, whereas the bottom strip leaves 20 free and uses 176.
    EXPECT_EQ (card.getCover()->getBounds(), juce::Rectangle<int> (20, 15, 75, 75));
    EXPECT_EQ (card.getTitle()->getBounds(), juce::Rectangle<int> (104, 15, 196, 15));
    EXPECT_EQ (card.getDescription()->getBounds(), juce::Rectangle<int> (104, 32, 175, 41));

    // The bottom strip: the tag at the right end of the usable 176 pixels, the count before it.
    const auto tagBox = card.getFirstTag()->getBounds();
    const auto countBox = card.getCount()->getBounds();
    EXPECT_EQ (tagBox.getY(), 74);
    EXPECT_EQ (tagBox.getHeight(), 20);
    EXPECT_EQ (tagBox.getRight(), 104 + 176);
    // The tag gets the width it asks for, up to the whole strip. A very long tag name would take
    // all 176 pixels and leave the count a width of 0.
    EXPECT_EQ (tagBox.getWidth(), juce::jmin (card.getFirstTag()->getPreferredWidth(), 176));
    EXPECT_GT (tagBox.getWidth(), 0);
    EXPECT_EQ (countBox, juce::Rectangle<int> (104, 74, 176 - tagBox.getWidth(), 20));

    // Without tags the count takes the whole usable width; a selection reaches every text.
    auto untagged = row;
    untagged.tags.clear();
    // The tags differ from the shown row, so this rebuilds the parts. The getters have to be
    // called again afterwards, and a part pointer kept from before must not be used.
    card.setRow (untagged, true);
    EXPECT_EQ (card.getFirstTag(), nullptr);
    EXPECT_EQ (card.getCount()->getBounds(), juce::Rectangle<int> (104, 74, 176, 20));
    EXPECT_TRUE (card.getTitle()->isSelected() && card.getDescription()->isSelected() &&
                 card.getCount()->isSelected());
    EXPECT_EQ (card.getTitle()->getTextColour(), SvColours::collectionsSidebarSelectedItemHeadingText);
    EXPECT_EQ (card.getDescription()->getTextColour(), SvColours::collectionsSidebarSelectedItemText);

    // A fresh collection holds only its root; one whose database cannot be opened shows no count.
    const auto empty = putCollection ("Empty", 1);
    const auto broken = putCollection ("Broken", 2);
    // A folder at the place of the database file makes opening it fail. It has to be made before
    // anything opens this collection's items, because a folder cannot be created where a file
    // already stands.
    ASSERT_TRUE (getCollectionDatabaseFile (broken.id).createDirectory().wasOk());
    CollectionView emptyCard (owner, services, empty, false);
    ASSERT_NE (emptyCard.getCount(), nullptr);
    EXPECT_EQ (emptyCard.getCount()->getText(), "0 items");
    CollectionView brokenCard (owner, services, broken, false);
    // A database that cannot be read gives no count at all, which keeps it apart from a collection
    // that is really empty and says "0 items".
    EXPECT_EQ (brokenCard.getCount(), nullptr);
    EXPECT_NE (brokenCard.getTitle(), nullptr) << "the rest of the card still shows";
}

TEST (CollectionTextView, ALongTextIsCutOnItsThirdLine)
{
    const juce::Font font (13.0f);
    const auto width = 175;
    const juce::String shortText ("Dark kicks");
    // A text that fits comes back unchanged, without dots.
    EXPECT_EQ (TextView::cutToLines (shortText, font, juce::Justification::topLeft, width), shortText);

    juce::String longText;

    for (int i = 0; i < 40; ++i)
        longText << "word" << i << " ";

    // The result is the start of the text plus three dots, so without the last 3 characters it
    // must be a prefix of the original.
    const auto cut = TextView::cutToLines (longText, font, juce::Justification::topLeft, width);
    ASSERT_TRUE (cut.endsWith ("..."));
    EXPECT_TRUE (longText.startsWith (cut.dropLastCharacters (3)));

    // It is cut 4 characters before where the fourth line started.
    juce::AttributedString attributed;
    // The expected length is worked out by a layout of the test's own with the same font, width
    // and word wrap; other settings would break the lines elsewhere. More than three lines are
    // required, as getLine (3), the fourth, is read next.
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (longText, font, juce::Colours::white);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float)width);
    ASSERT_GT (layout.getNumLines(), 3);
    // If the fourth line began at character 60, the first 56 would be kept and 3 dots added,
    // giving a length of 59. Cutting a little before the line's end makes room for the dots on the
    // third line.
    EXPECT_EQ (cut.length(), layout.getLine (3).stringRange.getStart() - 4 + 3);

    // The text area leaves 20 pixels free on the right.
    EXPECT_EQ (TextView::getTextArea (175, 41), juce::Rectangle<int> (0, 0, 155, 41));
    // An area narrower than the free strip ends at width 0, not at a negative one.
    EXPECT_EQ (TextView::getTextArea (10, 41), juce::Rectangle<int> (0, 0, 0, 41));
}

TEST (CollectionViewMenu, EntriesFollowTheKindOfCollection)
{
    const auto make = [] (bool owned, int shared, bool favouritesList)
    {
        SvCollectionRow row;
        row.id = juce::Uuid();
        row.owned = owned;
        row.shared = shared;
        row.userFavouritesList = favouritesList;
        return row;
    };

    using Texts = std::vector<juce::String>;
    // Ownership decides between the editing entries and "Remove"; the favourites list has neither.
    // The switch between public and private appears for an own list with shared 0 or 1, but not
    // with 2, and "Copy share link" appears wherever shared is not 0. The order counts too, as the
    // whole vector is compared.
    const struct
    {
        const char* what;
        SvCollectionRow row;
        Texts texts;
    } cases[] = {
        {"followed, private", make (false, 0, false), {"Open", "", "Remove", ""}},
        {"followed, public", make (false, 1, false), {"Open", "", "Remove", "", "Copy share link"}},
        {"own, private",
         make (true, 0, false),
         {"Open", "", "Edit...", "Edit image...", "Delete", "", "Make public"}},
        {"own, public",
         make (true, 1, false),
         {"Open", "", "Edit...", "Edit image...", "Delete", "", "Make private", "Copy share link"}},
        {"own, curated",
         make (true, 2, false),
         {"Open", "", "Edit...", "Edit image...", "Delete", "", "Copy share link"}},
        {"the favourites list", make (true, 0, true), {"Open", "", ""}},
        {"the favourites list, shared", make (true, 1, true), {"Open", "", "", "Copy share link"}},
    };

    for (const auto& c : cases)
    {
        Texts texts;

        for (const auto& entry : CollectionView::getMenuEntries (c.row))
            texts.push_back (entry.text);

        EXPECT_EQ (texts, c.texts) << c.what;
    }
}

TEST_F (FavouritesSidebarTest, MenuEntriesAndDoubleClicksReachTheHelper)
{
    const auto own = putCollection ("Mine", 0, true, 1);
    const auto followed = putCollection ("Theirs", 1, false, 1);
    FavouriteCollectionsView owner (services);
    // One own and one followed collection, both public, so the differences below come from
    // ownership alone.
    CollectionView ownCard (owner, services, own, false), followedCard (owner, services, followed, false);
    ownCard.setSize (300, 100);
    followedCard.setSize (300, 100);

    const auto ownId = own.id.toString(), followedId = followed.id.toString();
    // Entry texts mapped to the call each has to cause. An entry that is not listed here makes
    // at() throw, so a new menu entry fails the test until its effect is added.
    const std::map<juce::String, juce::String> expected{
        {"Open", "open"},
        {"Edit...", "edit " + ownId + " 0"},
        {"Edit image...", "edit " + ownId + " 3"},
        {"Delete", "delete " + ownId},
        {"Make private", "toggleShared " + ownId},
        {"Copy share link", "copyLink " + ownId},
    };

    const auto menu = ownCard.createMenu();
    EXPECT_EQ (menuTexts (menu), (std::vector<juce::String>{"Open", "-", "Edit...", "Edit image...", "Delete",
                                                            "-", "Make private", "Copy share link"}));

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            continue;

        SCOPED_TRACE (item.text);
        // Both records are emptied for each entry, so the comparison shows the effect of that one
        // action and nothing left from the one before.
        utils.calls.clear();
        opened.clear();
        ASSERT_TRUE (item.action != nullptr);
        item.action();
        settle();

        if (item.text == "Open")
            EXPECT_EQ (opened,
                       std::vector<juce::String> ({"sonivault://collection/" + own.id.toDashedString()}));
        else
            EXPECT_EQ (utils.calls, std::vector<juce::String> ({expected.at (item.text)}));
    }

    utils.calls.clear();
    // Kept in a variable because the iterator refers to the menu and does not copy it; a temporary
    // would be gone before the loop body runs.
    const auto followedMenu = followedCard.createMenu();

    for (juce::PopupMenu::MenuItemIterator it (followedMenu); it.next();)
        if (it.getItem().text == "Remove")
            it.getItem().action();

    EXPECT_EQ (utils.calls, std::vector<juce::String> ({"unfollow " + followedId}));

    // Double clicks on the cover and the title of an own collection open the edit dialog.
    utils.calls.clear();
    // Five double clicks and two expected calls: the description of an own collection and both
    // parts of a followed one must do nothing.
    ownCard.getCover()->mouseDoubleClick (pressOn (*ownCard.getCover()));
    ownCard.getTitle()->mouseDoubleClick (pressOn (*ownCard.getTitle()));
    ownCard.getDescription()->mouseDoubleClick (pressOn (*ownCard.getDescription()));
    followedCard.getCover()->mouseDoubleClick (pressOn (*followedCard.getCover()));
    followedCard.getTitle()->mouseDoubleClick (pressOn (*followedCard.getTitle()));
    EXPECT_EQ (utils.calls, std::vector<juce::String> ({"edit " + ownId + " 3", "edit " + ownId + " 0"}));
}

TEST_F (FavouritesSidebarTest, APressAndReleaseOpensTheCollectionButADragDoesNot)
{
    const auto own = putCollection ("Mine", 0);
    FavouriteCollectionsView owner (services);
    CollectionView card (owner, services, own, false);
    card.setSize (300, 100);
    const auto address = "sonivault://collection/" + own.id.toDashedString();

    // On a part of the card as on the card itself.
    for (juce::Component* target : {(juce::Component*)&card, (juce::Component*)card.getTitle()})
    {
        SCOPED_TRACE (target == &card ? "the card" : "its title");
        opened.clear();
        target->mouseDown (pressOn (*target));
        target->mouseDrag (dragOn (*target));
        // The release carries the dragged flag, which tells it from the release of a click.
        // Opening happens on mouseUp and not on mouseDown, since at the press it is not yet known
        // whether a drag will follow.
        target->mouseUp (dragOn (*target));
        settle();
        EXPECT_TRUE (opened.empty()) << "the release only ends the drag";

        target->mouseDown (pressOn (*target));
        target->mouseUp (pressOn (*target));
        settle();
        EXPECT_EQ (opened, std::vector<juce::String> ({address}));
    }

    // The release of a right click belongs to the menu: it opens no page.
    opened.clear();
    // The release alone is sent, with the right button's modifier, so the outcome depends on the
    // button check in mouseUp.
    card.mouseUp (pressOn (card, true));
    settle();
    EXPECT_TRUE (opened.empty());
}

//==============================================================================
TEST_F (FavouritesSidebarTest, PacksComeNewestFirstAndARemovedOneGoes)
{
    FavouritePacksView view (services);
    view.setSize (300, 500);
    settle();
    EXPECT_EQ (view.getNumRows(), 0) << "empty until the service's first notice";

    // Marked in this order, a second apart: the newest first.
    for (const auto pack : {packA, packC, packB})
    {
        markFavourite (pack);
        // The list follows the favourites by notices that arrive later, so each mark is awaited
        // before the next. The row count is checked first because front() on an empty vector is
        // not allowed.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return view.getNumRows() > 0 && view.getPackIds().front() == pack; }));
    }

    EXPECT_EQ (view.getPackIds(), (std::vector<int>{packB, packC, packA}));
    EXPECT_EQ (view.getPackIds(), packFavourites.getFavouritePackIds());

    // This list has no create row, so the list row number is the pack's index: row 1 is packC.
    auto* card = dynamic_cast<FavPackView*> (view.getList().getComponentForRowNumber (1));
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getPackId(), packC);
    EXPECT_EQ (card->getTitle()->getText(), "Low Orbit Bass");

    // The remove control shows while the mouse is over the card, and its press opens nothing.
    EXPECT_FALSE (card->getRemoveButton()->isVisible());
    card->setHovered (true);
    EXPECT_TRUE (card->getRemoveButton()->isVisible());
    // The remove control lies on a card that opens its page on a press, so it has to keep the
    // press to itself. The settle() below gives a wrongly posted link the time to arrive before
    // opened is checked.
    card->getRemoveButton()->mouseDown (pressOn (*card->getRemoveButton()));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return view.getNumRows() == 2; }));
    settle();
    EXPECT_TRUE (opened.empty());
    EXPECT_EQ (view.getPackIds(), (std::vector<int>{packB, packA}));
    EXPECT_FALSE (packFavourites.isFavourite (packC));

    // A reused card shows the pack of its new row.
    auto* reused = dynamic_cast<FavPackView*> (view.getList().getComponentForRowNumber (1));
    ASSERT_NE (reused, nullptr);
    EXPECT_EQ (reused->getPackId(), packA);
    EXPECT_EQ (reused->getTitle()->getText(), "Dusty Tape Drums");
    EXPECT_EQ (view.refreshComponentForRow (2, false, nullptr), nullptr);
}

TEST_F (FavouritesSidebarTest, APackCardsBoxesClicksAndMenu)
{
    juce::Component list;
    list.setSize (300, 400);
    // The card is built for packB without the view around it; a plain component takes the place of
    // the list as its parent.
    FavPackView card (services, list, packB, false);
    list.addAndMakeVisible (card);
    card.setBounds (0, 0, 300, 100);

    EXPECT_EQ (card.getTitle()->getText(), "Glass Harmonics");
    EXPECT_EQ (card.getLabel()->getText(), "Harbour & Lane") << "the label without its markup";
    EXPECT_EQ (card.getCover()->getBounds(), juce::Rectangle<int> (20, 15, 75, 75));
    // The title ends at 104 + 151 = 255, short of the remove control, which begins at 261. The
    // text therefore does not run beneath the control when it appears.
    EXPECT_EQ (card.getTitle()->getBounds(), juce::Rectangle<int> (104, 15, 151, 15));
    EXPECT_EQ (card.getLabel()->getBounds(), juce::Rectangle<int> (104, 38, 130, 51));
    card.setHovered (true);
    EXPECT_EQ (card.getRemoveButton()->getBounds(), juce::Rectangle<int> (261, 13, 18, 17));
    card.setHovered (false);
    EXPECT_FALSE (card.getRemoveButton()->isVisible());

    // A narrow card: a smaller cover, no text column, a remove control without width.
    card.setBounds (0, 0, 90, 100);
    // The cover shrinks to what is left after its 20 pixels on the left, 90 - 20 = 70, while the
    // widths of the title and the remove control stop at 0.
    EXPECT_EQ (card.getCover()->getWidth(), 70);
    EXPECT_EQ (card.getTitle()->getWidth(), 0);
    EXPECT_EQ (card.getRemoveButton()->getWidth(), 0);
    card.setBounds (0, 0, 300, 100);

    // A left press anywhere on the card opens the pack's page; a double click does nothing more.
    const auto address = "sonivault://product/" + juce::String (packB);

    for (juce::Component* target :
         {(juce::Component*)&card, (juce::Component*)card.getTitle(), (juce::Component*)card.getLabel()})
    {
        opened.clear();
        // Unlike a collection card, which waits for the release, a pack card opens on the press.
        // The double click that follows must not post a second link, so exactly one is expected.
        target->mouseDown (pressOn (*target));
        target->mouseDoubleClick (pressOn (*target));
        settle();
        EXPECT_EQ (opened, std::vector<juce::String> ({address}));
    }

    // The selection reaches the texts; the same pack again rebuilds nothing.
    const juce::Component::SafePointer<juce::Component> title (card.getTitle());
    // The pack is the same and the selection is new, so the texts are updated in place; the
    // SafePointer would read null had the title been rebuilt.
    card.setPack (packB, true);
    EXPECT_EQ (card.getTitle(), title.getComponent());
    EXPECT_TRUE (card.getTitle()->isSelected() && card.getLabel()->isSelected());
    // Another pack does rebuild the texts, and the new ones have to take over the selected state.
    card.setPack (packA, true);
    EXPECT_EQ (card.getTitle()->getText(), "Dusty Tape Drums");
    EXPECT_TRUE (card.getTitle()->isSelected());

    // The menu: exactly two entries, without separator.
    markFavourite (packA);
    const auto menu = card.createMenu();
    EXPECT_EQ (menuTexts (menu), (std::vector<juce::String>{"Show content", "Remove From Favourites"}));
    opened.clear();

    // Both actions run in turn: the first posts the page's link, the second removes the pack.
    // Calling each action unchecked relies on the menu having no separator, which was checked just
    // above.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        it.getItem().action();

    settle();
    EXPECT_EQ (opened, std::vector<juce::String> ({"sonivault://product/" + juce::String (packA)}));
    EXPECT_FALSE (packFavourites.isFavourite (packA));
}

//==============================================================================
TEST_F (FavouritesSidebarTest, ListsFollowTheScrollBarStyleOptionAndNoOther)
{
    // Set before the sidebar is built, because the first checks are about the style the lists take
    // on while being built.
    const svtest::ScopedAppOption style (SettingsKeys::scrollbar_style, 0);
    const auto thicknessOf = [] (juce::ListBox& list) { return list.getViewport()->getScrollBarThickness(); };

    FavouriteCollectionsAndPacksSidebar sidebar (AppServices{}, services);
    auto& collections = sidebar.getCollectionsView().getList();
    auto& packs = sidebar.getPacksView().getList();
    EXPECT_EQ (thicknessOf (collections), SvScrollbarStyle::getThickness (0)) << "applied when built";
    EXPECT_EQ (thicknessOf (packs), SvScrollbarStyle::getThickness (0));

    // Another option changes nothing, even when the lists' style was changed behind their backs.
    collections.getViewport()->setScrollBarThickness (3);
    packs.getViewport()->setScrollBarThickness (3);
    const svtest::ScopedAppOption other (SettingsKeys::show_unused_tags, true);
    settle();
    EXPECT_EQ (thicknessOf (collections), 3);
    EXPECT_EQ (thicknessOf (packs), 3);

    // The lists learn of the change through a message, hence the wait on the first of them. The
    // second is then checked at once and must have followed the same change.
    zel::getAppOptions()->setValue (SettingsKeys::scrollbar_style, 2);
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return thicknessOf (collections) == SvScrollbarStyle::getThickness (2); }));
    EXPECT_EQ (thicknessOf (packs), SvScrollbarStyle::getThickness (2));
}

//==============================================================================
TEST_F (FavouritesSidebarTest, PicturesOfBothTabs)
{
    const svtest::ColourTableGuard colours;
    auto night = putCollection ("Night Drums", 0, true, 1);
    // Long enough to be cut and with markup inside, so the picture shows both treatments. The
    // three collections differ in ownership, sharing, tags and description, which gives each card
    // a different set of parts.
    night.description = "Dark kicks, <i>dusty</i> snares and a long tail of room noise from an old hall "
                        "recorded at night with two ribbon microphones";
    night.tags = {favKick};
    ASSERT_TRUE (store.get().updateCollectionRow (night));
    auto keys = putCollection ("Keys I follow", 1, false, 1);
    keys.description = "Rhodes and Wurlitzer chords";
    keys.tags = {favHouse};
    ASSERT_TRUE (store.get().updateCollectionRow (keys));
    putCollection ("Empty ideas", 2);

    markFavourite (packA);
    markFavourite (packB);

    // Declared before the sidebar, so the sidebar is destroyed first, while its parent still
    // exists.
    juce::Component window;
    FavouriteCollectionsAndPacksSidebar sidebar (AppServices{}, services);
    window.addAndMakeVisible (sidebar);
    window.setBounds (60, 40, 300, 560);
    sidebar.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isShowing(); }));
    // The pack list fills by a later notice; without this wait the second picture could show an
    // empty tab.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sidebar.getPacksView().getNumRows() == 2; }));
    // List row 1 is "Night Drums", the first collection after the create row. It gives the picture
    // one selected card among unselected ones.
    sidebar.getCollectionsView().getList().selectRow (1);

    for (const bool packs : {false, true})
    {
        SCOPED_TRACE (packs ? "packs" : "collections");
        sidebar.showPacksTab (packs);
        svtest::pumpMessagesFor (300); // covers load on worker threads
        const auto shot = sidebar.createComponentSnapshot (sidebar.getLocalBounds());
        writePicture (shot, packs ? "favourites_sidebar_packs.png" : "favourites_sidebar_collections.png");

        EXPECT_EQ (shot.getPixelAt (3, 3), SvColours::sidebarHeadingBg);
        EXPECT_EQ (shot.getPixelAt (3, 100), SvColours::sidebarHeadingBg) << "left of the cards";

        // The first card of the list: the create row's card, or the newest pack's.
        EXPECT_EQ (shot.getPixelAt (15, 35 + 50), SvColours::collectionsSidebarUnselectedItemBg);

        if (!packs)
        {
            // In the sidebar the create row's picture covers 20 to 95 across and 50 to 125 down,
            // so 30, 60 lies inside it.
            EXPECT_EQ (shot.getPixelAt (30, 35 + 25),
                       SvColours::collectionsSidebarCreateNewCollectionButtonBg);
            // The second row starts at 35 + 100 = 135, so this point is half way down the selected
            // card, again left of its cover.
            EXPECT_EQ (shot.getPixelAt (15, 135 + 50), SvColours::collectionsSidebarSelectedItemBg)
                << "the selected card";
        }

        // Text shows in the white of the headings on each card.
        const auto firstText = shot.getClippedImage ({104, 35 + 15, 150, 79});
        // Counting bright pixels and not comparing with a stored picture keeps the check
        // independent of how a platform's fonts are smoothed; it asks for more than 20, enough to
        // tell text from an empty card.
        EXPECT_GT (
            imagecheck::countPixels (firstText, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }),
            20);
    }

    window.removeFromDesktop();
}
