#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    Holds the reel logo that dark pages draw behind their content, and draws it.

    The logo is a one-colour drawing in black; it is painted with its black replaced by the
    scheme's explorePageBg, so that it reads as a faint watermark on the page colour. Derive from
    this class (the grid view does) and call drawReelLogoBackground() from paint(). Without a
    logo (the asset is missing or unreadable) nothing is drawn.

    Placement: the logo is scaled, keeping its proportions, so that its width is the width given,
    centred horizontally and with its top at the top of the graphics context's origin.
*/
class ReelLogoBackgroundHelper
{
public:
    ReelLogoBackgroundHelper();
    virtual ~ReelLogoBackgroundHelper();

    //==============================================================================
    /** Replaces the logo; null leaves the holder empty. */
    void setReelLogo (std::unique_ptr<juce::Drawable> newLogo);

    /** The logo as loaded (black, not yet recoloured), or null. */
    const juce::Drawable* getReelLogo() const noexcept { return reelLogo.get(); }

    /**
        Paints the logo, recoloured with the current explorePageBg, scaled to the width and
        placed at the top (see the class comment). Does nothing without a logo or for a width
        below 1.

        The recoloured copy is kept and made again only when explorePageBg has changed, so a
        scheme change shows at the next paint.
    */
    void drawReelLogoBackground (juce::Graphics& g, int width);

private:
    std::unique_ptr<juce::Drawable> reelLogo;
    std::unique_ptr<juce::Drawable> recolouredLogo;
    juce::Colour recolouredWith;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelLogoBackgroundHelper)
};

//==============================================================================
/**
    Loads "reel.svg" of the asset folder "product_images" into the holder.

    A missing file logs "Missing Asset: " and the file's full path (juce::Logger) and empties the
    holder; a file that is not a readable drawing empties it too.
*/
void loadReelLogo (ReelLogoBackgroundHelper& holder);
