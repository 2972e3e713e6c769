// The preview download agent: the order in which queued requests are served, cancelling,
// replacing and the guard against request loops (with a client whose link requests wait at a
// gate, so the front entry can be held "being downloaded"); the delivery of results to the
// listeners; the cache file names; one download against the stand-in web service with its
// faults; and the clean-up of old and noised previews with an injected clock.

#include "sync_test_support.h"

#include <common/sv_killed_runs.h>
#include <common/sv_scoped_environment.h>

#include <api/fake_generic_api.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace
{
using svtest::pumpMessagesUntil;

/** Link requests wait at a gate while it is shut, are recorded and then refused, so every
    download ends quickly with "failed" once the gate opens.
*/
class GatedApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised) override
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            asked.add (uuid);
        }

        gate.wait (20000);
        previewUrl = {};
        noised = false;
        return ServerOutcome::rejected;
    }

    juce::StringArray getAsked()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return asked;
    }

    juce::WaitableEvent gate{true};

private:
    std::mutex mutex;
    juce::StringArray asked;
};

/** Records every result, on the message thread. */
struct RecordingListener : public PreviewDownloadAgent::Listener
{
    void previewDownloadFinished (const PreviewDownloadAgent::DownloadResult& result) override
    {
        results.push_back (result);

        if (onResult)
            onResult();
    }

    std::vector<PreviewDownloadAgent::DownloadResult> results;
    std::function<void()> onResult;
};

/** A log channel that keeps the formatted records. */
class RecordingLogger : public SvLogger
{
public:
    void log (const juce::String& text) override { add (text); }
    void logWarning (const juce::String& text) override { add (text); }
    void logError (const juce::String& text) override { add (text); }
    void logEvent (const LogEvent& event) override { add (event.formatProperties()); }

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return lines;
    }

private:
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        lines.add (text);
    }

    std::mutex mutex;
    juce::StringArray lines;
};

/** A fingerprint-like text for a test item. */
juce::String fingerprintOf (const juce::String& name)
{
    return juce::SHA256 (name.toUTF8()).toHexString().substring (0, 32);
}

juce::File cacheFolder()
{
    return PreviewDownloadAgent::getPreviewCacheFolder();
}

int countRecords (const juce::StringArray& records, const juce::String& start, const juce::String& text)
{
    int count = 0;

    for (const auto& record : records)
        if (record.startsWith (start) && record.contains (text))
            ++count;

    return count;
}

//==============================================================================
/** An agent whose downloads all end at the gated client. */
class PreviewAgentQueueTest : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        cacheFolder().deleteRecursively();
        startUsageEvents();
        api.gate.reset();
        agent = std::make_unique<PreviewDownloadAgent> (api, linkCache);
        agent->addListener (&listener);
    }

    void TearDown() override
    {
        api.gate.signal();
        agent.reset();
        svtest::deliverPendingMessages();
    }

    /** Queues the item with its made-up fingerprint. */
    void request (PreviewDownloadAgent::RequestQueue& queue, const juce::Uuid& item, bool replace = false)
    {
        agent->addRequest (queue, item, fingerprintOf (item.toDashedString()), replace);
    }

    /** Waits until the agent has asked for the item's link (and is held at the gate). */
    ::testing::AssertionResult heldAt (const juce::Uuid& item)
    {
        if (pumpMessagesUntil ([&] { return api.getAsked().contains (item.toDashedString()); }))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the agent never asked for " << item.toDashedString();
    }

    /** The fingerprints of the delivered results, in delivery order. */
    juce::StringArray deliveredFingerprints() const
    {
        juce::StringArray fingerprints;

        for (const auto& result : listener.results)
            fingerprints.add (result.fingerprint);

        return fingerprints;
    }

    static juce::StringArray fingerprintsOf (std::initializer_list<juce::Uuid> items)
    {
        juce::StringArray fingerprints;

        for (const auto& item : items)
            fingerprints.add (fingerprintOf (item.toDashedString()));

        return fingerprints;
    }

    static juce::StringArray textsOf (std::initializer_list<juce::Uuid> items)
    {
        juce::StringArray texts;

        for (const auto& item : items)
            texts.add (item.toDashedString());

        return texts;
    }

    GatedApi api{status, nullptr};
    PreviewDownloadLinkCache linkCache{api};
    RecordingListener listener;
    std::unique_ptr<PreviewDownloadAgent> agent;

    const juce::Uuid a, b, c, d, e;
};
} // namespace

//==============================================================================
TEST_F (PreviewAgentQueueTest,
        PrimaryRequestsAreServedInOrderBeforeSecondaryOnesAndCancellingCountsRequesters)
{
    auto& primary = agent->primaryQueue;
    auto& secondary = agent->secondaryQueue;

    request (primary, a);
    ASSERT_TRUE (heldAt (a));

    request (primary, b);
    request (primary, c);
    request (primary, b);   // a second requester of b
    request (secondary, e); // waits for the primary queue, however early it came
    request (primary, d);
    request (primary, c);
    request (primary, a); // a is being downloaded: one more requester, no new entry

    EXPECT_EQ (primary.getQueuedItems(), juce::Array<juce::Uuid> ({a, b, c, d}));
    EXPECT_EQ (primary.getNumRequesters (b), 2);

    agent->cancelRequest (primary, a); // the front is never cancelled
    agent->cancelRequest (primary, b); // one requester of b is left
    agent->cancelRequest (primary, c);
    agent->cancelRequest (primary, c); // no requester of c is left
    agent->cancelRequest (primary, e); // not in this queue
    agent->cancelRequest (secondary, a);

    EXPECT_EQ (primary.getQueuedItems(), juce::Array<juce::Uuid> ({a, b, d}));
    EXPECT_EQ (primary.getNumRequesters (b), 1);
    EXPECT_EQ (secondary.getQueuedItems(), juce::Array<juce::Uuid> ({e}));

    api.gate.signal();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return listener.results.size() >= 4; }));
    svtest::deliverPendingMessages();

    EXPECT_EQ (api.getAsked(), textsOf ({a, b, d, e}));
    EXPECT_EQ (deliveredFingerprints(), fingerprintsOf ({a, b, d, e}));
    EXPECT_EQ (primary.getNumEntries(), 0);
    EXPECT_EQ (secondary.getNumEntries(), 0);

    // Without a link nothing is written and the download counts as failed.
    for (const auto& result : listener.results)
    {
        EXPECT_EQ (result.state, PreviewDownloadAgent::failed);
        EXPECT_EQ (result.file, juce::File());
        EXPECT_FALSE (result.noised);
    }
}

TEST_F (PreviewAgentQueueTest, ReplacingRequestsEmptyTheQueueUnlessTheirItemIsAlreadyBeingServed)
{
    auto& queue = agent->secondaryQueue;

    request (queue, a, true);
    ASSERT_TRUE (heldAt (a));
    request (queue, b);
    request (queue, c);

    // Asking again for the item being downloaded leaves everything as it is.
    request (queue, a, true);
    EXPECT_EQ (queue.getQueuedItems(), juce::Array<juce::Uuid> ({a, b, c}));

    // Any other item replaces the whole queue, the entry being downloaded included.
    request (queue, d, true);
    EXPECT_EQ (queue.getQueuedItems(), juce::Array<juce::Uuid> ({d}));

    api.gate.signal();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return listener.results.size() >= 2; }));
    svtest::deliverPendingMessages();

    // a still ends (and is reported); its end does not take d off the queue unserved.
    EXPECT_EQ (api.getAsked(), textsOf ({a, d}));
    EXPECT_EQ (deliveredFingerprints(), fingerprintsOf ({a, d}));
    EXPECT_EQ (queue.getNumEntries(), 0);
}

TEST_F (PreviewAgentQueueTest, LibraryItemsAskOnThePrimaryQueueAndTheirModeDecidesWhetherTheyReplaceIt)
{
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    ASSERT_TRUE (library.isReady());

    const auto add = [&] (const juce::Uuid& uuid, bool isDirectory)
    {
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, uuid.toDashedString(),
                                  isDirectory);
        auto item = CloudItem::forUuid (library, uuid);
        item.setAttribute ("fingerprint", fingerprintOf (uuid.toDashedString()));
        return item;
    };

    const auto ask = [&] (const CloudItem& item, int mode)
    { item.getObject()->requestPreview (*agent, mode); };
    const auto folder = add (e, true);
    auto& queue = agent->primaryQueue;

    ask (add (a, false), 0);
    ASSERT_TRUE (heldAt (a));

    const auto itemB = add (b, false);
    ask (itemB, 0);
    ask (add (c, false), 0);
    ask (itemB, 0);
    ask (folder, 0); // a folder has no preview
    ask (folder, 1);

    EXPECT_EQ (queue.getQueuedItems(), juce::Array<juce::Uuid> ({a, b, c}));
    EXPECT_EQ (queue.getNumRequesters (b), 2);
    EXPECT_EQ (agent->secondaryQueue.getNumEntries(), 0);

    ask (add (d, false), 1);
    EXPECT_EQ (queue.getQueuedItems(), juce::Array<juce::Uuid> ({d}));

    api.gate.signal();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return listener.results.size() >= 2; }));
    svtest::deliverPendingMessages();

    // Each preview is named after its item's fingerprint.
    EXPECT_EQ (api.getAsked(), textsOf ({a, d}));
    EXPECT_EQ (deliveredFingerprints(), fingerprintsOf ({a, d}));
}

TEST_F (PreviewAgentQueueTest, TheTwelfthRequestInARowForOneItemIsRefused)
{
    auto& queue = agent->primaryQueue;

    request (queue, a);
    ASSERT_TRUE (heldAt (a));

    for (int i = 0; i < 12; ++i)
        request (queue, b);

    EXPECT_EQ (queue.getNumRequesters (b), 11);

    // Another item resets the count.
    request (queue, c);
    request (queue, b);
    EXPECT_EQ (queue.getNumRequesters (b), 12);
    EXPECT_EQ (queue.getQueuedItems(), juce::Array<juce::Uuid> ({a, b, c}));

    const auto records = events();
    EXPECT_EQ (countRecords (records, "WARNING", "message=stopping preview download request loop"), 1)
        << records.joinIntoString ("\n");
}

TEST_F (PreviewAgentQueueTest, ListenersHearNewestFirstAndMayRemoveThemselves)
{
    RecordingListener older, newer;
    juce::StringArray calls;

    older.onResult = [&] { calls.add ("older"); };
    newer.onResult = [&]
    {
        calls.add ("newer");
        agent->removeListener (&newer);
    };

    agent->removeListener (&listener);
    agent->addListener (&older);
    agent->addListener (&newer);
    agent->addListener (&newer); // present already
    agent->addListener (nullptr);

    api.gate.signal();
    request (agent->primaryQueue, a);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return older.results.size() == 1; }));
    request (agent->primaryQueue, b);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return older.results.size() == 2; }));

    EXPECT_EQ (calls, juce::StringArray ({"newer", "older", "older"}));
    EXPECT_EQ (newer.results.size(), 1u);
}

//==============================================================================
TEST (PreviewCacheFile, IsNamedAfterAPlainHexadecimalFingerprintOnly)
{
    const auto folder = cacheFolder();

    const struct
    {
        const char* fingerprint;
        const char* clean; // expected file names; empty: no file
        const char* noised;
    } cases[] = {
        {"0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789ABCDEF.ogg",
         "0123456789abcdef0123456789ABCDEF.noise.ogg"},
        {"0123456789abcde", "0123456789abcde.ogg", "0123456789abcde.noise.ogg"}, // 15 characters
        {"0123456789abcd", "", ""},                                              // 14 characters
        {"", "", ""},
        {"../../0123456789abcdef", "", ""},
        {"0123456789abcdef/../../x", "", ""},
        {"/tmp/0123456789abcdef", "", ""},
        {"0123456789abcdef\\0123", "", ""},
        {"0123456789abcdef.wav", "", ""},
        {"0123456789abcdefg", "", ""},
        {"0123456789 abcdef", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fingerprint);

        for (const bool noised : {false, true})
        {
            const juce::String expected (noised ? c.noised : c.clean);
            const auto file = PreviewDownloadAgent::getPreviewCacheFile (c.fingerprint, noised);

            if (expected.isEmpty())
            {
                EXPECT_EQ (file, juce::File());
            }
            else
            {
                EXPECT_EQ (file.getParentDirectory(), folder);
                EXPECT_EQ (file.getFileName(), expected);
            }
        }
    }

    // Hashes longer than any the service makes are refused too, so a name never grows unbounded.
    EXPECT_NE (PreviewDownloadAgent::getPreviewCacheFile (juce::String::repeatedString ("a", 128), false),
               juce::File());
    EXPECT_EQ (PreviewDownloadAgent::getPreviewCacheFile (juce::String::repeatedString ("a", 129), false),
               juce::File());
}

//==============================================================================
namespace
{
/** Single downloads against the stand-in web service. */
class PreviewDownloadTest : public svapitest::SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        svapitest::SignedInWithEventsTest::SetUp();
        cacheFolder().deleteRecursively();
        cacheFolder().createDirectory();
        linkCache = std::make_unique<PreviewDownloadLinkCache> (api());
    }

    void TearDown() override
    {
        linkCache.reset();
        svapitest::SignedInWithEventsTest::TearDown();
    }

    /** Uploads the content, makes a library item of it and answers the item and the content's
        sha (the name of its preview links).
    */
    std::pair<juce::Uuid, juce::String> createItem (const juce::String& text)
    {
        const auto file = files / ("upload_" + juce::String (++uploads) + ".wav");
        EXPECT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (api().uploadCloudData ({}, file.getFullPathName()), ServerOutcome::success);

        const auto sha = juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
        int status = 0;
        const auto info = api().requestXml (api().apiUrl ("/api/cloud_data/" + sha + ".xml"), false, status,
                                            nullptr, "GET");
        const auto fingerprint =
            info != nullptr ? info->getChildElementAllSubText ("fingerprint", {}) : juce::String();
        EXPECT_TRUE (fingerprint.isNotEmpty());

        const juce::Uuid uuid;
        EXPECT_EQ (
            api().createCloudItemFull (uuid.toDashedString(), {}, "preview item", fingerprint, {}, false, {}),
            ServerOutcome::success);
        return {uuid, sha};
    }

    /** Runs one download of the item as the agent would, recording its log channel. */
    int download (const juce::Uuid& item, const juce::String& fingerprint)
    {
        request = {};
        request.uuid = item;
        request.fingerprint = fingerprint;
        request.linkCache = linkCache.get();
        request.api = &api();
        request.log = &channel;
        return PreviewDownloadAgent::downloadPreview (request);
    }

    std::unique_ptr<PreviewDownloadLinkCache> linkCache;
    PreviewDownloadAgent::Request request;
    RecordingLogger channel;
    int uploads = 0;

    // Of the stand-in's store catalogue: visible to every account, with only a noised preview.
    const juce::Uuid storeItem{"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01"};
};
} // namespace

TEST_F (PreviewDownloadTest, APreviewIsStoredUnderItsFingerprintAndTheServiceDecidesWhetherItIsNoised)
{
    const auto [owned, sha] = createItem ("the preview of an owned item");
    const auto fingerprint = fingerprintOf ("owned");

    ASSERT_EQ (download (owned, fingerprint), PreviewDownloadAgent::downloaded);
    EXPECT_EQ (request.statusCode, 200);
    EXPECT_FALSE (request.noised);
    EXPECT_EQ (request.file, cacheFolder().getChildFile (fingerprint + ".ogg"));
    EXPECT_EQ (request.file.loadFileAsString(), "the preview of an owned item");
    EXPECT_EQ (channel.get().size(), 1);
    EXPECT_TRUE (channel.get()[0].startsWith ("completed preview download"));
    EXPECT_TRUE (channel.get()[0].contains (";; additional_data=" + fingerprint));
    EXPECT_TRUE (channel.get()[0].contains ("/files/" + sha + "/preview.ogg"));

    // The requester cannot know the service only has the noised one: the name follows the link.
    const auto storeFingerprint = fingerprintOf ("store");
    ASSERT_EQ (download (storeItem, storeFingerprint), PreviewDownloadAgent::downloaded);
    EXPECT_TRUE (request.noised);
    EXPECT_EQ (request.file, cacheFolder().getChildFile (storeFingerprint + ".noise.ogg"));
    EXPECT_TRUE (request.file.existsAsFile());
    EXPECT_FALSE (cacheFolder().getChildFile (storeFingerprint + ".ogg").exists());

    // Nothing is left beside the previews (no temporary files).
    EXPECT_EQ (cacheFolder().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               2);
    EXPECT_EQ (cacheFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (PreviewDownloadTest, FingerprintsThatAreNoPlainFileNameStoreNothing)
{
    const auto [owned, sha] = createItem ("content behind odd fingerprints");
    juce::ignoreUnused (sha);
    const auto outside = cacheFolder().getParentDirectory();
    const auto filesOutsideBefore = outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");

    const struct
    {
        const char* fingerprint;
        int state;
    } cases[] = {
        {"0123456789abcde", PreviewDownloadAgent::downloaded}, // 15 characters
        {"0123456789abcd", PreviewDownloadAgent::failed},      // 14 characters
        {"../0123456789abcdef", PreviewDownloadAgent::failed},
        {"../../0123456789abcdef", PreviewDownloadAgent::failed},
        {"0123456789abcdef/../../x", PreviewDownloadAgent::failed},
        {"0123456789abcdef.wav", PreviewDownloadAgent::failed},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fingerprint);
        const auto before = channel.get().size();

        EXPECT_EQ (download (owned, c.fingerprint), c.state);

        const auto lines = channel.get();
        ASSERT_EQ (lines.size(), before + 1);

        if (c.state == PreviewDownloadAgent::failed)
        {
            EXPECT_TRUE (lines[before].startsWith ("could not write preview file")) << lines[before];
        }
    }

    EXPECT_EQ (cacheFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_TRUE (cacheFolder().getChildFile ("0123456789abcde.ogg").existsAsFile());
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), filesOutsideBefore);
}

TEST_F (PreviewDownloadTest, FailedDownloadsReportTheirStateAndWhatTheServiceSaid)
{
    const auto [owned, sha] = createItem ("content that will not come");
    const auto path = "/files/" + sha + "/preview.ogg";
    const auto fingerprint = fingerprintOf ("failing");

    // Refused by the storage: unavailable, and nothing worth a record.
    client.server.setFault (svapitest::statusFault (path, 404, "gone"));
    EXPECT_EQ (download (owned, fingerprint), PreviewDownloadAgent::unavailable);
    EXPECT_EQ (request.statusCode, 404);
    EXPECT_TRUE (channel.get().isEmpty()) << channel.get().joinIntoString ("\n");

    // A server error: failed, with the body kept for the local API.
    client.server.setFault (svapitest::statusFault (path, 500, "storage exploded"));
    EXPECT_EQ (download (owned, fingerprint), PreviewDownloadAgent::failed);
    EXPECT_EQ (request.statusCode, 500);
    EXPECT_EQ (request.serverOutput, "storage exploded");
    ASSERT_EQ (channel.get().size(), 1);
    EXPECT_TRUE (channel.get()[0].startsWith ("could not download preview   ;; ")) << channel.get()[0];
    EXPECT_TRUE (channel.get()[0].contains (";; http_error_code=500"));
    EXPECT_TRUE (channel.get()[0].contains (";; uuid=" + owned.toString()));

    // An empty body is no preview.
    client.server.setFault (svapitest::statusFault (path, 200, ""));
    EXPECT_EQ (download (owned, fingerprint), PreviewDownloadAgent::failed);
    EXPECT_TRUE (channel.get()[1].startsWith ("could not download preview (zero length buffer)"))
        << channel.get()[1];
    EXPECT_TRUE (channel.get()[1].contains (";; http_error_code=200"));

    // An item the service does not know has no link at all.
    EXPECT_EQ (download (juce::Uuid(), fingerprint), PreviewDownloadAgent::failed);
    EXPECT_EQ (request.statusCode, 0);
    EXPECT_TRUE (channel.get()[2].startsWith ("failed to obtain preview download link")) << channel.get()[2];

    // A body longer than any preview, its length unannounced, is refused once it passes the bound.
    client.server.setFault (
        svapitest::faultJson (path, "\"kind\":\"huge\",\"body\":\"x\",\"times\":" +
                                        juce::String (PreviewDownloadAgent::maxPreviewBytes + 1)));
    EXPECT_EQ (download (owned, fingerprint), PreviewDownloadAgent::failed);
    EXPECT_EQ (request.statusCode, 200);
    ASSERT_EQ (channel.get().size(), 4);
    EXPECT_TRUE (channel.get()[3].startsWith ("could not download preview (too large)")) << channel.get()[3];
    EXPECT_TRUE (channel.get()[3].contains (";; http_error_code=200"));

    EXPECT_EQ (cacheFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

//==============================================================================
namespace
{
constexpr juce::int64 dayMs = 86400 * (juce::int64)1000;

/** An agent on a fixed clock, for the clean-up of the cache folder. */
class PreviewCleanupTest : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        cacheFolder().deleteRecursively();
        cacheFolder().createDirectory();
        startUsageEvents();
    }

    void TearDown() override
    {
        agent.reset();
        svtest::deliverPendingMessages();
    }

    void makeAgent()
    {
        agent = std::make_unique<PreviewDownloadAgent> (api, linkCache, [this] { return now; });
        agent->addListener (&listener);
    }

    /** A file of the cache folder last written the given time before now. */
    juce::File previewAged (const juce::String& name, juce::int64 ageMs)
    {
        const auto file = cacheFolder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("ogg"));
        EXPECT_TRUE (file.setLastModificationTime (juce::Time (now - ageMs)));
        EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), now - ageMs);
        return file;
    }

    /** Waits until the agent has gone through its loop once more after this call. */
    void waitForAgentLoop()
    {
        const auto before = listener.results.size();
        agent->addRequest (agent->primaryQueue, juce::Uuid(), fingerprintOf ("marker"), false);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.results.size() > before; }));
    }

    FakeGenericApi api{status, nullptr};
    PreviewDownloadLinkCache linkCache{api};
    RecordingListener listener;

    const juce::int64 now = 1800000000000; // whole seconds, as file times keep them
    std::unique_ptr<PreviewDownloadAgent> agent;
};
} // namespace

TEST_F (PreviewCleanupTest, NoisedPreviewsOfEarlierRunsGoAtStartAndOldPreviewsAtTheFirstCleanUp)
{
    const auto noisedFromEarlierRun = previewAged ("0123456789abcdef0.noise.ogg", 1000);
    const auto cleanFromEarlierRun = previewAged ("0123456789abcdef0.ogg", 1000);

    makeAgent();

    EXPECT_FALSE (noisedFromEarlierRun.exists());
    EXPECT_TRUE (cleanFromEarlierRun.existsAsFile());

    const struct
    {
        const char* name;
        juce::int64 ageMs;
        bool kept;
    } cases[] = {
        {"0123456789abcdef1.ogg", 45 * dayMs, true},
        {"0123456789abcdef2.ogg", 45 * dayMs + 1000, false},
        {"0123456789abcdef3.ogg", 400 * dayMs, false},
        {"0123456789abcdef4.noise.ogg", 2 * dayMs, true},
        {"0123456789abcdef5.noise.ogg", 2 * dayMs + 1000, false},
        {"0123456789abcdef6.noise.ogg", -dayMs, true}, // written "in the future"
        {"unrelated.txt", 400 * dayMs, true},
    };

    std::vector<juce::File> files;

    for (const auto& c : cases)
        files.push_back (previewAged (c.name, c.ageMs));

    // A folder that looks like a preview is never touched.
    const auto folderLikeAPreview = cacheFolder().getChildFile ("0123456789abcdef7.ogg");
    ASSERT_TRUE (folderLikeAPreview.createDirectory());
    ASSERT_TRUE (folderLikeAPreview.setLastModificationTime (juce::Time (now - 400 * dayMs)));

    // Nothing happens before the timer has fired.
    waitForAgentLoop();
    EXPECT_TRUE (files[1].existsAsFile());

    agent->timerCallback();
    EXPECT_FALSE (agent->isTimerRunning());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !files[1].exists() && !files[4].exists(); }));
    waitForAgentLoop();

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (files[i].existsAsFile(), cases[i].kept) << cases[i].name;

    EXPECT_TRUE (folderLikeAPreview.isDirectory());
    EXPECT_TRUE (cleanFromEarlierRun.existsAsFile());
}

TEST_F (PreviewCleanupTest, OnlyCorruptPreviewsInsideTheCacheFolderAreRemoved)
{
    makeAgent();

    svtest::TempFolder elsewhere;
    const auto inside = previewAged ("0123456789abcdef.ogg", 0);
    const auto outside = elsewhere / "0123456789abcdef.ogg";
    const auto nested = cacheFolder().getChildFile ("nested").getChildFile ("0123456789abcdef.ogg");
    ASSERT_TRUE (outside.replaceWithText ("not ours"));
    ASSERT_TRUE (nested.getParentDirectory().createDirectory());
    ASSERT_TRUE (nested.replaceWithText ("not ours either"));

    agent->removeCorruptPreviewFile (inside);
    agent->removeCorruptPreviewFile (outside);
    agent->removeCorruptPreviewFile (nested);

    EXPECT_FALSE (inside.exists());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());

    const auto records = events();
    EXPECT_EQ (countRecords (records, "WARNING",
                             "message=removed corrupt preview file;; filename=" + inside.getFullPathName()),
               1)
        << records.joinIntoString ("\n");
    EXPECT_EQ (countRecords (records, "INFO",
                             "message=problem file not managed by sonivault;; filename=" +
                                 outside.getFullPathName()),
               1);
    EXPECT_EQ (
        countRecords (records, "INFO",
                      "message=problem file not managed by sonivault;; filename=" + nested.getFullPathName()),
        1);
}

TEST_F (PreviewCleanupTest, AnAgentWithoutCacheFolderStillRuns)
{
    cacheFolder().deleteRecursively();
    ASSERT_TRUE (cacheFolder().replaceWithText ("a file where the folder should be"));

    makeAgent();
    waitForAgentLoop();
    EXPECT_EQ (listener.results.back().state, PreviewDownloadAgent::failed);

    const auto records = events();
    EXPECT_EQ (countRecords (records, "ERROR", "message=error creating preview cache folder"), 1)
        << records.joinIntoString ("\n");

    agent.reset();
    cacheFolder().deleteFile();
}

//==============================================================================
// Kills while previews are written: a child of this program downloads previews into a cache
// folder of the test's, until it is killed.
namespace
{
constexpr int previewRepeats = 100000;

/** The content of a preview: its name, then enough bytes that a write takes a while. */
juce::String previewContentOf (const juce::String& name)
{
    return name + " " + juce::String::repeatedString ("preview bytes ", previewRepeats);
}

/** The name a whole preview file holds, or nothing when the file is not one preview's whole
    content. The files are read as bytes and held against one shared tail: made anew for every
    file of every run, the expected contents took most of the test's time.
*/
std::optional<juce::String> nameOfWholePreview (const juce::File& file)
{
    static const std::string tail = " " + juce::String::repeatedString ("preview bytes ", previewRepeats).toStdString();

    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes) || bytes.getSize() < tail.size())
        return std::nullopt;

    const auto nameLength = bytes.getSize() - tail.size();
    const auto* data = static_cast<const char*> (bytes.getData());

    if (std::memcmp (data + nameLength, tail.data(), tail.size()) != 0)
        return std::nullopt;

    return juce::String::fromUTF8 (data, (int)nameLength);
}

class PreviewDownloadKilledChild : public PreviewDownloadTest
{
};
} // namespace

TEST_F (PreviewDownloadKilledChild, DISABLED_DownloadsPreviewsUntilKilled)
{
    const auto killedFolder = svtest::killedRunFolder();

    if (killedFolder == juce::File())
        GTEST_SKIP() << "run by PreviewDownloadKilled.EveryPreviewFileIsWholeAfterKillsAtAnyMoment";

    // Signed in with this process's own data folder; the previews go to the test's.
    const svtest::ScopedEnvironmentVariable dataFolder ("SONIVAULT_DATA_DIR",
                                                        killedFolder.getChildFile ("data").getFullPathName());
    ASSERT_TRUE (cacheFolder().createDirectory().wasOk());

    for (int i = 0; i < 1000; ++i)
    {
        const auto name = "run " + juce::String (svtest::killedRunNumber()) + " preview " + juce::String (i);
        const auto [item, sha] = createItem (previewContentOf (name));
        juce::ignoreUnused (sha);
        const auto fingerprint = fingerprintOf (name);

        ASSERT_EQ (download (item, fingerprint), PreviewDownloadAgent::downloaded);
        svtest::markKilledRunStep (fingerprint + " " + name);
    }
}

TEST (PreviewDownloadKilled, EveryPreviewFileIsWholeAfterKillsAtAnyMoment)
{
    svtest::TempFolder folder;
    const auto previews = folder.get().getChildFile ("data").getChildFile ("preview_cache");
    juce::Random random;
    std::map<juce::String, juce::String> downloaded; // fingerprint to name, as the children saw them done

    for (int run = 0; run < 22; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        // Every other run is killed while a file of the cache is shorter than any whole preview:
        // while one is written, wherever the download writes it.
        const auto whileWritten = [&]
        {
            for (auto& file : previews.findChildFiles (juce::File::findFiles, false, "*"))
                if (file.getSize() < 14 * previewRepeats)
                    return true;

            return false;
        };

        const auto killed = svtest::runAndKill ("PreviewDownloadKilledChild.*", folder.get(), run,
                                                1 + random.nextInt (3), 60000, random,
                                                run % 2 == 0 ? std::function<bool()> (whileWritten) : nullptr);
        ASSERT_TRUE (killed.killed) << killed.output;

        for (auto& mark : killed.marks)
            downloaded[mark.upToFirstOccurrenceOf (" ", false, false)] = mark.fromFirstOccurrenceOf (" ", false, false);

        for (auto& [fingerprint, name] : downloaded)
        {
            const auto file = previews.getChildFile (fingerprint + ".ogg");
            ASSERT_EQ (nameOfWholePreview (file), std::optional<juce::String> (name))
                << "the preview of " << name << " is lost or cut: " << file.getSize() << " bytes";
        }

        // What a player could take for a preview is whole, whichever download wrote it.
        for (auto& file : previews.findChildFiles (juce::File::findFiles, false, "*.ogg"))
        {
            const auto fingerprint = file.getFileNameWithoutExtension();

            if (PreviewDownloadAgent::getPreviewCacheFile (fingerprint, false) != juce::File())
            {
                EXPECT_TRUE (nameOfWholePreview (file).has_value())
                    << file.getFileName() << " is cut: " << file.getSize() << " bytes";
            }
        }
    }

    EXPECT_GE (downloaded.size(), 22u);
}
