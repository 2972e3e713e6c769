/*
 * Holds the fixed table of measured audio attributes and the code that turns their values into
 * display text and slider positions. The table is built once, on first use; lookups by id,
 * identifier or snake-case key return pointers or ids into that one copy. Each row carries a value
 * range whose conversion functions are defined further down, and each curve comes as a pair that
 * must stay exact inverses of one another. The unit of a row picks both its text format and its
 * storage type.
 */
#include "sv_audio_attribute_table.h"

#include <cmath>
#include <sstream>

namespace
{
/** Limits a value to lower..upper; not-a-number becomes lower, so mappings never hand out NaN. */
float limitTo (float lower, float upper, float value) noexcept
{
    // Written as a negated comparison because each comparison with NaN is false: a plain "value <=
    // lower" would let NaN through to the next line, which would return upper.
    if (!(value > lower))
        return lower;

    return value < upper ? value : upper;
}

/** A whole number as text, halves rounded to even, without a minus sign on zero. */
juce::String wholeNumberText (double value)
{
    // Adding 0.0 turns a rounded -0.0 into 0.0, so -0.3 gives "0" and not "-0".
    const auto rounded = std::nearbyint (value) + 0.0;

    std::ostringstream stream;
    // The classic locale keeps a global locale from adding digit grouping; fixed notation keeps
    // large numbers from switching to an exponent.
    stream.imbue (std::locale::classic());
    stream << std::fixed;
    stream.precision (0);
    stream << rounded;
    return stream.str();
}

/** A number with exactly one decimal ("3.0"); "-0.0" reads as "0.0". */
juce::String oneDecimalText (double value)
{
    // Small negative values round to "-0.0": a level of 0.999 is about -0.009 dB and must read
    // "0.0".
    auto text = juce::String (value, 1);
    return text == "-0.0" ? juce::String ("0.0") : text;
}

//==============================================================================
/** One band of the tone scale: the sub-range spread over the positions from the previous band's
    end position up to endPosition.
*/
struct FrequencyBand
{
    // Position on the whole slider, 0 to 1, not within the band; a band's start is the previous
    // band's endPosition, or 0 for the first.
    float endPosition;
    juce::NormalisableRange<float> range;
};

// The bands must stay in ascending order, each starting at the frequency where the last one ended,
// with the final endPosition at 1. Both frequency conversions walk them in that order and rely on
// there being no gap.
const std::array<FrequencyBand, 3>& frequencyBands()
{
    // Most sounds' tone lies between 200 Hz and 4 kHz, so that band gets most of the slider, with the
    // skew spreading its lower part further.
    static const std::array<FrequencyBand, 3> bands{{
        {0.1f, juce::NormalisableRange<float> (20.0f, 200.0f, 0.0f, 1.0f)},
        {0.9f, juce::NormalisableRange<float> (200.0f, 4000.0f, 0.0f, 0.5f)},
        {1.0f, juce::NormalisableRange<float> (4000.0f, 20000.0f, 0.0f, 1.0f)},
    }};

    return bands;
}

//==============================================================================
std::array<AudioAttributeInfo, numAudioAttributes> buildAudioAttributeTable()
{
    using Unit = AudioAttributeUnit;

    // Short names for the flag bits, so that each row can combine them with "|" at its end.
    constexpr juce::uint64 T = AudioAttributeInfo::valueTextFlag;
    constexpr juce::uint64 B = AudioAttributeInfo::barFlag;
    constexpr juce::uint64 N = AudioAttributeInfo::textWhenNarrowFlag;
    constexpr juce::uint64 M = AudioAttributeInfo::markerFlag;

    // Lengths get their own curve, which gives the long end less and the short end more precision
    // than these two would together allow only in part.
    const auto linear = makeLinearAttributeRange;
    const auto logarithmic = makeLogarithmicAttributeRange;
    const auto lengthCurve = makePowerLogAttributeRange;

    // The order gives every attribute its id, which is stored in databases and saved queries:
    // never reorder, only append.
    return {{
        {0,
         "analysisVersion",
         "analysis_version",
         Unit::count,
         {"Analysis Version", "Ana Ver"},
         linear (0.0f, 4.0f),
         T},
        {1,
         "sampleRate",
         "sample_rate",
         Unit::frequency,
         {"Sample Rate", "SR"},
         logarithmic (8000.0f, 384000.0f),
         T},
        {2,
         "fileDuration",
         "file_duration",
         Unit::time,
         {"File Length"},
         lengthCurve (0.06f, 60.0f),
         T | B | N},
        {3,
         "numChannels",
         "num_channels",
         Unit::count,
         {"Number of Channels", "Num Channels", "Channels", "Chans"},
         linear (0.0f, 8.0f),
         T},
        {4,
         "startTime",
         "start_time",
         Unit::time,
         {"Start time", "Start"},
         logarithmic (0.001f, 60.0f),
         T | B},
        {5, "endTime", "end_time", Unit::time, {"End time"}, logarithmic (0.001f, 60.0f), T | B},
        {6,
         "lengthExcludingSilence",
         "length_excluding_silence",
         Unit::time,
         {"Audio length"},
         lengthCurve (0.06f, 60.0f),
         T | B | N},
        {7,
         "oneShotAttackTime",
         "one_shot_attack_time",
         Unit::time,
         {"Attack time", "Attack"},
         logarithmic (0.002f, 20.0f),
         T | B},
        {8,
         "oneShotDecayTime",
         "one_shot_decay_time",
         Unit::time,
         {"Decay time", "Decay"},
         logarithmic (0.002f, 20.0f),
         T | B},
        {9, "peakLevel", "peak_level", Unit::level, {"Peak level", "Peak"}, linear (0.0f, 1.0f), T | B},
        {10, "averageRMS", "average_rms", Unit::level, {"Average RMS", "Av RMS"}, linear (0.0f, 1.0f), T | B},
        {11, "maximumRMS", "maximum_rms", Unit::level, {"Max RMS"}, linear (0.0f, 1.0f), T | B},
        {12,
         "stereoWidth",
         "stereo_width",
         Unit::proportion,
         {"Stereo Width", "Stereo"},
         linear (0.0f, 1.0f),
         T | B},
        {13,
         "transientStrength",
         "transient_strength",
         Unit::proportion,
         {"Transient strength", "Transient", "Trans"},
         logarithmic (0.01f, 1.0f),
         T | B},
        {14,
         "thumpStrength",
         "thump_strength",
         Unit::proportion,
         {"Thump strength", "Thump"},
         logarithmic (0.01f, 1.0f),
         T | B},
        {15,
         "spectralCentroid",
         "spectral_centroid",
         Unit::frequency,
         {"Tone"},
         makeFrequencyBandAttributeRange(),
         T | B | M},
        {16,
         "bassProportion",
         "bass_proportion",
         Unit::proportion,
         {"Bass proportion"},
         linear (0.0f, 1.0f),
         T | B},
        {17,
         "trebleProportion",
         "treble_proportion",
         Unit::proportion,
         {"Treble proportion"},
         linear (0.0f, 1.0f),
         T | B},
        {18,
         "rolloffLF",
         "rolloff_lf",
         Unit::frequency,
         {"Roll-off LF"},
         logarithmic (20.0f, 20000.0f),
         T | B},
        {19,
         "rolloffHF",
         "rolloff_hf",
         Unit::frequency,
         {"Roll-off HF"},
         logarithmic (20.0f, 20000.0f),
         T | B},
        {20, "swing", "swing", Unit::proportion, {"Swing", "Swing"}, linear (0.0f, 1.0f), T},
        {21,
         "rhythmicDensity",
         "rhythmic_density",
         Unit::proportion,
         {"Rhythmic Density", "Rhythmic Density"},
         linear (0.0f, 1.0f),
         T | B},
    }};
}
} // namespace

//==============================================================================
AudioAttributeInfo::AudioAttributeInfo (int idToUse, const juce::String& keyToUse,
                                        const juce::String& snakeKeyToUse, AudioAttributeUnit unitToUse,
                                        const juce::StringArray& displayNamesToUse,
                                        const juce::NormalisableRange<float>& valueRangeToUse,
                                        juce::uint64 flagsToUse)
    : id (idToUse), key (keyToUse), snakeKey (snakeKeyToUse),
      storageType (unitToUse == AudioAttributeUnit::count ? 0 : 1), unit (unitToUse),
      identifier ("audio_" + keyToUse), displayNames (displayNamesToUse), valueRange (valueRangeToUse),
      flags (flagsToUse)
{
}

// The constructor sets storageType to 0 for the count unit and to 1 for the other units, so only
// attributes 0 and 3 answer "integer".
juce::String AudioAttributeInfo::valueTypeName() const
{
    return storageType == 1 ? "real" : "integer";
}

// Display names run from longest to shortest, so the last is the short one: "Chans" for the
// channel count. A row with a single name gives the same text here and in getLongName().
juce::String AudioAttributeInfo::getShortName() const
{
    return displayNames.isEmpty() ? juce::String() : displayNames[displayNames.size() - 1];
}

juce::String AudioAttributeInfo::getLongName() const
{
    // No check for an empty list is needed, since juce::StringArray returns an empty string for an
    // index out of range.
    return displayNames[0];
}

//==============================================================================
const std::array<AudioAttributeInfo, numAudioAttributes>& audioAttributeTable()
{
    // Initialised once even when several threads arrive together, and never changed after, so
    // pointers to its rows can be kept.
    static const auto table = buildAudioAttributeTable();
    return table;
}

const AudioAttributeInfo* findAudioAttribute (int id)
{
    if (id < 0 || id >= numAudioAttributes)
        return nullptr;

    // Ids double as array positions. This holds only while the rows are listed in id order without
    // gaps.
    return &audioAttributeTable()[(size_t)id];
}

// Expects the prefixed identifier: "audio_sampleRate" gives 1, while "sampleRate" gives -1.
// Callers must test for the negative result before using it as an index.
int findAudioAttributeId (const juce::Identifier& identifier)
{
    for (const auto& attribute : audioAttributeTable())
        if (attribute.identifier == identifier)
            return attribute.id;

    return -1;
}

// Matches the bare key exactly, case included and without the "audio_" prefix: "sample_rate" finds
// row 1.
const AudioAttributeInfo* findAudioAttributeBySnakeKey (const juce::String& snakeKey)
{
    for (const auto& attribute : audioAttributeTable())
        if (attribute.snakeKey == snakeKey)
            return &attribute;

    return nullptr;
}

const std::set<int>& commonAudioAttributes()
{
    // These are table ids, so 1 is the sample rate and 15 the tone. An attribute appended to the
    // table stays out of this set until its id is added here.
    static const std::set<int> ids{1, 2, 3, 6, 7, 8, 12, 13, 14, 15, 20, 21};
    return ids;
}

bool isCommonAudioAttribute (int id)
{
    // An id outside the table is simply not in the set, so it needs no range check.
    return commonAudioAttributes().count (id) != 0;
}

//==============================================================================
juce::String formatAttributeSeconds (float seconds)
{
    const auto value = (double)seconds;

    // From 0.2 s upwards the text is in seconds, below it in milliseconds: 0.15 gives "150ms" and
    // 0.2 gives "0.2s".
    if (!(seconds >= 0.2f))
        return wholeNumberText (value * 1000.0) + "ms";

    if (seconds < 60.0f)
        return oneDecimalText (value) + "s";

    // Both parts are rounded down, so the seconds never show as 60: 119.9 gives 1 minute and 59.9
    // seconds, hence "1m59s".
    const auto minutes = std::floor (value / 60.0);
    return wholeNumberText (minutes) + "m" + wholeNumberText (std::floor (value - minutes * 60.0)) + "s";
}

juce::String formatAudioAttributeValue (const AudioAttributeInfo& attribute, float value)
{
    const auto v = (double)value;

    switch (attribute.unit)
    {
        case AudioAttributeUnit::frequency:
            // Kilohertz carry one decimal and hertz none: 44100 gives "44.1kHz", 440 gives
            // "440Hz".
            if (value >= 1000.0f)
                return oneDecimalText (v / 1000.0) + "kHz";

            return wholeNumberText (v) + "Hz";

        case AudioAttributeUnit::time:
            return formatAttributeSeconds (value);

        case AudioAttributeUnit::count:
            return wholeNumberText (v);

        case AudioAttributeUnit::level:
        {
            // Levels are linear amplitudes, with 1.0 as 0 dB and 0.5 as about -6.0 dB. The
            // logarithm has no finite value at zero, so zero, negative and NaN levels take the
            // -100 dB floor, which also limits very small ones.
            const auto decibels = v > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (v)) : -100.0;
            return oneDecimalText (decibels) + "dB";
        }

        case AudioAttributeUnit::proportion:
            // Limited before scaling, so the text stays within 0% and 100%. Halves go to the even
            // number: 0.125 is 12.5 and reads "12%", 0.375 is 37.5 and reads "38%".
            return wholeNumberText ((double)limitTo (0.0f, 1.0f, value) * 100.0) + "%";
    }

    // Reached only by a unit value outside the cases above, as each of them returns.
    return {};
}

//==============================================================================
float logarithmicValueToPosition (float rangeStart, float rangeEnd, float value)
{
    // Limiting first keeps the quotient at 1 or more, so the logarithm is never negative; the
    // outer limit absorbs rounding. In a range of 20 to 20000, the value 200 gives log(10) /
    // log(1000), a position of one third.
    const auto v = limitTo (rangeStart, rangeEnd, value);
    return limitTo (0.0f, 1.0f, std::log (v / rangeStart) / std::log (rangeEnd / rangeStart));
}

float logarithmicPositionToValue (float rangeStart, float rangeEnd, float position)
{
    const auto p = limitTo (0.0f, 1.0f, position);
    // Inverse of the function above: one third in the range 20 to 20000 gives 20 * 10 = 200.
    return rangeStart * std::exp (std::log (rangeEnd / rangeStart) * p);
}

float powerLogValueToPosition (float rangeStart, float rangeEnd, float value)
{
    const auto r = logarithmicValueToPosition (rangeStart, rangeEnd, value);
    // This is r to the power 1.5. For 0.6 in the range 0.06 to 60, r is one third and the position
    // about 0.192, lower than on the plain logarithmic curve.
    return r * std::sqrt (r);
}

float powerLogPositionToValue (float rangeStart, float rangeEnd, float position)
{
    const auto p = limitTo (0.0f, 1.0f, position);
    // The exponent 2/3 undoes the 1.5 of powerLogValueToPosition(): 0.192 becomes one third again
    // and gives about 0.6. Change the two exponents only together.
    return rangeStart * std::exp (std::log (rangeEnd / rangeStart) * std::pow (p, 2.0f / 3.0f));
}

// The range bounds go unused because the bands hold their own; the parameters are there to fit the
// signature that juce::NormalisableRange calls.
float frequencyBandValueToPosition (float, float, float value)
{
    const auto& bands = frequencyBands();

    // Everything at or below the lowest band (and NaN) sits at the slider's start, everything at
    // or above the highest band at its end, so callers always get a position.
    if (!(value > bands.front().range.start))
        return 0.0f;

    if (value >= bands.back().range.end)
        return 1.0f;

    auto previousEnd = 0.0f;

    for (const auto& band : bands)
    {
        const auto top = juce::jmax (band.range.start, band.range.end);

        // A value on a shared edge is taken by the lower band, which gives the same position as
        // the upper one would: 200 Hz is 0.1 either way. For 1000 Hz the middle band gives (800 /
        // 3800) to the power 0.5, about 0.459, so the position is 0.1 + 0.8 * 0.459, about 0.467.
        if ((band.range.start <= value && value < top) || value == top)
            return previousEnd + (band.endPosition - previousEnd) * band.range.convertTo0to1 (value);

        previousEnd = band.endPosition;
    }

    jassertfalse; // the bands cover 20 to 20000 Hz without gaps, so some band must have matched
    return 0.0f;
}

float frequencyBandPositionToValue (float, float, float position)
{
    const auto p = limitTo (0.0f, 1.0f, position);
    auto previousEnd = 0.0f;

    for (const auto& band : frequencyBands())
    {
        // The first band that ends at or after the position contains it, so the fraction lies
        // within 0 to 1. Position 0.1 still belongs to the lowest band and gives 200 Hz.
        if (band.endPosition >= p)
            return band.range.convertFrom0to1 ((p - previousEnd) / (band.endPosition - previousEnd));

        previousEnd = band.endPosition;
    }

    jassertfalse; // the last band ends at 1, which every limited position reaches
    return 0.0f;
}

juce::NormalisableRange<float> makeLinearAttributeRange (float rangeStart, float rangeEnd)
{
    // An interval of 0 means no snapping to steps, and a skew of 1 means a straight line.
    return {rangeStart, rangeEnd, 0.0f, 1.0f};
}

juce::NormalisableRange<float> makeLogarithmicAttributeRange (float rangeStart, float rangeEnd)
{
    // The curve divides by the start and takes a logarithm of the ratio, so a range from 0 cannot
    // use it.
    jassert (rangeStart > 0.0f);
    // The position-to-value function comes first. Both have the same signature, so swapping them
    // would compile and silently invert the slider mapping.
    return {rangeStart, rangeEnd, logarithmicPositionToValue, logarithmicValueToPosition};
}

juce::NormalisableRange<float> makePowerLogAttributeRange (float rangeStart, float rangeEnd)
{
    jassert (rangeStart > 0.0f);
    return {rangeStart, rangeEnd, powerLogPositionToValue, powerLogValueToPosition};
}

juce::NormalisableRange<float> makeFrequencyBandAttributeRange()
{
    // The bounds must match the outer edges of frequencyBands(), which does the actual mapping.
    return {20.0f, 20000.0f, frequencyBandPositionToValue, frequencyBandValueToPosition};
}
