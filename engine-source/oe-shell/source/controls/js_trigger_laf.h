#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EnhancedDrawable;

//==============================================================================
/**
    The look of the window's push buttons: an outer rounded rectangle in the border colour, a
    keyboard-focus outline, an inner body in the button's colour (stronger when focused, fainter
    when disabled, and with a light or dark veil while hovered or pressed) and on top one of
    three state pictures stretched over the whole button. The text is the toolkit's standard
    text-button text, in the font held here.

    A plain drawing object: the owner writes the public fields directly (message thread) and
    they take effect at the next repaint. It keeps no reference to any button, so one object may
    serve several, and it never owns the pictures.
*/
class JSTriggerLaF : public juce::LookAndFeel_V4
{
public:
    JSTriggerLaF() = default;
    ~JSTriggerLaF() override = default;

    //==============================================================================
    /** Draws the border, the focus outline, the body and the state picture. A button narrower
        or lower than 2 pixels gets nothing. With `dumb` set the body has exactly the colour
        passed in, whatever the button's state. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The font field, whatever the button's height: the text keeps its size. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** The colour the body gets for a button colour in the given state (the drawing's first
        steps, apart so that the tag buttons and tests can reason about it). */
    juce::Colour stateColour (juce::Colour buttonColour, bool focused, bool enabled, bool highlighted,
                              bool down) const;

    //==============================================================================
    juce::Font font;
    /** Corner size of the outer rectangle and of the body. */
    float cornerRadius = 0.0f;
    /** Inset of the body from the outer rectangle. */
    float borderWidth = 0.0f;
    /** Fill of the outer rectangle. */
    juce::Colour borderColour;
    juce::Colour focusColour;
    float focusLineWidth = 0.0f;
    float focusCornerRadius = 0.0f;
    /** Pictures of the asset cache (never freed here). A pressed button shows the down picture,
        else (hovered) the hover picture, else the normal one: a pressed button without a down
        picture shows the hover picture, with neither the normal one. */
    EnhancedDrawable* normalImage = nullptr;
    EnhancedDrawable* hoverImage = nullptr;
    EnhancedDrawable* downImage = nullptr;
    /** The body colour is drawn as given, with no focus, disabled, hover or pressed change. */
    bool dumb = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTriggerLaF)
};
