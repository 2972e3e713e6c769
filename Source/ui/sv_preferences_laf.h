#pragma once

#include "sv_look_and_feel.h"

//==============================================================================
/**
    The look and feel of settings-style windows and pages: property rows with a label column of
    the owner's width, flat dark controls with 3-pixel corners, "Enabled"/"Disabled" switches in
    place of labelled tick boxes, flat tabs, and linear sliders drawn only in the bar style.

    The colours are taken once, from the colour table as it is at construction: a window that
    wants a later scheme makes a new instance when it opens. Whoever installs it keeps it (a
    std::unique_ptr member declared before the components that use it) until those components
    have gone or have been given another look and feel.

    Fonts resolve as in SvLookAndFeel: the default sans-serif is Arial, drawn in Liberation Sans.
    Message thread only.
*/
class SvPreferencesLAF : public SvLookAndFeel
{
public:
    /** @param labelWidth  the width of the label column of property rows */
    explicit SvPreferencesLAF (int labelWidth);

    int getLabelWidth() const noexcept { return labelWidth; }

    /** Sets the preferences colours (combo boxes, menus, property rows, text buttons, list
        boxes) from the colour table as it is now, over the application look's colours.
    */
    void applyPreferencesColours();

    //==============================================================================
    /** A rounded rectangle (corner 3) over the clip bounds in preferencesTextButtonBg, contrasted
        by 0.05 while highlighted; the colour argument, the down state and the style property are
        ignored.
    */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    /** Plain, 15 pixels high, default sans-serif. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** Laid out as SvLookAndFeel lays it out, always in TextButton::textColourOnId. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    /** A switch: a box (yellow with a tick when on) and the word "Enabled" or "Disabled"; the
        button's own text is not drawn.
    */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                           bool isDown) override;

    //==============================================================================
    /** A rounded rectangle (corner 3) over the clip bounds in preferencesPropertyBg. */
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** A 1-pixel rounded outline inside the clip bounds, in preferencesPropertyBg. */
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    //==============================================================================
    /** Plain, 15 pixels high, default sans-serif. */
    juce::Font getPopupMenuFont() override;

    /** The box's background (corner 3) and a downward triangle at the right; no outline. */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    //==============================================================================
    /** Only the linear bar style draws: a track in preferencesTrackColour and the value's bar
        in preferencesSliderColour, its right corners rounded only when it fills the track. Any
        other style draws nothing.
    */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    //==============================================================================
    /** A flat tab, rounded at the top: the front tab in preferencesBg, the others in
        preferencesToggleOff with an outline; the text centred in preferencesTabText.
    */
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

    /** Draws nothing. */
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h) override;

    //==============================================================================
    /** (labelWidth, 1, width - labelWidth - 1, height - 3). */
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

private:
    /** The font with the face this look and feel resolves it to, also while another look and
        feel is the default.
    */
    juce::Font resolveFont (const juce::Font& font);

    const int labelWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPreferencesLAF)
};
