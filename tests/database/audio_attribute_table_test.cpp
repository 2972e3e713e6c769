// The audio attribute table: its rows, the lookups, the slider mappings and the value texts.

#include <database/sv_audio_attribute_columns.h>
#include <database/sv_audio_attribute_table.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// Negated, this is the lowest finite float. The out-of-range cases feed it in at both ends, and
// the monotonic check starts from it.
constexpr float largestFloat = std::numeric_limits<float>::max();
// Every comparison with this is false, so a mapping that only tests "below start" and "above end"
// lets it through. The tests expect position 0 for it.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Names for the ids the tests mention, not a full list: 5, 8, 10, 11, 14 and 16 to 18 have no name
// here and appear as plain numbers. Each value is an index into the table, so it must change
// whenever the rows are reordered.
enum RowIds
{
    analysisVersion = 0,
    sampleRate = 1,
    fileDuration = 2,
    numChannels = 3,
    startTime = 4,
    lengthExcludingSilence = 6,
    oneShotAttackTime = 7,
    peakLevel = 9,
    stereoWidth = 12,
    transientStrength = 13,
    spectralCentroid = 15,
    rolloffHF = 19,
    swing = 20,
    rhythmicDensity = 21
};

// Returns a reference into the table itself, so tests can compare addresses with what the lookups
// return. The index is not checked: a negative id becomes a huge size_t.
const AudioAttributeInfo& row (int id)
{
    return audioAttributeTable()[(size_t)id];
}
} // namespace

//==============================================================================
TEST (AudioAttributeTable, RowsAreInIdOrderWithTheirIdentifiersAndStorageTypes)
{
    const auto& table = audioAttributeTable();

    // The position in the table has to equal the id, because row() and the column test index by id
    // without searching.
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& attribute = table[i];
        SCOPED_TRACE (attribute.key.toStdString());

        EXPECT_EQ (attribute.id, (int)i);
        // The identifier is built from the camel-case key, so row 15 gives
        // "audio_spectralCentroid". The snake-case key plays no part in it.
        EXPECT_EQ (attribute.identifier.toString(), "audio_" + attribute.key);
        EXPECT_FALSE (attribute.displayNames.isEmpty());
        EXPECT_EQ (attribute.getBarColourStyle(), 0);
        EXPECT_LT (attribute.valueRange.start, attribute.valueRange.end);

        // Only the two counts are integer columns; everything else is real.
        const auto isCount = attribute.id == analysisVersion || attribute.id == numChannels;
        // The unit decides the storage type: ids 0 and 3 have the count unit and give 0 and
        // "integer", the other rows give 1 and "real".
        EXPECT_EQ (attribute.unit == AudioAttributeUnit::count, isCount);
        EXPECT_EQ (attribute.storageType, isCount ? 0 : 1);
        EXPECT_EQ (attribute.valueTypeName(), isCount ? "integer" : "real");
    }

    EXPECT_EQ (row (spectralCentroid).key, "spectralCentroid");
    EXPECT_EQ (row (spectralCentroid).snakeKey, "spectral_centroid");
    // A run of capitals counts as one word in the snake key: averageRMS becomes average_rms, and
    // rolloffLF becomes rolloff_lf.
    EXPECT_EQ (row (10).snakeKey, "average_rms");
    EXPECT_EQ (row (18).snakeKey, "rolloff_lf");
}

TEST (AudioAttributeTable, NarrowPlacesUseTheLastDisplayName)
{
    // The first three rows have a short name that differs from the long one. The last three give
    // the same text for both, even "Rhythmic Density", which stays long in narrow places.
    const struct
    {
        int id;
        const char* longName;
        const char* shortName;
    } cases[] = {
        {numChannels, "Number of Channels", "Chans"},
        {transientStrength, "Transient strength", "Trans"},
        {peakLevel, "Peak level", "Peak"},
        {spectralCentroid, "Tone", "Tone"},
        {swing, "Swing", "Swing"},
        {rhythmicDensity, "Rhythmic Density", "Rhythmic Density"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (row (c.id).getLongName(), c.longName);
        EXPECT_EQ (row (c.id).getShortName(), c.shortName);
    }
}

// Walks the whole table instead of a few samples, so a flag set on the wrong row fails as well as
// one left off the right row.
TEST (AudioAttributeTable, DisplayFlagsDrawTheToneAsAMarkerAndLengthsAsTextWhenNarrow)
{
    for (const auto& attribute : audioAttributeTable())
    {
        SCOPED_TRACE (attribute.key.toStdString());
        EXPECT_TRUE (attribute.showValueText());
        // Both sides are booleans, so this also demands that no row but id 15 draws a marker.
        EXPECT_EQ (attribute.showMarker(), attribute.id == spectralCentroid);
        EXPECT_EQ (attribute.preferTextWhenNarrow(),
                   attribute.id == fileDuration || attribute.id == lengthExcludingSilence);

        // Ids 0, 1, 3 and 20 have a value text but no bar. The other 18 of the 22 rows show both.
        const auto textOnly = attribute.id == analysisVersion || attribute.id == sampleRate ||
                              attribute.id == numChannels || attribute.id == swing;
        EXPECT_EQ (attribute.showBar(), !textOnly);
    }
}

TEST (AudioAttributeTable, LookupsByIdentifierSnakeKeyAndId)
{
    // The expected ids are written as numbers here, so the enum above is checked against the table
    // too.
    EXPECT_EQ (findAudioAttributeId (juce::Identifier ("audio_spectralCentroid")), 15);
    EXPECT_EQ (findAudioAttributeId (juce::Identifier ("audio_analysisVersion")), 0);
    EXPECT_EQ (findAudioAttributeId (juce::Identifier ("audio_rhythmicDensity")), 21);

    // The match is exact: the four texts lack the prefix, differ in case, use the snake key behind
    // the prefix, or name no attribute. Each gives -1, an id that findAudioAttribute() answers
    // with null.
    for (const auto* text :
         {"spectralCentroid", "audio_SpectralCentroid", "audio_spectral_centroid", "audio_bpm"})
        EXPECT_EQ (findAudioAttributeId (juce::Identifier (text)), -1) << text;

    // A null result has to stop the test here, since the next line reads through the pointer.
    ASSERT_NE (findAudioAttributeBySnakeKey ("one_shot_attack_time"), nullptr);
    EXPECT_EQ (findAudioAttributeBySnakeKey ("one_shot_attack_time")->id, oneShotAttackTime);
    // Snake keys are matched with their case, and a camel-case key is not accepted in their place.
    EXPECT_EQ (findAudioAttributeBySnakeKey ("Peak_Level"), nullptr);
    EXPECT_EQ (findAudioAttributeBySnakeKey ("peakLevel"), nullptr);
    EXPECT_EQ (findAudioAttributeBySnakeKey (""), nullptr);

    EXPECT_EQ (findAudioAttribute (-1), nullptr);
    // The number of attributes is one past the last id: with 22 rows the last valid id is 21.
    EXPECT_EQ (findAudioAttribute (numAudioAttributes), nullptr);
    // The lookup hands out the table's own row, not a copy, so the addresses must agree.
    EXPECT_EQ (findAudioAttribute (rolloffHF), &row (rolloffHF));
}

TEST (AudioAttributeTable, CommonAttributesAreTheTwelveOfferedWithoutAsking)
{
    // Written as numbers because 8 (oneShotDecayTime) and 14 (thumpStrength) have no name in the
    // enum above.
    const std::set<int> expected{1, 2, 3, 6, 7, 8, 12, 13, 14, 15, 20, 21};
    EXPECT_EQ (commonAudioAttributes(), expected);

    // Runs from -1 to 22, one step beyond the valid ids at both ends, so that ids without a row
    // must answer false as well.
    for (int id = -1; id <= numAudioAttributes; ++id)
        EXPECT_EQ (isCommonAudioAttribute (id), expected.count (id) != 0) << id;
}

TEST (AudioAttributeTable, TheDatabaseColumnsAreReadFromTheTable)
{
    const auto& columns = audioAttributeColumns();
    // Has to hold before the loop, which indexes the columns by attribute id without a bounds
    // check.
    ASSERT_EQ ((int)columns.size(), numAudioAttributes);

    for (const auto& attribute : audioAttributeTable())
    {
        // The columns share the order of the table: the column for an attribute is found at its
        // id, and its own index must say the same.
        const auto& column = columns[(size_t)attribute.id];
        SCOPED_TRACE (attribute.key.toStdString());
        EXPECT_EQ (column.index, attribute.id);
        EXPECT_EQ (column.camelCaseName, attribute.key);
        EXPECT_EQ (column.snakeCaseName, attribute.snakeKey);
        EXPECT_EQ (column.isReal, attribute.isReal());
        EXPECT_EQ (column.identifier, attribute.identifier);
    }
}

TEST (AudioAttributeInfo, ConstructorDerivesStorageTypeAndIdentifierAndKeepsFlags)
{
    // Bits are set at both ends of the 64, so flags squeezed through a 32-bit type would lose the
    // top four. The second lowest byte is 0xff, and that is the value expected as the bar colour
    // style below.
    const juce::uint64 flags = 0xf00000000000ff0full;
    const AudioAttributeInfo count (30, "grainCount", "grain_count", AudioAttributeUnit::count, {"Grains"},
                                    makeLinearAttributeRange (0.0f, 10.0f), flags);
    const AudioAttributeInfo level (31, "floorLevel", "floor_level", AudioAttributeUnit::level, {"Floor"},
                                    makeLinearAttributeRange (0.0f, 1.0f), 0);

    EXPECT_EQ (count.storageType, 0);
    EXPECT_EQ (level.storageType, 1);
    EXPECT_EQ (count.identifier.toString(), "audio_grainCount");
    EXPECT_EQ (count.flags, flags);
    EXPECT_EQ (count.getBarColourStyle(), 0xff);

    // Works on a copy, as the storage type is normally derived from the unit. Only 1 reads as
    // "real"; a value that is neither 0 nor 1 falls back to "integer".
    auto odd = level;
    odd.storageType = 7;
    EXPECT_EQ (odd.valueTypeName(), "integer");
}

//==============================================================================
TEST (AudioAttributeSliderMappings, ValuesAndPositionsMapBothWays)
{
    // Worked values: the sample rate runs from 8000 to 384000, and its middle is the geometric
    // one, sqrt(8000 * 384000) = 55425.6. On the length curve 0.06 to 60, sqrt(0.06 * 60) = 1.8974
    // lies halfway in logarithm and so sits at 0.5^1.5 = 0.35355. Within a tone band the mapping
    // is straight: 110 is midway between 20 and 200, so it sits midway between 0 and 0.1.
    const struct
    {
        int id;
        float value;
        float position;
        // Differs by row because the values do: 0.5 is small beside 20000 Hz but would swallow the
        // whole low end of a length that starts at 0.06 s.
        float valueTolerance;
    } cases[] = {
        // tone scale: a value at a band's top maps through that band
        {spectralCentroid, 20.0f, 0.0f, 0.01f},
        {spectralCentroid, 110.0f, 0.05f, 0.01f},
        {spectralCentroid, 200.0f, 0.1f, 0.01f},
        {spectralCentroid, 1150.0f, 0.5f, 0.1f},
        {spectralCentroid, 4000.0f, 0.9f, 0.1f},
        {spectralCentroid, 12000.0f, 0.95f, 0.5f},
        {spectralCentroid, 20000.0f, 1.0f, 0.5f},
        // logarithmic
        {sampleRate, 55425.6f, 0.5f, 1.0f},
        {sampleRate, 8000.0f, 0.0f, 0.1f},
        {oneShotAttackTime, 0.2f, 0.5f, 0.0001f},
        {transientStrength, 0.1f, 0.5f, 0.0001f},
        {rolloffHF, 632.456f, 0.5f, 0.01f},
        // length curve: the geometric middle sits at 0.5^1.5
        {fileDuration, 60.0f, 1.0f, 0.001f},
        {fileDuration, 0.06f, 0.0f, 0.0001f},
        {fileDuration, 1.8974f, 0.3535534f, 0.001f},
        {lengthExcludingSilence, 4.656f, 0.5f, 0.01f},
        // linear
        {peakLevel, 0.25f, 0.25f, 0.0001f},
        {numChannels, 2.0f, 0.25f, 0.0001f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (row (c.id).key.toStdString() + " at " + juce::String (c.value).toStdString());
        const auto& range = row (c.id).valueRange;
        // Each pair is checked in both directions, so an error made alike in the two functions,
        // which a round trip would hide, still shows.
        EXPECT_NEAR (range.convertTo0to1 (c.value), c.position, 0.0005f);
        EXPECT_NEAR (range.convertFrom0to1 (c.position), c.value, c.valueTolerance);
    }
}

TEST (AudioAttributeSliderMappings, ValuesOutsideTheRangeGiveTheEndPositions)
{
    // Covers values just outside, the largest finite floats, not-a-number, and zero on a
    // logarithmic range, where the logarithm itself has no finite result.
    const struct
    {
        int id;
        float value;
        float position;
    } cases[] = {
        {spectralCentroid, 5.0f, 0.0f},       {spectralCentroid, -largestFloat, 0.0f},
        {spectralCentroid, 30000.0f, 1.0f},   {spectralCentroid, largestFloat, 1.0f},
        {spectralCentroid, notANumber, 0.0f}, {fileDuration, 0.01f, 0.0f},
        {fileDuration, 0.0f, 0.0f},           {fileDuration, 600.0f, 1.0f},
        {fileDuration, notANumber, 0.0f},     {sampleRate, 100.0f, 0.0f},
        {sampleRate, 1.0e6f, 1.0f},           {startTime, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (row (c.id).key.toStdString() + " at " + juce::String (c.value).toStdString());
        // Compared exactly, not within a tolerance: a value beyond an end has to land on the end
        // itself, without a rounding remainder.
        EXPECT_EQ (row (c.id).valueRange.convertTo0to1 (c.value), c.position);
    }

    // The raw functions behave the same without the range's own limiting, so other users of the
    // mapping (bars, filters) never see a position outside 0..1.
    EXPECT_EQ (frequencyBandValueToPosition (20.0f, 20000.0f, 10.0f), 0.0f);
    EXPECT_EQ (frequencyBandValueToPosition (20.0f, 20000.0f, 25000.0f), 1.0f);
    EXPECT_EQ (powerLogValueToPosition (0.06f, 60.0f, 0.001f), 0.0f);
    EXPECT_EQ (powerLogValueToPosition (0.06f, 60.0f, 1000.0f), 1.0f);
    // A negative value has no logarithm, so the limit must apply before the logarithm is taken or
    // not-a-number would come out.
    EXPECT_EQ (logarithmicValueToPosition (0.002f, 20.0f, -1.0f), 0.0f);

    // Positions outside 0..1 are limited before converting.
    EXPECT_FLOAT_EQ (powerLogPositionToValue (0.06f, 60.0f, 1.5f), 60.0f);
    EXPECT_FLOAT_EQ (powerLogPositionToValue (0.06f, 60.0f, -0.5f), 0.06f);
    EXPECT_FLOAT_EQ (logarithmicPositionToValue (0.002f, 20.0f, 2.0f), 20.0f);
    // The result is 20 and 20000 although the range passed in is 0 to 1: the ends of the tone
    // scale come from its bands and not from these two arguments.
    EXPECT_FLOAT_EQ (frequencyBandPositionToValue (0.0f, 1.0f, -1.0f), 20.0f);
    EXPECT_FLOAT_EQ (frequencyBandPositionToValue (0.0f, 1.0f, 7.0f), 20000.0f);
}

TEST (AudioAttributeSliderMappings, EveryRowRoundTripsPositionsAndIsMonotonic)
{
    for (const auto& attribute : audioAttributeTable())
    {
        SCOPED_TRACE (attribute.key.toStdString());
        const auto range = attribute.valueRange; // a slider takes a copy: the copy must keep the mapping
        // Starts below any value a row can give, so the strict comparison also passes for the
        // first position.
        auto previousValue = -largestFloat;

        // Gives 41 positions, both ends included, in steps of 0.025.
        for (int step = 0; step <= 40; ++step)
        {
            const auto position = (float)step / 40.0f;
            const auto value = range.convertFrom0to1 (position);

            EXPECT_NEAR (range.convertTo0to1 (value), position, 0.0005f) << "position " << position;
            // Strictly greater: on a flat stretch several positions would share one value, and the
            // way back could not tell them apart.
            EXPECT_GT (value, previousValue) << "position " << position;
            EXPECT_GE (value, range.start - 1.0e-4f);
            // Leaves room for rounding in the powers and logarithms. The slack is relative here, 2
            // Hz at 20000 Hz, and a fixed 0.0001 at the start of the range.
            EXPECT_LE (value, range.end * 1.0001f);
            previousValue = value;
        }
    }
}

//==============================================================================
TEST (AudioAttributeValueText, EachUnitFormatsItsValues)
{
    // The form is chosen from the value before it is rounded, which shows at the borders: 999.6 is
    // still below 1000 and reads "1000Hz", 0.1999 s reads "200ms" while 0.2 s reads "0.2s", and
    // 59.99 s reads "60.0s" while 60 s reads "1m0s".
    const struct
    {
        int id;
        // From a minute upwards the remainder is cut, not rounded: 3725.9 s is 62 * 60 = 3720 plus
        // 5.9, shown as "62m5s". Percentages round halves to even, so 0.125 becomes 12.5 and then
        // "12%", and they are held between 0 and 100.
        float value;
        // Levels are 20 * log10(value), so 0.5 gives -6.0. Zero and negative levels, and 1.0e-7
        // with its -140 dB, all stop at -100.0.
        const char* text;
    } cases[] = {
        {sampleRate, 440.0f, "440Hz"},     {sampleRate, 999.6f, "1000Hz"},
        {sampleRate, 1000.0f, "1.0kHz"},   {sampleRate, 1500.0f, "1.5kHz"},
        {sampleRate, 44100.0f, "44.1kHz"}, {sampleRate, 440.5f, "440Hz"}, // halves round to even
        {sampleRate, 441.5f, "442Hz"},     {fileDuration, 0.05f, "50ms"},
        {fileDuration, 0.1999f, "200ms"},  {fileDuration, 0.0f, "0ms"},
        {fileDuration, 0.2f, "0.2s"},      {fileDuration, 2.5f, "2.5s"},
        {fileDuration, 3.0f, "3.0s"},      {fileDuration, 59.99f, "60.0s"},
        {fileDuration, 60.0f, "1m0s"},     {fileDuration, 75.5f, "1m15s"},
        {fileDuration, 3725.9f, "62m5s"},  {numChannels, 2.0f, "2"},
        {numChannels, 2.5f, "2"},          {numChannels, 3.5f, "4"},
        {numChannels, -0.2f, "0"},         {peakLevel, 1.0f, "0.0dB"},
        {peakLevel, 0.5f, "-6.0dB"},       {peakLevel, 0.0f, "-100.0dB"},
        {peakLevel, -1.0f, "-100.0dB"},    {peakLevel, 1.0e-7f, "-100.0dB"},
        {stereoWidth, 0.456f, "46%"},      {stereoWidth, 0.125f, "12%"},
        {stereoWidth, 1.7f, "100%"},       {stereoWidth, -0.3f, "0%"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatAudioAttributeValue (row (c.id), c.value), c.text)
            << row (c.id).key << " at " << c.value;

    // With not-a-number the comparisons that pick a form must fall through to the milliseconds.
    // The digits in front are left unchecked.
    EXPECT_EQ (formatAttributeSeconds (notANumber).endsWith ("ms"), true);

    // A copy is changed, as the table is shared by all the tests. A unit that no format handles
    // gives an empty text.
    auto unknownUnit = row (peakLevel);
    unknownUnit.unit = static_cast<AudioAttributeUnit> (9);
    EXPECT_EQ (formatAudioAttributeValue (unknownUnit, 0.5f), "");
}

//==============================================================================
// The keys name database columns and exchanged values, and the ranges bound stored filters: a
// changed spelling or range would orphan data that is already out there.
TEST (AudioAttributeTable, EveryRowKeepsItsStoredKeysUnitAndRange)
{
    using U = AudioAttributeUnit;

    // The rows carry no id: the position in this list is the id, so the order matters as much as
    // the contents.
    const struct
    {
        const char* key;
        const char* snakeKey;
        AudioAttributeUnit unit;
        float start, end;
    } rows[] = {
        {"analysisVersion", "analysis_version", U::count, 0.0f, 4.0f},
        {"sampleRate", "sample_rate", U::frequency, 8000.0f, 384000.0f},
        {"fileDuration", "file_duration", U::time, 0.06f, 60.0f},
        {"numChannels", "num_channels", U::count, 0.0f, 8.0f},
        {"startTime", "start_time", U::time, 0.001f, 60.0f},
        {"endTime", "end_time", U::time, 0.001f, 60.0f},
        {"lengthExcludingSilence", "length_excluding_silence", U::time, 0.06f, 60.0f},
        {"oneShotAttackTime", "one_shot_attack_time", U::time, 0.002f, 20.0f},
        {"oneShotDecayTime", "one_shot_decay_time", U::time, 0.002f, 20.0f},
        {"peakLevel", "peak_level", U::level, 0.0f, 1.0f},
        {"averageRMS", "average_rms", U::level, 0.0f, 1.0f},
        {"maximumRMS", "maximum_rms", U::level, 0.0f, 1.0f},
        {"stereoWidth", "stereo_width", U::proportion, 0.0f, 1.0f},
        {"transientStrength", "transient_strength", U::proportion, 0.01f, 1.0f},
        {"thumpStrength", "thump_strength", U::proportion, 0.01f, 1.0f},
        {"spectralCentroid", "spectral_centroid", U::frequency, 20.0f, 20000.0f},
        {"bassProportion", "bass_proportion", U::proportion, 0.0f, 1.0f},
        {"trebleProportion", "treble_proportion", U::proportion, 0.0f, 1.0f},
        {"rolloffLF", "rolloff_lf", U::frequency, 20.0f, 20000.0f},
        {"rolloffHF", "rolloff_hf", U::frequency, 20.0f, 20000.0f},
        {"swing", "swing", U::proportion, 0.0f, 1.0f},
        {"rhythmicDensity", "rhythmic_density", U::proportion, 0.0f, 1.0f},
    };

    // The array takes its size from its rows, so a new attribute does not compile here until its
    // row is added. It also keeps rows[id] within bounds below.
    static_assert (std::size (rows) == (size_t)numAudioAttributes);

    for (int id = 0; id < numAudioAttributes; ++id)
    {
        const auto& expected = rows[id];
        SCOPED_TRACE (expected.key);
        EXPECT_EQ (row (id).key, expected.key);
        EXPECT_EQ (row (id).snakeKey, expected.snakeKey);
        EXPECT_EQ (row (id).unit, expected.unit);
        // Exact comparison works because both sides come from the same decimal text converted to
        // float; nothing is calculated.
        EXPECT_EQ (row (id).valueRange.start, expected.start);
        EXPECT_EQ (row (id).valueRange.end, expected.end);
        // Compares addresses, so a snake key used by two rows fails for at least one of them.
        EXPECT_EQ (findAudioAttributeBySnakeKey (expected.snakeKey), &row (id));
    }
}
