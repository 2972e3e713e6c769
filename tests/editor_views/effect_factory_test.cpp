/*
 * Checks that a type name stored in a value tree becomes the right effect, and that the effect
 * then behaves consistently in cloning, preset loading and editor lookup. One table of expected
 * facts per type drives the broad tests, which loop over it and build each effect anew through
 * createEffect. Other tests cover what the table cannot: undo history, unknown or invalid trees,
 * and a class without an editor. Tests that count notifications first drain the message queue and
 * only then create their recorder, because notices arrive asynchronously.
 */
#include <common/sv_test_support.h>
#include <editor/compressor_two_effect.h>
#include <editor/convolution_effect.h>
#include <editor/delay_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/effect_factory.h>
#include <editor/eq_effect.h>
#include <editor/filter_effect.h>
#include <editor/grain_stretch_effect.h>
#include <editor/panner_effect.h>
#include <editor/reverb_effect.h>
#include <editor/stop_reverse_effect.h>
#include <editor/vinyl_stop_effect.h>
#include <editor_views/effect_editor_factory.h>

#include <gtest/gtest.h>

#include <functional>

namespace fxfactorytest
{
// One row of expectations for a type. Rows are filled by position, so adding or moving a field
// means changing every row in factoryCases() as well.
struct FactoryCase
{
    const char* type;
    // Answers by dynamic type, so a row can name its class without the loops knowing any concrete
    // effect.
    std::function<bool (EditorEffect*)> isRightClass;
    // The display name, which also gives the preset folder once its spaces are removed.
    const char* name;
    int numAutomatable;
    const char* firstParameter;
    // What getParameterName() gives for index 5. The largest parameter count in the table is 3, so
    // that index is out of range for each row.
    const char* outsideParameter;
    bool crossfades;
    int editorWidth;
    // Names of direct children that must exist in the state tree after construction. An empty list
    // checks nothing.
    juce::StringArray parameterChildren;
};

// Builds a predicate that holds for T and for classes derived from it. A null effect gives false,
// since dynamic_cast of null is null.
template <typename T> std::function<bool (EditorEffect*)> isA()
{
    return [] (EditorEffect* e) { return dynamic_cast<T*> (e) != nullptr; };
}

// Returns a new table by value on each call. The loops may iterate over the result directly,
// because a range-based for keeps that temporary alive until it ends.
std::vector<FactoryCase> factoryCases()
{
    return {
        {"REVERB1", isA<ReverbEffect>(), "Reverb", 2, "SIZE", "?", true, 338, {"tone", "size", "mix"}},
        {"DELAY",
         isA<DelayEffect>(),
         "Delay",
         3,
         "TIME",
         "?",
         true,
         409,
         {"cutoffLowPass", "cutoffHighPass", "delayMode", "delaySync", "time", "feedback", "mix"}},
        {"Eq", isA<EqEffect>(), "Eq", 0, "?", "?", true, 503, {"freq_1", "gain_4", "gain_"}},
        {"FILTER_SIMPLE",
         isA<FilterEffect>(),
         "Filter",
         1,
         "CUTOFF",
         "?",
         true,
         388,
         {"cutoff", "mode", "drive", "resonance"}},
        {"TAPESTOP", isA<VinylStopEffect>(), "Tape Stop", 0, "", "", true, 288, {"brakeTime"}},
        {"STOPREVERSE", isA<StopAndReverseEffect>(), "Stop Reverse", 0, "", "", false, 180, {}},
        {"GRAINSTRETCH",
         isA<GrainStretchEffect>(),
         "Grain Stretch",
         2,
         "STRETCH",
         "",
         true,
         364,
         {"stretch", "grainFreq", "grainHard"}},
        {"COMPRESSOR_TWO",
         isA<CompressorTwoEffect>(),
         "Compressor",
         0,
         "?",
         "?",
         true,
         319,
         {"compressionAmount", "speed", "presence"}},
        {"PANNER", isA<PannerEffect>(), "Panner", 1, "POSITION", "POSITION", true, 288, {"pan"}},
        {"Convolution",
         isA<ConvolutionEffect>(),
         "ToneBox",
         2,
         "DRIVE",
         "?",
         true,
         338,
         {"drive", "mix", "tone", "gain"}},
    };
}

// Fills two channels with repeatable noise: the fixed seed gives the same samples on each run.
// nextFloat() lies in 0 up to but not including 1, so 0.25 becomes -0.5 and the results stay
// within -1 and 1. The channels differ, as the second continues the random sequence where the
// first stopped.
EditorAudio::Ptr stereoNoise (int numSamples, double rate = 44100.0)
{
    AudioProcessingSpec spec;
    spec.timebase.sampleRate = rate;
    spec.timebase.tempo = 120.0;
    auto audio = EditorAudio::create (2, numSamples, spec, AudioSourceKind::localFile);
    juce::Random random (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio->getSamplesForWriting().setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return audio;
}

// Compares bit-exact values without a tolerance, so even a tiny gain change counts as a
// difference.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Sizes come first: the loops index b with the limits of a, which is valid only when both have
    // the same shape.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}
} // namespace fxfactorytest

using namespace fxfactorytest;

//==============================================================================
TEST (EffectFactory, EveryTypeBuildsItsClassOnTheGivenTree)
{
    for (const auto& c : factoryCases())
    {
        SCOPED_TRACE (c.type);
        juce::UndoManager undo;
        juce::ValueTree tree (c.type);
        // A ValueTree is a reference to shared data, so this second handle sees whatever the
        // effect adds to the tree. Comparing two handles with == asks whether they share the same
        // node, not whether their contents match.
        const auto handle = tree;

        auto effect = createEffect (tree, &undo, {}, {});
        // ASSERT rather than EXPECT, since the following lines dereference the pointer.
        ASSERT_NE (effect, nullptr);
        EXPECT_TRUE (c.isRightClass (effect.get()));

        // The effect works on the tree itself, so the session saves what the user edits.
        EXPECT_EQ (effect->getState(), handle);
        EXPECT_EQ (effect->getType().toString(), juce::String (c.type));
        EXPECT_EQ (effect->getName(), juce::String (c.name));
        EXPECT_EQ (effect->getNumAutomatableParameters(), c.numAutomatable);
        EXPECT_EQ (effect->getParameterName (0), juce::String (c.firstParameter));
        // Index 0 above is already out of range for types with no automatable parameters; index 5
        // is so for the others too.
        EXPECT_EQ (effect->getParameterName (5), juce::String (c.outsideParameter));
        EXPECT_EQ (effect->crossfadesAtRegionEdges(), c.crossfades);
        EXPECT_EQ (EffectEditorFactory::getEditorWidth (*effect), c.editorWidth);
        // A missing "param" child comes back as an invalid tree with 0 children, so types with no
        // automatable parameters pass with or without that node.
        EXPECT_EQ (handle.getChildWithName ("param").getNumChildren(), c.numAutomatable);

        for (const auto& child : c.parameterChildren)
            EXPECT_TRUE (handle.getChildWithName (child).isValid()) << child;
    }
}

TEST (EffectFactory, PresetNameAndFileAreWrittenFirstWithoutUndo)
{
    juce::UndoManager undo;
    juce::ValueTree tree ("REVERB1");
    // The null undo manager keeps this write out of the history that the test later unwinds.
    tree.setProperty ("_presetfile", "/presets/Reverb/hall.preset", nullptr);

    auto effect = createEffect (tree, &undo, "warm", {});
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->getPresetName(), "warm");
    EXPECT_EQ (effect->getPresetFile(), "/presets/Reverb/hall.preset"); // an empty file keeps it

    // Swaps the roles of the first call: here the name is empty and the file is given, so the name
    // must fall back to its default.
    auto second = createEffect (juce::ValueTree ("DELAY"), &undo, {}, "/presets/Delay/x.preset");
    EXPECT_EQ (second->getPresetName(), "untitled");
    EXPECT_EQ (second->getPresetFile(), "/presets/Delay/x.preset");

    // Undoing what construction recorded never takes the preset's name away.
    while (undo.undo())
    {
    }

    EXPECT_EQ (effect->getPresetName(), "warm");
    EXPECT_EQ (second->getPresetFile(), "/presets/Delay/x.preset");
}

TEST (EffectFactory, AnUnknownTypeIsLoggedAndGetsAStandInThatChangesNothing)
{
    // Delivers messages left by earlier tests before the recorder exists, so the count of exactly
    // one below belongs to this test.
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notifications;

    juce::UndoManager undo;
    juce::ValueTree tree ("delay"); // a lower-case delay is not the delay
    tree.setProperty ("future", 3, nullptr);
    tree.appendChild (juce::ValueTree ("knob"), nullptr);
    // A deep copy is needed here; a plain handle would share the tree's data and the later
    // comparison would match itself.
    const auto before = tree.createCopy();

    auto effect = createEffect (tree, &undo, {}, {});
    ASSERT_NE (effect, nullptr);
    auto* panner = dynamic_cast<PannerEffect*> (effect.get());
    ASSERT_NE (panner, nullptr);
    EXPECT_TRUE (panner->isStandIn());

    // The stored tree stays exactly as a newer version wrote it, and nothing can be undone.
    EXPECT_TRUE (tree.isEquivalentTo (before));
    EXPECT_FALSE (undo.canUndo());

    // Audio passes through, instead of being panned hard left.
    auto audio = stereoNoise (1000);
    // Declared with auto, this is a buffer of its own and not a reference to the one that
    // process() writes into.
    const auto original = audio->getSamples();
    EditorEffectRegion region (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr,
                               nullptr);
    effect->process (*audio, 0, region);
    EXPECT_TRUE (sameSamples (audio->getSamples(), original));

    auto copy = effect->clone (nullptr);
    copy->process (*audio, 0, region);
    EXPECT_TRUE (sameSamples (audio->getSamples(), original));

    svtest::deliverPendingMessages();
    // Exactly one notice: neither processing nor cloning may report the unknown type again. The
    // assertion also guards the access to the first element.
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_TRUE (notifications.shown[0].message.contains (
        "an invalid effect was requested: maybe the preset file is from a newer version of sonivault"));
    EXPECT_TRUE (notifications.shown[0].message.contains ("additional_data=delay"));
}

TEST (EffectFactory, AnInvalidTreeYieldsNoEffect)
{
    svtest::deliverPendingMessages();
    svtest::RecordingNotify notifications;
    juce::UndoManager undo;

    // A default-constructed tree is invalid and has no type. Giving a name and a file must not
    // make an effect out of it, and unlike an unknown type it is not reported.
    EXPECT_EQ (createEffect ({}, &undo, "warm", "/x.preset"), nullptr);

    svtest::deliverPendingMessages();
    EXPECT_TRUE (notifications.shown.empty());
}

//==============================================================================
TEST (EffectClone, CopiesTheStateDeeplyAndRecordsNoUndo)
{
    for (const auto& c : factoryCases())
    {
        SCOPED_TRACE (c.type);
        juce::UndoManager undo;
        auto effect = createEffect (juce::ValueTree (c.type), &undo, "mine", {});
        effect->getState().setProperty ("marker", 1, nullptr);
        // Drops whatever construction and the preset name recorded, so canUndo() at the end of the
        // loop body answers only for the clone and the edits to it.
        undo.clearUndoHistory();

        const auto copy = effect->clone (nullptr);
        ASSERT_NE (copy, nullptr);
        EXPECT_TRUE (c.isRightClass (copy.get()));
        EXPECT_EQ (copy->getUndoManager(), nullptr);
        EXPECT_TRUE (copy->getState().isEquivalentTo (effect->getState()));
        // Together with the line above this pins down a deep copy: equal contents, but a different
        // underlying node.
        EXPECT_NE (copy->getState(), effect->getState());

        // Changing the copy leaves the original and the session's history alone.
        copy->getState().setProperty ("marker", 2, copy->getUndoManager());
        copy->setLinkedModulation (true);
        EXPECT_EQ ((int)effect->getState()["marker"], 1);
        EXPECT_FALSE (effect->isLinkedModulation());
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST (EffectClone, ACopyOfAParameterValueReadsTheSamePosition)
{
    juce::UndoManager undo;
    // Built directly as its concrete class, because the test needs the mix member that the base
    // class pointer from the factory does not offer.
    ReverbEffect reverb (juce::ValueTree ("REVERB1"), &undo);
    reverb.mix.setNormalisedValue (0.8);

    const auto copy = reverb.clone (nullptr);
    auto* copied = dynamic_cast<ReverbEffect*> (copy.get());
    ASSERT_NE (copied, nullptr);
    EXPECT_DOUBLE_EQ (copied->mix.getNormalisedValue(), 0.8);

    // Moving the original after the copy was made shows that the two values are not bound to the
    // same tree.
    reverb.mix.setNormalisedValue (0.1);
    EXPECT_DOUBLE_EQ (copied->mix.getNormalisedValue(), 0.8);
}

//==============================================================================
TEST (EffectFactoryPresets, EveryTypeShipsADefaultPresetThatLoads)
{
    const auto presets = svtest::getRepositoryAssetsFolder().getChildFile ("loop_editor54/presets");

    for (const auto& c : factoryCases())
    {
        SCOPED_TRACE (c.type);
        // The folder is the display name without spaces, so "Tape Stop" is looked up in
        // "TapeStop". Renaming an effect therefore also requires moving its preset folder.
        const auto file = presets.getChildFile (juce::String (c.name).removeCharacters (" "))
                              .getChildFile ("_default.preset");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        auto xml = juce::parseXML (file);
        // parseXML() returns null for a file that is not well-formed, and the next line
        // dereferences the result.
        ASSERT_NE (xml, nullptr);
        auto tree = juce::ValueTree::fromXml (*xml);
        EXPECT_EQ (tree["_presetname"].toString(), "_default");

        juce::UndoManager undo;
        auto effect = createEffect (tree, &undo, {}, {});
        ASSERT_NE (effect, nullptr);
        EXPECT_TRUE (c.isRightClass (effect.get()));

        // It also loads as a preset into a fresh effect of its type.
        auto fresh = createEffect (juce::ValueTree (c.type), &undo, {}, {});
        // An empty string means success; any other text fails the check and is printed by it.
        EXPECT_EQ (fresh->loadPreset (file.getFullPathName()), "");
        EXPECT_EQ (fresh->getPresetName(), "_default");

        // Every value the preset sets lies in 0..1.
        for (const auto& child : tree)
            if (child.hasProperty ("value") && !child.getProperty ("value").isBool())
            {
                const auto v = (double)child["value"];
                EXPECT_TRUE (v >= 0.0 && v <= 1.0) << child.getType().toString();
            }
    }
}

//==============================================================================
namespace fxfactorytest
{
/** An effect of a class that the views make no editor for. */
class EditorlessEffect : public EditorEffect
{
public:
    // Passes a null undo manager to the base, so the effect has no history to record into.
    explicit EditorlessEffect (juce::ValueTree&& tree) : EditorEffect (std::move (tree), nullptr, 1) {}

    void process (EditorAudio&, int, const EditorEffectRegion&) override {}
    bool crossfadesAtRegionEdges() const override { return false; }
    juce::String getName() const override { return "Editorless"; }
    juce::Identifier getType() const override { return "EDITORLESS"; }
    juce::Colour getColour() const override { return juce::Colours::green; }
    juce::String getParameterName (int) const override { return "?"; }

    std::unique_ptr<EditorEffect> clone (juce::UndoManager*) const override
    {
        // Copies the state so that the clone shares no node with this effect. The temporary copy
        // binds to the constructor's rvalue parameter, and the undo manager argument goes unused.
        return std::make_unique<EditorlessEffect> (state.createCopy());
    }
};
} // namespace fxfactorytest

TEST (EffectEditorFactory, AnEffectOfAnotherClassGetsNoEditorAndNoWidth)
{
    // Constructed directly, since the test needs this class itself and not whatever the factory
    // makes of its type name.
    fxfactorytest::EditorlessEffect effect (juce::ValueTree ("EDITORLESS"));
    EXPECT_EQ (EffectEditorFactory::createEditor (effect), nullptr);
    EXPECT_EQ (EffectEditorFactory::getEditorWidth (effect), 0);
}
