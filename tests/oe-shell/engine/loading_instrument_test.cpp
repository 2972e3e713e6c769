/*
 * Exercises how an OEPub instance replaces its instrument: what it accepts as a request, which
 * error and printed text a refusal gives, and who holds the render lock meanwhile. The fixture
 * joins an instance to an in-memory content, and tests then load text directly or through a helper
 * that captures the output. A load, failed or not, leaves the load lock held, and the instrument
 * stays silent until prepareAndReleaseLoadLock is called. Tests that need rendering therefore load
 * first, release the lock next and render last. A refused load must leave the previous instrument
 * object in place, which is checked by comparing pointers.
 */
#include "engine_test_modules.h"
#include "engine_test_recorder.h"

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/parameter_change.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;

namespace
{
/** A content with listed instruments, a sample index and a few blob bytes. */
struct FakeContent : IContentManager
{
    void setBlobAccess (BlobAccessAdapter*) override {}
    int getSampleCount() override { return static_cast<int> (samples.size()); }
    std::string getUuid() override { return "00000000-0000-0000-0000-000000000000"; }

    std::vector<std::string> getInstrumentNames() override
    {
        std::vector<std::string> names;

        for (const auto& entry : instruments)
            names.push_back (entry.first);

        return names;
    }

    // An unlisted name gives an empty string. Using find rather than operator[] keeps a lookup
    // from adding the name to the list that getInstrumentNames reports.
    std::string getInstrumentMetadata (const std::string& name) override
    {
        const auto found = instruments.find (name);
        return found != instruments.end() ? found->second : std::string();
    }

    // The entries are copied even when hasSampleIndex is false, so only the return value tells the
    // caller that there is no index.
    bool readSampleIndex (std::vector<SampleIndexEntry>& entries) override
    {
        entries = samples;
        return hasSampleIndex;
    }

    // A range that ends past the blob fails before anything is written. With six bytes, offset 2
    // and size 3 copies, while offset 5 and size 4 is refused because 9 > 6.
    bool readBlob (void* destination, uint64_t offset, uint32_t size) override
    {
        if (offset + size > blob.size())
            return false;

        std::memcpy (destination, blob.data() + offset, size);
        return true;
    }

    std::map<std::string, std::string> instruments;
    std::vector<SampleIndexEntry> samples;
    std::vector<uint8_t> blob;
    bool hasSampleIndex = true;
};

// Every read fails, so no test here can depend on streamed sample data. It is separate from
// FakeContent::readBlob, which does serve bytes.
struct FakeBlob : IBlobAccess
{
    bool read (void*, uint64_t, uint32_t) override { return false; }
};

// Builds the smallest instrument text. The name and version are pasted in unescaped, so they must
// not contain a single quote. A null version leaves the property out altogether instead of writing
// an empty one.
std::string instrumentText (const char* name, const char* version = nullptr)
{
    std::string text = std::string ("{ 'Module':'Instrument', 'Name':'") + name + "'";

    if (version != nullptr)
        text += std::string (", 'Version':'") + version + "'";

    return text + " }";
}

// Passes null on instead of dereferencing it, so EXPECT_STREQ reports a missing instrument as an
// ordinary failure.
const char* nameOf (Instrument* instrument)
{
    return instrument != nullptr ? instrument->getText (Instrument::rowName) : nullptr;
}

struct LoadingTest : ::testing::Test
{
    LoadingTest()
    {
        auto owned = std::make_unique<FakeContent>();
        // The raw pointer must be taken before the move below empties the unique_ptr. The instance
        // owns the content from then on, and tests change it through this pointer.
        content = owned.get();
        // The listed name and the name inside the text differ in case, which lets a test tell the
        // request from the instrument it led to.
        content->instruments["Soft Keys"] = instrumentText ("soft keys");
        pub.setContentManager (std::move (owned));
        pub.setBlobAccess (std::make_unique<FakeBlob>());
        // Connecting comes last, once both the content and the blob access are in place.
        pub.connectContent();
    }

    // The edition is set by a free function and outlasts the fixture. Resetting it here also
    // covers a test that stops early at a fatal assertion.
    ~LoadingTest() override { setEdition (Edition::drum); }

    // Keeps what the load prints in printed, overwriting the previous call's output. GoogleTest
    // allows one stdout capture at a time, so a caller must not have its own open.
    bool load (const std::string& text, std::string& error)
    {
        testing::internal::CaptureStdout();
        const bool loaded = pub.loadInstrument (text, error);
        printed = testing::internal::GetCapturedStdout();
        return loaded;
    }

    // Declared before pub so that it is constructed first and destroyed last, spanning the
    // instance's whole life.
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    FakeContent* content = nullptr;
    std::string printed;
};
} // namespace

// A listed name is swapped for its text, and anything else is parsed as text itself.
// getLastLoadRequest keeps the name that was asked for, not the text found under it. The loaded
// instrument must also share the instance's lock and pool.
TEST_F (LoadingTest, ListedNameLoadsItsTextElseTheArgumentIsTheText)
{
    std::string error;

    ASSERT_TRUE (load ("Soft Keys", error));
    EXPECT_STREQ (nameOf (pub.getInstrument()), "soft keys");
    EXPECT_EQ (pub.getLastLoadRequest(), "Soft Keys");

    ASSERT_TRUE (load (instrumentText ("given"), error));
    EXPECT_STREQ (nameOf (pub.getInstrument()), "given");
    EXPECT_EQ (pub.getInstrument()->getRenderLock(), &pub.getRenderLock());
    EXPECT_EQ (pub.getInstrument()->getPool(), pub.getSamplePool());
}

TEST_F (LoadingTest, NewerVersionsAreRefusedAndOlderOnesLoad)
{
    struct Case
    {
        Edition edition;
        const char* version;
        bool loads;
    };

    // Versions compare part by part as numbers: 1.9.99 is older than 2.0.4, and the short forms
    // 2.1 and 3 are newer. The limit depends on the edition, so 2.0.4 loads under drum but is
    // refused under play. A text without a version loads.
    const Case cases[] = {
        {Edition::drum, "2.0.4", true},    {Edition::drum, "2.0.5", false}, {Edition::drum, "2.1", false},
        {Edition::drum, "3", false},       {Edition::drum, "1.9.99", true}, {Edition::drum, nullptr, true},
        {Edition::drum, "200.0.0", false}, {Edition::play, "2.0.3", true},  {Edition::play, "2.0.4", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version != nullptr ? c.version : "no version");
        setEdition (c.edition);
        std::string error;
        // Earlier cases may have replaced the instrument, so the reference pointer is taken afresh
        // for each one.
        auto* before = pub.getInstrument();

        EXPECT_EQ (load (instrumentText ("versioned", c.version), error), c.loads);
        EXPECT_TRUE (pub.holdsLoadLock());

        if (c.loads)
        {
            EXPECT_STREQ (nameOf (pub.getInstrument()), "versioned");
            continue;
        }

        const std::string engine = c.edition == Edition::play ? "2.0.3" : "2.0.4";
        const std::string message =
            "Instrument failed to load - instrument was created with a newer version of Ondrel Engine.";
        EXPECT_EQ (error, message);
        // This is an exact match, so any additional output fails the case. A refused case needs a
        // non-null version, because std::string cannot be built from null; the one null version in
        // the table is expected to load.
        EXPECT_EQ (printed, std::string (c.version) +
                                "\nInstrument version is too new to load with this OE " + engine +
                                " binary!\n" + message + "\n");
        EXPECT_EQ (pub.getInstrument(), before);
    }
}

TEST_F (LoadingTest, EveryFailureKeepsTheOldInstrumentAndTheLock)
{
    std::string error;
    ASSERT_TRUE (load (instrumentText ("old"), error));
    auto* old = pub.getInstrument();

    struct Case
    {
        const char* name;
        std::string text;
        bool sampleIndex;
        const char* message;
    };

    // The first two requests fail as not being JSON at all. The next three get further and fail
    // while the tree is being built, with a different message. The last text is valid and fails
    // only because the index is missing.
    const Case cases[] = {
        {"neither a name nor a text", "Hard Keys", true,
         "Instrument failed to load - instrument state is not a valid JSON string."},
        {"empty", "", true, "Instrument failed to load - instrument state is not a valid JSON string."},
        {"broken text", "{ 'Module':'Instrument', 'Name': }", true,
         "Instrument failed to load - instrument state could not be deserialised."},
        {"unknown type", "{ 'Module':'Nothing' }", true,
         "Instrument failed to load - instrument state could not be deserialised."},
        {"root of another type", "{ 'Module':'SamplePool' }", true,
         "Instrument failed to load - instrument state could not be deserialised."},
        {"no sample index", instrumentText ("new"), false,
         "Instrument failed to load - sample index not found."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        content->hasSampleIndex = c.sampleIndex;
        // Cleared so that a message left by an earlier case cannot satisfy this one.
        error.clear();

        EXPECT_FALSE (load (c.text, error));
        EXPECT_EQ (error, c.message);
        // A search rather than an equality, so other printed lines do not fail the case.
        EXPECT_NE (printed.find (std::string (c.message) + "\n"), std::string::npos) << printed;
        EXPECT_EQ (pub.getInstrument(), old);
        EXPECT_STREQ (nameOf (pub.getInstrument()), "old");
        EXPECT_TRUE (pub.holdsLoadLock());
    }
}

// The text itself is valid, so the refusal comes from the absent content alone. Even here the
// failed load leaves the lock held.
TEST_F (LoadingTest, InstanceWithoutContentHasNoSampleIndex)
{
    OEPub bare;
    std::string error;
    EXPECT_FALSE (bare.loadInstrument (instrumentText ("bare"), error));
    EXPECT_EQ (error, "Instrument failed to load - sample index not found.");
    EXPECT_TRUE (bare.holdsLoadLock());
}

TEST_F (LoadingTest, SampleIndexEntriesDescribeThePoolsSamplesWhateverTheirSlashes)
{
    auto& pool = *pub.getSamplePool();
    // The samples must be in the pool before the load, since the loaded text names none and index
    // entries only fill in samples the pool already has.
    auto* kick = pool.findOrCreateSample ("Drums/Kick.wav", false);
    auto* snare = pool.findOrCreateSample ("Drums/Snare.wav", false);

    content->blob = {1, 2, 3, 4, 5, 6};

    SampleIndexEntry unknown;
    unknown.path = "Drums\\Unknown.wav";

    SampleIndexEntry kickEntry;
    // Differs from the pool's path in both slash direction and letter case, and must still match
    // it.
    kickEntry.path = "drums\\kick.WAV";
    kickEntry.dataOffset = 100;
    kickEntry.tailOffset = 200;
    kickEntry.headBytes = 300;
    kickEntry.tailBytes = 400;
    kickEntry.encoding = 1;
    kickEntry.frames = 44100;
    kickEntry.sampleRate = 48000.0f;
    kickEntry.channels = 2;
    kickEntry.format = 24;
    kickEntry.overviewOffset = 2;
    kickEntry.overviewBytes = 3;

    SampleIndexEntry snareEntry;
    snareEntry.path = "Drums/Snare.wav";
    snareEntry.overviewOffset = 5;
    snareEntry.overviewBytes = 4; // past the blob's end

    // Position matters: contentIndex is the place in this list. The unknown entry takes 0 although
    // it is skipped, leaving 1 for the kick and 2 for the snare.
    content->samples = {unknown, kickEntry, snareEntry};

    std::string error;
    ASSERT_TRUE (load (instrumentText ("kit"), error)) << error;

    EXPECT_EQ (kick->state, 2);
    EXPECT_EQ (kick->dataOffset, 100u);
    EXPECT_EQ (kick->tailOffset, 200u);
    EXPECT_EQ (kick->headBytes, 300u);
    EXPECT_EQ (kick->tailBytes, 400u);
    EXPECT_EQ (kick->frames, 44100);
    EXPECT_FLOAT_EQ (kick->sampleRate, 48000.0f);
    EXPECT_EQ (kick->channels, 2);
    EXPECT_EQ (kick->format, 24);
    EXPECT_EQ (kick->contentIndex, 1);
    ASSERT_EQ (kick->overviewBytes, 3u);
    // Offset 2 and length 3 pick the bytes 3, 4 and 5 out of the blob.
    EXPECT_EQ (kick->overview[0], 3);
    EXPECT_EQ (kick->overview[2], 5);

    EXPECT_EQ (snare->state, 2);
    EXPECT_EQ (snare->contentIndex, 2);
    // An unreadable overview costs the sample only its overview. The rest of the entry is still
    // applied, and the load succeeds.
    EXPECT_EQ (snare->overview, nullptr);

    EXPECT_EQ (pool.findOrCreateSample ("Drums/Unknown.wav", true), nullptr)
        << "an entry without a pool sample is skipped";
}

TEST_F (LoadingTest, LoadingThreadKeepsTheLockUntilTheInstanceIsPrepared)
{
    std::string error;
    bool loaded = false;
    // The load runs on a thread that has ended before the lock is released, so holding the lock
    // must not depend on the loading thread staying alive.
    std::thread loader ([&] { loaded = pub.loadInstrument (instrumentText ("threaded"), error); });
    loader.join();
    ASSERT_TRUE (loaded) << error;
    ASSERT_TRUE (pub.holdsLoadLock());

    engine_test::RuntimeRecorder recorder;
    auto& instrument = *pub.getInstrument();
    // The runtime belongs to the loaded instrument, so the listener can only be attached after the
    // load.
    instrument.getScriptRuntime().setListener (&recorder);
    EXPECT_FALSE (instrument.isPrepared());

    float left[64] = {}, right[64] = {};
    float* pointers[] = {left, right};
    const int stereo[] = {2, 0};
    pub.setupOutputBuses (pointers, stereo);

    // Both the chord and the note arrive while the lock is held. They must be kept for later, not
    // dropped.
    pub.setChord (3, 4, 960);
    pub.sendMidiEvent (0x90, 60, 100, 0.0f);

    for (int block = 0; block < 4; ++block)
    {
        pub.render (0, 64);
        pub.advance (64);
    }

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_TRUE (recorder.midi.empty());
    // Time moves on although the instrument is silent: 4 blocks of 64 are 256 samples, which at
    // 120 beats a minute and 44100 Hz is about 0.0116 beats.
    EXPECT_EQ (pub.getEngineContext().sampleClock, 256u);
    EXPECT_DOUBLE_EQ (pub.getEngineContext().beatPosition, 256 * 120.0 / 60.0 / 44100.0);

    pub.prepareAndReleaseLoadLock();
    EXPECT_FALSE (pub.holdsLoadLock());
    EXPECT_TRUE (instrument.isPrepared());

    pub.render (0, 64);
    pub.advance (64);

    // The first render after the release delivers the waiting note and chord change, once each.
    ASSERT_EQ (recorder.midi.size(), 1u);
    EXPECT_EQ (recorder.midi[0].data1, 60);
    EXPECT_EQ (recorder.countEvents (ScriptEvent::chordChanged), 1);
    EXPECT_EQ (*instrument.getScriptRuntime().findHostVariable ("HOST_CHORD_LENGTH"), 960);
}

// A second load starts while the first still holds the lock. If it waited for that lock, the
// thread would never finish and join would hang. The failed load in the middle must not upset the
// one after it.
TEST_F (LoadingTest, RepeatedLoadsOnOneInstanceDoNotWaitForThemselves)
{
    for (auto edition : {Edition::drum, Edition::play})
    {
        setEdition (edition);
        std::string error;

        std::thread loader (
            [&]
            {
                pub.loadInstrument (instrumentText ("first"), error);
                pub.loadInstrument ("not a text", error);
                pub.loadInstrument (instrumentText ("second"), error);
            });

        loader.join();
        EXPECT_STREQ (nameOf (pub.getInstrument()), "second");
        EXPECT_TRUE (pub.holdsLoadLock());
        EXPECT_FALSE (pub.getRenderLock().tryLock());
    }

    pub.prepareAndReleaseLoadLock();
    // A successful tryLock takes the lock, so it is given back on the next line.
    EXPECT_TRUE (pub.getRenderLock().tryLock());
    pub.getRenderLock().unlock();
}

TEST_F (LoadingTest, LoadedInstrumentReportsItsChangesThroughTheInstance)
{
    std::string error;
    ASSERT_TRUE (load (instrumentText ("listened"), error));
    EXPECT_EQ (pub.getInstrument()->getScriptRuntime().getChangeCallback(), &pub.getChangeCallback());

    struct Listener : OEPub::ParameterChangeListener
    {
        void parameterChanged (OEParameter*) override { ++calls; }
        int calls = 0;
    } listener;

    pub.setParameterChangeListener (&listener);
    auto& instrument = *pub.getInstrument();
    instrument.assignController (7, &instrument, Instrument::rowVolume);
    // Without this release the controller event would be held back and the gain would not have
    // changed when it is read below.
    pub.prepareAndReleaseLoadLock();
    pub.render (0, 0);
    pub.sendMidiEvent (0xb0, 7, 127, 0.0f);
    // The gain is read straight after the event with no further render. The top controller value,
    // 127, gives a gain of 4.
    EXPECT_FLOAT_EQ (instrument.getGain(), 4.0f);
    EXPECT_EQ (listener.calls, 0) << "the instrument's own rows are not published";
}

// loadInstrumentState returns nothing, so its outcome shows only in the instrument pointer and the
// printed line. Broken text, null and a bare word must all leave the instrument alone.
TEST_F (LoadingTest, StateTextReplacesTheInstrumentOnlyWhenItReads)
{
    std::string error;
    ASSERT_TRUE (load (instrumentText ("kept"), error));
    auto* kept = pub.getInstrument();

    testing::internal::CaptureStdout();
    pub.loadInstrumentState ("{ 'Module':'Instrument', 'Name': }");
    pub.loadInstrumentState (nullptr);
    pub.loadInstrumentState ("Name");
    const auto output = testing::internal::GetCapturedStdout();

    EXPECT_EQ (pub.getInstrument(), kept);
    EXPECT_NE (output.find ("Instrument failed to load!\n"), std::string::npos);
    // The message is 27 characters long with its line break. Checking the end of the output ties
    // it to the last call, while the search above could be met by an earlier one.
    EXPECT_EQ (output.substr (output.size() - 27), "Instrument failed to load!\n");

    pub.loadInstrumentState (instrumentText ("replaced", "9.0.0").c_str());
    EXPECT_STREQ (nameOf (pub.getInstrument()), "replaced") << "no version check here";
    EXPECT_EQ (pub.getInstrument()->getRenderLock(), &pub.getRenderLock());
}

TEST_F (LoadingTest, PlayEditionFetchesTheTextBeforeItTakesTheLock)
{
    struct WatchingContent : FakeContent
    {
        std::string getInstrumentMetadata (const std::string& name) override
        {
            // Probes the lock at the moment the text is fetched. Trying instead of waiting avoids
            // blocking when the load already holds it, and the unlock below leaves it free for the
            // load to take.
            lockWasFree = lock != nullptr && lock->tryLock();

            if (lockWasFree)
                lock->unlock();

            return FakeContent::getInstrumentMetadata (name);
        }

        AudioRenderLock* lock = nullptr;
        bool lockWasFree = false;
    };

    for (auto edition : {Edition::drum, Edition::play})
    {
        setEdition (edition);
        OEPub instance;
        auto owned = std::make_unique<WatchingContent>();
        auto* watching = owned.get();
        watching->instruments["Keys"] = instrumentText ("keys");
        watching->lock = &instance.getRenderLock();
        instance.setContentManager (std::move (owned));
        instance.setBlobAccess (std::make_unique<FakeBlob>());
        ASSERT_TRUE (instance.connectContent());

        std::string error;
        ASSERT_TRUE (instance.loadInstrument ("Keys", error)) << error;
        // Each lookup overwrites lockWasFree, so the result describes this second load, which
        // begins with the lock still held by the first. Under play the lock must be given back
        // before the text is fetched; under drum the fetch happens with it held.
        ASSERT_TRUE (instance.loadInstrument ("Keys", error)) << error;

        EXPECT_EQ (watching->lockWasFree, edition == Edition::play);
        EXPECT_TRUE (instance.holdsLoadLock());
    }
}

// The instrument an instance starts with has no render lock attached, unlike a loaded one, which
// gets the instance's lock.
TEST_F (LoadingTest, DefaultInstrumentHasAScriptAndAVoiceGroupButNoLock)
{
    OEPub fresh;
    auto* instrument = fresh.getInstrument();
    ASSERT_NE (instrument, nullptr);

    EXPECT_EQ (instrument->getList (Instrument::List::scripts).size(), 1);
    EXPECT_EQ (instrument->getList (Instrument::List::voiceGroups).size(), 1);
    EXPECT_EQ (instrument->getRenderLock(), nullptr);
    EXPECT_TRUE (fresh.getPublishedParameters().empty());
    EXPECT_FALSE (fresh.holdsLoadLock());

    // Without the lock a structural edit of the prepared default instrument is refused.
    fresh.prepareAndReleaseLoadLock();
    const char* none = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE (instrument->setValueAtPath ("Scripts/0", ParameterType::Text, &none, 0));
    // The refusal prints its reason and then the path of the edit.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "AudioRenderLock missing\nScripts/0\n");
}

TEST_F (LoadingTest, AfterAFailedLoadTheOldInstrumentRendersOncePrepared)
{
    std::string error;
    ASSERT_TRUE (load (instrumentText ("survivor"), error));
    pub.prepareAndReleaseLoadLock();

    // A Zone sits where a Group belongs, so one wrong child deep in the tree fails the whole load.
    EXPECT_FALSE (load ("{ 'Module':'Instrument', 'Groups':[{'Module':'Zone'}] }", error));
    EXPECT_EQ (error, "Instrument failed to load - instrument state could not be deserialised.");

    engine_test::RuntimeRecorder recorder;
    pub.getInstrument()->getScriptRuntime().setListener (&recorder);
    pub.render (0, 64);
    pub.sendMidiEvent (0x90, 64, 90, 0.0f);
    EXPECT_TRUE (recorder.midi.empty()) << "silent while the failed load keeps the lock";

    // The old instrument was already prepared, but the failed load took the lock again. It has to
    // be released once more before the note sent meanwhile is delivered.
    pub.prepareAndReleaseLoadLock();
    pub.render (0, 64);
    pub.advance (64);
    EXPECT_STREQ (nameOf (pub.getInstrument()), "survivor");
    EXPECT_EQ (recorder.midi.size(), 1u);
}

// The written text is compared with a second writing of itself, not with the input, whose layout
// may differ. Since a property lost in both writings would go unnoticed that way, single values
// are checked as well.
TEST_F (LoadingTest, LoadedInstrumentWritesTheTextThatLoadsItAgain)
{
    const std::string text =
        "{ 'Module':'Instrument', 'Name':'round trip', 'Volume':0.5, 'Tune':-3.5, 'Output':2, "
        "'Sustain Pedal':'Latch', 'Glide':2, 'Pitch Bend Range':24, 'Pitch Mod Range':7, "
        "'Script Defines':'A B', 'Editor Data':'x\\\\y', 'Version':'2.0.1', "
        "'Groups':[{'Module':'Group', 'Name':'g', 'Zones':[{'Module':'Zone', 'Root Key':40}]}], "
        "'Voice Groups':[{'Module':'VoiceGroup'}], 'FX Busses':[{'Module':'EffectBus'}, "
        "{'Module':'EffectBus'}], "
        "'Scripts':[{'Module':'Script'}] }";
    std::string error;
    ASSERT_TRUE (load (text, error)) << error << printed;

    auto write = [] (Module* module)
    {
        // The text from writeModuleTree must be released with freeText, so the unique_ptr carries
        // that as its deleter. The characters are copied into a string first, and null becomes an
        // empty one.
        std::unique_ptr<char, void (*) (char*)> written (writeModuleTree (module, nullptr),
                                                         [] (char* t) { freeText (t); });
        return std::string (written != nullptr ? written.get() : "");
    };

    const auto first = write (pub.getInstrument());
    ASSERT_FALSE (first.empty());
    EXPECT_NE (first.find ("round trip"), std::string::npos);
    EXPECT_NE (first.find ("2.0.1"), std::string::npos);

    ASSERT_TRUE (load (first, error)) << error << printed;
    auto& reloaded = *pub.getInstrument();
    EXPECT_EQ (write (&reloaded), first);
    // Version 2.0.1 is held as one number, 2 * 0x1000000 + 1.
    EXPECT_EQ (reloaded.getVersion(), 0x2000001);
    EXPECT_FLOAT_EQ (reloaded.getGain(), 0.5f);
    // Tune is given in semitones and reported in octaves, so -3.5 becomes about -0.29.
    EXPECT_DOUBLE_EQ (reloaded.getTuneOctaves(), -3.5 / 12.0);
    EXPECT_EQ (reloaded.getScriptRuntime().sustainPedal, 2);
    EXPECT_EQ (reloaded.getList (Instrument::List::fxBusses).size(), 2);
    // The text sets no solo group, so the row must read back as zero.
    EXPECT_EQ (reloaded.getNumber (Instrument::rowGroupSolo), 0.0);
}
