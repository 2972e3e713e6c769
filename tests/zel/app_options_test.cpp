#include "common/sv_child_program.h"
#include "common/sv_killed_runs.h"
#include "common/sv_scoped_app_option.h"
#include "common/sv_test_support.h"

#include <zel/zel_app_options.h>
#include <zel/zel_bounded_xml_reader.h>
#include <zel/zel_problem_reporter.h>
#include <zel/zel_settings_keys.h>

#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

namespace
{

// Declared in this order on purpose: the pool hands them out in creation order, which differs
// from their text order, so a pass sorted by anything but the text shows up.
const juce::Identifier zuluKey{"zulu"};
const juce::Identifier alphaKey{"alpha"};
const juce::Identifier mikeKey{"mike"};
const juce::Identifier markerKey{"marker"};

//==============================================================================
struct Call
{
    juce::String listener;
    bool early;
    juce::String key;
};

using CallLog = std::vector<Call>;

/** Keys one listener heard in one phase, in the order it heard them. */
juce::StringArray keysHeard (const CallLog& log, const juce::String& listener, bool early)
{
    juce::StringArray keys;

    for (auto& c : log)
        if (c.listener == listener && c.early == early)
            keys.add (c.key);

    return keys;
}

bool wasAnnounced (const CallLog& log, const juce::Identifier& key)
{
    for (auto& c : log)
        if (!c.early && c.key == key.toString())
            return true;

    return false;
}

/** Appends every callback to a log shared with other listeners, so the log shows the order
    across listeners as well as within one.
*/
class RecordingListener : public zel::AppOptions::Listener
{
public:
    RecordingListener (zel::AppOptions& optionsToWatch, const juce::String& nameToUse, CallLog& logToUse)
        : options (optionsToWatch), name (nameToUse), log (logToUse)
    {
        options.addListener (this);
    }

    ~RecordingListener() override { options.removeListener (this); }

    void optionsChangedEarlyCallback (const juce::Identifier& key) override
    {
        log.push_back ({name, true, key.toString()});
        fileExistedWhenCalled = fileExistedWhenCalled && options.getFile().existsAsFile();
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void optionsChanged (const juce::Identifier& key) override
    {
        log.push_back ({name, false, key.toString()});
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    zel::AppOptions& options;
    const juce::String name;
    CallLog& log;
    bool fileExistedWhenCalled = true;
    bool onMessageThread = true;
};

/** Records reported problems while installed. */
class RecordingSink : public zel::ProblemReporter::Sink
{
public:
    RecordingSink() { zel::ProblemReporter::setSink (this); }
    ~RecordingSink() override { zel::ProblemReporter::setSink (nullptr); }

    void problemReported (const juce::String& title, const juce::String& message) override
    {
        reports.add (title + ": " + message);
    }

    juce::StringArray reports;
};

//==============================================================================
class AppOptionsTest : public ::testing::Test
{
protected:
    zel::AppOptions& open()
    {
        options = std::make_unique<zel::AppOptions> (file);
        return *options;
    }

    /** Destroys the store and opens a new one on the same file, as a restart of the program does. */
    zel::AppOptions& restart()
    {
        options.reset();
        return open();
    }

    /** Writes an options file by hand, so that every value starts out as text, as after a restart. */
    void writeOptionsFile (const std::vector<std::pair<juce::String, juce::String>>& attributes)
    {
        juce::XmlElement xml ("state");

        for (auto& [name, value] : attributes)
            xml.setAttribute (name, value);

        ASSERT_TRUE (xml.writeTo (file));
    }

    /** Changes a marker option and waits until that change is announced. The marker restarts the
        wait, so whatever was changed before it belongs to the same pass; returns the keys that
        pass announced.
    */
    juce::StringArray settleWithMarker()
    {
        CallLog log;
        RecordingListener listener (*options, "marker", log);
        options->setValue (markerKey, juce::Uuid().toString());
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, markerKey); }));
        return keysHeard (log, "marker", false);
    }

    svtest::TempFolder temp;
    const juce::File file{temp / "options.xml"};
    std::unique_ptr<zel::AppOptions> options;
};

//==============================================================================
TEST_F (AppOptionsTest, SavedFileIsCrLfXmlWithDeclarationAndWrappedLines)
{
    auto& store = open();

    for (int i = 0; i < 15; ++i)
        store.setValue ("option_" + juce::String (i).paddedLeft ('0', 2), "value");

    options.reset();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"))
        << "no byte-order mark, declaration first: " << text;

    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "state");
    EXPECT_EQ (xml->getNumAttributes(), 15);
    EXPECT_EQ (xml->getStringAttribute ("option_14"), "value");

    // Fifteen attributes of 18 characters do not fit on one line: they must be spread over
    // several, each holding about 60 characters' worth.
    juce::StringArray elementLines;
    elementLines.addLines (text.fromFirstOccurrenceOf ("<state", true, false));
    elementLines.removeEmptyStrings();

    const int attributeLength = juce::String (" option_00=\"value\"").length();
    const int indent = juce::String ("<state").length();

    EXPECT_GE (elementLines.size(), 3) << text;

    for (auto& line : elementLines)
        EXPECT_LE (line.length(), indent + 60 + attributeLength + 2) << line;
}

TEST_F (AppOptionsTest, WriteXmlFileReportsTheFullPathWhenTheFolderIsMissing)
{
    const auto target = (temp / "missing").getChildFile ("options.xml");

    const auto result = zel::writeXmlFile (target, juce::ValueTree ("state"));

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Save failed to " + target.getFullPathName());
    EXPECT_FALSE (target.getParentDirectory().exists());
}

TEST_F (AppOptionsTest, SavedFileIsReadableByItsOwnerOnly)
{
    // A file left readable by everyone, as an older version or a hand edit leaves it.
    writeOptionsFile ({{"key1", "old"}});
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);

    // A permissive umask must not widen what the store writes.
    const auto previousMask = ::umask (0);
    auto& store = open();
    store.setValue ("key1", "enciphered");
    const auto result = store.saveToFile();
    ::umask (previousMask);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    EXPECT_EQ (juce::XmlDocument::parse (file)->getStringAttribute ("key1"), "enciphered");

    // The hidden temporary file the text went through is gone.
    for (auto& child : temp.get().findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (child.getFileName().startsWithChar ('.')) << child.getFullPathName();
}

TEST_F (AppOptionsTest, DestroyingAStoreWritesItsFileEvenWithoutChanges)
{
    open();
    ASSERT_FALSE (file.exists());

    options.reset();

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "state");
}

//==============================================================================
TEST_F (AppOptionsTest, ABurstOfChangesIsSavedOnceThenAnnouncedOncePerKeyInTextOrder)
{
    auto& store = open();
    CallLog log;
    RecordingListener first (store, "first", log);
    RecordingListener second (store, "second", log);

    store.setValue (zuluKey, 1);
    store.setValue (alphaKey, "one");
    store.setValue (mikeKey, true);
    store.setValue (alphaKey, "two");

    // Nothing is due until the burst has settled.
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (log.empty());

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return keysHeard (log, "first", false).size() == 3; }));

    const juce::StringArray inTextOrder{"alpha", "mike", "zulu"};

    for (auto* listener : {&first, &second})
    {
        SCOPED_TRACE (listener->name);
        EXPECT_EQ (keysHeard (log, listener->name, true), inTextOrder);
        EXPECT_EQ (keysHeard (log, listener->name, false), inTextOrder);
        EXPECT_TRUE (listener->fileExistedWhenCalled) << "listeners were told before the save";
    }

    // Every early callback of the pass comes before the first optionsChanged.
    bool seenLate = false;

    for (auto& c : log)
    {
        EXPECT_FALSE (seenLate && c.early) << "early callback for " << c.key << " after optionsChanged";
        seenLate = seenLate || !c.early;
    }

    // For each key and phase the listener added last hears it first.
    auto indexOf = [&log] (const juce::String& listener, bool early, const juce::String& key)
    {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].listener == listener && log[i].early == early && log[i].key == key)
                return (int)i;

        return -1;
    };

    for (auto& key : inTextOrder)
        for (auto early : {true, false})
            EXPECT_LT (indexOf ("second", early, key), indexOf ("first", early, key))
                << key << " early " << early;

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("alpha"), "two");
    EXPECT_EQ (xml->getStringAttribute ("mike"), "1");
    EXPECT_EQ (xml->getStringAttribute ("zulu"), "1");

    // One save and one pass: with the file gone, nothing may bring it back or announce anything.
    const auto callsAfterPass = log.size();
    ASSERT_TRUE (file.deleteFile());
    svtest::pumpMessagesFor (2 * zel::AppOptions::saveDelayMs);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (log.size(), callsAfterPass);
}

TEST_F (AppOptionsTest, AChangeDuringTheWaitPostponesTheSave)
{
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);

    store.setValue (alphaKey, 1);
    const auto firstChange = juce::Time::getMillisecondCounterHiRes();
    svtest::pumpMessagesFor (zel::AppOptions::saveDelayMs * 8 / 10);

    if (!log.empty() || file.exists())
        GTEST_SKIP() << "the first wait overran the save delay on this machine";

    store.setValue (zuluKey, 2);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return file.exists(); }));
    const auto saved = juce::Time::getMillisecondCounterHiRes();

    // Only a lower bound, which a slow machine cannot break: a wait counted from the first change
    // would have saved about one delay after it; counted from the second, well over that. The
    // margin allows for the timer thread's own granularity.
    EXPECT_GE (saved - firstChange, zel::AppOptions::saveDelayMs * 3 / 2);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, zuluKey); }));
    EXPECT_EQ (keysHeard (log, "listener", false), juce::StringArray ({"alpha", "zulu"}));
}

TEST_F (AppOptionsTest, ChangesFromAnotherThreadAreAnnouncedOnTheMessageThread)
{
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);

    std::thread worker (
        [&store]
        {
            for (int i = 0; i < 100; ++i)
                store.setValue (alphaKey, i);
        });
    worker.join();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, alphaKey); }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (keysHeard (log, "listener", false), juce::StringArray ("alpha"));
    EXPECT_EQ (static_cast<int> (store.getValue (alphaKey)), 99);
}

//==============================================================================
TEST_F (AppOptionsTest, ListenerAddedTwiceIsCalledOnceAndNullIsIgnored)
{
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);
    store.addListener (&listener);
    store.addListener (nullptr);
    store.removeListener (nullptr);

    store.setValue (alphaKey, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, alphaKey); }));

    EXPECT_EQ (keysHeard (log, "listener", true), juce::StringArray ("alpha"));
    EXPECT_EQ (keysHeard (log, "listener", false), juce::StringArray ("alpha"));
}

TEST_F (AppOptionsTest, ListenerRemovingItselfEarlyIsLeftOutOfTheRestOfThePass)
{
    // Removes itself on its first early callback, as an object that is about to go away would.
    struct SelfRemover : public zel::AppOptions::Listener
    {
        explicit SelfRemover (zel::AppOptions& o) : options (o) { options.addListener (this); }

        void optionsChangedEarlyCallback (const juce::Identifier& key) override
        {
            heard.add ("early " + key.toString());
            options.removeListener (this);
        }

        void optionsChanged (const juce::Identifier& key) override
        {
            heard.add ("changed " + key.toString());
        }

        zel::AppOptions& options;
        juce::StringArray heard;
    };

    auto& store = open();
    CallLog log;
    RecordingListener before (store, "before", log);
    SelfRemover remover (store);
    RecordingListener after (store, "after", log);

    store.setValue (alphaKey, 1);
    store.setValue (zuluKey, 1);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return keysHeard (log, "before", false).size() == 2; }));

    EXPECT_EQ (remover.heard, juce::StringArray ("early alpha"));

    // The listeners on either side of it still hear everything.
    for (auto* name : {"before", "after"})
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (keysHeard (log, name, true), juce::StringArray ({"alpha", "zulu"}));
        EXPECT_EQ (keysHeard (log, name, false), juce::StringArray ({"alpha", "zulu"}));
    }
}

//==============================================================================
TEST_F (AppOptionsTest, SettingTheValueAlreadyStoredChangesNothing)
{
    // Values as they are after a restart: all text.
    writeOptionsFile ({{"flag_on", "1"},
                       {"flag_off", "0"},
                       {"count", "42"},
                       {"ratio", "0.1"},
                       {"name", "hello"},
                       {"empty", ""}});
    auto& store = open();

    struct Case
    {
        const char* key;
        juce::var newValue;
    };

    const Case cases[] = {
        {"flag_on", true},          {"flag_on", "1"}, {"flag_off", false}, {"count", 42},
        {"count", (juce::int64)42}, {"ratio", 0.1},   {"name", "hello"},   {"empty", ""},
    };

    for (auto& c : cases)
        store.setValue (c.key, c.newValue);

    EXPECT_EQ (settleWithMarker(), juce::StringArray ("marker"));

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_TRUE (store.getValue (c.key).isString()) << "the stored text was replaced";
    }
}

TEST_F (AppOptionsTest, SettingTheValueAlreadyStoredDoesNotSave)
{
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);

    store.setValue (alphaKey, true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, alphaKey); }));
    ASSERT_TRUE (file.deleteFile());
    log.clear();

    store.setValue (alphaKey, true);
    store.setValue (alphaKey, 1);
    svtest::pumpMessagesFor (2 * zel::AppOptions::saveDelayMs);

    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (log.empty());
}

TEST_F (AppOptionsTest, ADifferentValueIsStoredEvenWhenItConvertsToTheStoredOne)
{
    // Each new value, converted to the stored value's type or the other way round, could look
    // equal to the old one in one direction; the change must not be lost.
    writeOptionsFile ({{"scale", "1.5"}, {"mode", "fast"}, {"level", "2"}, {"text", "0"}});
    auto& store = open();

    struct Case
    {
        const char* key;
        juce::var newValue;
        const char* expectedText;
    };

    const Case cases[] = {
        {"scale", 1, "1"}, // 1.5 read as an int is 1
        {"mode", 0, "0"},  // text that is not a number reads as 0
        {"level", 3, "3"},
        {"text", "", ""},
    };

    for (auto& c : cases)
        store.setValue (c.key, c.newValue);

    auto announced = settleWithMarker();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (store.getValue (c.key).toString(), c.expectedText);
        EXPECT_TRUE (announced.contains (c.key));
    }
}

//==============================================================================
TEST_F (AppOptionsTest, ValuesSurviveARestartAsTextAndUnknownKeysAreKept)
{
    writeOptionsFile ({{"from_a_newer_version", "kept <as> is"}});
    auto& store = open();
    store.setValue (SettingsKeys::sidebar_visible, true);
    store.setValue (SettingsKeys::analysis_speed, 3);
    store.setValue (SettingsKeys::username, "alice");

    auto& reopened = restart();

    const auto flag = reopened.getValue (SettingsKeys::sidebar_visible);
    EXPECT_TRUE (flag.isString());
    EXPECT_EQ (flag.toString(), "1");
    EXPECT_TRUE (static_cast<bool> (flag));
    EXPECT_EQ (static_cast<int> (reopened.getValue (SettingsKeys::analysis_speed)), 3);
    EXPECT_EQ (reopened.getValue (SettingsKeys::username).toString(), "alice");
    EXPECT_EQ (reopened.getValue ("from_a_newer_version").toString(), "kept <as> is");

    options.reset();
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("from_a_newer_version"), "kept <as> is");
}

TEST_F (AppOptionsTest, AFileThatCannotBeReadIsReportedAndTheDefaultsAreKept)
{
    // Nested so deep that a recursive parser would run out of stack long before the end.
    juce::String deep;
    {
        juce::MemoryOutputStream text;
        text << "<state alpha=\"from the file\">";

        for (int i = 0; i < 200000; ++i)
            text << "<a>";

        for (int i = 0; i < 200000; ++i)
            text << "</a>";

        text << "</state>";
        deep = text.toString();
    }

    const struct
    {
        const char* name;
        juce::String content;
        const char* error;
    } cases[] = {
        {"200,000 elements deep", deep, "nested more than"},
        {"cut short", "<?xml version=\"1.0\"?>\r\n<state alpha=\"from the fi", "is not closed"},
        {"an entity of its own", "<!DOCTYPE state [<!ENTITY e \"x\">]><state alpha=\"&e;\"/>", "entity"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.content));

        RecordingSink sink;
        auto& store = open();
        store.setDefaultValue (alphaKey, "default");

        EXPECT_EQ (store.getValue (alphaKey).toString(), "default");
        ASSERT_EQ (sink.reports.size(), 1);
        EXPECT_TRUE (sink.reports[0].startsWith ("Settings not read: The XML cannot be read: "))
            << sink.reports[0];
        EXPECT_TRUE (sink.reports[0].contains (c.error)) << sink.reports[0];
        EXPECT_TRUE (sink.reports[0].contains (file.getFullPathName())) << sink.reports[0];

        // The save at the end replaces the file with one that reads.
        auto& reopened = restart();
        EXPECT_EQ (reopened.getValue (alphaKey).toString(), "default");
        options.reset();
        EXPECT_EQ (sink.reports.size(), 1);
    }
}

TEST_F (AppOptionsTest, ARemovedKeyIsAbsentAnnouncedAndLeftOutOfTheFile)
{
    writeOptionsFile ({{"flag_off", "0"}, {"kept", "yes"}});
    auto& store = open();

    store.removeValue ("flag_off");
    store.removeValue ("never_set");
    EXPECT_TRUE (store.getValue ("flag_off").isVoid());
    EXPECT_EQ (settleWithMarker(), juce::StringArray ({"flag_off", "marker"}))
        << "the removal is announced; an absent key changes nothing";

    // Absent again, so false is a change once more rather than equal to a leftover value.
    store.setValue ("flag_off", false);
    EXPECT_FALSE (store.getValue ("flag_off").isVoid());
    store.removeValue ("flag_off");

    auto& reopened = restart();
    EXPECT_TRUE (reopened.getValue ("flag_off").isVoid());
    EXPECT_EQ (reopened.getValue ("kept").toString(), "yes");
}

TEST (ScopedAppOptionTest, PutsBackWhatWasThereOrNothing)
{
    const juce::Identifier key ("scoped_option_probe");
    auto& store = *zel::getAppOptions();
    store.removeValue (key);

    {
        const svtest::ScopedAppOption on (key, true);
        EXPECT_TRUE (static_cast<bool> (store.getValue (key)));
    }

    EXPECT_TRUE (store.getValue (key).isVoid()) << "a key that had no value has none again";
    {
        const svtest::ScopedAppOption off (key, false);
        EXPECT_FALSE (store.getValue (key).isVoid()) << "false is set, not taken as no change";
        EXPECT_FALSE (static_cast<bool> (store.getValue (key)));
    }

    store.setValue (key, "kept");
    {
        const svtest::ScopedAppOption other (key, "changed");
        EXPECT_EQ (store.getValue (key).toString(), "changed");
    }

    EXPECT_EQ (store.getValue (key).toString(), "kept");
    store.removeValue (key);
}

TEST_F (AppOptionsTest, SetDefaultValueKeepsAnyExistingValue)
{
    writeOptionsFile ({{"text", "mine"}, {"empty", ""}, {"zero", "0"}});
    auto& store = open();

    struct Case
    {
        const char* key;
        juce::var defaultValue;
        const char* expectedText;
    };

    const Case cases[] = {
        {"text", "default", "mine"},
        {"empty", "default", ""},
        {"zero", 1, "0"},
        {"absent", 7, "7"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        store.setDefaultValue (c.key, c.defaultValue);
        EXPECT_EQ (store.getValue (c.key).toString(), c.expectedText);
    }
}

TEST_F (AppOptionsTest, SetDefaultValueIfNotAllowedReplacesOnlyValuesOutsideTheList)
{
    writeOptionsFile ({{"speed_in_list", "2"},
                       {"speed_too_big", "5"},
                       {"speed_word", "fast"},
                       {"speed_fraction", "1.5"},
                       {"flag", "1"},
                       {"layout_ok", ShowLayoutOnStartup::simple},
                       {"layout_wrong_case", "simple"}});
    auto& store = open();
    store.setValue ("speed_set_this_run", 2);

    const juce::Array<juce::var> speeds{0, 1, 2};
    const juce::Array<juce::var> flags{true, false};
    const juce::Array<juce::var> layouts{ShowLayoutOnStartup::simple, ShowLayoutOnStartup::reload,
                                         ShowLayoutOnStartup::reloadNoLoopEditor, ShowLayoutOnStartup::user};

    struct Case
    {
        const char* key;
        const juce::Array<juce::var>& allowed;
        juce::var defaultValue;
        juce::String expectedText;
    };

    const Case cases[] = {
        {"speed_absent", speeds, 1, "1"},
        {"speed_in_list", speeds, 1, "2"},
        {"speed_set_this_run", speeds, 1, "2"},
        {"speed_too_big", speeds, 1, "1"},
        {"speed_word", speeds, 1, "1"},
        {"speed_fraction", speeds, 1, "1"},
        {"flag", flags, false, "1"},
        {"layout_ok", layouts, ShowLayoutOnStartup::reload, ShowLayoutOnStartup::simple},
        {"layout_wrong_case", layouts, ShowLayoutOnStartup::reload, ShowLayoutOnStartup::reload},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        store.setDefaultValueIfNotAllowed (c.key, c.allowed, c.defaultValue);
        EXPECT_EQ (store.getValue (c.key).toString(), c.expectedText);
    }
}

//==============================================================================
class AppOptionsSaveFailureTest : public AppOptionsTest
{
protected:
    const juce::File missingFolder{temp / "missing"};
    const juce::File unreachableFile{missingFolder.getChildFile ("options.xml")};
    RecordingSink sink;
};

TEST_F (AppOptionsSaveFailureTest, ARunOfFailedSavesIsReportedOnce)
{
    zel::AppOptions store (unreachableFile);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (store.saveToFile().failed());

    ASSERT_EQ (sink.reports.size(), 1);
    EXPECT_TRUE (sink.reports[0].contains ("Save failed to " + unreachableFile.getFullPathName()))
        << sink.reports[0];

    // A success ends the run; the next failure is news again.
    ASSERT_TRUE (missingFolder.createDirectory().wasOk());
    EXPECT_TRUE (store.saveToFile().wasOk());
    EXPECT_EQ (sink.reports.size(), 1);

    ASSERT_TRUE (missingFolder.deleteRecursively());
    EXPECT_TRUE (store.saveToFile().failed());
    EXPECT_TRUE (store.saveToFile().failed());
    EXPECT_EQ (sink.reports.size(), 2);
}

TEST_F (AppOptionsSaveFailureTest, BackgroundSavesThatKeepFailingAreReportedOnce)
{
    {
        zel::AppOptions store (unreachableFile);
        CallLog log;
        RecordingListener listener (store, "listener", log);

        store.setValue (alphaKey, 1);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, alphaKey); }));
        EXPECT_EQ (sink.reports.size(), 1);

        store.setValue (zuluKey, 1);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, zuluKey); }));
        EXPECT_EQ (sink.reports.size(), 1);
    }

    // The save on destruction fails too, still within the same run.
    EXPECT_EQ (sink.reports.size(), 1);
    EXPECT_FALSE (unreachableFile.exists());
}

//==============================================================================
TEST_F (AppOptionsTest, ASaveByAnotherProcessIsLoadedAndAnnouncedAtOnce)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("sonivault-options");
    ASSERT_TRUE (program.existsAsFile())
        << "build sonivault-options beside the tests: " << program.getFullPathName();

    // The other process finds this file as the application options of its data folder.
    const auto dataFolder = temp / "data";
    ASSERT_TRUE (dataFolder.createDirectory().wasOk());
    const auto optionsFile = dataFolder.getChildFile ("app_options.xml");

    juce::XmlElement xml ("state");
    xml.setAttribute (alphaKey, "mine");
    ASSERT_TRUE (xml.writeTo (optionsFile));

    zel::AppOptions store (optionsFile);
    CallLog log;
    RecordingListener listener (store, "listener", log);

    const auto output = temp / "options.out";
    const auto errors = temp / "options.err";
    const auto pid =
        svtest::spawnProgram (program.getFullPathName(), {"set", "zulu", "from another process"}, output,
                              errors, {{"SONIVAULT_DATA_DIR", dataFolder.getFullPathName().toStdString()}});
    ASSERT_GT (pid, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << errors.loadFileAsString();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, zuluKey); }));
    EXPECT_EQ (store.getValue (zuluKey).toString(), "from another process");
    EXPECT_EQ (store.getValue (alphaKey).toString(), "mine");

    // Only what changed is announced, once, in both phases, and nothing is written back.
    const auto modified = optionsFile.getLastModificationTime();
    svtest::pumpMessagesFor (2 * zel::AppOptions::saveDelayMs);
    EXPECT_EQ (keysHeard (log, "listener", true), juce::StringArray ("zulu"));
    EXPECT_EQ (keysHeard (log, "listener", false), juce::StringArray ("zulu"));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (optionsFile.getLastModificationTime(), modified);
}

TEST_F (AppOptionsTest, ItsOwnSaveIsNotReadBackOverALaterChange)
{
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);

    store.setValue (alphaKey, "saved");
    ASSERT_TRUE (store.saveToFile().wasOk());

    // Reading its own save back would drop this change, which the file does not hold yet.
    store.setValue (zuluKey, "not saved yet");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, zuluKey); }));

    EXPECT_EQ (store.getValue (zuluKey).toString(), "not saved yet");
    EXPECT_TRUE (file.loadFileAsString().contains ("zulu=\"not saved yet\""));
}

TEST_F (AppOptionsTest, ASaveKeepsWhatAnotherStoreSavedSinceItReadTheFile)
{
    writeOptionsFile ({{"alpha", "before"}, {"mike", "before"}});

    // A short-lived reader (a command-line tool) reads the file, then the program stores a
    // login over it; the reader's save as it ends must not put back what it read.
    auto reader = std::make_unique<zel::AppOptions> (file);
    reader->setValue (zuluKey, "the reader's own");

    auto& program = open();
    program.setValue (alphaKey, "the program's");
    program.removeValue (mikeKey);
    ASSERT_TRUE (program.saveToFile().wasOk());

    reader.reset();

    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("alpha"), "the program's");
    EXPECT_FALSE (xml->hasAttribute ("mike"));
    EXPECT_EQ (xml->getStringAttribute ("zulu"), "the reader's own");
}

//==============================================================================
// Kills while the file is saved: the child saves stamped values again and again until killed.

/** Keys enough for a save to take a while, so that kills land inside writes. */
constexpr int stampedKeys = 300;

juce::Identifier stampedKey (int i)
{
    return "stamped_" + juce::String (i);
}

TEST (AppOptionsKilledChild, DISABLED_SavesStampedValuesUntilKilled)
{
    const auto folder = svtest::killedRunFolder();

    if (folder == juce::File())
        GTEST_SKIP() << "run by AppOptionsKilled.EverySaveLeavesTheOldFileOrTheNewOneWhole";

    zel::AppOptions store (folder.getChildFile ("options.xml"));
    const auto padding = juce::String::repeatedString ("x", 200);

    for (int save = 0; save < 100000; ++save)
    {
        const auto stamp = juce::String (svtest::killedRunNumber() * 100000 + save);

        for (int i = 0; i < stampedKeys; ++i)
            store.setValue (stampedKey (i), stamp + " " + padding);

        ASSERT_TRUE (store.saveToFile().wasOk());
        svtest::markKilledRunStep (stamp);
    }
}

TEST (AppOptionsKilled, EverySaveLeavesTheOldFileOrTheNewOneWhole)
{
    svtest::TempFolder folder;
    const auto file = folder / "options.xml";
    juce::Random random;
    int lastStamp = -1;
    int killedAfterASave = 0;

    for (int run = 0; run < 24; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));
        // The first run saves once at least, so that there is a file from then on.
        const auto killed = svtest::runAndKill ("AppOptionsKilledChild.*", folder.get(), run,
                                                random.nextInt (6) + (run == 0 ? 1 : 0), 4000, random);
        ASSERT_TRUE (killed.killed) << killed.output;

        if (!killed.marks.isEmpty())
            ++killedAfterASave;

        // The file reads, and all its values come from one save: the last one the child saw
        // done, or one it had begun.
        juce::String error;
        const auto xml = zel::readBoundedXml (file, {}, &error);
        ASSERT_NE (xml, nullptr) << error;

        const auto stamp = xml->getStringAttribute (stampedKey (0)).upToFirstOccurrenceOf (" ", false, false);

        for (int i = 1; i < stampedKeys; ++i)
            ASSERT_EQ (xml->getStringAttribute (stampedKey (i)).upToFirstOccurrenceOf (" ", false, false), stamp)
                << "the file mixes saves";

        const auto value = stamp.isEmpty() ? -1 : stamp.getIntValue();
        const auto lastDone = killed.marks.isEmpty() ? lastStamp : killed.marks[killed.marks.size() - 1].getIntValue();
        EXPECT_GE (value, lastDone) << "a save the child saw done is lost";
        EXPECT_TRUE (value == lastStamp || value / 100000 == run) << "a value from no save of this run";
        lastStamp = value;

        // The next start reads it without a word.
        {
            RecordingSink sink;
            zel::AppOptions reopened (file);
            EXPECT_EQ (reopened.getValue (stampedKey (stampedKeys - 1)).toString().upToFirstOccurrenceOf (" ", false, false),
                       stamp);
            EXPECT_TRUE (sink.reports.isEmpty()) << sink.reports.joinIntoString ("\n");
        }
    }

    // Most kills must have fallen among saves for the test to mean anything.
    EXPECT_GE (killedAfterASave, 12);
}

//==============================================================================
TEST_F (AppOptionsTest, ValueProxyWritesTheOptionAndFollowsItsChanges)
{
    writeOptionsFile ({{"scheme", "dark"}});
    auto& store = open();
    CallLog log;
    RecordingListener listener (store, "listener", log);

    auto proxy = store.getValueProxy ("scheme");
    EXPECT_EQ (proxy.getValue().toString(), "dark");
    EXPECT_TRUE (store.getValueProxy ("scheme").refersToSameSourceAs (proxy));

    // From the control to the store.
    proxy = "light";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return store.getValue ("scheme").toString() == "light"; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return wasAnnounced (log, "scheme"); }));
    EXPECT_EQ (store.getValueProxy ("scheme").getValue().toString(), "light");

    // From the store to the control, once the change has been saved.
    log.clear();
    store.setValue ("scheme", "blue");
    EXPECT_EQ (proxy.getValue().toString(), "light");

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return proxy.getValue().toString() == "blue"; }));
    EXPECT_TRUE (file.loadFileAsString().contains ("scheme=\"blue\""));

    // Updating the control must not echo back as one more change.
    log.clear();
    svtest::pumpMessagesFor (2 * zel::AppOptions::saveDelayMs);
    EXPECT_TRUE (log.empty());
}

} // namespace
