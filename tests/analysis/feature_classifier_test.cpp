/*
 * Builds tiny TensorFlow graphs byte by byte, stores them with a JSON side file in a temporary
 * folder, and loads them through DNN to check which files are accepted, how features are ordered
 * and which probabilities come out. ProtoMessage encodes the fields, GraphBuilder strings nodes
 * together, and the fixture's write puts model and meta file where the DNN constructor looks for
 * them. Expected probabilities are worked out in the tests themselves, and failures are exceptions
 * whose texts are mostly compared word for word. The remaining tests cover binned features and the
 * scaler directly, and a ChainedDNN whose stages return fixed results instead of running networks.
 */
#include <analysis/sv_feature_classifier.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace classifiertest
{
//==============================================================================
/** Just enough of the protocol buffer wire format to write a TensorFlow GraphDef. */
class ProtoMessage
{
public:
    // Appends a number field, wire type 0. Like the other writers it returns the object itself, so
    // calls chain and the fields land in the order of the calls.
    ProtoMessage& varint (int field, uint64_t value)
    {
        key (field, 0);
        writeVarint (value);
        return *this;
    }

    // Appends a length-delimited field, wire type 2: key, size in bytes, then the content.
    // Strings, raw tensor data and nested messages all use this form.
    ProtoMessage& bytes (int field, const std::string& content)
    {
        key (field, 2);
        writeVarint (content.size());
        data += content;
        return *this;
    }

    // Copies the child's bytes as they are now, so a child must be complete before it is added to
    // its parent.
    ProtoMessage& message (int field, const ProtoMessage& child) { return bytes (field, child.data); }

    std::string data;

private:
    // The low three bits hold the wire type and the rest the field number: field 5 with wire type
    // 2 gives 5 * 8 + 2 = 42.
    void key (int field, int wireType) { writeVarint ((uint64_t)(field << 3 | wireType)); }

    // Writes seven bits at a time, lowest first, with the top bit set on every byte but the last.
    // 300 becomes 0xAC 0x02: the low bits 0x2C with the top bit added, then the remaining 2.
    void writeVarint (uint64_t value)
    {
        // The test comes after the first pass, so 0 still produces one byte; with a plain while
        // loop the field would have a key and no value.
        do
        {
            auto byte = (char)(value & 0x7f);
            value >>= 7;
            data += (char)(value != 0 ? (byte | 0x80) : byte);
        } while (value != 0);
    }
};

constexpr int floatType = 1; // DT_FLOAT

// Adds one entry per dimension, outermost first, with the size in the entry's field 1. An empty
// list gives the shape of a scalar.
ProtoMessage shapeOf (const std::vector<int>& dims)
{
    ProtoMessage shape;

    for (auto size : dims)
        shape.message (2, ProtoMessage().varint (1, (uint64_t)size));

    return shape;
}

// An attribute value keeps each kind of content under its own field number: 5 for a bool, 6 for a
// type, 7 for a shape and 8 for a tensor. The number chosen therefore tells the reader what the
// value is.
ProtoMessage typeAttr() { return ProtoMessage().varint (6, floatType); }
// false is written out as an explicit 0. Leaving the field out would give an attribute with no
// kind of value set at all.
ProtoMessage boolAttr (bool value) { return ProtoMessage().varint (5, value ? 1 : 0); }

// Makes a float tensor from values in row-major order. The number of values must equal the product
// of dims; nothing here checks it.
ProtoMessage tensorAttr (const std::vector<int>& dims, const std::vector<float>& values)
{
    std::string content (values.size() * sizeof (float), '\0');
    std::memcpy (content.data(), values.data(), content.size()); // little-endian, as TensorFlow stores it

    ProtoMessage tensor;
    tensor.varint (1, floatType).message (2, shapeOf (dims)).bytes (4, content);
    return ProtoMessage().message (8, tensor);
}

/** A frozen graph built node by node: name=1, op=2, input=3, attr=5 (map entries key=1 value=2). */
class GraphBuilder
{
public:
    // Adds a node whose inputs are the names of other nodes, so the spelling must match exactly.
    // The callers here add a node after those it reads from.
    void node (const std::string& name, const std::string& op, const std::vector<std::string>& inputs,
               const std::vector<std::pair<std::string, ProtoMessage>>& attrs)
    {
        ProtoMessage node;
        node.bytes (1, name).bytes (2, op);

        for (auto& input : inputs)
            node.bytes (3, input);

        for (auto& [attrName, value] : attrs)
            node.message (5, ProtoMessage().bytes (1, attrName).message (2, value));

        graph.message (1, node);
    }

    std::string data() const { return graph.data; }

private:
    ProtoMessage graph;
};

/** input (1 x numInputs) -> MatMul (weights, row-major numInputs x numOutputs) -> BiasAdd -> activation. */
std::string denseGraph (int numInputs, int numOutputs, const std::vector<float>& weights,
                        const std::vector<float>& bias, const std::string& activation = "Softmax")
{
    GraphBuilder g;
    // The input has a fixed batch size of 1, so the network takes one row of numInputs values at a
    // time.
    g.node ("input", "Placeholder", {}, {{"dtype", typeAttr()}, {"shape", ProtoMessage().message (7, shapeOf ({1, numInputs}))}});
    g.node ("weights", "Const", {}, {{"dtype", typeAttr()}, {"value", tensorAttr ({numInputs, numOutputs}, weights)}});
    g.node ("bias", "Const", {}, {{"dtype", typeAttr()}, {"value", tensorAttr ({numOutputs}, bias)}});
    // With both transposes off, output o is the sum over i of input[i] * weights[i * numOutputs +
    // o]. The tests with hand-computed results depend on this layout.
    g.node ("dense", "MatMul", {"input", "weights"},
            {{"T", typeAttr()}, {"transpose_a", boolAttr (false)}, {"transpose_b", boolAttr (false)}});
    g.node ("logits", "BiasAdd", {"dense", "bias"}, {{"T", typeAttr()}});
    // The activation is used directly as the node's operation, so it must be a TensorFlow op name
    // such as Softmax or Sigmoid.
    g.node ("output", activation, {"logits"}, {{"T", typeAttr()}});
    return g.data();
}

std::vector<float> identity (int n)
{
    std::vector<float> w ((size_t)(n * n), 0.0f);

    for (int i = 0; i < n; ++i)
        w[(size_t)(i * n + i)] = 1.0f;

    return w;
}

/** The three-way identity network: softmax of the scaled input itself. */
std::string identitySoftmax3() { return denseGraph (3, 3, identity (3), {0.0f, 0.0f, 0.0f}); }

// Means of 0 and scales of 1 make the scaler pass its input through unchanged.
const char* const plainMeta = R"({"numInputs": 3, "numOutputs": 3,
    "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
    "features": ["Duration", "Peak level", "Average RMS"], "labels": ["kick", "snare", "hat"]})";

// GoogleTest creates a new fixture object for each test, so every test starts with its own folder
// and no files from another one.
class FeatureClassifierFiles : public ::testing::Test
{
protected:
    /** Writes the model and, unless meta is null, its side file; returns the model path. */
    juce::String write (const std::string& model, const char* meta, const juce::String& name = "model.pb")
    {
        auto file = folder / name;
        EXPECT_TRUE (file.replaceWithData (model.data(), model.size()));

        // A null meta writes nothing, but it does not remove a side file left by an earlier write
        // under the same name. A test of a missing meta file needs a name not yet used with one.
        if (meta != nullptr)
        {
            // The suffix is added to the whole file name, extension included: model.pb goes with
            // model.pb.meta.json.
            EXPECT_TRUE (juce::File (file.getFullPathName() + ".meta.json").replaceWithText (meta));
        }

        return file.getFullPathName();
    }

    // Returns the text of the exception thrown while loading, or an empty string when the model
    // loads. An empty expected error in the tables therefore means accepted.
    std::string loadError (const juce::String& modelPath)
    {
        try
        {
            DNN dnn (modelPath);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }

        return {};
    }

    svtest::TempFolder folder;
};

//==============================================================================
struct MetaCase
{
    const char* what;
    const char* meta;
    const char* expectedError; // empty when the file is accepted
};

// Accepted files have as many labels as outputs, or two labels for a single output, and at least
// one feature of either kind. The scaler needs no fewer entries than numInputs and may have more,
// while the number of features may differ from numInputs. The last entry has an unknown feature
// name, no scaler and no labels for five outputs; the name is what gets reported, so binned
// features must be parsed before the other checks.
const MetaCase metaCases[] = {
    {"plain features", plainMeta, ""},
    {"binned features only",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "binnedFeatures": [["Duration", [0.5, 2.0]]], "labels": ["a", "b", "c"]})",
     ""},
    {"one output with a label for each side",
     R"({"numInputs": 3, "numOutputs": 1, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "features": ["Duration"], "labels": ["no", "yes"]})",
     ""},
    {"a scaler longer than the inputs",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0, 1.0]},
         "features": ["Duration"], "labels": ["a", "b", "c"]})",
     ""},
    {"three labels for four outputs",
     R"({"numInputs": 3, "numOutputs": 4, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "features": ["Duration"], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"one output with three labels",
     R"({"numInputs": 3, "numOutputs": 1, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "features": ["Duration"], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"no features of either kind",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"empty feature lists",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "features": [], "binnedFeatures": [], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"a scaler shorter than the inputs",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0], "scale": [1.0, 1.0]},
         "features": ["Duration"], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"no scaler",
     R"({"numInputs": 3, "numOutputs": 3, "features": ["Duration"], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"fewer scales than means",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0]},
         "features": ["Duration"], "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"a top level that is an array", R"([{"numInputs": 3, "numOutputs": 3, "features": ["Duration"]}])",
     "malformed meta file"},
    {"a top level that is a number", "42", "malformed meta file"},
    {"text that is not JSON", "numInputs = 3", "malformed meta file"},
    {"binned features that are not an array",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "features": ["Duration"], "binnedFeatures": {"Duration": [0.5]}, "labels": ["a", "b", "c"]})",
     "malformed meta file"},
    {"whole-number splits",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "binnedFeatures": [["Duration", [1, 2]]], "labels": ["a", "b", "c"]})",
     "binned feature split array contains a non-numerical value"},
    {"a binned feature without splits",
     R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
         "binnedFeatures": [["Duration"]], "labels": ["a", "b", "c"]})",
     "binned feature definition expected two elements, has 1"},
    {"a binned feature error before a label mismatch",
     R"({"numInputs": 3, "numOutputs": 5, "binnedFeatures": [["Length", [0.5]]], "labels": []})",
     "unknown feature name Length"},
};

TEST_F (FeatureClassifierFiles, AcceptsOrRefusesMetaFilesWithTheirTexts)
{
    for (auto& c : metaCases)
    {
        SCOPED_TRACE (c.what);
        // Each case overwrites the same two files. That works because every entry has a meta text,
        // so none can pick up the one before it.
        EXPECT_EQ (loadError (write (identitySoftmax3(), c.meta)), c.expectedError);
    }
}

TEST_F (FeatureClassifierFiles, RefusesMissingModelAndMetaFiles)
{
    EXPECT_EQ (loadError (""), "model file not found");
    EXPECT_EQ (loadError ((folder / "absent.pb").getFullPathName()), "model file not found");
    // A folder exists at this path but is not a file, so it gets the same answer as a missing
    // model.
    EXPECT_EQ (loadError (folder.get().getFullPathName()), "model file not found");

    EXPECT_EQ (loadError (write (identitySoftmax3(), nullptr)), "meta file not found");

    // A meta file alone: the network is read first.
    const auto modelPath = write (identitySoftmax3(), plainMeta, "both.pb");
    // The side file stays behind, so the error shows that the model is looked for before the meta
    // file.
    juce::File (modelPath).deleteFile();
    EXPECT_EQ (loadError (modelPath), "model file not found");
}

TEST_F (FeatureClassifierFiles, ReportsAnEmptyNetworkWithItsPath)
{
    // A graph of nothing but a constant gives OpenCV no layer to build.
    GraphBuilder g;
    g.node ("weights", "Const", {}, {{"dtype", typeAttr()}, {"value", tensorAttr ({1}, {1.0f})}});
    const auto path = write (g.data(), plainMeta, "constant.pb");
    EXPECT_EQ (loadError (path), "Failed to load DNN. OpenCV returned an empty network for " + path.toStdString());
}

TEST_F (FeatureClassifierFiles, PassesOpenCVsErrorsOnForAModelThatIsNotAGraph)
{
    const auto path = write ("\x0a\xff\xff\xff\x0f not a graph", plainMeta, "garbage.pb");
    // The type alone is checked, since the wording of the error belongs to OpenCV.
    EXPECT_THROW (DNN dnn (path), std::exception);
}

TEST_F (FeatureClassifierFiles, SortsFeaturesIgnoringCaseAndBinnedFeaturesByName)
{
    // The same feature may be listed both as plain and as binned, as Duration is here, and a
    // binned feature may have an empty split list.
    DNN dnn (write (identitySoftmax3(),
                    R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
                        "features": ["spectral centroid", "Duration", "chroma"],
                        "binnedFeatures": [["Start time", [0.5]], ["Duration", [1e-1, 2.5]], ["Attack time", []]],
                        "labels": ["kick", "snare", "hat"]})"));

    // Ignoring case puts chroma before Duration; a plain character comparison would put the
    // capital D first.
    EXPECT_EQ (dnn.getFeatureNames(), juce::StringArray ({"chroma", "Duration", "spectral centroid"}));

    const auto binned = dnn.getBinnedFeatures();
    ASSERT_EQ (binned.size(), 3u);
    EXPECT_EQ (SvAnalysis::getFeatureName (binned[0].featureId), "Attack time");
    EXPECT_EQ (SvAnalysis::getFeatureName (binned[1].featureId), "Duration");
    // 1e-1 counts as a fractional number just like 2.5, so the exponent form is accepted as a
    // split.
    EXPECT_EQ (binned[1].splits, (std::vector<float> {0.1f, 2.5f}));
    EXPECT_EQ (SvAnalysis::getFeatureName (binned[2].featureId), "Start time");

    // The description is the labels joined by a slash and a space, in the order of the meta file.
    EXPECT_EQ (dnn.getDescription(), "kick/ snare/ hat");
    EXPECT_EQ (dnn.getLabels(), juce::StringArray ({"kick", "snare", "hat"}));
    // The counts are those given as numInputs and numOutputs; they are not derived from the
    // feature lists.
    EXPECT_EQ (dnn.getNumInputs(), 3);
    EXPECT_EQ (dnn.getNumOutputs(), 3);
}

//==============================================================================
/** Scaled inputs equal to log (p) make the identity softmax network return p exactly. */
TEST_F (FeatureClassifierFiles, ScalesTheInputAndReturnsTheNetworksOutputsInOrderOrByProbability)
{
    DNN dnn (write (identitySoftmax3(),
                    R"({"numInputs": 3, "numOutputs": 3, "scaler": {"mean": [1.0, -2.0, 3.0], "scale": [2.0, 0.5, 4.0]},
                        "features": ["Duration", "Peak level", "Average RMS"], "labels": ["kick", "snare", "hat"]})"));

    const std::vector<float> p {0.2f, 0.7f, 0.1f}, mean {1.0f, -2.0f, 3.0f}, scale {2.0f, 0.5f, 4.0f};
    std::vector<float> input;

    // Undoes the scaler, which computes (x - mean) / scale. For the first input, log (0.2) * 2 + 1
    // is about -2.22, which scales back to log (0.2). The softmax then gives 0.2 / (0.2 + 0.7 +
    // 0.1) = 0.2, because the values in p add up to 1.
    for (size_t i = 0; i < 3; ++i)
        input.push_back (std::log (p[i]) * scale[i] + mean[i]);

    // Unsorted results follow the network's outputs, so result i belongs to label i.
    const auto inOrder = dnn.classify (input, false);
    ASSERT_EQ (inOrder.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (inOrder[i].label, dnn.getLabels()[(int)i]);
        EXPECT_NEAR (inOrder[i].probability, p[i], 1e-5);
    }

    // Sorting goes from the most to the least probable, and the labels must move with their
    // values: 0.7, 0.2, 0.1 gives snare, kick, hat.
    const auto sorted = dnn.classify (input, true);
    ASSERT_EQ (sorted.size(), 3u);
    EXPECT_EQ (sorted[0].label, "snare");
    EXPECT_EQ (sorted[1].label, "kick");
    EXPECT_EQ (sorted[2].label, "hat");
    EXPECT_NEAR (sorted[0].probability, 0.7f, 1e-5);
}

/** Weights that are not symmetric show whether the weights and the outputs are read in the right order. */
TEST_F (FeatureClassifierFiles, ReadsWeightsAndOutputsRowMajor)
{
    // 2 inputs, 3 outputs: logits = x0 * (1, 2, 3) + x1 * (-1, 0, 4) + (0.5, 0, -0.5).
    const std::vector<float> weights {1.0f, 2.0f, 3.0f, -1.0f, 0.0f, 4.0f}, bias {0.5f, 0.0f, -0.5f};
    DNN dnn (write (denseGraph (2, 3, weights, bias),
                    R"({"numInputs": 2, "numOutputs": 3, "scaler": {"mean": [0.0, 0.0], "scale": [1.0, 1.0]},
                        "features": ["Duration", "Peak level"], "labels": ["a", "b", "c"]})"));

    const std::vector<float> x {0.3f, -0.2f};
    std::vector<double> logits (3);
    double sum = 0.0;

    // For x = (0.3, -0.2) the sums are 1.0, 0.6 and -0.4, which the softmax turns into about
    // 0.522, 0.350 and 0.129. After this loop the logits array holds the exponentials, not the
    // sums themselves.
    for (size_t j = 0; j < 3; ++j)
    {
        logits[j] = std::exp (x[0] * weights[j] + x[1] * weights[3 + j] + bias[j]);
        sum += logits[j];
    }

    const auto results = dnn.classify (x, false);
    ASSERT_EQ (results.size(), 3u);

    for (size_t j = 0; j < 3; ++j)
        EXPECT_NEAR (results[j].probability, logits[j] / sum, 1e-5) << j;
}

/** A network with hidden layers, as the generator writes them: per layer MatMul -> BiasAdd ->
    Relu, then MatMul -> BiasAdd -> Softmax. Some hidden units are negative for the inputs used,
    so a loader that dropped a Relu, a bias or a layer would give other probabilities. */
TEST_F (FeatureClassifierFiles, RunsANetworkWithHiddenLayers)
{
    // Weights are stored as one row per input, so they hold inputs * outputs values, and bias
    // holds one value per output.
    struct Layer
    {
        int inputs, outputs;
        std::vector<float> weights, bias;
    };

    // The sizes have to link up, with the outputs of one layer being the inputs of the next: 2 to
    // 4, 4 to 3, 3 to 3.
    const std::vector<Layer> layers{
        {2, 4, {1.0f, -1.0f, 0.5f, -2.0f, 0.5f, 1.5f, -1.0f, 0.25f}, {0.1f, -0.2f, 0.0f, 0.3f}},
        {4,
         3,
         {1.0f, 0.0f, -1.0f, 0.5f, 2.0f, 0.0f, -0.5f, 1.0f, 1.0f, 1.0f, -1.0f, 0.5f},
         {0.0f, 0.1f, -0.1f}},
        {3, 3, {2.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, -1.0f, 0.5f, 1.5f}, {0.2f, 0.0f, -0.2f}},
    };

    GraphBuilder g;
    g.node ("input", "Placeholder", {},
            {{"dtype", typeAttr()}, {"shape", ProtoMessage().message (7, shapeOf ({1, 2}))}});
    // Name of the node whose output feeds the next layer. It moves on after each sum and each
    // Relu, so the last one named is what the Softmax reads.
    std::string previous = "input";

    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        const auto name = "layer" + std::to_string (i);
        g.node (
            name + "/weights", "Const", {},
            {{"dtype", typeAttr()}, {"value", tensorAttr ({layer.inputs, layer.outputs}, layer.weights)}});
        g.node (name + "/bias", "Const", {},
                {{"dtype", typeAttr()}, {"value", tensorAttr ({layer.outputs}, layer.bias)}});
        g.node (name + "/dense", "MatMul", {previous, name + "/weights"},
                {{"T", typeAttr()}, {"transpose_a", boolAttr (false)}, {"transpose_b", boolAttr (false)}});
        g.node (name + "/sum", "BiasAdd", {name + "/dense", name + "/bias"}, {{"T", typeAttr()}});
        previous = name + "/sum";

        // The last layer gets no Relu, because its negative sums must reach the Softmax unchanged.
        if (i + 1 < layers.size())
        {
            g.node (name + "/relu", "Relu", {previous}, {{"T", typeAttr()}});
            previous = name + "/relu";
        }
    }

    g.node ("output", "Softmax", {previous}, {{"T", typeAttr()}});

    DNN dnn (write (g.data(),
                    R"({"numInputs": 2, "numOutputs": 3, "scaler": {"mean": [0.0, 1.0], "scale": [1.0, 2.0]},
                                  "features": ["Duration", "Peak level"], "labels": ["a", "b", "c"]})"));

    for (const auto& x :
         {std::vector<float>{0.3f, -0.2f}, std::vector<float>{-1.5f, 3.0f}, std::vector<float>{2.0f, 0.5f}})
    {
        SCOPED_TRACE (::testing::PrintToString (x));
        // The scaler done by hand with the means 0 and 1 and the scales 1 and 2 from the meta
        // file: an x[1] of -0.2 becomes -0.6.
        std::vector<double> values{x[0], (x[1] - 1.0) / 2.0};

        // Runs the same network in plain loops and in double, as a reference that does not depend
        // on OpenCV.
        for (size_t i = 0; i < layers.size(); ++i)
        {
            const auto& layer = layers[i];
            std::vector<double> next ((size_t)layer.outputs);

            for (int o = 0; o < layer.outputs; ++o)
            {
                next[(size_t)o] = layer.bias[(size_t)o];

                for (int k = 0; k < layer.inputs; ++k)
                    next[(size_t)o] += values[(size_t)k] * layer.weights[(size_t)(k * layer.outputs + o)];

                // Mirrors the Relu of the hidden layers. For the first input, unit 0 of the first
                // layer is 0.3 * 1 - 0.6 * 0.5 + 0.1 = 0.1 and stays, while unit 1 is 0.3 * -1 -
                // 0.6 * 1.5 - 0.2 = -1.4 and becomes 0.
                if (i + 1 < layers.size())
                    next[(size_t)o] = std::max (0.0, next[(size_t)o]);
            }

            values = next;
        }

        double sum = 0.0;

        // The assignment inside the sum replaces each value by its exponential while adding it up,
        // so the division below completes the softmax.
        for (auto& v : values)
            sum += (v = std::exp (v));

        const auto results = dnn.classify (x, false);
        ASSERT_EQ (results.size(), 3u);

        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR (results[j].probability, values[j] / sum, 1e-5) << results[j].label;
    }
}

TEST_F (FeatureClassifierFiles, RefusesAnInputOfTheWrongLengthAndStaysUsable)
{
    DNN dnn (write (identitySoftmax3(), plainMeta));

    try
    {
        // Two values for three inputs must be refused with both sizes in the text. If nothing is
        // thrown, FAIL records it and ends the test.
        dnn.classify ({1.0f, 2.0f}, true);
        FAIL() << "a short input was classified";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Feature size (2) does not match input size (3)");
    }

    // The same object has to work again after the refusal, so the length check must not leave it
    // half changed.
    EXPECT_EQ (dnn.classify ({0.0f, 0.0f, 0.0f}, true).size(), 3u);
}

TEST_F (FeatureClassifierFiles, GivesASingleOutputNetworkTheFirstOfItsTwoLabels)
{
    DNN dnn (write (denseGraph (1, 1, {2.0f}, {0.0f}, "Sigmoid"),
                    R"({"numInputs": 1, "numOutputs": 1, "scaler": {"mean": [0.0], "scale": [1.0]},
                        "features": ["Duration"], "labels": ["no", "yes"]})"));

    // The network computes 2 * 0.5 + 0 = 1, and the sigmoid of 1 is about 0.731. There is a single
    // result, carrying the first label; the second label produces no result of its own.
    const auto results = dnn.classify ({0.5f}, true);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].label, "no");
    EXPECT_NEAR (results[0].probability, 1.0 / (1.0 + std::exp (-1.0)), 1e-5);
}

TEST_F (FeatureClassifierFiles, LeavesOutputsBeyondTheLabelsUnlabelled)
{
    DNN dnn (write (identitySoftmax3(),
                    R"({"numInputs": 3, "numOutputs": 1, "scaler": {"mean": [0.0, 0.0, 0.0], "scale": [1.0, 1.0, 1.0]},
                        "features": ["Duration"], "labels": ["no", "yes"]})"));

    // Loading compares the two labels with the meta file's numOutputs of 1, while classify returns
    // one result for each of the network's three values. The third has no label and keeps an empty
    // one. Its share is e^5 / (e^5 + 2), about 0.987.
    const auto results = dnn.classify ({0.0f, 0.0f, 5.0f}, false);
    ASSERT_EQ (results.size(), 3u);
    EXPECT_EQ (results[1].label, "yes");
    EXPECT_EQ (results[2].label, "");
    EXPECT_GT (results[2].probability, 0.9f);
}

//==============================================================================
struct BinnedCase
{
    const char* definition;
    const char* expectedName; // null when parsing fails
    std::vector<float> expectedSplits;
    const char* expectedError;
};

// The way a number is written decides: 1.0 and 2e0 are accepted as splits, while 1 is refused.
// Splits keep the order of the file and are not sorted, and an empty list is allowed. The last
// entry has both an unknown name and a whole-number split, and the name is reported, so the name
// must be looked up before the split values are checked.
const BinnedCase binnedCases[] = {
    {R"(["Attack time", [0.01, 0.1]])", "Attack time", {0.01f, 0.1f}, ""},
    {R"(["Attack time", []])", "Attack time", {}, ""},
    {R"(["Duration", [8.0, 0.5, 2e0]])", "Duration", {8.0f, 0.5f, 2.0f}, ""},
    {R"(["Duration", [1.0, 2.0]])", "Duration", {1.0f, 2.0f}, ""},
    {R"(["Duration", [1, 2]])", nullptr, {}, "binned feature split array contains a non-numerical value"},
    {R"(["Duration", [0.5, "1.0"]])", nullptr, {}, "binned feature split array contains a non-numerical value"},
    {R"(["Duration", [0.5, true]])", nullptr, {}, "binned feature split array contains a non-numerical value"},
    {R"(["Attack time"])", nullptr, {}, "binned feature definition expected two elements, has 1"},
    {R"(["Attack time", [0.5], [1.5]])", nullptr, {}, "binned feature definition expected two elements, has 3"},
    {R"("Attack time")", nullptr, {}, "binned feature definition is not an array"},
    {R"([3, [0.5]])", nullptr, {}, "binned feature definition missing feature name"},
    {R"(["Attack time", 0.5])", nullptr, {}, "binned feature definition expected value split array"},
    {R"(["attack time", [0.5]])", nullptr, {}, "unknown feature name attack time"},
    {R"(["attack time", [1]])", nullptr, {}, "unknown feature name attack time"},
};

TEST (BinnedFeatures, ParseDefinitionsOrFailWithTheFirstFailingCheck)
{
    for (auto& c : binnedCases)
    {
        SCOPED_TRACE (c.definition);
        const auto definition = juce::JSON::parse (c.definition);

        // A null name marks a definition that must fail. The continue at the end of this block
        // skips the checks meant for parsed features.
        if (c.expectedName == nullptr)
        {
            try
            {
                parseBinnedFeature (definition);
                ADD_FAILURE() << "parsed";
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), c.expectedError);
            }

            continue;
        }

        const auto feature = parseBinnedFeature (definition);
        EXPECT_EQ (SvAnalysis::getFeatureName (feature.featureId), c.expectedName);
        EXPECT_EQ (feature.splits, c.expectedSplits);
    }
}

TEST (BinnedFeatures, PutAValueIntoTheSlotOfTheFirstSplitItIsBelow)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        std::vector<float> splits;
        float value;
        std::vector<float> expected;
    };

    // There is one slot more than there are splits. With splits 0.5, 2 and 8, the value 2.0 is not
    // below 2 and goes into the slot for 8, and 9.0 passes every split into the last slot. NaN
    // belongs in the first slot; since every comparison with NaN is false, a search that stops at
    // value < split would put it in the last one instead. Without splits the single slot is always
    // set.
    const Case cases[] = {
        {{0.5f, 2.0f, 8.0f}, 0.3f, {1, 0, 0, 0}},
        {{0.5f, 2.0f, 8.0f}, 2.0f, {0, 0, 1, 0}},
        {{0.5f, 2.0f, 8.0f}, 9.0f, {0, 0, 0, 1}},
        {{0.5f, 2.0f, 8.0f}, nan, {1, 0, 0, 0}},
        {{0.01f, 0.1f}, 0.1f, {0, 0, 1}},
        {{}, 42.0f, {1}},
        {{}, nan, {1}},
    };

    for (auto& c : cases)
    {
        BinnedFeature feature;
        feature.splits = c.splits;
        EXPECT_EQ (feature.oneHot (c.value), c.expected) << c.value << " in " << c.splits.size() << " splits";
    }
}

TEST (BinnedFeatures, CompareByDisplayName)
{
    BinnedFeature start, duration;
    // Asserted, not just expected, because the comparisons below mean nothing without valid ids.
    ASSERT_TRUE (SvAnalysis::tryGetFeatureId ("Start time", start.featureId));
    ASSERT_TRUE (SvAnalysis::tryGetFeatureId ("Duration", duration.featureId));

    EXPECT_TRUE (compareByFeatureName (duration, start));
    // The reverse must be false, as std::sort needs an ordering in which two items never come
    // before each other.
    EXPECT_FALSE (compareByFeatureName (start, duration));
}

TEST (FeatureScalerTest, StandardisesEachInputAndRefusesInputsItHasNoEntriesFor)
{
    // The means come first, then the scales: (3 - 1) / 2 = 1 and (-1 + 2) / 0.5 = 2. A shorter
    // input uses the leading entries, while a longer one has no entry for its last value and
    // throws.
    FeatureScaler scaler {{1.0f, -2.0f}, {2.0f, 0.5f}};
    EXPECT_EQ (scaler.transform ({3.0f, -1.0f}), (std::vector<float> {1.0f, 2.0f}));
    EXPECT_EQ (scaler.transform ({3.0f}), (std::vector<float> {1.0f}));
    EXPECT_THROW (scaler.transform ({1.0f, 2.0f, 3.0f}), std::runtime_error);
}

//==============================================================================
/** A stage with fixed labels and results. */
class FixedClassifier : public FeatureClassifier
{
public:
    FixedClassifier (int inputs, std::vector<Prediction> resultsToGive)
        : numInputs (inputs), results (std::move (resultsToGive))
    {
    }

    juce::String getDescription() const override { return "fixed"; }
    int getNumInputs() const override { return numInputs; }
    // The output count follows from the results given to the constructor, so the counts and labels
    // of a stage always agree.
    int getNumOutputs() const override { return (int)results.size(); }
    juce::StringArray getFeatureNames() const override { return {"Duration"}; }
    std::vector<BinnedFeature> getBinnedFeatures() const override { return {}; }

    juce::StringArray getLabels() const override
    {
        juce::StringArray labels;

        for (auto& r : results)
            labels.add (r.label);

        return labels;
    }

    // Ignores the input values, so what a chain returns depends on nothing but the fixed results
    // and the way it combines them.
    std::vector<Prediction> classify (const std::vector<float>&, bool sorted) override
    {
        // Sorts a copy, so that a sorted call does not change the order a later unsorted call
        // returns.
        auto copy = results;

        if (sorted)
            std::sort (copy.begin(), copy.end(), compareByProbability);

        return copy;
    }

private:
    int numInputs;
    std::vector<Prediction> results;
};

// Adds nothing but a description to ChainedDNN, so the tests below exercise that class's own
// handling of stages.
class TestChain : public ChainedDNN
{
public:
    juce::String getDescription() const override { return "chain"; }
};

TEST (ChainedClassifier, RefinesEachRootLabelWithItsStage)
{
    TestChain chain;
    // Without stages a chain has no inputs and no labels, and classifying throws even though the
    // empty input matches its size of 0.
    EXPECT_EQ (chain.getNumInputs(), 0);
    EXPECT_TRUE (chain.getLabels().isEmpty());
    EXPECT_THROW (chain.classify ({}, true), std::runtime_error);

    // The root's labels are the keys under which the other stages are added. No stage is added for
    // other, which has probability 0.
    chain.addStage (ChainedDNN::rootKey,
                    std::make_unique<FixedClassifier> (2, std::vector<Prediction> {{"drums", 0.25f}, {"synth", 0.75f}, {"other", 0.0f}}));
    chain.addStage ("drums", std::make_unique<FixedClassifier> (2, std::vector<Prediction> {{"snare", 0.4f}, {"Kick", 0.6f}}));
    chain.addStage ("synth", std::make_unique<FixedClassifier> (2, std::vector<Prediction> {{"pad", 0.9f}, {"lead", 0.1f}}));

    EXPECT_EQ (chain.getNumInputs(), 2);
    // Counts the labels of the refining stages, 2 + 2. The root's own labels do not appear among
    // the outputs.
    EXPECT_EQ (chain.getNumOutputs(), 4);
    EXPECT_EQ (chain.getFeatureNames(), juce::StringArray ({"Duration"}));
    // Labels of all refining stages are merged and sorted ignoring case, which puts Kick before
    // lead.
    EXPECT_EQ (chain.getLabels(), juce::StringArray ({"Kick", "lead", "pad", "snare"}));

    // A final probability is the root's times the stage's: pad gets 0.75 * 0.9 = 0.675 and snare
    // 0.25 * 0.4 = 0.1. Within a stage the unsorted order is kept, so snare stays ahead of the
    // more probable Kick.
    const auto inRootOrder = chain.classify ({0.0f, 0.0f}, false);
    ASSERT_EQ (inRootOrder.size(), 4u);
    EXPECT_EQ (inRootOrder[0].label, "pad"); // the root's results come sorted: synth first
    EXPECT_NEAR (inRootOrder[0].probability, 0.675f, 1e-6);
    EXPECT_EQ (inRootOrder[2].label, "snare");
    EXPECT_NEAR (inRootOrder[2].probability, 0.1f, 1e-6);

    // Sorting applies to the combined values across stages: 0.675, 0.15, 0.1 and 0.075. Kick at
    // 0.25 * 0.6 therefore comes before lead at 0.75 * 0.1, although lead belongs to the stronger
    // root label.
    const auto sorted = chain.classify ({0.0f, 0.0f}, true);
    ASSERT_EQ (sorted.size(), 4u);
    EXPECT_EQ (sorted[0].label, "pad");
    EXPECT_EQ (sorted[1].label, "Kick");
    EXPECT_EQ (sorted[2].label, "snare");
    EXPECT_EQ (sorted[3].label, "lead");

    try
    {
        // The fixed stages accept input of any length, so the refusal must come from the chain
        // itself. Its text has no sizes in it, unlike the one from DNN.
        chain.classify ({0.0f}, true);
        FAIL() << "a short input was classified";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Feature size does not match input size");
    }
}
} // namespace classifiertest
