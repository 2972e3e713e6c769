#include "effect_editor_factory.h"

#include "compressor_two_editor.h"
#include "convolution_effect_editor.h"
#include "delay_effect_editor.h"
#include "eq_editor.h"
#include "filter_effect_editor.h"
#include "grain_stretch_effect_editor.h"
#include "panner_effect_editor.h"
#include "reverb_effect_editor.h"
#include "stop_reverse_editor.h"
#include "vinyl_stop_editor.h"

std::unique_ptr<EditorEffectComponent> EffectEditorFactory::createEditor (EditorEffect& effect)
{
    if (auto* compressor = dynamic_cast<CompressorTwoEffect*> (&effect))
        return std::make_unique<CompressorTwoEffect::Editor> (*compressor);

    if (auto* toneBox = dynamic_cast<ConvolutionEffect*> (&effect))
        return std::make_unique<ConvolutionEditor> (*toneBox);

    if (auto* delay = dynamic_cast<DelayEffect*> (&effect))
        return std::make_unique<DelayEffect::Editor> (*delay);

    if (auto* eq = dynamic_cast<EqEffect*> (&effect))
        return std::make_unique<EqEffectEditor> (*eq);

    if (auto* filter = dynamic_cast<FilterEffect*> (&effect))
        return std::make_unique<FilterEffect::Editor> (*filter);

    if (auto* grain = dynamic_cast<GrainStretchEffect*> (&effect))
        return std::make_unique<GrainStretchEffect::Editor> (*grain);

    if (auto* panner = dynamic_cast<PannerEffect*> (&effect))
        return std::make_unique<PannerEffect::Editor> (*panner);

    if (auto* reverb = dynamic_cast<ReverbEffect*> (&effect))
        return std::make_unique<ReverbEditor> (*reverb);

    if (dynamic_cast<StopAndReverseEffect*> (&effect) != nullptr)
        return std::make_unique<StopAndReverseEffect::Editor>();

    if (auto* vinylStop = dynamic_cast<VinylStopEffect*> (&effect))
        return std::make_unique<VinylStopEditor> (*vinylStop);

    return {};
}

int EffectEditorFactory::getEditorWidth (EditorEffect& effect)
{
    const auto editor = createEditor (effect);
    return editor != nullptr ? editor->getPreferredWidth() : 0;
}
