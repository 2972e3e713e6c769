#pragma once

#include <juce_core/juce_core.h>

/**
    The names of every setting in the two options stores. Code refers to settings only through
    these constants, so a misspelt key fails to compile instead of silently reading nothing.

    The misspelling of sugggested_tags_ui (three g) is part of the stored key: existing options
    files depend on it.

    Some settings belong to the installation rather than the user:
    - crash_report_url: the address crash reports are sent to; nothing is sent while it is absent
      or empty.
    - installation_key: the 72 key bytes, as standard Base64 text, that encipher the remembered
      password in key1. Every program that writes or reads key1 must see the same value:
      changing it makes the stored password unreadable (the next start then asks to sign in).
    - support_error_codes_url and support_faq_url: the help articles that alert windows link to
      for errors with a code and for other errors; no address, no destination.
    - support_plugin_setup_url: the help article on finding the DAW plug-in, which the connect
      button's failure question opens; absent or empty, the built-in article is opened.
    - support_daw_setup_url: the help article on setting the application up in a DAW, which the
      first-steps tutorial's connect step links to; absent or empty, the built-in article.
    - local_api_key_ and a client's identifier in lower case: the 12 letters or digits that the
      local API shares with that client (the token proves it); shipped values are written as
      defaults. Another value shuts that client out. Never logged.
    - help_page_url, tutorials_page_url, forum_page_url, support_request_url and
      feedback_form_url: the pages the browser's "Help", "Tutorials", "Visit forum", "Get support"
      and "Send us some feedback" open; absent or empty, the built-in address is opened.
*/
#define ZEL_SETTINGS_KEYS(X)                                                                                 \
    X (user_library_dual_view)                                                                               \
    X (user_library_row_height)                                                                              \
    X (user_library_results_column_width)                                                                    \
    X (user_library_hide_small_packs)                                                                        \
    X (show_unused_tags)                                                                                     \
    X (last_search_subpage)                                                                                  \
    X (sugggested_tags_ui)                                                                                   \
    X (can_reanalyse_store_content)                                                                          \
    X (auto_find_tags_in_search)                                                                             \
    X (has_opened_tag_view)                                                                                  \
    X (show_only_audio_files)                                                                                \
    X (selected_sidebar)                                                                                     \
    X (sidebar_visible)                                                                                      \
    X (perform_backups)                                                                                      \
    X (username)                                                                                             \
    X (libraryLocation)                                                                                      \
    X (defaultUcImage)                                                                                       \
    X (session)                                                                                              \
    X (machine_id)                                                                                           \
    X (key1)                                                                                                 \
    X (ignoredFiles)                                                                                         \
    X (reindexUcOnModify)                                                                                    \
    X (reindexUcOnUnspecifiedFilesystemEvent)                                                                \
    X (windowSize)                                                                                           \
    X (disable_sync)                                                                                         \
    X (colour_scheme_2)                                                                                      \
    X (server_selection)                                                                                     \
    X (show_extended_status_bar)                                                                             \
    X (internal_features)                                                                                    \
    X (debug_logging)                                                                                        \
    X (disable_tooltips)                                                                                     \
    X (debug_logging_api)                                                                                    \
    X (analysis_speed)                                                                                       \
    X (analyse_rex_files)                                                                                    \
    X (scan_on_startup)                                                                                      \
    X (appcast_url)                                                                                          \
    X (appcast_url_server_provided)                                                                          \
    X (narrow_search2)                                                                                       \
    X (prefilter_search)                                                                                     \
    X (auto_download_small_files)                                                                            \
    X (show_confirmation_dialog_if_unsaved_session)                                                          \
    X (do_not_close_audio_device)                                                                            \
    X (scaling_factor)                                                                                       \
    X (double_height_rows)                                                                                   \
    X (show_product_search_results)                                                                          \
    X (scaling_factor_small)                                                                                 \
    X (sonivault_use_open_gl2)                                                                               \
    X (sonivault_exclusive_solo)                                                                             \
    X (sonivault_always_on_top)                                                                              \
    X (scrollbar_style)                                                                                      \
    X (show_first_steps)                                                                                     \
    X (sonivault_snaps_to_screen_edges)                                                                      \
    X (snap_to_screen_edge_width)                                                                            \
    X (show_randomized_search_results)                                                                       \
    X (spectrum_waveforms_2)                                                                                 \
    X (show_hidden_items_in_library)                                                                         \
    X (disable_waveforms)                                                                                    \
    X (disable_all_images)                                                                                   \
    X (number_of_store_results_2)                                                                            \
    X (elektron_integration_always_active)                                                                   \
    X (elektron_preferred_input)                                                                             \
    X (elektron_preferred_output)                                                                            \
    X (elektron_default_upload_location)                                                                     \
    X (elektron_shorten_names)                                                                               \
    X (elektron_time_stretch_all_loops_2)                                                                    \
    X (elektron_tempo_only_whole_bpm)                                                                        \
    X (local_api_key_qhcontentdrums)                                                                         \
    X (local_api_key_qhcontentkeys)                                                                          \
    X (local_api_key_partner)                                                                                \
    X (local_api_key_elektron)                                                                               \
    X (local_api_key_svtest)                                                                                 \
    X (always_show_full_editor_on_startup)                                                                   \
    X (show_store_results)                                                                                   \
    X (show_library_results)                                                                                 \
    X (show_layout_on_startup)                                                                               \
    X (advice_window_dismissed)                                                                              \
    X (startup_count)                                                                                        \
    X (session_last_save_location)                                                                           \
    X (number_of_predownloads)                                                                               \
    X (export_preferred_setting)                                                                             \
    X (export_hide_sv)                                                                                       \
    X (export_show_sv_after)                                                                                 \
    X (export_normalise)                                                                                     \
    X (export_use_destination_folder)                                                                        \
    X (export_destination_folder)                                                                            \
    X (export_last_directed_folder)                                                                          \
    X (export_window_x)                                                                                      \
    X (export_window_y)                                                                                      \
    X (last_collection_item_was_added_to)                                                                    \
    X (favourite_migration_state)                                                                            \
    X (crash_report_url)                                                                                     \
    X (installation_key)                                                                                     \
    X (support_error_codes_url)                                                                              \
    X (support_faq_url)                                                                                      \
    X (support_plugin_setup_url)                                                                             \
    X (support_daw_setup_url)                                                                                \
    X (help_page_url)                                                                                        \
    X (tutorials_page_url)                                                                                   \
    X (forum_page_url)                                                                                       \
    X (support_request_url)                                                                                  \
    X (feedback_form_url)

namespace SettingsKeys
{
#define ZEL_DECLARE_SETTINGS_KEY(name) inline const juce::Identifier name{#name};
ZEL_SETTINGS_KEYS (ZEL_DECLARE_SETTINGS_KEY)
#undef ZEL_DECLARE_SETTINGS_KEY

/** Every key above, in declaration order. */
inline juce::Array<juce::Identifier> getAllKeys()
{
#define ZEL_LIST_SETTINGS_KEY(name) name,
    return {ZEL_SETTINGS_KEYS (ZEL_LIST_SETTINGS_KEY)};
#undef ZEL_LIST_SETTINGS_KEY
}
} // namespace SettingsKeys

/** The values of SettingsKeys::show_layout_on_startup, which decide what the browser restores at start. */
namespace ShowLayoutOnStartup
{
/** Do nothing: start with the plain layout. */
inline const juce::String simple{"Simple"};
/** Restore the workspace as it was left. */
inline const juce::String reload{"reload"};
/** Restore the workspace, but not the loop editor. */
inline const juce::String reloadNoLoopEditor{"reload_no_loop_editor"};
/** Load the workspace the user saved as default. */
inline const juce::String user{"User"};
} // namespace ShowLayoutOnStartup
