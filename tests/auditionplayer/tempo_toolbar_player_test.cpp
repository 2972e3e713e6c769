// The strip of audition toolbars as the audition player's toolbar, over a real library of generated
// click loops and the "Null Audio" device: a clicked item's tempo and the current track reach it.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_tempo_toolbar.h>

#include <audition/audition_test_helpers.h>
#include <audition/sv_audition_player_ui_state.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/view_stack_harness.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <editor/mix_session_fixture.h>

namespace
{
class TempoToolbarPlayerTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

        auto context = makePlayerContext();
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);

        auto ownStrip = std::make_unique<AuditionPlayerToolbar> (*player);
        strip = ownStrip.get();
        player->setToolbar (std::move (ownStrip));
    }

    void TearDown() override
    {
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        MixSessionFixture::TearDown();
    }

    void clickAndWait (const CloudItemLite& record)
    {
        provider.callItemListeners (ItemReference::forItem (CloudItem::forUuid (library, record.uuid)), {});
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == record.uuid; }));
        svtest::deliverPendingMessages();
    }

    std::unique_ptr<AuditionPlayer> player;
    AuditionPlayerToolbar* strip = nullptr;
};
} // namespace

//==============================================================================
TEST_F (TempoToolbarPlayerTest, AClickedItemsTempoShowsAndTheSpeedButtonsActOnTheCurrentTrack)
{
    auto& toolbar = strip->getTempoToolbar();
    EXPECT_EQ (toolbar.getFollowedTrack(), player->getCurrentTrack());
    EXPECT_EQ (toolbar.getBpmBox().getValue(), 120.0);

    // The compact switch reaches the strip.
    player->setEditorOpen (false);
    EXPECT_FALSE (strip->isCompact());
    player->setEditorOpen (true);
    EXPECT_TRUE (strip->isCompact());

    const auto loop = addClickLoop ("Beats.wav");
    ASSERT_NO_FATAL_FAILURE (clickAndWait (loop));

    // The file's tempo is shown, and showing it leaves it the file's.
    EXPECT_EQ (player->getTempo().getTempoSource(), AuditionPlayerTempo::fileSource);
    EXPECT_EQ (toolbar.getBpmBox().getValue(), player->getTempo().getTempo());
    EXPECT_EQ (toolbar.getTooltip(),
               "The tempo.  This is currently being set automatically from the last loop you've selected.");

    auto* track = player->getCurrentTrack();
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (toolbar.getFollowedTrack(), track);

    toolbar.getHalfButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_DOUBLE_EQ (track->getTempoMultiplier(), 0.5);
    EXPECT_TRUE ((bool)player->getUiState()[AuditionPlayerUiState::halfSpeedToggle]);

    // Locking keeps the tempo when the next item comes.
    toolbar.getLockButton().triggerClick();
    svtest::deliverPendingMessages();
    const auto locked = player->getTempo().getTempo();
    ASSERT_NO_FATAL_FAILURE (clickAndWait (addClickLoop ("Other.wav")));
    EXPECT_EQ (player->getTempo().getTempoSource(), AuditionPlayerTempo::userSource);
    EXPECT_EQ (toolbar.getBpmBox().getValue(), locked);
}
