// Dragging items out of the application: the buy window for items still to be bought, the
// overlay that downloads a missing file while the mouse is held, and the handler that owns both
// and starts the operating system's file drag.

#include <api/api_test_helpers.h>
#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <api/sv_api.h>
#include <audition/sv_remote_player_interfaces.h>
#include <browser/mouse_drag_export_handler.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_drag_export_window_buy.h>
#include <browser/sv_real_time_downloader.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <zel/zel_settings_keys.h>

#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <optional>

namespace dragexporttest
{
//==============================================================================
/** Records the purchases handed over instead of running them. */
class RecordingPurchaseActionManager : public PurchaseActions
{
public:
    struct Purchase
    {
        std::vector<CloudItemLite> items;
        juce::Uuid purchaseId;
    };

    // Nothing is bought and no result comes back. A window that reports true in these tests has
    // therefore handed its purchase over; whether the purchase succeeds is outside its report.
    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& purchaseId) override
    {
        purchases.push_back ({items, purchaseId});
    }

    std::vector<Purchase> purchases;
};

/** Keeps its log lines and the file drags it was asked for, instead of writing a channel and
    starting a real drag (which needs a mouse button held down).
*/
class RecordingDragHandler : public MouseDragExportHandler
{
public:
    using MouseDragExportHandler::MouseDragExportHandler;

    void log (const juce::String& text) override { lines.add (text); }

    juce::StringArray lines;
    std::vector<juce::StringArray> drags;

    /** Runs while the files are "being dragged", as the system drag would run the event loop. */
    std::function<void()> duringDrag;

    /** The completion of the last drag, kept for the test to call as the system would. */
    std::function<void()> finishDrag;

protected:
    // The drag is recorded and its completion stored before `duringDrag` runs, so a callback that
    // tries to start another drag already sees this one in `drags`. `onFinished` is not called
    // here; a test does that through `finishDrag` when it wants the drag to end.
    void performFileDrag (const juce::StringArray& files, std::function<void()> onFinished) override
    {
        drags.push_back (files);
        finishDrag = std::move (onFinished);

        if (duringDrag)
            duringDrag();
    }
};

/** An overlay whose idea of the program in front, and whose timer ticks, the test controls. */
class ScriptedOverlay : public RealTimeDownloader
{
public:
    using RealTimeDownloader::RealTimeDownloader;

    // Advances the overlay by exactly one timer step, so tests can check the count at which it
    // hides without waiting for real time.
    void tick() { timerCallback(); }

    bool anotherProgramInFront = false;

protected:
    bool isAnotherProgramInFront() const override { return anotherProgramInFront; }
};

// `points` is the price: above zero the item has still to be bought, while 0 and -1 both leave it
// out of the purchase. The default juce::Uuid is random, so two items of the same name stay
// distinct.
CloudItemLite liteItem (const juce::String& name, int points)
{
    CloudItemLite item;
    item.uuid = juce::Uuid();
    item.name = name;
    item.points = points;
    return item;
}

std::vector<ItemReference> referencesOf (const std::vector<CloudItemLite>& items)
{
    std::vector<ItemReference> references;

    for (const auto& item : items)
        references.push_back (ItemReference::fromLite (item));

    return references;
}

std::vector<int> pricesOf (const std::vector<CloudItemLite>& items)
{
    std::vector<int> prices;

    for (const auto& item : items)
        prices.push_back (item.points);

    return prices;
}

// Paints the component and its children into an image of its size, bypassing the window system.
// The image starts transparent, so a pixel with alpha 0 afterwards was left unpainted; the corner
// and outside-the-panel checks rest on that. Passing true ignores the component's own alpha level.
juce::Image paintComponent (juce::Component& component)
{
    auto image = imagecheck::makeClearImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

bool writePng (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    // juce::FileOutputStream continues at the end of an existing file, so without the deletion a
    // second run would append its image to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Area of the main display without task bar or menu bar. A display must exist, as the pointer is
// null without one.
juce::Rectangle<int> mainUserArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

// Builds a left-button event by hand. Both points are relative to `component`, and the distance of
// the drag follows from them, whereas `dragged` is passed on as a separate flag: a click uses
// equal points and false. Press and event share one time and a click count of 1.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component,
        now, downAt, now, 1, dragged);
}

//==============================================================================
/** A sample browser with a recording purchase manager, and the context that reaches it. */
class BuyWindowTest : public ::testing::Test
{
protected:
    BuyWindowTest()
    {
        context.sampleBrowser = &browser;
        context.purchaseActionManager = &purchases;
    }

    // Outcomes land in `results` and the window stays with the caller, so a test decides when to
    // delete it. The callback captures the fixture, so a window must be deleted before the fixture
    // goes.
    std::unique_ptr<DragExportWindowBuy> open (const std::vector<CloudItemLite>& items,
                                               const juce::String& message = {})
    {
        return std::make_unique<DragExportWindowBuy> (
            context, referencesOf (items), [this] (bool purchased) { results.push_back (purchased); }, nullptr, message);
    }

    svtest::ColourTableGuard colours;
    // A negative coordinate stands for no stored position, so windows open centred until a test
    // stores another one.
    svtest::ScopedAppOption storedX{SettingsKeys::export_window_x, -1};
    svtest::ScopedAppOption storedY{SettingsKeys::export_window_y, -1};
    juce::Component browser;
    RecordingPurchaseActionManager purchases;
    SystemContext context;
    std::vector<bool> results;
};
} // namespace dragexporttest

using namespace dragexporttest;

//==============================================================================
TEST (DragExportWindowBuyLayout, RowsAndButtonsFollowTheWindowSize)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width, height;
        bool hasMessage;
        R title, text, message, buy, cancel;
    };

    // A margin of 16 surrounds the content. At 391 wide the rows get 391 - 32 = 359, "BUY" ends at
    // 248 + 127 = 375 and the buttons end at 171 + 34 = 205 = 221 - 16. At 200 wide 168 remain, of
    // which "BUY" takes 127 and "CANCEL" 41. At 100 x 60 the content is 68 x 28: the title uses
    // 19, and everything below it collapses to zero height at 44.
    const Case cases[] = {
        {391, 221, false, R (16, 16, 359, 19), R (16, 62, 359, 36), R (16, 120, 359, 0),
         R (248, 171, 127, 34), R (16, 171, 110, 34)},
        {391, 279, true, R (16, 16, 359, 19), R (16, 62, 359, 36), R (16, 120, 359, 36),
         R (248, 229, 127, 34), R (16, 229, 110, 34)},
        // Narrower than both buttons: "BUY" keeps the right, "CANCEL" gets what is left.
        {200, 221, false, R (16, 16, 168, 19), R (16, 62, 168, 36), R (16, 120, 168, 0), R (57, 171, 127, 34),
         R (16, 171, 41, 34)},
        // Too small for the rows: each takes what remains, nothing overlaps or goes negative.
        {100, 60, false, R (16, 16, 68, 19), R (16, 44, 68, 0), R (16, 44, 68, 0), R (16, 44, 68, 0),
         R (16, 44, 0, 0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = DragExportWindowBuy::computeLayout (c.width, c.height, c.hasMessage);
        EXPECT_EQ (layout.title, c.title);
        EXPECT_EQ (layout.text, c.text);

        if (c.hasMessage)
            EXPECT_EQ (layout.message, c.message);
        else
            EXPECT_TRUE (layout.message.isEmpty());

        EXPECT_EQ (layout.buyButton, c.buy);
        EXPECT_EQ (layout.cancelButton, c.cancel);
    }

    EXPECT_EQ (DragExportWindowBuy::getWindowSize (false), R (0, 0, 391, 221));
    // A message makes the window 58 taller, and the buttons move down by the same amount, from 171
    // to 229.
    EXPECT_EQ (DragExportWindowBuy::getWindowSize (true), R (0, 0, 391, 279));
}

TEST (DragExportWindowBuyLayout, TheExplanationCountsEveryDraggedItem)
{
    EXPECT_EQ (DragExportWindowBuy::getExplanation (0), "Purchase sound before exporting");
    EXPECT_EQ (DragExportWindowBuy::getExplanation (1), "Purchase sound before exporting");
    EXPECT_EQ (DragExportWindowBuy::getExplanation (2), "Purchase 2 sounds before exporting");
    EXPECT_EQ (DragExportWindowBuy::getExplanation (3), "Purchase 3 sounds before exporting");
}

//==============================================================================
TEST_F (BuyWindowTest, OutcomesOfEachChoice)
{
    enum class Choice
    {
        // No button is pressed: with nothing priced the window has to end by itself.
        none,
        cancel,
        buy
    };

    struct Case
    {
        const char* name;
        std::vector<int> prices;
        Choice choice;
        // Clears the browser in the context before the window is built; a press on the buy button
        // then reports false and hands nothing over.
        bool browserGone;
        // Depends on the number of priced items, not of dragged ones: {0, 4, -1} has three items
        // and still reads "BUY".
        const char* buttonText;
        // Sum of the prices above zero, so {5, -1, 7} shows 12 and not 11. With nothing priced it
        // is -1.
        int shownPrice;
        std::optional<std::vector<int>> bought; // the prices handed to the purchase manager
        bool purchased;
    };

    const Case cases[] = {
        {"two of three priced, buy all",
         {5, -1, 7},
         Choice::buy,
         false,
         "BUY ALL",
         12,
         std::vector<int>{5, 7},
         true},
        {"one priced, buy", {9}, Choice::buy, false, "BUY", 9, std::vector<int>{9}, true},
        {"one priced among free ones", {0, 4, -1}, Choice::buy, false, "BUY", 4, std::vector<int>{4}, true},
        {"cancel", {5, 7}, Choice::cancel, false, "BUY ALL", 12, std::nullopt, false},
        {"nothing priced ends at once", {0, -1}, Choice::none, false, "BUY", -1, std::nullopt, false},
        {"no items at all", {}, Choice::none, false, "BUY", -1, std::nullopt, false},
        {"browser gone: nobody to buy from", {3}, Choice::buy, true, "BUY", 3, std::nullopt, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        purchases.purchases.clear();
        std::vector<CloudItemLite> items;

        for (auto price : c.prices)
            items.push_back (liteItem ("item " + juce::String (items.size()), price));

        juce::Component otherBrowser;
        context.sampleBrowser = &otherBrowser;

        if (c.browserGone)
            context.sampleBrowser = nullptr;

        // The window reports through its owner, which deletes it in the callback.
        std::unique_ptr<DragExportWindowBuy> window;
        std::vector<bool> reported;
        // The callback destroys the window that is calling it. The result is stored first, because
        // the reset may destroy this closure together with its captured references; likewise the
        // window must not touch its own members once the callback has returned.
        window = std::make_unique<DragExportWindowBuy> (
            context, referencesOf (items),
            [&] (bool purchased)
            {
                reported.push_back (purchased);
                window.reset();
            },
            nullptr, juce::String());

        EXPECT_EQ (window->getBuyButton().getButtonText(), juce::String (c.buttonText));
        EXPECT_EQ (window->getBuyButton().getPrice(), c.shownPrice);

        // Calling onClick directly runs the button's action in place, without a mouse event or the
        // message loop, so the check below can tell that the report itself is deferred.
        if (c.choice == Choice::buy)
            window->getBuyButton().onClick();
        else if (c.choice == Choice::cancel)
            window->getCancelButton().onClick();

        EXPECT_TRUE (reported.empty()) << "the outcome is delivered asynchronously";
        svtest::deliverPendingMessages();

        // Equality with a one-element list also catches a second report.
        EXPECT_EQ (reported, std::vector<bool>{c.purchased});
        EXPECT_EQ (window, nullptr) << "the callback may delete the window";

        if (c.bought.has_value())
        {
            ASSERT_EQ (purchases.purchases.size(), 1u);
            const auto& purchase = purchases.purchases.front();
            EXPECT_EQ (pricesOf (purchase.items), *c.bought) << "only the priced items, in their order";
            EXPECT_FALSE (purchase.purchaseId.isNull());
        }
        else
        {
            EXPECT_TRUE (purchases.purchases.empty());
        }
    }
}

TEST_F (BuyWindowTest, EachPurchaseIsNamedByANewUuid)
{
    std::vector<juce::Uuid> ids;

    for (int i = 0; i < 2; ++i)
    {
        auto window = open ({liteItem ("a", 2)});
        window->getBuyButton().onClick();
        // The queue is drained while the window still exists; at the end of the loop body it is
        // deleted, and an outcome not yet delivered would be lost.
        svtest::deliverPendingMessages();
    }

    ASSERT_EQ (purchases.purchases.size(), 2u);
    EXPECT_NE (purchases.purchases[0].purchaseId, purchases.purchases[1].purchaseId);
    EXPECT_EQ (results, (std::vector<bool>{true, true}));
}

TEST_F (BuyWindowTest, AFinishedWindowDeletedBeforeItsUpdateReportsNothing)
{
    auto window = open ({liteItem ("a", 2)});
    window->getCancelButton().onClick();
    // The cancel has queued an outcome already. Deleting the window has to drop it, or the
    // callback would run on behalf of an object that no longer exists.
    window.reset();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (results.empty());
}

TEST_F (BuyWindowTest, TheWindowIsAFloatingPanelOfTheStandardSize)
{
    auto window = open ({liteItem ("a", 5), liteItem ("b", 7), liteItem ("c", 0)});

    EXPECT_EQ (window->getName(), "DragExportWindowBuy");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isOpaque());
    EXPECT_EQ (window->getWidth(), 391);
    EXPECT_EQ (window->getHeight(), 221);
    EXPECT_EQ (window->getBuyButton().getBounds(), juce::Rectangle<int> (248, 171, 127, 34));
    EXPECT_EQ (window->getCancelButton().getBounds(), juce::Rectangle<int> (16, 171, 110, 34));
    EXPECT_EQ (window->getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ (window->getCancelButton().getKind(), AuditionButton::cancelKind);
    EXPECT_EQ (window->getBuyButton().getKind(), AuditionButton::buyKind);

    auto withMessage = open ({liteItem ("a", 5)}, "Your points will be used");
    EXPECT_EQ (withMessage->getHeight(), 279);
    EXPECT_EQ (withMessage->getBuyButton().getY(), 229);
}

TEST_F (BuyWindowTest, PanelColoursAreReadWhenPaintingAndTheScreenshotIsKept)
{
    auto window = open ({liteItem ("a", 5), liteItem ("b", 7), liteItem ("c", 0)});
    svtest::pumpMessagesUntil ([&] { return window->isShowing(); });

    auto image = paintComponent (*window);
    ASSERT_TRUE (writePng (image, "drag_export_window_buy.png"));
    // Points are picked clear of text: (200, 140) lies between the explanation, which ends at 98,
    // and the buttons at 171; (195, 0) is in the middle of the top edge; (260, 188) is near the
    // left end of the buy button, which starts at 248.
    EXPECT_EQ (image.getPixelAt (200, 140), SvColours::dialogBg) << "the empty room above the buttons";
    EXPECT_EQ (image.getPixelAt (195, 0), SvColours::dialogBorder);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the rounded corner shows through";
    EXPECT_EQ (image.getPixelAt (260, 188), SvColours::dialogButtonPrimaryBg) << "BUY ALL";

    // The same window is painted again after the table changes. Colours copied when it was built
    // would still show the old values here.
    SvColours::dialogBg = juce::Colour (0xff4a1020);
    SvColours::dialogBorder = juce::Colour (0xff10d0a0);
    image = paintComponent (*window);
    EXPECT_EQ (image.getPixelAt (200, 140), juce::Colour (0xff4a1020));
    EXPECT_EQ (image.getPixelAt (195, 0), juce::Colour (0xff10d0a0));
}

TEST_F (BuyWindowTest, ASchemeChangeOnTheBusRepaintsTheWindow)
{
    struct CountingWindow : public DragExportWindowBuy
    {
        using DragExportWindowBuy::DragExportWindowBuy;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            DragExportWindowBuy::paint (g);
        }

        std::atomic<int> paints{0};
    };

    SimpleMessageManager bus;
    // The window gets the bus through its context, so the bus goes in before construction. It is
    // declared ahead of the window and thus outlives it.
    context.messageManager = &bus;
    CountingWindow window (context, referencesOf ({liteItem ("a", 5)}), [] (bool) {}, nullptr, {});
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.paints > 0; }));
    // Opening may cause more than one paint. Giving the late ones 200 ms to finish keeps them from
    // being taken for the repaint that the message causes.
    svtest::pumpMessagesFor (200);

    const int before = window.paints;
    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return window.paints > before; }));
}

//==============================================================================
TEST_F (BuyWindowTest, TheStoredPositionPlacesTheWindowInsideItsDisplay)
{
    const auto area = mainUserArea();
    const auto size = DragExportWindowBuy::getWindowSize (false);

    struct Case
    {
        const char* name;
        int x, y;
        juce::Point<int> expectedTopLeft;
    };

    // Integer halves: 391 / 2 = 195 and 221 / 2 = 110 are taken from the centre of the display
    // area.
    const auto centred = area.getCentre() - juce::Point<int> (size.getWidth() / 2, size.getHeight() / 2);
    // One negative coordinate discards both. Otherwise the stored corner counts only if the whole
    // window fits: 100 from the right edge, a window 391 wide would stick out by 291, so it is
    // centred and not pushed back inside.
    const Case cases[] = {
        {"never moved", -1, -1, centred},
        {"one coordinate negative", -1, 200, centred},
        {"inside the display", area.getX() + 20, area.getY() + 30, {area.getX() + 20, area.getY() + 30}},
        {"beyond the desktop", 5000, 5000, centred},
        {"hanging over the right edge", area.getRight() - 100, area.getY() + 10, centred},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zel::getAppOptions()->setValue (SettingsKeys::export_window_x, c.x);
        zel::getAppOptions()->setValue (SettingsKeys::export_window_y, c.y);
        auto window = open ({liteItem ("a", 1)});
        EXPECT_EQ (window->getScreenPosition(), c.expectedTopLeft);
        EXPECT_EQ (window->getWidth(), size.getWidth()) << "placing never resizes";
    }
}

TEST_F (BuyWindowTest, MovingTheWindowStoresWhereItWasLeftForTheNextOne)
{
    const auto area = mainUserArea();
    // Lies far enough inside the display for the whole window to fit; a position that did not fit
    // would be replaced by the centre, and the comparison with `start` would fail.
    const juce::Point<int> start (area.getX() + 20, area.getY() + 30);
    zel::getAppOptions()->setValue (SettingsKeys::export_window_x, start.x);
    zel::getAppOptions()->setValue (SettingsKeys::export_window_y, start.y);

    auto window = open ({liteItem ("a", 1)});
    ASSERT_EQ (window->getScreenPosition(), start);

    // The real pointer is moved along with the hand-made events, so the window sees the same
    // movement whether it reads the mouse source or the event.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> grab (50.0f, 8.0f);

    // A click without a drag stores nothing.
    mouse.setScreenPosition ((start.toFloat() + grab));
    window->mouseDown (mouseEventAt (*window, grab, grab, false));
    window->mouseUp (mouseEventAt (*window, grab, grab, false));
    EXPECT_EQ ((int)zel::getAppOptions()->getValue (SettingsKeys::export_window_x), start.x);

    // The press fixes the grab point; dragging by (40, 25) must move the window by the same
    // amount, and the new corner must be stored once the button is up.
    window->mouseDown (mouseEventAt (*window, grab, grab, false));
    mouse.setScreenPosition (start.toFloat() + grab + juce::Point<float> (40.0f, 25.0f));
    window->mouseDrag (mouseEventAt (*window, grab + juce::Point<float> (40.0f, 25.0f), grab, true));
    window->mouseUp (mouseEventAt (*window, grab + juce::Point<float> (40.0f, 25.0f), grab, true));

    const auto moved = start + juce::Point<int> (40, 25);
    EXPECT_EQ (window->getScreenPosition(), moved);
    EXPECT_EQ ((int)zel::getAppOptions()->getValue (SettingsKeys::export_window_x), moved.x);
    EXPECT_EQ ((int)zel::getAppOptions()->getValue (SettingsKeys::export_window_y), moved.y);

    window.reset();
    EXPECT_EQ (open ({liteItem ("b", 1)})->getScreenPosition(), moved) << "the next window opens there";
}

//==============================================================================
/** A library with one file item, a client that never connects, and a handler on a host view. */
class OverlayTest : public ::testing::Test
{
protected:
    // Rows go in from the top down, the pack before the file that names it as parent, and the item
    // is read after its row exists. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        // A file has its place on disk inside a folder below the root.
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), packUuid, SpecialUuids::rootItem, "Pack", true));
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), itemUuid, packUuid, "kick.wav", false));
        item = CloudItem::forUuid (db, itemUuid);
        ASSERT_TRUE (item.isValid());
        host.setSize (600, 300);
    }

    // Builds the overlay directly, without a parent, at the size the handler would give it. The
    // handler fills both of the last two parameters: log lines and file drags both arrive there.
    std::unique_ptr<ScriptedOverlay> makeOverlay()
    {
        auto overlay = std::make_unique<ScriptedOverlay> (&context, item, handler, handler);
        overlay->setBounds (0, 0, 400, 140);
        return overlay;
    }

    svtest::ColourTableGuard colours;
    svtest::TempFolder libraryFolder;
    // Points the library at the temporary folder, which must be declared first because its path is
    // read here. Item files then resolve to places below it.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SimpleMessageManager bus;
    const juce::Uuid packUuid, itemUuid;
    CloudItem item;
    juce::Component host;
    // Filled by an initialiser and not in SetUp, because `handler` below is constructed from it
    // before SetUp runs. The services it points to are declared above and so exist already.
    SystemContext context = makeContext();
    RecordingDragHandler handler{context, &host};

private:
    SystemContext makeContext()
    {
        SystemContext services;
        services.apiClient = &api;
        services.localDatabase = &db;
        services.messageManager = &bus;
        return services;
    }
};

TEST_F (OverlayTest, StatusLinesFollowTheDownloader)
{
    // 1572864 / 1048576 = 1.5, the size shown in the line for status 2.
    item.setAttribute ("file_size", "1572864");
    auto overlay = makeOverlay();
    EXPECT_EQ (overlay->getStatusText(), "");

    // 7 matches none of the states that have a text: it is stored and logged like the others but
    // leaves the line empty.
    const std::pair<int, const char*> cases[] = {
        {1, "Connecting..."},
        {2, "Downloading 1.5Mb"},
        {3, "Done"},
        {4, "Error: Download failed (try right-click Download)"},
        {7, ""},
    };

    for (const auto& [state, text] : cases)
    {
        overlay->threadedDownloaderStatusChanged (itemUuid, state, 0.5);
        EXPECT_EQ (overlay->getStatus(), state);
        EXPECT_EQ (overlay->getStatusText(), juce::String (text));
    }

    EXPECT_EQ (handler.lines, juce::StringArray ({"RealTimeDownloader started",
                                                  "threadedDownloaderStatusChanged: status now 1",
                                                  "threadedDownloaderStatusChanged: status now 2",
                                                  "threadedDownloaderStatusChanged: status now 3",
                                                  "threadedDownloaderStatusChanged: status now 4",
                                                  "threadedDownloaderStatusChanged: status now 7"}));

    overlay->threadedDownloaderStatusChanged (itemUuid, 7, 0.6);
    EXPECT_EQ (handler.lines.size(), 6) << "an unchanged status is not logged again";
}

TEST_F (OverlayTest, ThePanelAndItsProgressBarAreDrawnInTheSchemeColours)
{
    SvColours::dialogBg = juce::Colour (0xff3d454f);
    SvColours::dialogPrimaryButtonBg = juce::Colour (0xffffc708);
    auto overlay = makeOverlay();
    overlay->threadedDownloaderStatusChanged (itemUuid, 2, 0.4);

    // Panel 370 x 90 centred in 400 x 140: (15, 25); the bar row is y 55 to 85, the 250 x 5
    // track at x 75, y 67; 40 % of it filled.
    const auto image = paintComponent (*overlay);
    EXPECT_EQ (image.getPixelAt (16, 26), SvColours::dialogBg);
    EXPECT_EQ (image.getPixelAt (14, 70).getAlpha(), 0) << "outside the panel nothing is drawn";
    EXPECT_EQ (image.getPixelAt (15, 115).getAlpha(), 0);
    // At 40 % the fill covers 250 * 0.4 = 100 and ends at x 175: 120 is filled, 300 is still bare
    // track.
    EXPECT_EQ (image.getPixelAt (120, 69), SvColours::dialogPrimaryButtonBg);
    EXPECT_EQ (image.getPixelAt (300, 69), SvColours::dialogBg.contrasting (0.1f));
    EXPECT_EQ (image.getPixelAt (300, 64), SvColours::dialogBg) << "above the track";

    SvColours::dialogPrimaryButtonBg = juce::Colour (0xff20e070);
    // At full progress the fill ends at 75 + 250 = 325, so x 300 changes from track to fill, in
    // the colour set just before.
    overlay->threadedDownloaderStatusChanged (itemUuid, 2, 1.0);
    const auto full = paintComponent (*overlay);
    EXPECT_EQ (full.getPixelAt (300, 69), juce::Colour (0xff20e070));
}

TEST_F (OverlayTest, AfterTheDownloadEndsItHidesFiftyTicksIntoAnotherProgramBeingInFront)
{
    struct Case
    {
        const char* name;
        int status;
        bool anotherProgramInFront;
        bool hiddenAfterFiftyTicks;
    };

    // Hiding needs both an ended download, status 3 or 4, and another program in front. The last
    // two rows each lack one of these and must stay visible.
    const Case cases[] = {
        {"failed, another program in front", 4, true, true},
        {"done, another program in front", 3, true, true},
        {"failed, this program in front: the error stays", 4, false, false},
        {"still downloading, another program in front", 2, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto overlay = makeOverlay();
        overlay->setVisible (true);
        overlay->anotherProgramInFront = c.anotherProgramInFront;
        overlay->threadedDownloaderStatusChanged (itemUuid, c.status, 1.0);

        for (int i = 0; i < 49; ++i)
            overlay->tick();

        EXPECT_TRUE (overlay->isVisible()) << "49 ticks";
        overlay->tick();
        EXPECT_EQ (overlay->isVisible(), !c.hiddenAfterFiftyTicks) << "50 ticks";

        // Fifty more ticks show that the rows which stay visible are not merely late, and that a
        // hidden overlay does not come back.
        for (int i = 0; i < 50; ++i)
            overlay->tick();

        EXPECT_EQ (overlay->isVisible(), !c.hiddenAfterFiftyTicks) << "100 ticks";
    }
}

TEST_F (OverlayTest, TheExternalDragStartsOnlyOnceTheFileIsOnDisk)
{
    auto overlay = makeOverlay();
    overlay->setVisible (true);
    handler.lines.clear();

    // Three attempts come too early: before any status, during the download, and at status 3
    // without a file. The reported status is not enough by itself; the file must exist too.
    overlay->continueDrag();
    overlay->threadedDownloaderStatusChanged (itemUuid, 2, 0.5);
    overlay->continueDrag();
    overlay->threadedDownloaderStatusChanged (itemUuid, 3, 1.0);
    overlay->continueDrag();
    EXPECT_TRUE (handler.drags.empty()) << "status 3, but the file is missing";
    EXPECT_TRUE (overlay->isVisible());

    const auto file = item.getFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    handler.lines.clear();
    // The status is still 3 from the last report, so the new file is the sole difference from the
    // attempt that did nothing.
    overlay->continueDrag();

    ASSERT_EQ (handler.drags.size(), 1u);
    EXPECT_EQ (handler.drags.front(), juce::StringArray (file.getFullPathName()));
    EXPECT_FALSE (overlay->isVisible());
    // The log fixes the order: the overlay speaks first, then hints are suppressed, then the
    // hand-over begins and ends. No mouse gesture went through handleDrag, hence the closing line
    // with false.
    EXPECT_EQ (handler.lines,
               juce::StringArray ({"RealTimeDownloader: continueDrag",
                                   "RealTimeDownloader performExternalDragDropOfFiles (final step in "
                                   "mouse drag)",
                                   "suppressDragInHints: True", "Entering performExternalDragDropOfFiles",
                                   "Passed performExternalDragDropOfFiles started dragging false (pc mode)"}));
}

TEST_F (OverlayTest, TheDownloadOverlayScreenshotIsKept)
{
    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202326)); }
    } backdrop;

    item.setAttribute ("file_size", "2411724");
    backdrop.setSize (600, 300);
    auto overlay = makeOverlay();
    backdrop.addAndMakeVisible (*overlay);
    overlay->setBounds ((600 - 400) / 2, (300 - 140) / 2, 400, 140);
    overlay->threadedDownloaderStatusChanged (itemUuid, 2, 0.4);

    backdrop.addToDesktop (0);
    backdrop.setVisible (true);
    svtest::pumpMessagesUntil ([&] { return backdrop.isShowing(); });
    const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds());
    backdrop.removeFromDesktop();

    ASSERT_TRUE (writePng (image, "drag_export_download_overlay.png"));
    // The overlay sits at (100, 80) and its panel 15 and 25 further in, at (115, 105), so (120,
    // 110) is five pixels inside the panel.
    EXPECT_EQ (image.getPixelAt (120, 110), SvColours::dialogBg);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff202326));
}

//==============================================================================
TEST_F (OverlayTest, TheHandlerPutsTheOverlayInTheMiddleOfItsHostAndReplacesIt)
{
    handler.downloadWhileDragging (item);
    auto* overlay = handler.getDownloadOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &host);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (100, 80, 400, 140));
    EXPECT_EQ (
        handler.lines,
        juce::StringArray ({"MouseDragExportHandler: creating RealTimeDownloader to perform download while "
                            "dragging",
                            "RealTimeDownloader started", "RealTimeDownloader: startDrag"}));

    // A SafePointer becomes null when its component is deleted, so this shows that the handler
    // destroys the first overlay and does not merely hide it. The plain pointer must not be used
    // after the second call.
    juce::Component::SafePointer<juce::Component> first (overlay);
    handler.downloadWhileDragging (item);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 1);

    handler.lines.clear();
    handler.continueDrag();
    EXPECT_EQ (handler.lines[0], "MouseDragExportHandler::continueDrag");
    EXPECT_EQ (handler.lines[1], "RealTimeDownloader: continueDrag");

    ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(),
                                           juce::Uuid (juce::String ("7a000000-0000-4000-8000-000000000004")),
                                           SpecialUuids::rootItem, "Drums", true));
    const auto folder =
        CloudItem::forUuid (db, juce::Uuid (juce::String ("7a000000-0000-4000-8000-000000000004")));
    // The call is ignored for a folder: the overlay still belongs to the earlier item.
    handler.downloadWhileDragging (folder);
    EXPECT_EQ (handler.getDownloadOverlay()->getItem(), item) << "a folder is never downloaded";
}

//==============================================================================
/** The whole path against the stand-in web service: a real download while the mouse is held. */
class DragDownloadTest : public svapitest::SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        SignedInWithEventsTest::SetUp();

        // A failed ASSERT in the base set-up returns from that function only, so the failure has
        // to be asked for here; going on would use a service that is not ready.
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (db.isReady());
        // The service and the local library must know the item by the same identifier: the library
        // row makes it draggable, the service supplies the file.
        ASSERT_EQ (api().addDemo (text()), ServerOutcome::success);
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), pack, SpecialUuids::rootItem, "Demo pack", true));
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), storeItem, pack, "demo drag.wav", false));
        host.setSize (800, 500);
        context.apiClient = &api();
        context.localDatabase = &db;
        context.messageManager = &bus;
        handler = std::make_unique<RecordingDragHandler> (context, &host);
    }

    void TearDown() override
    {
        // The handler goes first, since its context points at the API client that belongs to the
        // base fixture.
        handler.reset();
        SignedInWithEventsTest::TearDown();
    }

    // Lower case with dashes, the form used both to register the item with the service and to
    // build the request path for a fault.
    juce::String text() const { return storeItem.toDashedString().toLowerCase(); }

    const juce::Uuid storeItem{juce::String ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01")}, pack;
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SimpleMessageManager bus;
    juce::Component host;
    SystemContext context;
    std::unique_ptr<RecordingDragHandler> handler;
};

TEST_F (DragDownloadTest, TheFileIsDraggedOnceItHasBeenDownloaded)
{
    const auto item = CloudItem::forUuid (db, storeItem);
    ASSERT_FALSE (item.getFile().existsAsFile());

    handler->downloadWhileDragging (item);
    auto* overlay = handler->getDownloadOverlay();
    ASSERT_NE (overlay, nullptr);

    // The user keeps dragging while the file comes in.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Failure ranks above finished, so this ends the wait either way; the checks below
            // tell the two apart.
            if (overlay->getStatus() >= ZThreadedDownloader::statusFinished)
                return true;

            handler->continueDrag();
            return false;
        }));
    EXPECT_TRUE (handler->drags.empty()) << "nothing is dragged before the download ends";
    EXPECT_EQ (overlay->getStatus(), ZThreadedDownloader::statusFinished);
    EXPECT_EQ (overlay->getStatusText(), "Done");

    // The wait stopped before making another call, so the finished file has not been dragged yet;
    // the drag starts with the next movement, not with the end of the download.
    handler->continueDrag();
    ASSERT_EQ (handler->drags.size(), 1u);
    EXPECT_EQ (handler->drags.front(), juce::StringArray (item.getFile().getFullPathName()));
    EXPECT_TRUE (item.getFile().existsAsFile());
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (DragDownloadTest, AFailedDownloadShowsTheErrorAndDragsNothing)
{
    client.server.setFault (svapitest::statusFault ("/api/cloud_items/" + text() + ".xml", 500, "", 5));
    const auto item = CloudItem::forUuid (db, storeItem);

    handler->downloadWhileDragging (item);
    auto* overlay = handler->getDownloadOverlay();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return overlay->getStatus() >= ZThreadedDownloader::statusFinished; }));

    EXPECT_EQ (overlay->getStatus(), ZThreadedDownloader::statusFailed);
    EXPECT_EQ (overlay->getStatusText(), "Error: Download failed (try right-click Download)");
    // A failed download leaves no file to drag, and the panel stays up so that the error can be
    // read.
    handler->continueDrag();
    EXPECT_TRUE (handler->drags.empty());
    EXPECT_TRUE (overlay->isVisible());
}

TEST_F (DragDownloadTest, AnUnownedItemOpensTheBuyWindowRecordedAsAnInfoEvent)
{
    // A listing apart from the library in `db`. The offered row is inserted here alone, so the
    // library does not hold it and the handler treats it as still to be bought.
    LocalSampleDatabase store{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    const juce::Uuid offered;
    ASSERT_TRUE (svtest::insertLibraryRow (store.getDb(), offered, SpecialUuids::rootItem, "offer.wav", false));

    handler->startDrag ({CloudItem::forUuid (store, offered)});
    ASSERT_NE (handler->getBuyWindow(), nullptr);

    int found = 0;

    // All lines are counted, not just the first match, so a warning recorded twice fails too.
    for (const auto& line : events())
        if (line.startsWith ("INFO") && line.contains ("message=User warned about buying before exporting"))
            ++found;

    EXPECT_EQ (found, 1);
}

//==============================================================================
namespace dragexporttest
{
/** Counts the pauses the handler asks of the audition player's render thread. */
class PauseCountingRenderThread : public EditorRenderThreadInterface
{
public:
    void setUseRemotePlayer (bool, bool) override {}
    void pause() override { ++pauses; }

    int pauses = 0;
};

/**
    A library with two files of one pack (kick.wav on disk, snare.wav not), a store listing that
    offers one item the user does not own and holds a copy of the kick, and a handler over a
    host view whose usage events and notifications are recorded.
*/
class DragDecisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
        ASSERT_TRUE (library.isReady() && store.isReady());
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true));
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), kickUuid, pack, "kick.wav", false));
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), snareUuid, pack, "snare.wav", false));
        ASSERT_TRUE (svtest::insertLibraryRow (store.getDb(), offerUuid, SpecialUuids::rootItem, "offer.wav", false));
        // Same identifier as the library's kick, but a row of the store. `storeKick` is read from
        // it, and the shared identifier is what links the two.
        ASSERT_TRUE (svtest::insertLibraryRow (store.getDb(), kickUuid, SpecialUuids::rootItem, "kick.wav", false));

        kick = CloudItem::forUuid (library, kickUuid);
        snare = CloudItem::forUuid (library, snareUuid);
        folder = CloudItem::forUuid (library, pack);
        offer = CloudItem::forUuid (store, offerUuid);
        storeKick = CloudItem::forUuid (store, kickUuid);
        ASSERT_TRUE (kick.getFile().getParentDirectory().createDirectory());
        // Only the kick gets a file; the snare stays a library item without one.
        ASSERT_TRUE (kick.getFile().replaceWithText ("RIFF"));

        host.setSize (600, 300);
        context.apiClient = &api;
        context.localDatabase = &library;
        context.messageManager = &bus;
        context.sampleBrowser = &browser;
        context.editorRenderThread = &renderThread;
        handler = std::make_unique<RecordingDragHandler> (context, &host);
    }

    // Removes the handler, then runs what is still queued while the fixture's members exist. Left
    // in the queue, a callback could run after the databases and the notification recorder have
    // gone.
    void TearDown() override
    {
        handler.reset();
        svtest::deliverPendingMessages();
    }

    /** A drag event of the host: from (0, 0) to (distance, 0). */
    juce::MouseEvent dragBy (float distance)
    {
        return mouseEventAt (host, {distance, 0.0f}, {0.0f, 0.0f}, true);
    }

    /** The usage events whose message is the given one. */
    juce::StringArray eventsNamed (const juce::String& message)
    {
        juce::StringArray found;

        // Reads all usage events of the test so far, so counts add up across handlers. The name is
        // matched as a substring of the line.
        for (const auto& line : svapitest::usageEvents (analyticsFolder))
            if (line.contains ("message=" + message))
                found.add (line);

        return found;
    }

    /** The messages shown to the user, in order. */
    juce::StringArray shownMessages() const
    {
        juce::StringArray messages;

        for (const auto& shown : notify.shown)
            messages.add (shown.title + ": " + shown.message);

        return messages;
    }

    svtest::RecordingNotify notify;
    svtest::TempFolder analyticsFolder, libraryFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    svtest::RecordingStatus status;
    SonivaultApi api{status};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    // Built like `library` except for the fourth argument. Its rows act as offers: an item found
    // only here is not owned.
    LocalSampleDatabase store{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SimpleMessageManager bus;
    const juce::Uuid pack, kickUuid, snareUuid, offerUuid;
    CloudItem kick, snare, folder, offer, storeKick;
    juce::Component host, browser;
    PauseCountingRenderThread renderThread;
    SystemContext context;
    std::unique_ptr<RecordingDragHandler> handler;
};
} // namespace dragexporttest

TEST_F (DragDecisionTest, TheGestureBecomesADragAtFortyPixelsRoundedHalfToEven)
{
    struct Case
    {
        float distance;
        bool withItems, starts;
    };

    // Distances are rounded before they are compared with 40, a half going to the even neighbour:
    // 39.4 gives 39, 38.5 gives 38, while 39.5 and 40.5 both give 40. The last row is far enough
    // but has nothing to drag.
    for (const auto& c : {Case{39.4f, true, false}, Case{39.5f, true, true}, Case{38.5f, true, false},
                          Case{40.5f, true, true}, Case{100.0f, false, false}})
    {
        // Each row needs its own handler, because a started gesture stays started until the mouse
        // comes up.
        RecordingDragHandler fresh{context, &host};
        fresh.handleDrag (c.withItems ? std::vector<CloudItem>{kick} : std::vector<CloudItem>{},
                          dragBy (c.distance));

        EXPECT_EQ (fresh.hasStartedDragging(), c.starts) << c.distance;
        EXPECT_EQ (fresh.drags.size(), c.starts ? 1u : 0u) << c.distance;
    }
}

TEST_F (DragDecisionTest, OneOwnedFileOnDiskIsDraggedAndRecordedOnce)
{
    handler->handleDrag ({kick}, dragBy (50.0f));

    ASSERT_EQ (handler->drags.size(), 1u);
    EXPECT_EQ (handler->drags.front(), juce::StringArray (kick.getFile().getFullPathName()));
    EXPECT_TRUE (handler->lines.contains (
        "MouseDragExportHandler: performExternalDragDropOfFiles; (final step) multiple files count = 1"));

    // Later drag events of the same gesture only continue it.
    handler->handleDrag ({kick}, dragBy (80.0f));
    EXPECT_EQ (handler->drags.size(), 1u);
    EXPECT_EQ (handler->lines[handler->lines.size() - 1], "MouseDragExportHandler::continueDrag");

    // Two drag events, one record: the export is recorded when the drag starts and not when it
    // continues.
    const auto exported = eventsNamed ("export_item");
    ASSERT_EQ (exported.size(), 1);
    EXPECT_TRUE (exported[0].startsWith ("INFO"));

    for (const auto* property : {";; additional_data=drag", ";; filename=kick.wav"})
        EXPECT_TRUE (exported[0].contains (property)) << property;

    EXPECT_TRUE (exported[0].contains (";; uuid=" + kickUuid.toDashedString()));
    EXPECT_TRUE (exported[0].contains (";; product_id=" + juce::String (kick.getProductId())));
    EXPECT_TRUE (notify.shown.empty());
}

TEST_F (DragDecisionTest, RefusalsStopTheDragAtTheFirstRefusedItem)
{
    struct Case
    {
        const char* name;
        std::function<std::vector<CloudItem>()> items;
        juce::String shown;
        // Events that this row adds. Items are examined in order and an accepted one is recorded
        // at once, so {kick, snare} leaves one event although nothing is dragged in the end; a
        // folder in front stops the check before the kick is reached.
        int exportEvents;
    };

    const std::vector<Case> cases{
        {"second file not downloaded", [&] { return std::vector<CloudItem>{kick, snare}; },
         "Message: When dragging more than one file you need to download them first. snare.wav", 1},
        {"an owned folder", [&] { return std::vector<CloudItem>{folder}; },
         "Message: Directories cannot be exported.", 0},
        {"a folder before a file", [&] { return std::vector<CloudItem>{folder, kick}; },
         "Message: Directories cannot be exported.", 0},
    };

    // Running total, because the event log is shared by all rows and not emptied between them.
    int eventsSoFar = 0;

    for (const auto& c : cases)
    {
        notify.shown.clear();
        RecordingDragHandler fresh{context, &host};
        fresh.handleDrag (c.items(), dragBy (60.0f));
        svtest::deliverPendingMessages(); // the message is shown asynchronously

        EXPECT_TRUE (fresh.drags.empty()) << c.name;
        // Of several files a missing one is refused, not fetched; the overlay belongs to a drag of
        // a single file.
        EXPECT_EQ (fresh.getDownloadOverlay(), nullptr) << c.name;
        EXPECT_EQ (shownMessages(), juce::StringArray (c.shown)) << c.name;

        eventsSoFar += c.exportEvents;
        EXPECT_EQ (eventsNamed ("export_item").size(), eventsSoFar) << c.name;
    }
}

TEST_F (DragDecisionTest, RefusalTextsFirstMatchWins)
{
    // The second argument tells whether more than one file is dragged. `offer` has no file on disk
    // either, so the ownership text wins over the one about downloading.
    EXPECT_EQ (handler->getExportRefusal (offer, true), "You do not own this item offer.wav");
    EXPECT_EQ (handler->getExportRefusal (CloudItem(), false), "You do not own this item ");
    EXPECT_EQ (handler->getExportRefusal (folder, true), "Directories cannot be exported.");
    EXPECT_EQ (handler->getExportRefusal (snare, true),
               "When dragging more than one file you need to download them first. snare.wav");
    // A single missing file is no refusal, since it can be downloaded during the drag.
    EXPECT_EQ (handler->getExportRefusal (snare, false), "");
    EXPECT_EQ (handler->getExportRefusal (kick, true), "");
}

TEST_F (DragDecisionTest, UnownedItemsOpenTheBuyWindowAndNothingIsDragged)
{
    // One item still to be bought holds back the whole drag, the owned kick included.
    handler->handleDrag ({kick, offer}, dragBy (45.0f));

    EXPECT_TRUE (handler->drags.empty());
    auto* window = handler->getBuyWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->getItems().size(), 1u) << "only the item still to be bought is offered";
    EXPECT_EQ (window->getItems().front().uuid, offerUuid);
    EXPECT_EQ (eventsNamed ("User warned about buying before exporting").size(), 1);

    // A listing's copy of an item the library holds is the library's item, and is dragged.
    RecordingDragHandler fresh{context, &host};
    fresh.handleDrag ({storeKick}, dragBy (45.0f));
    EXPECT_EQ (fresh.getBuyWindow(), nullptr);
    ASSERT_EQ (fresh.drags.size(), 1u);
    EXPECT_EQ (fresh.drags.front(), juce::StringArray (kick.getFile().getFullPathName()));
}

TEST_F (DragDecisionTest, OneOwnedFileMissingFromTheDiskIsDownloadedWhileDragging)
{
    handler->handleDrag ({snare}, dragBy (45.0f));

    auto* overlay = handler->getDownloadOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getItem(), snare);
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (100, 80, 400, 140));
    EXPECT_TRUE (handler->drags.empty());

    // Releasing the mouse first hides the panel, stops the preview and drags nothing.
    handler->mouseUp (dragBy (45.0f));
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (handler->hasStartedDragging());
    EXPECT_EQ (renderThread.pauses, 1);
    EXPECT_TRUE (handler->drags.empty());

    // The event still carries the dragged flag; what makes this a click is that the handler no
    // longer has a started gesture.
    handler->mouseUp (dragBy (0.0f));
    EXPECT_EQ (renderThread.pauses, 1) << "a click without drag stops nothing";
}

TEST_F (DragDecisionTest, AFurtherDragWhileFilesAreHandedOverDoesNothing)
{
    // -1 would remain if the callback never ran, so 1 proves both that it ran and that the nested
    // attempt added nothing to the drag already recorded.
    int nestedDrags = -1;
    handler->duringDrag = [&]
    {
        handler->startExternalDrag ({kick});
        nestedDrags = (int)handler->drags.size();
    };

    // Past the threshold the hints stay suppressed until the mouse comes up.
    handler->handleDrag ({kick}, dragBy (50.0f));
    EXPECT_EQ (nestedDrags, 1);
    EXPECT_TRUE (handler->isSuppressingDragInHints());
    EXPECT_TRUE (handler->lines.contains ("Passed performExternalDragDropOfFiles started dragging true (mac mode)"));
    // The hand-over has returned, but the gesture is still open, so another start is refused just
    // as the nested one was.
    handler->startExternalDrag ({kick});
    EXPECT_EQ (handler->drags.size(), 1u);

    // The completion in `finishDrag` is left uncalled, so the release of the mouse alone ends the
    // suppression.
    handler->mouseUp (dragBy (50.0f));
    EXPECT_FALSE (handler->isSuppressingDragInHints());

    // Started without a gesture, the suppression ends as soon as the hand-over returns.
    handler->duringDrag = nullptr;
    handler->startExternalDrag ({kick});
    EXPECT_EQ (handler->drags.size(), 2u);
    EXPECT_FALSE (handler->isSuppressingDragInHints());
    EXPECT_TRUE (handler->lines.contains ("Passed performExternalDragDropOfFiles started dragging false (pc mode)"));
}

TEST_F (DragDecisionTest, TheDragCompletionIsSafeOnceTheOwnerHasGone)
{
    auto owner = std::make_unique<juce::Component>();
    // The handler is given a plain pointer and outlives the component behind it, as the completion
    // of a system drag may arrive after the window has closed.
    RecordingDragHandler withOwner{context, owner.get()};
    withOwner.startExternalDrag ({kick});
    // An empty std::function would throw when called below, which would hide the point of the
    // test.
    ASSERT_TRUE (withOwner.finishDrag != nullptr);

    owner.reset();
    withOwner.finishDrag(); // restoring the window of a deleted owner does nothing
}
