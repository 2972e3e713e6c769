/*
 * Locates and reads effect preset files. A folder path is built from a factory or user root plus
 * the effect's display name without spaces, so changing a display name also changes where its
 * presets are looked up.
 */
#include "effect_preset.h"

#include "editor_effect.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <zel/zel_data_folders.h>

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this source.
const char* const effectPresetExtension = "preset";

juce::String getDefaultEffectPresetFileName()
{
    return juce::String ("_default.") + effectPresetExtension;
}

juce::ValueTree readEffectPresetFile (const juce::File& file)
{
    // The bounded reader also refuses a text that ends before its root's tags are closed.
    return readBoundedXmlValueTree (file);
}

juce::String getEffectPresetFolderName (const juce::String& displayName)
{
    return displayName.removeCharacters (" ");
}

juce::File getFactoryEffectPresetRoot()
{
    return zel::getAssetFile ("loop_editor54", "presets");
}

juce::File getUserEffectPresetRoot()
{
    return zel::getEnvironmentDataFolder ("loop_editor_presets", {}, false);
}

juce::File getFactoryEffectPresetFolder (const EditorEffect& effect)
{
    return getFactoryEffectPresetRoot().getChildFile (getEffectPresetFolderName (effect.getName()));
}

juce::File getUserEffectPresetFolder (const EditorEffect& effect)
{
    return getUserEffectPresetRoot().getChildFile (getEffectPresetFolderName (effect.getName()));
}
