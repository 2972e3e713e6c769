#pragma once

#include "sv_feature_names.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

//==============================================================================
/** One classifier output. */
struct Prediction
{
    juce::String label;
    float probability = 0.0f;
};

/** An input feature that enters the network as a one-hot block instead of as a number. */
struct BinnedFeature
{
    SvAnalysis::AnalysisFeatureId featureId = 0;
    std::vector<float> splits; ///< in the order of the definition

    /** The block for a value: splits.size() + 1 floats, 1 at the first split the value is below
        (a value that is not a number is below every split), else at the last slot.
    */
    std::vector<float> oneHot (float value) const;
};

/** Standardisation of the inputs: (x[i] - mean[i]) / scale[i]. */
struct FeatureScaler
{
    std::vector<float> mean, scale;
    std::vector<float> transform (const std::vector<float>& x) const;
};

/** Reads a binned feature definition [name, [splits...]] of a meta file.
    @throws std::runtime_error with the texts of the meta-file checks.
*/
BinnedFeature parseBinnedFeature (const juce::var& definition);

bool compareByProbability (const Prediction& a, const Prediction& b);
bool compareByFeatureName (const BinnedFeature& a, const BinnedFeature& b);

//==============================================================================
/** Maps a vector of analysis features to labelled probabilities. */
class FeatureClassifier
{
public:
    virtual ~FeatureClassifier() = default;
    virtual juce::String getDescription() const = 0;
    virtual int getNumInputs() const = 0;
    virtual int getNumOutputs() const = 0;
    virtual juce::StringArray getFeatureNames() const = 0;
    virtual std::vector<BinnedFeature> getBinnedFeatures() const = 0;
    virtual juce::StringArray getLabels() const = 0;

    /** Runs the classifier once. Not thread safe: one thread at a time per instance.
        @throws std::runtime_error when the input length differs from getNumInputs().
    */
    virtual std::vector<Prediction> classify (const std::vector<float>& input, bool sorted) = 0;
};

//==============================================================================
/**
    A network stored as a binary TensorFlow frozen graph (the model file) run through OpenCV's
    dnn module, with a JSON side file (model path + ".meta.json") describing its inputs, their
    scaling and its output labels. Read-only once built.
*/
class DNN : public FeatureClassifier
{
public:
    /** Loads the model and its meta file. @throws std::runtime_error (or OpenCV's errors). */
    explicit DNN (const juce::String& modelPath);
    ~DNN() override;

    juce::String getDescription() const override { return description; }
    int getNumInputs() const override { return numInputs; }
    int getNumOutputs() const override { return numOutputs; }
    juce::StringArray getFeatureNames() const override { return featureNames; }
    std::vector<BinnedFeature> getBinnedFeatures() const override { return binnedFeatures; }
    juce::StringArray getLabels() const override { return labels; }
    std::vector<Prediction> classify (const std::vector<float>& input, bool sorted) override;

private:
    struct Network;
    std::unique_ptr<Network> network;
    int numInputs = 0, numOutputs = 0;
    FeatureScaler scaler;
    juce::StringArray featureNames;
    std::vector<BinnedFeature> binnedFeatures;
    juce::StringArray labels;
    juce::String description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DNN)
};

//==============================================================================
/** Classifiers in stages: the stage under "__root__" first, then the stage stored under each
    root label refines it. Nothing in the application builds one yet.
*/
class ChainedDNN : public FeatureClassifier
{
public:
    static constexpr const char* rootKey = "__root__";

    void addStage (const juce::String& key, std::unique_ptr<FeatureClassifier> stage);

    int getNumInputs() const override;
    int getNumOutputs() const override;
    juce::StringArray getFeatureNames() const override;
    std::vector<BinnedFeature> getBinnedFeatures() const override { return {}; }
    juce::StringArray getLabels() const override;
    std::vector<Prediction> classify (const std::vector<float>& input, bool sorted) override;

protected:
    std::map<juce::String, std::unique_ptr<FeatureClassifier>> stages;
};
