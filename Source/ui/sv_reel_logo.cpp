/*
 * Keeps the drawing as loaded beside a recoloured copy that is made on demand while painting, so
 * loading a logo only has to replace the first and drop the second.
 */
#include "sv_reel_logo.h"

#include "sv_colour_scheme.h"

#include <zel/zel_data_folders.h>

ReelLogoBackgroundHelper::ReelLogoBackgroundHelper() = default;
ReelLogoBackgroundHelper::~ReelLogoBackgroundHelper() = default;

void ReelLogoBackgroundHelper::setReelLogo (std::unique_ptr<juce::Drawable> newLogo)
{
    reelLogo = std::move (newLogo);
    // Without this, painting would go on using the copy of the previous logo while the colour
    // stays the same.
    recolouredLogo.reset();
}

void ReelLogoBackgroundHelper::drawReelLogoBackground (juce::Graphics& g, int width)
{
    if (reelLogo == nullptr || width < 1)
        return;

    const auto bounds = reelLogo->getDrawableBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    const auto colour = SvColours::explorePageBg;

    if (recolouredLogo == nullptr || recolouredWith != colour)
    {
        // The colour is replaced in a copy because the replacement looks for black, which a
        // drawing recoloured once no longer has.
        recolouredLogo = reelLogo->createCopy();
        recolouredLogo->replaceColour (juce::Colours::black, colour);
        recolouredWith = colour;
    }

    // Bounds of 200 by 100 drawn at width 300 give a height of 150.
    const auto height = (float)width * bounds.getHeight() / bounds.getWidth();
    recolouredLogo->drawWithin (g, juce::Rectangle<float> ((float)width, height),
                                juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, 1.0f);
}

//==============================================================================
void loadReelLogo (ReelLogoBackgroundHelper& holder)
{
    const auto file = zel::getAssetFile ("product_images", "reel.svg");

    if (!file.existsAsFile())
    {
        juce::Logger::writeToLog ("Missing Asset: " + file.getFullPathName());
        holder.setReelLogo (nullptr);
        return;
    }

    holder.setReelLogo (juce::Drawable::createFromImageFile (file));
}
