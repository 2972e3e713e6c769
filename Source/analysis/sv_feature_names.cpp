/*
 * Builds the fixed table that gives analysis feature ids their names, and its inverse from name to
 * id. The builder numbers names in the order they are added, so the sequence of calls in
 * buildFeatureNames() is itself the id assignment. Both maps are made on first use, the inverse
 * from the forward one, and are only read afterwards. getFeatureName() throws for an unknown id,
 * while tryGetFeatureId() reports an unknown name by returning false.
 */
#include "sv_feature_names.h"

#include <stdexcept>

namespace SvAnalysis
{
namespace
{
struct FeatureNameTableBuilder
{
    std::map<AnalysisFeatureId, juce::String> names;

    // The next id is the current map size, so ids run from 0 without gaps as long as entries are
    // only ever added here.
    void add (const juce::String& name) { names.emplace ((int)names.size(), name); }

    void addAll (std::initializer_list<const char*> list)
    {
        for (auto* name : list)
            add (name);
    }

    // Keeps the three ids of one base adjacent: "Spectral centroid" gets 33, its stddev 34 and its
    // periodicity 35, and "Spectral spread" follows at 36.
    void addWithStddevAndPeriodicity (const juce::String& base)
    {
        add (base);
        add (base + " stddev");
        add (base + " periodicity");
    }

    // Numbered and pitch-class groups list all plain names, then all with each suffix in turn.
    void addGroupWithSuffixes (const juce::StringArray& baseNames,
                               std::initializer_list<const char*> suffixes)
    {
        for (auto& base : baseNames)
            add (base);

        // The suffix loop is the outer one, so a suffixed name lies a whole group length after its
        // plain name: "Energy band 1" is 89, its stddev 95 and its periodicity 101.
        for (auto* suffix : suffixes)
            for (auto& base : baseNames)
                add (base + suffix);
    }

    static juce::StringArray numbered (const juce::String& prefix, int count)
    {
        juce::StringArray result;

        for (int i = 1; i <= count; ++i)
            result.add (prefix + juce::String (i));

        return result;
    }
};

std::map<AnalysisFeatureId, juce::String> buildFeatureNames()
{
    FeatureNameTableBuilder t;

    // Inserting, removing or reordering a name anywhere but at the end shifts the ids of
    // everything after it.
    t.addAll ({"File name", "File format", "Sample rate", "Num channels", "Analyser version",
               "Length is BPM aligned", "Duration", "Duration (ex silence)", "Start time", "End time",
               "Attack time", "Decay time", "Temporal centroid (abs)", "Temporal centroid (norm)"});
    t.addAll ({"Log duration", "Log duration (ex silence)", "Log start time", "Log end time",
               "Log attack time", "Log decay time", "Log temporal centroid"});
    t.addAll (
        {"Peak level", "Peak level periodicity", "Average RMS", "Maximum RMS", "RMS level periodicity"});
    t.addAll ({"Stereo width", "Stereo width (loud)", "Stereo width (quiet)"});
    t.addAll ({"Transient peak", "Transient periodicity", "Thump peak", "Thump periodicity"});

    for (auto* base :
         {"Spectral centroid", "Spectral spread", "Spectral slope", "Spectral skew", "Spectral kurtosis",
          "Spectral flatness", "Spectral irregularity", "Spectral entropy", "Spectral flux"})
        t.addWithStddevAndPeriodicity (base);

    t.addAll ({"Bass proportion", "Treble proportion"});

    // The capitals of "High Rolloff Frequency" are part of the vocabulary the model files use.
    for (auto* base : {"Low rolloff frequency", "High Rolloff Frequency", "Log spectral centroid",
                       "Log spectral spread", "Log spectral slope", "Log spectral skew",
                       "Log spectral kurtosis", "Log low rolloff frequency", "Log high rolloff frequency"})
        t.addWithStddevAndPeriodicity (base);

    t.addGroupWithSuffixes (FeatureNameTableBuilder::numbered ("Energy band ", 6),
                            {" stddev", " periodicity"});
    // Four runs of 13 names take ids 107 to 158; "MFCC 1 RMS delta" is 107 + 3 x 13 = 146.
    t.addGroupWithSuffixes (FeatureNameTableBuilder::numbered ("MFCC ", 13),
                            {" stddev", " periodicity", " RMS delta"});

    juce::StringArray chroma;

    for (auto* pitchClass : {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"})
        chroma.add (juce::String ("Chroma ") + pitchClass);

    t.addGroupWithSuffixes (chroma, {" stddev", " periodicity"});

    t.addAll ({"Chroma max average", "Chroma min average", "Chroma stddev average", "Chroma entropy average",
               "Chroma max stddev", "Chroma min stddev", "Chroma stddev stddev", "Chroma entropy stddev",
               "Chroma max periodicity", "Chroma min periodicity", "Chroma stddev periodicity",
               "Chroma entropy periodicity", "Chroma periodicity mean", "Chroma periodicity min",
               "Chroma periodicity max", "Chroma periodicity stddev"});

    for (auto* base : {"Monophonicity", "Harmonicity", "Odd harmonic energy", "Even harmonic energy"})
        t.addWithStddevAndPeriodicity (base);

    t.addAll ({"Swing", "Rhythmic density", "Frame data"});

    // The lists add up to 226 names, ids 0 to 225. The check runs in debug builds only, and
    // catches a changed list whose constant was not changed with it.
    jassert ((int)t.names.size() == numAnalysisFeatures);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // map would be copied.
    return std::move (t.names);
}
} // namespace

const std::map<AnalysisFeatureId, juce::String>& featureNames()
{
    // A function-local static is built exactly once even when several analysis threads ask first.
    static const auto names = buildFeatureNames();
    return names;
}

const std::map<juce::String, AnalysisFeatureId>& featureIdsByName()
{
    static const auto ids = []
    {
        std::map<juce::String, AnalysisFeatureId> result;

        // Were two ids to share a name, the higher id would win, because the map is walked in
        // ascending order.
        for (auto& [id, name] : featureNames())
            result[name] = id;

        return result;
    }();

    return ids;
}

// The reference points into the static table, so it stays valid after the call returns.
const juce::String& getFeatureName (AnalysisFeatureId id)
{
    auto& names = featureNames();
    auto found = names.find (id);

    if (found == names.end())
        throw std::out_of_range ("analysis feature id out of range: " + std::to_string (id));

    return found->second;
}

// Matching is exact, including case. On failure id keeps the value the caller gave it.
bool tryGetFeatureId (const juce::String& name, AnalysisFeatureId& id)
{
    auto& ids = featureIdsByName();
    auto found = ids.find (name);

    if (found == ids.end())
        return false;

    id = found->second;
    return true;
}
} // namespace SvAnalysis
