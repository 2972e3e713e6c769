#include "sample_browser.h"

#include <preferences/sv_preferences_window.h>
#include "sv_main_content_component.h"
#include "sv_training_data_export.h"

#include "sv_about_window.h"
#include <auditionplayer/sv_audition_panel_commands.h>
#include <browser/sv_custom_url_handler.h>
#include <collections/sv_collections.h>
#include <debug_windows/sv_component_debugger.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <svsdk/sv_tag_manager.h>

namespace
{
const char* const windowCommandsLogSource = "sample_browser";
const char* const windowCommandsEventSource = "Source\\sample_browser";

/** The root of the instrument tags the labelled export reads. */
const juce::Uuid windowCommandsInstrumentRoot ("85f12d84-b241-4f11-91fc-12c9f7935440");

/** How deep below their root the instrument tags are read. */
constexpr int windowCommandsInstrumentDepth = 10;

void logWindowCommandFailure (const juce::String& message)
{
    LogEvent ({}, Criticality::info, message, windowCommandsEventSource, __LINE__).post();
}

/** The instrument tags below a root, with their names, in catalogue order. */
std::vector<TrainingDataExport::Tag> findInstrumentTags (const svsdk::TagManager& tags,
                                                         const juce::Uuid& root)
{
    std::vector<TrainingDataExport::Tag> found;

    for (auto& uuid : tags.getDescendantTags (root, windowCommandsInstrumentDepth))
        found.push_back ({uuid, tags.getTag (uuid).name});

    return found;
}
} // namespace

//==============================================================================
void SampleBrowser::addWindowCommands (CommandCallbacks& table)
{
    table[7006] = [this]
    {
        chooseExportTarget ("Save as...", "*.csv",
                            juce::FileBrowserComponent::saveMode |
                                juce::FileBrowserComponent::canSelectFiles |
                                juce::FileBrowserComponent::warnAboutOverwriting,
                            &SampleBrowser::exportFileList);
    };
    table[7007] = [this]
    {
        chooseExportTarget ("Save to folder...", "*",
                            juce::FileBrowserComponent::openMode |
                                juce::FileBrowserComponent::canSelectDirectories,
                            &SampleBrowser::exportListWithInstrumentTags);
    };
    table[7008] = [this]
    {
        chooseExportTarget ("Save to folder...", "*",
                            juce::FileBrowserComponent::openMode |
                                juce::FileBrowserComponent::canSelectDirectories,
                            &SampleBrowser::exportListsByInstrument);
    };
    table[143] = [this] { showAboutWindow(); };
    table[116] = [this]
    {
        logAnalyticsValue (windowCommandsLogSource, __LINE__, "commandManager", "kComponentDebugger");
        showComponentDebugger();
    };
    table[5101] = [this]
    {
        logAnalyticsValue (windowCommandsLogSource, __LINE__, "commandManager", "preferences");
        showPreferences();
    };
    table[5109] = [this] { showFavourites(); };
}

//==============================================================================
juce::File SampleBrowser::getTrainingDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TRAINING_DATA");
}

void SampleBrowser::chooseExportTarget (const juce::String& title, const juce::String& patterns,
                                        int chooserFlags, void (SampleBrowser::*exportTo) (const juce::File&))
{
    if (getSelectionProvider() == nullptr)
        return;

    exportChooser = std::make_unique<juce::FileChooser> (title, getTrainingDataFolder(), patterns, true);
    exportChooser->launchAsync (chooserFlags,
                                [browser = juce::Component::SafePointer<SampleBrowser> (this),
                                 exportTo] (const juce::FileChooser& chooser)
                                {
                                    // Cancelled: no result, nothing written.
                                    if (browser != nullptr && chooser.getResult() != juce::File())
                                        (browser->*exportTo) (chooser.getResult());
                                });
}

namespace
{
std::vector<TrainingDataExport::Item> collectExportItems (CloudItemSelectionProvider& provider)
{
    std::vector<TrainingDataExport::Item> items;

    for (auto& item : provider.getSelectedItems (0))
        items.push_back ({item.getFile(), item.getTagUuids()});

    return items;
}
} // namespace

void SampleBrowser::exportFileList (const juce::File& target)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr || target == juce::File() || target.isDirectory())
        return;

    if (const auto result = TrainingDataExport::writeFileList (target, collectExportItems (*provider));
        result.failed())
        logWindowCommandFailure (result.getErrorMessage());
}

std::map<juce::Uuid, juce::String> SampleBrowser::buildInstrumentLabels() const
{
    if (services.tagManager == nullptr)
        return {};

    return TrainingDataExport::makeLabels (
        findInstrumentTags (*services.tagManager, windowCommandsInstrumentRoot));
}

void SampleBrowser::exportListWithInstrumentTags (const juce::File& folder)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr || !folder.isDirectory())
        return;

    std::vector<TrainingDataExport::Tag> instruments;

    if (services.tagManager != nullptr)
        instruments = findInstrumentTags (*services.tagManager, windowCommandsInstrumentRoot);

    if (const auto result =
            TrainingDataExport::writeLabelledData (folder, collectExportItems (*provider), instruments);
        result.failed())
        logWindowCommandFailure (result.getErrorMessage());
}

void SampleBrowser::exportListsByInstrument (const juce::File& folder)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr || !folder.isDirectory() || services.tagManager == nullptr)
        return;

    // No tag of that name gives the missing-tag marker, which has no tags below it: no file.
    const auto root = services.tagManager->findTagByName ("Instruments");
    const auto instruments = findInstrumentTags (*services.tagManager, root);

    for (auto& error :
         TrainingDataExport::writeInstrumentLists (folder, collectExportItems (*provider), instruments))
        logWindowCommandFailure (error);
}

//==============================================================================
//==============================================================================
void SampleBrowser::keepWindowUntilClosed (std::unique_ptr<juce::DocumentWindow> SampleBrowser::*slot,
                                           std::unique_ptr<juce::DocumentWindow> window,
                                           std::function<void()>& onClose)
{
    onClose = [browser = juce::Component::SafePointer<SampleBrowser> (this), slot,
               closing = juce::Component::SafePointer<juce::DocumentWindow> (window.get())]
    {
        if (closing != nullptr)
            closing->setVisible (false);

        // The window is inside its own callback here: it is deleted once that has returned.
        juce::MessageManager::callAsync (
            [browser, slot, closing]
            {
                if (browser != nullptr && closing != nullptr &&
                    ((*browser).*slot).get() == closing.getComponent())
                    ((*browser).*slot).reset();
            });
    };

    // One at a time: the window open before goes.
    this->*slot = std::move (window);
}

void SampleBrowser::showAboutWindow()
{
    auto window = std::make_unique<SvAboutWindow>();
    auto* about = window.get();
    keepWindowUntilClosed (&SampleBrowser::aboutWindow, std::move (window), about->closeAction);

    about->setAlwaysOnTop (true);
    about->centreAroundComponent (this, about->getWidth(), about->getHeight());
}

void SampleBrowser::showComponentDebugger()
{
    // Closing only hides the debugger; opening it again makes a new one over the current tree.
    componentDebugger = std::make_unique<ComponentDebugger> (*this);
    componentDebugger->setVisible (true);
}

void SampleBrowser::showPreferences()
{
    if (auto* shown = layoutHolder.getOverlay();
        shown != nullptr && dynamic_cast<SvPreferencesWindow*> (shown) != nullptr)
        return;

    if (services.localDatabase == nullptr)
    {
        SV_LOG_EVENT ("An unexpected error occurred. Contact support.", Criticality::error,
                      "The preferences need the library, which is missing")
            .post();
        return;
    }

    // The pages may save the workspace as the user's default; the preferences cannot reach the
    // browser themselves.
    PreferencesPageEnvironment environment;
    environment.saveUserWorkspace = [browser = juce::Component::SafePointer<SampleBrowser> (this)]
    { return browser != nullptr && browser->getWorkspace().save (Workspace::user); };

    auto window = std::make_unique<SvPreferencesWindow> (services, auditionPlayer->getPowerSavingSupervisor(),
                                                         environment);

    // Closing deletes the window: its pages save what they hold as they go.
    window->onClose = [this]
    {
        layoutHolder.removeOverlay();
        preferencesWindow.reset();
    };
    layoutHolder.showOverlay (window.get());
    preferencesWindow = std::move (window);
}

void SampleBrowser::showFavourites()
{
    auto* collections = services.collections;
    const auto favourites =
        collections != nullptr ? collections->getUserFavouritesCollectionId() : juce::Uuid::null();

    if (favourites.isNull())
    {
        logWindowCommandFailure ("The user has no favourites collection to show");
        return;
    }

    owner.getMessageBus().post<InternalLinkMessage> (SvURL (makeCollectionLink (favourites)));
}

void SampleBrowser::setEditorTrackSelector (EditorTrackSelector* selector) noexcept
{
    panelCommands->setTrackSelector (selector);
}
