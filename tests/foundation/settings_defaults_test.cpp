/*
 * Runs initialiseLibraryDefaults over option files that are new or already hold values, then
 * compares the text left in those files. The fixture writes through zel::AppOptions but reads back
 * with a plain XML parse, so the tests pin the stored form of a setting and not just its value in
 * memory. Stores must be closed before a file is read, which applyDefaultsOver arranges with
 * nested scopes. The last two tests stand apart from the fixture: one checks the list of setting
 * keys, the other how a machine id is made.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_settings_defaults.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

namespace
{
/** Two stores on fresh files, as on a first start. */
class SettingsDefaultsTest : public ::testing::Test
{
protected:
    // Colour schemes go to the folder the program itself looks up, so they are removed after each
    // test; a scheme left behind could change which names the next test finds on offer.
    void TearDown() override { getColourSchemesFolder().deleteRecursively(); }

    /** Writes the given stored values, then runs the defaults on a store that loads them,
        and returns what the file holds afterwards.
    */
    juce::NamedValueSet applyDefaultsOver (const juce::NamedValueSet& stored)
    {
        {
            // This store is gone before the next one opens the same file. Nothing here saves
            // explicitly: the test relies on the values being in the file once the block ends.
            zel::AppOptions app (appFile);

            for (auto& v : stored)
                app.setValue (v.name, v.value);
        }

        {
            // Both stores are closed again at the end of this block, so that readStored sees what
            // they wrote.
            zel::AppOptions app (appFile), user (userFile);
            initialiseLibraryDefaults (app, user);
        }

        return readStored (appFile);
    }

    // Each setting is an attribute of the root element, and its value comes back as text. A file
    // that is missing or does not parse gives an empty set.
    static juce::NamedValueSet readStored (const juce::File& file)
    {
        auto xml = juce::XmlDocument::parse (file);
        juce::NamedValueSet values;

        if (xml != nullptr)
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                values.set (juce::Identifier (xml->getAttributeName (i)), xml->getAttributeValue (i));

        return values;
    }

    // Puts a scheme on offer under its file name, with an empty theme as content. The folder is
    // created first because TearDown deletes it.
    static void addColourScheme (const juce::String& name)
    {
        auto f = getColourSchemesFolder().getChildFile (name + ".xml");
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<sonivault_theme/>");
    }

    // Must be declared before the two files, whose initialisers use it. GoogleTest builds a new
    // fixture for each test, so each one starts with a new folder object.
    svtest::TempFolder folder;
    juce::File appFile = folder / "app_options.xml", userFile = folder / "user_options.xml";
};
} // namespace

TEST_F (SettingsDefaultsTest, AFirstStartWritesEveryDefaultAsText)
{
    auto stored = applyDefaultsOver ({});

    struct Case
    {
        const juce::Identifier& key;
        const char* text;
    };

    using namespace SettingsKeys;
    // The text must match to the character, because that is what existing option files hold.
    // Switches are stored as 1 or 0, and 0.8999999761581421 is the float 0.9 widened to a double.
    // The ignored file patterns count as one string, with their order, the repeated entry and the
    // closing semicolon.
    const Case cases[] = {
        {scrollbar_style, "2"},
        {show_first_steps, "1"},
        {disable_tooltips, "0"},
        {show_only_audio_files, "1"},
        {auto_find_tags_in_search, "1"},
        {show_confirmation_dialog_if_unsaved_session, "1"},
        {show_randomized_search_results, "1"},
        {ignoredFiles,
         ".*;*.zip;*.asd;*.reapeaks;*.sfk;*.gpk;*.pk;*.ovw;*.tmp;*.temp;*.peak;*.reapeaks;*.imgcache;"
         "*.npk;*.download;*.dmp;*.nov;*.cos2;*.aecache;*.vdjcache;*.---;*.wfm;*.bt0;*.wpk;"},
        {show_store_results, "1"},
        {show_library_results, "1"},
        {narrow_search2, "0"},
        {prefilter_search, "1"},
        {advice_window_dismissed, "0"},
        {startup_count, "0"},
        {last_collection_item_was_added_to, "00000000000000000000000000000000"},
        {favourite_migration_state, "A0"},
        {user_library_row_height, "50"},
        {user_library_dual_view, "1"},
        {user_library_results_column_width, "0.3"},
        {user_library_hide_small_packs, "0"},
        {show_unused_tags, "0"},
        {analysis_speed, "1"},
        {auto_download_small_files, "1"},
        {internal_features, "0"},
        {debug_logging, "0"},
        {debug_logging_api, "0"},
        {disable_sync, "0"},
        {double_height_rows, "1"},
        {scan_on_startup, "1"},
        {reindexUcOnModify, "0"},
        {reindexUcOnUnspecifiedFilesystemEvent, "0"},
        {sugggested_tags_ui, "0"},
        {can_reanalyse_store_content, "0"},
        {export_use_destination_folder, "0"},
        {export_destination_folder, ""},
        {export_last_directed_folder, ""},
        {export_hide_sv, "0"},
        {export_show_sv_after, "0"},
        {export_normalise, "0"},
        {export_preferred_setting, "1"},
        {export_window_x, "-1.0"},
        {export_window_y, "-1.0"},
        {perform_backups, "1"},
        {scaling_factor, "1.0"},
        {selected_sidebar, "suggestions"},
        {show_extended_status_bar, "1"},
        {show_product_search_results, "1"},
        {sidebar_visible, "1"},
        {scaling_factor_small, "0.8999999761581421"},
        {spectrum_waveforms_2, "1"},
        {number_of_store_results_2, "200"},
        {elektron_default_upload_location, "/sonivault"},
        {elektron_integration_always_active, "0"},
        {elektron_shorten_names, "1"},
        {elektron_time_stretch_all_loops_2, "0"},
        {elektron_tempo_only_whole_bpm, "1"},
        {local_api_key_qhcontentdrums, "R4vuDrm5Kx72"},
        {local_api_key_qhcontentkeys, "D4diKys8Pw31"},
        {local_api_key_partner, "Ptnr6Qz2Lm90"},
        {local_api_key_elektron, "Elk7Tr4Vb2Nq"},
        {local_api_key_svtest, "svT3stK3y001"},
        {always_show_full_editor_on_startup, "0"},
        {sonivault_exclusive_solo, "1"},
        {number_of_predownloads, "3"},
        {colour_scheme_2, "Dark"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString());
        // Some defaults are empty text, and a missing key would also read as empty, so presence
        // has to be checked before the value.
        ASSERT_TRUE (stored.contains (c.key));
        EXPECT_EQ (stored[c.key].toString(), juce::String (c.text));
    }

    // The next values depend on the run, the machine or the user, so they are checked by their
    // form or against the same functions the program provides: the session as a nonzero number,
    // the machine id as lower-case hex digits, the library folder with the home directory filled
    // in.
    EXPECT_NE (stored[session].toString().getLargeIntValue(), 0);
    EXPECT_TRUE (stored[machine_id].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (stored[libraryLocation].toString(), juce::File ("~/Sonivault").getFullPathName());
    EXPECT_EQ (stored[installation_key].toString(),
               zel::encodeInstallationKey (zel::getDefaultInstallationKey()));

    // Keys without a default stay absent until something writes them.
    for (auto& key : {username, key1, server_selection, windowSize, appcast_url})
        EXPECT_FALSE (stored.contains (key)) << key.toString();

    // The user options hold the one user setting, and nothing else.
    auto user = readStored (userFile);
    EXPECT_EQ (user.size(), 1);
    EXPECT_EQ (user[show_layout_on_startup].toString(), ShowLayoutOnStartup::simple);
}

TEST_F (SettingsDefaultsTest, StoredValuesThatAreNoLongerOfferedAreCorrected)
{
    // The schemes must exist before the defaults run, since a stored scheme name is kept or
    // replaced according to what is on offer.
    addColourScheme ("Dark");
    addColourScheme ("Midnight");

    struct Case
    {
        const juce::Identifier& key;
        juce::var storedValue;
        const char* expected;
    };

    using namespace SettingsKeys;
    // Values on offer are paired with ones that are not: a row height of 40 falls back to the
    // default 50 while 26 stays, and 300 results fall back to 200 while 100 and 400 stay.
    const Case cases[] = {
        {user_library_row_height, 40, "50"},       {user_library_row_height, 26, "26"},
        {user_library_row_height, 50, "50"},       {number_of_store_results_2, 300, "200"},
        {number_of_store_results_2, 100, "100"},   {number_of_store_results_2, 400, "400"},
        {colour_scheme_2, "Midnight", "Midnight"}, {colour_scheme_2, "Removed Scheme", "Dark"},
        {colour_scheme_2, "midnight", "Dark"}, // scheme names are matched exactly
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString() + " = " + c.storedValue.toString());
        juce::NamedValueSet stored;
        stored.set (c.key, c.storedValue);
        EXPECT_EQ (applyDefaultsOver (stored)[c.key].toString(), juce::String (c.expected));
        // The run has just filled the file with all the defaults. Deleting it lets the next case
        // start with its own stored value alone.
        appFile.deleteFile();
    }
}

TEST_F (SettingsDefaultsTest, OtherStoredValuesSurviveUnchanged)
{
    using namespace SettingsKeys;
    juce::NamedValueSet stored;
    // The values differ from the defaults, 7 against 2 and false against 1, so a default written
    // over them would show.
    stored.set (scrollbar_style, 7);
    stored.set (show_first_steps, false);
    stored.set (session, "1234");
    stored.set (machine_id, "mine");
    stored.set (libraryLocation, "/srv/samples");
    // A key this program does not know must stay in the file, or going back to an older version
    // would lose the setting.
    stored.set ("a_key_from_a_newer_version", "kept");

    auto after = applyDefaultsOver (stored);

    // The file holds text, so both sides are compared as text: the number 7 has to come back as
    // "7".
    for (auto& v : stored)
    {
        SCOPED_TRACE (v.name.toString());
        EXPECT_EQ (after[v.name].toString(), v.value.toString());
    }
}

TEST (SettingsKeys, EveryKeyIsDeclaredOnceUnderItsStoredName)
{
    auto keys = SettingsKeys::getAllKeys();
    // The total is written out so that a key added or dropped has to be confirmed here as well.
    EXPECT_EQ (keys.size(), 101); // the application's settings and the installation's eleven

    juce::StringArray names;

    for (auto& k : keys)
        names.add (k.toString());

    // The comparison respects case, so two names that differ in case alone count as different
    // keys.
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), keys.size());
    // The name with three g's is the one values are stored under. Correcting the spelling would
    // leave existing values unread.
    EXPECT_TRUE (names.contains ("sugggested_tags_ui"));
    EXPECT_TRUE (names.contains ("libraryLocation"));
    EXPECT_TRUE (names.contains ("reindexUcOnUnspecifiedFilesystemEvent"));
}

TEST (MachineId, IsAStableHashOfTheSystemIdentifierOrElseTheSession)
{
    svtest::TempFolder folder;
    auto idFile = folder / "machine-id";
    idFile.replaceWithText ("0123456789abcdef0123456789abcdef\n");

    // Sessions 42 and 7 give the same id, because the session plays no part while the identifier
    // file can be read.
    const auto id = makeMachineId (42, idFile);
    EXPECT_EQ (id, makeMachineId (7, idFile));
    EXPECT_FALSE (id.contains ("0123456789abcdef")); // the system identifier itself is never used
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));

    // Without an identifier file the id is the session number in hex: 42 is 0x2a, which gives
    // "2a".
    EXPECT_EQ (makeMachineId (0x2a, folder / "missing"), "2a");
}
