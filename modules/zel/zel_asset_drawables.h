#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zel
{

/** Loads an installed asset (SVG or image) as a drawable: getAssetFile (folderName, fileName).
    @returns nullptr when the file is missing or cannot be read as a drawable.
*/
std::unique_ptr<juce::Drawable> loadAssetDrawable (const juce::String& folderName,
                                                   const juce::String& fileName);

} // namespace zel
