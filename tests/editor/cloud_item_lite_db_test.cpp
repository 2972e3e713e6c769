// The editor's item store: undoable record edits through a real juce::UndoManager, listeners that
// hear only real changes, the saved state, the background refresh from the library and the
// stand-in web service (also while it is away, and after the store has gone), and the helpers that
// find an item's audio or ask for its preview.

#include <api/api_test_helpers.h>
#include <api/fake_generic_api.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <editor/cloud_item_lite_db.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace
{
using svtest::pumpMessagesUntil;

CloudItemLite makeRecord (const juce::Uuid& uuid, const juce::String& name, double bpm = 120.0)
{
    CloudItemLite record;
    record.uuid = uuid;
    record.name = name;
    record.bpm = bpm;
    record.hash = "00112233445566778899aabbccddeeff";
    return record;
}

/** The uuids of a store's records, in the tree's order. */
std::vector<juce::Uuid> recordOrder (const CloudItemLiteDb& store)
{
    std::vector<juce::Uuid> uuids;

    for (const auto& child : store.getState())
        uuids.push_back (CloudItemLite::fromValueTree (child).uuid);

    return uuids;
}

/** Records what it hears, and in which order the listeners were called. */
struct RecordingLiteListener : public CloudItemLiteDb::Listener
{
    RecordingLiteListener (std::vector<int>& callOrderToUse, int idToUse)
        : callOrder (callOrderToUse), id (idToUse)
    {
    }

    void cloudItemLiteChanged (const CloudItemLite& record) override
    {
        heard.push_back (record);
        callOrder.push_back (id);
    }

    std::vector<CloudItemLite> heard;
    std::vector<int>& callOrder;
    const int id;
};

/** Waits until the pool has run every job, then delivers what they queued. */
::testing::AssertionResult refreshEnded (SvThreadPool& pool)
{
    if (!pumpMessagesUntil ([&pool] { return pool.getThreadPool().getNumJobs() == 0; }))
        return ::testing::AssertionFailure() << "the refresh did not end";

    svtest::deliverPendingMessages();
    return ::testing::AssertionSuccess();
}

//==============================================================================
class CloudItemLiteDbEditTest : public ::testing::Test
{
protected:
    SvThreadPool pool{1};
    juce::UndoManager undoManager;
    AppServices services{nullptr, nullptr, nullptr, &undoManager, &pool};
    CloudItemLiteDb store{services};
    const juce::Uuid a, b, c;
};
} // namespace

//==============================================================================
TEST_F (CloudItemLiteDbEditTest, StoringReplacesTheOldRecordAndUndoPutsItBack)
{
    const auto first = makeRecord (a, "a.wav");
    const auto second = makeRecord (b, "b.wav");
    auto faster = first;
    faster.bpm = 140.0;

    undoManager.beginNewTransaction();
    store.setItem (first);
    store.setItem (second);
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a, b}));

    undoManager.beginNewTransaction();
    store.setItem (faster);
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({b, a})) << "one record per uuid, now the last";
    EXPECT_EQ (store.getItem (a), faster);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a, b})) << "back in its old place";
    EXPECT_EQ (store.getItem (a), first);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({b, a}));
    EXPECT_EQ (store.getItem (a), faster);

    undoManager.beginNewTransaction();
    store.setItem (makeRecord (c, "c.wav"));
    undoManager.beginNewTransaction();
    store.retainOnly ({a, juce::Uuid()});
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a}));
    EXPECT_EQ (store.getItem (b), CloudItemLite()) << "no record: the default";

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({b, a, c})) << "every record in its old place";
    EXPECT_EQ (store.getItem (b), second);

    store.retainOnly ({});
    EXPECT_TRUE (recordOrder (store).empty());

    // Undoing everything leaves the store as it started.
    while (undoManager.undo())
    {
    }

    EXPECT_TRUE (recordOrder (store).empty());
    EXPECT_EQ (store.getState().getType(), CloudItemLiteDb::stateType);
}

TEST_F (CloudItemLiteDbEditTest, WithoutUndoManagerEditsAreNotRecorded)
{
    AppServices plain = services;
    plain.undoManager = nullptr;
    CloudItemLiteDb editorOnly (plain);

    editorOnly.setItem (makeRecord (a, "a.wav"));
    editorOnly.setItem (makeRecord (a, "a.wav", 90.0));
    editorOnly.retainOnly ({b});

    EXPECT_TRUE (recordOrder (editorOnly).empty());
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (CloudItemLiteDbEditTest, ListenersHearOnlyRealChangesNewestFirst)
{
    std::vector<int> callOrder;
    RecordingLiteListener older (callOrder, 1), newer (callOrder, 2);
    store.addListener (&older);
    store.addListener (&newer);
    store.addListener (&older); // already there: still called once

    auto reordered = makeRecord (a, "a.wav");
    reordered.tags = {b, c};
    auto tagsSwapped = reordered;
    tagsSwapped.tags = {c, b};
    auto renamed = tagsSwapped;
    renamed.name = "A.wav";

    struct Step
    {
        const char* what;
        CloudItemLite record;
        bool heard;
    };

    const Step steps[] = {
        {"a new record", reordered, true},
        {"the same record again", reordered, false},
        {"the same tags in another order", tagsSwapped, true},
        {"another name", renamed, true},
        {"the same record once more", renamed, false},
        {"another item", makeRecord (b, "b.wav"), true},
        {"a record that names no item", makeRecord (juce::Uuid::null(), "none.wav"), false},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        callOrder.clear();
        older.heard.clear();
        newer.heard.clear();

        store.setItem (step.record);

        if (step.heard)
        {
            EXPECT_EQ (callOrder, std::vector<int> ({2, 1}));
            ASSERT_EQ (older.heard.size(), 1u);
            EXPECT_EQ (older.heard[0], step.record);
            EXPECT_EQ (newer.heard[0], step.record);
        }
        else
        {
            EXPECT_TRUE (callOrder.empty());
        }
    }

    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a, b})) << "the null uuid is never stored";

    // Removing records and undoing are no record changes.
    callOrder.clear();
    store.retainOnly ({});
    undoManager.undo();
    EXPECT_TRUE (callOrder.empty());
}

TEST_F (CloudItemLiteDbEditTest, ARestoredStateKeepsOnlyRecordsThatNameAnItem)
{
    juce::ValueTree saved (CloudItemLiteDb::stateType);
    saved.appendChild (makeRecord (a, "a.wav").toValueTree(), nullptr);
    saved.appendChild (juce::ValueTree ("CloudItemLite", {{"uuid", "abc"}, {"name", "damaged.wav"}}),
                       nullptr);
    saved.appendChild (juce::ValueTree ("CloudItemLite", {{"name", "no uuid.wav"}}), nullptr);
    saved.appendChild (makeRecord (b, "b.wav").toValueTree(), nullptr);

    store.setState (saved);
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a, b}));
    EXPECT_EQ (store.getItem (b), makeRecord (b, "b.wav"));
    EXPECT_EQ (saved.getNumChildren(), 4) << "the document's tree is copied, not taken";

    // The saved state is a copy too: changing it changes no record.
    auto state = store.getState();
    state.getChild (0).setProperty ("name", "changed.wav", nullptr);
    state.removeAllChildren (nullptr);
    EXPECT_EQ (store.getItem (a).name, "a.wav");
    EXPECT_FALSE (undoManager.canUndo()) << "loading a document is not an edit";

    ASSERT_TRUE (refreshEnded (pool)) << "the restore starts a refresh";
    EXPECT_EQ (recordOrder (store), std::vector<juce::Uuid> ({a, b})) << "without services nothing changes";
}

//==============================================================================
namespace
{
/** Item lookups wait at a gate and are recorded; each answers "no connection". */
class GatedLookupApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getCloudItem (const juce::String& uuid, CloudItemData*) override
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            asked.add (uuid);
        }

        gate.wait (20000);
        return ServerOutcome::noConnection;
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

class CloudItemLiteDbLifetimeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        api.gate.signal();
        svtest::deliverPendingMessages();
    }

    svtest::RecordingStatus status;
    GatedLookupApi api{status, nullptr};
    SvThreadPool pool{2};
    juce::UndoManager undoManager;
    AppServices services{&api, nullptr, nullptr, &undoManager, &pool};
    std::vector<int> callOrder;
    RecordingLiteListener listener{callOrder, 1};
    const juce::Uuid a, b;
};
} // namespace

TEST_F (CloudItemLiteDbLifetimeTest, ARefreshDeliversNothingOnceTheStoreHasGone)
{
    auto store = std::make_unique<CloudItemLiteDb> (services);
    store->addListener (&listener);
    store->setItem (makeRecord (a, "a.wav"));
    store->setItem (makeRecord (b, "b.wav"));
    callOrder.clear();

    store->refreshAll();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return api.getAsked().size() == 1; }));

    store.reset(); // while the first lookup is still waiting for its answer
    api.gate.signal();
    ASSERT_TRUE (refreshEnded (pool));

    EXPECT_EQ (api.getAsked(), juce::StringArray (a.toDashedString())) << "told to stop, it asks no more";
    EXPECT_TRUE (callOrder.empty());
}

TEST_F (CloudItemLiteDbLifetimeTest, AShutDownPoolStartsNoRefresh)
{
    api.gate.signal();
    CloudItemLiteDb store (services);
    store.setItem (makeRecord (a, "a.wav"));

    pool.removeAllJobsAndShutdown();
    store.refreshAll();
    EXPECT_EQ (pool.getThreadPool().getNumJobs(), 0);

    pool.isShutdown = false; // as after the next login
    store.refreshAll();
    ASSERT_TRUE (refreshEnded (pool));
    EXPECT_EQ (api.getAsked(), juce::StringArray (a.toDashedString()));
    EXPECT_EQ (store.getItem (a), makeRecord (a, "a.wav")) << "no answer: the record stays";
}

//==============================================================================
namespace
{
const juce::String offlineWarning = "Could not load item when refreshing CloudItemLiteDb.  Offline?";

class CloudItemLiteDbRefreshTest : public svapitest::SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        svapitest::SignedInWithEventsTest::SetUp();
        ASSERT_TRUE (library.isReady());
        services.api = client.api.get(); // made by the sign-in
        store = std::make_unique<CloudItemLiteDb> (services);
        store->addListener (&listener);
    }

    int offlineWarnings()
    {
        int count = 0;

        for (const auto& line : events())
            if (line.startsWith ("WARNING") && line.contains (offlineWarning))
                ++count;

        return count;
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SvThreadPool pool{2};
    juce::UndoManager undoManager;
    AppServices services{nullptr, &library, nullptr, &undoManager, &pool};
    std::vector<int> callOrder;
    RecordingLiteListener listener{callOrder, 1};
    std::unique_ptr<CloudItemLiteDb> store;
};
} // namespace

TEST_F (CloudItemLiteDbRefreshTest, RecordsComeFromTheLibraryOrTheServiceAndStayWhenNeitherAnswers)
{
    const juce::Uuid pack, inLibrary, nameless, onService, unknown, serviceParent;
    svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
    svtest::insertLibraryRow (library.getDb(), inLibrary, pack, "Fresh.wav", false, 0, 99.0);
    svtest::insertLibraryRow (library.getDb(), nameless, pack, "", false);
    CloudItem::forUuid (library, pack).setAttribute (DatabaseIds::productId, "8");
    ASSERT_EQ (
        api().createCloudItem (onService.toDashedString(), serviceParent.toDashedString(), "Remote.wav"),
        ServerOutcome::success);

    for (const auto& uuid : {inLibrary, nameless, onService, unknown})
        store->setItem (makeRecord (uuid, "stored"));

    callOrder.clear();
    listener.heard.clear();
    store->refreshAll();
    ASSERT_TRUE (refreshEnded (pool));

    EXPECT_EQ (store->getItem (inLibrary).name, "Fresh.wav");
    EXPECT_EQ (store->getItem (inLibrary).bpm, 99.0);
    EXPECT_EQ (store->getItem (inLibrary).productId, 8);
    EXPECT_EQ (store->getItem (onService).name, "Remote.wav");
    EXPECT_EQ (store->getItem (nameless).name, "stored")
        << "a record without name does not replace a good one";
    EXPECT_EQ (store->getItem (unknown).name, "stored") << "the service does not know it";
    EXPECT_EQ (offlineWarnings(), 1);
    EXPECT_EQ (listener.heard.size(), 2u);
    EXPECT_EQ (recordOrder (*store).size(), 4u) << "no record with the null uuid was added";

    // With the service away, library items are still read and the others keep their records.
    CloudItem::forUuid (library, inLibrary).setName ("Renamed.wav");
    client.server.server.stop();
    listener.heard.clear();
    store->refreshAll();
    ASSERT_TRUE (refreshEnded (pool));

    EXPECT_EQ (store->getItem (inLibrary).name, "Renamed.wav");
    EXPECT_EQ (store->getItem (onService).name, "Remote.wav");
    EXPECT_EQ (store->getItem (unknown).name, "stored");
    EXPECT_EQ (offlineWarnings(), 1 + 2) << "once per unreadable uuid and refresh";
    ASSERT_EQ (listener.heard.size(), 1u);
    EXPECT_EQ (listener.heard[0].name, "Renamed.wav");
}

TEST_F (CloudItemLiteDbRefreshTest, ARequestedRecordIsReadInTheBackgroundAndStoredWhileItIsHeld)
{
    const juce::Uuid pack, serviceParent;
    svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true);

    enum class Then
    {
        keep,
        release,
        heldBefore,
    };

    const struct
    {
        const char* what;
        const char* inLibrary;
        const char* onService;
        Then then;
        const char* nameAfter; // empty: no record
        bool asked;
    } cases[] = {
        {"in the library", "Library.wav", nullptr, Then::keep, "Library.wav", true},
        {"only on the service", nullptr, "Remote.wav", Then::keep, "Remote.wav", true},
        {"known to neither", nullptr, nullptr, Then::keep, "stand-in", true},
        {"let go before the answer", nullptr, "Gone.wav", Then::release, "", true},
        {"held before it was asked for", "Held.wav", nullptr, Then::heldBefore, "stand-in", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Uuid uuid;

        if (c.inLibrary != nullptr)
        {
            ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, pack, c.inLibrary, false, 0, 99.0));
        }

        if (c.onService != nullptr)
        {
            ASSERT_EQ (api().createCloudItem (uuid.toDashedString(), serviceParent.toDashedString(), c.onService),
                       ServerOutcome::success);
        }

        if (c.then == Then::heldBefore)
            store->setItem (makeRecord (uuid, "stand-in"));

        // As the audition player does: ask, then store the stand-in it plays with meanwhile.
        store->request (uuid);
        store->request (uuid); // asked twice: read once
        EXPECT_EQ (store->isRequested (uuid), c.asked);
        store->setItem (makeRecord (uuid, "stand-in"));

        if (c.then == Then::release)
            store->retainOnly ({});

        ASSERT_TRUE (refreshEnded (pool));
        EXPECT_FALSE (store->isRequested (uuid));
        EXPECT_EQ (store->getItem (uuid).name, juce::String (c.nameAfter));
        store->retainOnly ({});
    }

    EXPECT_EQ (offlineWarnings(), 1) << "only the item known to neither was not found";
}

//==============================================================================
namespace
{
/** Preview link requests wait at a gate, so the first queued preview stays "being downloaded"
    and every later request stays queued where the test can see it.
*/
class GatedPreviewApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getPreviewUrl (const juce::String&, SvURL& previewUrl, bool& noised) override
    {
        asked = true;
        gate.wait (20000);
        previewUrl = {};
        noised = false;
        return ServerOutcome::rejected;
    }

    std::atomic<bool> asked{false};
    juce::WaitableEvent gate{true};
};

class CloudItemLiteHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced);
        svtest::insertLibraryRow (library.getDb(), onDisk, pack, "On disk.wav", false, synced);
        svtest::insertLibraryRow (library.getDb(), missing, pack, "Missing.wav", false, synced);
        svtest::insertLibraryRow (library.getDb(), notSynced, pack, "Not synced.wav", false, 0);
        svtest::insertLibraryRow (library.getDb(), folderInPlace, pack, "Folder in place.wav", false, synced);
        svtest::insertLibraryRow (library.getDb(), userAudio, pack, "Mine.aiff", false, userContent);
        svtest::insertLibraryRow (library.getDb(), userText, pack, "Notes.txt", false, userContent);
        svtest::insertLibraryRow (library.getDb(), donated, pack, "Donated.wav", false, synced);

        for (const auto& uuid : {onDisk, notSynced})
        {
            const auto file = resolveItemFile (uuid, services);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("RIFF"));
        }

        ASSERT_TRUE (resolveItemFile (folderInPlace, services).createDirectory());
        ASSERT_TRUE (donorFile.replaceWithText ("RIFF"));
        CloudItem::forUuid (library, donated)
            .setAttribute (DatabaseIds::donorFile, donorFile.getFullPathName());

        api.gate.reset();
        agent = std::make_unique<PreviewDownloadAgent> (api, linkCache);
        services.previewAgent = agent.get();

        // Held at the front, so that the requests of the test stay queued behind it.
        agent->requestPreview (blocker, "0123456789abcdef0123", 0);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return api.asked.load(); }));
    }

    void TearDown() override
    {
        api.gate.signal();
        agent.reset();
        svtest::deliverPendingMessages();

        for (const auto& hash : {plainHash, catalogueHash})
            for (const bool noised : {false, true})
                PreviewDownloadAgent::getPreviewCacheFile (hash, noised).deleteFile();
    }

    /** The queued preview requests behind the one being downloaded. */
    juce::Array<juce::Uuid> queuedRequests()
    {
        auto queued = agent->primaryQueue.getQueuedItems();
        queued.removeFirstMatchingValue (blocker);
        return queued;
    }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);
    static constexpr juce::uint64 userContent = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
    const juce::String plainHash = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    const juce::String catalogueHash = "f0e1d2c3b4a5968778695a4b3c2d1e0f";

    svtest::TempFolder libraryFolder, elsewhere;
    const juce::File donorFile = elsewhere / "donor.wav";
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};

    svtest::RecordingStatus status;
    GatedPreviewApi api{status, nullptr};
    PreviewDownloadLinkCache linkCache{api};
    std::unique_ptr<PreviewDownloadAgent> agent;
    AppServices services{nullptr, &library, nullptr, nullptr, nullptr};

    const juce::Uuid pack, onDisk, missing, notSynced, folderInPlace, userAudio, userText, donated, blocker,
        catalogueItem;
};
} // namespace

TEST_F (CloudItemLiteHelpersTest, LocalAudioIsAnAudioFileOnDiskOrTheUsersOwn)
{
    const struct
    {
        const char* what;
        juce::Uuid uuid;
        bool hasAudio;
    } cases[] = {
        {"file on disk", onDisk, true},
        {"file not on disk", missing, false},
        {"a folder where the file should be", folderInPlace, false},
        {"user content, even while its drive is away", userAudio, true},
        {"user content that is no audio", userText, false},
        {"a donor file elsewhere", donated, true},
        {"the pack folder", pack, false},
        {"not in the library", catalogueItem, false},
        {"the null uuid", juce::Uuid::null(), false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasLocalAudio (c.uuid, services), c.hasAudio) << c.what;

    EXPECT_EQ (resolveItemFile (donated, services), donorFile);
    EXPECT_EQ (resolveItemFile (onDisk, services).getFileName(), "On disk.wav");
    EXPECT_TRUE (resolveItemFile (onDisk, services).isAChildOf (libraryFolder.get()));
    EXPECT_EQ (resolveItemFile (catalogueItem, services), juce::File());

    EXPECT_EQ (itemForUuid (onDisk, services).getName(), "On disk.wav");
    EXPECT_TRUE (itemForUuid (catalogueItem, services).isNull());
    EXPECT_TRUE (itemForUuid (juce::Uuid::null(), services).isNull());
}

TEST_F (CloudItemLiteHelpersTest, MissingAudioAsksForThePreviewThatTheItemMayHave)
{
    auto record = [] (const juce::Uuid& uuid, const juce::String& hash)
    {
        CloudItemLite r;
        r.uuid = uuid;
        r.hash = hash;
        return r;
    };

    // Nothing to ask for: no item, an item not on the service yet, audio already on disk.
    EXPECT_FALSE (ensureAudioAvailable (record (juce::Uuid::null(), plainHash), services));
    EXPECT_FALSE (ensureAudioAvailable (record (notSynced, plainHash), services));
    EXPECT_TRUE (ensureAudioAvailable (record (onDisk, plainHash), services));
    EXPECT_TRUE (ensureAudioAvailable (record (donated, plainHash), services));
    EXPECT_TRUE (queuedRequests().isEmpty());

    // A library item without its file wants the plain preview; any other item the watermarked one.
    ASSERT_TRUE (PreviewDownloadAgent::getPreviewCacheFile (catalogueHash, false).replaceWithText ("OggS"));
    EXPECT_TRUE (ensureAudioAvailable (record (missing, plainHash), services));
    EXPECT_TRUE (ensureAudioAvailable (record (catalogueItem, catalogueHash), services));
    EXPECT_EQ (queuedRequests(), juce::Array<juce::Uuid> ({missing, catalogueItem}));

    cancelPreview (catalogueItem, services);
    cancelPreview (juce::Uuid::null(), services);
    EXPECT_EQ (queuedRequests(), juce::Array<juce::Uuid> ({missing}));

    // Previews already in the cache are not asked for again.
    cancelPreview (missing, services);
    ASSERT_TRUE (PreviewDownloadAgent::getPreviewCacheFile (plainHash, false).replaceWithText ("OggS"));
    ASSERT_TRUE (PreviewDownloadAgent::getPreviewCacheFile (catalogueHash, true).replaceWithText ("OggS"));
    EXPECT_TRUE (ensureAudioAvailable (record (missing, plainHash), services));
    EXPECT_TRUE (ensureAudioAvailable (record (catalogueItem, catalogueHash), services));
    EXPECT_TRUE (queuedRequests().isEmpty());
}
