// The product catalogue as the inbound sync drives it: the sync's millisecond server times
// become the catalogue's seconds.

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

TEST (ProductDatabaseCatalogue, ServerTimesInMillisecondsDriveTheCatalogueInSeconds)
{
    svtest::RecordingStatus status;
    ChangeListApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase database (api, bus);
    ProductDatabaseCatalogue catalogue (database);

    constexpr juce::int64 stored = 1700000000;
    database.writeUpdateTimestamp (stored);

    // 15 minutes later: too soon for another change list.
    catalogue.serverTimeReceived ((stored + 900) * 1000 + 999);
    EXPECT_TRUE (api.asked.empty());

    catalogue.serverTimeReceived (-1);
    EXPECT_TRUE (api.asked.empty());

    catalogue.serverTimeReceived ((stored + 1800) * 1000 + 250);
    EXPECT_EQ (api.asked, std::vector<juce::int64>{stored});
    EXPECT_EQ (database.readUpdateTimestamp(), stored + 1800);

    catalogue.resetUpdateTimestamp();
    EXPECT_EQ (database.readUpdateTimestamp(), 0);

    svtest::deliverPendingMessages();
}
