// The master action panel of the audition player: which control shows for the item states, the
// texts of its buttons, pack prices matched to their request, the drag pad's caption following
// the stored mode, the export command writing the processed track into the file a prepared save
// dialog names, and pictures of its faces.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_layout.h>
#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_master_action_panel.h>

#include <audition/audition_test_helpers.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <editor/editor_action_manager.h>
#include <help/sv_context_help.h>
#include <help/sv_context_help_dialogs.h>
#include <help/sv_help_box.h>
#include <purchases/sv_purchase_action_manager.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_settings_keys.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using Controls = AuditionMasterActions::Controls;

// Builds an expected value from control names. A name that matches no field sets nothing and
// raises no error, so a misspelt name in a table row shows up as a missing control in the
// comparison, not as a failure here.
Controls makeMasterControls (std::initializer_list<const char*> shown)
{
    Controls c;

    // Naming the loop variable's type as juce::String turns each const char* into text, so ==
    // below compares characters. With plain auto it would compare pointers.
    for (const juce::String name : shown)
    {
        c.buy |= name == "buy";
        c.buyPack |= name == "buyPack";
        c.settings |= name == "settings";
        c.dragPad |= name == "dragPad";
        c.emptyPad |= name == "emptyPad";
        c.purchasing |= name == "purchasing";
        c.askPackPrice |= name == "askPackPrice";
    }

    return c;
}

// Turns a decision into text, in a fixed order, so that equal Controls give equal strings whatever
// order the names were given in, and a failed comparison prints names: settings and dragPad
// together read "settings dragPad".
juce::String describeMasterControls (const Controls& c)
{
    juce::StringArray names;

    if (c.buy) names.add ("buy");
    if (c.buyPack) names.add ("buyPack");
    if (c.settings) names.add ("settings");
    if (c.dragPad) names.add ("dragPad");
    if (c.emptyPad) names.add ("emptyPad");
    if (c.purchasing) names.add ("purchasing");
    if (c.askPackPrice) names.add ("askPackPrice");

    return names.joinIntoString (" ");
}

TEST (MasterActionPanelControls, OneControlFitsTheItemStates)
{
    using S = ItemActionManager::State;

    struct Case
    {
        int lowest, current;
        bool packKnown, exportable;
        Controls expected;
    };

    // Most rows turn on the current state: with lowest needsPurchase, a current state of available
    // still gives the drag pad. packKnown changes packOnly from asking for the price to offering
    // the purchase. For noItem, exportable chooses between the drag pad and the empty pad, while
    // unknownPackOnly gets the empty pad although exportable is true.
    const Case cases[] = {
        // A purchase on any of the first tracks shows only its progress, whatever is current.
        {S::purchasing, S::available, false, true, makeMasterControls ({"purchasing"})},
        {S::purchasing, S::needsPurchase, false, true, makeMasterControls ({"purchasing"})},
        {S::needsPurchase, S::needsPurchase, false, true, makeMasterControls ({"buy"})},
        {S::packOnly, S::packOnly, false, true, makeMasterControls ({"askPackPrice"})},
        {S::packOnly, S::packOnly, true, true, makeMasterControls ({"buyPack"})},
        {S::unknownPackOnly, S::unknownPackOnly, false, true, makeMasterControls ({"settings", "emptyPad"})},
        {S::needsPurchase, S::purchasing, false, true, makeMasterControls ({"purchasing"})},
        {S::needsDownload, S::needsDownload, false, true, makeMasterControls ({"settings", "dragPad"})},
        {S::downloading, S::downloading, false, true, makeMasterControls ({"settings", "dragPad"})},
        {S::needsPurchase, S::available, false, true, makeMasterControls ({"settings", "dragPad"})},
        {S::noItem, S::noItem, false, true, makeMasterControls ({"settings", "dragPad"})},
        {S::noItem, S::noItem, false, false, makeMasterControls ({"settings", "emptyPad"})},
    };

    for (const auto& c : cases)
    {
        const auto got = AuditionMasterActions::decideControls (c.lowest, c.current, c.packKnown, c.exportable);
        EXPECT_EQ (describeMasterControls (got), describeMasterControls (c.expected))
            << "lowest " << c.lowest << ", current " << c.current << ", pack known " << c.packKnown
            << ", exportable " << c.exportable;
    }
}

TEST (MasterActionPanelControls, ButtonTexts)
{
    // Underscores become spaces and one trailing ".wav" goes, in either case. Only the last one is
    // cut, so "a.wav.wav" keeps its first, and other extensions such as ".aif" stay.
    EXPECT_EQ (AuditionMasterBuyButton::makeDisplayName ("My_Loop.wav"), "My Loop");
    EXPECT_EQ (AuditionMasterBuyButton::makeDisplayName ("My_Loop.WAV"), "My Loop");
    EXPECT_EQ (AuditionMasterBuyButton::makeDisplayName ("a.wav.wav"), "a.wav");
    EXPECT_EQ (AuditionMasterBuyButton::makeDisplayName ("take_2.aif"), "take 2.aif");

    struct Case
    {
        int points;
        float pounds;
        int balance;
        const char* text;
        bool icon;
    };

    // A balance that covers the points shows them with the icon, and an exact match counts: 40
    // points with a balance of 40 shows "40", with 39 it shows pounds. Pounds have at least two
    // decimals, and a third is kept when needed, as in 4.125. The pound sign is a literal of its
    // own because a hex escape takes in all hex digits that follow, so the "4" after it would
    // become part of the escape.
    const Case cases[] = {
        {40, 4.5f, 100, "40", true},
        {40, 4.5f, 40, "40", true},
        {40, 4.5f, 39, "\xc2\xa3" "4.50", false},
        {40, 5.0f, 0, "\xc2\xa3" "5.00", false},
        {40, 4.125f, 0, "\xc2\xa3" "4.125", false},
        {40, -1.0f, 0, "", false},
    };

    for (const auto& c : cases)
    {
        PackPriceInfo price;
        price.priceNowForUser = c.points;
        price.gbpPrice = c.pounds;
        // Starts as the opposite of the expected value, so a makePriceText that left its output
        // argument unwritten would fail the check below.
        bool icon = !c.icon;
        EXPECT_EQ (AuditionMasterBuyPackButton::makePriceText (price, c.balance, icon), juce::String::fromUTF8 (c.text))
            << c.points << " points, balance " << c.balance;
        EXPECT_EQ (icon, c.icon);
    }

    // The spinner's step wraps once it passes 0.
    EXPECT_FLOAT_EQ (AuditionMasterPurchaseInProgress::nextAngle (-1.0f), -0.95f);
    // The step is 0.05: -0.01 goes to 0.04, which is past 0, so a full turn is taken off and the
    // result is about -6.243. The angle therefore stays at or below 0.
    EXPECT_NEAR (AuditionMasterPurchaseInProgress::nextAngle (-0.01f), 0.04f - juce::MathConstants<float>::twoPi, 1e-5);
}

//==============================================================================
class MasterActionPanelTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    // The order matters: the purchase manager has to exist before the player, because the player's
    // context carries a raw pointer to it. The selection provider is connected before any test
    // simulates a click. A fatal failure here keeps the test body from running, while TearDown
    // still runs.
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        purchases = std::make_unique<PurchaseActionManager> (context, nullptr);
        context.purchaseActionManager = purchases.get();
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);
        player->setBounds (0, 0, 1000, 74);

        // panel() dereferences this pointer unchecked, so a player without master actions has to
        // stop the test here.
        ASSERT_NE (player->getMasterActions(), nullptr);
    }

    // Takes things down in the reverse order of their dependencies: the selection lets go of the
    // provider, the player goes before the purchase manager its context points to, and the audio
    // device closes once no player is left.
    void TearDown() override
    {
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        purchases.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    AuditionMasterActions& panel() { return *player->getMasterActions(); }

    // Selects the record as a click in a list would, through the provider's listeners, then pumps
    // messages until the load has finished. It returns void because the ASSERT macros need that.
    void clickAndWaitUntilLoaded (const CloudItemLite& record)
    {
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                auto* track = player->getCurrentTrack();
                // The uuid rules out a pad still showing for the item before this one. The other
                // conditions wait for the track's audio, the session and finally the panel, which
                // may settle at different times.
                return player->getCurrentItem().uuid == record.uuid && track != nullptr && !track->isLoadingAudio() &&
                       !player->getEditorSession()->isLoading() && panel().getDragPad().isVisible();
            }));
        svtest::deliverPendingMessages();
    }

    // The state changes in the tests go through this manager, the one the panel's own engine holds
    // for the current item. It uses EXPECT_NE because ASSERT_NE can't be used in a function that
    // returns a value.
    ItemActionManager& currentManager()
    {
        auto* manager = panel().getEngine().getCurrentItemActionManager();
        EXPECT_NE (manager, nullptr);
        return *manager;
    }

    // Both options are set while the fixture object is built, so before SetUp makes the player.
    // Mode 1 is the one whose caption the tests expect to be "Current Mix", and mode 3 gives
    // "Processed Current Track".
    svtest::ScopedAppOption mode{SettingsKeys::export_preferred_setting, 1};
    svtest::ScopedAppOption lastFolder{SettingsKeys::export_last_directed_folder, juce::String()};
    std::unique_ptr<PurchaseActionManager> purchases;
    std::unique_ptr<AuditionPlayer> player;
};

TEST_F (MasterActionPanelTest, ThePanelSitsAtTheRightOfTheTopBarAndFollowsTheItem)
{
    EXPECT_TRUE (panel().isVisible());
    // The expected bounds come from the layout code, given the same 1000 by 74 that SetUp gives
    // the player, so a change to the player's size there has to be repeated here.
    EXPECT_EQ (panel().getBounds(), AuditionPlayerLayout::compute (1000, 74, true).masterActions);

    // Nothing loaded and nothing to export: "Select a file".
    EXPECT_TRUE (panel().getEmptyPad().isVisible());
    EXPECT_TRUE (panel().getSettingsButton().isVisible());
    EXPECT_FALSE (panel().getDragPad().isVisible());

    const auto loop = addClickLoop ("My_Loop.wav");
    clickAndWaitUntilLoaded (loop);
    EXPECT_EQ (panel().getDragPad().getCaption(), "Current Mix");
    // The settings button starts 35 pixels from the right edge and the pad is 36 narrower than the
    // panel. In a panel 211 wide that puts the button at 176 and makes the pad 175 wide.
    EXPECT_EQ (panel().getSettingsButton().getX(), panel().getWidth() - 35);
    EXPECT_EQ (panel().getDragPad().getWidth(), panel().getWidth() - 36);

    // The caption follows the stored mode as soon as the options announce it.
    zel::getAppOptions()->setValue (SettingsKeys::export_preferred_setting, 3);
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return panel().getDragPad().getCaption() == "Processed Current Track"; }));

    // The item's state decides the control.
    auto& manager = currentManager();

    // Waits until the control is the only visible child of the panel. Counting the children also
    // catches a control of the previous state that was left showing, which a check of the new one
    // alone would miss.
    const auto showsOnly = [&] (juce::Component& control)
    {
        return svtest::pumpMessagesUntil (
            [&]
            {
                int visible = 0;

                for (auto* child : panel().getChildren())
                    visible += child->isVisible() ? 1 : 0;

                return control.isVisible() && visible == 1;
            });
    };

    manager.setState (ItemActionManager::needsPurchase);
    ASSERT_TRUE (showsOnly (panel().getBuyButton()));
    EXPECT_EQ (panel().getBuyButton().getItemName(), "My Loop");

    manager.setState (ItemActionManager::purchasing);
    ASSERT_TRUE (showsOnly (panel().getPurchasing()));

    // Pack only: nothing until the answer to this very request arrives.
    manager.setState (ItemActionManager::packOnly);
    // The request id is set while a price look-up is pending and null otherwise, so waiting for it
    // shows that the panel has asked.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !panel().getPackPriceRequest().isNull(); }));
    // A copy is needed, since the panel clears its own id once it accepts an answer.
    const auto pending = panel().getPackPriceRequest();
    EXPECT_FALSE (panel().getBuyPackButton().isVisible());

    PriceRequest answer;
    answer.productId = 1201;
    answer.price.priceNowForUser = 80;
    answer.price.gbpPrice = 4.5f;

    // A fresh random uuid can't match the pending one, so the panel has to ignore this answer
    // although it reports success.
    answer.requestId = juce::Uuid();
    panel().packPriceReceived (answer, true);
    EXPECT_FALSE (panel().getBuyPackButton().isVisible()) << "an older request's answer";

    answer.requestId = pending;
    // The right id but a failed look-up: the button stays hidden and the request stays open, as
    // the next call with the same id is still accepted.
    panel().packPriceReceived (answer, false);
    EXPECT_FALSE (panel().getBuyPackButton().isVisible()) << "a failed look-up";

    panel().packPriceReceived (answer, true);
    EXPECT_TRUE (panel().getBuyPackButton().isVisible());
    EXPECT_EQ (panel().getBuyPackButton().getPackId(), 1201);
    EXPECT_TRUE (panel().getPackPriceRequest().isNull());

    manager.setState (ItemActionManager::unknownPackOnly);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel().getEmptyPad().isVisible(); }));
}

TEST_F (MasterActionPanelTest, TheSettingsButtonOpensAndClosesTheWindow)
{
    const auto loop = addClickLoop ("Loop.wav");
    clickAndWaitUntilLoaded (loop);

    // triggerClick only posts the click, so the pending messages have to be delivered before the
    // window can be looked for. The same holds for the second click, which closes it.
    panel().getSettingsButton().triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_NE (panel().getSettingsWindow(), nullptr);
    EXPECT_TRUE (panel().getSettingsWindow()->isVisible());

    panel().getSettingsButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (panel().getSettingsWindow(), nullptr);
}

TEST_F (MasterActionPanelTest, TheExportCommandWritesTheProcessedTrackWhereTheSaveDialogSays)
{
    svtest::TempFolder out;
    const auto target = out / "MyKick.wav";
    juce::String shownTitle, shownFilter;
    juce::File shownInitial;
    // Replaces the save dialog with one that records what it was given and answers at once with
    // the target file. It captures this test's locals by reference, so it may only run while the
    // test body does.
    panel().setSaveDialog (
        [&] (const juce::String& title, const juce::File& initial, const juce::String& filter,
             std::function<void (const juce::File&)> done)
        {
            shownTitle = title;
            shownInitial = initial;
            shownFilter = filter;
            done (target);
        });

    juce::Array<juce::File> written;
    // Gives the test its signal that the export has ended: the command works through messages, and
    // the list is filled only when the panel reports its files.
    panel().onExported = [&] (const juce::Array<juce::File>& files) { written = files; };

    // While the pad is hidden the command does nothing.
    bus.post<AuditionMasterActions::ExportCommandMessage>();
    svtest::deliverPendingMessages();
    EXPECT_EQ (panel().getSettingsWindow(), nullptr);
    EXPECT_TRUE (shownTitle.isEmpty());

    // Set before the item is loaded, so the export takes the processed track. The suggested name
    // checked below follows from it: "Kick 01.wav" loses its extension and gains "_processed".
    zel::getAppOptions()->setValue (SettingsKeys::export_preferred_setting, 3);
    const auto loop = addClickLoop ("Kick 01.wav");
    clickAndWaitUntilLoaded (loop);

    // A window open already is replaced by the command's own.
    panel().openExportSettings (true);
    auto* settings = panel().getSettingsWindow();
    ASSERT_NE (settings, nullptr);

    bus.post<AuditionMasterActions::ExportCommandMessage>();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !written.isEmpty(); }));
    EXPECT_EQ (shownTitle, "Select filename for exported audio");
    EXPECT_EQ (shownFilter, "*.wav");
    EXPECT_EQ (shownInitial.getFileName(), "Kick 01_processed");
    // The folder remembered is that of the file chosen in the dialog. The fixture starts this
    // option empty, so the value has to come from this export.
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::export_last_directed_folder).toString(),
               out.get().getFullPathName());

    ASSERT_EQ (written.size(), 1);
    EXPECT_EQ (written[0], target);

    juce::WavAudioFormat wav;
    // The reader takes over the stream that release() gives up, and the true argument has the
    // stream deleted if it can't be read as WAV, so it doesn't leak in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_NEAR ((double)reader->lengthInSamples / reader->sampleRate, 2.0, 0.05) << "four beats at 120 BPM";

    // The command's window closes itself once done.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel().getSettingsWindow() == nullptr; }));
}

//==============================================================================
TEST_F (MasterActionPanelTest, PicturesOfTheFaces)
{
    const auto loop = addClickLoop ("Big_Room_Kick.wav");
    clickAndWaitUntilLoaded (loop);
    // Overrides the player's layout with a fixed size, because the pixel areas and thresholds
    // below are written for 211 by 54.
    panel().setBounds (0, 0, 211, 54);

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());

    const auto shoot = [&] (const juce::String& name)
    {
        const auto shot = panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f);
        const auto file = outputFolder.getChildFile ("master_action_panel_" + name + ".png");
        // A juce::FileOutputStream opens an existing file at its end, so without this a second run
        // would append its picture to the old one.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, stream));
        return shot;
    };

    // Counts the pixels of an area that lie close to a colour. The tolerance of 12 lets slightly
    // different shades count too.
    const auto countNear = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        return imagecheck::countPixels (image.getClippedImage (area), [colour] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, colour, 12); });
    };

    // The pad: its dark face with white "Export" text, the settings button at the right.
    const auto pad = shoot ("pad");
    // More than half of the area, 4590 pixels, must have the face's colour, which leaves room for
    // text and edges. The width of 170 stops short of the settings button, which starts at 176.
    EXPECT_GT (countNear (pad, {0, 0, 170, 54}, juce::Colour (0xff363636)), 170 * 54 / 2);
    EXPECT_GT (countNear (pad, {20, 0, 100, 27}, juce::Colours::white), 10) << "the \"Export\" text";

    panel().getDragPad().setHovered (true);
    const auto hovered = shoot ("pad_hovered");
    EXPECT_GT (countNear (hovered, {0, 0, 170, 54}, SvColours::exportDragActionBgHover), 170 * 54 / 2);
    panel().getDragPad().setHovered (false);

    auto& manager = currentManager();
    manager.setState (ItemActionManager::needsPurchase);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel().getBuyButton().isVisible(); }));
    // Sets the name and number directly, so the picture doesn't depend on what the state change
    // filled in.
    panel().getBuyButton().setItem ("Big_Room_Kick.wav", 12);
    const auto buy = shoot ("buy");
    EXPECT_GT (countNear (buy, buy.getBounds(), SvColours::editorToolbarCallToActionButtonbottomBg),
               211 * 54 / 2);
    EXPECT_GT (countNear (buy, {7, 4, 38, 20}, SvColours::editorToolbarCallToActionButtontext), 10) << "\"BUY\"";

    manager.setState (ItemActionManager::purchasing);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel().getPurchasing().isVisible(); }));
    const auto busy = shoot ("purchasing");
    EXPECT_GT (countNear (busy, {12, 12, 30, 30}, SvColours::exportActionPurchaseProcessingSpinner), 10)
        << "the spinner";
}
} // namespace

//==============================================================================
namespace
{
/** The panel in a player inside a browser on the desktop, over which its hints show. */
class MasterActionPanelHelpTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    // The browser is a plain component put on the desktop, since isShowing() is true only for a
    // component whose whole parent chain is visible and on screen. The player fills its bottom
    // strip: 326 plus 74 is the browser's height of 400.
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset();
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());
        options.setValue ("optionHasShownHelpDialogWhereIsMultitrack", true); // not in the way here

        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        context.sampleBrowser = &browser;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);

        browser.setBounds (0, 0, 1000, 400);
        browser.addAndMakeVisible (*player);
        player->setBounds (0, 326, 1000, 74);
        browser.addToDesktop (0);
        browser.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return player->isShowing(); }));
    }

    // Hiding the browser first, and pumping until no help dialog is showing, lets an open hint go
    // before the window and the player it points at are taken down.
    void TearDown() override
    {
        browser.setVisible (false);
        svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); });
        browser.removeFromDesktop();
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    // Looks for the first visible help box among the browser's direct children and returns its
    // content as a hint. The result is null when there is no such box or its content is of another
    // type.
    ContextHelpDialogBase* shownHint() const
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
                return dynamic_cast<ContextHelpDialogBase*> (&box->getContent());

        return nullptr;
    }

    HelpBox* shownBox() const { return shownHint() != nullptr ? shownHint()->findParentComponentOfClass<HelpBox>() : nullptr; }

    // Presses "got it" or "read later" and waits until the dialog has gone, as the click is
    // handled through messages. The next check for a hint would otherwise still find this one.
    void closeHint (bool gotIt)
    {
        auto* hint = shownHint();
        ASSERT_NE (hint, nullptr);
        (gotIt ? hint->getGotItButton() : hint->getReadLaterButton()).triggerClick();
        ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
    }

    // Unlike the other fixture's helper, this waits only for the item and its drag pad, not for
    // the audio, because the hint depends on the control showing. Delivering the remaining
    // messages gives the hint time to open.
    void play (const CloudItemLite& record)
    {
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return player->getCurrentItem().uuid == record.uuid && player->getMasterActions()->getDragPad().isVisible(); }));
        svtest::deliverPendingMessages();
    }

    juce::Component browser;
    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

TEST_F (MasterActionPanelHelpTest, TheExportAndBuyHintsComeTheFirstTimeTheirControlShows)
{
    auto& panel = *player->getMasterActions();

    // The drag pad: the export hint, pointing at the panel.
    ASSERT_NO_FATAL_FAILURE (play (addClickLoop ("First Loop")));
    ASSERT_NE (dynamic_cast<HelpDialogExportingASound*> (shownHint()), nullptr);
    // The hint's target point is in the browser's coordinates, so the panel's area is converted
    // first. The middle is rounded to a whole pixel: a width of 211 gives an offset of 106.
    const auto panelArea = browser.getLocalArea (&panel, panel.getLocalBounds());
    const auto middle = panelArea.getX() + juce::roundToInt ((float)panelArea.getWidth() * 0.5f);
    EXPECT_EQ (shownBox()->getTargetPoint(), juce::Point<float> ((float)middle, (float)panelArea.getY()))
        << "above the middle of the panel";
    ASSERT_NO_FATAL_FAILURE (closeHint (false));

    // Not again in this panel, though it was only put off.
    ASSERT_NO_FATAL_FAILURE (play (addClickLoop ("Second Loop")));
    EXPECT_EQ (shownHint(), nullptr);

    // The buy button: the buying hint.
    auto* manager = panel.getEngine().getCurrentItemActionManager();
    ASSERT_NE (manager, nullptr);
    manager->setState (ItemActionManager::needsPurchase);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel.getBuyButton().isVisible(); }));
    ASSERT_NE (dynamic_cast<HelpDialogBuyingASound*> (shownHint()), nullptr);
    ASSERT_NO_FATAL_FAILURE (closeHint (true));
    // Only "got it" stores the option. The export hint was put off, so its option is still unset,
    // which shows that the panel itself, not the stored option, kept that hint from coming back
    // for the second loop.
    EXPECT_TRUE ((bool)options.getValue ("optionHasShownHelpDialogBuyingASound"));
    EXPECT_TRUE (options.getValue ("optionHasShownHelpDialogExportingASound").isVoid());
}
