// The two purchase dialogs on their own: layout, texts, the answers they give their listeners and
// what the progress dialog's buttons do before and after the pack is bought.

#include "purchases_test_support.h"

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_system_context.h>
#include <common/sv_recording_status.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <purchases/sv_purchase_dialogs.h>

#include <gtest/gtest.h>

namespace
{
/** Records every answer of a buy dialog in one shared log, under a name. */
class BuyAnswerRecorder : public SvBuyItemDialog::Listener
{
public:
    // The log is taken by reference and kept that way, so it has to outlive the recorder. Two
    // recorders given the same array show the order in which a dialog called them.
    BuyAnswerRecorder (juce::StringArray& logToUse, juce::String nameToUse)
        : log (logToUse), name (std::move (nameToUse))
    {
    }

    void buyItemDialogCancelled() override
    {
        log.add (name + " cancelled");

        // The entry is logged before onAnswer runs, because onAnswer may delete the dialog that is
        // making this call. The recorder is not owned by the dialog, so reading its own members
        // here stays valid.
        if (onAnswer)
            onAnswer();
    }

    void buyItemDialogConfirmed (const juce::String& dialogName) override
    {
        // dialogName arrives by reference and is used up before onAnswer can destroy whatever owns
        // it.
        log.add (name + " confirmed " + dialogName);

        if (onAnswer)
            onAnswer();
    }

    juce::StringArray& log;
    const juce::String name;
    // Optional: an empty function tests false, so a recorder without one just logs.
    std::function<void()> onAnswer;
};

// Keeps the dialog pointers for counting and comparing. Once a listener has deleted the dialog
// they dangle and must not be dereferenced.
class CloseRecorder : public SvPackPurchaseInProgressDialog::Listener
{
public:
    void packPurchaseDialogCancelled (SvPackPurchaseInProgressDialog*, const juce::String&) override
    {
        ++cancelled;
    }

    void packPurchaseDialogClosed (SvPackPurchaseInProgressDialog* dialog, const juce::String& name) override
    {
        closedBy.push_back (dialog);
        names.add (name);
    }

    int cancelled = 0;
    std::vector<SvPackPurchaseInProgressDialog*> closedBy;
    juce::StringArray names;
};

/** Whether a real mouse click at the middle of the button would reach it. */
bool clickReaches (juce::Component& dialog, juce::Component& button)
{
    // getBounds() is relative to the parent, so this works for direct children of the dialog.
    // getComponentAt() goes through JUCE's hit test, which skips invisible components and those
    // that refuse mouse clicks; triggerClick() does not pass through it.
    return dialog.getComponentAt (button.getBounds().getCentre()) == &button;
}

//==============================================================================
TEST (PurchaseDialogs, ThePanelIsCentredAndMayStickOutOfASmallDialog)
{
    struct Case
    {
        int width, height;
        // Positions are half the spare room, rounded towards zero. A width of 800 leaves 800 - 281
        // = 519 for the buy panel, so x is 259, while 801 leaves 520 and gives 260. In the small
        // dialog 200 - 281 = -81 gives -40, not -41.
        juce::Rectangle<int> buyPanel, progressPanel;
    };

    const Case cases[] = {
        {800, 600, {259, 209, 281, 182}, {198, 197, 404, 205}},
        {801, 601, {260, 209, 281, 182}, {198, 198, 404, 205}},
        {200, 100, {-40, -41, 281, 182}, {-102, -52, 404, 205}}, // not clipped to the origin
    };

    for (const auto& c : cases)
    {
        SvBuyItemDialog buy ("Confirmation Dialog", 120, "this pack?", 0);
        // The null context is accepted: layout needs no product data.
        SvPackPurchaseInProgressDialog progress (nullptr, 104);
        buy.setSize (c.width, c.height);
        progress.setSize (c.width, c.height);

        EXPECT_EQ (buy.getContentBounds(), c.buyPanel) << c.width;
        EXPECT_EQ (progress.getContentBounds(), c.progressPanel) << c.width;

        // Buttons follow the panel wherever it lands.
        const auto b = c.buyPanel;
        // With the 800 by 600 dialog the panel ends at 209 + 182 = 391, so ACCEPT spans y 317 to
        // 345 and CANCEL starts at 351, six pixels lower. The side margins match, since 281 - 8 -
        // 265 = 8.
        EXPECT_EQ (buy.getAcceptButton().getBounds(),
                   juce::Rectangle<int> (b.getX() + 8, b.getBottom() - 74, 265, 28));
        EXPECT_EQ (buy.getCancelButton().getBounds(),
                   juce::Rectangle<int> (b.getX() + 8, b.getBottom() - 40, 265, 28));

        const auto p = c.progressPanel;
        // In the first case the panel ends at 197 + 205 = 402: OK spans y 317 to 349 and SHOW IN
        // LIBRARY starts at 356. The margins are 31 on the left and 404 - 31 - 343 = 30 on the
        // right.
        EXPECT_EQ (progress.getOkButton().getBounds(),
                   juce::Rectangle<int> (p.getX() + 31, p.getBottom() - 85, 343, 32));
        EXPECT_EQ (progress.getShowInLibraryButton().getBounds(),
                   juce::Rectangle<int> (p.getX() + 31, p.getBottom() - 46, 343, 32));
    }
}

// A count of 0 has to give an empty string rather than a sentence about no items; 1 takes the
// singular and 3 the plural.
TEST (PurchaseDialogs, ThePackOnlyNoteCountsTheItemsLeftOut)
{
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "Your selection included 1 item that can't be purchased individually (e.g. synth or sampler "
            "patches). "
            "Buy the full pack to access these."},
        {3, "Your selection included 3 items that can't be purchased individually (e.g. synth or sampler "
            "patches). "
            "Buy the full pack to access these."},
    };

    for (const auto& [count, text] : cases)
        EXPECT_EQ (SvBuyItemDialog::makePackOnlyNote (count), juce::String (text)) << count;
}

TEST (PurchaseDialogs, TheBuyDialogAnswersItsListenersLastAddedFirst)
{
    SvBuyItemDialog dialog ("Confirmation Dialog", 120, "this pack?", 0);
    dialog.setSize (800, 600);
    auto& accept = dialog.getAcceptButton();
    // Stopped first, so that the running timer checked after the click must have been started by
    // that click.
    accept.stopTimer();

    juce::StringArray log;
    BuyAnswerRecorder first (log, "first"), second (log, "second");
    dialog.addListener (&first);
    dialog.addListener (&second);
    dialog.addListener (&second); // once only
    // A null listener has to be ignored on adding. The log of exactly two entries further down
    // covers this as well as the repeated add.
    dialog.addListener (nullptr);

    EXPECT_EQ (accept.getLabel(), "ACCEPT");
    EXPECT_EQ (accept.getBusyLabel(), "PURCHASING");
    EXPECT_EQ (dialog.getCancelButton().getLabel(), "CANCEL");
    EXPECT_FALSE (accept.isBusy());

    // Button::triggerClick() only posts the click as a message, so no listener has been called
    // until the pending messages are delivered.
    accept.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (log, juce::StringArray (
                        {"second confirmed Confirmation Dialog", "first confirmed Confirmation Dialog"}));
    EXPECT_TRUE (accept.isBusy()) << "ACCEPT shows PURCHASING from the click on";
    EXPECT_TRUE (accept.isTimerRunning());

    // A second press of the busy button cannot confirm twice.
    log.clear();
    accept.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (log.isEmpty());

    // CANCEL has to keep working while ACCEPT is busy, since this is how the dialog gets back to
    // its asking state.
    dialog.getCancelButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (log, juce::StringArray ({"second cancelled", "first cancelled"}));
    EXPECT_FALSE (accept.isBusy()) << "CANCEL makes ACCEPT usable again";
    EXPECT_FALSE (accept.isTimerRunning()) << "and stops its spinner";
}

TEST (PurchaseDialogs, AListenerMayDeleteTheDialogThatCallsIt)
{
    // The purchase manager deletes the dialog from inside its answer; the dialog must not touch
    // itself, nor call the listeners that follow, afterwards.
    for (const bool confirm : {true, false})
    {
        auto dialog = std::make_unique<SvBuyItemDialog> ("Confirmation Dialog", 120, "this pack?", 0);
        juce::StringArray log;
        BuyAnswerRecorder earlier (log, "earlier"), deleting (log, "deleting");
        // This recorder is added last and therefore called first. If the dialog went on to the
        // next listener after the reset, "earlier" would add a second entry and the log size would
        // be 2.
        deleting.onAnswer = [&] { dialog.reset(); };
        dialog->addListener (&earlier);
        dialog->addListener (&deleting);

        // The casts give both branches of the conditional the same type. The reference points into
        // the dialog, so it must not be used once the messages below have been delivered.
        auto& button =
            confirm ? (juce::Button&)dialog->getAcceptButton() : (juce::Button&)dialog->getCancelButton();
        button.triggerClick();
        svtest::deliverPendingMessages();

        EXPECT_EQ (dialog, nullptr);
        EXPECT_EQ (log.size(), 1) << log.joinIntoString (", ");
    }

    auto progress = std::make_unique<SvPackPurchaseInProgressDialog> (nullptr, 104);
    // Completed first, because a running dialog ignores clicks on OK.
    progress->setComplete();

    struct DeletingCloser : CloseRecorder
    {
        // Points at the test's own unique_ptr, so resetting it both deletes the dialog and leaves
        // that pointer null for the check at the end.
        std::unique_ptr<SvPackPurchaseInProgressDialog>* owner = nullptr;

        void packPurchaseDialogClosed (SvPackPurchaseInProgressDialog* d, const juce::String& n) override
        {
            // Recording comes before the reset: afterwards d dangles, and n may have gone with the
            // dialog.
            CloseRecorder::packPurchaseDialogClosed (d, n);
            owner->reset();
        }
    };

    CloseRecorder earlier;
    DeletingCloser deleting;
    deleting.owner = &progress;
    progress->addListener (&earlier);
    progress->addListener (&deleting);
    progress->getOkButton().triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (progress, nullptr);
    EXPECT_EQ (deleting.closedBy.size(), 1u);
    EXPECT_TRUE (earlier.closedBy.empty());
}

//==============================================================================
class PackProgressDialogTest : public ::testing::Test
{
protected:
    // Fills the context with raw pointers to objects the fixture owns, then puts pack 104 into the
    // product table so that dialogs can find its title.
    void SetUp() override
    {
        services.messageManager = &bus;
        services.localDatabase = &library;
        services.productDatabase = products.get();

        StatementResetter insert (products->getDatabase().prepare (
            "insert or replace into products (id, title, enabled) values (?, ?, 1)"));
        insert->bindInt64 (1, 104);
        insert->bindText (2, "Deep House Drums");

        // An insert returns no rows, so the body is empty. The loop ends when the statement is
        // done or when step() returns false.
        while (insert->step() && !insert->done)
        {
        }
    }

    // The database was built on api and bus, so it must go before them. From here on the pointer
    // in services dangles and must not be used.
    ~PackProgressDialogTest() override { products.reset(); }

    /** A library item of the pack, as a bought pack's files are. */
    juce::Uuid addPackItem()
    {
        // A default-constructed juce::Uuid is a new random one, so repeated calls add separate
        // items.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, "Kick.wav", false);
        // The row alone says nothing about a pack; this attribute, stored as text, ties it to
        // product 104.
        EXPECT_TRUE (CloudItem::forUuid (library, uuid).setAttribute ("product_id", "104"));
        return uuid;
    }

    // Members are built in this order and destroyed in reverse, and later ones take references or
    // pointers to earlier ones: api needs status, library needs notifier, products needs api and
    // bus. Keep the order when adding to them.
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    std::unique_ptr<ProductInformationDatabase> products =
        std::make_unique<ProductInformationDatabase> (api, bus);
    SystemContext services;
};

TEST_F (PackProgressDialogTest, RunsUntilCompleteThenEitherButtonClosesIt)
{
    SvPackPurchaseInProgressDialog dialog (&services, 104);
    dialog.setSize (800, 600);
    dialog.setVisible (true); // as the overlay slot shows it, so hit tests answer
    dialog.getOkButton().stopTimer();

    // Both texts come from the product row that SetUp inserted for id 104.
    EXPECT_EQ (dialog.getName(), "Purchasing Deep House Drums pack");
    EXPECT_EQ (dialog.getProductTitle(), "Deep House Drums");

    // Running: a busy OK, a faded SHOW IN LIBRARY, and no click gets through to either.
    EXPECT_EQ (dialog.getHeading(), "PURCHASING PACK");
    EXPECT_TRUE (dialog.getOkButton().isBusy());
    EXPECT_FLOAT_EQ (dialog.getShowInLibraryButton().getAlpha(), 0.6f);
    EXPECT_FALSE (clickReaches (dialog, dialog.getOkButton()));
    EXPECT_FALSE (clickReaches (dialog, dialog.getShowInLibraryButton()));

    int shown = 0;
    // The handler counts the message that SHOW IN LIBRARY sends over the bus.
    SimpleHandler<SimpleMessageManager::Message<20, juce::Uuid>> showHandler (bus, [&] (const juce::Uuid&)
                                                                              { ++shown; });
    CloseRecorder closer;
    dialog.addListener (&closer);

    // triggerClick() skips the hit test, so this checks something the clickReaches() calls cannot:
    // the buttons do nothing while the purchase runs, even when a click is delivered to them
    // directly.
    dialog.getShowInLibraryButton().triggerClick();
    dialog.getOkButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (closer.closedBy.empty());
    EXPECT_EQ (shown, 0);

    dialog.setComplete();
    EXPECT_EQ (dialog.getHeading(), "PURCHASE COMPLETE");
    EXPECT_FALSE (dialog.getOkButton().isBusy());
    EXPECT_FLOAT_EQ (dialog.getShowInLibraryButton().getAlpha(), 1.0f);
    EXPECT_TRUE (clickReaches (dialog, dialog.getOkButton()));
    EXPECT_TRUE (clickReaches (dialog, dialog.getShowInLibraryButton()));

    dialog.getOkButton().triggerClick();
    svtest::deliverPendingMessages();
    // The dialog only reports that it wants to close. This listener does not delete it, so its
    // address and name can still be compared.
    ASSERT_EQ (closer.closedBy.size(), 1u);
    EXPECT_EQ (closer.closedBy[0], &dialog);
    EXPECT_EQ (closer.names[0], dialog.getName());
    EXPECT_EQ (shown, 0) << "OK only closes";
    EXPECT_EQ (closer.cancelled, 0);
}

TEST_F (PackProgressDialogTest, ShowInLibraryNamesThePacksItemOrNoneAndCloses)
{
    // The order matters: the library belongs to the fixture and keeps the item added in the second
    // pass, so the pass without it has to come first.
    for (const bool inLibrary : {false, true})
    {
        SCOPED_TRACE (inLibrary ? "the pack is in the library" : "the pack is not in the library");
        const auto expected = inLibrary ? addPackItem() : juce::Uuid::null();

        SvPackPurchaseInProgressDialog dialog (&services, 104);
        dialog.setComplete();
        CloseRecorder closer;
        dialog.addListener (&closer);

        std::vector<juce::Uuid> shown;
        SimpleHandler<SimpleMessageManager::Message<20, juce::Uuid>> showHandler (
            bus, [&] (const juce::Uuid& item) { shown.push_back (item); });

        dialog.getShowInLibraryButton().triggerClick();
        svtest::deliverPendingMessages();

        // Comparing whole vectors checks the number of messages too. With no item of the pack in
        // the library, one message is still expected, carrying the null Uuid.
        EXPECT_EQ (shown, std::vector<juce::Uuid> ({expected}));
        EXPECT_EQ (closer.closedBy.size(), 1u);
    }
}
} // namespace
