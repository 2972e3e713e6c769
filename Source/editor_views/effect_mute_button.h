#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorEffect;

//==============================================================================
/**
    The small power button in an effect's frame that mutes the effect.

    It toggles on click and starts in the effect's mute state. A click writes the new state to
    the effect's "_muted" property (without the undo manager: muting is not an edit of the
    session); it paints the power glyph in the scheme's effectsTitleFg, faded while muted.

    Message thread only. The effect must outlive the button.
*/
class EffectMuteButton : public juce::Button
{
public:
    explicit EffectMuteButton (EditorEffect& effect);
    ~EffectMuteButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void clicked() override;

    EditorEffect& getEffect() const noexcept { return effect; }

private:
    EditorEffect& effect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectMuteButton)
};
