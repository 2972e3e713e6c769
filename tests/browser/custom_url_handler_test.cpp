// Internal links: the texts the builders make, and what following a link records and posts.

#include <browser/sv_custom_url_handler.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>

#include <thread>
#include <vector>

// Compares built links with literal texts, then follows four links from launch to delivery and
// counts user actions from several threads. A launch queues a message on the bus and an analytics
// record: the messages arrive once the test pumps the queue, and the records are read after the
// analytics manager has been destroyed. The action count is shared by the whole process, so each
// test that checks it resets it first.
TEST (CustomUrlBuilders, EachFormIsTheSchemeTheKindAndItsNumberOrIdentifier)
{
    const juce::Uuid item ("0F8FAD5B-D9CB-469F-A165-70867728950E"); // written back in lower case
    // Null in every byte but the last, so a builder that tested just part of the identifier would
    // drop it as if no item were given.
    const juce::Uuid lastByteOnly ("00000000-0000-0000-0000-000000000001");

    const struct
    {
        const char* label;
        juce::String link;
        const char* expected;
    } cases[] = {
        {"product, null item", makeProductLink (1234, juce::Uuid::null()), "sonivault://product/1234"},
        {"product with item", makeProductLink (1234, item),
         "sonivault://product/1234/0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"product, item with one non-zero byte", makeProductLink (5, lastByteOnly),
         "sonivault://product/5/00000000-0000-0000-0000-000000000001"},
        {"collection", makeCollectionLink (item),
         "sonivault://collection/0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"preview", makePlayPreviewLink (42), "sonivault://playpreview/42"},
        {"label page", makeLabelPageLink (7), "sonivault://page/label/7"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (c.link, c.expected);
    }

    // The preview and label forms are SvURL's own text, so they compare equal with links it made.
    EXPECT_EQ (makeLabelPageLink (7), SvURL ("sonivault://page/label/7").toString (true));
}

TEST (CustomUrlLaunch, EachLinkIsLoggedWithTheNextCountAndPostedAsMessage8OpeningNothing)
{
    svtest::TempFolder logFolder;
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    juce::StringArray opened;
    // Stands in for the system browser and reports success, so a link sent there would land in
    // `opened`. The lambda refers to a local, which is why the launcher is set back to null before
    // the test ends.
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    SimpleMessageManager bus;
    std::vector<SvURL> received;
    SimpleHandler<InternalLinkMessage> handler (bus,
                                                [&received] (const SvURL& url) { received.push_back (url); });

    const struct
    {
        juce::String link;
        const char* source;
        // End of the log line. The sub path leaves out the query, so search/loops?q=deep%20house
        // gives loops, and the value of auth_token is masked.
        const char* expectedRecord;
    } cases[] = {
        {makeProductLink (1234, juce::Uuid::null()), "explore page header buttons",
         "message=navigation;; url=sonivault://product/1234;; url_domain=product;; url_sub_path=1234;; "
         "source_description=explore page header buttons;; user_action_count=1;; "
         "additional_data=launchAsync"},
        {makeLabelPageLink (7), "product page label",
         "message=navigation;; url=sonivault://page/label/7;; url_domain=page;; url_sub_path=label/7;; "
         "source_description=product page label;; user_action_count=2;; additional_data=launchAsync"},
        {"sonivault://search/loops?q=deep%20house", "tag cell",
         "message=navigation;; url=sonivault://search/loops?q=deep%20house;; url_domain=search;; "
         "url_sub_path=loops;; source_description=tag cell;; user_action_count=3;; "
         "additional_data=launchAsync"},
        {"sonivault://product/5?auth_token=abc123&q=x", "local api",
         "message=navigation;; url=sonivault://product/5?auth_token=(removed)&q=x;; url_domain=product;; "
         "url_sub_path=5;; source_description=local api;; user_action_count=4;; additional_data=launchAsync"},
    };

    // Must come before the first launch: the expected records count from 1 to 4.
    resetFollowedLinkCountForTests();

    for (const auto& c : cases)
    {
        launchCustomUrl (bus, c.link, c.source);
        EXPECT_TRUE (received.empty()) << "delivered later, on the message thread";
    }

    EXPECT_EQ (bus.getNumPending(), 4);
    svtest::deliverPendingMessages();
    SvURL::setBrowserLauncherForTests (nullptr);
    EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString ("\n");

    ASSERT_EQ (received.size(), 4u);

    // Messages are expected in launch order, so index i pairs each with its case. The last one
    // still equals the link with its token: the masking applies to the log alone.
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ (received[i], SvURL (cases[i].link)) << cases[i].link;

    // The query value arrives decoded, while the log record keeps %20.
    EXPECT_EQ (received[2].getParameterValues(), juce::StringArray ("deep house"));

    analytics.reset(); // writes every queued record
    juce::StringArray records;

    for (const auto& line : svtest::readLines (logFolder / "app.log"))
        if (line.contains ("message=navigation"))
            records.add (line);

    ASSERT_EQ (records.size(), 4) << records.joinIntoString ("\n");

    for (int i = 0; i < records.size(); ++i)
    {
        EXPECT_TRUE (records[i].contains ("criticality=INFO")) << records[i];
        EXPECT_TRUE (records[i].endsWith (cases[i].expectedRecord)) << records[i];
    }
}

TEST (CustomUrlLaunch, TheUserActionCountIsOneCounterForEveryThread)
{
    // The local API and the DAW link count their requests from their own threads.
    resetFollowedLinkCountForTests();
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            []
            {
                // Four threads of 10000 calls take the numbers 1 to 40000, so the next call must
                // give 40001. Two threads reading the same value would leave the total short.
                for (int i = 0; i < 10000; ++i)
                    nextUserActionCount();
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (nextUserActionCount(), 40001) << "no count lost between threads";
}
