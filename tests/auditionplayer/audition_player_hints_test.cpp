// The hints the audition player offers: the one about the multi-track editor, once in a run, at
// the transport's edit button when an item is played (what its buttons store, with a picture of
// the hint over the player), and the pitch-lock hint at the key toolbar.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_key_toolbar.h>

#include <audition/audition_test_helpers.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <help/sv_context_help.h>
#include <help/sv_context_help_dialogs.h>
#include <help/sv_help_box.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

namespace
{
/** How far the point lies from the nearest point of the area. */
int multitrackHelpDistance (juce::Rectangle<int> area, juce::Point<int> point)
{
    return juce::roundToInt (point.getDistanceFrom (area.getConstrainedPoint (point)));
}

const juce::Identifier multitrackHelpKey{"optionHasShownHelpDialogWhereIsMultitrack"};
} // namespace

//==============================================================================
namespace
{
/** The player as the browser builds it, in a window on the desktop. */
class AuditionPlayerHintsTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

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

    void TearDown() override
    {
        browser.setVisible (false); // an open hint leaves its modal state
        svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); });
        browser.removeFromDesktop();
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    void click (const CloudItemLite& record)
    {
        // The item can become current before the trigger that offers the hint arrives: both are
        // waited for.
        const auto triggersBefore = player->getNumPlaybackTriggers();
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == record.uuid; }));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getNumPlaybackTriggers() > triggersBefore; }));
    }

    /** The box over the browser, or null. */
    HelpBox* findBox() const
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
                return box;

        return nullptr;
    }

    /** The multitrack hint on show. Another hint's box can still be on its way out, so every
        visible box is looked at. */
    HelpDialogWhereIsMultitrack* findDialog() const
    {
        for (auto* child : browser.getChildren())
            if (auto* box = dynamic_cast<HelpBox*> (child); box != nullptr && box->isVisible())
                if (auto* dialog = dynamic_cast<HelpDialogWhereIsMultitrack*> (&box->getContent()))
                    return dialog;

        return nullptr;
    }

    juce::Component browser;
    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

TEST_F (AuditionPlayerHintsTest, PlayingAnItemShowsTheHintOnceAtTheEditButton)
{
    EXPECT_EQ (findBox(), nullptr) << "nothing before an item is played";

    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("First Loop")));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return findDialog() != nullptr; }));
    auto* box = findBox();
    ASSERT_NE (box, nullptr);
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getOptionKey(), multitrackHelpKey);
    EXPECT_TRUE (player->wasMultitrackHelpOffered());

    auto* editButton = player->getTransport()->getEditButton();
    ASSERT_NE (editButton, nullptr);
    const auto target = browser.getLocalArea (editButton, editButton->getLocalBounds());
    EXPECT_LT (multitrackHelpDistance (box->getBounds(), target.getCentre()), 60);
    EXPECT_LE (box->getBottom(), target.getY() + HelpBox::getBorderSize())
        << "above the button: the panel is at the bottom";
    EXPECT_EQ (box->getTargetPoint().y, (float)target.getY()) << "the arrow at the button's top edge";

    // A picture of the hint over the browser and the player.
    const auto shot = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("audition_multitrack_help.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto heading = browser.getLocalArea (dialog, dialog->getTitleArea());
    EXPECT_GT (imagecheck::countPixels (shot.getClippedImage (heading), [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, SvColours::dialogTextHeading, 60); }),
               40)
        << "the heading is drawn";

    // The next item, also after the hint was put off, brings no second hint in this run.
    dialog->getReadLaterButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return findDialog() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("Second Loop")));
    svtest::deliverPendingMessages();
    EXPECT_EQ (findDialog(), nullptr) << "the other hints of the panel may come, this one not";

    EXPECT_TRUE (options.getValue (multitrackHelpKey).isVoid()) << "READ LATER stores nothing";
}

TEST_F (AuditionPlayerHintsTest, AnItemPlayedWhileTheButtonIsOffScreenOrAnotherHintShowsDoesNotCount)
{
    // The key toolbar and the action panel offer hints of their own once an item has been read,
    // which on a busy machine comes at any step: counted as seen, they keep out of the steps.
    for (auto* key : {&HelpDialogAutoKey::optionKey, &HelpDialogExportingASound::optionKey,
                      &HelpDialogBuyingASound::optionKey})
        options.setValue (*key, true);

    // Off screen: not counted, so the next item played on screen brings the hint.
    player->setVisible (false);
    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("Hidden Loop")));
    EXPECT_FALSE (player->wasMultitrackHelpOffered());
    player->setVisible (true);

    // Another hint holds the place: not counted either.
    juce::TextButton elsewhere ("ELSEWHERE");
    browser.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (10, 10, 80, 30);
    auto context = player->getServices();
    showHelpDialogFavourites (context, elsewhere);
    ASSERT_TRUE (isHelpDialogShowing());
    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("Covered Loop")));
    EXPECT_FALSE (player->wasMultitrackHelpOffered());
    EXPECT_EQ (findDialog(), nullptr);

    // Put off, the place is free: the next item brings it; GOT IT keeps it away for good.
    auto* other = dynamic_cast<ContextHelpDialogBase*> (&findBox()->getContent());
    ASSERT_NE (other, nullptr);
    other->getReadLaterButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));

    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("Third Loop")));

    // The box is launched asynchronously.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return findDialog() != nullptr; }))
        << "offered " << player->wasMultitrackHelpOffered() << ", another hint " << isHelpDialogShowing()
        << ", edit button showing " << player->getTransport()->getEditButton()->isShowing();
    auto* dialog = findDialog();
    dialog->getGotItButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
    EXPECT_TRUE ((bool)options.getValue (multitrackHelpKey));
    browser.removeChildComponent (&elsewhere);
}

TEST_F (AuditionPlayerHintsTest, TheKeyToolbarOffersNoHintWhileItIsOffScreen)
{
    auto* strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
    ASSERT_NE (strip, nullptr);
    auto* keyToolbar = &strip->getKeyToolbar();

    // In the compact view the toolbars are not on screen: no hint points at them, and the
    // toolbar asks only once, so none comes in this run.
    player->getEditorSession()->setKey (4);
    svtest::deliverPendingMessages();
    ASSERT_FALSE (keyToolbar->isShowing());
    EXPECT_TRUE (keyToolbar->wasAutoKeyHelpRequested());
    EXPECT_EQ (findBox(), nullptr);
}

TEST_F (AuditionPlayerHintsTest, TheKeyToolbarOnScreenOffersThePitchLockHintTheFirstTimeItShowsAKey)
{
    auto* strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
    ASSERT_NE (strip, nullptr);
    auto* keyToolbar = &strip->getKeyToolbar();
    player->setEditorOpen (false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([keyToolbar] { return keyToolbar->isShowing(); }));

    player->getEditorSession()->setKey (4);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return findBox() != nullptr; }));
    auto* hint = dynamic_cast<ContextHelpDialogBase*> (&findBox()->getContent());
    ASSERT_NE (dynamic_cast<HelpDialogAutoKey*> (hint), nullptr);
    EXPECT_EQ (hint->getOptionKey(), juce::Identifier ("optionHasShowHelpDialogAutoKey"));

    const auto toolbarArea = browser.getLocalArea (keyToolbar, keyToolbar->getLocalBounds());
    const auto tip = findBox()->getTargetPoint().toInt();
    EXPECT_EQ (tip.y, toolbarArea.getY()) << "above the toolbar";
    EXPECT_TRUE (toolbarArea.getHorizontalRange().contains (tip.x));

    hint->getGotItButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return !isHelpDialogShowing(); }));
    EXPECT_TRUE ((bool)options.getValue ("optionHasShowHelpDialogAutoKey"));
}
