// The test mode's debug page: served only with "--apitest" and a valid token, opened in a browser
// through the test client's authentication, echoing what it was asked (escaped for HTML) and
// linking to every route with the token.

#include "local_api_fixture.h"

#include <local_api/sv_local_api_debug_page.h>

using namespace localapitest;

namespace
{
juce::File goldenFile (const juce::String& name)
{
    return juce::File (__FILE__).getSiblingFile ("golden").getChildFile (name);
}

using LocalApiDebugPageTest = LocalApiFixture;
} // namespace

TEST_F (LocalApiDebugPageTest, TestModeServesThePageAndOpensTheTestClientsAuthentication)
{
    startApi ({"--apitest"});

    ASSERT_EQ (openedInBrowser.size(), 1);
    EXPECT_EQ (openedInBrowser[0], "http://localhost:" + juce::String (ports[1]) + "/api/v1/auth?plug=svTest&instance=1");

    const auto token = authenticate ("svTest", SettingsKeys::local_api_key_svtest);
    ASSERT_TRUE (token.isNotEmpty());

    const auto page = get (ports[0], "/test?x=1&auth=" + token);
    EXPECT_EQ (page.status(), 200);
    EXPECT_TRUE (page.head().contains ("Content-Type: text/html")) << page.head();
    EXPECT_EQ (page.body().rfind ("<html><body><h1>DEBUG MENU!</h1>", 0), 0u) << page.body();
    EXPECT_NE (page.body().find ("with params: <br/>x = 1<br/>"), std::string::npos);
    EXPECT_NE (page.body().find ("auth=<strong>" + token.toStdString() + "</strong>"), std::string::npos);
    EXPECT_EQ (page.body().substr (page.body().size() - 16), "</body></html>\r\n");

    EXPECT_EQ (get (ports[0], "/test?x=1").status(), 401) << "the page needs a token like every functional route";
}

TEST_F (LocalApiDebugPageTest, WithoutTestModeThereIsNoPageAndNoBrowser)
{
    startApi();
    EXPECT_TRUE (openedInBrowser.isEmpty());

    const auto token = authenticate ("partner", SettingsKeys::local_api_key_partner);
    ASSERT_TRUE (token.isNotEmpty());
    EXPECT_EQ (get (ports[0], "/test?auth=" + token).status(), 404);
}

TEST (LocalApiDebugPage, IsTheGoldenPageForAnEchoedParameter)
{
    const auto page = DebugUrlHandler::makePage ("GET", "/test", {{"x", "1"}, {"auth", "0123abcd"}});
    const auto golden = goldenFile ("debug_page_x1.html");
    ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName();
    EXPECT_EQ (page, golden.loadFileAsString().trimEnd());
}

TEST (LocalApiDebugPage, EchoesByTheNumberOfParametersAndEscapesWhatItEchoes)
{
    struct Case
    {
        const char* what;
        juce::String method, path;
        std::vector<LocalApiText::Parameter> parameters;
        juce::String echo;
    };

    const auto opening = [] (const juce::String& method, const juce::String& path)
    {
        return "I, the Sonivault Local API, see you are talking to me using: " + method + "<br/>via: " + path
               + "<br/>";
    };

    for (const auto& c : {
             Case{"none", "GET", "/test", {}, opening ("GET", "/test") + "with no params<br/>"},
             Case{"auth alone, any case", "GET", "/test", {{"AUTH", "t"}},
                  opening ("GET", "/test") + "With just the auth param<br/>"},
             Case{"one other", "GET", "/test", {{"q", "kick"}}, opening ("GET", "/test") + "With just one param: q - kick<br/>"},
             Case{"several, auth left out", "POST", "/test", {{"a", "1"}, {"auth", "t"}, {"b", ""}},
                  opening ("POST", "/test") + "with params: <br/>a = 1<br/>b = <br/>"},
             Case{"hostile", "G<i>T", "/test/<b>", {{"<script>alert(1)</script>", "a'b\"c&d"}, {"auth", "<x>"}},
                  opening ("G&lt;i&gt;T", "/test/&lt;b&gt;")
                      + "with params: <br/>&lt;script&gt;alert(1)&lt;/script&gt; = a&#39;b&quot;c&amp;d<br/>"},
         })
    {
        SCOPED_TRACE (c.what);
        const auto page = DebugUrlHandler::makePage (c.method, c.path, c.parameters);
        EXPECT_TRUE (page.contains ("<br> " + c.echo + "<br/>Your <strong>auth</strong>")) << page;
        EXPECT_FALSE (page.contains ("<script>"));
        EXPECT_FALSE (page.contains ("<x>")) << "the token is escaped too";
    }
}
