/*
 * Wraps the engine's content folder lookup as a JUCE file.
 */
#include "plugin_resource_folder.h"

#include <engine/content/content_location.h>

juce::File pluginResourceFolder()
{
    const auto folder = OndrelEngine::ContentLocation::resourceFolder (JucePlugin_Name);
    // Callers compare with juce::File() to detect a missing folder.
    return folder.empty() ? juce::File() : juce::File (juce::String (folder));
}
