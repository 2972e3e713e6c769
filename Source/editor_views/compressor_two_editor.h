#pragma once

#include "editor_effect_component.h"
#include "film_strip_slider.h"
#include "four_image_button.h"

#include <editor/compressor_two_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The compressor's skinned panel: the speed knob, the larger amount knob and the presence
    switch, drawn from the pictures in the asset folder "editor_effects/compressor_two". Without
    its background picture the panel is plain grey. It shows no modulated values (nothing of the
    compressor is automated).

    Each control gesture is one undo step on the effect's undo manager. Message thread only; the
    effect must outlive the editor.
*/
class CompressorTwoEffect::Editor : public EditorEffectComponent
{
public:
    explicit Editor (CompressorTwoEffect& effectToEdit);
    ~Editor() override;

    int getPreferredWidth() const override { return 319; }

    //==============================================================================
    FilmStripSlider& getAmountKnob() noexcept { return amountKnob; }
    FilmStripSlider& getSpeedKnob() noexcept { return speedKnob; }
    FourImageButton& getPresenceButton() noexcept { return presenceButton; }

    /** True when the background picture could be loaded. */
    bool hasBackground() const noexcept { return background != nullptr; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    FilmStripSlider amountKnob;
    FilmStripSlider speedKnob;
    FourImageButton presenceButton;
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
