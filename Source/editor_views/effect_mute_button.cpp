#include "effect_mute_button.h"

#include <editor/editor_effect.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

EffectMuteButton::EffectMuteButton (EditorEffect& effectToMute)
    : juce::Button ("mute"), effect (effectToMute)
{
    setClickingTogglesState (true);
    setToggleState (effect.isMuted(), juce::dontSendNotification);
}

EffectMuteButton::~EffectMuteButton() = default;

void EffectMuteButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto colour = SvColours::effectsTitleFg;
    g.setColour (getToggleState() ? colour.withAlpha (0.3f) : colour);
    drawIconFontGlyph (g, (juce::juce_wchar)0xF011, getLocalBounds().toFloat());
}

void EffectMuteButton::clicked()
{
    const auto muted = getToggleState();

    if (effect.isMuted() != muted)
        effect.setMuted (muted);
}
