#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zel
{

//==============================================================================
/**
    The helper framework's embedded icon typefaces and images, loaded once into one holder.

    Reach it through a juce::SharedResourcePointer<IconFontSet>: the first holder in the process
    loads the set and the last one to go deletes it. Loading reads only data compiled into the
    program, so it cannot fail for the fonts; an image whose data no JUCE format recognises stays
    null.

    The framework's text face "Segoe UI" does not exist on Linux; its embedded stand-in (Inter, a
    humanist sans-serif of similar proportions) is held here too, so that it lives exactly as
    long as the icon fonts do.
*/
class IconFontSet
{
public:
    /** Creates the typefaces from the embedded data and decodes the two images. */
    IconFontSet();

    /** The banner drawn on alert boxes (650 x 70 pixels), or null when it could not be decoded. */
    juce::Image imageA;

    /** A second picture of the framework (513 x 150 pixels), or null when it could not be decoded. */
    juce::Image imageB;

    /** The FontAwesome 4.7 icon font. */
    juce::Typeface::Ptr fontAwesome;

    /** The Entypo icon font (Debian's file names its family "fontello", after the tool that made it). */
    juce::Typeface::Ptr entypo;

    /** The stand-in for "Segoe UI" in its regular weight. */
    juce::Typeface::Ptr uiFaceRegular;

    /** The stand-in for "Segoe UI" in bold. */
    juce::Typeface::Ptr uiFaceBold;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconFontSet)
};

} // namespace zel
