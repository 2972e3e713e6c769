#include "sv_shortcuts_editor.h"

#include <foundation/sv_log_event.h>
#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>

//==============================================================================
SvShortcutsEditor::CustomMappingEditor::CustomMappingEditor (juce::KeyPressMappingSet& mappingSet)
    : juce::KeyMappingEditorComponent (mappingSet, true)
{
}

bool SvShortcutsEditor::CustomMappingEditor::shouldCommandBeIncluded (juce::CommandID commandId)
{
    return commandId >= firstListedCommandId;
}

//==============================================================================
SvShortcutsEditor::SvShortcutsEditor (juce::ApplicationCommandManager& commandManagerToUse)
    : commandManager (commandManagerToUse), editor (*commandManagerToUse.getKeyMappings())
{
    JUCE_ASSERT_MESSAGE_THREAD

    addAndMakeVisible (editor);
    editor.setColours (SvColours::preferencesBg, SvColours::preferencesShortcutText);

    // Set on the look and feel in effect now: without a parent that is the default one, so the
    // colour stays for every tree view drawn with it.
    getLookAndFeel().setColour (juce::TreeView::selectedItemBackgroundColourId,
                                SvColours::mainToolbarBg.contrasting (0.2f));
}

SvShortcutsEditor::~SvShortcutsEditor()
{
    saveMappings (*commandManager.getKeyMappings(), getMappingsFile());
}

//==============================================================================
juce::String SvShortcutsEditor::createMappingsText (const juce::KeyPressMappingSet& mappings)
{
    auto xml = mappings.createXml (true);

    // Keys the program adds after registering its commands (Delete for the editor's Erase) are
    // not the user's changes: they are added again at every start.
    for (auto* mapping = xml->getFirstChildElement(); mapping != nullptr;)
    {
        auto* next = mapping->getNextElement();
        const auto command = (juce::CommandID) mapping->getStringAttribute ("commandId").getHexValue32();

        if (mapping->hasTagName ("MAPPING")
            && isLaterKey (command, juce::KeyPress::createFromDescription (mapping->getStringAttribute ("key"))))
            xml->removeChildElement (mapping, true);

        mapping = next;
    }

    // The default format: the standard header, 60-column lines and CR LF.
    return xml->toString (juce::XmlElement::TextFormat());
}

bool SvShortcutsEditor::saveMappings (const juce::KeyPressMappingSet& mappings, const juce::File& file)
{
    file.getParentDirectory().createDirectory();

    // The text already has its line ends; replaceWithText writes it through a temporary file
    // and leaves the old file alone when that fails.
    if (file.replaceWithText (createMappingsText (mappings), false, false, nullptr))
        return true;

    SV_LOG_EVENT ({}, Criticality::warning,
                  "The keyboard shortcuts could not be saved to " + file.getFullPathName())
        .post();
    return false;
}

juce::File SvShortcutsEditor::getMappingsFile()
{
    return zel::getEnvironmentDataFolder ("shortcuts.dat", {}, false);
}

void SvShortcutsEditor::resized()
{
    editor.setBounds (getLocalBounds().reduced (20));
}
