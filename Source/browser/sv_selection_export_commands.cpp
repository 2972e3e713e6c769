/*
 * Exports the selected items as training data in three forms, each started by a command that first
 * asks for a target. Every command goes through chooseExportTarget(), which opens the dialog and
 * later calls the matching export method with the chosen file or folder. That method reads the
 * selection afresh, turns it into plain records of file and tags, and leaves the writing to
 * TrainingDataExport. Failures are posted as log events and not shown to the user here.
 */
#include "sv_selection_export_commands.h"

#include "sv_cloud_item_selection_provider.h"
#include "sv_training_data_export.h"
#include "sv_view_stack.h"

#include <foundation/sv_log_event.h>
#include <svsdk/sv_tag_manager.h>

namespace
{
// Its records go with the rest of the browser's.
const char* const exportEventSource = "Source\\sample_browser";

/** The root of the instrument tags the labelled export reads. */
const juce::Uuid exportInstrumentRoot ("85f12d84-b241-4f11-91fc-12c9f7935440");

/** How deep below their root the instrument tags are read. */
constexpr int exportInstrumentDepth = 10;

// The __LINE__ is this helper's own, so records of different failures share it and are told apart
// by their message.
void logExportFailure (const juce::String& message)
{
    LogEvent ({}, Criticality::info, message, exportEventSource, __LINE__).post();
}

/** The instrument tags below a root, with their names, in catalogue order. */
std::vector<TrainingDataExport::Tag> findInstrumentTags (const svsdk::TagManager& tags, const juce::Uuid& root)
{
    std::vector<TrainingDataExport::Tag> found;

    // Names are looked up one by one, and the order of getDescendantTags() is kept in the result.
    for (auto& uuid : tags.getDescendantTags (root, exportInstrumentDepth))
        found.push_back ({uuid, tags.getTag (uuid).name});

    return found;
}

// Copies out just the file and the tag uuids, so the writers need to know nothing about the
// provider or its items. An empty selection gives an empty list, which is still passed on.
std::vector<TrainingDataExport::Item> collectExportItems (CloudItemSelectionProvider& provider)
{
    std::vector<TrainingDataExport::Item> items;

    for (auto& item : provider.getSelectedItems (0))
        items.push_back ({item.getFile(), item.getTagUuids()});

    return items;
}
} // namespace

//==============================================================================
SelectionExportCommands::SelectionExportCommands (ViewStack& pagesToUse, const SystemContext& servicesToUse)
    : pages (pagesToUse), services (servicesToUse)
{
}

SelectionExportCommands::~SelectionExportCommands() = default;

// The ids differ in what the user picks: 7006 a file to save, where the dialog asks before an
// existing one is replaced, 7007 and 7008 an existing folder. The handlers capture this, so the
// table must not call them after this object is gone.
void SelectionExportCommands::addTo (CommandCallbacks& table)
{
    table[7006] = [this]
    {
        chooseExportTarget ("Save as...", "*.csv",
                            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::warnAboutOverwriting,
                            &SelectionExportCommands::exportFileList);
    };
    table[7007] = [this]
    {
        chooseExportTarget ("Save to folder...", "*",
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                            &SelectionExportCommands::exportListWithInstrumentTags);
    };
    table[7008] = [this]
    {
        chooseExportTarget ("Save to folder...", "*",
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                            &SelectionExportCommands::exportListsByInstrument);
    };
}

// Only builds the path where the dialogs start; the folder is not created here.
juce::File SelectionExportCommands::getTrainingDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TRAINING_DATA");
}

CloudItemSelectionProvider* SelectionExportCommands::getSelectionProvider() const
{
    return pages.getSelectionManager().getSelectionProvider();
}

void SelectionExportCommands::chooseExportTarget (const juce::String& title, const juce::String& patterns,
                                                  int chooserFlags,
                                                  void (SelectionExportCommands::*exportTo) (const juce::File&))
{
    // Without a provider there is nothing to export, so no dialog opens. The export methods test
    // again, because the provider may have changed while the dialog was open.
    if (getSelectionProvider() == nullptr)
        return;

    // launchAsync() returns at once, so the chooser has to live on in a member; a local one would
    // be destroyed while its dialog is still showing. A new command replaces the chooser of the
    // one before.
    exportChooser = std::make_unique<juce::FileChooser> (title, getTrainingDataFolder(), patterns, true);
    // The weak reference turns null when this object is deleted, so an answer that arrives
    // afterwards is dropped. The member pointer is what lets the three commands share this code.
    exportChooser->launchAsync (chooserFlags,
                                [commands = juce::WeakReference<SelectionExportCommands> (this),
                                 exportTo] (const juce::FileChooser& chooser)
                                {
                                    // Cancelled: no result, nothing written.
                                    if (commands != nullptr && chooser.getResult() != juce::File())
                                        (commands.get()->*exportTo) (chooser.getResult());
                                });
}

void SelectionExportCommands::exportFileList (const juce::File& target)
{
    auto* provider = getSelectionProvider();

    // A directory cannot be written as a list file, so it is refused before the selection is read.
    if (provider == nullptr || target == juce::File() || target.isDirectory())
        return;

    if (const auto result = TrainingDataExport::writeFileList (target, collectExportItems (*provider));
        result.failed())
        logExportFailure (result.getErrorMessage());
}

// Uses the same root and depth as exportListWithInstrumentTags(), so both work from the same set
// of tags. Without a tag manager the map is empty.
std::map<juce::Uuid, juce::String> SelectionExportCommands::buildInstrumentLabels() const
{
    if (services.tagManager == nullptr)
        return {};

    return TrainingDataExport::makeLabels (findInstrumentTags (*services.tagManager, exportInstrumentRoot));
}

void SelectionExportCommands::exportListWithInstrumentTags (const juce::File& folder)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr || !folder.isDirectory())
        return;

    // A missing tag manager does not stop this export: the items are still handed over, with an
    // empty list of instruments.
    std::vector<TrainingDataExport::Tag> instruments;

    if (services.tagManager != nullptr)
        instruments = findInstrumentTags (*services.tagManager, exportInstrumentRoot);

    if (const auto result = TrainingDataExport::writeLabelledData (folder, collectExportItems (*provider), instruments);
        result.failed())
        logExportFailure (result.getErrorMessage());
}

void SelectionExportCommands::exportListsByInstrument (const juce::File& folder)
{
    auto* provider = getSelectionProvider();

    // Here the tag manager is required, unlike in the labelled export, because the lists are made
    // per instrument and there would be none to make.
    if (provider == nullptr || !folder.isDirectory() || services.tagManager == nullptr)
        return;

    // No tag of that name gives the missing-tag marker, which has no tags below it: no file.
    const auto root = services.tagManager->findTagByName ("Instruments");
    // The root is found by its name at the time of the export, where the labelled export starts
    // from a fixed uuid; the depth limit is the same for both.
    const auto instruments = findInstrumentTags (*services.tagManager, root);

    // The writer returns a collection of errors and not a single result, so two failures give two
    // log records.
    for (auto& error : TrainingDataExport::writeInstrumentLists (folder, collectExportItems (*provider), instruments))
        logExportFailure (error);
}
