#pragma once

// What the tests of the store's page parts share: a catalogue of a few products, a record of the
// links that clicks hand to the browser, and the usage-event log written while a test runs.

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_custom_url_handler.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <database/z_sqlite.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <memory>

namespace storetest
{
/** Collects what is written to the usage-event log while it lives. */
class UsageLogCapture
{
public:
    UsageLogCapture() : manager (std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault")) {}

    /** Ends the capture (writing everything queued) and answers the lines that contain the text. */
    juce::StringArray finishAndFind (const juce::String& text)
    {
        manager.reset();
        juce::StringArray found;

        for (const auto& line : svtest::readLines (folder / "app.log"))
            if (line.contains (text))
                found.add (line);

        return found;
    }

private:
    svtest::TempFolder folder;
    std::unique_ptr<SvAnalyticsManager> manager;
};

/** The browser's side of the bus: every link a click followed, in order. */
struct FollowedLinks
{
    explicit FollowedLinks (SimpleMessageManager& bus)
        : handler (bus, [this] (const SvURL& url) { links.add (url.toString (true)); })
    {
    }

    juce::StringArray links;
    SimpleHandler<InternalLinkMessage> handler;
};

/** A catalogue with the products the tests put into it, and services that reach it. */
class CatalogueFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (catalogue.isOpen());
        run ("delete from products");
        services.products = &catalogue;
        services.messageBus = &bus;
    }

    struct Product
    {
        int id;
        juce::String title, cover, coverBig, banner, labelName;
        int labelId;
        juce::String releasedAt;
    };

    void put (const Product& p)
    {
        StatementResetter insert (catalogue.getDatabase().prepare (
            "insert or replace into products (id, title, coverImageUrl, coverImageBigUrl, bannerImageUrl, "
            "labelname, "
            "labelid, releasedAt, enabled) values (?, ?, ?, ?, ?, ?, ?, ?, 1)"));
        insert->bindInt64 (1, p.id);
        insert->bindText (2, p.title);
        insert->bindText (3, p.cover);
        insert->bindText (4, p.coverBig);
        insert->bindText (5, p.banner);
        insert->bindText (6, p.labelName);
        insert->bindInt64 (7, p.labelId);
        insert->bindText (8, p.releasedAt);

        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    /** Gives a product put in the catalogue the address of its demo song. */
    void setDemoSong (int id, const juce::String& address)
    {
        StatementResetter update (catalogue.getDatabase().prepare ("update products set demosong = ? where id = ?"));
        update->bindText (1, address);
        update->bindInt64 (2, id);

        while (update->step() && !update->done)
        {
        }

        ASSERT_FALSE (update->failed) << update->errorText;
    }

    void run (const char* sql)
    {
        StatementResetter statement (catalogue.getDatabase().prepare (sql));

        while (statement->step() && !statement->done)
        {
        }
    }

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase catalogue{api, bus};
    AppServices services;
};
} // namespace storetest
