// The trigger routes hand the navigation an address on the message bus: what each request posts,
// read back the way the navigation reads it (decoded once), with hostile values that try to add
// parameters, a path or a query of their own.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_status_routes.h>

#include <browser/sv_custom_url_handler.h>

namespace statustriggerstest
{
class TriggerRoutesTest : public routestest::LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        if (HasFatalFailure())
            return;

        addRoute ("/api/v1/ui/search$", std::make_unique<TriggerSearchHandler> (context()));
        addRoute ("/api/v1/ui/show$", std::make_unique<TriggerOpenInLibraryHandler> (context()));
    }

    /** The answer's status and line, and the address it posted, once delivered ("none" when
        nothing was posted).
    */
    std::pair<juce::String, SvURL> trigger (const juce::String& target)
    {
        const auto answer = get (target);
        const auto line = juce::String (answer.status()) + " " + text (answer);

        // Posted before the answer was written: delivered by the next pass of the message loop.
        svtest::deliverPendingMessages();
        const auto address = posted.empty() ? SvURL ("none") : posted.front();
        EXPECT_LE (posted.size(), 1u) << target;
        posted.clear();
        return {line, address};
    }

    static juce::StringArray pairsOf (const SvURL& url)
    {
        juce::StringArray pairs;

        for (int i = 0; i < url.getParameterNames().size(); ++i)
            pairs.add (url.getParameterNames()[i] + "=" + url.getParameterValues()[i]);

        return pairs;
    }

    std::vector<SvURL> posted;
    SimpleHandler<InternalLinkMessage> links{bus, [this] (const SvURL& url) { posted.push_back (url); }};
};

TEST_F (TriggerRoutesTest, ASearchPostsOneAddressWhoseValuesComeBackAsTheServerDecodedThem)
{
    const auto kick = items.kickTag.toDashedString();

    struct Case
    {
        juce::String query;           // as sent
        juce::StringArray parameters; // as the navigation reads the address
    };

    const Case cases[] = {
        {"text=bass&tag=" + kick, {"text=bass", "tag=" + kick}},
        {"tag=a&tag=b", {"tag=a", "tag=b"}},                        // no "&" before the first part
        {"tag=a&text=kick&tag=b", {"text=kick", "tag=a", "tag=b"}}, // the text first, the tags in order
        {"text=a%26tag%3Devil", {"text=a&tag=evil"}},
        {"tag=x%3D1%26text%3Dy%23z%3F", {"tag=x=1&text=y#z?"}},
        {"text=%2525", {"text=%25"}}, // decoded once by the server, and once by the navigation
        {"text=a%252Bb", {"text=a%2Bb"}},
        {"text=kick+drum", {"text=kick+drum"}}, // the server keeps "+", and so does the address
        {"text=&tag=", {"tag="}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto [line, url] = trigger ("/api/v1/ui/search?" + c.query);
        EXPECT_EQ (line, "202 ");
        EXPECT_EQ (url.toString (false), "sonivault://search");
        EXPECT_EQ (pairsOf (url), c.parameters);
    }

    for (const char* query : {"", "text=", "tags=a", "Text=a"})
    {
        SCOPED_TRACE (query);
        const auto [line, url] = trigger (juce::String ("/api/v1/ui/search?") + query);
        EXPECT_EQ (line, "400 Missing Text and Tags parameter");
        EXPECT_EQ (url.toString (true), "none");
    }

    // Each launch is a "navigation" record naming the route.
    EXPECT_FALSE (usageLogLinesWith ("localapi TriggerSearchHandler").empty());
}

TEST_F (TriggerRoutesTest, ShowingTheLibraryPostsItsAddressWithTheUuidTextAsOnePathPiece)
{
    const auto uuid = items.userSample.toDashedString();

    struct Case
    {
        juce::String query;
        juce::String answer;
        juce::String address; // as posted, parameters included
        juce::String subPath;
    };

    const Case cases[] = {
        {"", "202 Missing uuid parameter so just showing library", "sonivault://library", ""},
        {"uuid=", "202 Missing uuid parameter so just showing library", "sonivault://library", ""},
        {"uuid=" + uuid, "202 ", "sonivault://library/" + uuid, uuid},
        // Neither a further path piece nor a query can be slipped in; the navigation finds no uuid
        // in what it gets, and says so.
        {"uuid=x%2F..%2Fpage%2Flabel%2F1", "202 ", "sonivault://library/x%2F..%2Fpage%2Flabel%2F1",
         "x%2F..%2Fpage%2Flabel%2F1"},
        {"uuid=" + uuid + "%3Ftext%3D1%23f", "202 ", "sonivault://library/" + uuid + "%3Ftext%3D1%23f",
         uuid + "%3Ftext%3D1%23f"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto [line, url] = trigger ("/api/v1/ui/show?" + c.query);
        EXPECT_EQ (line, c.answer);
        EXPECT_EQ (url.toString (true), c.address);
        EXPECT_EQ (url.getDomain(), "library");
        EXPECT_EQ (url.getSubPath(), c.subPath);
        EXPECT_TRUE (url.getParameterNames().isEmpty());
    }

    EXPECT_FALSE (usageLogLinesWith ("localapi TriggerOpenInLibraryHandler").empty());
}
} // namespace statustriggerstest
