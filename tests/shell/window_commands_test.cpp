// The browser's window and export commands: the exports over the browser's selection and tags,
// the feedback form's system field and the https-only web pages, the about, debugger and
// preferences windows, the favourites collection and the loop editor's track stepping. The
// training data files themselves are tested in tests/browser.

#include "sample_browser_fixture.h"

#include "sv_build_info.h"

#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_selection_export_commands.h>
#include <browser/sv_training_data_export.h>
#include <collections/sv_collections.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <debug_windows/sv_component_debugger.h>
#include <editor_views/editor_track_selector.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_help_page_commands.h>
#include <preferences/sv_preferences_window.h>
#include <product_content/sv_product_content_browser.h>
#include <shell/sv_about_window.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <ui/sv_colour_scheme.h>

namespace windowcommandstest
{
namespace
{
using svtest::childNamesIn;
using SoundFiles = svtest::NamedSoundFiles;

} // namespace

//==============================================================================
TEST (FeedbackForm, TheSystemVersionIsTheSecondOfExactlyTwoWords)
{
    // Text in quotes counts as one word and keeps its quotes, and a run of spaces separates like a
    // single one. One word, three words or none give "unknown".
    const struct
    {
        const char* systemName;
        const char* osVersion;
    } names[] = {
        {"Windows 10", "10"},      {"Windows Vista", "Vista"},
        {"Unknown OS", "OS"},      {"Windows 8.1", "8.1"},
        {"Mac OSX 13", "unknown"}, {"Linux", "unknown"},
        {"", "unknown"},           {"Debian \"Book worm\"", "\"Book worm\""},
        {"Debian  12", "12"},
    };

    for (auto& name : names)
        EXPECT_EQ (HelpPageCommands::getOsVersionField (name.systemName), name.osVersion) << name.systemName;
}

// The check is strict about form: the scheme must be lower-case https, a host must follow it
// directly, and neither white space nor a user name before the host is accepted. A port number is
// fine.
TEST (FeedbackForm, OnlyHttpsPagesOnTheWebMayBeOpened)
{
    const struct
    {
        const char* address;
        bool allowed;
    } addresses[] = {
        {"https://forms.example.org/feedback", true},
        {"https://forms.example.org/f?x=1", true},
        {"http://forms.example.org/feedback", false},
        {"HTTPS://forms.example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"", false},
        {" https://forms.example.org", false},
        {"https://forms.example.org/a b", false},
        {"https://forms.example.org/\n--option", false},
        {"/usr/bin/xterm", false},
        {"https://user@evil.example/", false},
        {"https://forms.example.org:8443/f", true},
    };

    for (auto& address : addresses)
        EXPECT_EQ (HelpPageCommands::isWebPageAddressAllowed (address.address), address.allowed)
            << address.address;
}

//==============================================================================
namespace
{
using WindowCommandsSelection = samplebrowsertest::FixedSelection;
} // namespace

// Runs the commands against a complete browser. Tests mostly go through the command manager by
// number, then look at the browser, at the usage log in a temporary folder or at the recorded
// notifications.
class WindowCommandsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    // Runs after the test body's locals are gone, so whatever the application still holds a
    // pointer or reference to among them has to be let go here.
    void TearDown() override
    {
        // One test destroys the content itself to see its windows go; the browser may not be
        // touched after that.
        if (content != nullptr)
        {
            // The provider is a local object of the export test and no longer exists at this
            // point.
            stack().getSelectionManager().setSelectionProvider (nullptr);
            browser->setEditorTrackSelector (nullptr);
        }

        // The launcher set by the feedback test captures a local array by reference, so it must
        // not outlive that test.
        SvURL::setBrowserLauncherForTests (nullptr);
        // Last, because the resets above still need the browser and its content.
        SampleBrowserTest::TearDown();
    }

    // Needs live content, so neither this nor tags() may be called after content.reset().
    juce::ApplicationCommandManager& manager() { return content->getCommandManager(); }
    svsdk::TagManager& tags() { return *content->getServices().tagManager; }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // Adds a library row directly to the database and then sets its file and tags through
    // CloudItem. The file need not exist, which lets a test add an item that has a path but no
    // sound on disk.
    CloudItem addItemWithFile (const juce::File& file, std::vector<juce::Uuid> tagIds)
    {
        // A default-constructed juce::Uuid is random, not null, so each call makes a new item.
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem, file.getFileName(), false,
                                  userContent);
        auto item = CloudItem::forUuid (*database, uuid);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE (item.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));

        for (auto& tag : tagIds)
            EXPECT_TRUE (item.assignTag (tag));

        // Looks the item up again, so the caller gets one made after the attribute and the tags
        // were written.
        return CloudItem::forUuid (*database, uuid);
    }

    // Returns the new tag's id, which can serve as the parent of a further tag; the export test
    // builds its two levels that way.
    juce::Uuid addTag (const juce::String& name, const juce::Uuid& parent)
    {
        svsdk::SvTag tag;
        tag.uuid = juce::Uuid();
        tag.parentId = parent;
        tag.name = name;
        tags().addTag (tag, false);
        return tag.uuid;
    }

    /** The open top-level windows with that title. */
    static int countWindowsNamed (const juce::String& title)
    {
        // Goes by component name, which for a JUCE window is its title. Hidden windows stay on the
        // desktop list and are counted too, so a result of 0 means gone and not just invisible.
        int count = 0;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            count += desktop.getComponent (i)->getName() == title ? 1 : 0;

        return count;
    }

    // Declared before the analytics manager that is given this folder: members are destroyed in
    // reverse order, so the manager goes first and the folder after it.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications;
};

TEST_F (WindowCommandsTest, ExportsReadTheSelectionAndFindTheServicesInstrumentCategory)
{
    // The catalogue's instrument root holds the service's instruments; two more join them once
    // the download no longer replaces the catalogue.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !tags().isDownloading(); }));
    svtest::deliverPendingMessages();
    // The root is addressed by its fixed id here, while the per-instrument export goes by the name
    // of the tag. The two are told apart further down by renaming it.
    const juce::Uuid instrumentRoot ("85f12d84-b241-4f11-91fc-12c9f7935440");
    const auto bass = addTag ("Layer bass", instrumentRoot);
    const auto synthBass = addTag ("Layer synth", bass);

    SoundFiles sounds;
    // The double quotes in the name make the quoting of paths matter in the expected lines.
    const auto layered = sounds.make ("Layered \"wide\".wav");
    WindowCommandsSelection selection;
    // Three cases: a file with two tags, a tagged item whose file does not exist, and a file
    // without tags. The second should appear in none of the exports.
    selection.items = {addItemWithFile (layered, {bass, synthBass}),
                       addItemWithFile (sounds.folder.get().getChildFile ("not downloaded.wav"), {bass}),
                       addItemWithFile (sounds.make ("Plain.wav"), {})};
    // The order of the tags matters, as the labels in DATA.csv are expected in the same order.
    ASSERT_EQ (selection.items[0].getTagUuids(), (std::vector<juce::Uuid>{bass, synthBass}));

    svtest::TempFolder out;

    // Without a selection provider nothing is written.
    browser->getExportCommands().exportListWithInstrumentTags (out.get());
    EXPECT_TRUE (childNamesIn (out.get()).isEmpty());

    // The manager gets the address of the local selection, so items added to it later are seen
    // without setting it again.
    stack().getSelectionManager().setSelectionProvider (&selection);
    const auto labels = browser->getExportCommands().buildInstrumentLabels();
    // More than the two tags added above, so the labels of the catalogue's own instruments must be
    // included as well.
    ASSERT_GT (labels.size(), 2u);
    EXPECT_EQ (labels.at (bass), "LAYER BASS");
    EXPECT_EQ (labels.at (synthBass), "LAYER SYNTH") << "two levels down";

    browser->getExportCommands().exportListWithInstrumentTags (out.get());
    const auto quotedLayered = TrainingDataExport::quotePath (layered);
    // One line per existing file: the quoted path, then its labels in upper case. The untagged
    // file is still listed, with its path alone.
    EXPECT_EQ (svtest::readFileBytesAsText (out.get().getChildFile ("DATA.csv")),
               quotedLayered + ", LAYER BASS, LAYER SYNTH\n" +
                   TrainingDataExport::quotePath (sounds.folder.get().getChildFile ("Plain.wav")) + "\n");

    // The trailing line break is trimmed first, because fromLines would turn it into an extra
    // empty line and spoil the count.
    const auto labelLines =
        juce::StringArray::fromLines (svtest::readFileBytesAsText (out.get().getChildFile ("LABELS.csv")).trimEnd());
    EXPECT_EQ (labelLines.size(), (int)labels.size());
    EXPECT_TRUE (labelLines.contains ("LAYER BASS") && labelLines.contains ("LAYER SYNTH"));

    // Neighbouring lines are compared to prove that the labels are sorted; equal neighbours would
    // pass.
    for (int i = 1; i < labelLines.size(); ++i)
        EXPECT_LE (labelLines[i - 1].compare (labelLines[i]), 0) << labelLines[i];

    // Takes the file to write, where the other exports take a folder. Two of the three items have
    // a file on disk, hence two lines.
    browser->getExportCommands().exportFileList (out.get().getChildFile ("list.csv"));
    EXPECT_EQ (juce::StringArray::fromLines (svtest::readFileBytesAsText (out.get().getChildFile ("list.csv")).trimEnd()).size(),
               2);

    // The service's instrument category is found by its name, "Instruments": one list per
    // instrument tag among the items, two levels down too.
    svtest::TempFolder lists;
    browser->getExportCommands().exportListsByInstrument (lists.get());
    // A space in a tag's name becomes an underscore in the file name, and the upper-case form used
    // for labels is not applied here.
    EXPECT_EQ (childNamesIn (lists.get()), juce::StringArray ({"Layer_bass.csv", "Layer_synth.csv"}));
    // These lists hold paths without labels. The item without a file carries the bass tag too but
    // adds no line.
    EXPECT_EQ (svtest::readFileBytesAsText (lists.get().getChildFile ("Layer_bass.csv")), quotedLayered + "\n");
    EXPECT_EQ (svtest::readFileBytesAsText (lists.get().getChildFile ("Layer_synth.csv")), quotedLayered + "\n");

    // Without a tag of that name (the category renamed) there is no per-instrument file.
    auto category = tags().getTag (instrumentRoot);
    // Makes sure the tag about to be renamed really is the one the export has been finding by
    // name.
    ASSERT_EQ (category.name, "Instruments");
    category.name = "Instrument types";
    // Adding a tag under an id that is already known replaces it, which is how the rename is done.
    // The items keep their tags, so the empty folder below is due to the name alone.
    tags().addTag (category, false);
    svtest::TempFolder none;
    browser->getExportCommands().exportListsByInstrument (none.get());
    EXPECT_TRUE (childNamesIn (none.get()).isEmpty());

    // Another tag of that name takes its place, with its own tags as the lists.
    const auto instruments = addTag ("Instruments", SpecialUuids::tagTreeRoot);
    const auto bassBelow = addTag ("Bass", instruments);
    const auto synthBassBelow = addTag ("Synth bass", instruments);
    // The tags are given in the opposite order to their creation. The three earlier items stay
    // selected, but their tags lie below the renamed category and so yield no list.
    selection.items.push_back (addItemWithFile (sounds.make ("Low.wav"), {synthBassBelow, bassBelow}));

    svtest::TempFolder replaced;
    browser->getExportCommands().exportListsByInstrument (replaced.get());
    const auto quotedLow = TrainingDataExport::quotePath (sounds.folder.get().getChildFile ("Low.wav"));
    EXPECT_EQ (childNamesIn (replaced.get()), juce::StringArray ({"Bass.csv", "Synth_bass.csv"}));
    EXPECT_EQ (svtest::readFileBytesAsText (replaced.get().getChildFile ("Bass.csv")), quotedLow + "\n");
    EXPECT_EQ (svtest::readFileBytesAsText (replaced.get().getChildFile ("Synth_bass.csv")), quotedLow + "\n");

    EXPECT_EQ (
        SelectionExportCommands::getTrainingDataFolder(),
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TRAINING_DATA"));
}

TEST_F (WindowCommandsTest, FeedbackAndHelpOpenOnlyHttpsAddresses)
{
    juce::StringArray opened;
    // Takes the place of the real browser start: the address is recorded and true reports a
    // successful launch.
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    auto& options = content->getAppOptions();

    // Each command number goes with the setting that holds the address it opens.
    const struct
    {
        juce::CommandID command;
        juce::Identifier setting;
    } pages[] = {{7027, SettingsKeys::feedback_form_url},
                 {113, SettingsKeys::help_page_url},
                 {129, SettingsKeys::forum_page_url}};

    for (auto& page : pages)
    {
        for (auto* address :
             {"http://forms.example.org/feedback", "file:///usr/bin/xterm", "sh -c 'touch x'"})
        {
            SCOPED_TRACE (page.setting.toString() + " = " + address);
            // The address comes from the settings, so the check has to happen when the command
            // runs and not when the value is stored.
            options.setValue (page.setting, address);
            opened.clear();
            // False asks for a synchronous call, so the launcher has run, or not, by the next
            // line. The command counts as handled even when its address is refused.
            ASSERT_TRUE (manager().invokeDirectly (page.command, false));
            EXPECT_TRUE (opened.isEmpty());
        }

        options.setValue (page.setting, juce::String());
    }

    // The feedback form is told the build's version and this system.
    options.setValue (SettingsKeys::feedback_form_url, "https://forms.example.org/feedback");
    opened.clear();
    ASSERT_TRUE (manager().invokeDirectly (7027, false));
    options.setValue (SettingsKeys::feedback_form_url, juce::String());

    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ (opened.size(), 1);
    const SvURL form (opened[0]);
    // The order is fixed here since the values below are read by position: 0 is the version, 2 the
    // system and 3 its version.
    EXPECT_EQ (form.getParameterNames(), juce::StringArray ({"appversion", "source", "os", "osversion"}));
    EXPECT_EQ (form.getParameterValues()[0], SONIVAULT_VERSION_STRING);
    // Expects the test to run on Linux.
    EXPECT_EQ (form.getParameterValues()[2], "linux");
    // Computed with the same function the form uses, so the check holds on any distribution,
    // including those that give "unknown".
    EXPECT_EQ (form.getParameterValues()[3],
               HelpPageCommands::getOsVersionField (juce::SystemStats::getOperatingSystemName()));
}

TEST_F (WindowCommandsTest, AboutAndDebuggerWindowsAreOneEachAndReplacedWhenOpenedAgain)
{
    // Both windows follow the same pattern, so the table holds a pointer to the browser's getter
    // for each.
    const struct
    {
        juce::CommandID command;
        const char* title;
        juce::DocumentWindow* (SampleBrowser::*get)() const noexcept;
    } windows[] = {
        {143, "About Sonivault", &SampleBrowser::getAboutWindow},
        {116, "Component Debugger", &SampleBrowser::getComponentDebugger},
    };

    for (auto& w : windows)
    {
        SCOPED_TRACE (w.title);
        ASSERT_EQ (countWindowsNamed (w.title), 0);

        ASSERT_TRUE (manager().invokeDirectly (w.command, false));
        // A SafePointer becomes null when its component is deleted. Comparing raw addresses could
        // mislead, as a new window may be given the memory of the old one.
        juce::Component::SafePointer<juce::DocumentWindow> first ((browser->*w.get)());
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (first->isOnDesktop() && first->isVisible());

        ASSERT_TRUE (manager().invokeDirectly (w.command, false));
        EXPECT_EQ (first, nullptr) << "the first window is replaced";
        EXPECT_NE ((browser->*w.get)(), nullptr);
        EXPECT_EQ (countWindowsNamed (w.title), 1);
    }

    // The debugger command ran twice in the loop, and both runs are logged.
    EXPECT_EQ (logLinesWith ("commandManager;; value=kComponentDebugger").size(), 2);

    // The about box's title-bar button hides it at once and deletes it after the callback.
    juce::Component::SafePointer<juce::DocumentWindow> closing (browser->getAboutWindow());
    closing->closeButtonPressed();
    // The window must survive its own button callback, since deleting it there would destroy an
    // object whose method is still running. Deletion therefore needs the message loop, which is
    // pumped below.
    ASSERT_NE (closing, nullptr);
    EXPECT_FALSE (closing->isVisible());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return closing == nullptr; }));
    EXPECT_EQ (browser->getAboutWindow(), nullptr);

    // So does its "CLOSE" button.
    browser->showAboutWindow();
    auto* about = dynamic_cast<SvAboutWindow*> (browser->getAboutWindow());
    ASSERT_NE (about, nullptr);
    closing = about;
    // triggerClick posts the click instead of running it, so nothing has happened until messages
    // are pumped.
    about->getInner().getCloseButton().triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return closing == nullptr; }));
    EXPECT_EQ (browser->getAboutWindow(), nullptr);
    EXPECT_EQ (countWindowsNamed ("About Sonivault"), 0);

    // The debugger's close button only hides it: opened again from its owner, the same window.
    juce::Component::SafePointer<juce::DocumentWindow> debugger (browser->getComponentDebugger());
    debugger->closeButtonPressed();
    EXPECT_FALSE (debugger->isVisible());
    // Leaves time for a deferred deletion, such as the about box has, before checking that the
    // debugger is still there.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (browser->getComponentDebugger(), debugger.getComponent());

    // How each looks.
    browser->showAboutWindow();
    about = dynamic_cast<SvAboutWindow*> (browser->getAboutWindow());
    EXPECT_EQ (about->getBackgroundColour(), SvColours::bg);
    EXPECT_NE (about->getCloseButton(), nullptr);
    // DocumentWindow returns null for title-bar buttons it was not asked to have, so this shows
    // that close is the only one.
    EXPECT_EQ (about->getMinimiseButton(), nullptr);
    EXPECT_EQ (about->getMaximiseButton(), nullptr);
    EXPECT_TRUE (about->isAlwaysOnTop());
    EXPECT_EQ (about->getContentComponent(), &about->getInner());
    EXPECT_EQ (about->getContentComponent()->getBounds().getWidth(), 600);
    EXPECT_EQ (about->getContentComponent()->getBounds().getHeight(), 340);
    // One pixel of tolerance, because centring an odd difference in width has to round.
    EXPECT_NEAR (about->getBounds().getCentre().getX(), browser->getScreenBounds().getCentre().getX(), 1);

    browser->showComponentDebugger();
    auto* shown = dynamic_cast<ComponentDebugger*> (browser->getComponentDebugger());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getBackgroundColour(), juce::Colours::black);
    EXPECT_TRUE (shown->isUsingNativeTitleBar());
    EXPECT_TRUE (shown->isResizable());
    EXPECT_EQ (shown->getContentComponent(), &shown->getDebugger());
    EXPECT_EQ (shown->getDebugger().getBounds().getWidth(), 400);
    EXPECT_EQ (shown->getDebugger().getBounds().getHeight(), 400);
    // The debugger inspects the browser itself, not the whole content around it.
    EXPECT_EQ (&shown->getDebugger().getRoot(), browser);

    // The browser going takes its windows along.
    content.reset();
    EXPECT_EQ (countWindowsNamed ("About Sonivault"), 0);
    EXPECT_EQ (countWindowsNamed ("Component Debugger"), 0);
}

TEST_F (WindowCommandsTest, PreferencesShowOnceOverThePagesAndCloseAgain)
{
    auto& overlays = browser->getLayoutHolder();

    ASSERT_TRUE (manager().invokeDirectly (5101, false));
    auto* shown = overlays.getOverlay();
    // The cast gives null for an overlay of another type as well as for none at all.
    ASSERT_NE (dynamic_cast<SvPreferencesWindow*> (shown), nullptr);
    EXPECT_EQ (overlays.getOverlayName(), "Preferences");
    // Unlike the about and debugger windows this is a child of the browser, not a window on the
    // desktop.
    EXPECT_EQ (shown->getParentComponent(), browser);

    ASSERT_TRUE (manager().invokeDirectly (5101, false));
    EXPECT_EQ (overlays.getOverlay(), shown) << "already shown: nothing happens";
    // The usage value is logged for each run of the command, including the one that changed
    // nothing.
    EXPECT_EQ (logLinesWith ("commandManager;; value=preferences").size(), 2);

    // The click is posted, so the overlay goes away while messages are pumped, not within this
    // call.
    dynamic_cast<SvPreferencesWindow*> (shown)->getCloseButton().triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !overlays.hasOverlay(); }));
    EXPECT_EQ (browser->getPreferencesWindow(), nullptr) << "closing deletes the window";

    // With the first window deleted, a new one has to be made; a stale pointer or flag would keep
    // it from opening again.
    ASSERT_TRUE (manager().invokeDirectly (5101, false));
    EXPECT_NE (dynamic_cast<SvPreferencesWindow*> (overlays.getOverlay()), nullptr);
}

TEST_F (WindowCommandsTest, ShowFavouritesOpensTheUsersFavouritesCollection)
{
    auto* current = stack().getCurrentLayer();
    ASSERT_TRUE (manager().invokeDirectly (5109, false));
    // The condition is never true, so this simply pumps for the full 50 milliseconds, giving a
    // page that opens late the chance to show up.
    svtest::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (stack().getCurrentLayer(), current) << "no favourites collection: nothing opens";

    // Random, so finding this id later can only come from the row inserted below.
    const juce::Uuid favourites;
    const auto author =
        content->getServices().accountInformation->getProperty (SyncIds::user_name).toString();
    // The row is written under the user's own name; with an empty one it would not stand for a
    // collection of this user.
    ASSERT_TRUE (author.isNotEmpty());

    {
        // A connection of the test's own to the collections database, confined to this block so
        // that it is gone before the browser reads the row.
        SqliteDB db;
        ASSERT_TRUE (
            db.open (zel::getEnvironmentDataFolder ("localCollections.db", {}, false).getFullPathName(),
                     SvCollections::schemaVersion)
                .wasOk());
        // Uuid::toString gives 32 hexadecimal digits without dashes, which is just what an SQL
        // blob literal x'...' needs for a 16-byte id.
        ASSERT_TRUE (
            db.execOnMgmntConnection ("INSERT INTO Collection (id, versionNumber, deleted, name, author, "
                                      "userFavouritesList) values (x'" +
                                      favourites.toString() + "', 1, 0, 'Favourites', '" + author + "', 1)")
                .wasOk());
    }

    // Checks the lookup before the command, so a failure here points at the row and not at opening
    // the page.
    ASSERT_EQ (content->getServices().collections->getUserFavouritesCollectionId(), favourites);
    ASSERT_TRUE (manager().invokeDirectly (5109, false));

    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return currentPage<SvProductContentBrowser>() != nullptr; }));
    EXPECT_EQ (currentPage<SvProductContentBrowser>()->getContentUuid(), favourites);
}

TEST_F (WindowCommandsTest, TrackCommandsLogTheirValueAndStepTheEditorsTracks)
{
    // Without a loop editor's selector: only the usage values.
    auto& selector = browser->getAuditionPlayer().getTrackSelector();
    // The browser may be without a selector, and the commands must then still be accepted, log
    // their value and leave the track alone.
    browser->setEditorTrackSelector (nullptr);
    ASSERT_TRUE (manager().invokeDirectly (5406, false));
    ASSERT_TRUE (manager().invokeDirectly (5407, false));
    EXPECT_EQ (selector.getSelectedTrackIndex(), 0);

    // The player's own selector, as the browser is handed it.
    browser->setEditorTrackSelector (&selector);
    // Deliberately out of order. The steps go by track number and not by position in this text,
    // where 2 is last and would have no next track, yet the table expects 3.
    selector.getDisplayedTracks().setFromText ("3 1 2");

    // 5406 steps back and 5407 forward. Track 5 is not displayed and no displayed track lies above
    // it, so stepping forward stays at 5.
    const struct
    {
        int from;
        juce::CommandID command;
        int expected;
    } steps[] = {{2, 5407, 3}, {3, 5406, 2}, {1, 5407, 2}, {5, 5407, 5}};

    for (auto& s : steps)
    {
        selector.selectTrack (s.from);
        ASSERT_EQ (selector.getSelectedTrackIndex(), s.from);
        ASSERT_TRUE (manager().invokeDirectly (s.command, false));
        EXPECT_EQ (selector.getSelectedTrackIndex(), s.expected) << s.command << " from " << s.from;
        // The loop editor has to follow the selector, also in the step that changes nothing.
        EXPECT_EQ (browser->getAuditionPlayer().getLoopEditor().getCurrentTrackIndex(), s.expected);
    }

    // One run without a selector plus one in the table makes 2; for the next track it is one plus
    // three, so 4.
    EXPECT_EQ (logLinesWith ("previous track;; value=previous track").size(), 2);
    EXPECT_EQ (logLinesWith ("next track;; value=next track").size(), 4);
}

TEST_F (WindowCommandsTest, ComingSoonIsOneInformationAlertOfTheDefaultWidth)
{
    ASSERT_TRUE (manager().invokeDirectly (127, false));

    // Exactly one alert, which also makes front() below valid.
    ASSERT_EQ (notifications.shown.size(), 1u);
    const auto& shown = notifications.shown.front();
    EXPECT_EQ (shown.title, "Coming Soon");
    EXPECT_EQ (shown.message, "This feature will be available soon");
    EXPECT_EQ (shown.kind, 0) << "no error code";
    EXPECT_EQ (shown.mode, SvNotify::kindInformation);
    // A width below 1 stands for the default, so the test accepts either an unset width or an
    // explicit 400.
    EXPECT_EQ (shown.width < 1 ? SvNotify::defaultWidth : shown.width, 400);
    EXPECT_EQ (logLinesWith ("commandManager;; value=coming soon").size(), 1);
}
} // namespace windowcommandstest
