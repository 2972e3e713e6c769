#pragma once

#include "sv_audio_attribute_table.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

//==============================================================================
/**
    One of the 22 numeric properties that the audio analysis measures for every analysed sample: the
    names the database code uses, taken from the full record of audioAttributeTable().

    The camel-case name is the column name in the local database's "audio_attributes" table; the
    snake-case name is the property's key in search text and in the server's records.
*/
struct AudioAttributeColumn
{
    int index;                   // 0 to 21, equal to the row's position in the table
    juce::String camelCaseName;  // e.g. "sampleRate"
    juce::String snakeCaseName;  // e.g. "sample_rate"
    bool isReal;                 // false only for the whole-number properties (analysisVersion, numChannels)
    juce::Identifier identifier; // "audio_" + camelCaseName
};

/** The number of rows of audioAttributeColumns(). */
constexpr int numAudioAttributeColumns = numAudioAttributes;

/** The analysis attribute table's names: the 22 properties in their fixed order, built on first
    use from audioAttributeTable(). Any thread.
*/
const std::vector<AudioAttributeColumn>& audioAttributeColumns();

/** The row of an index, or nullptr when the index lies outside 0 to 21. */
const AudioAttributeColumn* findAudioAttributeColumn (int index);

//==============================================================================
/**
    A value range of one audio attribute, as a search filters on it.

    A minimum of noMinimum means there is no lower bound and a maximum of noMaximum that there is
    no upper bound; both are finite (the lowest and the largest float).
*/
struct AudioAttributeRange
{
    static constexpr float noMinimum = std::numeric_limits<float>::lowest();
    static constexpr float noMaximum = std::numeric_limits<float>::max();

    int attributeIndex = -1; // 0 to 21, an index of audioAttributeColumns()
    float minimum = noMinimum;
    float maximum = noMaximum;
};
