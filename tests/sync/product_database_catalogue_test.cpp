// The product catalogue as the inbound sync drives it: each server time may bring a change list,
// at most one per half hour of server time, and a reset brings the whole archive next.

#include <sync/product_database_catalogue.h>

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>

#include "common/sv_recording_status.h"
#include "common/sv_test_support.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the change lists asked for; every other request fails. */
struct ChangeListApi : public FakeGenericApi
{
    using FakeGenericApi::FakeGenericApi;

    int getCloudProductsSince (juce::int64 since, std::function<bool (const juce::XmlElement&)>) override
    {
        asked.push_back (since);
        return ServerOutcome::success;
    }

    std::vector<juce::int64> asked;
};
} // namespace

TEST (ProductDatabaseCatalogue, ServerTimesDriveTheCatalogueUpdates)
{
    svtest::RecordingStatus status;
    ChangeListApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase database (api, bus);
    ProductDatabaseCatalogue catalogue (database);

    constexpr juce::int64 stored = 1700000000;
    database.writeUpdateTimestamp (stored);

    // 15 minutes later: too soon for another change list.
    catalogue.serverTimeReceived (stored + 900);
    EXPECT_TRUE (api.asked.empty());

    catalogue.serverTimeReceived (-1);
    EXPECT_TRUE (api.asked.empty());

    catalogue.serverTimeReceived (stored + 1800);
    EXPECT_EQ (api.asked, std::vector<juce::int64>{stored});
    EXPECT_EQ (database.readUpdateTimestamp(), stored + 1800);

    catalogue.resetUpdateTimestamp();
    EXPECT_EQ (database.readUpdateTimestamp(), 0);

    svtest::deliverPendingMessages();
}
