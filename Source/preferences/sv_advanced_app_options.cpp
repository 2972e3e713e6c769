/*
 * Builds a settings page out of option rows and hands them to a viewport under four headings. The
 * rows are created first and then gathered into one vector per section, so the display order comes
 * from the vectors and not from the order of creation. Rows bind straight to the app option store,
 * except the server row, which edits a Value held by the page that the destructor copies back. The
 * store pointer is fetched once, at construction, and the same pointer serves the destructor.
 */
#include "sv_advanced_app_options.h"
#include "sv_option_rows.h"

#include <foundation/sv_settings_defaults.h>
#include <zel/zel_settings_keys.h>

#include <vector>

//==============================================================================
AdvancedAppOptions::AdvancedAppOptions (const SystemContext& servicesToUse,
                                        const PreferencesPageEnvironment& environmentToUse)
    : options (zel::getAppOptions()),
      services (servicesToUse),
      environment (environmentToUse.withDefaults (servicesToUse))
{
    using namespace SettingsKeys;
    using OptionRows::choice;
    using OptionRows::toggle;
    using OptionRows::valueOf;
    auto* app = options;

    // Takes a copy of the stored value, where the other rows get a binding from valueOf. Without a
    // store the Value stays void.
    if (app != nullptr)
        serverChoice = app->getValue (server_selection);

    // The store refers to this page from here on, so the destructor has to remove it again.
    if (app != nullptr)
        app->addListener (this);

    // A scheme's name is both its label and its stored value, so a saved choice keeps its meaning
    // when the list is reordered.
    const auto schemes = getColourSchemeNames();
    juce::Array<juce::var> schemeValues;

    for (const auto& scheme : schemes)
        schemeValues.add (scheme);

    auto* debugLogging = toggle (app, debug_logging, "Debug logging",
                                 "Enable logging to help support resolve problems.  Debug logging may slow down some "
                                 "parts of Sonivault.");
    auto* suggestedTags = toggle (app, sugggested_tags_ui, "Suggested tag row (requires restart)",
                                  "Enables prototype new search UI, suggesting tags beneath the search box. Restart "
                                  "Sonivault after changing this setting.");
    auto* colourScheme = choice (valueOf (app, colour_scheme_2), "Colour scheme", schemes, schemeValues);
    auto* narrowSearch = toggle (app, narrow_search2, "Narrow search",
                                 "Only displayed search results where a file matches BOTH tags in the same category.  "
                                 "This will produce fewer search results.");
    auto* searchOptimisation = toggle (app, prefilter_search, "Search optimisation", "Prefilter by tag when searching local DB");
    auto* disableWaveforms = toggle (app, disable_waveforms, "Disable waveforms", "For debugging: disables waveforms");
    auto* disableImages = toggle (app, disable_all_images, "Disable all images", "For debugging: disables all images");

    // Decided once, when the page is built.
    juce::PropertyComponent* scrollbarStyle = nullptr;

    // Asks the member and not the constructor argument, because only the member has been through
    // withDefaults. Without Alt the pointer stays null.
    if (environment.isAltDown())
        scrollbarStyle = choice (valueOf (app, scrollbar_style), "Scrollbar style", {"macOS-style", "Hybrid"}, {1, 2});

    // Labels and values pair up by position and the values are not in numeric order: "Off" stores
    // 3, "Default" stores 0 and "Full Spectrum" stores 1. Moving a label means moving its value
    // too.
    auto* waveformColour = choice (valueOf (app, spectrum_waveforms_2), "Dark theme waveform colour",
                                   {"Off", "Monochrome", "Default", "Inverted", "Full Spectrum"}, {3, 4, 0, 2, 1});

    auto* apiLogging = toggle (app, debug_logging_api, "Enable api logging");
    // The trailing arguments allow at most 200 characters, on a single line, and make the text
    // editable.
    auto* updateAddress = new juce::TextPropertyComponent (valueOf (app, appcast_url), "Auto-update URL", 200, false, true);
    auto* disableSync = toggle (app, disable_sync, "Disable database updates");
    // Picking "Staging" puts 1 into serverChoice, while the stored option keeps its old value
    // until the page is destroyed.
    auto* server = choice (serverChoice, "Server", {"Live", "Staging", "Development", "Local"}, {0, 1, 2, 3});

    auto* rescanModified = toggle (app, reindexUcOnModify, "Rescan on file modified",
                                   "Sonivault will reindex user content when it detects a modified file. If this is not "
                                   "selected, Sonivault will still react to new files and deleted files, but not "
                                   "modified content.");
    auto* rescanOther = toggle (app, reindexUcOnUnspecifiedFilesystemEvent, "Rescan on other file events",
                                "Sonivault will reindex user content when it detects other file operations. If this is "
                                "not selected, Sonivault will still react to new files and deleted files, but not "
                                "operations such as permission changes.");
    auto* reanalyse = toggle (app, can_reanalyse_store_content, "Allow re-analysis of store content",
                              "Normally, the Sonivault AI menu cannot be used to detect the key, BPM or instrument tags "
                              "of Sonivault store content. This behaviour can be overridden by enabling this option. "
                              "Use with caution!");

    std::vector<juce::Component*> general{suggestedTags};
    std::vector<juce::Component*> view{colourScheme};

    // The row is optional, so it is tested here; when present it sits between the colour scheme
    // and the waveform colour.
    if (scrollbarStyle != nullptr)
        view.push_back (scrollbarStyle);

    view.push_back (waveformColour);
    std::vector<juce::Component*> userContent{rescanModified, rescanOther, reanalyse};
    std::vector<juce::Component*> advanced{debugLogging, narrowSearch, searchOptimisation, disableWaveforms,
                                           disableImages, apiLogging, updateAddress, disableSync, server};

    // The pairs hold pointers, so the vectors are not copied into the temporary list. Headings and
    // rows appear in the order given here.
    for (const auto& [heading, rows] : {std::pair{"GENERAL", &general}, std::pair{"VIEW", &view},
                                        std::pair{"USER CONTENT", &userContent}, std::pair{"ADVANCED", &advanced}})
    {
        viewport.addHeading (heading);

        for (auto* row : *rows)
            viewport.addRow (row, VerticalViewport::rowHeight);
    }

    addAndMakeVisible (viewport);
}

AdvancedAppOptions::~AdvancedAppOptions()
{
    if (options == nullptr)
        return;

    // Removal comes before the write, so the page is not called back about its own change while it
    // is being destroyed. The void test then skips the write when serverChoice never received a
    // value.
    options->removeListener (this);

    // Written once, as the page goes: the program then signs in to the chosen service.
    if (!serverChoice.getValue().isVoid())
        options->setValue (SettingsKeys::server_selection, serverChoice.getValue());
}

void AdvancedAppOptions::resized()
{
    viewport.setBounds (getLocalBounds());
}
