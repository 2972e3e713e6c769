// The header's buttons and cover: following and favouring with the messages they post (and the
// ones they must not), the pack button before it has a product, the share switch's state and
// words, the copy-link box (only once a link is on the clipboard, one box for quick clicks, gone
// when its wait ends), the edit menu of the favourites list, the More/Less hover colour and the
// cover's edit overlay (own collections only).

#include "header_buttons_fixture.h"

#include <ui/image_checks.h>

#include <foundation/z_crash_submitter.h>
#include <product_content/sv_content_cover.h>
#include <store/sv_upload_cover_button.h>
#include <ui/sv_colour_scheme.h>

#include <atomic>

using namespace headerbuttonstest;

namespace
{
/** Clicks the button as a mouse would, and lets the click arrive. */
void click (juce::Button& button)
{
    // Each test that clicks needs the delivery on the next line, since its checks run straight
    // after and would otherwise see the state from before the click.
    button.triggerClick();
    svtest::deliverPendingMessages();
}

// Counts the pixels more than half opaque (alpha over 128), so faint antialiased edges are left
// out. The heart tests compare two such counts with a margin of 50 pixels instead of fixing the
// icon's exact shape.
int countInk (const juce::Image& image)
{
    return imagecheck::countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 128; });
}

/** The texts of a menu's entries in order. */
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    // Just the menu's top level is walked. A separator would add an empty text, so comparing the
    // whole list also shows that there is none.
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    return texts;
}

// Runs the entry's action directly, without showing the menu. A text that is not found, or an
// entry without an action, does nothing and reports nothing, so the caller has to check the effect
// itself.
void chooseMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action != nullptr)
            it.getItem().action();
}

// Builds a single left click at the target's centre, not dragged, with the target as both the
// event's component and its originator. The tests hand it straight to the mouse handlers, so
// neither a window nor a real pointer is needed.
juce::MouseEvent mouseEventOn (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             &target, now, centre, now, 1, false);
}
} // namespace

//==============================================================================
TEST_F (HeaderButtonsTest, OnlyANewFollowShowsTheCollectionsSidebarAndTheFollowedTab)
{
    // The collection belongs to someone else, and its row must be stored before
    // refreshFollowState() looks for it.
    const auto other = putCollection ("Someone's Drums", false);
    FollowCollectionButton button (services);
    button.refreshFollowState (other.id);

    EXPECT_EQ (button.getName(), "Follow Collection Button");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());
    ASSERT_FALSE (button.isFollowed());

    click (button);
    EXPECT_TRUE (button.isFollowed());
    // The helper's log is not cleared in this test, so the comparison after the second click lists
    // both calls in order.
    EXPECT_EQ (utils.calls, juce::StringArray ("follow " + other.id.toString()));
    // The order counts. AddingAFavouritePackShowsThePacksTabAndRemovingPostsNothing expects the
    // same first message, but 56 in place of 57 as the second.
    EXPECT_EQ (posted.take(), juce::StringArray ("55 collections", "57"));

    click (button);
    EXPECT_FALSE (button.isFollowed());
    EXPECT_EQ (utils.calls,
               juce::StringArray ("follow " + other.id.toString(), "unfollow " + other.id.toString()));
    EXPECT_TRUE (posted.take().isEmpty()) << "unfollowing posts nothing";

    // Without the helper nothing follows, so the heart stays as it was and nothing is posted.
    services.collectionsUtils = nullptr;
    // A fresh button is built after the helper is taken away, so the result does not depend on
    // whether a button reads the services when it is made or when it is clicked.
    FollowCollectionButton helperless (services);
    helperless.refreshFollowState (other.id);
    click (helperless);
    EXPECT_FALSE (helperless.isFollowed());
    EXPECT_TRUE (posted.take().isEmpty());
}

TEST_F (HeaderButtonsTest, TheFollowStateComesFromALiveFavouritedRow)
{
    const struct
    {
        const char* what;
        bool inStore, favourited, deleted, followed;
    } cases[] = {
        {"a followed collection", true, true, false, true},
        {"a collection not followed", true, false, false, false},
        {"a deleted row still marked favourited", true, true, true, false},
        {"a collection the store lacks", false, false, false, false},
    };

    // One button goes through all the cases, so the second also shows that a refresh takes back
    // the followed state left by the first.
    FollowCollectionButton button (services);
    button.setSize (30, 30);
    // Three of the four cases write notFollowedInk and the last one wins, so the outline compared
    // below is the one painted for the collection the store lacks.
    int followedInk = 0, notFollowedInk = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A default-constructed juce::Uuid is a new random id, not the null one, so the last case
        // asks for a well-formed id that has no row.
        const auto id =
            c.inStore ? putCollection (c.what, false, c.favourited, false, c.deleted).id : juce::Uuid();

        button.refreshFollowState (id);
        EXPECT_EQ (button.getCollection(), id);
        EXPECT_EQ (button.isFollowed(), c.followed);
        (c.followed ? followedInk : notFollowedInk) = countInk (paint (button));
    }

    // The filled heart against the outline.
    EXPECT_GT (followedInk, notFollowedInk + 50);
    // Guards the comparison above: an outline that was not painted at all would also have less ink
    // than the filled heart.
    EXPECT_GT (notFollowedInk, 20);
}

//==============================================================================
TEST_F (HeaderButtonsTest, APackButtonWithoutAProductPaintsNothingAndIgnoresClicks)
{
    FavouritePackButton button (services);
    button.setSize (30, 30);

    // A product id of -1 marks a record without a product. Both the painting and the click have to
    // respect it, so the store and the posted messages are checked as well as the image.
    ASSERT_EQ (button.getRecord().productId, -1);
    EXPECT_TRUE (imagecheck::isBlank (paint (button)));

    click (button);
    EXPECT_TRUE (packFavourites.getEntries().empty());
    EXPECT_TRUE (posted.take().isEmpty());

    // Its colour was set by the title meanwhile: still nothing until a product comes.
    button.setIconColour (juce::Colours::black);
    EXPECT_TRUE (imagecheck::isBlank (paint (button)));
}

TEST_F (HeaderButtonsTest, AddingAFavouritePackShowsThePacksTabAndRemovingPostsNothing)
{
    constexpr int pack = 910011;
    AdvancedProductDatabase::Record record;
    record.productId = pack;

    FavouritePackButton button (services);
    button.setSize (30, 30);
    button.setRecord (record);

    ASSERT_FALSE (button.isFavourite());
    const auto notFavouriteInk = countInk (paint (button));

    click (button);
    EXPECT_TRUE (packFavourites.isFavourite (pack));
    // The added time is kept in seconds while the test's clock counts milliseconds, hence the
    // division by 1000.
    EXPECT_EQ (packFavourites.getAddedTime (pack), nowMs / 1000);
    EXPECT_EQ (posted.take(), juce::StringArray ("55 collections", "56"));
    EXPECT_GT (countInk (paint (button)), notFavouriteInk + 50) << "the filled heart";

    click (button);
    EXPECT_FALSE (packFavourites.isFavourite (pack));
    EXPECT_TRUE (posted.take().isEmpty());
    // Equality is fair here, unlike the margin above: the same button at the same size must paint
    // the very same outline again.
    EXPECT_EQ (countInk (paint (button)), notFavouriteInk);

    // A pack made a favourite elsewhere (the dock, another page) shows as one here too.
    packFavourites.addFavourite (pack);
    // The favourite was added behind the button's back, so the button has to ask the shared list
    // and not remember its own last click. With a stale answer the next click would add the pack
    // again instead of removing it.
    EXPECT_TRUE (button.isFavourite());
    click (button);
    EXPECT_FALSE (packFavourites.isFavourite (pack));
    EXPECT_TRUE (posted.take().isEmpty());
}

//==============================================================================
TEST_F (HeaderButtonsTest, TheShareSwitchFollowsTheSharingStateAndAsksTheHelperToSwitch)
{
    const juce::String makePrivate = "Make your collection private";
    const juce::String makePublic =
        "Make your collection public so other Sonivault users can find it via search";

    const struct
    {
        // Curated is a third state beside private and public. The switch counts it as not public,
        // so it offers the same words as for a private collection.
        int state;
        bool isPublic;
        juce::String tooltip;
    } cases[] = {
        {SvCollectionRow::privateVisibility, false, makePublic},
        {SvCollectionRow::publicVisibility, true, makePrivate},
        {SvCollectionRow::curatedVisibility, false, makePublic},
    };

    // A random id with no row behind it is enough, because setCollection() is handed the sharing
    // state together with the id.
    const juce::Uuid id;
    ToggleSharedStatusButton button (services);
    EXPECT_EQ (button.getIconColour(), juce::Colours::white);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        button.setCollection (id, c.state);
        EXPECT_EQ (button.isPublic(), c.isPublic);
        EXPECT_EQ (button.getTooltip(), c.tooltip);
    }

    // The flag alone leaves the tooltip as the last state set it.
    button.setPublic (true);
    // The loop ended on the curated state, which is why the button is public now while its tooltip
    // still offers to make the collection public.
    EXPECT_TRUE (button.isPublic());
    EXPECT_EQ (button.getTooltip(), makePublic);

    click (button);
    // The call carries just the collection's id, not the state wanted, so working out the new
    // state is left to the helper.
    EXPECT_EQ (utils.calls, juce::StringArray ("toggleShared " + id.toString()));
}

TEST_F (HeaderButtonsTest, TheShareSwitchKeepsItsIconInTheLeftColumnAndTheWordBesideIt)
{
    for (const bool isPublic : {false, true})
    {
        SCOPED_TRACE (isPublic ? "public" : "private");
        ToggleSharedStatusButton button (services);
        button.setSize (100, 24);
        button.setPublic (isPublic);

        // 41 pixels of icon column, less its gap: 6 for the globe, 2 for the padlock.
        const auto image = paint (button);
        const auto iconInk = imagecheck::getInkBounds (image.getClippedImage ({0, 0, 41, 24}));
        // A clipped image has its own coordinates: x 0 here is x 41 in the button, and 59 is the
        // rest of its width of 100. A word starting at 3 in the clip therefore starts at 44 in the
        // button.
        const auto wordInk = imagecheck::getInkBounds (image.getClippedImage ({41, 0, 59, 24}));

        ASSERT_FALSE (iconInk.isEmpty());
        // The centre is half of what the gap leaves of the column: (41 - 6) / 2 = 17.5 for the
        // globe and (41 - 2) / 2 = 19.5 for the padlock. The two differ by 2, more than the
        // tolerance of 1.5, so swapped gaps would fail.
        EXPECT_NEAR (iconInk.toFloat().getCentreX(), isPublic ? 17.5f : 19.5f, 1.5f);
        ASSERT_FALSE (wordInk.isEmpty());
        EXPECT_LE (wordInk.getX(), 3) << "the word starts at the column's edge";
    }

    // Narrower than the gap: no icon at all, and nothing drawn left of the column.
    ToggleSharedStatusButton narrow (services);
    // With a width of 4 the globe's gap of 6 leaves less than nothing for the icon. The public
    // state is chosen for this, since the padlock's gap of 2 would still fit.
    narrow.setSize (4, 24);
    narrow.setPublic (true);
    EXPECT_TRUE (imagecheck::isBlank (paint (narrow).getClippedImage ({0, 0, 1, 24})));
}

//==============================================================================
/** The copy-link button in a parent, with links from a scripted source and its box's wait
    stepped by the test.
*/
class CopyLinkTest : public HeaderButtonsTest
{
protected:
    // The base class goes first because the button is built from its services. The button gets two
    // callbacks: one supplies the link for a collection, the other receives the box and its
    // waiting time and here merely records them, so a box stays until a test ends its wait.
    void SetUp() override
    {
        HeaderButtonsTest::SetUp();
        buttonInParent = std::make_unique<CopyLinkToClipboardButton> (
            services,
            [this] (const juce::Uuid& id)
            {
                // Runs on a pool thread, which is why the counter is atomic. Any id other than the
                // test's own collection gets an empty link, and that is how the tests ask for the
                // "no link" case.
                ++requests;
                return id == collection ? link : juce::String();
            },
            [this] (CopyLinkToClipboardButton::Acknowledgement& box, int ms)
            { waits.emplace_back (&box, ms); });

        parent.setSize (400, 200);
        parent.addAndMakeVisible (button());
        button().setBounds (200, 20, 30, 30);
        button().setCollection (collection);
        // The system clipboard outlives a single test, so it gets a known text each time. A test
        // can then tell an untouched clipboard from one holding a link.
        juce::SystemClipboard::copyTextToClipboard ("what the user had copied");
    }

    CopyLinkToClipboardButton& button() { return *buttonInParent; }

    /** Waits until every request asked for has been answered and delivered. A click that is still
        queued (triggerClick() only posts it) has asked too: it is delivered first, or its request
        would not exist yet when the wait looks for it.
    */
    void settle()
    {
        svtest::deliverPendingMessages();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !pool.hasJobsForOwner (&button()); }));
        // A finished job has just handed its answer to the message thread. This second delivery is
        // what lets the button copy the link and show its box.
        svtest::deliverPendingMessages();
    }

    int countBoxes() const
    {
        // The boxes are children of the button's parent, not of the button, and the button is a
        // child there too, so they are told apart by type.
        int boxes = 0;

        for (auto* child : parent.getChildren())
            boxes += dynamic_cast<CopyLinkToClipboardButton::Acknowledgement*> (child) != nullptr ? 1 : 0;

        return boxes;
    }

    juce::StringArray logged (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    const juce::Uuid collection;
    std::atomic<int> requests{0};
    // Read on a pool thread by the link source, so a test must not change it while a request is
    // running.
    juce::String link = "https://sonivault.test/shared_collections/abc";
    // Must stay declared before the analytics, which are constructed with this folder.
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    // The pointers are not owned. An earlier entry may point to a box that has since been
    // replaced, so follow just the last one.
    std::vector<std::pair<CopyLinkToClipboardButton::Acknowledgement*, int>> waits;
    juce::Component parent;
    // Declared last so that it is destroyed first: the button sits in the parent, and its
    // callbacks use the link, the counter and the waits above.
    std::unique_ptr<CopyLinkToClipboardButton> buttonInParent;
};

TEST_F (CopyLinkTest, TwoQuickClicksLeaveOneBoxBelowTheButtonThatGoesWhenTheLastWaitEnds)
{
    // Both clicks are queued before either is handled. They are not merged: each makes its own
    // request and its own log line, and just the boxes come down to one.
    button().triggerClick();
    button().triggerClick();
    settle();

    EXPECT_EQ (requests.load(), 2);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), link);
    EXPECT_EQ (logged ("user shared collection").size(), 2);
    EXPECT_TRUE (logged ("user shared collection")[0].contains ("INFO"));

    auto* box = button().getAcknowledgement();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (countBoxes(), 1) << "the second box replaced the first";
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (box->getParentComponent(), &parent);

    // 180 by 30, centred on the button (x 215), its top 25 below the button's centre (y 35).
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (125, 60, 180, 30));

    ASSERT_EQ (waits.size(), 2u);
    EXPECT_EQ (waits.back().first, box);
    EXPECT_EQ (waits.back().second, 3000);

    // Stands in for the 3000 milliseconds passing, because the recorded wait started no timer.
    box->timerCallback();
    EXPECT_FALSE (box->isVisible());
    EXPECT_FALSE (box->isTimerRunning());
}

TEST_F (CopyLinkTest, NoLinkLeavesTheClipboardAndShowsNoBoxButLogs)
{
    // A new random id differs from the test's collection, so the source answers with an empty
    // link.
    button().setCollection (juce::Uuid());
    click (button());
    settle();

    EXPECT_EQ (requests.load(), 1);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "what the user had copied");
    EXPECT_EQ (button().getAcknowledgement(), nullptr);
    EXPECT_EQ (countBoxes(), 0);
    EXPECT_EQ (logged ("No sharing link came for the collection").size(), 1);

    // A box still showing from an earlier copy is left to its own wait.
    button().setCollection (collection);
    click (button());
    settle();
    auto* earlier = button().getAcknowledgement();
    ASSERT_NE (earlier, nullptr);

    button().setCollection (juce::Uuid());
    click (button());
    settle();
    // Comparing pointers shows that the very same box is still there, not a new one put in its
    // place.
    EXPECT_EQ (button().getAcknowledgement(), earlier);
    EXPECT_TRUE (earlier->isVisible());
}

TEST_F (CopyLinkTest, AButtonGoneBeforeTheLinkCameLeavesTheClipboardAlone)
{
    // Holds the link source back so that the button can be destroyed while its request is running.
    // The order matters: click, destroy, then signal. Signalling first could let the link arrive
    // while the button still exists.
    juce::WaitableEvent answer;
    auto late = std::make_unique<CopyLinkToClipboardButton> (services,
                                                             [&] (const juce::Uuid&)
                                                             {
                                                                 // The limit of 20 seconds keeps a pool thread from
                                                                 // waiting for ever if the signal does not come.
                                                                 answer.wait (20000);
                                                                 return link;
                                                             });
    parent.addAndMakeVisible (*late);
    late->setCollection (collection);
    click (*late);
    late.reset();
    answer.signal();

    // settle() looks for jobs by their button, which is gone here, so the whole pool is watched
    // instead. The wait is also needed for lifetime: the source uses the event on this function's
    // stack, so its job has to end before the test returns.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    svtest::deliverPendingMessages();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "what the user had copied");
    EXPECT_EQ (countBoxes(), 0);
}

//==============================================================================
TEST_F (HeaderButtonsTest, TheFavouritesListOffersOnlyEditingAndOtherCollectionsDeletionToo)
{
    const auto own = putCollection ("Drums", true);
    const auto favourites = putCollection ("Favourites", true, false, true);
    const juce::Uuid unknown;

    const struct
    {
        // The last case shows which way the rule leans: deletion is withheld when the row is found
        // to be the favourites list, and not when the row is missing.
        const char* what;
        juce::Uuid id;
        juce::StringArray entries;
    } cases[] = {
        {"an own collection", own.id, {"Edit Collection", "Delete Collection"}},
        {"the favourites list", favourites.id, {"Edit Collection"}},
        {"a collection the store lacks", unknown, {"Edit Collection", "Delete Collection"}},
    };

    EditOrDeleteCollectionMenuButton button (services);
    EXPECT_EQ (button.getName(), "Edit/Delete Collection menu button");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.setCollection (c.id);
        EXPECT_EQ (menuTexts (button.createMenu()), c.entries);
    }

    // The loop left the button on the unknown collection, so it is set back before the actions are
    // tried.
    button.setCollection (own.id);
    const auto menu = button.createMenu();
    chooseMenuItem (menu, "Edit Collection");
    chooseMenuItem (menu, "Delete Collection");
    // The number after the id is the mode given to the edit dialog: 0 from this menu, 3 from a
    // click on the cover.
    EXPECT_EQ (utils.calls,
               juce::StringArray ("edit " + own.id.toString() + " 0", "delete " + own.id.toString()));
}

//==============================================================================
TEST (ProductHeaderMoreLessButton, TheHoverOverlayDarkensBrightColoursAndLightensDarkOnes)
{
    const struct
    {
        // The overlay is a tenth of black or white. White gives 255 x 0.9 = 229.5, written as e5
        // (229), and black gives 25.5, written as 1a (26). Grey 128 falls to 115 (73), while grey
        // 127 rises by 12.8 to 140 (8c). On full blue the lightening moves just red and green, as
        // blue is already at its limit.
        juce::Colour colour, hovered;
    } cases[] = {
        {juce::Colours::white, juce::Colour (0xffe5e5e5)},
        {juce::Colours::black, juce::Colour (0xff1a1a1a)},
        // Grey 128 is just bright enough (0.502), grey 127 just too dark (0.498).
        {juce::Colour (0xff808080), juce::Colour (0xff737373)},
        {juce::Colour (0xff7f7f7f), juce::Colour (0xff8c8c8c)},
        // Green weighs most: a full green is bright, a full blue is not.
        {juce::Colour (0xff00ff00), juce::Colour (0xff00e500)},
        {juce::Colour (0xff0000ff), juce::Colour (0xff1a1aff)},
    };

    ProductHeaderMoreLessButton button;
    EXPECT_EQ (button.getName(), "ProductHeaderMoreLessButton");
    EXPECT_EQ (button.getIconColour(), SvColours::productTitleFg);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.colour.toDisplayString (false).toStdString());
        button.setIconColour (c.colour);
        EXPECT_EQ (button.getPaintColour (false), c.colour);

        const auto hovered = button.getPaintColour (true);
        // One step per channel is allowed, since values such as 229.5 may be rounded either way.
        EXPECT_TRUE (imagecheck::coloursAreClose (hovered, c.hovered, 1)) << hovered.toDisplayString (true);
    }

    // The outline's top edge (y 0 to 2) in the plain colour, and in the overlaid one under the mouse.
    button.setIconColour (juce::Colours::white);
    button.setSize (57, 26);

    for (const bool over : {false, true})
    {
        juce::Image image (juce::Image::ARGB, 57, 26, true);
        juce::Graphics g (image);
        // Painting directly with the flag shows the hovered look without a mouse. The pixel read
        // below is halfway along the width of 57 and in the middle of the outline's two rows, away
        // from corners and soft edges.
        button.paintButton (g, over, false);
        EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (28, 1),
                                                  over ? juce::Colour (0xffe5e5e5) : juce::Colours::white, 1))
            << (over ? "under the mouse " : "") << image.getPixelAt (28, 1).toDisplayString (true);
    }
}

//==============================================================================
TEST_F (HeaderButtonsTest, OnlyAnOwnCollectionsCoverShowsTheOverlayAndOpensTheEditor)
{
    auto recordOf = [] (bool owned, bool favouritesList, int productId)
    {
        AdvancedProductDatabase::Record record;
        // A record stands for either a collection or a product. Without a product it gets a random
        // collection id, and with one it gets the null id.
        record.collectionId = productId == -1 ? juce::Uuid() : juce::Uuid::null();
        record.productId = productId;
        record.owned = owned;
        record.userFavouritesList = favouritesList;
        return record;
    };

    const struct
    {
        const char* what;
        AdvancedProductDatabase::Record record;
        bool editable;
    } cases[] = {
        {"an own collection", recordOf (true, false, -1), true},
        {"another user's collection", recordOf (false, false, -1), false},
        {"the own favourites list", recordOf (true, true, -1), false},
        {"a product", recordOf (false, false, 910021), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The helper is shared by the cases, so without this the edit call of the first case would
        // show up in the later ones.
        utils.calls.clear();
        CoverImageComponent cover (services, c.record);
        cover.setSize (180, 180);
        // A JUCE component starts hidden, and getComponentAt() passes over hidden ones, so the hit
        // test below would find nothing without this.
        cover.setVisible (true);

        ASSERT_NE (cover.getImage(), nullptr);
        EXPECT_EQ (cover.getImage()->getBounds(), cover.getLocalBounds());
        EXPECT_FALSE (cover.getOverlay().isVisible()) << "no overlay without the mouse";

        // The editor's case depends on the record alone: every case gets the same enter, release
        // and exit, and just the own collection shows the overlay and asks for the dialog.
        cover.mouseEnter (mouseEventOn (cover));
        EXPECT_EQ (cover.getOverlay().isVisible(), c.editable);

        // The pencil and the image take no clicks: the cover gets them wherever they land.
        EXPECT_EQ (cover.getComponentAt (90, 90), &cover);

        cover.mouseUp (mouseEventOn (cover));
        EXPECT_EQ (utils.calls, c.editable
                                    ? juce::StringArray ("edit " + c.record.collectionId.toString() + " 3")
                                    : juce::StringArray());

        cover.mouseExit (mouseEventOn (cover));
        EXPECT_FALSE (cover.getOverlay().isVisible());
    }
}

TEST_F (HeaderButtonsTest, TheOverlayIsInsetByFifteenPercentOfTheLongerSide)
{
    // The cover has to be an own collection's, because for others the overlay would not show at
    // all.
    AdvancedProductDatabase::Record own;
    own.collectionId = juce::Uuid();
    own.owned = true;

    const struct
    {
        // One margin, taken from the longer side, is used on all four sides. For 200 x 100 it is
        // 200 x 0.15 = 30, leaving 140 x 40. For 200 x 40 the height would be 40 - 60 = -20, so it
        // is held at 0.
        int width, height;
        juce::Rectangle<int> overlay;
    } cases[] = {
        {180, 180, {27, 27, 126, 126}},
        {83, 83, {12, 12, 59, 59}}, // 12.45 truncated
        {200, 100, {30, 30, 140, 40}},
        {200, 40, {30, 30, 140, 0}}, // the margins take more than the height: none left, never negative
    };

    CoverImageComponent cover (services, own);
    // The mouse enters once, before the cover has a size. Each later setSize() must therefore lay
    // the overlay out again and leave it showing, even when its height comes to 0.
    cover.mouseEnter (mouseEventOn (cover));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        cover.setSize (c.width, c.height);
        EXPECT_EQ (cover.getOverlay().getBounds(), c.overlay);
        EXPECT_TRUE (cover.getOverlay().isVisible());
    }
}
