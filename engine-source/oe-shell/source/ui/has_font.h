#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

class UiAssets;

//==============================================================================
/** The alignment names a text control understands and their justification flags: exactly
    "centered left", "centered right", "left", "right", "center", "top left", "top right",
    "top center", "bottom left", "bottom right" and "bottom center", matched case-sensitively as
    whole texts. */
const std::map<std::string, int>& textAlignTable();

/** Sets flags to the justification of the alignment name and answers true, or answers false and
    leaves flags alone for a name the table does not hold. */
bool findTextAlignment (const std::string& name, int& flags);

/** The font a text control draws with before its model's font is applied: the default
    sans-serif typeface at height 15, one for the whole process. Message thread. */
juce::Font& sharedDefaultUiFont();

//==============================================================================
/** The five font values of a model as the description, the script or a binding gave them: texts
    and numbers, stored unchecked. */
struct FontValues
{
    std::string font;            // typeface name; empty is the default sans-serif
    double fontSize = 15.0;      // height in pixels
    double fontKerning = 0.0;    // extra kerning, a fraction of the height
    std::string textColor = "ffffff";
    std::string textAlign = "center";
};

/**
    What a text control draws with: a font, a colour and a justification, rebuilt from a model's
    font values. The members start as a control's constructor sets them (transparent black, the
    shared default font, centred).
*/
class FontLook
{
public:
    /** Rebuilds the three members from the values: the font through makeUiFont (cached, so a
        repeated rebuild costs a lookup), the colour only when colourFromString understands the
        text, the justification only when textAlignTable holds the name; a member whose text is not
        understood keeps what it had. With null assets the font is left as it is.
        Message thread. */
    void rebuild (UiAssets* assets, const FontValues& values);

    juce::Colour textColour;
    /** Belongs to makeUiFont's cache (or is the shared default font); never deleted here. */
    juce::Font* font = &sharedDefaultUiFont();
    juce::Justification justification{juce::Justification::centred};
};
