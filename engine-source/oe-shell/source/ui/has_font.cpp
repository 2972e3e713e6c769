#include <ui/has_font.h>

#include <ui/ui_assets.h>

#include <cmath>

const std::map<std::string, int>& textAlignTable()
{
    // The toolkit's flags: 1 left, 2 right, 4 horizontally centred, 8 top, 16 bottom,
    // 32 vertically centred.
    static const std::map<std::string, int> table{
        {"centered left", juce::Justification::centredLeft},
        {"centered right", juce::Justification::centredRight},
        {"left", juce::Justification::left},
        {"right", juce::Justification::right},
        {"center", juce::Justification::centred},
        {"top left", juce::Justification::topLeft},
        {"top right", juce::Justification::topRight},
        {"top center", juce::Justification::centredTop},
        {"bottom left", juce::Justification::bottomLeft},
        {"bottom right", juce::Justification::bottomRight},
        {"bottom center", juce::Justification::centredBottom},
    };

    return table;
}

bool findTextAlignment (const std::string& name, int& flags)
{
    const auto& table = textAlignTable();
    const auto found = table.find (name);

    if (found == table.end())
        return false;

    flags = found->second;
    return true;
}

juce::Font& sharedDefaultUiFont()
{
    static juce::Font font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain);
    return font;
}

void FontLook::rebuild (UiAssets* assets, const FontValues& values)
{
    // Without assets (no processor behind the script) there is no font cache to ask; the font
    // stays what it was while colour and alignment still follow. A size or kerning that is not a
    // finite number (the script may store NaN) would reach the toolkit unclamped and lay text
    // out at a NaN scale: such a font is not understood either.
    const auto height = (float)values.fontSize;
    const auto kerning = (float)values.fontKerning;

    if (assets != nullptr && std::isfinite (height) && std::isfinite (kerning))
        font = makeUiFont (*assets, values.font, height, kerning);

    bool understood = false;
    const auto colour = colourFromString (values.textColor, understood);

    if (understood)
        textColour = colour;

    int flags = 0;

    if (findTextAlignment (values.textAlign, flags))
        justification = juce::Justification (flags);
}
