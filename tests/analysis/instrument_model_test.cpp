/*
 * Runs the installed instrument classifier end to end and checks its label list against the asset
 * files. One test walks from each model label to its entry in tags.xml and on, by uuid, to the
 * name in system_tags.xml. The other synthesises two sounds, writes them as WAV files, analyses
 * them, builds the input vector from the features and compares the top label. The input order
 * comes from the loaded model itself, so the vector has to be built with the same classifier that
 * then classifies it.
 */
#include <analysis/sv_feature_analyser.h>
#include <analysis/sv_feature_classifier.h>

#include <common/sv_test_support.h>
#include <foundation/wav_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

// The instrument classifier installed with the application, read as the instrument tagger reads it.
namespace instrumentmodeltest
{
const juce::File modelFolder = juce::File (SV_REPOSITORY_ASSETS_DIR).getChildFile ("classifiers/instruments");

// Upper-casing has to come first, because the kept set holds no lower-case letters: "Hi-Hat 2!"
// becomes "HI-HAT 2", whereas filtering first would leave "H-H 2".
juce::String normaliseLabel (const juce::String& text)
{
    return text.toUpperCase().retainCharacters (" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-");
}

/** The input vector: binned blocks in the classifier's order, then its feature names, a group
    name standing for its range of ids. */
std::vector<float> buildInput (const FeatureClassifier& classifier, const SvAnalysis::AnalysisResultMap& features)
{
    // Both ends of a range are included, so {107, 119} adds 13 values and {159, 170} adds 12.
    static const std::map<juce::String, std::pair<int, int>> groups = {
        {"MFCCs", {107, 119}},        {"MFCCs stddev", {120, 132}},       {"MFCCs periodicity", {133, 145}},
        {"MFCCs RMS delta", {146, 158}}, {"Energy bands", {89, 94}},      {"Energy bands stddev", {95, 100}},
        {"Energy bands periodicity", {101, 106}}, {"Chroma", {159, 170}}, {"Chroma stddev", {171, 182}},
        {"Chroma periodicity", {183, 194}}};

    const auto value = [&features] (int id)
    {
        const auto found = features.find (id);

        // Skipping an absent feature would shift every later value to the wrong input, so it
        // throws instead.
        if (found == features.end())
            throw std::runtime_error ("missing feature " + SvAnalysis::getFeatureName (id).toStdString());

        return (float)(double)found->second;
    };

    std::vector<float> input;

    for (auto& binned : classifier.getBinnedFeatures())
        for (auto v : binned.oneHot (value (binned.featureId)))
            input.push_back (v);

    for (auto& name : classifier.getFeatureNames())
    {
        bool isGroup = false;

        for (auto& [groupName, range] : groups)
        {
            if (groupName.equalsIgnoreCase (name))
            {
                for (int id = range.first; id <= range.second; ++id)
                    input.push_back (value (id));

                isGroup = true;
            }
        }

        // A name that is neither a group nor a known feature adds nothing here; the size check in
        // topLabel then shows the vector as too short.
        SvAnalysis::AnalysisFeatureId id = 0;

        if (!isGroup && SvAnalysis::tryGetFeatureId (name, id))
            input.push_back (value (id));
    }

    return input;
}

TEST (InstrumentModel, EveryLabelNamesAnInstrumentOfTheCatalogue)
{
    DNN dnn (modelFolder.getChildFile ("model.pb").getFullPathName());
    // Without this, an empty label list would let the loop below pass with nothing checked.
    ASSERT_GT (dnn.getLabels().size(), 1);

    const auto labelFile = juce::parseXML (modelFolder.getChildFile ("tags.xml"));
    ASSERT_NE (labelFile, nullptr);
    const auto labelTree = juce::ValueTree::fromXml (*labelFile);
    ASSERT_GT (labelTree.getNumChildren(), 0);

    const auto catalogue = juce::parseXML (juce::File (SV_REPOSITORY_ASSETS_DIR).getChildFile ("devserver/system_tags.xml"));
    ASSERT_NE (catalogue, nullptr);
    std::map<juce::String, juce::String> catalogueNames;

    for (auto* tag : catalogue->getChildIterator())
        catalogueNames[tag->getChildElementAllSubText ("uuid", {})] = tag->getChildElementAllSubText ("name", {});

    for (auto& label : dnn.getLabels())
    {
        SCOPED_TRACE (label);
        EXPECT_EQ (label, normaliseLabel (label)) << "the tagger looks labels up as written";

        juce::ValueTree entry;

        // The first matching entry wins; later duplicates are ignored.
        for (const auto& child : labelTree)
            if (normaliseLabel (child["name"].toString()) == label && !entry.isValid())
                entry = child;

        ASSERT_TRUE (entry.isValid()) << "no tags.xml entry";
        // An unknown uuid makes operator[] insert an empty name, which then fails to match the
        // entry's name.
        EXPECT_EQ (catalogueNames[entry["uuid"].toString()], entry["name"].toString());
    }
}

//==============================================================================
juce::File writeSound (const juce::File& file, double seconds, const std::function<double (double t)>& sample)
{
    constexpr double rate = 44100.0;
    // Callbacks may carry state from sample to sample, as both sounds below do, so they rely on
    // one call per sample in ascending order. A single channel avoids a second pass.
    const auto audio = svtest::makeTestAudio (1, (int)(seconds * rate),
                                              [&] (int, int i) { return (float)sample (i / rate); });
    EXPECT_TRUE (svtest::writeTestWav (file, audio, rate, 16));
    return file;
}

/** The best result, or an empty label; it must pass the tagger's acceptance threshold. */
juce::String topLabel (DNN& dnn, SvAnalysis::FeatureAnalyser& analyser, const juce::File& sound)
{
    SvAnalysis::AnalysisResultMap features;
    EXPECT_EQ (analyser.analyseFile (sound.getFullPathName(), features), "");

    const auto input = buildInput (dnn, features);
    EXPECT_EQ ((int)input.size(), dnn.getNumInputs());

    const auto results = dnn.classify (input, true);

    // A best result under 0.25 counts as no answer, and the empty label fails the caller's
    // comparison; exactly 0.25 is accepted.
    if (results.empty() || results[0].probability < 0.25f)
        return {};

    return results[0].label;
}

TEST (InstrumentModel, ClassifiesASynthesisedKickAndPad)
{
    DNN dnn (modelFolder.getChildFile ("model.pb").getFullPathName());
    SvAnalysis::FeatureAnalyser analyser;
    svtest::TempFolder folder;
    const auto twoPi = juce::MathConstants<double>::twoPi;

    // A sine falling from 150 Hz to 50 Hz within a few tens of milliseconds, gone after half a second.
    const auto kick = writeSound (folder / "kick.wav", 0.8, [twoPi, phase = 0.0] (double t) mutable
    {
        // The phase is summed in cycles per sample because the pitch moves; multiplying the
        // current frequency by t would bend it wrongly. The pitch is 150 Hz at t = 0 and about 87
        // Hz at t = 0.04.
        phase += (50.0 + 100.0 * std::exp (-t / 0.04)) / 44100.0;
        return 0.9 * std::sin (twoPi * phase) * std::exp (-t / 0.15);
    });

    // An A minor chord of slightly detuned saw waves, swelling in over a second and held.
    const auto pad = writeSound (folder / "pad.wav", 3.5, [twoPi, smoothed = 0.0] (double t) mutable
    {
        double x = 0.0;

        for (auto hz : {220.0, 261.63, 329.63, 440.0})
            for (auto detune : {0.996, 1.004})
            {
                const auto phase = hz * detune * t;
                // The fractional part of the phase maps to -1..1: a phase of 2.75 gives 0.5.
                x += 2.0 * (phase - std::floor (phase)) - 1.0;
            }

        // One-pole low-pass at 1200 Hz, moving about 0.157 of the way to the input per sample.
        // Dividing by 8 averages the four notes times two detunings.
        smoothed += (1.0 - std::exp (-twoPi * 1200.0 / 44100.0)) * (x / 8.0 - smoothed);
        // The 3.5 must match the length given to writeSound, so that the last 0.3 s fade to
        // silence; at t = 3.35 the fade factor is 0.5.
        return 0.8 * smoothed * std::min (1.0, t / 1.0) * std::min (1.0, (3.5 - t) / 0.3);
    });

    EXPECT_EQ (topLabel (dnn, analyser, kick), "KICK");
    EXPECT_EQ (topLabel (dnn, analyser, pad), "PAD");
}
} // namespace instrumentmodeltest
