// The export windows' view of a real session: tracks in use, the current track's item, and the
// news of a change of the current track or of the items.

#include <auditionplayer/sv_export_settings_session.h>
#include <editor/mix_session_fixture.h>
#include <editor_views/sv_loop_editor_component.h>

#include <gtest/gtest.h>

namespace exportsettingssessiontest
{
// Counts notifications without recording what changed, so a test compares the count before and
// after a step.
struct CountingSessionListener : AuditionExportSession::Listener
{
    void exportSessionChanged() override { ++changes; }
    int changes = 0;
};

class EditorExportSessionTest : public mixtest::MixSessionFixture
{
};

TEST_F (EditorExportSessionTest, FollowsTheTracksAndTheCurrentTracksItem)
{
    // The export session is built on the action manager and the editor, so it is declared after
    // both and destroyed before them.
    EditorSessionActionManager actionManager (services, *session);
    LoopEditorComponent editor (*session);
    EditorExportSession exportSession (actionManager, editor);
    CountingSessionListener listener;
    exportSession.addListener (&listener);

    EXPECT_EQ (exportSession.countTracksInUse(), 0);
    EXPECT_FALSE (exportSession.hasCurrentItem());
    EXPECT_EQ (exportSession.getCurrentItemState(), ItemActionManager::noItem);
    EXPECT_EQ (exportSession.getCurrentItemPrice(), -1);
    EXPECT_FALSE (exportSession.purchaseCurrentItem()) << "nothing to buy without an item";

    const auto loop = addClickLoop ("Kick 01.wav");
    ASSERT_NO_FATAL_FAILURE (loadTrack (1, loop));
    // The loaded track reaches the item managers through this refresh, and the messages it may
    // post are delivered before the figures are read.
    actionManager.refreshItemActionManagers();
    svtest::deliverPendingMessages();

    EXPECT_EQ (exportSession.countTracksInUse(), 1);
    EXPECT_FALSE (exportSession.hasCurrentItem()) << "track 0 is current and empty";
    EXPECT_TRUE (exportSession.getItemsToPurchase().empty()) << "the library's own loop is owned";

    // Taken after the pending messages, so that notifications from loading the track do not count
    // as news of the track change.
    const auto before = listener.changes;
    editor.setCurrentTrackIndex (1);
    // The test passes on the change itself. At least one notification must follow, the exact
    // number is left open.
    exportSession.currentTrackChanged();
    EXPECT_GT (listener.changes, before);
    EXPECT_TRUE (exportSession.hasCurrentItem());
    EXPECT_EQ (exportSession.getCurrentItemState(), ItemActionManager::available);
    EXPECT_EQ (exportSession.getCurrentItemManager()->getItemReference().uuid, loop.uuid);

    // The listener is declared after the session and so destroyed first; it has to be taken off
    // the list before that.
    exportSession.removeListener (&listener);
}
} // namespace exportsettingssessiontest
