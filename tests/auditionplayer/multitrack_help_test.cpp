// The one-time hint about the multi-track editor: when it is offered, where its bubble points, what
// its two buttons store, and that the audition player shows it once, at the transport's edit
// button, when an item is played; with a picture of the hint over the player.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_multitrack_help.h>

#include <audition/audition_test_helpers.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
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

/** A window on the desktop with a button somewhere in it. */
class MultitrackHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (100, 100, 900, 500);
        window.addAndMakeVisible (browserArea);
        browserArea.setBounds (0, 0, 900, 500);
        browserArea.addAndMakeVisible (button);
        button.setBounds (60, 40, 36, 36);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return button.isShowing(); }));
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        svtest::deliverPendingMessages();
    }

    /** Closes the hint with one of its buttons and waits until the bubble has gone. */
    ::testing::AssertionResult closeWith (MultitrackHelp& help, bool gotIt)
    {
        auto* dialog = help.getShownDialog();

        if (dialog == nullptr)
            return ::testing::AssertionFailure() << "no hint is shown";

        (gotIt ? dialog->getGotItButton() : dialog->getReadLaterButton()).triggerClick();

        if (!svtest::pumpMessagesUntil ([&help] { return help.getBubble() == nullptr; }))
            return ::testing::AssertionFailure() << "the bubble stayed";

        return ::testing::AssertionSuccess();
    }

    bool optionSet() { return (bool)options.getValue (MultitrackHelp::optionKey); }

    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "app_options.xml"};
    juce::Component window, browserArea;
    juce::TextButton button{"EDIT"};
};
} // namespace

//==============================================================================
TEST_F (MultitrackHelpTest, TheHintPointsAtTheControlWithItsTextsAndLayout)
{
    MultitrackHelp help (&options);
    ASSERT_TRUE (help.offer (&button, &browserArea));

    auto* dialog = help.getShownDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds().getWidth(), 400);
    EXPECT_EQ (dialog->getBounds().getHeight(), 200);
    EXPECT_EQ (dialog->getTitleArea(), juce::Rectangle<int> (10, 20, 380, 20));
    EXPECT_EQ (dialog->getTextArea(), juce::Rectangle<int> (10, 60, 380, 70));
    EXPECT_EQ (dialog->getGotItButton().getBounds(), juce::Rectangle<int> (10, 160, 130, 30));
    EXPECT_EQ (dialog->getReadLaterButton().getBounds(), juce::Rectangle<int> (260, 160, 130, 30));
    EXPECT_EQ (dialog->getGotItButton().getButtonText(), "GOT IT");
    EXPECT_EQ (dialog->getReadLaterButton().getButtonText(), "READ LATER");
    EXPECT_EQ (dialog->getGotItButton().getProperties()["style"].toString(), "primary");

    // The bubble lies over the browser, beside the control and not over it, close to it.
    auto* bubble = help.getBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &browserArea);
    EXPECT_TRUE (bubble->isVisible());
    const auto target = button.getBounds();
    // The arrow's tip (and the shadow's margin) may just reach the control's edge.
    EXPECT_FALSE (bubble->getBounds().intersects (target.reduced (5)));
    EXPECT_LT (multitrackHelpDistance (bubble->getBounds(), target.getCentre()), 60);

    // Neither Escape nor a click elsewhere closes it.
    EXPECT_TRUE (bubble->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    bubble->inputAttemptWhenModal();
    svtest::deliverPendingMessages();
    EXPECT_EQ (help.getBubble(), bubble);
}

TEST_F (MultitrackHelpTest, ShownOnceAndNeverAgainOnceConfirmed)
{
    const struct
    {
        const char* what;
        bool gotIt;
        bool optionAfter;
    } cases[] = {
        {"read later", false, false},
        {"got it", true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        options.setValue (MultitrackHelp::optionKey, false);

        {
            MultitrackHelp run (&options);
            ASSERT_TRUE (run.offer (&button, &browserArea));
            EXPECT_FALSE (run.offer (&button, &browserArea)) << "one on screen already";
            ASSERT_TRUE (closeWith (run, c.gotIt));
            EXPECT_EQ (optionSet(), c.optionAfter);
            EXPECT_FALSE (run.offer (&button, &browserArea)) << "once in a run, whichever button closed it";
            EXPECT_EQ (run.getBubble(), nullptr);
        }

        // The next run offers it again only while the user has not confirmed it.
        MultitrackHelp nextRun (&options);
        EXPECT_EQ (nextRun.offer (&button, &browserArea), !c.gotIt);
    }
}

TEST_F (MultitrackHelpTest, AControlThatIsNotOnScreenIsNotACountedOffer)
{
    MultitrackHelp help (&options);
    juce::TextButton hidden;

    EXPECT_FALSE (help.offer (nullptr, &browserArea));
    EXPECT_FALSE (help.offer (&hidden, &browserArea));
    EXPECT_FALSE (help.wasShown());

    // A preferred parent that does not hold the control: the control's window holds the bubble.
    juce::Component elsewhere;
    ASSERT_TRUE (help.offer (&button, &elsewhere));
    ASSERT_NE (help.getBubble(), nullptr);
    EXPECT_EQ (help.getBubble()->getParentComponent(), &window);
}

TEST_F (MultitrackHelpTest, TheBubbleGoesWithTheHelper)
{
    // The helper goes while its bubble is open, then while a close is on its way.
    {
        MultitrackHelp help (&options);
        ASSERT_TRUE (help.offer (&button, &browserArea));
    }
    EXPECT_EQ (browserArea.getNumChildComponents(), 1) << "only the button is left";

    {
        MultitrackHelp help (&options);
        ASSERT_TRUE (help.offer (&button, &browserArea));
        help.getShownDialog()->getReadLaterButton().triggerClick();
    }
    svtest::deliverPendingMessages();
    EXPECT_EQ (browserArea.getNumChildComponents(), 1);
}

//==============================================================================
namespace
{
/** The player as the browser builds it, in a window on the desktop. */
class AuditionPlayerMultitrackHelpTest : public auditionplayertest::AuditionPlayerFixture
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
        browser.removeFromDesktop();
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    void click (const CloudItemLite& record)
    {
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == record.uuid; }));
    }

    juce::Component browser;
    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

TEST_F (AuditionPlayerMultitrackHelpTest, PlayingAnItemShowsTheHintOnceAtTheEditButton)
{
    auto& help = player->getMultitrackHelp();
    EXPECT_EQ (help.getBubble(), nullptr) << "nothing before an item is played";

    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("First Loop")));
    auto* bubble = help.getBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &browser);

    auto* editButton = player->getTransport()->getEditButton();
    ASSERT_NE (editButton, nullptr);
    const auto target = browser.getLocalArea (editButton, editButton->getLocalBounds());
    EXPECT_LT (multitrackHelpDistance (bubble->getBounds(), target.getCentre()), 60);
    EXPECT_LE (bubble->getBottom(), target.getY() + 5) << "above the button: the panel is at the bottom";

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

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    auto* dialog = help.getShownDialog();
    const auto heading = browser.getLocalArea (dialog, dialog->getTitleArea());
    EXPECT_GT (imagecheck::countPixels (written.getClippedImage (heading), [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, SvColours::dialogTextHeading, 60); }),
               40)
        << "the heading is drawn";

    // The next item, also after the hint was put off, brings no second hint in this run.
    dialog->getReadLaterButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&help] { return help.getBubble() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE (click (addClickLoop ("Second Loop")));
    EXPECT_EQ (help.getBubble(), nullptr);
    EXPECT_FALSE ((bool)options.getValue (MultitrackHelp::optionKey));
}
