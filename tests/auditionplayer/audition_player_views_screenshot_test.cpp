// Pictures of the real audition panel, as the browser builds it, with a click loop loaded: the
// compact bar and the multi-track view, written to the test output folder for a person to look
// at; the test checks what each picture must show.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_layout.h>

#include <audition/audition_test_helpers.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
class AuditionPlayerViewsScreenshotTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);
    }

    void TearDown() override
    {
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

TEST_F (AuditionPlayerViewsScreenshotTest, CompactAndMultiTrackViewsWithAnItemLoaded)
{
    const auto record = addClickLoop ("Views Loop");
    provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            return player->getCurrentItem().uuid == record.uuid && !player->getEditorSession()->isLoading()
                   && !player->getRenderThread().hasPendingWork();
        }));

    const struct
    {
        const char* file;
        bool compact;
        int width, height;
    } views[] = {
        {"audition_player_compact.png", true, 1200, 74},
        {"audition_player_multitrack.png", false, 1200, 360},
    };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.file);
        player->setEditorOpen (view.compact);
        player->setSize (view.width, view.height);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getRenderingStep() == 0; }));
        svtest::deliverPendingMessages();

        EXPECT_EQ (player->isCompactView(), view.compact);
        const auto layout = AuditionPlayerLayout::compute (view.width, view.height, view.compact);
        EXPECT_EQ (player->getLoopEditor().getBounds(), layout.editorBody);
        EXPECT_EQ (player->getTransport()->getBounds(), layout.transport);

        const auto shot = player->createComponentSnapshot (player->getLocalBounds(), true, 1.0f);
        const auto outputFolder = svtest::getTestOutputFolder();
        ASSERT_TRUE (outputFolder.createDirectory());
        const auto file = outputFolder.getChildFile (view.file);
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
        }

        const auto written = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (written.isValid());
        ASSERT_EQ (written.getBounds(), player->getLocalBounds());

        const auto countNotBackground = [&] (juce::Rectangle<int> area)
        {
            return imagecheck::countPixels (written.getClippedImage (area), [] (juce::Colour p) {
                return !imagecheck::coloursAreClose (p, SvColours::editorToolbarBg, 12);
            });
        };

        // The transport stands out in both views; the editor body is drawn where the layout puts
        // it, in the top bar's right end or under the top bar.
        EXPECT_GT (countNotBackground (layout.transport), 200);
        EXPECT_GT (countNotBackground (layout.editorBody), layout.editorBody.getWidth() * 4);

        if (!view.compact)
        {
            EXPECT_GE (layout.editorBody.getY(), AuditionPlayerLayout::maxTopBarHeight)
                << "the body lies under the top bar";
        }
    }
}
