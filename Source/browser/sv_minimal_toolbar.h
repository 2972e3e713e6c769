#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The browser's slim top bar: the reel logo at the left and, beside it, the navigation toolbar
    of the page stack, which the browser makes and hands over.

    The logo is "reel.svg" of the "tabs_bar" assets, a black drawing painted in the colour of a
    selected sub page; without the file only the background and the navigation toolbar show.
*/
class SvMinimalToolbar : public juce::Component
{
public:
    /** Takes the navigation toolbar over (null: none) and makes it a visible child. */
    explicit SvMinimalToolbar (std::unique_ptr<juce::Component> navigationToolbar);
    ~SvMinimalToolbar() override;

    juce::Component* getNavigationToolbar() const noexcept { return navigationToolbar.get(); }
    const juce::Drawable* getLogo() const noexcept { return logo.get(); }

    /** Replaces the logo; null shows none. */
    void setLogo (std::unique_ptr<juce::Drawable> newLogo);

    /** Where the logo is drawn for a bar of that size. */
    static juce::Rectangle<int> getLogoArea (int width, int height);

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<juce::Component> navigationToolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvMinimalToolbar)
};
