#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

//==============================================================================
/**
    The browser's main toolbar, so far only its count badge: a small pill at the right end
    showing a count, abbreviated in thousands from 1000 up ("1.5k", "123k").

    Whoever owns the toolbar decides which number it counts and when to call setCount().
    Message thread.
*/
class MainToolbar : public juce::Component
{
public:
    MainToolbar();
    ~MainToolbar() override;

    /** Shows the count on the badge. A count equal to the last one changes and repaints nothing. */
    void setCount (int count);

    /** The badge's text: empty before the first count. */
    const juce::String& getCountText() const noexcept { return countText; }

    /** The badge text of a count: below 1000 the number; up to 9999 thousands with one decimal
        and "k"; from 10000 the whole thousands and "k".
    */
    static juce::String formatCount (int count);

    /** The badge, placed at the right end of the toolbar, as wide as its text needs. */
    class CountBadge : public juce::Component
    {
    public:
        CountBadge();

        void setText (const juce::String& newText);
        const juce::String& getText() const noexcept { return text; }

        /** How many times a new text asked for a repaint. */
        int getNumRepaintRequests() const noexcept { return repaintRequests; }

        /** The width the badge wants for its text at that height; 0 without a text. */
        int getPreferredWidth (int height) const;

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
        int repaintRequests = 0;
    };

    CountBadge& getBadge() noexcept { return badge; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    int lastCount = std::numeric_limits<int>::min(); // no count shown yet
    juce::String countText;
    CountBadge badge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbar)
};
