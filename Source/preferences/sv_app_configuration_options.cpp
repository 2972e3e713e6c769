/*
 * Builds a settings page and implements two of its button rows. The constructor chooses rows by
 * the environment (beta features, the Alt key, the display height), binds them to the app or the
 * user option store, and adds them to the viewport section by section. One button clears a fixed
 * list of flags; the other sets the startup mode, runs the environment's save callback and holds a
 * "saved" state for half a second with a timer. While it exists, the page also listens to the app
 * store, to announce one change that needs a restart.
 */
#include "sv_app_configuration_options.h"

#include "sv_library_folder_rows.h"
#include "sv_option_rows.h"
#include "sv_percentage_property_component.h"

#include <foundation/sv_notify.h>
#include <help/sv_context_help_dialogs.h>
#include <zel/zel_settings_keys.h>

#include <vector>

namespace
{
// The comparison below includes this height: a user area 1024 high counts as small, one of 1025
// does not.
constexpr int smallDesktopHeight = 1024;

using OptionRows::toggle;
using OptionRows::valueOf;
using OptionRows::withTooltip;

// Turns a store and key into the Value that OptionRows::choice works on, so rows can be described
// in the same form as the toggles. The entries of choices and values correspond by position, so
// both lists need the same length.
juce::PropertyComponent* choice (zel::AppOptions* store, const juce::Identifier& key, const juce::String& label,
                                 const juce::StringArray& choices, const juce::Array<juce::var>& values)
{
    return OptionRows::choice (valueOf (store, key), label, choices, values);
}

juce::PropertyComponent* percentage (zel::AppOptions* store, const juce::Identifier& key, const juce::String& label,
                                     double multiplier, double minimum, double maximum, double interval,
                                     const juce::String& tooltip)
{
    return withTooltip (new PercentagePropertyComponent (valueOf (store, key), label, multiplier, minimum, maximum,
                                                         interval),
                        tooltip);
}

// Shared by both forms of the scaling_factor row, which differ only in their label.
const juce::String zoomTooltip (
    "Makes the important parts of the app larger so it's easier to see on small screens or at a distance.");
} // namespace

//==============================================================================
ResetHelpDialogButton::ResetHelpDialogButton() : juce::ButtonPropertyComponent ("Reset hidden help tips", false)
{
    setTooltip ("Reset all help dialogs so you can see them again when using the app");
    // A ButtonPropertyComponent takes its button text from a virtual method when refreshed. The
    // base constructor cannot reach the derived override, so the first refresh has to happen here.
    refresh();
}

// The options that the reset clears: one key for each of seven help dialogs, plus the flag for
// having opened the tag view. A further dialog takes part in the reset only if its key is added
// here.
juce::Array<juce::Identifier> ResetHelpDialogButton::getHelpFlags()
{
    return {HelpDialogSuggestedTags::optionKey,   HelpDialogAutoKey::optionKey,
            HelpDialogFavourites::optionKey,      HelpDialogAudioFilters::optionKey,
            HelpDialogBuyingASound::optionKey,    HelpDialogExportingASound::optionKey,
            HelpDialogWhereIsMultitrack::optionKey, SettingsKeys::has_opened_tag_view};
}

void ResetHelpDialogButton::buttonClicked()
{
    // False marks a tip as not yet seen. Without an option store the click does nothing.
    if (auto* options = zel::getAppOptions())
        for (const auto& flag : getHelpFlags())
            options->setValue (flag, false);
}

//==============================================================================
RecordCurrentSessionButton::RecordCurrentSessionButton (const PreferencesPageEnvironment& environmentToUse)
    : juce::ButtonPropertyComponent ("Save current workspace as default", false), environment (environmentToUse)
{
    refresh();
}

void RecordCurrentSessionButton::buttonClicked()
{
    // Saving a default workspace also selects it for startup. This is the option behind the "On
    // startup" row, which offers the same value as "Load my default workspace".
    if (auto* userOptions = zel::getUserOptions())
        userOptions->setValue (SettingsKeys::show_layout_on_startup, ShowLayoutOnStartup::user);

    // The callback is optional, so it is tested before the call.
    if (environment.saveUserWorkspace != nullptr)
        environment.saveUserWorkspace();

    // The flag is set before the refresh so that the refresh sees the new state. A second click
    // restarts the 500 ms: with clicks at 0 and 300 ms, the flag is cleared at about 800 ms.
    saved = true;
    refresh();
    startTimer (500);
}

void RecordCurrentSessionButton::timerCallback()
{
    saved = false;
    refresh();
    // A juce::Timer repeats until stopped, so this makes each click's timer fire just once.
    stopTimer();
}

//==============================================================================
AppConfigurationOptions::AppConfigurationOptions (const SystemContext& servicesToUse,
                                                  const PreferencesPageEnvironment& environmentToUse)
    : services (servicesToUse),
      environment (environmentToUse.withDefaults (servicesToUse)),
      options (zel::getAppOptions())
{
    using namespace SettingsKeys;
    // Two stores are in use: the "On startup" choice belongs to the user options, and the other
    // option rows on this page to the app options.
    auto* app = options;
    auto* user = zel::getUserOptions();

    juce::StringArray resultCounts{"100", "200", "400"};
    juce::Array<juce::var> resultValues{100, 200, 400};

    // Both conditions must hold for the largest choice to be offered. The label and the value are
    // added together, to keep the two lists aligned.
    if (environment.hasBetaFeatures() && environment.isAltDown())
    {
        resultCounts.add ("5000");
        resultValues.add (5000);
    }

    std::vector<juce::Component*> general{
        toggle (app, auto_download_small_files, "Download small purchases automatically",
                "When you buy a single item from the store, and it isn't a huge download, download it immediately."),
        toggle (app, show_confirmation_dialog_if_unsaved_session, "Warn about unsaved sessions",
                "If the current session is unsaved, show confirmation dialog before clearing or loading a new session"),
        choice (app, number_of_store_results_2, "Number of store search results", resultCounts, resultValues),
        withTooltip (new LibraryButtonClickedProperty (services, environment),
                     "Change where Sonivault stores your data on disk."),
    };

    std::vector<juce::Component*> view{
        new ResetHelpDialogButton(),
        percentage (app, snap_to_screen_edge_width, "Screen width when snapped to an edge", 1.0, 20.0, 50.0, 1.0,
                    "The percentage of your screen that Sonivault will take up when docked to a screen edge. There is a "
                    "minimum width for Sonivault so on small screens you might hit this limit."),
    };

    // Decided once, when the page is built.
    if (environment.getDisplaysUserArea().getHeight() <= smallDesktopHeight)
    {
        // A small display gets two zoom rows, each with its own option, so that both scales can be
        // set from here. A user area 1000 high leads here; one of 1040 gets the single "UI zoom"
        // row.
        view.push_back (percentage (app, scaling_factor_small, "UI zoom (small displays)", 100.0, 0.7, 1.5, 0.01,
                                    "Scaling applied when Sonivault is opened on a small monitor."));
        view.push_back (percentage (app, scaling_factor, "UI zoom (normal)", 100.0, 0.7, 1.5, 0.01, zoomTooltip));
    }
    else
    {
        // Edits the same option as "UI zoom (normal)" above; the plain label suffices because no
        // second zoom row is shown.
        view.push_back (percentage (app, scaling_factor, "UI zoom", 100.0, 0.7, 1.5, 0.01, zoomTooltip));
    }

    view.push_back (toggle (app, elektron_integration_always_active, "Always show Elektron sidebar"));
    view.push_back (toggle (app, export_hide_sv, "Drag out hides Sonivault"));
    view.push_back (toggle (app, export_show_sv_after, "Show Sonivault after drag"));

    std::vector<juce::Component*> startup{
        choice (user, show_layout_on_startup, "On startup",
                {"Do nothing", "Restore workspace", "Restore workspace except loop editor", "Load my default workspace"},
                {ShowLayoutOnStartup::simple, ShowLayoutOnStartup::reload, ShowLayoutOnStartup::reloadNoLoopEditor,
                 ShowLayoutOnStartup::user}),
        new RecordCurrentSessionButton (environment),
        toggle (app, always_show_full_editor_on_startup, "Always Show Full Editor"),
    };

    // The numbers are the stored values, matched to the labels by position: "Paused" stores 3.
    std::vector<juce::Component*> userContent{
        choice (app, analysis_speed, "Analysis speed", {"Fast", "Slow - low CPU", "Paused"}, {1, 2, 3}),
        toggle (app, scan_on_startup, "Scan on startup",
                "If you have a large amount of user content in Sonivault and change it infrequently you can improve "
                "performance by disabling the startup scan where Sonivault looks for changes.  Right click and choose "
                "reindex on your folder to force a refresh manually."),
        withTooltip (new UcFolderImageButtonClickedProperty (services, environment),
                     "If you do not have an image in the user content folder or in a parent folder, Sonivault will show "
                     "this image for a folder of user content."),
    };

    std::vector<juce::Component*> advanced{
        toggle (app, internal_features, "Internal and debug features", "Enable diagnostic features useful for support"),
        toggle (app, perform_backups, "Database backups",
                "Keep multiple copies of your database to allow recovery in the event of corruption or accidental "
                "unwanted changes to your tags. Disable this to save disk space if you have an alternative backup and "
                "recovery strategy."),
        toggle (app, analyse_rex_files, "Analyse REX files",
                "Enable analysis of REX files for audio attributes and instrument tags. Some corrupted REX files can "
                "cause analysis to freeze, due to a library bug. Disable this option if you experience difficulties "
                "with user content analysis."),
        toggle (app, do_not_close_audio_device, "Never close audio device",
                "We close the audio device after a few seconds inactivity to save CPU.  If this causes problems you can "
                "select this option to keep the audio device open all the time."),
        toggle (app, sonivault_exclusive_solo, "Exclusive Solo"),
    };

    // This list sets the order of the sections, and each vector the order of its rows. A new
    // section needs an entry here as well as a vector, or its rows are never added to the
    // viewport.
    for (const auto& [heading, rows] : {std::pair{"GENERAL", &general}, std::pair{"VIEW", &view},
                                        std::pair{"STARTUP", &startup}, std::pair{"USER CONTENT", &userContent},
                                        std::pair{"ADVANCED", &advanced}})
    {
        viewport.addHeading (heading);

        for (auto* row : *rows)
            viewport.addRow (row, VerticalViewport::rowHeight);
    }

    if (options != nullptr)
        options->addListener (this);

    addAndMakeVisible (viewport);
}

AppConfigurationOptions::~AppConfigurationOptions()
{
    // Undoes the registration made in the constructor; otherwise the store would go on calling a
    // destroyed page.
    if (options != nullptr)
        options->removeListener (this);
}

void AppConfigurationOptions::resized()
{
    viewport.setBounds (getLocalBounds());
}

// Called for changes in the app store, whichever option changed, so other keys are turned away
// first. No row on this page edits this key, so the change comes from elsewhere, and the notice
// appears only while a page exists to hear it.
void AppConfigurationOptions::optionsChanged (const juce::Identifier& key)
{
    if (key != SettingsKeys::sonivault_use_open_gl2 || options == nullptr)
        return;

    const auto enabled = (bool)options->getValue (SettingsKeys::sonivault_use_open_gl2);
    // The juce::String is needed because two string literals cannot be joined with +, and the
    // brackets because + binds tighter than the conditional. A stored true gives "Open GL drawing
    // Enabled".
    SvNotify::getInstance()->notify (0, SvNotify::kindInformation,
                                     juce::String ("Open GL drawing ") + (enabled ? "Enabled" : "Disabled"),
                                     "Please restart Sonivault for change to take effect.", 0);
}
