#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

//==============================================================================
/**
    The "Keyboard shortcuts" tab: JUCE's key-mapping editor over the command manager's key
    mappings, listing the application's own commands (identifiers from firstListedCommandId up;
    JUCE's standard edit commands lie below), with the library's "reset to defaults" button.

    Edits change the command manager at once. When the tab goes, the mappings are written to
    "shortcuts.dat" of the signed-in account and server, as differences from the defaults, where
    the sample browser restores them at its next start. That happens each time the tab goes,
    changed or not: also when the preferences rebuild their tabs.

    The constructor also sets the selected-row colour of tree views on the look and feel in
    effect at that moment, which for a tab without a parent yet is the application's default.

    Message thread only.
*/
class SvShortcutsEditor : public juce::Component
{
public:
    /** The command manager must outlive the tab. */
    explicit SvShortcutsEditor (juce::ApplicationCommandManager& commandManager);

    /** Saves the mappings (see saveMappings()), then destroys the editor. */
    ~SvShortcutsEditor() override;

    /** The lowest command identifier the editor lists. */
    static constexpr int firstListedCommandId = 4999;

    //==============================================================================
    /** The key-mapping editor, limited to the application's commands. */
    class CustomMappingEditor : public juce::KeyMappingEditorComponent
    {
    public:
        explicit CustomMappingEditor (juce::KeyPressMappingSet& mappingSet);

        /** True for identifiers of firstListedCommandId or more. */
        bool shouldCommandBeIncluded (juce::CommandID commandId) override;
    };

    CustomMappingEditor& getEditor() noexcept { return editor; }

    //==============================================================================
    /** The text of "shortcuts.dat" for these mappings: JUCE's key-mapping XML of the differences
        from the defaults ("KEYMAPPINGS" with "basedOnDefaults", a "MAPPING" child per added key
        and an "UNMAPPING" child per removed default key), with the standard XML header, lines
        wrapped at 60 columns and CR LF line ends.
    */
    static juce::String createMappingsText (const juce::KeyPressMappingSet& mappings);

    /** Replaces the file with createMappingsText(), through a temporary file beside it and
        without a byte-order mark, creating its folder when missing. On failure the old file is
        left as it was, a warning is logged and false comes back; the mappings themselves are
        untouched, so they stay in effect for this run.
    */
    static bool saveMappings (const juce::KeyPressMappingSet& mappings, const juce::File& file);

    /** "shortcuts.dat" in the data folder of the signed-in account and server (not created). */
    static juce::File getMappingsFile();

    /** @internal */
    void resized() override;

private:
    juce::ApplicationCommandManager& commandManager;
    CustomMappingEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvShortcutsEditor)
};
