#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A text-only toggle button for tab titles: it shows its text, or its short text when the text
    is wider than the button, and underlines the text while its toggle state is on.

    The text is white while the tab is chosen and in the accent colour otherwise; the underline
    is in the accent colour. A greyed button draws its text in the disabled colour whatever its
    state. The underline follows the justification: centred for centredBottom, at the left for
    bottomLeft and centredLeft, at the right for bottomRight and centredRight; other
    justifications draw none. Hover and press are not drawn.
*/
class UnderlinedTextButton : public juce::Button
{
public:
    /** A button named after the text. */
    UnderlinedTextButton (const juce::String& text, const juce::String& shortText,
                          juce::Justification justification);
    ~UnderlinedTextButton() override;

    /** The text in the tab font ("Montserrat" Bold 16), the justification and the state's colour. */
    juce::AttributedString makeAttributedText (const juce::String& text) const;

    /** Draws the text in the disabled colour, whatever the toggle state. */
    void setGreyed (bool shouldBeGreyed);
    bool isGreyed() const noexcept { return greyed; }

    const juce::String& getLongText() const noexcept { return longText; }
    const juce::String& getShortText() const noexcept { return shortText; }
    juce::Justification getJustification() const noexcept { return justification; }

    //==============================================================================
    /** Where the parts go in a button of that height. */
    struct Metrics
    {
        int underlineHeight = 0; ///< 0 to 2
        int underlineY = 0;
        int textHeight = 0;
    };

    static Metrics getMetrics (int height);

    /** The text that the button shows at its present width. */
    juce::String getShownText() const;

    /** Where the underline goes for text of that width, or an empty rectangle where none is
        drawn (toggle state off, a justification without one, or no room).
    */
    juce::Rectangle<float> getUnderlineArea (float textWidth) const;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    const juce::TextLayout& getLayout (const juce::String& text, int width, int height);

    juce::String longText, shortText;
    juce::Justification justification;
    bool greyed = false;

    // The last layout, used again while its text, size and colour stay the same.
    juce::TextLayout layout;
    juce::String layoutText;
    int layoutWidth = -1, layoutHeight = -1;
    juce::Colour layoutColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnderlinedTextButton)
};
