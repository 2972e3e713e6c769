#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <set>

//==============================================================================
/** What an audio attribute measures. Decides its storage type and how its values read as text. */
enum class AudioAttributeUnit : int
{
    frequency = 0, ///< Hz
    time = 1,      ///< seconds
    count = 2,     ///< a whole number (stored as an integer column)
    level = 3,     ///< linear amplitude, 0 to 1
    proportion = 4 ///< 0 to 1
};

//==============================================================================
/**
    One row of the audio attribute table: everything the application needs to store, filter, sort
    and show one of the numeric results of the audio analysis.

    Records live in audioAttributeTable() and are read in place; a consumer that needs a range of
    its own (a slider) takes a copy of valueRange.
*/
struct AudioAttributeInfo
{
    /** Bits of the flags word. The bar colour style sits in the second byte (see getBarColourStyle()). */
    enum DisplayFlag : juce::uint64
    {
        valueTextFlag = 1,      ///< a results cell shows the formatted value
        barFlag = 2,            ///< a results cell draws a level bar filled to the value's 0..1 position
        textWhenNarrowFlag = 4, ///< a cell under 100 px that shows both keeps the text and drops the bar
        markerFlag = 8          ///< the bar shows a circular marker at the position, not a filled length
    };

    /** Makes a record. The storage type follows from the unit (integer exactly for counts) and the
        identifier is "audio_" followed by the camel-case key. The flags are stored unchanged.
    */
    AudioAttributeInfo (int id, const juce::String& key, const juce::String& snakeKey,
                        AudioAttributeUnit unit, const juce::StringArray& displayNames,
                        const juce::NormalisableRange<float>& valueRange, juce::uint64 flags);

    //==============================================================================
    /** "integer" when storageType is 0, "real" when it is 1, and "integer" for any other value.
        This is the column type the local database declares for the attribute.
    */
    juce::String valueTypeName() const;

    /** The last display name: the shortest form, for narrow places (column titles, filter chips).
        Some rows have only one name, which is then both the long and the short one.
    */
    juce::String getShortName() const;

    /** The full name: the first display name. */
    juce::String getLongName() const;

    /** True when storageType is 1 (a real column). */
    bool isReal() const noexcept { return storageType == 1; }

    bool showValueText() const noexcept { return (flags & valueTextFlag) != 0; }
    bool showBar() const noexcept { return (flags & barFlag) != 0; }
    bool preferTextWhenNarrow() const noexcept { return (flags & textWhenNarrowFlag) != 0; }
    bool showMarker() const noexcept { return (flags & markerFlag) != 0; }

    /** 0 for the standard bar colour; any other value selects the alternative bar colour. */
    int getBarColourStyle() const noexcept { return (int)((flags >> 8) & 0xff); }

    //==============================================================================
    int id;                ///< 0 to 21, equal to the record's position in the table
    juce::String key;      ///< camel case ("sampleRate"): the local database's column name
    juce::String snakeKey; ///< snake case ("sample_rate"): the name in exchanged key/value sets
    int storageType;       ///< 0 integer, 1 real
    AudioAttributeUnit unit;
    juce::Identifier identifier;    ///< "audio_" + key: the property name in filters and item properties
    juce::StringArray displayNames; ///< the full name first, shorter forms after it
    juce::NormalisableRange<float> valueRange; ///< start, end and the mapping between value and 0..1 position
    juce::uint64 flags;                        ///< DisplayFlag bits and the bar colour style
};

//==============================================================================
/** The number of audio attributes, and of rows of audioAttributeTable(). */
constexpr int numAudioAttributes = 22;

/** The table of the 22 audio attributes, in id order (a record's position equals its id).
    Built once on first use in a thread-safe way and never changed afterwards; any thread may read it.
*/
const std::array<AudioAttributeInfo, numAudioAttributes>& audioAttributeTable();

/** The row of an id, or nullptr when the id is outside 0 to 21. */
const AudioAttributeInfo* findAudioAttribute (int id);

/** The id of the row whose identifier equals the given one ("audio_spectralCentroid" gives 15),
    or -1 when none does. The camel-case key alone ("spectralCentroid") is not an identifier.
*/
int findAudioAttributeId (const juce::Identifier& identifier);

/** The row whose snake-case key equals the text exactly (case-sensitive), or nullptr. */
const AudioAttributeInfo* findAudioAttributeBySnakeKey (const juce::String& snakeKey);

/** The attributes that the results list offers as columns without asking:
    {1, 2, 3, 6, 7, 8, 12, 13, 14, 15, 20, 21}. The others appear only when the column menu is
    opened with the Alt modifier held.
*/
const std::set<int>& commonAudioAttributes();

/** True when the id is in commonAudioAttributes(). */
bool isCommonAudioAttribute (int id);

//==============================================================================
/** The display text of a value of an attribute, by its unit:
    - frequency: "1.5kHz" from 1000 Hz up, else whole hertz such as "440Hz";
    - time: see formatAttributeSeconds();
    - count: the whole number ("2");
    - level: decibels with one decimal, not below -100 ("-6.0dB" for 0.5, "-100.0dB" for 0 or less);
    - proportion: whole percent of the value limited to 0..1 ("46%" for 0.456).
    Whole numbers round halves to even.
*/
juce::String formatAudioAttributeValue (const AudioAttributeInfo& attribute, float value);

/** A duration as text: under 0.2 s (or not a number) whole milliseconds ("50ms"); under 60 s
    seconds with one decimal ("2.5s"); from 60 s whole minutes and truncated whole seconds ("1m15s").
*/
juce::String formatAttributeSeconds (float seconds);

//==============================================================================
/*  Slider mappings: the conversion functions of the attributes' value ranges. Each takes
    (rangeStart, rangeEnd, x) like the functions of juce::NormalisableRange. Value-to-position
    functions always return a position within 0..1 (for values outside the range too), and
    position-to-value functions limit the position to 0..1 first.
*/

/** Logarithmic: p = ln (v / start) / ln (end / start), with v limited to the range first. */
float logarithmicValueToPosition (float rangeStart, float rangeEnd, float value);

/** Logarithmic: v = start * exp (ln (end / start) * p). */
float logarithmicPositionToValue (float rangeStart, float rangeEnd, float position);

/** Length curve: the logarithmic position r raised to the power 1.5, which spends more of a slider
    on long files than the plain logarithmic scale does.
*/
float powerLogValueToPosition (float rangeStart, float rangeEnd, float value);

/** Length curve: v = start * exp (ln (end / start) * p^(2/3)). */
float powerLogPositionToValue (float rangeStart, float rangeEnd, float position);

/** Tone scale, which ignores the range's own start and end: 20..200 Hz over positions 0..0.1
    (linear), 200..4000 Hz over 0.1..0.9 (skew 0.5) and 4000..20000 Hz over 0.9..1 (linear).
    A value equal to a band's top maps through that band, so 200 Hz gives 0.1 and 4000 Hz 0.9.
    Values below 20 Hz give 0 and values above 20000 Hz give 1; not-a-number gives 0.
*/
float frequencyBandValueToPosition (float rangeStart, float rangeEnd, float value);

/** Tone scale, position to value; see frequencyBandValueToPosition(). */
float frequencyBandPositionToValue (float rangeStart, float rangeEnd, float position);

/** A plain range from start to end: interval 0, skew 1. */
juce::NormalisableRange<float> makeLinearAttributeRange (float rangeStart, float rangeEnd);

/** A range with the logarithmic mapping; start must be above 0. */
juce::NormalisableRange<float> makeLogarithmicAttributeRange (float rangeStart, float rangeEnd);

/** A range with the length-curve mapping; start must be above 0. */
juce::NormalisableRange<float> makePowerLogAttributeRange (float rangeStart, float rangeEnd);

/** A range from 20 to 20000 Hz with the tone scale. */
juce::NormalisableRange<float> makeFrequencyBandAttributeRange();
