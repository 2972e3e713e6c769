#include "zel_icon_font_set.h"

#include <zel_gui_data.h>

namespace zel
{

namespace
{
juce::Typeface::Ptr createEmbeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

/** The first JUCE image format that recognises the data decodes it; none leaves the image null. */
juce::Image decodeEmbeddedImage (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t)size);
}
} // namespace

IconFontSet::IconFontSet()
    : imageA (decodeEmbeddedImage (ZelGuiData::zel_alert_banner_png, ZelGuiData::zel_alert_banner_pngSize)),
      imageB (decodeEmbeddedImage (ZelGuiData::zel_panel_png, ZelGuiData::zel_panel_pngSize)),
      fontAwesome (createEmbeddedTypeface (ZelGuiData::FontAwesome_otf, ZelGuiData::FontAwesome_otfSize)),
      entypo (createEmbeddedTypeface (ZelGuiData::entypo_ttf, ZelGuiData::entypo_ttfSize)),
      uiFaceRegular (createEmbeddedTypeface (ZelGuiData::InterRegular_otf, ZelGuiData::InterRegular_otfSize)),
      uiFaceBold (createEmbeddedTypeface (ZelGuiData::InterBold_otf, ZelGuiData::InterBold_otfSize))
{
}

} // namespace zel
