// The tag routes over a small catalogue made by hand and a library whose counts the child-count
// cache keeps: every tag, suggestions, used tags with and without their ancestors, and a tag's
// parents, through a local API on free loopback ports.

#include <local_api/local_api_fixture.h>

#include <local_api_routes/sv_tag_routes.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <svsdk/tag_test_helpers.h>

namespace tagroutestest
{
using namespace localapitest;
// Chosen so that the order by uuid differs from any order by name, and one begins with a byte
// above 0x7f (it sorts last only when bytes compare as unsigned numbers).
const juce::Uuid bass ("20000000-0000-4000-8000-000000000001");
const juce::Uuid drums ("30000000-0000-4000-8000-000000000002");
const juce::Uuid kick ("40000000-0000-4000-8000-000000000003");
const juce::Uuid instruments ("50000000-0000-4000-8000-000000000004");
const juce::Uuid drum ("60000000-0000-4000-8000-000000000005");
const juce::Uuid ki ("70000000-0000-4000-8000-000000000006");
const juce::Uuid bassDrum ("80000000-0000-4000-8000-000000000007");
const juce::Uuid genres ("90000000-0000-4000-8000-000000000008");
const juce::Uuid uncatalogued ("f0000000-0000-4000-8000-0000000000ff"); // counted, not in the catalogue

std::string dashed (const juce::Uuid& uuid)
{
    return uuid.toDashedString().toStdString();
}

/** The answer's status and body: the JSON, or the line of a plain answer. */
struct TagAnswer
{
    int status = 0;
    nlohmann::json json;
    std::string line;
};

class TagRoutesTest : public LocalApiFixture
{
protected:
    TagRoutesTest()
    {
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return library.isReady(); }));
        services.tagManager = catalogue.get();
        services.localDatabase = &library;
    }

    void fillCatalogue()
    {
        const auto add = [this] (const juce::Uuid& uuid, const juce::Uuid& parent, const char* name,
                                 juce::uint32 argb = 0xffffffff, bool readOnly = false)
        {
            auto tag = svtagtest::makeTag (uuid, parent, name, juce::Colour (argb));
            tag.readOnly = readOnly;
            catalogue.get()->addTag (tag, false);
        };

        add (instruments, SpecialUuids::tagTreeRoot, "Instruments");
        add (drums, instruments, "Drums");
        add (kick, drums, "Kick", 0x80ff1020, true);
        add (bass, instruments, "Bass", 0x0000000a);
        add (drum, drums, "Drum");
        add (ki, drums, "Ki");
        add (bassDrum, drums, "Bass Drum");
        add (genres, SpecialUuids::tagTreeRoot, "Genres");
    }

    /** Files below the library root carrying the tags, counted by the child-count cache. */
    void tagFilesBelowTheRoot (const std::vector<std::vector<juce::Uuid>>& tagsPerFile)
    {
        // Edits queued before the first full count ends would be dropped by it.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return library.getChildInfo().isReady(); }));
        std::map<juce::Uuid, int> expected;

        for (const auto& tags : tagsPerFile)
        {
            const juce::Uuid file;
            ASSERT_TRUE (
                svtest::insertLibraryRow (library.getDb(), file, SpecialUuids::rootItem, "f.wav", false));
            const auto item = CloudItem::forUuid (library, file);
            library.getChildInfo().fileAdded (item, {SpecialUuids::rootItem});

            for (const auto& tag : tags)
            {
                library.getChildInfo().tagAddedToItem (item, tag);
                ++expected[tag];
            }
        }

        const auto root = CloudItem::forUuid (library, SpecialUuids::rootItem);
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return library.getChildInfo().getTagCountMapForChildren (root) == expected; }));
    }

    void start()
    {
        startApi();
        ASSERT_TRUE (api->addRoute ("/api/v1/tags$", std::make_unique<GetAllTagsUrlHandler> (services)));
        ASSERT_TRUE (
            api->addRoute ("/api/v1/tags/used$", std::make_unique<GetUsedTagsUrlHandler> (services)));
        ASSERT_TRUE (
            api->addRoute ("/api/v1/tagsuggest$", std::make_unique<SuggestTagsUrlHandler> (services)));
        ASSERT_TRUE (
            api->addRoute ("/api/v1/tag/*/parents$", std::make_unique<GetParentTagsUrlHandler> (services)));
        token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
        ASSERT_TRUE (token.isNotEmpty());
    }

    /** GET of the route with the query (already in its sent form) and the token. */
    TagAnswer ask (const juce::String& path, const juce::String& query = {})
    {
        const auto answer =
            get (ports[0], path + "?" + (query.isEmpty() ? "" : query + "&") + "auth=" + token);
        TagAnswer result;
        result.status = answer.status();

        if (answer.head().contains ("application/json"))
            result.json = nlohmann::json::parse (answer.body());
        else
            result.line = answer.body();

        return result;
    }

    /** The "name" of each element of a tag array, in order. */
    static std::vector<std::string> namesOf (const nlohmann::json& array)
    {
        std::vector<std::string> names;

        for (const auto& tag : array)
            names.push_back (tag.at ("name").get<std::string>());

        return names;
    }

    /** The names of the tags, in the catalogue's own order. */
    std::vector<std::string> inCatalogueOrder (const std::set<std::string>& names)
    {
        std::vector<std::string> ordered;

        for (const auto& uuid : catalogue.get()->getAllTags())
            if (const auto name = catalogue.get()->getTag (uuid).name.toStdString(); names.count (name) > 0)
                ordered.push_back (name);

        return ordered;
    }

    // On files: the cache's worker reads the rows through a connection of its own.
    svtest::TempFolder libraryFolder;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{libraryFolder / "library.db",
                                libraryFolder / "child_info_cache.db",
                                nullptr,
                                false,
                                nullptr,
                                &notifier};
    svtagtest::HandMadeCatalogue catalogue;
    LocalApiRouteServices services;
    juce::String token;
};

TEST_F (TagRoutesTest, EveryTagIsListedInCatalogueOrderWithItsBody)
{
    fillCatalogue();
    start();

    const auto all = ask ("/api/v1/tags");
    ASSERT_EQ (all.status, 200);

    std::vector<std::string> expectedUuids, listedUuids;

    for (const auto& uuid : catalogue.get()->getAllTags())
        expectedUuids.push_back (dashed (uuid));

    for (const auto& tag : all.json)
        listedUuids.push_back (tag.at ("uuid").get<std::string>());

    EXPECT_EQ (listedUuids, expectedUuids);
    ASSERT_EQ (expectedUuids.size(), 8u);

    // The body: colour alpha first in upper case, padded to eight digits; the parent's uuid.
    for (const auto& tag : all.json)
    {
        if (tag.at ("uuid") == dashed (kick))
        {
            EXPECT_EQ (tag, nlohmann::json ({{"uuid", "40000000-0000-4000-8000-000000000003"},
                                             {"name", "Kick"},
                                             {"parentUuid", "30000000-0000-4000-8000-000000000002"},
                                             {"svUiColour", "80FF1020"},
                                             {"isReadOnly", true}}));
        }
        else if (tag.at ("uuid") == dashed (bass))
        {
            EXPECT_EQ (tag.at ("svUiColour"), "0000000A");
        }
        else if (tag.at ("uuid") == dashed (instruments))
        {
            EXPECT_EQ (tag.at ("parentUuid"), dashed (SpecialUuids::tagTreeRoot));
        }
    }
}

TEST_F (TagRoutesTest, SuggestionsMatchABeginningOrAWholeWordOfTheQueryDecodedOnceMore)
{
    fillCatalogue();
    start();

    struct Case
    {
        const char* query; // as sent: the server decodes it once, the route once more
        std::set<std::string> names;
    };

    const Case cases[] = {
        {"query=dru", {"Drum", "Drums"}},
        {"query=DRU", {"Drum", "Drums"}},
        // Two words: a tag named after either word; not "Ki", which only begins one of them, nor
        // "Drums", which is longer than the word.
        {"query=kick%20drum", {"Kick", "Drum"}},
        // "+" is a blank once decoded a second time, so the two-word name matches as a whole.
        {"query=bass+drum", {"Bass", "Bass Drum", "Drum"}},
        // "%252B" reaches the route as "%2B", which its decoding makes a "+": no blank then.
        {"query=bass%252Bdrum", {"Bass", "Drum"}},
        {"query=instr", {"Instruments"}},
        {"query=zzz", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto answer = ask ("/api/v1/tagsuggest", c.query);
        ASSERT_EQ (answer.status, 200);
        EXPECT_TRUE (answer.json.is_array());
        EXPECT_EQ (namesOf (answer.json), inCatalogueOrder (c.names));
    }

    for (const char* query : {"", "query=", "query=%2525"})
    {
        SCOPED_TRACE (query);
        const auto answer = ask ("/api/v1/tagsuggest", query);

        if (juce::String (query) == "query=%2525") // "%25" decodes to "%": not empty
        {
            EXPECT_EQ (answer.status, 200);
            continue;
        }

        EXPECT_EQ (answer.status, 400);
        EXPECT_EQ (answer.line, "No query string detected.\r\n");
    }
}

TEST_F (TagRoutesTest, UsedTagsAreTheRootsCountsOrderedByUuidAndTheTreeAddsMissingAncestorsWithZero)
{
    fillCatalogue();
    tagFilesBelowTheRoot ({{kick, bass}, {kick}, {uncatalogued}});
    start();

    const auto uses = [] (const nlohmann::json& array)
    {
        std::vector<std::pair<std::string, int>> pairs;

        for (const auto& tag : array)
            pairs.emplace_back (tag.at ("uuid").get<std::string>(), tag.at ("uses").get<int>());

        return pairs;
    };

    const std::vector<std::pair<std::string, int>> counted{
        {dashed (bass), 1}, {dashed (kick), 2}, {dashed (uncatalogued), 1}};
    const std::vector<std::pair<std::string, int>> withTree{{dashed (bass), 1},
                                                            {dashed (drums), 0},
                                                            {dashed (kick), 2},
                                                            {dashed (instruments), 0},
                                                            {dashed (uncatalogued), 1}};
    struct Case
    {
        const char* query;
        bool tree;
    };

    const Case cases[] = {
        {"", false},
        {"populateTree=true", true},
        {"populateTree=TRUE", true},
        {"populateTree=tru%2565", true}, // "%65" after the server's decoding: "e" after the route's
        {"populateTree=true+", false},   // "true " once decoded again
        {"populateTree=yes", false},
        {"populatetree=true", false}, // names are compared exactly
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        const auto answer = ask ("/api/v1/tags/used", c.query);
        ASSERT_EQ (answer.status, 200);
        EXPECT_EQ (uses (answer.json), c.tree ? withTree : counted);
    }

    // A counted tag the catalogue lacks is written with the catalogue's placeholder record.
    const auto answer = ask ("/api/v1/tags/used");
    ASSERT_EQ (answer.json.size(), 3u);
    EXPECT_EQ (answer.json[2].at ("name"), "INVALID f0000000");
    EXPECT_EQ (answer.json[1].at ("name"), "Kick");
    EXPECT_EQ (answer.json[1].at ("svUiColour"), "80FF1020");
}

TEST_F (TagRoutesTest, ParentsRunFromTheTagItselfUpAndUnreadableOrUnknownTagsAreRefused)
{
    fillCatalogue();
    start();

    struct Case
    {
        juce::String wildcard;
        int status;
        std::vector<std::string> names; // or the refusal's line
    };

    const auto kickText = kick.toDashedString();
    const Case cases[] = {
        {kickText, 200, {"Kick", "Drums", "Instruments"}},
        {kickText.toUpperCase(), 200, {"Kick", "Drums", "Instruments"}},
        {kick.toString(), 200, {"Kick", "Drums", "Instruments"}}, // 32 digits without hyphens
        {instruments.toDashedString(), 200, {"Instruments"}},
        {"00000000-0000-0000-0000-000000000000", 400, {"Could not identify Tag uuid from request URL\r\n"}},
        {"not-a-uuid", 400, {"Could not identify Tag uuid from request URL\r\n"}},
        // The tag's digits with something else around them are no uuid, not the tag.
        {"x" + kickText, 400, {"Could not identify Tag uuid from request URL\r\n"}},
        {kickText.replace ("-", "g"), 400, {"Could not identify Tag uuid from request URL\r\n"}},
        {uncatalogued.toDashedString(), 400, {"Tag uuid did not identify a known tag\r\n"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wildcard);
        const auto answer = ask ("/api/v1/tag/" + c.wildcard + "/parents");
        ASSERT_EQ (answer.status, c.status);

        if (c.status == 200)
        {
            EXPECT_EQ (namesOf (answer.json), c.names);
            EXPECT_EQ (answer.json[0].at ("uuid"),
                       c.wildcard.length() == 36 ? juce::Uuid (c.wildcard).toDashedString().toStdString()
                                                 : dashed (kick));
        }
        else
        {
            EXPECT_EQ (std::vector<std::string>{answer.line}, c.names);
        }
    }
}

TEST_F (TagRoutesTest, AnEmptyCatalogueAndAnUntaggedLibraryAnswerEmptyArrays)
{
    start();

    for (const auto& [path, query] :
         std::vector<std::pair<const char*, const char*>>{{"/api/v1/tags", ""},
                                                          {"/api/v1/tags/used", ""},
                                                          {"/api/v1/tags/used", "populateTree=true"},
                                                          {"/api/v1/tagsuggest", "query=dru"}})
    {
        SCOPED_TRACE (juce::String (path) + "?" + query);
        const auto answer = ask (path, query);
        EXPECT_EQ (answer.status, 200);
        EXPECT_EQ (answer.json, nlohmann::json::array());
    }

    const auto parents = ask ("/api/v1/tag/" + kick.toDashedString() + "/parents");
    EXPECT_EQ (parents.status, 400);
    EXPECT_EQ (parents.line, "Tag uuid did not identify a known tag\r\n");
}
} // namespace tagroutestest
