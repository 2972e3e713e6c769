#pragma once

#include <juce_data_structures/juce_data_structures.h>

class EditorEffect;

//==============================================================================
/**
    Where effect presets live. A preset is the XML form of one effect's state tree in a
    ".preset" file; presets are kept per effect type in a factory folder installed with the
    application and in a user folder of the account.
*/

/** The preset file extension, without the dot. */
extern const char* const effectPresetExtension;

/** The file name of a folder's default preset: "_default.preset". */
juce::String getDefaultEffectPresetFileName();

/** Reads a preset file into a value tree: the root element becomes the tree.

    @returns an invalid tree when the file cannot be read or is not well-formed XML, a truncated
             file included (the XML reader would otherwise hand back the part it understood,
             and loading that would drop every setting the missing part held)
*/
juce::ValueTree readEffectPresetFile (const juce::File& file);

/** The folder name of an effect type: its display name with every space removed
    ("Grain Stretch" gives GrainStretch).
*/
juce::String getEffectPresetFolderName (const juce::String& displayName);

/** The factory presets of all types: the asset folder "loop_editor54", sub-folder "presets". */
juce::File getFactoryEffectPresetRoot();

/** The user presets of all types: "loop_editor_presets" in the account's data folder. Nothing
    is created.
*/
juce::File getUserEffectPresetRoot();

/** The factory preset folder of an effect's type (it may not exist). */
juce::File getFactoryEffectPresetFolder (const EditorEffect& effect);

/** The user preset folder of an effect's type; nothing is created (the save dialog makes it). */
juce::File getUserEffectPresetFolder (const EditorEffect& effect);
