#include "effect_factory.h"

#include "compressor_two_effect.h"
#include "convolution_effect.h"
#include "delay_effect.h"
#include "eq_effect.h"
#include "filter_effect.h"
#include "grain_stretch_effect.h"
#include "panner_effect.h"
#include "reverb_effect.h"
#include "stop_reverse_effect.h"
#include "vinyl_stop_effect.h"

#include <foundation/sv_log_event.h>

namespace
{
using EffectMaker = std::unique_ptr<EditorEffect> (*) (juce::ValueTree&&, juce::UndoManager*);

template <typename EffectClass>
std::unique_ptr<EditorEffect> makeFactoryEffect (juce::ValueTree&& tree, juce::UndoManager* undoManager)
{
    return std::make_unique<EffectClass> (std::move (tree), undoManager);
}

struct FactoryRow
{
    const char* type;
    EffectMaker make;
};

const FactoryRow effectFactoryTable[] = {
    {"REVERB1", makeFactoryEffect<ReverbEffect>},
    {"DELAY", makeFactoryEffect<DelayEffect>},
    {"Eq", makeFactoryEffect<EqEffect>},
    {"FILTER_SIMPLE", makeFactoryEffect<FilterEffect>},
    {"TAPESTOP", makeFactoryEffect<VinylStopEffect>},
    {"STOPREVERSE", makeFactoryEffect<StopAndReverseEffect>},
    {"GRAINSTRETCH", makeFactoryEffect<GrainStretchEffect>},
    {"COMPRESSOR_TWO", makeFactoryEffect<CompressorTwoEffect>},
    {"PANNER", makeFactoryEffect<PannerEffect>},
    {"Convolution", makeFactoryEffect<ConvolutionEffect>},
};

// The record names the source and line that every release has reported for it, so reports of
// old and new versions count together.
constexpr const char* unknownEffectSource = "editor_effect_factory";
constexpr int unknownEffectLine = 91;
} // namespace

std::unique_ptr<EditorEffect> createEffect (juce::ValueTree tree, juce::UndoManager* undoManager,
                                            const juce::String& presetName, const juce::String& presetFile)
{
    if (!tree.isValid())
        return nullptr;

    if (presetName.isNotEmpty())
        tree.setProperty ("_presetname", presetName, nullptr);

    if (presetFile.isNotEmpty())
        tree.setProperty ("_presetfile", presetFile, nullptr);

    const auto type = tree.getType().toString();

    for (const auto& row : effectFactoryTable)
        if (type == row.type)
            return row.make (std::move (tree), undoManager);

    LogEvent ({}, Criticality::error,
              "an invalid effect was requested: maybe the preset file is from a newer version of sonivault",
              unknownEffectSource, unknownEffectLine)
        .withAdditionalData (type)
        .post();

    // Built on a copy, without undo: building an effect adds its parameter children, which the
    // stored tree of an effect this version does not know must not get.
    return std::make_unique<PannerEffect> (tree.createCopy(), nullptr);
}
