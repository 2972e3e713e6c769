/*
 * Checks how an editor session travels to and from its XML file, and what it does when the file,
 * its items or its folder are not as expected. The tests write session files by hand or save a
 * live session, then compare the session's state, its listeners' calls or the bytes on disk. One
 * fixture works on bare sessions; the other adds a library item whose fingerprint lets records
 * from elsewhere be matched. Both build on shared fixtures that supply the session and a temporary
 * folder. Audio loads in the background, so the round-trip test waits for it before it edits,
 * saves and compares.
 */
#include "editor_session_test_support.h"

#include <database/cloud_item.h>

#include <gtest/gtest.h>

#include <cstdlib>

using sessiontest::FakeAudioPlayer;
using sessiontest::RecordingSessionListener;

namespace
{
class SessionFileTest : public sessiontest::SessionTestBase
{
protected:
    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        auto file = folder / name;
        // An ASSERT_ macro returns without a value, so a function that returns a file has to use
        // the EXPECT_ form. A failed write is reported here and the test carries on.
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    /** A session file with the given root attributes and number of track elements. */
    juce::File writeSession (const juce::String& name, const juce::String& attributes, int numTracks,
                             const juce::String& extraChildren = {})
    {
        // The attributes go into the root tag as they are, so callers pass ready XML text with its
        // quotes, for example tempo="95".
        juce::String text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<editorSession " + attributes + ">\n";

        for (int i = 0; i < numTracks; ++i)
            text << "<editorTrack/>\n";

        // Extra children come after the tracks, so the position of a track element among the
        // children is still its track number.
        text << extraChildren << "</editorSession>\n";
        return writeText (name, text);
    }

    static juce::String readBytes (const juce::File& file)
    {
        // Works on the raw data instead of parsed XML, so line ends, the XML header and attribute
        // order stay visible to the tests.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }

    static juce::String itemRecordXml (const CloudItemLite& record)
    {
        return record.toValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Gives null when the text is not well-formed XML, so callers assert on the pointer before
    // they use it.
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file) { return juce::parseXML (file); }
};

/** A library with one file item that carries a fingerprint. */
class SessionFileLibraryTest : public sessiontest::LibrarySessionTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture has to open the library first, since the lines below write to its
        // database.
        LibrarySessionTestBase::SetUp();
        ASSERT_TRUE (
            svtest::insertLibraryRow (library.getDb(), localItem, juce::Uuid(), "Local Loop.wav", false));
        // The fingerprint is stored as an attribute of a row, so the item must be inserted before
        // its row id can be looked up.
        const auto row = CloudItem::forUuid (library, localItem).getRowId();
        ASSERT_TRUE (library.setAttributeValue (row, "fingerprint", fingerprint));
    }

    /** A record of an item the library does not hold. */
    static CloudItemLite foreignRecord (const juce::String& hash, int productId)
    {
        // A default-constructed juce::Uuid is random, so two records made with the same hash are
        // still two different items, and neither has the uuid of the library's own item.
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = "Foreign.wav";
        record.hash = hash;
        record.productId = productId;
        return record;
    }

    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        auto file = folder / name;
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    static juce::String itemRecordXml (const CloudItemLite& record)
    {
        // The record is nested inside a larger document, where an XML header would be an error
        // because it may stand only at the very start.
        return record.toValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    static juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }

    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file) { return juce::parseXML (file); }

    // Random and new for each test, because the test framework builds a fresh fixture object every
    // time.
    const juce::Uuid localItem;
    // The library row and the records meant to match it share this text, so a match rests on it
    // and not on the uuid or the name.
    const juce::String fingerprint{"a1b2c3d4e5f60718293a4b5c6d7e8f90"};
};

/** Points HOME (and so the Documents folder) at a temporary folder for one test. */
class ScopedHome
{
public:
    // The old value is read in the initialiser list, before the body overwrites it. The
    // environment belongs to the whole process, so keep this object local to one test, where its
    // destructor puts the value back even after a failed assertion.
    explicit ScopedHome (const juce::File& home)
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

private:
    const juce::String previous;
};
} // namespace

//==============================================================================
TEST_F (SessionFileTest, EmptySessionSavesRootTempoTracksAndRecords)
{
    const auto file = folder / "empty.svsession";
    ASSERT_TRUE (session->saveDocument (file).wasOk());

    const auto bytes = readBytes (file);
    EXPECT_TRUE (bytes.startsWith ("<?xml"));
    EXPECT_TRUE (bytes.contains ("\r\n"));
    // Once the CRLF pairs are removed, a remaining line feed would be a bare one: "a\r\nb\n" would
    // leave "ab\n" and fail.
    EXPECT_FALSE (bytes.replace ("\r\n", "").containsChar ('\n'));

    const auto xml = parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("editorSession"));
    EXPECT_EQ (xml->getDoubleAttribute ("tempo"), 120.0);
    // Eight tracks plus the list of item records. This is an assertion because the lines below
    // index the children.
    ASSERT_EQ (xml->getNumChildElements(), 9);

    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (xml->getChildElement (i)->hasTagName ("editorTrack"));

    EXPECT_TRUE (xml->getChildElement (8)->hasTagName ("cloud_item_lite_db"));

    // Saving leaves the session's own state without the records.
    EXPECT_EQ (session->getState().getNumChildren(), 8);
    EXPECT_TRUE (session->createStateCopy().isEquivalentTo (session->getState()));
}

TEST_F (SessionFileTest, WritingIntoAMissingFolderFails)
{
    // Saving does not create the parent folder; it reports the full path it could not write.
    const auto file = (folder / "no such folder").getChildFile ("a.svsession");
    const auto result = session->saveDocument (file);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Save failed to " + file.getFullPathName());
}

TEST_F (SessionFileTest, InvalidFilesAreRefusedAndLeaveTheSessionUntouched)
{
    // These values differ from a new session's, so a half-applied load would show. The refused
    // files carry a tempo of 90, for instance, which would replace the 133 set here.
    session->setKey (4);
    session->setTempo (133.0);
    track (2).setMute (true);
    const auto before = session->createSaveTree();
    const auto changedBefore = session->hasChangedSinceSaved();

    RecordingSessionListener listener;
    session->addListener (&listener);

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Being well-formed is not enough. The file with another root, the deeply nested one, the one
    // with very many attributes and the one that declares an entity all follow XML syntax and must
    // still be refused. The nested case would also exhaust the stack of a reader that recurses
    // once per level.
    const Case cases[] = {
        {"not XML", "this is not a session"},
        {"another root", "<?xml version=\"1.0\"?>\n<preset tempo=\"90\"><editorTrack/></preset>"},
        {"broken XML", "<editorSession tempo=\"90\"><editorTrack>"},
        {"empty", ""},
        {"nested 200,000 deep", "<editorSession>" + juce::String::repeatedString ("<editorTrack>", 200000) +
                                    juce::String::repeatedString ("</editorTrack>", 200000) + "</editorSession>"},
        {"50,000 attributes", [] {
             // The names run from a0 to a49999 because an element may not repeat an attribute
             // name. With repeats the text would be malformed and would no longer test the number
             // of attributes.
             juce::MemoryOutputStream text;
             text << "<editorSession";
             for (int i = 0; i < 50000; ++i)
                 text << " a" << i << "=\"1\"";
             text << "/>";
             return text.toString();
         }()},
        {"a declared entity", "<!DOCTYPE editorSession [<!ENTITY t \"<editorTrack/>\">]><editorSession>&t;</editorSession>"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = session->loadDocument (writeText ("bad.svsession", c.text));
        EXPECT_EQ (result.getErrorMessage(), "preset file format is invalid");
        EXPECT_TRUE (session->createSaveTree().isEquivalentTo (before));
        EXPECT_EQ (session->hasChangedSinceSaved(), changedBefore);
    }

    // A missing file is reported with a message of its own, before there is any content to judge.
    // The false argument keeps the failure from opening a message box.
    EXPECT_EQ (session->loadFromFile (folder / "missing.svsession", false).getErrorMessage(),
               "The file doesn't exist");
    // Holds for every case above together: a refused load tells listeners nothing.
    EXPECT_TRUE (listener.calls.empty());
    // The listener is a local object and the session outlives it, so it has to be removed before
    // the test returns.
    session->removeListener (&listener);
}

TEST_F (SessionFileTest, LoadingTellsContentThenLoadedAndClearsHistoryAndFlag)
{
    // The file does not mention a mute, so the last check can tell that loading resets what the
    // file leaves out.
    track (0).setMute (true);
    RecordingSessionListener listener;
    session->addListener (&listener);

    const auto file = writeSession ("plain.svsession", "tempo=\"120\"", 8);
    ASSERT_TRUE (session->loadFromFile (file, false).wasOk());

    // Compares the whole list, so both the order and the number of calls count: one "content",
    // then one "loaded".
    EXPECT_EQ (listener.calls, (std::vector<std::string>{"content", "loaded"}));
    EXPECT_FALSE (session->hasChangedSinceSaved());
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (session->getFile(), file);
    EXPECT_EQ (session->getDocumentTitle(), "plain.svsession");
    EXPECT_FALSE (track (0).getMute());
    session->removeListener (&listener);
}

TEST_F (SessionFileTest, UnsavedChangesQuestion)
{
    const auto file = writeSession ("asked.svsession", "tempo=\"95\"", 8);

    struct Case
    {
        const char* what;
        bool optionOn, changed;
        int answer;
        int questions;
        bool loads;
    };

    // An answer of 1 discards the changes, 2 cancels and -1 stands for a closed window. The
    // question comes up only when the option is on and the session has changed. The first two
    // cases hold the cancelling answer 2 but still load, because nobody is asked.
    const Case cases[] = {
        {"option off", false, true, 2, 0, true}, {"unchanged", true, false, 2, 0, true},
        {"cancelled", true, true, 2, 1, false},  {"window closed", true, true, -1, 1, false},
        {"discarded", true, true, 1, 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts every case from the same point. A case that loads leaves 95 behind, so the tempo
        // is set back to 120, and the flag is cleared last because the edits before it may set it.
        session->clearSession();
        session->setTempo (120.0);
        session->clearChangedFlag();
        session->questionsAsked = 0;
        session->answer = c.answer;
        options.setValue ("show_confirmation_dialog_if_unsaved_session", c.optionOn);

        // Has to follow clearChangedFlag, or the change would be forgotten and no question asked.
        if (c.changed)
            track (1).setMute (true);

        const auto result = session->loadDocument (file);

        EXPECT_EQ (session->questionsAsked, c.questions);
        EXPECT_EQ (result.wasOk(), c.loads);
        // After a refusal the old tempo of 120 and the mute must both survive, so cancelling loses
        // no work.
        EXPECT_EQ ((double)session->getState()["tempo"], c.loads ? 95.0 : 120.0);

        if (!c.loads)
        {
            EXPECT_EQ (result.getErrorMessage(), "User cancelled");
            EXPECT_TRUE (track (1).getMute());
        }
    }
}

TEST_F (SessionFileTest, MissingTrackElementsClearTheirTracks)
{
    // Gives all eight tracks an item, so an empty track after the load can only be the work of the
    // load.
    for (int i = 0; i < 8; ++i)
        track (i).setSourceUuid (juce::Uuid());

    // Three bare tracks and one unknown element. The unknown one must neither be taken for the
    // fourth track nor be kept in the state, which still has eight children at the end.
    const auto file = writeSession ("three.svsession", "tempo=\"120\"", 3, "<somethingElse/>\n");
    ASSERT_TRUE (session->loadDocument (file).wasOk());

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (track (i).getSourceUuid().isNull());
        // Comparing two ValueTrees with == asks whether they are the same node, not whether their
        // contents are equal. It proves that the track objects are still attached to the session's
        // tree, where a mere copy would fail.
        EXPECT_EQ (session->getState().getChild (i), track (i).getState());
    }

    EXPECT_EQ (session->getState().getNumChildren(), 8);
}

TEST_F (SessionFileTest, TempoFromAFileIsAppliedOnlyWithinTenTo999)
{
    struct Case
    {
        const char* attribute;
        double expected;
    };

    // Both limits are included: 10 and 999 are taken, while 5 and 1000 leave the tempo as it was.
    // Spaces in front and text behind the number are ignored, so " 9.5e1 bpm" reads as 9.5 times
    // 10, or 95. The last two exponents are far beyond what a double can hold in either direction,
    // and both must count as out of range.
    const Case cases[] = {
        {"tempo=\"5\"", 120.0},     {"tempo=\"10\"", 10.0},    {"tempo=\"999\"", 999.0},
        {"tempo=\"1000\"", 120.0},  {"tempo=\"fast\"", 120.0}, {"", 120.0},
        {"tempo=\"87.25\"", 87.25}, {"tempo=\" 9.5e1 bpm\"", 95.0},
        {"tempo=\"1e11111111111111111111\"", 120.0}, {"tempo=\"1e-11111111111111111111\"", 120.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute);
        // Needed because a refused tempo keeps the current one. Without it the 1000 case would
        // still find the 999 of the case before it.
        session->setTempo (120.0);
        ASSERT_TRUE (session->loadDocument (writeSession ("tempo.svsession", c.attribute, 8)).wasOk());
        EXPECT_EQ (session->getTimebase().tempo, c.expected);
    }

    // With an audio player, the tempo goes to the player, which drives the session.
    FakeAudioPlayer player;
    session->setAudioPlayer (&player);
    session->setTempo (120.0);
    ASSERT_TRUE (session->loadDocument (writeSession ("tempo.svsession", "tempo=\"140\"", 8)).wasOk());
    // Only the tempo from the file is listed; the setTempo call above did not go through the
    // player.
    EXPECT_EQ (player.userTempos, (std::vector<double>{140.0}));
    // The fake player only notes the request and does not report back, so the session stays at
    // 120.
    EXPECT_EQ (session->getTimebase().tempo, 120.0);
    // The player is a local object, so the session must let go of it before it is destroyed.
    session->setAudioPlayer (nullptr);
}

TEST_F (SessionFileTest, KeyModeAndDisplayedTracksAreRestored)
{
    struct Case
    {
        const char* attributes;
        int key, mode;
        const char* displayed;
    };

    // Keys count semitones up from C, so Bb is 10. A file may also hold the plain number, as in
    // the second case. Mode is 0 for Major, 1 for Minor and 2 for none. An empty key attribute
    // sets -1, unlike a missing one.
    const Case cases[] = {
        {"key=\"Bb\" mode=\"Minor\" displayedTracks=\"3 0 5\"", 10, 1, "3 0 5"},
        {"key=\"3\" mode=\"Major\" displayedTracks=\"0 9 2 -4\"", 3, 0, "0 2"}, // no slot 9 or -4
        {"key=\"\" mode=\"-\"", -1, 2, "0 1"},
        {"", 7, 2, "0 1"}, // no key leaves the key as it was; no mode is no mode
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        // None of the files names key 7, so finding it after the last case shows that the load
        // left the key alone.
        session->setKey (7);
        session->setMode (1);
        ASSERT_TRUE (session
                         ->loadDocument (writeSession ("keys.svsession",
                                                       juce::String ("tempo=\"120\" ") + c.attributes, 8))
                         .wasOk());
        EXPECT_EQ (session->getKey(), c.key);
        EXPECT_EQ (session->getMode(), c.mode);
        EXPECT_EQ (session->getDisplayedTracks().toText(), c.displayed);
    }
}

TEST_F (SessionFileTest, WithoutDisplayedTracksTheLastTrackWithAnItemIsShown)
{
    const auto item = juce::Uuid().toDashedString();
    juce::String text = "<?xml version=\"1.0\"?>\n<editorSession tempo=\"120\">";

    // Only track 4 has an item, yet the empty tracks before it are shown too. In the test above,
    // where no track has one, the result is "0 1".
    for (int i = 0; i < 8; ++i)
        text << (i == 4 ? "<editorTrack sourceUuid=\"" + item + "\"/>" : juce::String ("<editorTrack/>"));

    text << "</editorSession>";

    ASSERT_TRUE (session->loadDocument (writeText ("shown.svsession", text)).wasOk());
    EXPECT_EQ (session->getDisplayedTracks().toText(), "0 1 2 3 4");
}

//==============================================================================
TEST_F (SessionFileLibraryTest, ItemsMissingLocallyAreRelinkedByFingerprint)
{
    // The first two carry the fingerprint of the library item and differ in their product id: -1
    // may be relinked, 7 marks a store item. The third has a hash that nothing in the library
    // matches.
    const auto foreign = foreignRecord (fingerprint, -1);
    const auto store = foreignRecord (fingerprint, 7);
    const auto unmatched = foreignRecord ("ffff", -1);
    const auto uuidOf = [] (const CloudItemLite& r) { return r.uuid.toDashedString(); };

    juce::String text = "<?xml version=\"1.0\"?>\n<editorSession tempo=\"120\">\n";
    // The uuid stands in the track and again in its region. Both must be replaced, or the region
    // would go on naming an item the library lacks.
    text << "<editorTrack sourceUuid=\"" << uuidOf (foreign) << "\"><sequence><region sourceUuid=\""
         << uuidOf (foreign) << "\"/></sequence></editorTrack>\n";
    text << "<editorTrack sourceUuid=\"" << uuidOf (store) << "\"/>\n";
    text << "<editorTrack sourceUuid=\"" << uuidOf (unmatched) << "\"/>\n";
    text << "<editorTrack/>\n<editorTrack/>\n<editorTrack/>\n<editorTrack/>\n<editorTrack/>\n";
    // The records follow the tracks in the file, so relinking has to work on the whole tree and
    // not while the tracks are read in turn.
    text << "<cloud_item_lite_db>" << itemRecordXml (foreign) << itemRecordXml (store)
         << itemRecordXml (unmatched) << "</cloud_item_lite_db>\n</editorSession>\n";

    ASSERT_TRUE (session->loadDocument (writeText ("relink.svsession", text)).wasOk());

    EXPECT_EQ (track (0).getSourceUuid(), localItem);
    EXPECT_EQ (track (1).getSourceUuid(), store.uuid); // store items keep their uuid
    EXPECT_EQ (track (2).getSourceUuid(), unmatched.uuid);

    const auto region = track (0).getState().getChildWithName ("sequence").getChildWithName ("region");
    EXPECT_EQ (juce::Uuid (region["sourceUuid"].toString()), localItem);

    // The records gain a copy under the local uuid; the original stays.
    const auto relinked = session->getItemRecords().getItem (localItem);
    // The name comes from the record in the file, not from the library row, which is called "Local
    // Loop.wav".
    EXPECT_EQ (relinked.name, "Foreign.wav");
    EXPECT_EQ (relinked.hash, fingerprint);
    EXPECT_EQ (session->getItemRecords().getItem (foreign.uuid).uuid, foreign.uuid);
}

//==============================================================================
TEST_F (SessionFileLibraryTest, SaveReopenAndCompareWithTheGoldenFile)
{
    // Tracks 0 to 4 play an item of the library with its default content and an (empty) effect
    // list; track 5 plays one too but never had effects; track 6 is empty but for the volume
    // the user gave it; track 7 names an item whose file has gone, so it holds no regions.
    // Tracks 2 and 5 are checked field by field.
    std::vector<CloudItemLite> items;

    for (int i = 0; i < 8; ++i)
        items.push_back (addLibraryLoop ("Loop " + juce::String (i) + ".wav"));

    // Deleted before the track is given the item, so loading it is bound to fail and leave an
    // error.
    ASSERT_TRUE (resolveItemFile (items[7].uuid, session->getServices()).deleteFile());

    for (int i = 0; i < 8; ++i)
    {
        if (i == 6)
            continue;

        session->setTrackSource (session->getTrack (i), items[(size_t)i]);

        // Called for its side effect: asking for the effects creates the list. That is why track 2
        // is saved with an effects element and track 5 without one.
        if (i < 5)
            track (i).getEffectsState();
    }

    // Regions appear as the items load, so the edits below wait until that is done.
    ASSERT_TRUE (waitUntilLoaded());
    ASSERT_TRUE (track (7).getLoadError().isNotEmpty());

    session->setTempo (97.5);
    session->setKey (3);
    session->setMode (1);
    session->getDisplayedTracks().setFromText ("2 0 1");
    track (5).setMute (true);
    track (6).setVolume (-9.0);
    track (7).setMute (true);
    // The edits may set off more loading, and a save made too early would catch an unfinished
    // state.
    ASSERT_TRUE (waitUntilLoaded());

    const auto golden = folder / "golden.svsession";
    ASSERT_TRUE (session->saveDocument (golden).wasOk());

    // What the golden file must say.
    const auto xml = parse (golden);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("tempo"), "97.5");
    EXPECT_EQ (xml->getStringAttribute ("key"), "D#");
    EXPECT_EQ (xml->getStringAttribute ("mode"), "Minor");
    EXPECT_EQ (xml->getStringAttribute ("displayedTracks"), "2 0 1");
    ASSERT_EQ (xml->getNumChildElements(), 9);

    const auto* trackTwo = xml->getChildElement (2);
    EXPECT_EQ (juce::Uuid (trackTwo->getStringAttribute ("sourceUuid")), items[2].uuid);
    const auto* region = trackTwo->getChildByName ("sequence")->getChildByName ("region");
    ASSERT_NE (region, nullptr);
    EXPECT_EQ (juce::Uuid (region->getStringAttribute ("sourceUuid")), items[2].uuid);
    EXPECT_NE (trackTwo->getChildByName ("effects"), nullptr);
    EXPECT_TRUE (xml->getChildElement (5)->getBoolAttribute ("mute"));
    EXPECT_EQ (xml->getChildElement (5)->getChildByName ("effects"), nullptr);
    EXPECT_EQ (xml->getChildElement (6)->getChildByName ("sequence")->getNumChildElements(), 0);
    EXPECT_EQ (xml->getChildElement (7)->getChildByName ("sequence")->getNumChildElements(), 0);

    const auto* records = xml->getChildByName ("cloud_item_lite_db");
    ASSERT_NE (records, nullptr);
    // Tracks 0 to 5 and track 7 give seven records. The record of track 7 is kept although its
    // audio file is gone.
    ASSERT_EQ (records->getNumChildElements(), 7); // none for the empty track

    // Reopened in a new session and saved again, the file is the same to the byte.
    auto withLibrary = session->getServices();
    session.reset();
    // The undo manager outlives the session, and its steps would still refer to the old session's
    // state.
    undoManager.clearUndoHistory();
    session = std::make_unique<sessiontest::QuestionAnsweringSession> (withLibrary);
    ASSERT_TRUE (session->openSessionFile (golden).wasOk());
    ASSERT_TRUE (waitUntilLoaded());

    EXPECT_EQ (session->getTimebase().tempo, 97.5);
    EXPECT_EQ (session->getKey(), 3);
    EXPECT_EQ (session->getMode(), 1);
    EXPECT_TRUE (track (5).getMute());
    EXPECT_EQ (session->getItemRecord (session->getTrack (2)), items[2]);
    EXPECT_EQ (track (6).getVolume(), -9.0);
    EXPECT_EQ (track (6).getSequence().getNumRegions(), 0);

    // The track whose file is missing is still that item's track, with what the user set.
    EXPECT_EQ (track (7).getSourceUuid(), items[7].uuid);
    EXPECT_TRUE (track (7).getMute());
    EXPECT_TRUE (track (7).getLoadError().isNotEmpty());

    const auto again = folder / "again.svsession";
    ASSERT_TRUE (session->saveDocument (again).wasOk());
    // Any value that the load adds, drops or reorders would change these bytes, and so would a
    // track that lost its item along with the file.
    EXPECT_EQ (readBytes (again), readBytes (golden));
}

//==============================================================================
TEST_F (SessionFileTest, RecentSessionsKeepTenPathsWithCrLf)
{
    const auto recent = EditorSession::getRecentSessionsFile();
    juce::StringArray lines;

    // The files must really exist, because saving the list drops paths that lead nowhere. Two more
    // than the limit are made, so s10 and s11 fall away while s0 to s9 keep their order.
    for (int i = 0; i < 12; ++i)
    {
        auto file = folder / ("s" + juce::String (i) + ".svsession");
        ASSERT_TRUE (file.replaceWithText ("x"));
        lines.add (file.getFullPathName());
    }

    ASSERT_TRUE (recent.getParentDirectory().createDirectory());
    ASSERT_TRUE (recent.replaceWithText (lines.joinIntoString ("\r\n")));

    session->reloadRecentSessions();
    const auto& list = session->getRecentSessions();
    ASSERT_EQ (list.getNumFiles(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (list.getFile (i).getFullPathName(), lines[i]);

    // A deleted file disappears at the next save.
    ASSERT_TRUE (juce::File (lines[3]).deleteFile());
    session->saveRecentSessions();

    juce::MemoryBlock bytes;
    recent.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_NE ((unsigned char)text[0], 0xef); // no byte-order mark
    EXPECT_FALSE (text.contains (lines[3]));

    juce::StringArray expected;

    for (int i = 0; i < 10; ++i)
        if (i != 3)
            expected.add (lines[i]);

    // Nine paths joined by CRLF, with no line end after the last.
    EXPECT_EQ (text, expected.joinIntoString ("\r\n"));

    // Opening a session puts it first.
    const auto opened = writeSession ("opened.svsession", "tempo=\"120\"", 8);
    ASSERT_TRUE (session->openSessionFile (opened).wasOk());
    EXPECT_EQ (session->getRecentSessions().getFile (0), opened);
    // Opening a session also writes the list to disk at once, without a call to
    // saveRecentSessions.
    EXPECT_TRUE (recent.loadFileAsString().startsWith (opened.getFullPathName() + "\r\n"));
    ASSERT_TRUE (recent.deleteFile());
}

TEST_F (SessionFileTest, TitleIsTheFileNameEvenWithBackslashes)
{
    struct Case
    {
        const char* name;
        const char* title;
    };

    // On Linux a backslash is an ordinary character in a file name. Taking it for a folder
    // separator would shorten the second title to "right.svsession".
    const Case cases[] = {
        {"My Beat.svsession", "My Beat.svsession"},
        {"left\\right.svsession", "left\\right.svsession"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeSession (c.name, "tempo=\"120\"", 8);
        ASSERT_TRUE (session->openSessionFile (file).wasOk());
        EXPECT_EQ (session->getDocumentTitle(), c.title);
    }
}

TEST_F (SessionFileTest, DefaultFolderIsInDocumentsAndStepsAsideForAFile)
{
    svtest::TempFolder home;
    // Declared after the folder, so it is destroyed first and HOME is restored before the folder
    // it points at is removed.
    const ScopedHome scopedHome (home.get());
    const auto documents = home / "Documents";
    ASSERT_TRUE (documents.createDirectory());

    const auto folderMade = session->getDefaultDirectory();
    EXPECT_EQ (folderMade, documents.getChildFile ("Sonivault Sessions"));
    EXPECT_TRUE (folderMade.isDirectory());

    ASSERT_TRUE (folderMade.deleteRecursively());
    // A plain file now has the name of the sessions folder. It must be left alone, and a folder
    // with a longer name made beside it.
    ASSERT_TRUE (folderMade.replaceWithText ("in the way"));

    const auto aside = session->getDefaultDirectory();
    EXPECT_NE (aside, folderMade);
    EXPECT_EQ (aside.getParentDirectory(), documents);
    EXPECT_TRUE (aside.getFileName().startsWith ("Sonivault Sessions"));
    EXPECT_TRUE (aside.isDirectory());

    // A desktop that names its own documents folder gets the sessions folder there.
    const auto papers = home / "Papers";
    ASSERT_TRUE (papers.createDirectory());
    ASSERT_TRUE ((home / ".config").createDirectory());
    // The desktop entry comes first, so the documents entry has to be found by its key, and $HOME
    // in it has to be expanded. It wins although the Documents folder still exists.
    ASSERT_TRUE (
        (home / ".config")
            .getChildFile ("user-dirs.dirs")
            .replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    EXPECT_EQ (session->getDefaultDirectory(), papers.getChildFile ("Sonivault Sessions"));
}

TEST_F (SessionFileTest, SaveLocationIsTheLastDocumentsFolder)
{
    // Only the parent folder of the document is stored. Neither it nor the file needs to exist.
    session->setLastDocumentOpened ((folder / "sub").getChildFile ("beat.svsession"));
    session->rememberSaveLocation();
    EXPECT_EQ (options.getValue ("session_last_save_location").toString(),
               (folder / "sub").getFullPathName());
}

TEST_F (SessionFileTest, WorkspaceTreeRestoresTheSessionAndStopsPlayback)
{
    FakeAudioPlayer player;
    session->setAudioPlayer (&player);
    session->setKey (9);

    struct Case
    {
        const char* what;
        juce::ValueTree tree;
        bool loads;
    };

    juce::ValueTree saved ("editorSession");
    saved.setProperty ("tempo", 111.0, nullptr).setProperty ("key", "E", nullptr);

    // The refused trees come first, so the key is still 9 when they are checked. The session tree
    // then brings "E", which is 4.
    const Case cases[] = {
        {"another type", juce::ValueTree ("workspace"), false},
        {"no tree", juce::ValueTree(), false},
        {"a session", saved, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empties the fake's notes in place, so the pointer that the session holds stays valid and
        // the counts are those of one case.
        player = {};
        session->loadSessionFromTree (c.tree);

        EXPECT_EQ (player.stopped, c.loads ? 1 : 0);
        EXPECT_EQ (player.compactViews.size(), c.loads ? 1u : 0u);
        EXPECT_EQ (session->getKey(), c.loads ? 4 : 9);
    }

    // The notes were last reset before the final case, so this is the tempo of the accepted tree
    // alone.
    EXPECT_EQ (player.userTempos, (std::vector<double>{111.0}));
    session->setAudioPlayer (nullptr);
}
