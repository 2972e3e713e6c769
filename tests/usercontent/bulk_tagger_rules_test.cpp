// Tag rule texts: how a text becomes a rule list, what a list gives an item, how the rules loader
// builds its two lists from zipped texts and the user's rule folder, and the built-in rule files
// against the stand-in catalogue's system tags.

#include "uc_test_library.h"

#include <foundation/sv_utilities.h>
#include <search/z_search.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_bulk_tagger_rules.h>

#include <algorithm>
#include <map>

namespace
{
using uctest::StandInSystemTags;

// Puts a hand-written list of names into the order used for comparing, so the tables below can
// list tags in whatever order reads best.
juce::StringArray sortedNames (juce::StringArray names)
{
    // The false makes the sort case-sensitive, so capitals come before small letters: {"wav",
    // "Zither"} becomes {"Zither", "wav"}. The expected list has to be in the same order as the
    // one namesOf gives, or equal sets would compare as different.
    names.sort (false);
    return names;
}

/** A zip archive in memory holding the named texts, in the order given. */
juce::MemoryBlock zipOfTexts (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    // The builder owns the streams handed to it and reads them only when the archive is written.
    juce::ZipFile::Builder builder;

    // Each stream takes its own copy of the text (the true), so it does not depend on the caller's
    // string until writeToStream reads it. Entries whose names differ only in case are both
    // stored, which the loader test below relies on.
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9,
                          name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    // The second argument is an optional progress value, which nothing here needs.
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Keeps the list's own order and any repeats, so comparing the result checks the order of parsing
// as well as which rules were accepted.
juce::StringArray searchTextsOf (const BulkTaggerRuleList& list)
{
    juce::StringArray texts;

    for (const auto& rule : list.getRules())
        texts.add (rule.searchText);

    return texts;
}

/** The lines of a rule file that hold a rule: what is left after comments and trailing blanks. */
int countRuleLines (const juce::String& text)
{
    // Counts without using the parser, so the number can be held against the size of a parsed
    // list. "kick,Kick // all kicks" counts as one, while "// drums" and a line of blanks count as
    // none. The cut is made at the first "//" even inside quotes.
    int count = 0;

    for (auto line : juce::StringArray::fromLines (text))
        if (line.upToFirstOccurrenceOf ("//", false, false).trimEnd().isNotEmpty())
            ++count;

    return count;
}

// Finds the rule text in the repository's assets, not in the archives the loader reads, which lets
// the tests compare the two.
juce::File builtInRuleFile (const juce::String& folder, const juce::String& name)
{
    return svtest::getRepositoryAssetsFolder().getChildFile ("rules").getChildFile (folder).getChildFile (
        name);
}

//==============================================================================
TEST (BulkTaggerRuleList, ParsesRuleTextsAsWritten)
{
    StandInSystemTags tags;

    // What one accepted rule must hold. Tags are given by name in the order the text lists them,
    // and a tempo of 0.0 stands for a rule without a valid bpm field.
    struct ExpectedRule
    {
        juce::String searchText;
        juce::StringArray tags;
        double tempo;
    };

    // One text and its outcome. An empty error means the whole text was accepted. The rules are
    // checked in either case, because a text that fails still leaves the rules accepted before the
    // faulty line in the list.
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String error;
        std::vector<ExpectedRule> rules;
    };

    // The id is taken from the catalogue at run time and written in upper case in one of the
    // texts, to show that the case of an id does not matter.
    const auto kickId = tags.uuidOf ("Kick").toDashedString();
    const auto unknownId = juce::String ("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3");
    // Built from its code point, as the character would be invisible in a literal.
    const juce::String bom = juce::String::charToString ((juce::juce_wchar)0xfeff);

    const Case cases[] = {
        {"one word and a comment is a short line",
         "kick // all kicks",
         "Error on line 1. All lines must have a search string and at least one tag.  Stopping bulk tag.  "
         "No changes were made. Line contained:kick",
         {}},
        {"the line number counts the rules accepted, and earlier rules stay",
         "// drums\n\nsnare,Snare\n   \nkick\nclap,Clap",
         "Error on line 2. All lines must have a search string and at least one tag.  Stopping bulk tag.  "
         "No changes were made. Line contained:kick",
         {{"snare", {"Snare"}, 0.0}}},
        {"a comma inside quotes does not separate, and the quotes stay",
         "\"kick, snare\",Kick",
         {},
         {{"\"kick, snare\"", {"Kick"}, 0.0}}},
        {"names, ids in either case and trailing blanks",
         "kick," + kickId.toUpperCase() + ",Percussion   \t\nsnare AND NOT clap,Snare",
         {},
         {{"kick", {"Kick", "Percussion"}, 0.0}, {"snare AND NOT clap", {"Snare"}, 0.0}}},
        {"tempo 10 is the lowest valid", "kick,Kick,bpm:10", {}, {{"kick", {"Kick"}, 10.0}}},
        {"tempo 999.9 is valid", "kick,bpm:999.9,Kick", {}, {{"kick", {"Kick"}, 999.9}}},
        {"a later tempo overrides an earlier one", "kick,bpm:90,bpm:120", {}, {{"kick", {}, 120.0}}},
        {"tempo 9.99 is invalid",
         "snare,Snare\nkick,Kick,bpm:9.99",
         "bpm bpm:9.99 invalid. Stopping bulk tag. No changes were made.",
         {{"snare", {"Snare"}, 0.0}}},
        {"tempo 1000 is invalid",
         "kick,bpm:1000",
         "bpm bpm:1000 invalid. Stopping bulk tag. No changes were made.",
         {}},
        {"a tempo that is no number is invalid",
         "kick,bpm:fast",
         "bpm bpm:fast invalid. Stopping bulk tag. No changes were made.",
         {}},
        {"a tempo with trailing text is invalid",
         "kick,bpm:120x",
         "bpm bpm:120x invalid. Stopping bulk tag. No changes were made.",
         {}},
        {"a tempo field with a leading blank is a tag name",
         "kick,Kick, bpm:120",
         "Tag  bpm:120 not found. Stopping bulk tag. No changes were made.",
         {}},
        {"the tempo prefix is case-sensitive",
         "kick,BPM:120",
         "Tag BPM:120 not found. Stopping bulk tag. No changes were made.",
         {}},
        {"an unknown tag id is only a warning", "kick," + unknownId + ",Kick", {}, {{"kick", {"Kick"}, 0.0}}},
        {"tag names are case-sensitive",
         "kick,kick",
         "Tag kick not found. Stopping bulk tag. No changes were made.",
         {}},
        {"an unknown tag name is an error",
         "kick,Kik",
         "Tag Kik not found. Stopping bulk tag. No changes were made.",
         {}},
        {"without a database, lines with tag: are dropped",
         "tag:Kick,Snare\nsnare,Snare",
         {},
         {{"snare", {"Snare"}, 0.0}}},
        {"a byte-order mark is skipped", bom + "kick,Kick", {}, {{"kick", {"Kick"}, 0.0}}},
        {"an unbalanced search is invalid", "(kick,Kick", "invalid search string on 0.", {}},
        {"the invalid search counts the rules before it",
         "snare,Snare\nkick OR (clap,Clap",
         "invalid search string on 1.",
         {{"snare", {"Snare"}, 0.0}}},
        {"an invalid regular expression is an invalid search",
         "\"regex:([a-z\",Kick",
         "invalid search string on 0.",
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new list for each case, since parse appends to what a list already holds.
        BulkTaggerRuleList list;
        // The null database is what makes the "tag:" line in the table disappear without an error.
        EXPECT_EQ (list.parse (c.text, tags.get(), nullptr), c.error);

        // The loop below indexes both lists by the expected size, so a different size must stop
        // here. It ends the whole test, not just this case.
        ASSERT_EQ (list.size(), (int)c.rules.size());

        for (size_t i = 0; i < c.rules.size(); ++i)
        {
            const auto& rule = list.getRules()[i];
            EXPECT_EQ (rule.searchText, c.rules[i].searchText);
            // Compared exactly: the parsed number must be the same double as the literal, also for
            // 999.9.
            EXPECT_EQ (rule.tempo, c.rules[i].tempo);
            // Stops before the next line would follow a null pointer. An accepted rule must carry
            // a search that is already parsed, with a root to evaluate.
            ASSERT_NE (rule.expression, nullptr);
            EXPECT_NE (rule.expression->getRoot(), nullptr);

            // In the order written.
            juce::StringArray names;

            // The rule holds ids, so each is turned back into a name through the catalogue. The
            // names are left unsorted on purpose: "Kick,Percussion" must not come back the other
            // way round.
            for (const auto& tag : rule.tags)
                names.add (tags.get().getTag (tag).name);

            EXPECT_EQ (names, c.rules[i].tags);
        }
    }
}

// The counterpart of the "tag:" case in the table above: the same text gives one rule without a
// database and two with one. It also shows that a list can be filled from several texts, which is
// how a loader puts many files into one list.
TEST (BulkTaggerRuleList, TagTermsNeedADatabaseAndTextsAppend)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;

    BulkTaggerRuleList list;
    // A null string equals an empty one, so this expects no error.
    EXPECT_EQ (list.parse ("tag:Kick,Snare\nsnare,Snare", tags.get(), &library.database), juce::String());
    EXPECT_EQ (searchTextsOf (list), juce::StringArray ({"tag:Kick", "snare"}));

    // A second text appends, and its line numbers start again.
    EXPECT_EQ (
        list.parse ("clap,Clap\nkick", tags.get(), &library.database),
        "Error on line 2. All lines must have a search string and at least one tag.  Stopping bulk tag.  "
        "No changes were made. Line contained:kick");
    EXPECT_EQ (searchTextsOf (list), juce::StringArray ({"tag:Kick", "snare", "clap"}));
}

//==============================================================================
TEST (BulkTaggerRules, MatchingRulesGiveTheUnionOfTagsAndTheLastTempo)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");

    BulkTaggerRuleList list;
    // The order of the lines matters for the tempo only. The regular expression needs "_Am"
    // directly followed by a dot, so it fits "Pad_Am.aif" but would not fit a name that goes on
    // after "Am" with another letter.
    ASSERT_EQ (list.parse ("kick,Kick,Percussion,bpm:120\n"
                           "loop,Loop,Kick,bpm:90\n"
                           "extension:wav,bpm:100\n"
                           "\"regex:.*_Am[.].*\",A,Minor\n",
                           tags.get(), nullptr),
               juce::String());
    BulkTaggerRules tagger (list);

    // The tags are listed in the sorted order namesOf returns, not in rule order. A tempo of 0.0
    // means that no matching rule set one.
    struct Case
    {
        const char* fileName;
        juce::StringArray tags;
        double tempo;
    };

    // "Kick Loop.wav" matches the first three rules. The tags add up to Kick, Percussion and Loop,
    // with Kick counted once though two rules give it, while the tempo goes from 120 to 90 to 100
    // and the last one stays. As "Kick Loop.aif" the third rule does not match and 90 remains.
    const Case cases[] = {
        {"Kick Loop.aif", {"Kick", "Loop", "Percussion"}, 90.0},
        {"Kick Loop.wav", {"Kick", "Loop", "Percussion"}, 100.0},
        {"Kick.aif", {"Kick", "Percussion"}, 120.0},
        {"Pad.wav", {}, 100.0}, // a rule without tags still sets the tempo
        {"Pad_Am.aif", {"A", "Minor"}, 0.0},
        {"Snare.aif", {}, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // The file is added to the library first, because rules are matched against a library item
        // and not against a bare name.
        const auto result = tagger.match (library.item (library.addFile (folder, c.fileName)));
        EXPECT_EQ (tags.namesOf (result.tags), c.tags);
        EXPECT_EQ (result.tempo, c.tempo);
    }
}

//==============================================================================
/** Keeps the user's rule folder empty around each test, so that other tests (the manager's
    start-up loads the rules) never see files left behind.
*/
class UcRulesLoaderTest : public ::testing::Test
{
protected:
    // Also cleared before the test, as a run that was broken off may have left files behind
    // without reaching TearDown.
    void SetUp() override { UcRulesLoader::getUserRulesFolder().deleteRecursively(); }
    void TearDown() override { UcRulesLoader::getUserRulesFolder().deleteRecursively(); }

    // Writes one rule file, creating the sub-folders named in the path and replacing a file of the
    // same name. A failed ASSERT leaves only this helper, not the test that called it, so the test
    // would go on without the file.
    void writeUserRules (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = UcRulesLoader::getUserRulesFolder().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    StandInSystemTags tags;
};

TEST_F (UcRulesLoaderTest, ZippedTextsAreKeyedByLowerCasedNameAndParsedInThatOrder)
{
    // The names are out of order and in mixed case, to show that the order comes from the
    // lower-cased names and not from the archive. "C.txt" and "c.txt" fall on the same key, and
    // "notes.md" is left out for its extension.
    const auto zip = zipOfTexts ({{"b rules.txt", "snare,Snare"},
                                  {"A Rules.TXT", "kick,Kick"},
                                  {"notes.md", "clap,Clap"},
                                  {"c.txt", "hat,Hi-Hat"},
                                  {"C.txt", "tom,Tom"}});

    const auto texts = UcRulesLoader::readZippedRuleTexts (zip.getData(), zip.getSize());
    std::vector<juce::String> keys;

    for (const auto& entry : texts)
        keys.push_back (entry.first);

    // The map is ordered by key, so walking through it gives the order in which the texts are
    // parsed.
    EXPECT_EQ (keys, (std::vector<juce::String>{"a rules.txt", "b rules.txt", "c.txt"}));
    EXPECT_EQ (texts.at ("c.txt"), "tom,Tom"); // the later entry of the same name wins

    UcRulesLoader loader (tags.get());
    BulkTaggerRuleList list;
    loader.loadRules (zip.getData(), zip.getSize(), list, false);
    // One rule for each remaining text, in key order: "A Rules.TXT", "b rules.txt", then "C.txt".
    // "hat" is missing because its text was replaced before anything was parsed.
    EXPECT_EQ (searchTextsOf (list), juce::StringArray ({"kick", "snare", "tom"}));

    // No data and data that is not an archive both give an empty map instead of an error, so a
    // caller need not check first.
    EXPECT_TRUE (UcRulesLoader::readZippedRuleTexts (nullptr, 0).empty());
    const char notAZip[] = "plain text";
    EXPECT_TRUE (UcRulesLoader::readZippedRuleTexts (notAZip, sizeof (notAZip)).empty());
}

TEST_F (UcRulesLoaderTest, AFaultyTextStopsAloneAndIsReportedAsAnError)
{
    svtest::RecordingNotify notices; // errors are shown to the user: keep them inside this test
    uctest::UsageLogCapture usageLog;
    // The second line of "1.txt" names an unknown tag. "kick" before it stays, "clap" after it is
    // never reached, and "2.txt" is parsed as if nothing had happened.
    const auto zip = zipOfTexts ({{"1.txt", "kick,Kick\nsnare,Snaer\nclap,Clap"}, {"2.txt", "tom,Tom"}});

    UcRulesLoader loader (tags.get());
    BulkTaggerRuleList list;
    loader.loadRules (zip.getData(), zip.getSize(), list, false);
    EXPECT_EQ (searchTextsOf (list), juce::StringArray ({"kick", "tom"}));

    // The loader adds "processing" and the entry's name to the parser's message, which is how the
    // log tells which text was at fault.
    const auto errors = usageLog.finishAndFind (
        "Tag Snaer not found. Stopping bulk tag. No changes were made. processing 1.txt");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains ("criticality=ERROR")) << errors[0];

    // The notice is expected only after the waiting messages have been delivered, so this has to
    // come before the count.
    svtest::deliverPendingMessages();
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_TRUE (notices.shown[0].message.contains ("Tag Snaer not found")) << notices.shown[0].message;
}

TEST_F (UcRulesLoaderTest, UserFilesJoinOrReplaceTheInstrumentRulesOnly)
{
    // Taken while the user's folder does not exist, these lists are the baseline for the
    // comparisons that follow.
    UcRulesLoader builtInOnly (tags.get());
    builtInOnly.loadBuiltInRules(); // no rules folder at all
    const auto builtInKeys = searchTextsOf (builtInOnly.getKeyRules());
    const auto builtInInstruments = searchTextsOf (builtInOnly.getInstrumentRules());
    // Two empty lists would compare as equal further down, so the baseline must hold something.
    ASSERT_FALSE (builtInKeys.isEmpty());
    ASSERT_FALSE (builtInInstruments.isEmpty());

    // An empty rules folder, or one without texts, changes nothing either.
    writeUserRules ("readme.md", "user kick,Kick");
    // A fresh loader for each state of the folder, so that no rules from an earlier load are mixed
    // in.
    UcRulesLoader withEmptyFolder (tags.get());
    withEmptyFolder.loadBuiltInRules();
    EXPECT_EQ (searchTextsOf (withEmptyFolder.getInstrumentRules()), builtInInstruments);

    // Differs from the built-in instrument file only in case: replaces it.
    writeUserRules ("3. Inst_Main_UUIDs.txt", "user kick,Kick");
    // Named like the key file: joins list two; list one keeps the built-in keys.
    writeUserRules ("4. KEY_Main_UUIDs.txt", "user key,A,Minor");
    // Found in sub-folders too, and parsed after the built-in files by its name.
    writeUserRules ("more/deeper/my drums.txt", "user tom,Tom");

    UcRulesLoader loader (tags.get());
    loader.loadBuiltInRules();
    // Unchanged, although a user file bears the name of the key file: user texts never reach this
    // list.
    EXPECT_EQ (searchTextsOf (loader.getKeyRules()), builtInKeys);

    const auto instruments = searchTextsOf (loader.getInstrumentRules());
    // Counted from the files, so adding or removing a built-in rule does not break the sizes and
    // positions expected below.
    const auto formatRules =
        countRuleLines (builtInRuleFile ("instruments", "6. FORMAT_Main_UUIDs.txt").loadFileAsString());
    const auto userInstrumentRules =
        countRuleLines (builtInRuleFile ("instruments", "7. INST_User_UUIDs.txt").loadFileAsString());

    // 3. (user) < 4. (user) < 6. < 7. < my drums
    ASSERT_EQ (instruments.size(), 2 + formatRules + userInstrumentRules + 1);
    EXPECT_EQ (instruments[0], "user kick");
    EXPECT_EQ (instruments[1], "user key");
    // The first format rule follows the two user rules directly. In the baseline the format and
    // user instrument rules form the tail, so its place there is counted from the end: with 20
    // rules, 5 of them format and 3 user instrument rules, it would be index 12.
    EXPECT_EQ (instruments[2],
               builtInInstruments[builtInInstruments.size() - formatRules - userInstrumentRules]);
    EXPECT_EQ (instruments[instruments.size() - 1], "user tom");
    // Whole entries are compared, so "user kick" does not count as "kick".
    EXPECT_FALSE (instruments.contains ("kick")); // the built-in instrument file's first rule
}

//==============================================================================
TEST (BuiltInTagRules, EveryRuleParsesAndNamesAKnownTag)
{
    StandInSystemTags tags;
    const std::pair<const char*, const char*> files[] = {{"key", "4. KEY_Main_UUIDs.txt"},
                                                         {"instruments", "3. INST_Main_UUIDs.txt"},
                                                         {"instruments", "6. FORMAT_Main_UUIDs.txt"},
                                                         {"instruments", "7. INST_User_UUIDs.txt"}};

    // Totals for each of the two lists, kept across the files and compared at the end with what
    // the loader holds.
    int keyRules = 0, instrumentRules = 0;

    for (const auto& [folder, name] : files)
    {
        SCOPED_TRACE (name);
        const auto file = builtInRuleFile (folder, name);
        // A missing file would read as an empty text with no rules, and the comparisons below
        // would then pass with nothing checked.
        ASSERT_TRUE (file.existsAsFile());
        const auto text = file.loadFileAsString();

        BulkTaggerRuleList list;
        EXPECT_EQ (list.parse (text, tags.get(), nullptr), juce::String());
        // Catches lines lost without an error too: with no database a "tag:" line would be
        // dropped, yet it is still counted here.
        EXPECT_EQ (list.size(), countRuleLines (text));
        (juce::String (folder) == "key" ? keyRules : instrumentRules) += list.size();

        // Every rule has tags, and every tag id written is one of the catalogue's (an unknown one
        // would be dropped with a warning only).
        int idsWritten = 0, idsKept = 0;

        // Splits at commas outside quotes, as the parser does, so a comma within a quoted search
        // does not start a new field. Fields that are not ids, such as the search text, are passed
        // over.
        for (auto line : juce::StringArray::fromLines (text))
            for (const auto& field :
                 juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("//", false, false), ",", "\""))
                if (isUuidText (field.trim()))
                {
                    ++idsWritten;
                    EXPECT_TRUE (tags.get().containsTag (juce::Uuid (field.trim()))) << field;
                }

        for (const auto& rule : list.getRules())
        {
            EXPECT_FALSE (rule.tags.empty()) << rule.searchText;
            // Summed over the whole file. A tag given by its name would be kept without being
            // counted as a written id, so the equality below also holds the built-in files to ids
            // alone.
            idsKept += (int)rule.tags.size();
        }

        EXPECT_EQ (idsKept, idsWritten);
    }

    // The embedded archives hold the same texts.
    UcRulesLoader::getUserRulesFolder().deleteRecursively();
    // Created after the user's folder was deleted, since a user file would change the instrument
    // total.
    UcRulesLoader loader (tags.get());
    loader.loadBuiltInRules();
    EXPECT_EQ (loader.getKeyRules().size(), keyRules);
    EXPECT_EQ (loader.getInstrumentRules().size(), instrumentRules);
}

// Runs both built-in lists over typical sample names, as a guard against a changed rule that
// catches too much or too little.
TEST (BuiltInTagRules, FileNamesGetTheirKeyInstrumentAndFormatTags)
{
    StandInSystemTags tags;
    // This test does not use the fixture that clears the folder, so it does so itself before the
    // rules are loaded.
    UcRulesLoader::getUserRulesFolder().deleteRecursively();
    UcRulesLoader loader (tags.get());
    loader.loadBuiltInRules();

    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    BulkTaggerRules keys (loader.getKeyRules());
    BulkTaggerRules instruments (loader.getInstrumentRules());

    // What each of the two lists must give, in any order, as both are sorted before comparing.
    // Every tag has to be named: an extra one fails the case just as a missing one does.
    struct Case
    {
        const char* fileName;
        juce::StringArray keyTags, otherTags;
    };

    // Many cases are about what must not match: "Amen" holds no A minor, "Harp" no Arp, and "Bass
    // Drum" is a Kick and not a Bass. Some keys are filed under another name for the same note:
    // "Dbm" gives C# and "Gb" gives F#, while "Eb" and "Bb" stay as written. "Bass_C#_120" names a
    // note without a mode, so it gets neither Major nor Minor.
    const Case cases[] = {
        // Keys
        {"Kit_128_Am.wav", {"A", "Minor"}, {"wav"}},
        {"Pad F#m 90.wav", {"F#", "Minor"}, {"Pad", "wav"}},
        {"Amen Break.wav", {}, {"wav"}},
        {"Drum.wav", {}, {"wav"}},
        {"Chords_Amaj7.wav", {"A", "Major"}, {"wav"}},
        {"Strings A_min.aif", {"A", "Minor"}, {"AIFF", "Strings"}},
        {"Choir Amin 70.wav", {"A", "Minor"}, {"Vocals", "wav"}},
        {"Keys A minor.aiff", {"A", "Minor"}, {"AIFF", "Keys"}},
        {"Ebmaj Stab.wav", {"Eb", "Major"}, {"Synth", "wav"}},
        {"Dbm Lead.rex", {"C#", "Minor"}, {"Lead", "REX"}},
        {"Gb Major Arp.rx2", {"F#", "Major"}, {"Arp", "REX2"}},
        {"Bass_C#_120.wav", {"C#"}, {"Bass", "wav"}},
        {"D#m Pluck.wav", {"D#", "Minor"}, {"Pluck", "wav"}},
        {"G#-Minor Organ.wav", {"G#", "Minor"}, {"Organ", "wav"}},
        {"A#maj Brass.wav", {"A#", "Major"}, {"Brass", "wav"}},
        {"Emotional Cm.wav", {"C", "Minor"}, {"wav"}},
        {"Bbm 140 BPM.wav", {"Bb", "Minor"}, {"wav"}},
        // Instruments
        {"Kick_01.wav", {}, {"Kick", "wav"}},
        {"BD 909.wav", {}, {"Kick", "wav"}},
        {"Bass Drum 02.wav", {}, {"Kick", "wav"}},
        {"Closed Hat 3.wav", {}, {"Closed Hat", "Hi-Hat", "wav"}},
        {"OH_Long.wav", {}, {"Open Hat", "wav"}},
        {"Custom Perc.wav", {}, {"Percussion", "wav"}},
        {"Floor Tom.wav", {}, {"Tom", "wav"}},
        {"Harp Melody.wav", {}, {"wav"}},
        {"Synth Bass C minor.wav", {"C", "Minor"}, {"Bass", "Synth Bass", "wav"}},
        {"808 Bass.wav", {}, {"Bass", "Synth Bass", "wav"}},
        {"Electric Piano Am7.wav", {"A", "Minor"}, {"Electric Piano", "wav"}},
        {"Grand Piano.wav", {}, {"Piano", "wav"}},
        {"Rhodes Chords.wav", {}, {"Electric Piano", "wav"}},
        {"Lead Vocal Chop.wav", {}, {"Vocal Chops", "Vocals", "wav"}},
        {"Female Vocals.wav", {}, {"Female Vocals", "Vocals", "wav"}},
        {"Male Vox.wav", {}, {"Male Vocals", "Vocals", "wav"}},
        {"Fuzz Gtr.wav", {}, {"Distorted Guitar", "Guitar", "wav"}},
        {"Fuzz Synth.wav", {}, {"Synth", "wav"}},
        {"Riser FX.wav", {}, {"FX", "Riser", "wav"}},
        {"Guzheng Phrase.wav", {}, {"wav", "Zither"}},
        // Formats
        {"song.mp3", {}, {}},
        {"Loud.WAV", {}, {"wav"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto item = library.item (library.addFile (folder, c.fileName));
        // Each list is matched separately, so a key tag given by an instrument rule would show up
        // as a failure in the next line.
        EXPECT_EQ (tags.namesOf (keys.match (item).tags), sortedNames (c.keyTags));
        EXPECT_EQ (tags.namesOf (instruments.match (item).tags), sortedNames (c.otherTags));
    }
}
} // namespace
