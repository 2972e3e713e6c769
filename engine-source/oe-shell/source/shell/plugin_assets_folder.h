#pragma once

#include "plugin_resource_folder.h"

/** The "assets" subfolder of the plug-in's resource folder, where the UI's pictures and fonts
    are; an invalid file when there is no resource folder, so that no name resolves (the child of
    an invalid file would be a folder at the file system's root). */
inline juce::File pluginAssetsFolder()
{
    const auto resources = pluginResourceFolder();
    return resources == juce::File() ? juce::File() : resources.getChildFile ("assets");
}
