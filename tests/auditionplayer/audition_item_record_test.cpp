// A played item whose record the session's item store does not hold: it plays at once with what
// the selection gave, and its full record is read in the background from the stand-in web service
// (started on loopback by the test), or stays as it was while the service is away.

#include "audition_player_fixture.h"

#include <api/api_test_helpers.h>
#include <audition/audition_test_helpers.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor/cloud_item_lite_db.h>
#include <foundation/sv_thread_pool.h>

#include <gtest/gtest.h>

namespace
{
class AuditionItemRecordTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        ASSERT_TRUE (client.signIn());
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 48000.0), juce::String());

        auto context = makePlayerContext();
        context.apiClient = client.api.get();
        context.threadPool = &pool;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        harness.stack.getSelectionManager().setSelectionProvider (&provider);
    }

    void TearDown() override
    {
        harness.stack.getSelectionManager().setSelectionProvider (nullptr);
        player.reset();
        deviceManager.closeAudioDevice();
        pool.getThreadPool().removeAllJobs (true, 20000);
        svtest::deliverPendingMessages();
        MixSessionFixture::TearDown();
    }

    CloudItemLiteDb& records() { return player->getEditorSession()->getItemRecords(); }

    svapitest::SignedInClient client;
    SvThreadPool pool{2};
    std::unique_ptr<AuditionPlayer> player;
};
} // namespace

TEST_F (AuditionItemRecordTest, AMissingRecordIsFetchedInTheBackgroundAndTheItemPlaysMeanwhile)
{
    const struct
    {
        const char* what;
        bool serviceUp;
        const char* nameAfter;
    } cases[] = {
        {"the service knows the item", true, "Remote Loop.wav"},
        {"the service is away", false, "Clicked Loop.wav"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Uuid uuid, parent;
        ASSERT_EQ (client.api->createCloudItem (uuid.toDashedString(), parent.toDashedString(), "Remote Loop.wav"),
                   ServerOutcome::success);

        if (!c.serviceUp)
            client.server.server.stop();

        // A store item the library does not hold, as a results page offers it.
        ItemReference clicked;
        clicked.uuid = uuid;
        clicked.name = "Clicked Loop.wav";
        clicked.bpm = 120.0;
        clicked.hash = "00112233445566778899aabbccddeeff";
        const auto asked = client.server.countRequests ("/api/cloud_items/" + uuid.toDashedString().toStdString() + ".xml");

        provider.callItemListeners (clicked, {});
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return player->getCurrentItem().uuid == uuid; }));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !records().isRequested (uuid); }));
        svtest::deliverPendingMessages();

        EXPECT_EQ (records().getItem (uuid).name, c.nameAfter);
        EXPECT_EQ (player->getCurrentItem().uuid, uuid) << "the item stays the current one";

        if (c.serviceUp)
        {
            EXPECT_EQ (client.server.countRequests ("/api/cloud_items/" + uuid.toDashedString().toStdString() + ".xml"),
                       asked + 1)
                << "read once";
        }
    }
}
