#include "sv_settings_defaults.h"

#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <juce_cryptography/juce_cryptography.h>

juce::File getColourSchemesFolder()
{
    return zel::getAssetFile ("views", "schemes7");
}

juce::StringArray getColourSchemeNames()
{
    juce::StringArray names;

    for (auto& f : getColourSchemesFolder().findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.add (f.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

juce::String makeMachineId (juce::int64 session, const juce::File& machineIdFile)
{
    auto systemId = machineIdFile.loadFileAsString().trim();

    if (systemId.isNotEmpty())
        return juce::SHA256 (systemId.toUTF8()).toHexString().substring (0, 16);

    return juce::String::toHexString (session).toLowerCase();
}

void initialiseLibraryDefaults (zel::AppOptions& app, zel::AppOptions& user)
{
    using namespace SettingsKeys;

    app.setDefaultValue (scrollbar_style, 2);
    app.setDefaultValue (show_first_steps, true);
    app.setDefaultValue (disable_tooltips, false);
    app.setDefaultValue (show_only_audio_files, true);
    app.setDefaultValue (auto_find_tags_in_search, true);
    app.setDefaultValue (show_confirmation_dialog_if_unsaved_session, true);
    app.setDefaultValue (show_randomized_search_results, true);
    app.setDefaultValue (ignoredFiles, ".*;*.zip;*.asd;*.reapeaks;*.sfk;*.gpk;*.pk;*.ovw;*.tmp;*.temp;*.peak;"
                                       "*.reapeaks;*.imgcache;*.npk;*.download;*.dmp;*.nov;*.cos2;*.aecache;"
                                       "*.vdjcache;*.---;*.wfm;*.bt0;*.wpk;");
    user.setDefaultValue (show_layout_on_startup, ShowLayoutOnStartup::simple);
    app.setDefaultValue (show_store_results, true);
    app.setDefaultValue (show_library_results, true);
    app.setDefaultValue (narrow_search2, false);
    app.setDefaultValue (prefilter_search, true);
    app.setDefaultValue (advice_window_dismissed, 0);
    app.setDefaultValue (startup_count, 0);
    app.setDefaultValue (last_collection_item_was_added_to, juce::String::repeatedString ("0", 32));
    app.setDefaultValue (favourite_migration_state, "A0");
    app.setDefaultValueIfNotAllowed (user_library_row_height, {26, 50}, 50);
    app.setDefaultValue (user_library_dual_view, true);
    app.setDefaultValue (user_library_results_column_width, 0.3);
    app.setDefaultValue (user_library_hide_small_packs, false);
    app.setDefaultValue (show_unused_tags, false);
    app.setDefaultValue (analysis_speed, 1);
    app.setDefaultValue (auto_download_small_files, true);
    app.setDefaultValue (internal_features, false);
    app.setDefaultValue (debug_logging, false);
    app.setDefaultValue (debug_logging_api, false);
    app.setDefaultValue (disable_sync, false);
    app.setDefaultValue (double_height_rows, true);
    app.setDefaultValue (scan_on_startup, true);
    app.setDefaultValue (reindexUcOnModify, false);
    app.setDefaultValue (reindexUcOnUnspecifiedFilesystemEvent, false);
    app.setDefaultValue (sugggested_tags_ui, false);
    app.setDefaultValue (can_reanalyse_store_content, false);
    app.setDefaultValue (export_use_destination_folder, false);
    app.setDefaultValue (export_destination_folder, juce::String());
    app.setDefaultValue (export_last_directed_folder, juce::String());
    app.setDefaultValue (export_hide_sv, false);
    app.setDefaultValue (export_show_sv_after, false);
    app.setDefaultValue (export_normalise, false);
    app.setDefaultValue (export_preferred_setting, 1);
    app.setDefaultValue (export_window_x, -1.0);
    app.setDefaultValue (export_window_y, -1.0);

    juce::Random seeded; // seeded from the clock and the process
    const auto newSession = seeded.nextInt64();
    app.setDefaultValue (session, newSession);

    app.setDefaultValue (libraryLocation, juce::File ("~/Sonivault").getFullPathName());
    app.setDefaultValue (machine_id, makeMachineId (static_cast<juce::int64> (app.getValue (session))));
    app.setDefaultValue (perform_backups, true);
    app.setDefaultValue (scaling_factor, 1.0);
    app.setDefaultValue (selected_sidebar, "suggestions");
    app.setDefaultValue (show_extended_status_bar, true);
    app.setDefaultValue (show_product_search_results, true);
    app.setDefaultValue (sidebar_visible, true);
    app.setDefaultValue (scaling_factor_small, static_cast<double> (0.9f));
    app.setDefaultValue (spectrum_waveforms_2, 1);
    app.setDefaultValueIfNotAllowed (number_of_store_results_2, {100, 200, 400}, 200);
    app.setDefaultValue (elektron_default_upload_location, "/sonivault");
    app.setDefaultValue (elektron_integration_always_active, false);
    app.setDefaultValue (elektron_shorten_names, true);
    app.setDefaultValue (elektron_time_stretch_all_loops_2, false);
    app.setDefaultValue (elektron_tempo_only_whole_bpm, true);
    app.setDefaultValue (local_api_key_qhcontentdrums, "R4vuDrm5Kx72");
    app.setDefaultValue (local_api_key_qhcontentkeys, "D4diKys8Pw31");
    app.setDefaultValue (local_api_key_partner, "Ptnr6Qz2Lm90");
    app.setDefaultValue (local_api_key_elektron, "Elk7Tr4Vb2Nq");
    app.setDefaultValue (local_api_key_svtest, "svT3stK3y001");
    app.setDefaultValue (always_show_full_editor_on_startup, false);
    app.setDefaultValue (sonivault_exclusive_solo, true);
    app.setDefaultValue (number_of_predownloads, 3);

    juce::Array<juce::var> schemes;

    for (auto& name : getColourSchemeNames())
        schemes.add (name);

    app.setDefaultValueIfNotAllowed (colour_scheme_2, schemes, "Dark");

    // An installer may provide its own key; a fresh installation without one uses the shipped key.
    app.setDefaultValue (installation_key, zel::encodeInstallationKey (zel::getDefaultInstallationKey()));
}
