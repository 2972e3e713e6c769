#include "sv_feature_classifier.h"

#include <foundation/sv_bounded_json_reader.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <stdexcept>

//==============================================================================
std::vector<float> BinnedFeature::oneHot (float value) const
{
    // A value that is not a number fails every comparison and so lands in the first slot.
    size_t index = 0;

    while (index < splits.size() && value >= splits[index])
        ++index;

    std::vector<float> block (splits.size() + 1, 0.0f);
    block[index] = 1.0f;
    return block;
}

std::vector<float> FeatureScaler::transform (const std::vector<float>& x) const
{
    if (x.size() > mean.size() || x.size() > scale.size())
        throw std::runtime_error ("scaler has fewer entries than the input");

    std::vector<float> result (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        result[i] = (x[i] - mean[i]) / scale[i];

    return result;
}

BinnedFeature parseBinnedFeature (const juce::var& definition)
{
    if (!definition.isArray())
        throw std::runtime_error ("binned feature definition is not an array");

    if (definition.size() != 2)
        throw std::runtime_error ("binned feature definition expected two elements, has "
                                  + std::to_string (definition.size()));

    const auto& name = definition[0];
    const auto& splits = definition[1];

    if (!name.isString())
        throw std::runtime_error ("binned feature definition missing feature name");

    if (!splits.isArray())
        throw std::runtime_error ("binned feature definition expected value split array");

    BinnedFeature feature;

    if (!SvAnalysis::tryGetFeatureId (name.toString(), feature.featureId))
        throw std::runtime_error ("unknown feature name " + name.toString().toStdString());

    // JSON integers arrive as int or int64 variants; only literals with a fraction or an exponent
    // are doubles, and the format asks for those.
    for (int i = 0; i < splits.size(); ++i)
    {
        if (!splits[i].isDouble())
            throw std::runtime_error ("binned feature split array contains a non-numerical value");

        feature.splits.push_back ((float)(double)splits[i]);
    }

    return feature;
}

bool compareByProbability (const Prediction& a, const Prediction& b)
{
    return a.probability > b.probability;
}

bool compareByFeatureName (const BinnedFeature& a, const BinnedFeature& b)
{
    return SvAnalysis::getFeatureName (a.featureId) < SvAnalysis::getFeatureName (b.featureId);
}

//==============================================================================
struct DNN::Network
{
    cv::dnn::Net net;
};

namespace
{
bool isExistingFile (const juce::String& path)
{
    // Relative paths are taken from the working folder, as OpenCV's reader takes them.
    return path.isNotEmpty() && juce::File::getCurrentWorkingDirectory().getChildFile (path).existsAsFile();
}

[[noreturn]] void throwMalformedMetaFile()
{
    throw std::runtime_error ("malformed meta file");
}
} // namespace

DNN::DNN (const juce::String& modelPath)
    : network (std::make_unique<Network>())
{
    // One classification is a few small layers over one feature vector, far too little to share
    // out; with OpenCV's own worker threads every forward() woke them all, and they spun yielding
    // beside the analysis threads, which already classify several sounds at once. This is the only
    // use of OpenCV in the process, so its functions run on the calling thread.
    cv::setNumThreads (0);

    if (!isExistingFile (modelPath))
        throw std::runtime_error ("model file not found");

    network->net = cv::dnn::readNetFromTensorflow (modelPath.toStdString(), std::string());

    if (network->net.empty())
        throw std::runtime_error ("Failed to load DNN. OpenCV returned an empty network for "
                                  + modelPath.toStdString());

    const auto metaPath = modelPath + ".meta.json";

    if (!isExistingFile (metaPath))
        throw std::runtime_error ("meta file not found");

    // A file that is not JSON (or is larger or deeper than a description may be) reads as a
    // void value and, like any top level that is not an object, carries none of the properties.
    const auto metaFile = juce::File::getCurrentWorkingDirectory().getChildFile (metaPath);
    juce::var meta;

    if (metaFile.getSize() <= JsonReadLimits().maxBytes)
        readBoundedJson (metaFile.loadFileAsString(), meta);

    if (meta.getDynamicObject() == nullptr)
        throwMalformedMetaFile();

    numInputs = (int)meta["numInputs"];
    numOutputs = (int)meta["numOutputs"];

    bool scalerIsComplete = true;

    if (meta.hasProperty ("scaler"))
    {
        const auto& mean = meta["scaler"]["mean"];
        const auto& scale = meta["scaler"]["scale"];

        // One pair per element of "mean"; a shorter "scale" would leave inputs without a divisor.
        if (scale.size() < mean.size())
            scalerIsComplete = false;
        else
            for (int i = 0; i < mean.size(); ++i)
            {
                scaler.mean.push_back ((float)(double)mean[i]);
                scaler.scale.push_back ((float)(double)scale[i]);
            }
    }

    featureNames.clear();

    if (meta.hasProperty ("features"))
    {
        const auto& features = meta["features"];

        for (int i = 0; i < features.size(); ++i)
            featureNames.add (features[i].toString());

        featureNames.sort (true);
    }

    if (meta.hasProperty ("binnedFeatures"))
    {
        const auto& definitions = meta["binnedFeatures"];

        if (!definitions.isArray())
            throwMalformedMetaFile();

        for (int i = 0; i < definitions.size(); ++i)
            binnedFeatures.push_back (parseBinnedFeature (definitions[i]));

        std::sort (binnedFeatures.begin(), binnedFeatures.end(), compareByFeatureName);
    }

    labels.clear();
    const auto& labelList = meta["labels"];

    for (int i = 0; i < labelList.size(); ++i)
        labels.add (labelList[i].toString());

    const bool hasInputs = !featureNames.isEmpty() || !binnedFeatures.empty();
    const bool outputsMatch = labels.size() == numOutputs || (numOutputs == 1 && labels.size() == 2);

    // Classification scales every input, so the scaler must cover all of them.
    const bool scalerCoversInputs = scalerIsComplete && (int)scaler.mean.size() >= numInputs;

    if (!hasInputs || !outputsMatch || !scalerCoversInputs)
        throwMalformedMetaFile();

    description = labels.joinIntoString ("/ ");
}

DNN::~DNN() = default;

std::vector<Prediction> DNN::classify (const std::vector<float>& input, bool sorted)
{
    if ((int)input.size() != numInputs)
        throw std::runtime_error ("Feature size (" + std::to_string (input.size())
                                  + ") does not match input size (" + std::to_string (numInputs) + ")");

    auto scaled = scaler.transform (input);

    const int shape[] = {1, (int)scaled.size()};
    const cv::Mat blob (2, shape, CV_32F, scaled.data());
    network->net.setInput (blob, "", 1.0, cv::Scalar());

    cv::Mat output = network->net.forward();

    if (output.depth() != CV_32F)
        output.convertTo (output, CV_32F);

    if (!output.isContinuous())
        output = output.clone();

    const auto* values = output.ptr<float>();
    const auto numValues = (int)output.total();

    std::vector<Prediction> results;
    results.reserve ((size_t)numValues);

    for (int i = 0; i < numValues; ++i)
        results.push_back ({i < labels.size() ? labels[i] : juce::String(), values[i]});

    if (sorted)
        std::sort (results.begin(), results.end(), compareByProbability);

    return results;
}

//==============================================================================
void ChainedDNN::addStage (const juce::String& key, std::unique_ptr<FeatureClassifier> stage)
{
    stages[key] = std::move (stage);
}

int ChainedDNN::getNumInputs() const
{
    const auto root = stages.find (rootKey);
    return root == stages.end() ? 0 : root->second->getNumInputs();
}

int ChainedDNN::getNumOutputs() const
{
    int total = 0;

    for (auto& [key, stage] : stages)
        if (key != rootKey)
            total += stage->getNumOutputs();

    return total;
}

juce::StringArray ChainedDNN::getFeatureNames() const
{
    const auto root = stages.find (rootKey);
    return root == stages.end() ? juce::StringArray() : root->second->getFeatureNames();
}

juce::StringArray ChainedDNN::getLabels() const
{
    juce::StringArray result;
    const auto root = stages.find (rootKey);

    if (root == stages.end())
        return result;

    for (auto& rootLabel : root->second->getLabels())
    {
        const auto stage = stages.find (rootLabel);

        if (stage != stages.end() && rootLabel != rootKey)
            result.addArray (stage->second->getLabels());
    }

    result.sort (true);
    return result;
}

std::vector<Prediction> ChainedDNN::classify (const std::vector<float>& input, bool sorted)
{
    const auto root = stages.find (rootKey);

    // Without a first stage nothing could classify; refuse rather than run a missing stage.
    if (root == stages.end())
        throw std::runtime_error ("classifier chain has no root stage");

    if ((int)input.size() != root->second->getNumInputs())
        throw std::runtime_error ("Feature size does not match input size");

    std::vector<Prediction> results;

    for (auto& rootResult : root->second->classify (input, true))
    {
        const auto stage = stages.find (rootResult.label);

        if (stage == stages.end() || rootResult.label == rootKey)
            continue;

        for (auto& refined : stage->second->classify (input, false))
            results.push_back ({refined.label, refined.probability * rootResult.probability});
    }

    if (sorted)
        std::sort (results.begin(), results.end(), compareByProbability);

    return results;
}
