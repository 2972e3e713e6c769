#include "api_test_helpers.h"

#include <api/preview_link.h>

#include <juce_cryptography/juce_cryptography.h>

using namespace svapitest;

namespace
{
juce::String newUuid()
{
    return juce::Uuid().toDashedString();
}

/** The parameter names of the last api.log attempt line for a path, in the order sent. */
juce::StringArray sentParameterNames (const juce::StringArray& attempts)
{
    juce::StringArray names;

    if (attempts.isEmpty())
        return names;

    const auto query = attempts[attempts.size() - 1]
                           .fromFirstOccurrenceOf ("?", false, false)
                           .upToFirstOccurrenceOf (" ", false, false);

    for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        names.add (SvURL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)));

    return names;
}

/** Runs a request on a thread that has been asked to exit before it starts the request. */
class ExitingThread : public juce::Thread
{
public:
    explicit ExitingThread (std::function<int (juce::Thread&)> requestToRun)
        : juce::Thread ("exiting request"), request (std::move (requestToRun))
    {
    }

    ~ExitingThread() override { stopThread (20000); }

    int runToEnd()
    {
        startThread();
        waitForThreadToExit (20000);
        return result;
    }

private:
    void run() override
    {
        signalThreadShouldExit();
        result = request (*this);
    }

    std::function<int (juce::Thread&)> request;
    std::atomic<int> result{-1};
};

/** Records what the download progress callback was told, and stops after a given call. */
struct ProgressRecord
{
    std::vector<std::pair<int, int>> calls;
    int stopAtCall = -1;

    static bool callback (void* context, int written, int total)
    {
        auto& self = *static_cast<ProgressRecord*> (context);
        self.calls.emplace_back (written, total);
        return (int)self.calls.size() != self.stopAtCall;
    }
};
} // namespace

//==============================================================================
class CloudItemRequestsTest : public SignedInWithEventsTest
{
protected:
    juce::String apiLog() { return api().getLogFile().loadFileAsString(); }

    /** Uploads a file of that content and answers its sha; the fingerprint goes to the out
        argument when given.
    */
    juce::String uploadContent (const juce::MemoryBlock& content, juce::String* fingerprint = nullptr)
    {
        const auto file = files / ("upload_" + juce::String (++uploads) + ".wav");
        file.replaceWithData (content.getData(), content.getSize());
        EXPECT_EQ (api().uploadCloudData ({}, file.getFullPathName()), ServerOutcome::success);

        const auto sha = juce::SHA256 (content.getData(), content.getSize()).toHexString();

        if (fingerprint != nullptr)
        {
            int status = 0;
            const auto info = api().requestXml (api().apiUrl ("/api/cloud_data/" + sha + ".xml"), false,
                                                status, nullptr, "GET");
            EXPECT_EQ (status, 200);

            if (info != nullptr)
                *fingerprint = info->getChildElementAllSubText ("fingerprint", {});
        }

        return sha;
    }

    /** Creates a file item whose content is the given bytes; answers its uuid. */
    juce::String createFileItem (const juce::String& name, const juce::MemoryBlock& content,
                                 juce::String* sha = nullptr)
    {
        juce::String fingerprint;
        const auto contentSha = uploadContent (content, &fingerprint);

        if (sha != nullptr)
            *sha = contentSha;

        const auto uuid = newUuid();
        EXPECT_EQ (api().createCloudItemFull (uuid, {}, name, fingerprint, {}, false, {}),
                   ServerOutcome::success);
        return uuid;
    }

    juce::String createFolder (const juce::String& name)
    {
        const auto uuid = newUuid();
        EXPECT_EQ (api().createCloudItemFull (uuid, {}, name, {}, {}, true, {}), ServerOutcome::success);
        return uuid;
    }

    static juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** Content of some megabytes that no two calls repeat. */
    static juce::MemoryBlock bigContent (size_t size)
    {
        juce::MemoryBlock block (size);
        juce::Random random;

        for (size_t i = 0; i < size; ++i)
            block[i] = (char)random.nextInt (256);

        return block;
    }

    /** Fetches an address as it is, without the client, and answers the status. */
    static int fetch (const SvURL& address, juce::MemoryBlock* body = nullptr)
    {
        int status = 0;
        auto stream = address.createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

        if (stream != nullptr && body != nullptr)
            stream->readIntoMemoryBlock (*body);

        return status;
    }

    // Items of the stand-in's store catalogue, which every account can see.
    static constexpr const char* storeItem = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01";      // product 1201
    static constexpr const char* otherStoreItem = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02"; // product 1202

    int uploads = 0;
};

//==============================================================================
TEST_F (CloudItemRequestsTest, CreatedItemsSendTheDetailsOfTheirKindAndReadBack)
{
    struct Case
    {
        const char* name;
        bool directory;
        GenericApi::ItemAttributes attributes;
        juce::StringArray expectedNames;
    };

    const juce::StringArray common{"cloud_item[uuid]", "cloud_item[directory]", "cloud_item[parent_uuid]",
                                   "cloud_item[name]", "cloud_item[description]"};
    const juce::StringArray fileTail{"cloud_item[favourited_at]", "cloud_item[bpm]", "cloud_item[format]",
                                     "cloud_item[cloud_data_fingerprint]"};

    const auto with = [] (juce::StringArray names, const juce::StringArray& more)
    {
        names.addArray (more);
        return names;
    };

    const std::vector<Case> cases{
        {"folder", true, {}, common},
        {"pinned folder",
         true,
         {{"pinned", "1"}, {"bpm", "99"}, {"format", "wav"}},
         with (common, {"cloud_item[pinned]"})},
        {"bare file", false, {}, with (common, fileTail)},
        {"full file",
         false,
         {{"pinned", "0"}, {"favourite_added_date", "1700000000000"}, {"bpm", "128.5"}, {"format", "aif"}},
         with (with (common, {"cloud_item[pinned]"}), fileTail)},
    };

    const auto parent = createFolder ("parent");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto uuid = newUuid();
        const juce::String fingerprint ("0123456789abcdef0123456789abcdef");

        ASSERT_EQ (api().createCloudItemFull (uuid, parent, c.name, fingerprint,
                                              "about " + juce::String (c.name), c.directory, c.attributes),
                   ServerOutcome::success);
        EXPECT_EQ (sentParameterNames (attemptLines ("/api/cloud_items.xml")), c.expectedNames);

        CloudItemData item;
        ASSERT_EQ (api().getCloudItem (uuid, &item), ServerOutcome::success);
        EXPECT_EQ (item.uuid, juce::Uuid (uuid));
        EXPECT_EQ (item.parentUuid, juce::Uuid (parent));
        EXPECT_EQ (item.name, c.name);
        EXPECT_EQ (item.description, "about " + juce::String (c.name));
        EXPECT_EQ (item.isDirectory, c.directory);

        // What the program did not send stays absent; what it sent empty arrives empty.
        const auto received = [&item] (const char* key)
        {
            const auto found = item.attributes.find (key);
            return found != item.attributes.end() ? juce::StringArray{found->second.toString()}
                                                  : juce::StringArray();
        };

        const auto sent = [&c] (const char* key, bool sentEvenWhenAbsent)
        {
            const auto found = c.attributes.find (key);

            if (found != c.attributes.end())
                return juce::StringArray{found->second};

            return sentEvenWhenAbsent ? juce::StringArray{""} : juce::StringArray();
        };

        EXPECT_EQ (received ("pinned"), sent ("pinned", false));

        if (c.directory)
        {
            EXPECT_EQ (received ("format"), juce::StringArray());
            EXPECT_EQ (received ("favourite_added_date"), juce::StringArray());
            EXPECT_EQ (received ("fingerprint"), juce::StringArray());
            EXPECT_EQ (item.bpm, "");
        }
        else
        {
            EXPECT_EQ (received ("format"), sent ("format", true));
            EXPECT_EQ (received ("favourite_added_date"), sent ("favourite_added_date", true));
            EXPECT_EQ (item.bpm, sent ("bpm", true)[0]);
            EXPECT_EQ (received ("fingerprint"), juce::StringArray{fingerprint});
        }
    }
}

TEST_F (CloudItemRequestsTest, PlainCreationAndFieldChanges)
{
    const auto uuid = newUuid();
    ASSERT_EQ (api().createCloudItem (uuid, {}, "first name"), ServerOutcome::success);
    EXPECT_EQ (sentParameterNames (attemptLines ("/api/cloud_items.xml")),
               juce::StringArray ({"cloud_item[uuid]", "cloud_item[parent_uuid]", "cloud_item[name]"}));

    ASSERT_EQ (api().setCloudItemField (uuid, "name", "second name"), ServerOutcome::success);
    EXPECT_EQ (sentParameterNames (attemptLines ("/api/cloud_items.xml")),
               juce::StringArray ({"cloud_item[name]", "cloud_item[uuid]"}))
        << "the field first, then the uuid";

    ASSERT_EQ (api().setCloudItemField (uuid, "rating", "4 & more"), ServerOutcome::success);

    CloudItemData item;
    ASSERT_EQ (api().getCloudItem (uuid, &item), ServerOutcome::success);
    EXPECT_EQ (item.name, "second name");
    EXPECT_EQ (item.attributes["rating"], juce::var ("4 & more"));

    // The service refuses a field of an item it does not have, and an item without a name.
    EXPECT_EQ (api().setCloudItemField (newUuid(), "rating", "1"), ServerOutcome::rejected);
    EXPECT_EQ (api().createCloudItem (newUuid(), {}, {}), ServerOutcome::rejected);

    client.server.setFault (statusFault ("/api/cloud_items.xml", 503, "maintenance"));
    EXPECT_EQ (api().createCloudItem (newUuid(), {}, "later"), ServerOutcome::failed);
}

TEST_F (CloudItemRequestsTest, SingleItemReadsKeepTheRecordWhenNothingUsableCame)
{
    const auto uuid = createFolder ("kept");

    CloudItemData record;
    record.name = "before";

    EXPECT_EQ (api().getCloudItem (uuid, nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (attemptLines ("/api/cloud_items/" + uuid + ".xml").size(), 0)
        << "nothing sent without a record";

    EXPECT_EQ (api().getCloudItem (newUuid(), &record), ServerOutcome::rejected);
    EXPECT_EQ (record.name, "before") << "a 404 without XML leaves the record";

    client.server.setFault (statusFault ("/api/cloud_items/" + uuid + ".xml", 200, ""));
    EXPECT_EQ (api().getCloudItem (uuid, &record), ServerOutcome::success);
    EXPECT_EQ (record.name, "before");

    // A uuid that is not a plain name would lead the request elsewhere: nothing is sent.
    const auto before = serverRequests();

    for (const auto* bad : {"../../oauth/token", "a/b", "x?y=1", "%2e%2e", "", ".."})
    {
        EXPECT_EQ (api().getCloudItem (bad, &record), ServerOutcome::rejected) << bad;
        juce::String address;
        EXPECT_EQ (api().getDownloadUrl (bad, address), ServerOutcome::rejected) << bad;
        EXPECT_EQ (api().deleteCloudItem (bad), ServerOutcome::rejected) << bad;
    }

    EXPECT_EQ (serverRequests(), before);

    ASSERT_EQ (api().getCloudItem (uuid, &record), ServerOutcome::success);
    EXPECT_EQ (record.name, "kept");
}

//==============================================================================
TEST_F (CloudItemRequestsTest, BulkLookupAsksInBatchesOf45AndAppendsInAnswerOrder)
{
    juce::StringArray uuids;

    for (int i = 0; i < 100; ++i)
    {
        uuids.add (newUuid());
        ASSERT_EQ (api().createCloudItem (uuids[i], {}, "item " + juce::String (i)), ServerOutcome::success);
    }

    const juce::String bulk ("/api/cloud_items/bulk_show.xml");

    // The second answer is replaced by a marker, which shows where each batch ended.
    client.server.setFault (faultJson (bulk, R"("kind":"stall","ms":0)"));
    client.server.setFault (statusFault (
        bulk, 200, "<cloud_items><cloud_item><name>second answer</name></cloud_item></cloud_items>"));

    std::vector<CloudItemData> items (1);
    items[0].name = "kept";
    ASSERT_EQ (api().getCloudItems (uuids, &items, nullptr), ServerOutcome::success);
    EXPECT_EQ (requestsTo (bulk, 3), 3);

    ASSERT_EQ (items.size(), 1u + 45u + 1u + 10u);
    EXPECT_EQ (items[0].name, "kept");

    for (int i = 0; i < 45; ++i)
        EXPECT_EQ (items[(size_t)(1 + i)].name, "item " + juce::String (i));

    EXPECT_EQ (items[46].name, "second answer");

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (items[(size_t)(47 + i)].name, "item " + juce::String (90 + i));

    // Nothing to look up: nothing is sent.
    EXPECT_EQ (api().getCloudItems ({}, &items, nullptr), ServerOutcome::success);
    EXPECT_EQ (api().getCloudItems (uuids, nullptr, nullptr), ServerOutcome::noConnection);
    EXPECT_EQ (requestsTo (bulk), 3);
}

TEST_F (CloudItemRequestsTest, BulkLookupStopsAtAFailingBatchAndKeepsWhatItHas)
{
    struct Case
    {
        const char* name;
        juce::String secondAnswer;
        int outcome;
    };

    const juce::String bulk ("/api/cloud_items/bulk_show.xml");
    const std::vector<Case> cases{
        {"empty answer to a good request", statusFault (bulk, 200, ""), ServerOutcome::success},
        {"server error", statusFault (bulk, 503, "busy"), ServerOutcome::failed},
        {"refusal with XML", statusFault (bulk, 404, "<error>gone</error>"), ServerOutcome::rejected},
        {"no answer at all", dropFault (bulk), ServerOutcome::noConnection},
    };

    // One item the service knows in each batch; the rest it does not.
    juce::StringArray uuids;

    for (int i = 0; i < 100; ++i)
        uuids.add (i == 0 ? juce::String (storeItem) : i == 45 ? juce::String (otherStoreItem) : newUuid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        client.server.setFault (faultJson (bulk, R"("kind":"stall","ms":0)"));
        client.server.setFault (c.secondAnswer);
        client.server.setFault (statusFault (bulk, 500, "third request"));

        std::vector<CloudItemData> items;
        EXPECT_EQ (api().getCloudItems (uuids, &items, nullptr), c.outcome);
        ASSERT_EQ (items.size(), 1u) << "only the first batch's item";
        EXPECT_EQ (items[0].uuid, juce::Uuid (storeItem));

        // The third batch was never asked for: its fault is still waiting.
        EXPECT_EQ (fetch (SvURL (client.server.apiBase() + bulk)), 500);
    }
}

TEST_F (CloudItemRequestsTest, LookupsEndWithCancelledWhenTheCallingThreadIsAskedToExit)
{
    juce::StringArray uuids{storeItem};

    for (int i = 1; i < 60; ++i)
        uuids.add (i == 50 ? juce::String (otherStoreItem) : newUuid());

    std::vector<CloudItemData> items;
    ExitingThread bulk ([&] (juce::Thread& thread) { return api().getCloudItems (uuids, &items, &thread); });
    EXPECT_EQ (bulk.runToEnd(), ServerOutcome::cancelled);
    ASSERT_EQ (items.size(), 1u) << "the first batch is kept, the second not asked for";
    EXPECT_EQ (items[0].uuid, juce::Uuid (storeItem));
    EXPECT_EQ (requestsTo ("/api/cloud_items/bulk_show.xml", 1), 1);

    std::vector<CloudItemData> matches;
    ExitingThread match ([&] (juce::Thread& thread)
                         { return api().getMatchingCloudItems (storeItem, &matches, &thread, false); });
    EXPECT_EQ (match.runToEnd(), ServerOutcome::cancelled);
    EXPECT_FALSE (matches.empty()) << "the answer is appended before the exit request is seen";
}

TEST_F (CloudItemRequestsTest, MatchingAsksForRhythmOnlyWhenTold)
{
    const auto make = [this] (const char* name, const char* format, const char* bpm)
    {
        const auto uuid = newUuid();
        EXPECT_EQ (
            api().createCloudItemFull (uuid, {}, name, "f", {}, false, {{"format", format}, {"bpm", bpm}}),
            ServerOutcome::success);
        return uuid;
    };

    const auto reference = make ("reference", "flac", "133");
    make ("same format", "flac", "77");
    make ("same tempo", "ogg", "133");
    make ("neither", "ogg", "77");

    struct Case
    {
        bool rhythm;
        const char* expectedQuery;
        const char* expectedName;
    };

    for (const auto& c : {Case{false, "", "same format"}, Case{true, "?kind=rhythm", "same tempo"}})
    {
        SCOPED_TRACE (c.rhythm);
        std::vector<CloudItemData> items;
        ASSERT_EQ (api().getMatchingCloudItems (reference, &items, nullptr, c.rhythm),
                   ServerOutcome::success);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].name, c.expectedName);

        const auto lines = attemptLines ("/api/cloud_items/" + reference + "/match");
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_TRUE (lines[lines.size() - 1].contains ("/match" + juce::String (c.expectedQuery) + " GET "))
            << lines.joinIntoString ("\n");
    }

    std::vector<CloudItemData> items;
    EXPECT_EQ (api().getMatchingCloudItems (reference, nullptr, nullptr, false), ServerOutcome::noConnection);
    EXPECT_EQ (api().getMatchingCloudItems (newUuid(), &items, nullptr, false), ServerOutcome::rejected);
    EXPECT_TRUE (items.empty());
}

//==============================================================================
TEST_F (CloudItemRequestsTest, DeletionIsSentInEveryStateAndLogsAnswersWithoutXml)
{
    const auto failureLines = [this]
    {
        int count = 0;

        for (const auto& line : svtest::readLines (api().getLogFile()))
            if (line.endsWith (" ERR: DELETE failure error"))
                ++count;

        return count;
    };

    const auto uuid = createFolder ("doomed");
    const auto child = newUuid();
    ASSERT_EQ (api().createCloudItem (child, uuid, "inside"), ServerOutcome::success);

    // The client does not send other requests while offline, but a deletion still goes out.
    api().loginState = GenericApi::offline;
    EXPECT_EQ (api().deleteCloudItem (uuid), ServerOutcome::success);
    api().loginState = GenericApi::loggedIn;
    EXPECT_EQ (failureLines(), 0);

    CloudItemData item;
    EXPECT_EQ (api().getCloudItem (uuid, &item), ServerOutcome::rejected);
    EXPECT_EQ (api().getCloudItem (child, &item), ServerOutcome::rejected)
        << "a folder goes with its content";

    EXPECT_EQ (api().deleteCloudItem (uuid), ServerOutcome::rejected);
    EXPECT_EQ (failureLines(), 1);

    const auto other = createFolder ("answered without a body");
    client.server.setFault (statusFault ("/api/cloud_items/" + other + ".xml", 200, ""));
    EXPECT_EQ (api().deleteCloudItem (other), ServerOutcome::success)
        << "the outcome still follows the status";
    EXPECT_EQ (failureLines(), 2);
}

//==============================================================================
TEST_F (CloudItemRequestsTest, PreviewAddressOfOneItem)
{
    juce::String sha;
    const auto content = bytesOf ("preview content");
    const auto owned = createFileItem ("owned", content, &sha);
    const auto folder = createFolder ("no preview");

    SvURL address ("https://stale.example/old.ogg");
    bool noised = true;

    // An item of the library: the plain preview, its signed query split off.
    ASSERT_EQ (api().getPreviewUrl (owned, address, noised), ServerOutcome::success);
    EXPECT_FALSE (noised);
    EXPECT_EQ (address.toString (false), client.server.apiBase() + "/files/" + sha + "/preview.ogg");
    EXPECT_EQ (address.getParameterNames(), juce::StringArray ({"expires", "signature"}));

    juce::MemoryBlock fetched;
    EXPECT_EQ (fetch (address, &fetched), 200) << "the address works as given back";
    EXPECT_EQ (fetched, content);

    // A store item the user does not own: only the noised preview.
    ASSERT_EQ (api().getPreviewUrl (storeItem, address, noised), ServerOutcome::success);
    EXPECT_TRUE (noised);
    EXPECT_TRUE (address.toString (false).endsWith ("/noised.ogg"));

    // Answers without a preview reset both outputs.
    for (const auto& uuid : {folder, newUuid()})
    {
        address = SvURL ("https://stale.example/old.ogg");
        noised = true;
        EXPECT_EQ (api().getPreviewUrl (uuid, address, noised),
                   uuid == folder ? ServerOutcome::success : ServerOutcome::rejected);
        EXPECT_TRUE (address.isEmpty());
        EXPECT_FALSE (noised);
    }

    struct Case
    {
        const char* body;
        juce::String address;
        bool noised;
        const char* valueOfA;
    };

    const std::vector<Case> cases{
        {"<x><other><ogg>https://h/wrong</ogg></other><cloud_data><ogg>https://h/p.ogg?a=b%20c&amp;d=e</"
         "ogg></cloud_data>"
         "<cloud_data><ogg>https://h/second</ogg></cloud_data></x>",
         "https://h/p.ogg", false, "b c"},
        {"<x><cloud_data><ogg></ogg><noised>https://h/n.ogg?a=1</noised></cloud_data></x>", "https://h/n.ogg",
         true, "1"},
        {"<x><cloud_data><ogg/></cloud_data></x>", "", true, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        client.server.setFault (statusFault ("/api/cloud_items/" + owned + "/preview.xml", 200, c.body));
        ASSERT_EQ (api().getPreviewUrl (owned, address, noised), ServerOutcome::success);
        EXPECT_EQ (address.toString (false), c.address);
        EXPECT_EQ (noised, c.noised);
        EXPECT_EQ (address.getParameterValues()[0], c.valueOfA);
    }
}

TEST_F (CloudItemRequestsTest, PreviewAddressesOfManyItemsInOneRequest)
{
    juce::String sha;
    const auto owned = createFileItem ("owned", bytesOf ("many previews"), &sha);
    const auto folder = createFolder ("folder");
    const juce::String bulk ("/api/cloud_items/bulk_preview.xml");

    juce::StringArray uuids{owned, folder, storeItem, newUuid()};

    // More than a lookup batch: all of them still go in one request.
    while (uuids.size() < 60)
        uuids.add (newUuid());

    std::vector<PreviewLink> links (3);
    ASSERT_EQ (api().getPreviewUrls (uuids, links), ServerOutcome::success);
    EXPECT_EQ (requestsTo (bulk, 1), 1);

    ASSERT_EQ (links.size(), 2u) << "the folder has no preview data and is left out";
    EXPECT_EQ (links[0].uuid, owned);
    EXPECT_FALSE (links[0].noised);
    EXPECT_TRUE (links[0].address.getParameterNames().isEmpty()) << "the address is kept whole";
    EXPECT_TRUE (links[0].address.toString (false).startsWith (client.server.apiBase() + "/files/" + sha +
                                                               "/preview.ogg?expires="));
    EXPECT_EQ (fetch (links[0].address), 200);

    EXPECT_EQ (links[1].uuid, storeItem);
    EXPECT_TRUE (links[1].noised);
    EXPECT_TRUE (links[1].address.toString (false).contains ("/noised.ogg?"));

    int unexpected = 0;

    for (const auto& line : events())
        if (line.startsWith ("WARNING") && line.endsWith ("message=unexpected xml error"))
            ++unexpected;

    EXPECT_EQ (unexpected, 1);

    // No XML: noConnection, and the list is emptied all the same.
    client.server.setFault (statusFault (bulk, 500, "busy"));
    EXPECT_EQ (api().getPreviewUrls (uuids, links), ServerOutcome::noConnection);
    EXPECT_TRUE (links.empty());

    client.server.setFault (statusFault (
        bulk, 404,
        "<cloud_items><x><uuid>u</uuid><cloud_data><ogg>https://h/a b</ogg></cloud_data></x></cloud_items>"));
    EXPECT_EQ (api().getPreviewUrls (uuids, links), ServerOutcome::rejected);
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].address.toString (true), "https://h/a b");
}

//==============================================================================
TEST_F (CloudItemRequestsTest, DownloadAddressProductAddressAndDemos)
{
    const auto owned = createFileItem ("owned", bytesOf ("download me"));
    const auto folder = createFolder ("folder");

    juce::String address ("unchanged");
    ASSERT_EQ (api().getDownloadUrl (owned, address), ServerOutcome::success);
    EXPECT_TRUE (address.startsWith (client.server.apiBase() + "/files/")) << address;

    const auto target = files / "downloaded.wav";
    ASSERT_EQ (api().downloadToFile (address, target.getFullPathName(), nullptr, nullptr, nullptr),
               ServerOutcome::success);
    EXPECT_EQ (target.loadFileAsString(), "download me");

    address = "unchanged";
    EXPECT_EQ (api().getDownloadUrl (folder, address), ServerOutcome::success);
    EXPECT_EQ (address, "") << "an answer without a download element empties the address";

    address = "unchanged";
    EXPECT_EQ (api().getDownloadUrl (newUuid(), address), ServerOutcome::rejected);
    EXPECT_EQ (address, "unchanged");

    juce::String product ("unchanged");
    ASSERT_EQ (api().getProductUrl (storeItem, product), ServerOutcome::success);
    EXPECT_EQ (product, client.server.apiBase() + "/shop/product/1201");
    EXPECT_EQ (api().getProductUrl (owned, product), ServerOutcome::success);
    EXPECT_EQ (product, "");
    product = "unchanged";
    EXPECT_EQ (api().getProductUrl (newUuid(), product), ServerOutcome::rejected);
    EXPECT_EQ (product, "unchanged");

    // A demo joins the library, so its plain preview and its download become available.
    CloudItemData item;
    SvURL preview;
    bool noised = false;
    ASSERT_EQ (api().addDemo (otherStoreItem), ServerOutcome::success);
    ASSERT_EQ (api().getPreviewUrl (otherStoreItem, preview, noised), ServerOutcome::success);
    EXPECT_FALSE (noised);
    address = {};
    ASSERT_EQ (api().getDownloadUrl (otherStoreItem, address), ServerOutcome::success);
    EXPECT_TRUE (address.isNotEmpty());

    EXPECT_EQ (api().addDemo (owned), ServerOutcome::rejected) << "not a store item";
    EXPECT_EQ (api().addDemo (newUuid()), ServerOutcome::rejected);

    // While offline these three send nothing.
    const auto before = serverRequests();
    api().loginState = GenericApi::offline;
    address = "unchanged";
    product = "unchanged";
    EXPECT_EQ (api().getDownloadUrl (owned, address), ServerOutcome::noConnection);
    EXPECT_EQ (api().getProductUrl (storeItem, product), ServerOutcome::noConnection);
    EXPECT_EQ (api().addDemo (storeItem), ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;
    EXPECT_EQ (serverRequests(), before);
    EXPECT_EQ (address, "unchanged");
    EXPECT_EQ (product, "unchanged");
}

//==============================================================================
class DownloadToFileTest : public CloudItemRequestsTest
{
protected:
    void SetUp() override
    {
        CloudItemRequestsTest::SetUp();

        if (HasFatalFailure())
            return;

        content = bigContent (2 * 1024 * 1024 + 12345);
        juce::String sha;
        const auto uuid = createFileItem ("big", content, &sha);
        filePath = "/files/" + sha;
        ASSERT_EQ (api().getDownloadUrl (uuid, address), ServerOutcome::success);
        ASSERT_TRUE (address.contains (filePath));

        folder = files / "downloads";
        ASSERT_TRUE (folder.createDirectory());
        target = folder.getChildFile ("sample.wav");
        ASSERT_TRUE (target.replaceWithText ("old content"));
    }

    /** Every file in the download folder, hidden ones included. */
    juce::StringArray folderContents() const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    juce::MemoryBlock content;
    juce::String filePath, address;
    juce::File folder, target;
};

TEST_F (DownloadToFileTest, ACompleteTransferReplacesTheTargetAndReportsProgress)
{
    ProgressRecord progress;
    RequestError error;
    error.errorText = "from before";

    ASSERT_EQ (
        api().downloadToFile (address, target.getFullPathName(), ProgressRecord::callback, &progress, &error),
        ServerOutcome::success);

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, content);
    EXPECT_EQ (folderContents(), juce::StringArray ({"sample.wav"})) << "no temporary file is left";
    EXPECT_EQ (error.statusCode, 200);

    // 1 MiB chunks: two full ones and the rest, each reported with the announced length.
    const auto total = (int)content.getSize();
    ASSERT_EQ (progress.calls.size(), 3u);
    EXPECT_EQ (progress.calls[0], std::make_pair (1024 * 1024, total));
    EXPECT_EQ (progress.calls[1], std::make_pair (2 * 1024 * 1024, total));
    EXPECT_EQ (progress.calls[2], std::make_pair (total, total));

    // The log line names the address without its signed query.
    const auto line = "200: " + client.server.apiBase() + filePath + " written to " +
                      target.getFullPathName() + " GET open_duration=";
    EXPECT_TRUE (apiLog().contains (line)) << apiLog();
    EXPECT_FALSE (apiLog().contains ("signature="));
}

TEST_F (DownloadToFileTest, ABrokenOrStoppedTransferLeavesTheTargetAndNoTemporaryFile)
{
    struct Case
    {
        const char* name;
        juce::String fault;
        int bytesSent;
        int stopAtCall;
        int outcome;
        const char* errorText;
    };

    const std::vector<Case> cases{
        {"cut short in the first chunk", faultJson (filePath, R"("kind":"truncate","bytes":1000)"), 1000, -1,
         ServerOutcome::failed, "error: transfer broke off after 1000 of "},
        {"cut short after a full chunk", faultJson (filePath, R"("kind":"truncate","bytes":1500000)"),
         1500000, -1, ServerOutcome::failed, "error: transfer broke off after 1500000 of "},
        {"dropped before the answer", dropFault (filePath), 0, -1, ServerOutcome::noConnection, ""},
        {"stopped by the caller", {}, 0, 1, ServerOutcome::cancelled, "User triggered abort"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.fault.isNotEmpty())
            client.server.setFault (c.fault);

        ProgressRecord progress;
        progress.stopAtCall = c.stopAtCall;
        RequestError error;

        EXPECT_EQ (api().downloadToFile (address, target.getFullPathName(), ProgressRecord::callback,
                                         &progress, &error),
                   c.outcome);
        EXPECT_EQ (target.loadFileAsString(), "old content");
        EXPECT_EQ (folderContents(), juce::StringArray ({"sample.wav"}));
        EXPECT_TRUE (error.errorText.startsWith (c.errorText)) << error.errorText.toStdString();

        // The bytes that arrived are counted against the announced length, also when the
        // transfer had already ended by the time the answer started.
        if (c.bytesSent > 0)
        {
            ASSERT_FALSE (progress.calls.empty());
            EXPECT_EQ (progress.calls.back(), std::make_pair (c.bytesSent, (int)content.getSize()));
            EXPECT_EQ (error.errorText, "error: transfer broke off after " + juce::String (c.bytesSent) +
                                            " of " + juce::String (content.getSize()) + " bytes from " +
                                            client.server.apiBase() + filePath);
        }

        if (c.stopAtCall > 0)
        {
            EXPECT_EQ ((int)progress.calls.size(), c.stopAtCall);
        }
    }

    // The broken transfers are in the API log; the caller's stop is not an error.
    int brokenLines = 0;

    for (const auto& line : svtest::readLines (api().getLogFile()))
        if (line.contains (" ERR: error: transfer broke off "))
            ++brokenLines;

    EXPECT_EQ (brokenLines, 2);
    EXPECT_FALSE (apiLog().contains ("ERR: User triggered abort"));

    // A good transfer afterwards still works.
    EXPECT_EQ (api().downloadToFile (address, target.getFullPathName(), nullptr, nullptr, nullptr),
               ServerOutcome::success);
    EXPECT_EQ (target.getSize(), (juce::int64)content.getSize());
}

TEST_F (DownloadToFileTest, RefusalsAndEmptyBodies)
{
    const auto nested = folder.getChildFile ("new").getChildFile ("deeper").getChildFile ("x.wav");

    client.server.setFault (statusFault (filePath, 404, "no such file here"));
    RequestError error;
    EXPECT_EQ (api().downloadToFile (address, nested.getFullPathName(), nullptr, nullptr, &error),
               ServerOutcome::rejected);
    EXPECT_EQ (error.statusCode, 404);
    EXPECT_EQ (error.responseText, "no such file here");
    EXPECT_TRUE (apiLog().contains ("W  : no such file here"));
    EXPECT_FALSE (folder.getChildFile ("new").exists()) << "a refusal creates no folder";

    // A link whose signature does not match is refused by the file host.
    EXPECT_EQ (api().downloadToFile (address.replace ("signature=", "signature=0"), target.getFullPathName(),
                                     nullptr, nullptr, &error),
               ServerOutcome::rejected);
    EXPECT_EQ (error.statusCode, 403);
    EXPECT_EQ (target.loadFileAsString(), "old content");

    // An empty body announced as empty is a complete file.
    client.server.setFault (statusFault (filePath, 200, ""));
    EXPECT_EQ (api().downloadToFile (address, target.getFullPathName(), nullptr, nullptr, &error),
               ServerOutcome::success);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);

    // Missing folders are made on the way.
    EXPECT_EQ (api().downloadToFile (address, nested.getFullPathName(), nullptr, nullptr, &error),
               ServerOutcome::success);
    EXPECT_EQ (nested.getSize(), (juce::int64)content.getSize());
}

TEST_F (DownloadToFileTest, LocalFailuresAreRejectedWithTheirText)
{
    // A folder that cannot be made: a file stands where it would go.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    const auto impossible = blocker.getChildFile ("sub").getChildFile ("x.wav").getFullPathName();

    RequestError error;
    EXPECT_EQ (api().downloadToFile (address, impossible, nullptr, nullptr, &error), ServerOutcome::rejected);
    const auto prefix = "error: create directory failed for " + impossible + " with error ";
    EXPECT_TRUE (error.errorText.startsWith (prefix)) << error.errorText;
    EXPECT_GT (error.errorText.length(), prefix.length()) << "the system's message follows";
    EXPECT_TRUE (apiLog().contains ("ERR: " + prefix));

    // A second failure within the throttle's interval posts no second event.
    EXPECT_EQ (api().downloadToFile (address, impossible, nullptr, nullptr, &error), ServerOutcome::rejected);
    int posted = 0;

    for (const auto& line : events())
        if (line.startsWith ("ERROR") && line.contains (prefix))
            ++posted;

    EXPECT_EQ (posted, 1);

    // A target that is a folder cannot be replaced by the file.
    const auto aFolder = folder.getChildFile ("a folder");
    ASSERT_TRUE (aFolder.getChildFile ("inside").createDirectory());
    EXPECT_EQ (api().downloadToFile (address, aFolder.getFullPathName(), nullptr, nullptr, &error),
               ServerOutcome::rejected);
    EXPECT_EQ (error.errorText, "save failed - cannot write to " + aFolder.getFullPathName());
    EXPECT_TRUE (aFolder.getChildFile ("inside").isDirectory());

    // A relative target would depend on the working folder: nothing is fetched.
    const auto before = requestsTo (filePath);
    EXPECT_EQ (api().downloadToFile (address, "relative/x.wav", nullptr, nullptr, &error),
               ServerOutcome::rejected);
    EXPECT_EQ (requestsTo (filePath), before);

    EXPECT_EQ (folderContents(),
               juce::StringArray ({"a folder", "a folder/inside", "blocker", "sample.wav"}));
}

TEST_F (DownloadToFileTest, NothingIsFetchedWhileOffline)
{
    api().loginState = GenericApi::offline;
    RequestError error;
    EXPECT_EQ (api().downloadToFile (address, target.getFullPathName(), nullptr, nullptr, &error),
               ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;

    EXPECT_EQ (requestsTo (filePath), 0);
    EXPECT_EQ (target.loadFileAsString(), "old content");
}
