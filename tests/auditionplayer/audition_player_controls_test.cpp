// The audition player as the sample browser builds it (with the application's command manager),
// over a real library of generated click loops and the "Null Audio" device: its commands, tempo
// strip, transport, layout and editor body, and a picture of it with an item loaded.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_commands.h>
#include <auditionplayer/sv_audition_layout.h>
#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_audition_transport.h>
#include <auditionplayer/sv_tempo_toolbar.h>

#include <audition/audition_test_helpers.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/view_stack_harness.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <editor/editor_action_manager.h>
#include <editor/mix_session_fixture.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

namespace
{
// Runs a complete player with the harness's command manager. A test either clicks an item through
// the selection provider or invokes a command, then pumps messages until the player's state shows
// the result, since loading and rendering finish later than the call that starts them.
class AuditionPlayerControlsTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        // An empty string means the device opened. If this assertion fails, gtest skips the test
        // body but still runs TearDown, which therefore has to cope with a player that was never
        // made.
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

        auto context = makePlayerContext();
        // Set before the player is built, because the constructor takes the context and the
        // transport and commands exist only when it has a command manager.
        context.commandManager = &harness.commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        // Connects the fixture's provider to the stack the player was built on, so that
        // callItemListeners in the click helper reaches the player as a selection.
        harness.stack.getSelectionManager().setSelectionProvider (&provider);

        // As in the browser, where the page in front hands unhandled commands to the player.
        harness.commandManager.setFirstCommandTarget (player.get());
    }

    // The order matters: the command manager and the selection manager let go of their pointers
    // first, then the player goes while its audio device is still open, and the device closes
    // before the base fixture is taken down.
    void TearDown() override
    {
        harness.commandManager.setFirstCommandTarget (nullptr);
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    // Clicks a library item and returns once it is loaded and sounding. An ASSERT in a helper
    // leaves only the helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as
    // well.
    void clickAndWaitUntilPlaying (const CloudItemLite& record)
    {
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                auto& thread = player->getRenderThread();
                // The play state alone is not enough: when a second item is clicked while the
                // first still plays, it already reads playing. The uuid shows that the new item
                // has taken over, and the last two conditions wait for its rendering and loading
                // to end.
                return player->getCurrentItem().uuid == record.uuid
                       && thread.getPlayState() == EditorRenderThread::playing && !thread.hasPendingWork()
                       && !player->getEditorSession()->isLoading();
            }));
        // Lets notifications still in the queue reach the controls, so callers can check what they
        // display straight away.
        svtest::deliverPendingMessages();
    }

    // Held by pointer so that a test can destroy the player early; the reset in TearDown then does
    // nothing.
    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

//==============================================================================
TEST_F (AuditionPlayerControlsTest, ThePlayerComesWithItsCommandsTransportTempoStripAndActions)
{
    EXPECT_NE (dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar()), nullptr);
    EXPECT_NE (dynamic_cast<AuditionPlayerTransport*> (player->getTransport()), nullptr);

    // The manager knows every command, and the command chain starting at the player reaches a
    // target that performs it.
    for (const juce::CommandID id : {AuditionPlayerCommands::reloadAudio, AuditionPlayerCommands::play,
                                     AuditionPlayerCommands::playStopToggle, AuditionPlayerCommands::stop,
                                     AuditionPlayerCommands::loop, AuditionPlayerCommands::solo})
    {
        SCOPED_TRACE (id);
        const auto* info = harness.commandManager.getCommandForID (id);
        // Fatal, because the next check dereferences info.
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->categoryName, "PLAYER");
        // JUCE follows getNextCommandTarget from the player onwards, so this also fails when the
        // command object drops out of the chain.
        EXPECT_NE (player->getTargetForCommand (id), nullptr);
    }

    // The loop editor stays in the chain behind the commands.
    auto* commands = dynamic_cast<ApplicationCommands*> (player->getNextCommandTarget());
    ASSERT_NE (commands, nullptr);
    EXPECT_EQ (commands->getNextCommandTarget(), &player->getLoopEditor());

    ASSERT_NE (player->getActionManager(), nullptr);
    // The actions must work on the session the player made for itself; the fixture's own was
    // released in SetUp.
    EXPECT_EQ (&player->getActionManager()->getSession(), player->getEditorSession());
}

TEST_F (AuditionPlayerControlsTest, WithoutACommandManagerThePlayerHasOnlyItsToolbarStrip)
{
    // Works on a copy, so the harness's services stay as they are for the fixture's player, which
    // exists alongside this one. The bare player is a local and is gone before TearDown closes the
    // device they share.
    SystemContext context = harness.services;
    context.audioDeviceManager = &deviceManager;
    AuditionPlayer bare (context, harness.stack);

    EXPECT_NE (dynamic_cast<AuditionPlayerToolbar*> (bare.getToolbar()), nullptr);
    EXPECT_EQ (bare.getTransport(), nullptr);
    // With no command object in between, the loop editor is the player's direct next target.
    EXPECT_EQ (bare.getNextCommandTarget(), &bare.getLoopEditor());
}

// The expected rectangles come from the same compute the layout tests pin to numbers, so this
// checks only that the player applies them to its components and their visibility.
TEST_F (AuditionPlayerControlsTest, TheLayoutPlacesTheControlsInBothViews)
{
    struct Case
    {
        int width, height;
        bool compact;
    };

    for (const auto& c : {Case{1200, 74, true}, Case{500, 74, true}, Case{1200, 300, false}})
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.compact ? " compact" : " multi"));
        // The open editor is the compact view. Going from two compact cases to a multi-track one
        // also checks that the track rows appear when the view changes on a live player.
        player->setEditorOpen (c.compact);
        player->setSize (c.width, c.height);

        const auto expected = AuditionPlayerLayout::compute (c.width, c.height, c.compact);
        EXPECT_EQ (player->getTransport()->getBounds(), expected.transport);
        EXPECT_EQ (player->getToolbar()->getBounds(), expected.toolbar);
        EXPECT_EQ (player->getLoopEditor().getBounds(), expected.editorBody);
        EXPECT_EQ (player->getVolumeKnob().isVisible(), expected.volumeKnobVisible);

        // The track rows show in the multi-track view only, in the strip below the body.
        auto& selector = player->getTrackSelector();
        EXPECT_EQ (selector.isVisible(), expected.trackSelectorVisible);
        // JUCE bounds are relative to the parent, so the rows must be direct children of the
        // player for the comparison below to be in the layout's coordinates.
        EXPECT_EQ (selector.getParentComponent(), player.get());

        if (expected.trackSelectorVisible)
        {
            EXPECT_EQ (selector.getBounds(), expected.trackSelector);
        }
    }
}

TEST_F (AuditionPlayerControlsTest, CommandsThroughTheManagerDriveTheClickedItem)
{
    const auto record = addClickLoop ("Manager Loop");
    ASSERT_NO_FATAL_FAILURE (clickAndWaitUntilPlaying (record));
    auto& thread = player->getRenderThread();

    // Passing false runs the command synchronously, and a true result says only that a target
    // performed it. The render thread changes its state afterwards, hence the polling on the next
    // line.
    ASSERT_TRUE (harness.commandManager.invokeDirectly (AuditionPlayerCommands::stop, false));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return thread.getPlayState() == EditorRenderThread::stopped; }));

    // The track rows hear each play state the render thread announces.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return player->getTrackSelector().getPlayerState() == EditorRenderThread::stopped; }));

    // The toggle acts on the current state: having waited for stopped above, it must start
    // playback.
    ASSERT_TRUE (harness.commandManager.invokeDirectly (AuditionPlayerCommands::playStopToggle, false));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return thread.getPlayState() == EditorRenderThread::playing; }));

    // The transport shows the state the render thread announced.
    svtest::deliverPendingMessages();
    auto* transport = dynamic_cast<AuditionPlayerTransport*> (player->getTransport());
    ASSERT_NE (transport, nullptr);
    EXPECT_TRUE (transport->getPlayButton().getToggleState());
    EXPECT_FALSE (transport->getStopButton().getToggleState());
    EXPECT_EQ (player->getTrackSelector().getPlayerState(), EditorRenderThread::playing);
}

TEST_F (AuditionPlayerControlsTest, TheEditorBodyNamesTheClickedItemAndForgetsItWhenCleared)
{
    // The reference is kept through both clicks and the clearing, so the strip must be the same
    // component throughout, updated in place.
    auto& strip = player->getLoopEditor().getFileNameStrip();
    EXPECT_EQ (strip.getItemName(), juce::String());

    const auto first = addClickLoop ("First Loop");
    const auto second = addClickLoop ("Second Loop");

    ASSERT_NO_FATAL_FAILURE (clickAndWaitUntilPlaying (first));
    EXPECT_EQ (strip.getItemName(), "First Loop");
    EXPECT_EQ (strip.getQuality(), EditorFileNameAndQualityComponent::fullQuality);

    // Clicked while the first loop is still playing, so the name has to be replaced without a stop
    // in between.
    ASSERT_NO_FATAL_FAILURE (clickAndWaitUntilPlaying (second));
    EXPECT_EQ (strip.getItemName(), "Second Loop");

    // The name goes once the session's change has been delivered as a message, so the check polls
    // instead of reading it at once.
    player->getEditorSession()->clearSession();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return strip.getItemName().isEmpty(); }));
}

TEST_F (AuditionPlayerControlsTest, ALightweightPlayerTakesTheEditorBodysPlace)
{
    // Sized before the temporary file is played, so that the loop editor has an area to hand over.
    player->setSize (1200, 74);
    const auto file = libraryFolder.get().getChildFile ("temporary_click.wav");
    ASSERT_TRUE (mixtest::writeClickLoopWav (file, 48000.0, 48000, {0, 24000}));

    player->playTemporaryFile (file);
    auto* view = player->getLightweightPlayerView();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds(), player->getLoopEditor().getBounds());
    // Without this, two empty rectangles would compare equal above and prove nothing.
    EXPECT_FALSE (view->getBounds().isEmpty());

    player->removeLightweightPlayer();
    EXPECT_EQ (player->getLightweightPlayerView(), nullptr);
}

TEST_F (AuditionPlayerControlsTest, RemovedLightweightPlayersAreGoneWhenThePanelIs)
{
    // A removed player must not outlive the panel: it reports to the panel's power-saving
    // supervisor until it is deleted. A file player deletes its temporary file when it goes.
    const auto file = libraryFolder.get().getChildFile ("retiring_click.wav");
    ASSERT_TRUE (mixtest::writeClickLoopWav (file, 48000.0, 48000, {0}));

    player->playTemporaryFile (file);
    svtest::deliverPendingMessages();
    player->removeLightweightPlayer();
    // No messages are pumped between the removal and this reset, so deletion cannot be left to a
    // later turn of the message loop: destroying the panel has to finish it. The missing file is
    // the evidence that the removed player was really deleted.
    player.reset();

    EXPECT_FALSE (file.existsAsFile());
}

TEST_F (AuditionPlayerControlsTest, ScreenshotWithAnItemLoaded)
{
    const int width = 1200, height = 74;
    player->setSize (width, height);
    // Taken before anything is clicked and at the same size as the later picture, to serve as the
    // baseline for the last comparison.
    const auto emptyShot = player->createComponentSnapshot (player->getLocalBounds(), true, 1.0f);

    const auto record = addClickLoop ("Screenshot Loop");
    ASSERT_NO_FATAL_FAILURE (clickAndWaitUntilPlaying (record));
    // Step 0 means the "Rendering" badge is gone; otherwise it could be drawn over the editor body
    // in the picture.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getRenderingStep() == 0; }));

    const auto shot = player->createComponentSnapshot (player->getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("audition_player_item_loaded.png");
    // A JUCE FileOutputStream appends to an existing file, so a picture from an earlier run has to
    // go first.
    file.deleteFile();
    {
        // The block closes the stream, which flushes the PNG to disk before it is loaded again
        // below.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    // At scale 1.0 one pixel is one layout unit, which lets the layout's rectangles select areas
    // of the picture directly.
    ASSERT_EQ (written.getBounds(), player->getLocalBounds());

    // The true here relies on the player starting in the compact view, as this test does not
    // choose one itself.
    const auto layout = AuditionPlayerLayout::compute (width, height, true);
    const auto countNotBackground = [&] (juce::Rectangle<int> area)
    {
        return imagecheck::countPixels (written.getClippedImage (area), [] (juce::Colour p)
                                        { return !imagecheck::coloursAreClose (p, SvColours::editorToolbarBg, 12); });
    };

    // The transport's buttons and the tempo toolbar stand out from the player's background.
    EXPECT_GT (countNotBackground (layout.transport), 200);
    // Narrowed to the tempo toolbar's own width, so other content in a wider toolbar area cannot
    // satisfy the count.
    EXPECT_GT (countNotBackground (layout.toolbar.withWidth (AuditionBpmToolbar::preferredWidth)), 200);

    // The item's name sits on its label box at the bottom of the editor body: the box's colour
    // over the body appears there, and the strip's area changed from the empty player's.
    const auto body = layout.editorBody;
    // The row is 18 high and ends 5 pixels above the body's bottom. With the body at 8 and 58
    // high, its bottom is 66 and the row covers 43 to 61. That is 120 x 18 = 2160 pixels, of which
    // more than 400 must show the box colour.
    const auto labelRow = juce::Rectangle<int> (body.getX() + 20, body.getBottom() - 23, 120, 18);
    // The label box is blended over the track background, so the colour to look for is the
    // composite, not the box colour by itself.
    const auto boxColour = SvColours::editorTrackBg.overlaidWith (SvColours::editorFilenameBg);
    EXPECT_GT (imagecheck::countPixels (written.getClippedImage (labelRow), [boxColour] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, boxColour, 6); }),
               400);
    EXPECT_GT (imagecheck::countPixels (written.getClippedImage (labelRow), [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, SvColours::editorFilenameFg, 30); }),
               10);
    EXPECT_FALSE (imagecheck::imagesAreEqual (written.getClippedImage (labelRow),
                                              emptyShot.getClippedImage (labelRow)));
}
