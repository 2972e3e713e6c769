// The reference sound of a similar-sounds search: its distance rules, its saved XML form and the
// parameters a store request sends for it.

#include <common/sv_test_support.h>
#include <svsdk/sv_similarity_search_position.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>

#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using svsdk::prefixSimilarity;
using svsdk::SimilaritySearchPosition;

// The genre and key values differ in their first digits, so a mix-up shows at once in a failure
// message. The two key values also serve as tags in the request tests' catalogue.
const juce::Uuid itemUuid ("3f2a1c00-0000-4000-8000-0000000000aa");
const juce::Uuid house ("30000000-0000-4000-8000-000000000001");
const juce::Uuid techno ("31000000-0000-4000-8000-000000000001");
const juce::Uuid dub ("32000000-0000-4000-8000-000000000001");
const juce::Uuid keyC ("40000000-0000-4000-8000-000000000001");
const juce::Uuid keyD ("41000000-0000-4000-8000-000000000001");

/** A loop that is not a one-shot, in a folder, with no key: the base the distance cases vary. */
SimilaritySearchPosition loop (std::function<void (SimilaritySearchPosition&)> change = {})
{
    // Every case starts from the same values, so two unchanged loops are at distance 0 and a case
    // measures just the fields it changes.
    SimilaritySearchPosition p;
    p.uuid = itemUuid;
    p.fileName = "groove 01";
    p.folderName = "Loops";
    p.tone = 1000.0f;
    p.bpm = 120.0f;
    p.rhythmicDensity = 0.5f;

    // An empty std::function tests false, which makes the default argument mean "no change". The
    // change runs last, so it can override any base value.
    if (change)
        change (p);

    return p;
}

SimilaritySearchPosition oneShot (std::function<void (SimilaritySearchPosition&)> change = {})
{
    // Takes the loop's names, tone and tempo, so a one-shot and a loop differ in kind and envelope
    // alone.
    auto p = loop();
    p.isOneShot = true;
    // Length, attack and decay are set above zero because the distance compares them by ratio, and
    // a ratio needs two positive values.
    p.length = 1.0f;
    p.attackTime = 0.01f;
    p.decayTime = 0.5f;

    if (change)
        change (p);

    return p;
}

/** A position read from a tree with the given properties, the way a saved query holds one. */
SimilaritySearchPosition readFromProperties (const juce::NamedValueSet& properties)
{
    // The odd element name is deliberate: reading has to work from the attributes, whatever the
    // root is called.
    juce::XmlElement xml ("SomeOtherName");

    for (const auto& property : properties)
        xml.setAttribute (property.name, property.value.toString());

    // Goes through text, not the element itself, so values arrive as strings just as they do from
    // a saved query.
    return SimilaritySearchPosition::fromXmlText (xml.toString());
}
} // namespace

//==============================================================================
TEST (PrefixSimilarity, CountsSharedLeadingCharactersAgainstTheLongerName)
{
    // The score is the number of shared leading characters divided by the longer length. "kick 01"
    // and "kick 02" share "kick 0", 6 of 7. An empty name on either side gives a neutral 0.5, even
    // when both are empty, instead of a full match or a division by zero.
    const struct
    {
        const char* a;
        const char* b;
        float expected;
    } cases[] = {
        {"", "kick", 0.5f},      {"kick", "", 0.5f},
        {"", "", 0.5f},          {"kick 01", "kick 02", 6.0f / 7.0f},
        {"kick", "kick", 1.0f},  {"Kick", "kick", 0.0f}, // case counts
        {"ab", "abcd", 0.5f},    {"abcd", "ab", 0.5f},
        {"snare", "kick", 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (prefixSimilarity (c.a, c.b), c.expected) << "'" << c.a << "' and '" << c.b << "'";

    // Characters, not bytes: the accented letter is two bytes in UTF-8 but one character.
    EXPECT_FLOAT_EQ (
        prefixSimilarity (juce::CharPointer_UTF8 ("caf\xc3\xa9 1"), juce::CharPointer_UTF8 ("caf\xc3\xa9 2")),
        5.0f / 6.0f);
    // The two accented letters share their first UTF-8 byte, so a byte count would give 4/5. As
    // characters they differ outright, which leaves 3 of 4.
    EXPECT_FLOAT_EQ (
        prefixSimilarity (juce::CharPointer_UTF8 ("caf\xc3\xa9"), juce::CharPointer_UTF8 ("caf\xc3\xa8")),
        3.0f / 4.0f);
}

//==============================================================================
TEST (SimilarityDistance, EachTermAddsItsShare)
{
    // The logarithm of a ratio of e is 1, so in the cases scaled by e the expected distance is the
    // weight of that term itself.
    const auto e = std::exp (1.0f);

    // The distance is the root of a sum, so a case with one differing field shows the root of that
    // term. A missing folder name puts 0.2 in the sum, and a difference in kind puts 5. "Loop" and
    // "Lo" have similarity 0.5 and give (1 - 0.5) squared, 0.25; file names give 1 - 6/7 = 1/7
    // without squaring. Tempo counts as the difference divided by 30, and tone as a tenth of the
    // logarithm of the ratio.
    const struct
    {
        const char* what;
        SimilaritySearchPosition p, q;
        float expected;
    } cases[] = {
        {"a loop and itself", loop(), loop(), 0.0f},
        {"a one-shot and itself", oneShot(), oneShot(), 0.0f},
        {"one folder name missing", loop(), loop ([] (auto& q) { q.folderName = {}; }), std::sqrt (0.2f)},
        {"both folder names missing", loop ([] (auto& p) { p.folderName = {}; }),
         loop ([] (auto& q) { q.folderName = {}; }), std::sqrt (0.2f)},
        {"unrelated folders", loop(), loop ([] (auto& q) { q.folderName = "Bass"; }), 1.0f},
        {"half the folder name shared", loop ([] (auto& p) { p.folderName = "Loop"; }),
         loop ([] (auto& q) { q.folderName = "Lo"; }), 0.25f},
        {"names one character apart", loop ([] (auto& p) { p.fileName = "kick 01"; }),
         loop ([] (auto& q) { q.fileName = "kick 02"; }), 1.0f / 7.0f},
        {"tone ten times higher", loop(), loop ([] (auto& q) { q.tone = 10000.0f; }),
         0.1f * std::log (10.0f)},
        {"no tone on either side", loop ([] (auto& p) { p.tone = 0.0f; }),
         loop ([] (auto& q) { q.tone = -5.0f; }), 0.0f},
        {"one-shot against a loop", oneShot(), loop(), std::sqrt (5.0f)},
        {"loop against a one-shot", loop(), oneShot(), std::sqrt (5.0f)},
        {"30 bpm apart", loop(), loop ([] (auto& q) { q.bpm = 150.0f; }), 1.0f},
        {"rhythmic density 0.3 apart", loop(), loop ([] (auto& q) { q.rhythmicDensity = 0.2f; }), 0.3f},
        {"bpm ignored for one-shots", oneShot(),
         oneShot (
             [] (auto& q)
             {
                 // Between loops this halved tempo alone would give 60 / 30 = 2. One-shots must
                 // not see it, nor the change in rhythmic density.
                 q.bpm = 60.0f;
                 q.rhythmicDensity = 0.0f;
             }),
         0.0f},
        {"one-shot length e times longer", oneShot(), oneShot ([e] (auto& q) { q.length = e; }), 0.25f},
        {"attack e times longer", oneShot(), oneShot ([e] (auto& q) { q.attackTime = 0.01f * e; }), 0.5f},
        {"decay e times shorter", oneShot(), oneShot ([e] (auto& q) { q.decayTime = 0.5f / e; }), 0.5f},
        {"envelope ignored for loops", loop(),
         loop (
             [] (auto& q)
             {
                 // The base loop sets neither field, so a ratio against these values could not
                 // even be formed. The envelope has to be skipped for loops, not merely weighted
                 // down.
                 q.attackTime = 3.0f;
                 q.length = 9.0f;
             }),
         0.0f},
        {"genres without overlap", loop ([] (auto& p) { p.genres = {house}; }),
         loop (
             [] (auto& q) {
                 // No shared genre adds 3 to the sum, however many genres either side lists.
                 q.genres = {techno, dub};
             }),
         std::sqrt (3.0f)},
        {"genres on one side only", loop ([] (auto& p) { p.genres = {house}; }), loop(), std::sqrt (3.0f)},
        {"half the genres shared",
         loop (
             [] (auto& p) {
                 // One of this side's two genres is found on the other, a share of 0.5. The sum
                 // then gets 0.375, which is 3 times 0.5 cubed, so a partial match costs far less
                 // than half of the full 3.
                 p.genres = {house, techno};
             }),
         loop (
             [] (auto& q) {
                 q.genres = {dub, house};
             }),
         std::sqrt (0.375f)},
        {"same genres in another order",
         loop (
             [] (auto& p) {
                 // Genres are matched by membership, so their position in the list must not
                 // matter.
                 p.genres = {house, techno};
             }),
         loop (
             [] (auto& q) {
                 q.genres = {techno, house};
             }),
         0.0f},
        {"genres ignored for one-shots", oneShot ([] (auto& p) { p.genres = {house}; }), oneShot(), 0.0f},
    };

    // Logarithms and roots in float are not exact, hence the tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR (c.p.distanceTo (c.q), c.expected, 1.0e-5f) << c.what;
}

TEST (SimilarityDistance, KeyDistanceCountsSemitonesAroundTheCircle)
{
    // The distance is k * k / 36, with k the shortest way round the twelve keys in semitones. From
    // 0 to 11 that is 1 step, not 11, giving 1/36; from 0 to 9 it is 3 steps, giving 9/36. The
    // greatest possible value is 36/36 = 1, at 6 steps. Values outside 0 to 11 are wrapped first:
    // -20 + 24 = 4, and 20 - 12 = 8.
    const struct
    {
        int p, q;
        float expected;
    } cases[] = {
        {-1, -1, 0.0f},
        {3, 3, 0.0f},
        {0, 11, 1.0f / 36.0f}, // k = 1: a semitone down across C
        {11, 0, 1.0f / 36.0f}, // k = -1
        {0, 6, 1.0f},          // k = -6: the far side of the circle adds exactly 1
        {6, 0, 1.0f},
        {0, 3, 9.0f / 36.0f}, // k = -3
        {0, 9, 9.0f / 36.0f}, // k = 3
        {-1, 5, 1.0f},        // one side without a key adds 1 under the root
        {5, -1, 1.0f},
        {-20, 3, 1.0f / 36.0f}, // set by hand outside 0..11: still read on the circle (as 4 against 3)
        {20, 8, 0.0f},          // a whole octave apart
    };

    for (const auto& c : cases)
    {
        // The two loops differ in nothing but the key, so the distance is the key term alone.
        const auto p = loop ([&c] (auto& x) { x.note = c.p; });
        const auto q = loop ([&c] (auto& x) { x.note = c.q; });
        EXPECT_NEAR (p.distanceTo (q), c.expected, 1.0e-6f) << c.p << " against " << c.q;
    }

    // Without a key on one side the key term adds 1 to the sum under the root, whatever else differs.
    const auto p = loop (
        [] (auto& x)
        {
            // A missing folder name adds 0.2 and a missing key adds 1, so the distance is the root
            // of 1.2. Adding the two after taking roots would give a larger number.
            x.note = -1;
            x.folderName = {};
        });
    const auto q = loop ([] (auto& x) { x.note = 5; });
    EXPECT_NEAR (p.distanceTo (q), std::sqrt (1.2f), 1.0e-6f);
}

TEST (SimilarityDistance, GenreOverlapCountsThisPositionsGenresSoItIsNotAlwaysSymmetric)
{
    // The house entry is listed twice on purpose. Both entries are found in the other list, so the
    // share is 2 of 2 and the distance 0. The other way round, house is found and techno is not, a
    // share of 1 of 2, which gives the root of 0.375.
    const auto p = loop ([] (auto& x) { x.genres = {house, house}; });
    const auto q = loop ([] (auto& x) { x.genres = {house, techno}; });

    EXPECT_NEAR (p.distanceTo (q), 0.0f, 1.0e-6f);
    EXPECT_NEAR (q.distanceTo (p), std::sqrt (0.375f), 1.0e-6f);
}

TEST (SimilarityDistance, AOneShotAndALoopAreAlwaysAtLeastRootFiveApart)
{
    // The fixed seed gives the same 200 pairs on every run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < 200; ++i)
    {
        auto p = oneShot (
            [&random] (auto& x)
            {
                x.tone = random.nextFloat() * 10000.0f;
                // The upper end of the range is exclusive, so this yields -1 to 11: no key, or one
                // of the twelve keys.
                x.note = random.nextInt ({-1, 12});
                x.genres = {house};
            });

        auto q = loop (
            [&random] (auto& x)
            {
                x.tone = random.nextFloat() * 10000.0f;
                x.note = random.nextInt ({-1, 12});
                x.fileName = "other";
            });

        // The difference in kind alone puts 5 under the root. The remaining terms are never
        // negative, so random tones, keys and names can only move the pair further apart. Both
        // directions are checked because the genre term is not symmetric.
        EXPECT_GE (p.distanceTo (q), std::sqrt (5.0f));
        EXPECT_GE (q.distanceTo (p), std::sqrt (5.0f));
    }
}

//==============================================================================
TEST (SimilarityPositionXml, ARoundTripKeepsEveryField)
{
    auto p = oneShot (
        [] (auto& x)
        {
            // The angle brackets, ampersand and quotes have to be escaped in an attribute and come
            // back unchanged.
            x.fileName = "Kick <hard> & \"bright\" 01.wav";
            x.folderName = "Drum Hits";
            x.length = 0.1f;
            // These values need more digits than a short format keeps, and 1.0e-6 may be written
            // with an exponent. The comparison covers the whole position, so any lost digit fails
            // it.
            x.tone = 1234.5678f;
            x.attackTime = 0.003f;
            x.decayTime = 1.0e-6f;
            x.bpm = 127.5f;
            x.rhythmicDensity = 0.3333333f;
            x.genres = {house, dub};
            x.note = 11;
        });

    EXPECT_EQ (SimilaritySearchPosition::fromXmlText (p.toXmlText()), p);

    // The second round covers the "nothing" values: false, an empty list, no key and a null uuid.
    // The -1 has to be written out, since a missing note reads back as 0.
    p.isOneShot = false;
    p.genres.clear();
    p.note = -1;
    p.uuid = juce::Uuid::null();
    EXPECT_EQ (SimilaritySearchPosition::fromXmlText (p.toXmlText()), p);
}

TEST (SimilarityPositionXml, TheTextIsJucesDefaultXmlOfTheTreeWithPropertiesInOrder)
{
    // Whole and short fractions are used so that the expected attribute texts are easy to write
    // down.
    auto p = loop (
        [] (auto& x)
        {
            x.isOneShot = true;
            x.note = 2;
            x.genres = {house, techno};
            x.length = 0.25f;
        });

    const auto text = p.toXmlText();

    // The declaration, the blank line and the CRLF line ends are part of the saved form, so text
    // compared or stored elsewhere stays the same.
    EXPECT_TRUE (
        text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SimilaritySearchPosition "))
        << text;
    EXPECT_FALSE (text.contains ("\n") && !text.contains ("\r\n"));

    // Whole floats keep ".0", the flag is written as 1 and the genres are one comma-separated
    // attribute. Fields left at zero are written too.
    const char* inOrder[] = {
        "length=\"0.25\"",
        "tone=\"1000.0\"",
        "uuid=\"3f2a1c00-0000-4000-8000-0000000000aa\"",
        "folderName=\"Loops\"",
        "fileName=\"groove 01\"",
        "isOneShot=\"1\"",
        "note=\"2\"",
        "rhythmicDensity=\"0.5\"",
        "attackTime=\"0.0\"",
        "decayTime=\"0.0\"",
        "bpm=\"120.0\"",
        "genres=\"30000000-0000-4000-8000-000000000001,31000000-0000-4000-8000-000000000001\""};
    int previous = -1;

    for (const auto* property : inOrder)
    {
        const auto index = text.indexOf (property);
        // Each property must be found after the one before it. A missing property has index -1,
        // which is never greater than previous, so it fails here as well.
        EXPECT_GT (index, previous) << property << " in " << text;
        previous = index;
    }

    // An empty genre list and a false flag still get their attribute; they are not left out.
    EXPECT_TRUE (loop().toXmlText().contains ("genres=\"\""));
    EXPECT_TRUE (loop().toXmlText().contains ("isOneShot=\"0\""));
}

TEST (SimilarityPositionXml, NotesReadAsKeysAndOutOfRangeNotesAsNoKey)
{
    // Values from 0 to 127 are reduced to a key by their remainder on division by 12: 127 = 10 *
    // 12 + 7 gives 7, and 14 gives 2. Negative values and those from 128 up mean no key. Text that
    // is not a number reads as 0 and so becomes a key.
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"140", -1}, {"128", -1}, {"127", 7}, {"14", 2}, {"11", 11},
        {"0", 0},    {"-1", -1},  {"-3", -1}, {"x", 0},
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet properties;
        properties.set ("note", c.text);
        EXPECT_EQ (readFromProperties (properties).note, c.expected) << c.text;
    }

    // Without a note the key reads as C, not as "no key".
    EXPECT_EQ (readFromProperties ({}).note, 0);
}

TEST (SimilarityPositionXml, BadOrMissingValuesFallBackToDefaults)
{
    // Text that cannot be parsed gives a position with default values instead of an error. Its
    // note is 0, the same as for a missing attribute, and not -1.
    const auto garbage = SimilaritySearchPosition::fromXmlText ("this is not <xml");
    EXPECT_TRUE (garbage.uuid.isNull());
    EXPECT_EQ (garbage.length, 0.0f);
    EXPECT_EQ (garbage.fileName, "");
    EXPECT_FALSE (garbage.isOneShot);
    EXPECT_TRUE (garbage.genres.empty());
    EXPECT_EQ (garbage.note, 0);

    EXPECT_EQ (SimilaritySearchPosition::fromXmlText ({}).uuid, juce::Uuid::null());

    juce::NamedValueSet properties;
    // A bad number spoils its own field alone: length and bpm read as 0, while the file name and
    // the flag beside them are kept.
    properties.set ("length", "long");
    properties.set ("bpm", "");
    properties.set ("fileName", "snare.wav");
    properties.set ("isOneShot", "1");
    const auto partial = readFromProperties (properties);
    EXPECT_EQ (partial.length, 0.0f);
    EXPECT_EQ (partial.bpm, 0.0f);
    EXPECT_EQ (partial.fileName, "snare.wav");
    EXPECT_TRUE (partial.isOneShot);
    EXPECT_TRUE (partial.uuid.isNull());
    EXPECT_EQ (partial.tone, 0.0f);
}

TEST (SimilarityPositionXml, GenresSplitAtEveryCommaEmptyPartsIncluded)
{
    // An empty text means no genres, not one null genre. Beyond that every comma separates two
    // parts, so ",," gives a null uuid in the middle and a trailing comma gives one at the end.
    // The last case shows that undashed and upper-case forms are read as the same uuid.
    const struct
    {
        juce::String text;
        std::vector<juce::Uuid> expected;
    } cases[] = {
        {"", {}},
        {house.toDashedString(), {house}},
        {house.toDashedString() + ",," + techno.toDashedString(), {house, juce::Uuid::null(), techno}},
        {house.toDashedString() + ",", {house, juce::Uuid::null()}},
        {house.toString() + "," + techno.toDashedString().toUpperCase(), {house, techno}},
    };

    for (const auto& c : cases)
    {
        juce::NamedValueSet properties;
        properties.set ("genres", c.text);
        const auto genres = readFromProperties (properties).genres;

        // The fatal check stops the test before the loop below could index past the end of the
        // shorter list.
        ASSERT_EQ (genres.size(), c.expected.size()) << c.text;

        for (size_t i = 0; i < genres.size(); ++i)
            EXPECT_EQ (genres[i], c.expected[i]) << c.text << " part " << i;
    }
}

//==============================================================================
namespace
{
/** A catalogue whose key branch holds C and D. */
class SimilarityRequestTest : public ::testing::Test
{
protected:
    // Parents are added before their children, from the system branch down to the two keys.
    void SetUp() override
    {
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System");
        add (SpecialUuids::keyCategory, SpecialUuids::tagTreeSystemLocation, "KEY");
        add (keyC, SpecialUuids::keyCategory, "C");
        add (keyD, SpecialUuids::keyCategory, "D");

        // The key table is rebuilt by the catalogue's asynchronous update.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return catalogue.getKeyTag (2) == keyD; }));
    }

    void add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        catalogue.addTag (tag, true);
    }

    // Turns the parameters into one text, a line for each, so a single comparison covers names,
    // values, order and repeated names.
    static juce::String describe (const std::vector<std::pair<juce::String, juce::String>>& parameters)
    {
        juce::StringArray lines;

        for (const auto& [key, value] : parameters)
            lines.add (key + "=" + value);

        return lines.joinIntoString ("\n");
    }

    // Declared before the catalogue, which takes it in its constructor. Members are built in this
    // order and destroyed in reverse, so the service exists for the catalogue's whole lifetime.
    svtagtest::RefusingTagService service;
    svsdk::TagManager catalogue{service, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
};
} // namespace

TEST_F (SimilarityRequestTest, ParametersComeInOrderWithNumbersInShortForm)
{
    // The values are chosen to show the short number form, which keeps six significant digits:
    // 1234.5678 becomes 1234.57.
    auto p = loop (
        [] (auto& x)
        {
            x.length = 0.25f;
            x.tone = 1234.5678f;
            x.isOneShot = true;
            x.note = 2;
            x.attackTime = 0.1f;
            x.decayTime = 1.0e-7f;
            x.genres = {house, techno};
        });

    // Unlike the XML, whole numbers lose their ".0", so 120.0 is sent as "120". The key goes out
    // as the uuid of its catalogue tag, here D for note 2. Each genre is a parameter of its own
    // under the same name, not part of a comma-separated list.
    const auto expected =
        juce::StringArray{
            "similar[length]=0.25",
            "similar[tone]=1234.57",
            "similar[uuid]=3f2a1c00-0000-4000-8000-0000000000aa",
            "similar[folder]=Loops",
            "similar[file]=groove 01",
            "similar[one_shot]=1",
            "similar[note]=" + keyD.toDashedString(),
            "similar[rhythmic_density]=0.5",
            "similar[attack_time]=0.1",
            "similar[decay_time]=1e-07",
            "similar[bpm]=120",
            "similar[genres][]=" + house.toDashedString(),
            "similar[genres][]=" + techno.toDashedString(),
        }
            .joinIntoString ("\n");

    EXPECT_EQ (describe (p.toRequestParameters (catalogue)), expected);
}

TEST_F (SimilarityRequestTest, NoKeyMeansNoNoteAndAKeyWithoutATagGetsAFreshUuid)
{
    const auto withoutKey = loop().toRequestParameters (catalogue);
    EXPECT_FALSE (describe (withoutKey).contains ("[note]"));
    // With no key the flag is followed directly by the rhythmic density: the note is left out, not
    // sent empty.
    EXPECT_TRUE (describe (withoutKey).contains ("similar[one_shot]=0\nsimilar[rhythmic_density]=0.5"));

    // The catalogue holds tags for C and D alone, so key 7 has none. The parameter is still sent,
    // with a uuid that names no known tag.
    const auto parameters = loop ([] (auto& x) { x.note = 7; }).toRequestParameters (catalogue);
    const auto note = std::find_if (parameters.begin(), parameters.end(),
                                    [] (const auto& pair) { return pair.first == "similar[note]"; });

    // Has to be fatal, because the next line reads through the iterator.
    ASSERT_NE (note, parameters.end());
    const juce::Uuid sent (note->second);
    // The fresh uuid cannot be predicted, so the test checks what must hold for it: it is not null
    // and matches no tag in the catalogue.
    EXPECT_FALSE (sent.isNull());
    EXPECT_FALSE (catalogue.containsTag (sent));
}

TEST_F (SimilarityRequestTest, APositionWithoutItemOrNameSendsNothing)
{
    // Folder, tone, tempo and key are still set, and none of them is enough to make a request
    // worth sending.
    auto p = loop (
        [] (auto& x)
        {
            x.uuid = juce::Uuid::null();
            x.fileName = {};
            x.note = 0;
        });

    EXPECT_TRUE (p.toRequestParameters (catalogue).empty());

    // Either one of them is enough to describe a reference.
    p.fileName = "x.wav";
    // The eleven are the parameters of the full list above without its two genres. The uuid keeps
    // its place among them although it is null here.
    EXPECT_EQ (p.toRequestParameters (catalogue).size(), 11u); // with the note, without genres

    p.fileName = {};
    p.uuid = itemUuid;
    // Index 2 is the uuid's place, after length and tone.
    EXPECT_EQ (p.toRequestParameters (catalogue)[2].second, itemUuid.toDashedString());
}
