// The waveform preview cache: its stored blobs, the fetch queue against a scripted web client,
// previews computed from local files, and trimming.

#include "sync_test_support.h"

#include <api/fake_generic_api.h>
#include <common/sv_killed_runs.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <foundation/wav_fixture.h>
#include <sync/sv_waveform_preview_cache.h>

#include <zel/zel_settings_keys.h>
#include <rex/sv_rex_fixture.h>
#include <rex/sv_rex_stand_in.h>

#include <deque>
#include <map>
#include <optional>

namespace
{
/** A 32-byte hash, different for every seed: the seed's bytes, then a filler. */
juce::MemoryBlock hashOf (int seed)
{
    // JUCE leaves the new block uninitialised, so the loop below has to set all 32 bytes.
    juce::MemoryBlock hash (32);

    // The seed goes in low byte first: 1000000 (0x0f4240) starts the hash with 40 42 0f 00, and
    // bytes 4 to 31 are a4 to bf. Since the seed's four bytes are stored whole, different seeds
    // cannot give the same hash.
    for (int i = 0; i < 32; ++i)
        hash[(size_t)i] = (char)(i < 4 ? (seed >> (8 * i)) & 0xff : 0xa0 + i);

    return hash;
}

juce::String textOf (const juce::MemoryBlock& hash)
{
    // Group size 0 keeps JUCE from putting spaces between the bytes. The result is 64 lower-case
    // digits, which serve as the fingerprint attribute, as the key into the scripted answers and
    // as the text expected in recorded calls.
    return juce::String::toHexString (hash.getData(), (int)hash.getSize(), 0);
}

/** A preview with distinct columns, and its stored form. */
WaveformPreviewData distinctPreview()
{
    WaveformPreviewData preview (1);

    // The pattern has a period of 64 columns; column 10, for example, is {10, 6, 10}. Columns that
    // are swapped, or shifted by fewer than 64 places, therefore fail a comparison.
    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        preview.columns[(size_t)k] = {(juce::uint8) (k % 64), (juce::uint8) ((k * 7) % 64),
                                      (juce::uint8) (k % 16)};

    return preview;
}

juce::MemoryBlock blobOf (const WaveformPreviewData& preview)
{
    juce::MemoryBlock blob;
    preview.writeBlock (blob);
    return blob;
}

juce::MemoryBlock bytes (std::initializer_list<int> values, size_t size = 0)
{
    // The block is zero-filled and takes the larger of the two sizes, so `bytes ({1, 0xff, 0xff},
    // 400)` is three given bytes and 397 zeros, while `bytes ({2})` is the one-byte marker.
    juce::MemoryBlock block (std::max (size, values.size()), true);
    size_t i = 0;

    for (auto v : values)
        block[i++] = (char)v;

    return block;
}

struct Row
{
    int lastTouched = 0;
    juce::MemoryBlock data;
};

// Reads a row past the cache's own interface, so that tests see what was really stored, even while
// the cache is disabled. A failed statement also gives nullopt, the same as a hash without a row.
std::optional<Row> rowOf (SqliteDB& database, const juce::MemoryBlock& hash)
{
    StatementResetter statement (database, "select lastTouched, data from cachedata where hash = ?");
    statement->bindBlob (1, hash.getData(), hash.getSize());

    if (!statement->step() || statement->done)
        return std::nullopt;

    return Row{statement->getInt (0), statement->getBlob (1)};
}

int countRows (SqliteDB& database)
{
    StatementResetter statement (database, "select count(*) from cachedata");
    // -1 stands for a failed query, so that it cannot pass for the count of an empty table.
    return statement->step() && !statement->done ? statement->getInt (0) : -1;
}

// Writes a row directly, bypassing the queue and its generation counter. A void `lastTouched` is
// stored as NULL. The function returns void because ASSERT_TRUE needs that; a failure ends only
// this helper, and the calling test goes on.
void insertRow (SqliteDB& database, const juce::MemoryBlock& hash, const juce::var& lastTouched,
                const juce::MemoryBlock& data)
{
    StatementResetter statement (database,
                                 "insert into cachedata (hash, lastTouched, data) values (?, ?, ?)");
    statement->bindBlob (1, hash.getData(), hash.getSize());

    if (lastTouched.isVoid())
        statement->bindNull (2);
    else
        statement->bindInt (2, (int)lastTouched);

    statement->bindBlob (3, data.getData(), data.getSize());
    ASSERT_TRUE (statement->step()) << statement->errorText;
}

//==============================================================================
/** A client whose waveform route answers from a table, with scripted outcomes first. */
class ScriptedWaveformApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Records the call before choosing its outcome, so failed calls count in getCalls() too.
    // Scripted outcomes are used up from the front, and once they run out the calls succeed. A sha
    // without an entry in `answers` is simply left out of the results, which is how a test plays a
    // service that has no preview.
    int getWaveforms (const juce::StringArray& shas, std::vector<WaveformInfo>* results) override
    {
        // The queue may call from its own thread while the test reads or changes the script.
        const juce::ScopedLock sl (lock);
        calls.push_back (shas);
        int outcome = ServerOutcome::success;

        if (!outcomes.empty())
        {
            outcome = outcomes.front();
            outcomes.pop_front();
        }

        if (outcome == ServerOutcome::success)
            for (auto& sha : shas)
                if (answers.count (sha) > 0)
                    results->push_back ({sha.toUpperCase(), answers[sha]}); // the case must not matter

        called.signal();
        return outcome;
    }

    std::vector<juce::StringArray> getCalls()
    {
        // Returns a copy made under the lock, so the caller can go through it while the queue adds
        // further calls.
        const juce::ScopedLock sl (lock);
        return calls;
    }

    juce::CriticalSection lock;
    std::deque<int> outcomes;                     // guarded by lock
    std::map<juce::String, juce::String> answers; // sha text to waveform text; guarded by lock
    juce::WaitableEvent called;

private:
    std::vector<juce::StringArray> calls;
};

//==============================================================================
class WaveformPreviewCacheTest : public svsynctest::ReportingTest
{
protected:
    /** A cache whose queue's waits are short; disabled caches keep their queue unstarted, so that
        a test can run the queue's work on its own thread.
    */
    std::unique_ptr<WaveformPreviewCache> makeCache (bool enabled,
                                                     WaveformPreviewQueue::Timing timing = {1, 1, 1})
    {
        WaveformPreviewCache::Setup setup;
        setup.queueTiming = timing;

        // The switch stands second and in mixed case, so disabling the cache this way also relies
        // on the whole command line being searched without regard to case.
        if (!enabled)
            setup.commandLine = {"-v", "--No-Waveforms"};

        // The file name is fixed, so a second call within one test opens the same database again
        // with the rows already in it.
        return std::make_unique<WaveformPreviewCache> (
            api, library, folder.get().getChildFile ("waveformPreviewCache.db"), setup);
    }

    // Inserts a library row directly under the root and gives it the hash as its fingerprint.
    // `flags` is a mask, so callers shift the flag's bit number themselves.
    CloudItem addItem (const juce::String& name, juce::uint64 flags, const juce::MemoryBlock& hash)
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false, flags));
        auto item = CloudItem::forUuid (library, uuid);
        item.setAttribute (DatabaseIds::fingerprint, textOf (hash));
        return item;
    }

    juce::File writeWav (const juce::String& name, int frames)
    {
        const auto file = folder.get().getChildFile (name);
        EXPECT_TRUE (svtest::writeTestWav (file, svtest::makeVariedAudio (2, frames, 44100.0), 44100.0, 16));
        return file;
    }

    // The order of these members matters: `location` reads the folder's path and `library` takes
    // the notifier's address, so both must come after what they use. Members are destroyed in
    // reverse order, after the caches that the tests hold as locals.
    svtest::TempFolder folder;
    ScriptedWaveformApi api{status, nullptr};
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, folder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
};
} // namespace

//==============================================================================
TEST (WaveformPreviewCacheSwitches, NoWaveformsInAnyLetterCaseAndOnlyRealFingerprints)
{
    // The switch has to match a whole argument: one letter less or a longer word leaves the cache
    // enabled.
    const std::pair<juce::StringArray, bool> commandLines[] = {
        {{}, false},
        {{"--no-waveforms"}, true},
        {{"-x", "--NO-Waveforms"}, true},
        {{"--no-waveform"}, false},
        {{"--no-waveforms-please"}, false},
    };

    for (auto& c : commandLines)
        EXPECT_EQ (WaveformPreviewCache::isDisabledByCommandLine (c.first), c.second)
            << c.first.joinIntoString (" ");

    const auto real = juce::String::repeatedString ("0123456789abcdef", 4);
    // Length alone does not decide. The text with 'g' for 'a' and the one in braces both have 64
    // characters, but not 64 hex digits.
    const std::pair<juce::String, bool> fingerprints[] = {
        {real, true},
        {real.toUpperCase(), true},
        {real.dropLastCharacters (1), false},
        {real + "0", false},
        {real.replaceCharacter ('a', 'g'), false},
        {"{" + real.dropLastCharacters (2) + "}", false},
        {{}, false},
    };

    for (auto& c : fingerprints)
    {
        const auto hash = WaveformPreviewCache::hashFromFingerprint (c.first);
        // A refused fingerprint gives an empty block, not a shorter hash of the digits that could
        // be read.
        EXPECT_EQ (hash.getSize(), c.second ? 32u : 0u) << c.first;

        if (c.second)
        {
            EXPECT_TRUE (textOf (hash).equalsIgnoreCase (c.first));
        }
    }
}

TEST_F (WaveformPreviewCacheTest, StoredBlobsReadAsTheirPreviews)
{
    auto cache = makeCache (true);
    auto& database = cache->getDatabase();
    const auto preview = distinctPreview();

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        int state;
        bool hasColumns;
    };

    // The first byte decides the state. An empty blob reads as 0, the same as no row, whereas a
    // stored 0 reads as 2. A full computed preview takes 401 bytes; at 400 the state is still 1,
    // but the columns stay at their defaults and the 0xff bytes do not show through.
    const Case cases[] = {
        {"empty", {}, 0, false},
        {"kind 0", bytes ({0}), 2, false},
        {"unavailable", bytes ({2}), 2, false},
        {"other kind", bytes ({7, 1, 2}), 7, false},
        {"computed", blobOf (preview), 1, true},
        {"computed but short", bytes ({1, 0xff, 0xff}, 400), 1, false},
    };

    int seed = 100;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto hash = hashOf (++seed);
        insertRow (database, hash, 1, c.blob);

        const auto read = cache->getDataFromCache (hash);
        EXPECT_EQ (read.state, c.state);
        EXPECT_EQ (read.columns, c.hasColumns ? preview.columns : WaveformPreviewData().columns);
    }

    EXPECT_EQ (cache->getDataFromCache (hashOf (1)).state, 0) << "no row";
}

TEST_F (WaveformPreviewCacheTest, ADisabledCacheKeepsItsFileButAnswersNothing)
{
    auto cache = makeCache (false);
    ASSERT_FALSE (cache->isEnabled());
    EXPECT_TRUE (folder.get().getChildFile ("waveformPreviewCache.db").existsAsFile());

    // The row is there and readable, so the state of 0 below comes from the cache being disabled
    // and not from a missing preview.
    insertRow (cache->getDatabase(), hashOf (1), 1, blobOf (distinctPreview()));
    EXPECT_EQ (cache->getDataFromCache (hashOf (1)).state, 0);
    EXPECT_FALSE (cache->getQueue()->isThreadRunning());

    const auto item = addItem ("kick.wav", 0, hashOf (1));
    EXPECT_TRUE (cache->prepareComponent (item).item.isNull());

    cache->requestPreview (item, hashOf (1));
    EXPECT_TRUE (api.getCalls().empty());
}

//==============================================================================
TEST_F (WaveformPreviewCacheTest, ServiceRequestsGoInOneBatchAndEveryAnswerIsStored)
{
    // With the queue's thread unstarted, the test drives the steps itself and in order:
    // requestFromApi() only hands over a job, runPendingJobs() turns jobs into pending requests,
    // and processApiRequests() sends those and stores the results.
    auto cache = makeCache (false);
    auto& queue = *cache->getQueue();
    auto& database = cache->getDatabase();
    queue.initialiseTouchGeneration();

    const juce::Uuid a, b, c, d;
    const auto answered = hashOf (1), unanswered = hashOf (2), garbled = hashOf (3), known = hashOf (4);
    // 401 is the full length of a stored preview. The temporary block lives until the end of this
    // statement, so its data pointer stays valid while it is encoded.
    api.answers[textOf (answered)] = juce::Base64::toBase64 (blobOf (distinctPreview()).getData(), 401);
    api.answers[textOf (garbled)] = "not base64 at all!";
    // Inserted after initialiseTouchGeneration(), which saw an empty table and chose generation 1.
    // Had the row been there before, the generation would have started at 6 and the check for 1
    // below would fail.
    insertRow (database, known, 5, bytes ({2}));

    queue.requestFromApi (a, answered);
    queue.requestFromApi (a, answered); // the same request twice: one entry
    queue.requestFromApi (b, unanswered);
    queue.requestFromApi (c, garbled);
    queue.requestFromApi (d, known); // stored already: not asked
    queue.runPendingJobs();
    queue.processApiRequests();

    const auto calls = api.getCalls();
    ASSERT_EQ (calls.size(), 1u);
    // One call holds the three unknown hashes in the order they were requested, with the repeated
    // one once and the stored one absent.
    EXPECT_EQ (calls[0], juce::StringArray (textOf (answered), textOf (unanswered), textOf (garbled)));
    EXPECT_EQ (queue.getNumPendingApiRequests(), 0u);

    const auto stored = rowOf (database, answered);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->lastTouched, 1);
    EXPECT_EQ (WaveformPreviewData (stored->data).columns, distinctPreview().columns);

    // No pair, or text that does not decode: the marker that the next trim removes.
    for (auto& hash : {unanswered, garbled})
    {
        const auto marker = rowOf (database, hash);
        ASSERT_TRUE (marker.has_value());
        EXPECT_EQ (marker->lastTouched, -1);
        EXPECT_EQ (marker->data, bytes ({2}));
    }

    // Asking for a hash that is stored already does not move its row into the current generation
    // either; that takes a touch().
    EXPECT_EQ (rowOf (database, known)->lastTouched, 5);
}

TEST_F (WaveformPreviewCacheTest, FailedAndUnansweredRequestsAreKeptForTheNextPass)
{
    auto cache = makeCache (false);
    auto& queue = *cache->getQueue();
    auto& database = cache->getDatabase();
    queue.initialiseTouchGeneration();
    const auto hash = hashOf (1), other = hashOf (2);
    api.answers[textOf (hash)] = juce::Base64::toBase64 (blobOf (distinctPreview()).getData(), 401);

    // The request is made once. The second processApiRequests() below runs without a new request,
    // so it finds one only if the failed pass kept it.
    queue.requestFromApi ({}, hash);
    queue.runPendingJobs();

    // Outcome 1: nothing stored, the request stays.
    api.outcomes = {ServerOutcome::failed};
    queue.processApiRequests();
    // The call counts in this test are running totals: one failed call, then two for the pass that
    // tries again (3), then two for the pass that fails twice (5).
    EXPECT_EQ (api.getCalls().size(), 1u);
    EXPECT_EQ (queue.getNumPendingApiRequests(), 1u);
    EXPECT_FALSE (rowOf (database, hash).has_value());

    // Outcome 3 once: the second try's answer counts.
    api.outcomes = {ServerOutcome::noConnection};
    queue.processApiRequests();
    EXPECT_EQ (api.getCalls().size(), 3u);
    EXPECT_EQ (queue.getNumPendingApiRequests(), 0u);
    EXPECT_EQ (rowOf (database, hash)->data, blobOf (distinctPreview()));

    // Outcome 3 twice: markers for the batch, and the request stays.
    queue.requestFromApi ({}, other);
    queue.runPendingJobs();
    api.outcomes = {ServerOutcome::noConnection, ServerOutcome::noConnection};
    queue.processApiRequests();
    EXPECT_EQ (api.getCalls().size(), 5u);
    EXPECT_EQ (queue.getNumPendingApiRequests(), 1u);
    // Unlike after outcome 1, a row exists now although the request is still pending: a marker
    // with generation -1, which a trim removes.
    ASSERT_TRUE (rowOf (database, other).has_value());
    EXPECT_EQ (rowOf (database, other)->lastTouched, -1);
}

TEST_F (WaveformPreviewCacheTest, AMissingMarkerNeverReplacesARow)
{
    auto cache = makeCache (false);
    auto& queue = *cache->getQueue();
    queue.initialiseTouchGeneration();
    const auto hash = hashOf (1);
    // The preview is stored in generation 1. Were the marker written over it, the data would be
    // lost and the row's -1 would make the next trim delete it.
    ASSERT_TRUE (queue.storePreview (hash, blobOf (distinctPreview())));

    EXPECT_TRUE (queue.storeApiMissing (hash)) << "an existing row is no failure";
    EXPECT_EQ (rowOf (cache->getDatabase(), hash)->data, blobOf (distinctPreview()));
    EXPECT_EQ (rowOf (cache->getDatabase(), hash)->lastTouched, 1);
}

TEST_F (WaveformPreviewCacheTest, TheGenerationStartsAfterTheNewestRowAndAdvancesEvery101Writes)
{
    auto cache = makeCache (false);
    auto& queue = *cache->getQueue();
    queue.initialiseTouchGeneration();
    EXPECT_EQ (queue.getTouchGeneration(), 1) << "an empty table";

    // The writes for i = 0 to 100 are stored as generation 1, the last one included; the counter
    // moves to 2 only after the 101st.
    for (int i = 0; i < 101; ++i)
        ASSERT_TRUE (queue.storePreview (hashOf (i), bytes ({2})));

    EXPECT_EQ (queue.getTouchGeneration(), 2);
    EXPECT_EQ (rowOf (cache->getDatabase(), hashOf (100))->lastTouched, 1);

    // A touch moves a row into the current generation.
    queue.touch (hashOf (0));
    // touch() takes effect when the queue's jobs run, not at the call itself.
    queue.runPendingJobs();
    EXPECT_EQ (rowOf (cache->getDatabase(), hashOf (0))->lastTouched, 2);

    // Opens the same file a second time. The one touched row holds 2, the highest value in the
    // table, so the new queue starts at 3; without the touch it would have started at 2.
    auto reopened = makeCache (false);
    reopened->getQueue()->initialiseTouchGeneration();
    EXPECT_EQ (reopened->getQueue()->getTouchGeneration(), 3);
}

//==============================================================================
TEST_F (WaveformPreviewCacheTest, LocalFilesAreComputedOrMarkedUnavailable)
{
    auto cache = makeCache (false);
    auto& queue = *cache->getQueue();
    auto& database = cache->getDatabase();
    queue.initialiseTouchGeneration();

    const auto wav = writeWav ("long.wav", 44100 * 3 + 17);
    // The expected blobs come from the same computation that the queue is to use. This test
    // therefore covers which file is read and what gets stored, not whether the columns are right
    // for the sound.
    const auto expected = WaveformPreviewData::computeFromFile (wav);
    ASSERT_EQ (expected.state, 1);

    // A REX loop decodes through the library that the queue keeps started: its preview is that
    // of the loop rendered at its own tempo and rate.
    const auto rexLoop = folder.get().getChildFile ("fixture.rx2");
    const auto rexBytes = sv_rex::writeFixture (sv_rex::makeEvenlySlicedLoop (
        2, 44100, 120000, 4 * kREXTicksPerQuarter, 4,
        [] (int slice, int frame, int) { return (float)std::sin (frame * 0.05 * (slice + 1)) * 0.5f; }));
    ASSERT_TRUE (rexLoop.replaceWithData (rexBytes.data(), rexBytes.size()));
    WaveformPreviewData expectedLoop;
    {
        // Declared before the reader so that it is destroyed after it: the library has to stay
        // started for as long as the reader decodes.
        const RexLibraryReference ownReference;
        RexLoopReader reader (rexLoop.createInputStream().release());
        ASSERT_FALSE (reader.hasFailed());
        expectedLoop = WaveformPreviewData::computeFromReader (
            WaveformPreviewData::defaultCrossoverFrequencies, reader, reader.lengthInSamples);
        ASSERT_EQ (expectedLoop.state, 1);
    }
    // Still one start after `ownReference` has come and gone, so that reference joined a library
    // already running and its end did not lead to another start.
    ASSERT_EQ (sv_rex::getNumberOfStarts(), 1) << "the queue holds the library";

    struct Case
    {
        const char* what;
        juce::File file;
        juce::MemoryBlock blob;
    };

    // 256 frames is the shortest length here that gives a preview; 255 gives the marker. "256.wav"
    // is written twice, but the expected blob is computed after the second write and the queue
    // reads the file later still, so both see the same content.
    const Case cases[] = {
        {"a file of three seconds", wav, blobOf (expected)},
        {"256 frames", writeWav ("256.wav", 256),
         blobOf (WaveformPreviewData::computeFromFile (writeWav ("256.wav", 256)))},
        {"255 frames", writeWav ("255.wav", 255), bytes ({2})},
        {"no file", folder.get().getChildFile ("missing.wav"), bytes ({2})},
        {"a REX file that is no loop", folder.get().getChildFile ("loop.rx2"), bytes ({2})},
        {"a REX loop", rexLoop, blobOf (expectedLoop)},
    };

    // The table above holds only the path, so the file can be written here, before the loop reads
    // it. Four characters are too little for a loop, and opening it has to fail.
    ASSERT_TRUE (folder.get().getChildFile ("loop.rx2").replaceWithText ("CAT "));
    int seed = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto hash = hashOf (++seed);
        queue.requestLocalCalculation (hash, c.file);
        queue.runPendingJobs();

        const auto row = rowOf (database, hash);
        ASSERT_TRUE (row.has_value());
        EXPECT_EQ (row->data, c.blob);
        // Markers for local files carry the current generation, not the -1 of the service's
        // markers. A trim therefore treats them like ordinary rows and they are not dropped with
        // the first pass.
        EXPECT_EQ (row->lastTouched, 1);
    }

    // A hash stored already is not computed again.
    insertRow (database, hashOf (99), 0, bytes ({7}));
    // The stored byte 7 is something no computation here produces, so a row that was computed
    // again would show.
    queue.requestLocalCalculation (hashOf (99), wav);
    queue.runPendingJobs();
    EXPECT_EQ (rowOf (database, hashOf (99))->data, bytes ({7}));
}

TEST_F (WaveformPreviewCacheTest, ItemsAreComputedFromTheirFilesOrAskedOfTheService)
{
    // An enabled cache has its queue's thread running, so the results below arrive in their own
    // time and the test has to wait for them.
    auto cache = makeCache (true);
    const auto wav = writeWav ("mine.wav", 44100);

    // Two things send this item to its local file: the user content flag and the path in
    // `donorFile`. The flags are bit numbers, and the shift is done in 64 bits because the mask is
    // a uint64.
    auto own = addItem ("mine.wav", juce::uint64 (1) << CloudItemFlags::USER_CONTENT, hashOf (1));
    own.setAttribute (DatabaseIds::donorFile, wav.getFullPathName());
    auto store = addItem ("kick.wav", 0, hashOf (2));
    auto pending = addItem ("new.wav", juce::uint64 (1) << CloudItemFlags::ANALYSE_HASH, hashOf (3));

    const auto ownContent = cache->prepareComponent (own);
    EXPECT_EQ (ownContent.item, own);
    EXPECT_EQ (ownContent.hash, hashOf (1));
    EXPECT_EQ (ownContent.preview.state, 0);

    const auto pendingContent = cache->prepareComponent (pending);
    EXPECT_EQ (pendingContent.item, pending) << "the component waits for the analysis";
    // The item does have a fingerprint, but while its analysis flag is set the hash is withheld,
    // so no preview is looked up under it.
    EXPECT_TRUE (pendingContent.hash.isEmpty());

    cache->requestPreview (own, ownContent.hash);
    cache->requestPreview (store, hashOf (2));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cache->getDataFromCache (hashOf (1)).state == 1; }));
    EXPECT_EQ (cache->getDataFromCache (hashOf (1)).columns,
               WaveformPreviewData::computeFromFile (wav).columns);

    // The script has no answer for this hash, so the service succeeds without a pair and the
    // stored marker reads as state 2.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cache->getDataFromCache (hashOf (2)).state == 2; }));
    ASSERT_FALSE (api.getCalls().empty());
    // The first call names just the store item's hash; the user's own item was not put to the
    // service with it.
    EXPECT_EQ (api.getCalls()[0], juce::StringArray (textOf (hashOf (2))));

    // A stored preview comes with the component's content.
    EXPECT_EQ (cache->prepareComponent (own).preview.state, 1);
}

TEST_F (WaveformPreviewCacheTest, EveryWaitOfTheQueueEndsAtOnceWhenItStops)
{
    // Waits of ten minutes: were a wait not woken by the stop, stopping would take the process
    // down after its 20 s limit.
    for (auto outcome : {ServerOutcome::failed, ServerOutcome::noConnection})
    {
        SCOPED_TRACE (outcome);
        // The thread is not started by the cache but further down, after the request is made, so
        // its first pass already has something to send.
        auto cache = makeCache (false, {600000, 600000, 600000});
        api.outcomes = {outcome};
        cache->getQueue()->requestFromApi ({}, hashOf (1));
        cache->getQueue()->startThread();

        // The signal comes from inside getWaveforms(), just before the queue receives the outcome
        // and goes into its wait. The outcomes differ because they lead to different waits: one
        // call for `failed`, but a second try for `noConnection`.
        ASSERT_TRUE (api.called.wait (20000));
        // Destroys the cache, and with it stops the queue's thread in the middle of its wait.
        cache.reset();
    }
}

//==============================================================================
TEST_F (WaveformPreviewCacheTest, TrimmingRemovesMarkersAndTheOldestGenerationsBelowTheLimit)
{
    auto cache = makeCache (false);
    auto& database = cache->getDatabase();

    {
        // One transaction for the 50,530 inserts; without it SQLite would commit each insert on
        // its own. The block ends it before trim() starts.
        ScopedTransaction transaction (database);

        // 50,500 rows in generations of 1,000 (the oldest, 0, is half full), and 30 markers.
        for (int i = 0; i < 50500; ++i)
            insertRow (database, hashOf (1000000 + i), (i + 500) / 1000, bytes ({2}));

        for (int i = 0; i < 30; ++i)
            insertRow (database, hashOf (2000000 + i), -1, bytes ({2}));
    }

    // The 30 markers go first, leaving 50,500 rows. Generation 0 has 500 rows (i below 500), which
    // leaves 50,000, and since that still counts as too many, generation 1 with its 1,000 rows
    // follows, leaving 49,000.
    EXPECT_TRUE (cache->trim());
    EXPECT_EQ (countRows (database), 49000)
        << "50,000 rows are still too many: generations 0 and 1 go, whole";
    EXPECT_FALSE (rowOf (database, hashOf (2000000)).has_value());
    // i = 1499 gives (1499 + 500) / 1000 = 1, the last row of generation 1; i = 1500 is the first
    // of generation 2.
    EXPECT_FALSE (rowOf (database, hashOf (1000000 + 1499)).has_value());
    EXPECT_TRUE (rowOf (database, hashOf (1000000 + 1500)).has_value());

    // Below the limit only the markers go.
    insertRow (database, hashOf (3), -1, bytes ({2}));
    EXPECT_TRUE (cache->trim());
    EXPECT_EQ (countRows (database), 49000);
}

TEST_F (WaveformPreviewCacheTest, ATrimThatRemovesNothingEnds)
{
    auto cache = makeCache (false);
    auto& database = cache->getDatabase();

    // Rows without a generation: the oldest generation reads as nothing, and its delete removes
    // nothing, pass after pass.
    {
        ScopedTransaction transaction (database);

        // Exactly `rowLimit` rows are enough, since trimming starts at the limit and not one above
        // it.
        for (int i = 0; i < WaveformPreviewCache::rowLimit; ++i)
            insertRow (database, hashOf (1000000 + i), {}, bytes ({2}));
    }

    // Finding nothing to delete counts as success, though the table stays at the limit.
    EXPECT_TRUE (cache->trim());
    EXPECT_EQ (countRows (database), WaveformPreviewCache::rowLimit);
}

//==============================================================================
// Kills while previews are stored: a child of this program stores batches of previews from the
// service (and a marker for each it had none for) and trims the markers, until it is killed.
namespace
{
constexpr int previewsPerBatch = 25;

int seedOf (int run, int batch, int k)
{
    // Seeds stay unique across runs because a run has at most 2,000 batches: the highest offset is
    // 1999 * 25 + 24 = 49999, below the 100000 between runs. Raising the batch count past 4,000 or
    // enlarging the batches has to keep to that. Run 2, batch 3, k 4 gives 200079.
    return run * 100000 + batch * previewsPerBatch + k;
}

/** Every fifth request of a batch gets no answer, so that markers are written and trimmed too. */
bool isAnswered (int k)
{
    // Leaves out k = 0, 5, 10, 15 and 20, so a batch of 25 stores 20 previews and 5 markers.
    return k % 5 != 0;
}

/** A preview whose columns tell the seed, so that a row from another write shows. */
juce::MemoryBlock previewBlobOf (int seed)
{
    WaveformPreviewData preview (1);

    // The seed's low six bits, moved on by the column, give the first value, the next six bits the
    // second and the next four the third. Seed 200079 starts with the column {15, 54, 0}. Both
    // processes can rebuild the blob from the seed alone, so nothing has to be passed between
    // them.
    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        preview.columns[(size_t)k] = {(juce::uint8) ((seed + k) % 64), (juce::uint8) ((seed >> 6) % 64),
                                      (juce::uint8) ((seed >> 12) % 16)};

    return blobOf (preview);
}

// A fixture of its own gives the child a separate suite name, which the parent test passes as the
// filter.
class WaveformPreviewCacheKilledChild : public WaveformPreviewCacheTest
{
};
} // namespace

// GoogleTest leaves out tests with the DISABLED_ prefix unless told to run them, so an ordinary
// run passes over this one.
TEST_F (WaveformPreviewCacheKilledChild, DISABLED_StoresAndTrimsPreviewsUntilKilled)
{
    const auto killedFolder = svtest::killedRunFolder();

    if (killedFolder == juce::File())
        GTEST_SKIP() << "run by WaveformPreviewCacheTest.EveryStoredPreviewSurvivesKillsInASoundFile";

    // The queue's thread stays unstarted: this thread does its work, batch by batch.
    WaveformPreviewCache::Setup setup;
    setup.queueTiming = {1, 1, 1};
    setup.commandLine = {"--no-waveforms"};
    // Opened in the parent's folder and not through makeCache(), which would use this process's
    // own temporary folder and leave the parent nothing to check.
    WaveformPreviewCache cache (api, library, killedFolder.getChildFile ("waveformPreviewCache.db"), setup);
    auto& queue = *cache.getQueue();
    queue.initialiseTouchGeneration();
    const auto run = svtest::killedRunNumber();

    for (int batch = 0; batch < 2000; ++batch)
    {
        for (int k = 0; k < previewsPerBatch; ++k)
        {
            const auto seed = seedOf (run, batch, k);
            const auto blob = previewBlobOf (seed);

            if (isAnswered (k))
            {
                // Just the answer is guarded; `requestFromApi` below is called for unanswered
                // hashes too, which then end up as markers.
                const juce::ScopedLock sl (api.lock);
                api.answers[textOf (hashOf (seed))] = juce::Base64::toBase64 (blob.getData(), blob.getSize());
            }

            queue.requestFromApi (juce::Uuid(), hashOf (seed));
        }

        queue.runPendingJobs();
        queue.processApiRequests();

        // Steps of four reach both kinds of row: k = 0 and 20 are markers, the others previews.
        // This has to come before the trim, which would remove the markers.
        for (int k = 0; k < previewsPerBatch; k += 4)
            ASSERT_TRUE (rowOf (cache.getDatabase(), hashOf (seedOf (run, batch, k))).has_value());

        // Trims after batches 2, 5, 8 and so on, so kills can fall into deletes as well. The
        // parent expects to find the previews again, which holds while the table stays below the
        // limit of 50,000 rows; at 20 previews a batch that is 2,500 batches over the runs
        // together.
        if (batch % 3 == 2)
        {
            ASSERT_TRUE (cache.trim());
        }

        // The mark comes last, once the rows have been seen in the database. The parent checks
        // marked batches only, so a batch cut off halfway by the kill is not held against the
        // cache.
        svtest::markKilledRunStep (juce::String (batch));
    }
}

TEST_F (WaveformPreviewCacheTest, EveryStoredPreviewSurvivesKillsInASoundFile)
{
    const auto databaseFile = folder.get().getChildFile ("waveformPreviewCache.db");
    juce::Random random;
    // Kept over the runs, so previews from early runs are checked again after later kills.
    std::vector<std::pair<int, int>> storedBatches; // (run, batch) the children saw stored

    for (int run = 0; run < 22; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        const auto killed = svtest::runAndKill ("WaveformPreviewCacheKilledChild.*", folder.get(), run,
                                                random.nextInt (5), 30000, random);
        ASSERT_TRUE (killed.killed) << killed.output;

        for (auto& mark : killed.marks)
            storedBatches.emplace_back (run, mark.getIntValue());

        // The first child may be killed before it has created the file. From the second run on it
        // must exist, because makeCache() below has opened it in this process.
        if (run > 0 || databaseFile.existsAsFile())
        {
            EXPECT_EQ (svtest::sqliteIntegrityCheck (databaseFile), "ok");
        }

        // The next start opens the file as it was left and reads every preview stored before.
        auto cache = makeCache (true);
        // The cache is a local of the loop body, so it closes the file before the next child opens
        // it.
        ASSERT_TRUE (cache->isEnabled()) << "the file could not be opened or prepared";

        for (auto [storedRun, batch] : storedBatches)
        {
            for (int k = 0; k < previewsPerBatch; ++k)
            {
                // Markers may or may not have been trimmed by the time of the kill, so their
                // absence says nothing.
                if (!isAnswered (k))
                    continue;

                const auto seed = seedOf (storedRun, batch, k);
                const auto row = rowOf (cache->getDatabase(), hashOf (seed));
                ASSERT_TRUE (row.has_value()) << "run " << storedRun << " batch " << batch << " lost preview " << k;
                // The contents are compared too, since a row under the right hash could still hold
                // the data of another write.
                EXPECT_EQ (row->data, previewBlobOf (seed));
            }
        }
    }

    // Most kills must fall among the writes for the test to mean anything.
    EXPECT_GT (storedBatches.size(), 22u);
}
