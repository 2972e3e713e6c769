/*
 * Resolves the two names to a path, then lets JUCE build the drawable, skipping the parse when no
 * file is there.
 */
#include "zel_asset_drawables.h"

#include "zel_data_folders.h"

namespace zel
{

std::unique_ptr<juce::Drawable> loadAssetDrawable (const juce::String& folderName,
                                                   const juce::String& fileName)
{
    const auto file = getAssetFile (folderName, fileName);

    if (!file.existsAsFile())
        return {};

    return juce::Drawable::createFromImageFile (file);
}

} // namespace zel
