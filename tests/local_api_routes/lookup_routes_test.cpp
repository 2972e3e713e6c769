// The lookups by file path and by content hash, as a client reads them over the local API.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_lookup_routes.h>

namespace routestest
{
class LookupRoutesTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        if (HasFatalFailure())
            return;

        // The user's folder is recorded as a user-content root, so its files are found by path.
        item (items.userRoot).setAttribute ("localUserContentRoot", userFiles.get().getFullPathName());

        addRoute ("/api/v1/finduuid$", std::make_unique<FindUuidHandler> (context()));
        addRoute ("/api/v1/searchbysha$", std::make_unique<SearchByShaUrlHandler> (context()));
    }

    localapitest::Answer findUuid (const juce::String& path)
    {
        return get ("/api/v1/finduuid?path=" + juce::URL::addEscapeChars (path, true));
    }

    static std::string plain (const juce::Uuid& uuid) { return uuid.toString().toStdString(); }
};

TEST_F (LookupRoutesTest, FindUuidAnswersTheItemOfAPath)
{
    const auto samplePath = item (items.storeSample).getFile().getFullPathName();
    const auto minePath = (userFiles / "mine.wav").getFullPathName();

    // A pending analysis shows; an empty fingerprint is still reported for a file.
    item (items.userSample).setFlagBit (CloudItemFlags::ANALYSIS_BIT_40, true);

    const struct Case
    {
        const char* name;
        juce::String path;
        nlohmann::json expected;
    } cases[] = {
        {"a store sample",
         samplePath,
         {{"uuid", plain (items.storeSample)}, {"sha", items.storeFingerprint.toStdString()}}},
        {"user content awaiting analysis",
         minePath,
         {{"uuid", plain (items.userSample)}, {"sha", ""}, {"awaitingAnalysis", true}}},
        {"a folder has no sha", userFiles.get().getFullPathName(), {{"uuid", plain (items.userRoot)}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answer = findUuid (c.path);
        ASSERT_EQ (answer.status(), 200) << answer.raw;
        EXPECT_EQ (json (answer), c.expected);
    }

    // Once the analysis bits are clear, the key is gone.
    item (items.userSample).setFlagBit (CloudItemFlags::ANALYSIS_BIT_40, false);
    EXPECT_FALSE (json (findUuid (minePath)).contains ("awaitingAnalysis"));

    // A folder with a pending analysis says so, still without "sha".
    item (items.userRoot).setFlagBit (CloudItemFlags::ANALYSIS_BIT_1, true);
    EXPECT_EQ (json (findUuid (userFiles.get().getFullPathName())),
               (nlohmann::json{{"uuid", plain (items.userRoot)}, {"awaitingAnalysis", true}}));
}

TEST_F (LookupRoutesTest, FindUuidFailures)
{
    const struct Case
    {
        const char* name;
        juce::String target;
        int status;
        const char* line;
    } cases[] = {
        {"no path", "/api/v1/finduuid", 400, "Missing path parameter"},
        {"empty path", "/api/v1/finduuid?path=", 400, "Missing path parameter"},
        {"outside the library", "/api/v1/finduuid?path=%2Fnowhere%2Fkick.wav", 404,
         "File not in Sonivault database (yet?)"},
#if !JUCE_WINDOWS
        // The library's lookup would read the backslash as a separator and find mine.wav; here
        // it is part of a name no file of the library has.
        {"a backslash is part of the name",
         "/api/v1/finduuid?path=" +
             juce::URL::addEscapeChars (userFiles.get().getFullPathName() + "\\mine.wav", true),
         404, "File not in Sonivault database (yet?)"},
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answer = get (c.target);
        EXPECT_EQ (answer.status(), c.status) << answer.raw;
        EXPECT_EQ (text (answer), c.line);
    }
}

TEST_F (LookupRoutesTest, SearchByShaChecksTheDigest)
{
    const auto valid = items.storeFingerprint;

    const struct Case
    {
        const char* name;
        juce::String target;
        int status;
        const char* line;
    } cases[] = {
        {"no sha", "/api/v1/searchbysha", 400, "Missing sha parameter"},
        {"empty sha", "/api/v1/searchbysha?sha=", 400, "Missing sha parameter"},
        {"63 characters", "/api/v1/searchbysha?sha=" + valid.substring (1), 400,
         "Malformed SHA. SHA should be 64 characters of hex."},
        {"65 characters", "/api/v1/searchbysha?sha=" + valid + "0", 400,
         "Malformed SHA. SHA should be 64 characters of hex."},
        {"a g among 64", "/api/v1/searchbysha?sha=g" + valid.substring (1), 400,
         "Malformed SHA. SHA should be 64 characters of hex."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answer = get (c.target);
        EXPECT_EQ (answer.status(), c.status) << answer.raw;
        EXPECT_EQ (text (answer), c.line);
    }
}

TEST_F (LookupRoutesTest, SearchByShaAnswersEveryItemOfTheDigestAsStored)
{
    // The same sample in two places shares its digest; one item's digest is stored in upper case.
    const auto upper = juce::String::repeatedString ("AB", 32);
    item (items.userSample).setAttribute ("fingerprint", upper);

    const auto shared = get ("/api/v1/searchbysha?sha=" + items.storeFingerprint);
    ASSERT_EQ (shared.status(), 200) << shared.raw;
    EXPECT_EQ (json (shared),
               (nlohmann::json{{{"isAudio", true},
                                {"isDirectory", false},
                                {"isOffline", false},
                                {"isSyncedToSonivaultServer", true},
                                {"name", "demo 1.wav"},
                                {"ownership", "BoughtContent"},
                                {"quality", "master"},
                                {"uuid", items.storeSample.toDashedString().toStdString()}},
                               {{"isAudio", true},
                                {"isDirectory", false},
                                {"isOffline", false},
                                {"isSyncedToSonivaultServer", true},
                                {"name", "demo 2.wav"},
                                {"ownership", "BoughtContent"},
                                {"quality", "none"},
                                {"uuid", items.missingSample.toDashedString().toStdString()}}}));

    const struct Case
    {
        const char* name;
        juce::String digest;
        std::vector<juce::Uuid> found;
    } cases[] = {
        {"upper case passes and finds what is stored in upper case", upper, {items.userSample}},
        {"its lower-case form finds nothing", upper.toLowerCase(), {}},
        {"an upper-case form of a lower-case digest finds nothing", items.storeFingerprint.toUpperCase(), {}},
        {"no item has it", juce::String::repeatedString ("0", 64), {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto answer = get ("/api/v1/searchbysha?sha=" + c.digest);
        ASSERT_EQ (answer.status(), 200) << answer.raw;
        std::vector<juce::Uuid> found;

        for (auto& entry : json (answer))
            found.push_back (juce::Uuid (juce::String (entry["uuid"].get<std::string>())));

        EXPECT_EQ (found, c.found);

        if (c.found.empty())
        {
            EXPECT_EQ (answer.body(), "[]\r\n");
        }
    }

    // User content tells its own ownership; offline user content is reported so.
    item (items.offlineSample).setAttribute ("fingerprint", upper);
    const auto both = json (get ("/api/v1/searchbysha?sha=" + upper));
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[0]["ownership"], "UserContent");
    EXPECT_EQ (both[1]["isOffline"], true);
    EXPECT_EQ (both[1]["quality"], "userContentAndOffline");
}
} // namespace routestest
