#pragma once

#include "editor_effect_component.h"

#include <editor/stop_reverse_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The stop-and-reverse panel: the effect has nothing to set, so the panel only shows its
    picture ("background2x.png" of the asset folder "editor_effects/stop_reverse"), centred and
    scaled to fit, when the picture is there. Message thread only.
*/
class StopAndReverseEffect::Editor : public EditorEffectComponent
{
public:
    Editor();
    ~Editor() override;

    int getPreferredWidth() const override { return 180; }

    /** True when the background picture could be loaded. */
    bool hasBackground() const noexcept { return background != nullptr; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
