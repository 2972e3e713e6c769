// The key vocabulary and the table of key and scale tags the catalogue keeps.

#include "tag_test_helpers.h"

#include <svsdk/sv_key_tag_table.h>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace svtagtest;

TEST (KeyVocabulary, NamesAndDisplayNamesOfTheTwelveKeys)
{
    // The index is the key number, counted in semitones from C = 0. A key with two names shows
    // both, and which comes first differs: C# before Db, but Eb before D#.
    const char* const display[] = {"C",       "C# | Db", "D",       "Eb | D#", "E",       "F",
                                   "F# | Gb", "G",       "Ab | G#", "A",       "Bb | A#", "B"};

    for (int key = 0; key < 12; ++key)
    {
        EXPECT_EQ (svsdk::keyDisplayName (key), display[key]) << key;
        EXPECT_EQ (svsdk::keyFromName (svsdk::keyName (key)), key) << "sharp names read back";
        EXPECT_EQ (svsdk::keyName (key + 12), svsdk::keyName (key)) << "keys wrap round";
    }

    EXPECT_EQ (svsdk::keyName (-1), "");
    EXPECT_EQ (svsdk::keyDisplayName (-1), "");
    // In C++ -13 % 12 is -1, so wrapping alone would still leave a negative index; the sign has to
    // be checked as well.
    EXPECT_EQ (svsdk::keyName (-13), "") << "no negative value indexes the table";
}

TEST (KeyVocabulary, ReadingKeyAndScaleNames)
{
    struct Case
    {
        const char* name;
        int key;
    };

    // Flats and sharps that cross the octave wrap round: Cb is 11 and B# is 0. The match is exact,
    // so a small first letter or a trailing blank gives -1.
    for (auto c : {Case{"Cb", 11}, Case{"B#", 0}, Case{"Db", 1}, Case{"E#", 5}, Case{"Fb", 4}, Case{"Bb", 10},
                   Case{"A#", 10}, Case{"db", -1}, Case{"", -1}, Case{"H", -1}, Case{"C ", -1}})
        EXPECT_EQ (svsdk::keyFromName (c.name), c.key) << c.name;

    EXPECT_EQ (svsdk::scaleFromName ("Major"), 0);
    EXPECT_EQ (svsdk::scaleFromName ("Minor"), 1);
    // Scale names are case-sensitive too. Text that names neither scale gives 2, which is written
    // as "-", while a number beyond 2 has an empty name.
    EXPECT_EQ (svsdk::scaleFromName ("minor"), 2);
    EXPECT_EQ (svsdk::scaleName (0), "Major");
    EXPECT_EQ (svsdk::scaleName (1), "Minor");
    EXPECT_EQ (svsdk::scaleName (2), "-");
    EXPECT_EQ (svsdk::scaleName (3), "");
}

TEST (KeyVocabulary, NotesDistancesAndRelativeKeys)
{
    // The key is the note's remainder by 12: 61 = 5 * 12 + 1 gives 1, and 127 = 10 * 12 + 7 gives
    // 7. Notes outside 0 to 127 have no key.
    EXPECT_EQ (svsdk::keyFromMidiNote (61), 1);
    EXPECT_EQ (svsdk::keyFromMidiNote (0), 0);
    EXPECT_EQ (svsdk::keyFromMidiNote (127), 7);
    EXPECT_EQ (svsdk::keyFromMidiNote (128), -1);
    EXPECT_EQ (svsdk::keyFromMidiNote (-1), -1);
    // No key gives 60, the start of the octave the keys are placed in; key 9 gives 60 + 9 = 69.
    EXPECT_EQ (svsdk::keyToMidiNote (-1), 60);
    EXPECT_EQ (svsdk::keyToMidiNote (9), 69);

    struct Distance
    {
        int from, to, steps;
    };

    // The distance is the shorter way round, with its sign. From 0 to 7 is 7 up or 5 down, so -5;
    // from 11 to 0 is 1 up. Six semitones are counted downwards, as -6. If either key is -1 the
    // distance is 0.
    for (auto d : {Distance{0, 7, -5}, Distance{0, 5, 5}, Distance{0, 6, -6}, Distance{-1, 3, 0},
                   Distance{3, -1, 0}, Distance{11, 0, 1}, Distance{0, 11, -1}, Distance{4, 4, 0}})
        EXPECT_EQ (svsdk::keyDistance (d.from, d.to), d.steps) << d.from << " to " << d.to;

    // A minor key's relative major lies 3 semitones up, 9 + 3 = 12, which wraps to 0. The way back
    // is 0 + 9 = 9.
    EXPECT_EQ (svsdk::relativeMajorKey (9), 0);
    EXPECT_EQ (svsdk::relativeMinorKey (0), 9);
    EXPECT_EQ (svsdk::relativeMajorKey (-1), -1) << "no key has no relative key";
    EXPECT_EQ (svsdk::relativeMinorKey (-1), -1);

    struct Conversion
    {
        int target, key, scale, result;
    };

    // The order is target scale, key, present scale, result. The key moves only between major (0)
    // and minor (1): C major to minor gives 9, and A minor to major gives 0. With equal scales, an
    // unknown present scale (2) or no key, it stays as it is.
    for (auto c :
         {Conversion{1, 0, 0, 9}, Conversion{0, 9, 1, 0}, Conversion{1, 9, 1, 9}, Conversion{0, 4, 0, 4},
          Conversion{0, 4, 2, 4}, Conversion{1, 4, 2, 4}, Conversion{1, -1, 0, -1}})
        EXPECT_EQ (svsdk::convertKeyToScale (c.target, c.key, c.scale), c.result)
            << c.target << " " << c.key << " " << c.scale;
}

//==============================================================================
TEST (KeyTagTable, TheSharpNameIsTheKeysTagWhateverTheCatalogueOrder)
{
    ScriptedTagApi refusingApi;
    svsdk::TagManager catalogue (refusingApi, juce::File(), nullptr, quickTiming());
    ASSERT_TRUE (finishDownload (catalogue));
    catalogue.addTag (makeTag (SpecialUuids::keyCategory, SpecialUuids::tagTreeSystemLocation, "KEY"), false);

    // Flats added first, sharps after, for every key that has both names: an order that follows
    // the catalogue's would give some flats.
    std::map<int, juce::Uuid> sharps;

    for (const auto& [key, flat, sharp] : std::vector<std::tuple<int, const char*, const char*>> {
             {1, "Db", "C#"}, {3, "Eb", "D#"}, {6, "Gb", "F#"}, {8, "Ab", "G#"}, {10, "Bb", "A#"}})
    {
        catalogue.addTag (makeTag (juce::Uuid(), SpecialUuids::keyCategory, flat), false);
        // A default-made juce::Uuid is random, not null, so each sharp tag can be recognised
        // later.
        sharps[key] = juce::Uuid();
        catalogue.addTag (makeTag (sharps[key], SpecialUuids::keyCategory, sharp), true);
    }

    // The table follows the catalogue's updates, which arrive as messages, so they must be
    // delivered before the lookups below.
    svtest::deliverPendingMessages();

    for (const auto& [key, sharp] : sharps)
        EXPECT_EQ (catalogue.getKeyTag (key), sharp) << svsdk::keyName (key);
}

TEST (KeyTagTable, KeyTagsMapToKeysAndBack)
{
    ScriptedTagApi refusingApi;
    svsdk::TagManager catalogue (refusingApi, juce::File(), nullptr, quickTiming());
    ASSERT_TRUE (finishDownload (catalogue));

    const auto keyRoot = SpecialUuids::keyCategory;
    const juce::Uuid fSharp, gFlat, a, major, elsewhere;
    catalogue.addTag (makeTag (keyRoot, SpecialUuids::tagTreeSystemLocation, "KEY"), false);
    catalogue.addTag (makeTag (fSharp, keyRoot, "F#"), false);
    catalogue.addTag (makeTag (gFlat, keyRoot, "Gb"), false);
    catalogue.addTag (makeTag (a, keyRoot, "A"), false);
    catalogue.addTag (makeTag (SpecialUuids::majorKey, keyRoot, "Major"), false);
    // Named like a key but placed under the root. It must not count as a key tag, and it leaves
    // key 0 without one for the check further down.
    catalogue.addTag (makeTag (elsewhere, SpecialUuids::tagTreeRoot, "C"), false);

    EXPECT_EQ (catalogue.getKeyOfTag (a), -1) << "nothing is known before the first update";

    // Updates rebuild the table; several of them must not add entries twice.
    for (int i = 0; i < 3; ++i)
    {
        // Adds a tag the catalogue already holds, so the tags stay the same while the table is
        // updated again.
        catalogue.addTag (catalogue.getTag (a), true);
        svtest::deliverPendingMessages();
    }

    EXPECT_EQ (catalogue.getKeyTagTable().getKeyTags().size(), 4u) << "the children of KEY, Major included";
    EXPECT_EQ (catalogue.getKeyOfTag (fSharp), 6);
    EXPECT_EQ (catalogue.getKeyOfTag (gFlat), 6);
    EXPECT_EQ (catalogue.getKeyOfTag (a), 9);
    // Major is a child of KEY and so in the table, but its name is no key.
    EXPECT_EQ (catalogue.getKeyOfTag (SpecialUuids::majorKey), -1);
    EXPECT_EQ (catalogue.getKeyOfTag (elsewhere), -1) << "only children of KEY are key tags";
    // The tag that is no key tag is passed over; then a gives 9 before fSharp could give 6.
    EXPECT_EQ (catalogue.getKeyOfTags ({elsewhere, a, fSharp}), 9) << "the first key tag given decides";
    EXPECT_EQ (catalogue.getKeyOfTags ({elsewhere}), -1);

    // Of two tags for one key, the sharp name (which the key analysis writes) is the key's tag,
    // wherever the catalogue holds it.
    EXPECT_EQ (catalogue.getKeyTag (6), fSharp);
    EXPECT_EQ (catalogue.getKeyTag (9), a);

    const auto none = catalogue.getKeyTag (0);
    // The result is never null here, so isNull cannot tell whether the key has a tag; containsTag
    // can.
    EXPECT_FALSE (none.isNull());
    EXPECT_FALSE (catalogue.containsTag (none)) << "a key without a tag gets a uuid that names no tag";

    // The scale tags need not be in the catalogue to be known.
    EXPECT_EQ (catalogue.getScaleOfTags ({elsewhere, SpecialUuids::minorKey}), 1);
    EXPECT_EQ (catalogue.getScaleOfTags ({SpecialUuids::majorKey, SpecialUuids::minorKey}), 0);
    // 2 stands for no scale, as in scaleFromName.
    EXPECT_EQ (catalogue.getScaleOfTags ({elsewhere, a}), 2);
    EXPECT_EQ (catalogue.getScaleOfTag (SpecialUuids::minorKey), 1);
    EXPECT_EQ (catalogue.getScaleOfTag (a), 2);
}
