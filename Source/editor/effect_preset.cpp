#include "effect_preset.h"

#include "editor_effect.h"

#include <zel/zel_data_folders.h>

const char* const effectPresetExtension = "preset";

juce::String getDefaultEffectPresetFileName()
{
    return juce::String ("_default.") + effectPresetExtension;
}

juce::ValueTree readEffectPresetFile (const juce::File& file)
{
    const auto text = file.loadFileAsString();

    // The XML reader accepts input that ends inside the root's opening tag; a well-formed
    // document always ends with a '>'.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};

    return juce::ValueTree::fromXml (*xml);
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
