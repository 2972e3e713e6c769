#pragma once

#include "sv_system_context.h"

#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class CloudItemSelectionProvider;
class ViewStack;

//==============================================================================
/**
    The browser's commands that export the current selection as training data
    (TrainingDataExport): "Export file list" (7006), "Export list with instrument tags" (7007)
    and "Export lists by instrument" (7008). Each asks for its target first, starting in
    getTrainingDataFolder(); a chooser that is cancelled writes nothing, and so does a command
    without a selection.

    The sample browser makes one over its view stack and services record, which must outlive
    it, and adds the commands to its own table. Message thread; the files are written there.
*/
class SelectionExportCommands
{
public:
    SelectionExportCommands (ViewStack& pages, const SystemContext& services);
    ~SelectionExportCommands();

    /** Adds the commands, each on the browser's current selection. */
    void addTo (CommandCallbacks& table);

    /** Where the export choosers start: "TRAINING_DATA" in the user's documents folder. */
    static juce::File getTrainingDataFolder();

    /** "Export file list": the quoted paths of the selected items whose file exists, one per
        line, into the target file (replaced). Nothing without a selection provider or when the
        target is a folder.
    */
    void exportFileList (const juce::File& target);

    /** "Export list with instrument tags": DATA.csv (each selected file's quoted path with its
        instrument labels) and LABELS.csv (the sorted labels) into an existing folder.
    */
    void exportListWithInstrumentTags (const juce::File& folder);

    /** "Export lists by instrument": one list of quoted paths per instrument tag below the tag
        named "Instruments", into an existing folder.
    */
    void exportListsByInstrument (const juce::File& folder);

    /** The labels of the instrument tags: tag uuid to the tag's name in upper case. */
    std::map<juce::Uuid, juce::String> buildInstrumentLabels() const;

private:
    CloudItemSelectionProvider* getSelectionProvider() const;
    void chooseExportTarget (const juce::String& title, const juce::String& patterns, int chooserFlags,
                             void (SelectionExportCommands::*exportTo) (const juce::File&));

    ViewStack& pages;
    const SystemContext& services;
    std::unique_ptr<juce::FileChooser> exportChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SelectionExportCommands)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionExportCommands)
};
