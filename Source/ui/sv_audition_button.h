#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The rounded button of the export and buy windows: a coloured panel with a bold label and,
    for purchases, the price in points with the points icon.

    Colours are read from the colour table each time the button paints, so a scheme change shows
    at the next repaint.
*/
class AuditionButton : public juce::Button
{
public:
    /** The colour sets the button can take. */
    enum Kind : int
    {
        buyKind = 0,      // the primary colours: the action the window is for
        cancelKind = 1,   // the secondary colours (any value other than 0 and 2 draws this way)
        alternateKind = 2 // outlined, for a second action beside the primary one
    };

    /** @param label  the label, kept as the button's text (see setButtonText())
        @param kind  a Kind; unknown values draw as cancelKind
        @param price  the points price shown, -1 (the default) for none
    */
    AuditionButton (const juce::String& label, int kind, int price = -1);

    //==============================================================================
    /** The price in points shown before the label; below 0 shows none (the state after
        construction). Repaints when the price changes.
    */
    void setPrice (int newPrice);

    /** The price shown; -1 for none. */
    int getPrice() const noexcept { return price; }

    /** The colour set chosen at construction. */
    int getKind() const noexcept { return kind; }

    //==============================================================================
    /** Where the label, the price and the points icon go inside bounds of this size; the price
        and icon areas are empty when no price is shown. Pure layout, for painting and tests.
    */
    struct Layout
    {
        juce::Rectangle<float> label, price, icon;
    };

    /** The layout for the button's current size and price. */
    Layout getLayout() const;

    /** The registry icon drawn beside the price. */
    static constexpr int pointsIconId = -934;

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const int kind;
    int price = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionButton)
};
