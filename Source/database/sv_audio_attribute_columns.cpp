#include "sv_audio_attribute_columns.h"

namespace
{
std::vector<AudioAttributeColumn> buildAudioAttributeColumns()
{
    struct Row
    {
        const char* camelCase;
        const char* snakeCase;
        bool isReal;
    };

    // The order is the table's column order and the meaning of every index: never reorder.
    static const Row rows[] = {
        { "analysisVersion",        "analysis_version",         false },
        { "sampleRate",             "sample_rate",              true },
        { "fileDuration",           "file_duration",            true },
        { "numChannels",            "num_channels",             false },
        { "startTime",              "start_time",               true },
        { "endTime",                "end_time",                 true },
        { "lengthExcludingSilence", "length_excluding_silence", true },
        { "oneShotAttackTime",      "one_shot_attack_time",     true },
        { "oneShotDecayTime",       "one_shot_decay_time",      true },
        { "peakLevel",              "peak_level",               true },
        { "averageRMS",             "average_rms",              true },
        { "maximumRMS",             "maximum_rms",              true },
        { "stereoWidth",            "stereo_width",             true },
        { "transientStrength",      "transient_strength",       true },
        { "thumpStrength",          "thump_strength",           true },
        { "spectralCentroid",       "spectral_centroid",        true },
        { "bassProportion",         "bass_proportion",          true },
        { "trebleProportion",       "treble_proportion",        true },
        { "rolloffLF",              "rolloff_lf",               true },
        { "rolloffHF",              "rolloff_hf",               true },
        { "swing",                  "swing",                    true },
        { "rhythmicDensity",        "rhythmic_density",         true },
    };

    static_assert (std::size (rows) == (size_t) numAudioAttributeColumns);

    std::vector<AudioAttributeColumn> columns;
    columns.reserve (std::size (rows));

    for (const auto& row : rows)
    {
        const juce::String camelCase (row.camelCase);
        columns.push_back ({ (int) columns.size(), camelCase, juce::String (row.snakeCase), row.isReal,
                             juce::Identifier ("audio_" + camelCase) });
    }

    return columns;
}
} // namespace

const std::vector<AudioAttributeColumn>& audioAttributeColumns()
{
    static const std::vector<AudioAttributeColumn> columns = buildAudioAttributeColumns();
    return columns;
}

const AudioAttributeColumn* findAudioAttributeColumn (int index)
{
    const auto& columns = audioAttributeColumns();

    if (index < 0 || index >= (int) columns.size())
        return nullptr;

    return &columns[(size_t) index];
}
