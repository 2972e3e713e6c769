#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A cell's buffered drawing that is only made once the cell is drawn a second time unchanged.

    A list scrolled by a screen or more shows new cells on every frame: buffering their drawing
    would clear an image, draw into it and copy it every frame, for an image never used again. So
    the first paint after a change draws the cell straight into the list, and the next paint with
    nothing changed makes the image, which later paints copy, as a buffered component's do.

    Install it with setCachedComponentImage(), in place of setBufferedToImage().
*/
class ResultsCellImage : public juce::CachedComponentImage
{
public:
    explicit ResultsCellImage (juce::Component& componentToDraw) noexcept : owner (componentToDraw) {}

    void paint (juce::Graphics& g) override
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        const auto imageBounds = bounds * scale;
        const bool imageFits = !image.isNull() && image.getBounds() == imageBounds;

        if (!imageFits)
            validArea.clear();

        if (!validArea.containsRectangle (bounds) && !drawnSinceChange)
        {
            drawnSinceChange = true;
            owner.paintEntireComponent (g, false);
            return;
        }

        if (!validArea.containsRectangle (bounds))
        {
            if (!imageFits)
                image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                     juce::jmax (1, imageBounds.getWidth()),
                                     juce::jmax (1, imageBounds.getHeight()), !owner.isOpaque());

            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();
            context.addTransform (juce::AffineTransform::scale (scale));

            for (const auto& area : validArea)
                context.excludeClipRectangle (area);

            if (!owner.isOpaque())
            {
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (bounds, true);
                context.setFill (juce::Colours::black);
            }

            owner.paintEntireComponent (imageGraphics, true);
            validArea = bounds;
        }

        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        g.drawImageTransformed (
            image,
            juce::AffineTransform::scale ((float)bounds.getWidth() / (float)imageBounds.getWidth(),
                                          (float)bounds.getHeight() / (float)imageBounds.getHeight()),
            false);
    }

    bool invalidateAll() override
    {
        validArea.clear();
        drawnSinceChange = false;
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        validArea.subtract (area);
        drawnSinceChange = false;
        return true;
    }

    void releaseResources() override { image = juce::Image(); }

private:
    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
    bool drawnSinceChange = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsCellImage)
};
