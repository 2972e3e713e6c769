// The browser's commands on the selected items' files and records, in the running application:
// what revealing and opening start (through a recording launcher, never a real program), the
// fingerprint texts, removing downloaded copies only inside the library, installing with its
// error summary, buying, the store link of an item, queueing downloads and the rename clash.

#include "sample_browser_fixture.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_custom_url_handler.h>
#include <browser/sv_items_background_operation.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/z_crash_submitter.h>
#include <librarytree/sv_library_item_commands.h>
#include <purchases/sv_item_file_commands.h>
#include <results/results_state_cell.h>
#include <sync/server_queue_actions.h>
#include <ui/sv_full_screen_dialog.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <mutex>

namespace filecommandstest
{
using FixedFileSelection = samplebrowsertest::FixedSelection;

/** Records what it is asked to buy. */
class RecordingPurchases : public PurchaseActions
{
public:
    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid&) override
    {
        // Keeps the list of each call as one entry, so one purchase of two items can be told from
        // two purchases of one.
        purchases.push_back (items);
    }

    void buyPoints() override { ++pointsPagesOpened; }

    std::vector<std::vector<CloudItemLite>> purchases;
    int pointsPagesOpened = 0;
};

/** Fails every item with two errors named after it, and notes where it ran. */
class FailingInstaller : public ContentFileInstaller
{
public:
    juce::StringArray installContentFile (const CloudItem& item) override
    {
        // Installing runs on a worker thread while the test owns the object, so the counters
        // change under the lock.
        const std::lock_guard<std::mutex> sl (lock);
        // Stays true once set, so a single call on the message thread is enough to fail the test.
        ranOnMessageThread = ranOnMessageThread || juce::MessageManager::existsAndIsCurrentThread();
        ++calls;

        // With failing switched off the empty list stands for success; the call has been counted
        // by then.
        if (!failing)
            return {};

        // Two errors per item let four items make eight, more than the six that the summary writes
        // out.
        return {item.getName() + " a", item.getName() + " b"};
    }

    bool isInstallable (const CloudItem& item) const override { return item.getName().endsWith (".fxp"); }

    std::mutex lock;
    bool failing = true, ranOnMessageThread = false;
    int calls = 0;
};

// Runs browser commands on a selection the test chooses, and records program launches, notices and
// usage log lines in place of real effects. run() is the usual way in: it clears the records,
// invokes a command and waits for its outcome.
class FileCommandsTest : public samplebrowsertest::SampleBrowserTest
{
protected:
    void SetUp() override
    {
        SampleBrowserTest::SetUp();
        ASSERT_NE (browser->getItemOperations(), nullptr);

        // Takes the place of starting programs: the argument list is kept and the answer made up.
        // Only "dbus-send" can be made to fail, through fileManagerAnswers, which is how the way
        // without a file manager is reached.
        ItemFileCommands::setFileBrowserLauncherForTests (
            [this] (const juce::StringArray& arguments)
            {
                const std::lock_guard<std::mutex> sl (launchLock);
                launched.push_back (arguments);
                return arguments[0] != "dbus-send" || fileManagerAnswers;
            });

        selection = std::make_unique<FixedFileSelection> (browser->getItemOperations());
        stack().getSelectionManager().setSelectionProvider (selection.get());
    }

    void TearDown() override
    {
        // The selection manager holds a plain pointer, so it is cleared before the provider is
        // destroyed. The launcher captured this fixture and has to go before the fixture does.
        stack().getSelectionManager().setSelectionProvider (nullptr);
        selection.reset();
        ItemFileCommands::setFileBrowserLauncherForTests (nullptr);
        SampleBrowserTest::TearDown();
    }

    /** A library item below the root whose file is the given one (which need not exist), named
        after it unless a name is given.
    */
    CloudItem addItemWithFile (const juce::File& file, juce::uint64 flags = userContent, juce::String name = {})
    {
        // A default juce::Uuid is a new random one, so each call adds a separate row, even for the
        // same file.
        const juce::Uuid uuid;
        // Whether the row is a folder is read from the disk, so a folder has to be created before
        // it is added; a path that does not exist becomes a file row.
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem,
                                  name.isEmpty() ? file.getFileName() : name, file.isDirectory(), flags);
        auto item = CloudItem::forUuid (*database, uuid);
        EXPECT_TRUE (item.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));
        return item;
    }

    // Unlike addItemWithFile(), sets no file path and lets the caller choose the parent, for rows
    // whose place in the tree matters.
    CloudItem addRow (const CloudItem& parent, const juce::String& name, bool isFolder, juce::uint64 flags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, parent.getUuid(), name, isFolder, flags);
        return CloudItem::forUuid (*database, uuid);
    }

    // Reads the item again from the database, to see what a command wrote through another handle.
    CloudItem fresh (const CloudItem& item) { return CloudItem::forUuid (*database, item.getUuid()); }

    /** Runs a command on the selection and waits for its operation and posted calls. */
    void run (juce::CommandID command, std::vector<CloudItem> items)
    {
        // Following a link opens a page, which brings its own selection: back to ours.
        stack().getSelectionManager().setSelectionProvider (selection.get());
        selection->items = std::move (items);
        {
            // The lock is held only for the clearing. Held across the command, it would block the
            // launcher, which takes the same lock.
            const std::lock_guard<std::mutex> sl (launchLock);
            launched.clear();
        }
        notifications.shown.clear();

        // The false makes the call synchronous, so the operation has been started when this
        // returns. The operation is awaited next, and only then the messages it posted; the other
        // way round, late notices would be missed.
        ASSERT_TRUE (content->getCommandManager().invokeDirectly (command, false));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
        svtest::deliverPendingMessages();
    }

    juce::StringArray shownTitles() const
    {
        juce::StringArray titles;

        for (const auto& shown : notifications.shown)
            titles.add (shown.title);

        return titles;
    }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // The argument list expected when a document or folder goes to the desktop's opener, with the
    // path as one unquoted argument.
    static juce::StringArray xdgOpen (const juce::File& file) { return {"xdg-open", file.getFullPathName()}; }

    // The call expected for selecting one file in the file manager. It asks for a reply, limited
    // to 2000 ms, so that a missing file manager shows up as a failure and the folder can be
    // opened instead.
    static juce::StringArray showItems (const juce::String& address)
    {
        return {"dbus-send",
                "--session",
                "--print-reply",
                "--reply-timeout=2000",
                "--dest=org.freedesktop.FileManager1",
                "--type=method_call",
                "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1.ShowItems",
                "array:string:" + address,
                "string:"};
    }

    // Guards the launch list, which the launcher may fill from a thread other than the test's.
    std::mutex launchLock;
    std::vector<juce::StringArray> launched;
    bool fileManagerAnswers = true;
    std::unique_ptr<FixedFileSelection> selection;
    svtest::TempFolder files;
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (FileCommandsTest, RevealAndOpenStartOnlyArgumentListsAndNeverRunAFile)
{
    // Names a shell would act on, a comma that would split a D-Bus array, a script and a folder.
    ASSERT_TRUE (files.get().getFullPathName().containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-"))
        << "the expected address below writes the temporary folder as it is";
    // If this name reached a shell, the $(...) part would run as a command and the quotes and
    // semicolon would break the line apart.
    const auto folder = files.get().getChildFile ("a, \"pack\"; $(touch pwned)");
    // The same name with each special character as a percent code: the comma becomes %2C, a space
    // %20, a quote %22. An unescaped comma would end one array entry of dbus-send and begin
    // another.
    const auto escapedFolder = "file://" + files.get().getFullPathName() + "/a%2C%20%22pack%22%3B%20%24%28touch%20pwned%29";
    const auto subfolder = folder.getChildFile ("loops");
    ASSERT_TRUE (subfolder.createDirectory());
    const auto sound = folder.getChildFile ("kick.wav");
    const auto script = folder.getChildFile ("run me.sh");
    ASSERT_TRUE (sound.replaceWithText ("RIFF"));
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\ntouch ran\n"));
    // Never created, so its row points to a missing file.
    const auto gone = folder.getChildFile ("gone.wav");
    // The upper-case extension shows that the list of permitted extensions is matched without
    // regard to letter case.
    const auto notes = folder.getChildFile ("notes.TXT");
    // Has a permitted extension, but its content starts with "#!", so the extension alone must not
    // decide.
    const auto scriptedText = folder.getChildFile ("readme.txt");
    ASSERT_TRUE (notes.replaceWithText ("notes"));
    ASSERT_TRUE (scriptedText.replaceWithText ("#!/bin/sh\ntouch ran\n"));

    const auto soundItem = addItemWithFile (sound);
    const auto scriptItem = addItemWithFile (script);
    const auto folderItem = addItemWithFile (subfolder);
    const auto goneItem = addItemWithFile (gone);
    const auto notesItem = addItemWithFile (notes);
    const auto scriptedTextItem = addItemWithFile (scriptedText);
    // The row is called manual.pdf while its file is the shell script, so a check of the item's
    // name alone would let the script through.
    const auto disguisedItem = addItemWithFile (script, userContent, "manual.pdf");
    const auto goneDocumentItem = addItemWithFile (folder.getChildFile ("gone.pdf"));

    struct Case
    {
        const char* name;
        juce::CommandID command;
        std::vector<CloudItem> selected;
        bool fileManagerAnswers;
        std::vector<juce::StringArray> expectedLaunches;
        juce::StringArray expectedNotices;
    };

    // Command 5305 reveals and 5005 opens. Revealing does nothing unless exactly one item is
    // selected, whereas opening takes the first of several: notes before sound opens the notes,
    // sound before notes is refused.
    const std::vector<Case> cases{
        {"reveal selects the file in the file manager", 5305, {soundItem}, true,
         {showItems (escapedFolder + "/kick.wav")}, {}},
        {"reveal without a file manager interface opens the folder", 5305, {soundItem}, false,
         {showItems (escapedFolder + "/kick.wav"), xdgOpen (folder)}, {}},
        {"reveal of a script only shows it", 5305, {scriptItem}, true,
         {showItems (escapedFolder + "/run%20me.sh")}, {}},
        {"reveal of a folder opens the folder", 5305, {folderItem}, true, {xdgOpen (subfolder)}, {}},
        {"reveal needs exactly one item", 5305, {soundItem, scriptItem}, true, {}, {}},
        {"reveal of a missing file tells so", 5305, {goneItem}, true, {}, {"File Does Not Exist"}},
        {"open hands a permitted document to the opener", 5005, {notesItem, soundItem}, true, {xdgOpen (notes)}, {}},
        {"open refuses a sound", 5005, {soundItem, notesItem}, true, {}, {"Message"}},
        {"open refuses a script by its extension", 5005, {scriptItem}, true, {}, {"Message"}},
        {"open refuses a document name over a script file", 5005, {disguisedItem}, true, {}, {"Message"}},
        {"open never runs a document that is a script: its folder is shown", 5005, {scriptedTextItem}, true,
         {xdgOpen (folder)}, {"Shown in its folder"}},
        {"open of a file that cannot be downloaded opens nothing", 5005, {goneDocumentItem}, true, {},
         {"Message"}},
        {"open with nothing selected", 5005, {}, true, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the command runs, because the launcher reads it while the command is at work.
        fileManagerAnswers = c.fileManagerAnswers;
        run (c.command, c.selected);

        const std::lock_guard<std::mutex> sl (launchLock);
        // Compares the order too: the file manager is asked first, and the folder is opened only
        // after it has failed.
        EXPECT_EQ (launched, c.expectedLaunches);
        EXPECT_EQ (shownTitles(), c.expectedNotices);
    }

    EXPECT_FALSE (folder.getChildFile ("ran").exists());
    // There are six reveal rows and seven open rows, so a command is logged even when it ends up
    // doing nothing, as with two items or none selected.
    EXPECT_EQ (logLinesWith ("commandManager;; value=show in explorer").size(), 6);
    EXPECT_EQ (logLinesWith ("commandManager;; value=execute").size(), 7);
    // The three are the sound, the script and the script that is named manual.pdf. The text file
    // that is a script passes the extension check and is stopped later.
    EXPECT_EQ (logLinesWith ("The file extension does not match the list of permitted file extensions to execute.").size(), 3);
    EXPECT_EQ (logLinesWith ("Could not download item").size(), 1);
}

TEST_F (FileCommandsTest, RevealLooksForAMissingFileWhenItsPostedCallRuns)
{
    const auto file = files.get().getChildFile ("later.wav");
    // The flags are 0, which makes this an item still to be downloaded and not the user's own
    // file.
    const auto item = addItemWithFile (file, 0);

    run (5305, {item});
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "File Does Not Exist");
    EXPECT_EQ (notifications.shown[0].message,
               "This file does not yet exist, probably because it or it's contents have not been downloaded.");
    EXPECT_TRUE (launched.empty());

    // The download finishes between the command and its posted call: the file is shown.
    notifications.shown.clear();
    // Invoked without run(), as run() would deliver the posted call at once and leave no gap in
    // which to create the file.
    ASSERT_TRUE (content->getCommandManager().invokeDirectly (5305, false));
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    svtest::deliverPendingMessages();

    EXPECT_TRUE (notifications.shown.empty());
    ASSERT_EQ (launched.size(), 1u);
    // The file manager was asked, so the file's existence was checked in the posted call and not
    // when the command was given.
    EXPECT_EQ (launched[0][0], "dbus-send");
}

//==============================================================================
TEST_F (FileCommandsTest, FingerprintTextIsOneValueALineEachOrTooMany)
{
    std::vector<CloudItem> items;

    // Fifty is the smallest count that is refused, so the same items serve both sides of the
    // limit.
    for (int i = 0; i < 50; ++i)
    {
        // The files are never written. The fingerprint is read from the item's attribute and not
        // worked out from any content.
        auto item = addItemWithFile (files.get().getChildFile ("s" + juce::String (i) + ".wav"));
        ASSERT_TRUE (item.setAttribute (DatabaseIds::fingerprint, "f" + juce::String (i)));
        items.push_back (item);
    }

    // For i = 2 the line reads "SHA: f2 uuid: ... filename: s2.wav", ending in a carriage return
    // and a line feed.
    const auto lineOf = [&items] (int i)
    {
        return "SHA: f" + juce::String (i) + " uuid: " + items[(size_t)i].getUuid().toDashedString()
             + " filename: s" + juce::String (i) + ".wav\r\n";
    };

    juce::String fortyNine;

    for (int i = 0; i < 49; ++i)
        fortyNine << lineOf (i);

    // A single item gives the bare value, "f0", with no label and no line end; from two on each
    // item has a full line. At 49 the text is still complete, at 50 a message replaces it.
    const struct
    {
        size_t count;
        juce::String expected;
    } cases[] = {
        {1, "f0"},
        {3, lineOf (0) + lineOf (1) + lineOf (2)},
        {49, fortyNine},
        {50, "Too many items selected."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        // Marks the clipboard, so a command that copies nothing is caught and cannot pass on the
        // text of an earlier case.
        juce::SystemClipboard::copyTextToClipboard ("untouched");
        run (7005, {items.begin(), items.begin() + (std::ptrdiff_t)c.count});
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.expected);
    }

    // Nothing selected gives an empty text; an empty handle among others an empty line's fields.
    EXPECT_EQ (ItemFileCommands::makeFingerprintText ({}), "");
    // The expected uuid is taken from another empty handle, which works only if empty handles all
    // give the same one.
    EXPECT_EQ (ItemFileCommands::makeFingerprintText ({CloudItem(), items[0]}),
               "SHA:  uuid: " + CloudItem().getUuid().toDashedString() + " filename: \r\n" + lineOf (0));
}

//==============================================================================
TEST_F (FileCommandsTest, DeletingDownloadedFilesRemovesOnlyTheLibrarysOwnCopies)
{
    const auto library = files.get().getChildFile ("Library");
    const auto elsewhere = files.get().getChildFile ("Elsewhere");
    ASSERT_TRUE (library.getChildFile ("Pack").createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    // The link is made inside the library and points to the other folder, so a path through
    // "escape" begins with the library's path but ends up outside it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (library.getChildFile ("escape"), true));
    // Points the library at the temporary folder for this test only.
    const svtest::ScopedAppOption libraryHere (SettingsKeys::libraryLocation, library.getFullPathName());

    struct Case
    {
        const char* name;
        juce::File file;
        juce::uint64 flags;
        bool removed;
    };

    // The last row lies inside the library like the first, and only its userContent flag keeps it
    // from being removed.
    const Case cases[] = {
        {"a download inside the library", library.getChildFile ("Pack/kick.wav"), 0, true},
        {"a server-given place outside it", elsewhere.getChildFile ("notes.txt"), 0, false},
        {"a place that leaves through a link", library.getChildFile ("escape/link.txt"), 0, false},
        {"the user's own file", library.getChildFile ("Pack/mine.wav"), userContent, false},
    };

    std::vector<CloudItem> items;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.file.replaceWithText ("data")) << c.name;
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem, c.file.getFileName(), false,
                                  c.flags);
        auto item = CloudItem::forUuid (*database, uuid);
        ASSERT_TRUE (item.setAttribute (DatabaseIds::donorFile, c.file.getFullPathName()));
        // Without this state there would be nothing to take back, and a refused item could not be
        // told from a removed one.
        item.setLocalFileState (ServerQueueDownloadState::downloaded);
        items.push_back (item);
    }

    // An item whose file is already gone keeps nothing but a corrected flag.
    const auto gone = addItemWithFile (library.getChildFile ("Pack/gone.wav"), 0);
    gone.setLocalFileState (ServerQueueDownloadState::downloaded);
    items.push_back (gone);

    // All five items go in one command, so a refused item must not keep the others from being
    // handled.
    run (5206, items);

    // One notice for the whole selection, not one for each file.
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].mode, SvNotify::kindHidden);
    EXPECT_EQ (notifications.shown[0].title, "Removing local copy");
    EXPECT_EQ (notifications.shown[0].message, "Sample(s) are being removed from your disk.");

    // Items and cases were filled in the same order, so one index serves both. The item with the
    // missing file was added after them and is checked on its own.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_EQ (cases[i].file.existsAsFile(), !cases[i].removed);
        // The state follows the file: a copy that was not removed must still be marked as
        // downloaded.
        EXPECT_EQ (fresh (items[i]).getLocalFileState(),
                   cases[i].removed ? ServerQueueDownloadState::none : ServerQueueDownloadState::downloaded);
    }

    // There was no file to delete, but the false "downloaded" is corrected all the same.
    EXPECT_EQ (fresh (gone).getLocalFileState(), ServerQueueDownloadState::none);
}

//==============================================================================
TEST_F (FileCommandsTest, InstallCollectsEveryItemsErrorsOnTheWorkerAndSummarisesThem)
{
    // Up to six errors are written out and the rest only counted: of eight, six are shown and "2
    // further errors" follows.
    const struct
    {
        int count;
        juce::String summary;
    } summaries[] = {
        {0, ""},
        {1, "e1"},
        {6, "e1; e2; e3; e4; e5; e6"},
        {8, "e1; e2; e3; e4; e5; e6 and 2 further errors"},
    };

    for (const auto& c : summaries)
    {
        juce::StringArray errors;

        for (int i = 1; i <= c.count; ++i)
            errors.add ("e" + juce::String (i));

        EXPECT_EQ (ItemFileCommands::summariseInstallErrors (errors), c.summary) << c.count;
    }

    // The test keeps its own share of the installer, so the counters can be read after the command
    // has finished.
    auto installer = std::make_shared<FailingInstaller>();
    browser->getFileCommands().setContentInstaller (installer);

    std::vector<CloudItem> items;

    for (auto name : {"A.fxp", "B.fxp", "C.fxp", "D.fxp"})
        items.push_back (addItemWithFile (files.get().getChildFile (name)));

    // While a replacement installer is set it decides what can be installed, here by the ".fxp"
    // ending alone.
    EXPECT_TRUE (browser->getFileCommands().isItemInstallable (items[0]));
    EXPECT_FALSE (browser->getFileCommands().isItemInstallable (addItemWithFile (files.get().getChildFile ("x.wav"))));

    run (5004, items);

    // Four calls although each one fails: errors returned by the installer do not stop the rest of
    // the selection. Reading without the lock is fine here, as run() has waited for the operation
    // to end.
    EXPECT_EQ (installer->calls, 4);
    EXPECT_FALSE (installer->ranOnMessageThread);
    // Four items with two errors each. The list keeps all eight; only the logged summary is cut to
    // six.
    EXPECT_EQ (browser->getFileCommands().getInstallErrors().size(), 8);
    EXPECT_EQ (logLinesWith ("Errors occurred during installation: A.fxp a; A.fxp b; B.fxp a; B.fxp b; C.fxp a; "
                             "C.fxp b and 2 further errors")
                   .size(),
               1);

    // The next install starts with an empty list.
    installer->failing = false;
    run (5004, items);
    EXPECT_TRUE (browser->getFileCommands().getInstallErrors().isEmpty());
    // Still the one line from the first run, so an install without errors logs no summary.
    EXPECT_EQ (logLinesWith ("Errors occurred during installation").size(), 1);
    EXPECT_EQ (logLinesWith ("commandManager;; value=install").size(), 2);

    // With no replacement set, the browser's own rule applies again, and it asks for a format tag
    // that these rows do not have.
    browser->getFileCommands().setContentInstaller (nullptr);
    EXPECT_FALSE (browser->getFileCommands().isItemInstallable (items[0])) << "an untagged preset is of no installable type";
}

TEST_F (FileCommandsTest, InstallCopiesTaggedPresetsIntoTheirRowsFolderAndStopsAtAnUntaggedOne)
{
    // The tag that marks a preset's format. It decides both whether a file can be installed and
    // into which folder.
    const juce::Uuid serumFormat ("3f46a776-e04c-43e7-b57e-f06dba028f39");
    auto& registry = content->getContentInstallRegistry();
    const auto serumFolder = files.get().getChildFile ("Serum Presets");
    // The tag above has to lead to this folder, which is registered under the number 2.
    registry.setInstallFolder (2, serumFolder.getFullPathName());

    // The pack's name becomes the folder below the install folder, as in "Neon Leads/First.fxp".
    const auto pack = addRow (CloudItem::forUuid (*database, SpecialUuids::rootItem), "Neon Leads", true, 0);
    const auto preset = [&] (const juce::String& name, bool tagged)
    {
        const auto file = files.get().getChildFile (name);
        // Each file contains its own name, so a copy can be checked to be of the right file.
        EXPECT_TRUE (file.replaceWithText (name));
        auto item = addRow (pack, name, false, 0);
        EXPECT_TRUE (item.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));

        if (tagged)
        {
            EXPECT_TRUE (item.assignTag (serumFormat));
        }

        // Read again after the tag has been assigned, so the handle given back reflects it.
        return fresh (item);
    };

    const auto first = preset ("First.fxp", true);
    const auto untagged = preset ("Untagged.fxp", false);
    const auto second = preset ("Second.fxp", true);
    const auto isInstalled = browser->getFileCommands().makeInstalledCheck();
    const auto installDownloaded = browser->getFileCommands().makeDownloadedFileInstaller();

    EXPECT_TRUE (browser->getFileCommands().isItemInstallable (first));
    EXPECT_FALSE (browser->getFileCommands().isItemInstallable (untagged));
    EXPECT_FALSE (isInstalled (first));

    // The untagged item is in the middle on purpose: the one before it must be installed and the
    // one after it must not.
    run (5004, {first, untagged, second});

    EXPECT_EQ (serumFolder.getChildFile ("Neon Leads/First.fxp").loadFileAsString(), "First.fxp");
    EXPECT_TRUE (isInstalled (first));
    EXPECT_FALSE (serumFolder.getChildFile ("Neon Leads/Second.fxp").exists()) << "installing stopped";
    EXPECT_EQ (logLinesWith ("Errors occurred during installation: Can not install this type of file.  If this is a "
                             "support file type please apply the correct format tag and try again. (2)")
                   .size(),
               1);

    // A download finishing now installs nothing either, until the next install starts.
    installDownloaded (second);
    // The error list of the last install is not empty, and that holds back automatic installs as
    // well.
    EXPECT_FALSE (isInstalled (second));

    // Starting an install empties the error list, which is what lets the finished downloads below
    // install again.
    run (5004, {second});
    EXPECT_TRUE (isInstalled (second));
    EXPECT_TRUE (browser->getFileCommands().getInstallErrors().isEmpty());

    // After that a finished download installs by itself; an untagged one is left alone.
    ASSERT_TRUE (serumFolder.getChildFile ("Neon Leads/Second.fxp").deleteFile());
    // The untagged item goes first. Had it been tried and left an error, the next call would have
    // been held back and the check on the second would fail.
    installDownloaded (untagged);
    installDownloaded (second);
    EXPECT_TRUE (isInstalled (second));
    EXPECT_TRUE (browser->getFileCommands().getInstallErrors().isEmpty()) << "an item that is not installable is not tried";
}

TEST_F (FileCommandsTest, AFinishedDownloadInstallsTheLibrarysRecordButNotAPagesCopyOfIt)
{
    const juce::Uuid serumFormat ("3f46a776-e04c-43e7-b57e-f06dba028f39");
    const auto serumFolder = files.get().getChildFile ("Serum Presets");
    content->getContentInstallRegistry().setInstallFolder (2, serumFolder.getFullPathName());

    // The preset and its pack in the library, and the same two as a product page's own
    // database holds them: same uuids, tag and file.
    CloudItemNotifier pageNotifier;
    // A second database beside the library's. Its notifier is declared first because the database
    // keeps a pointer to it and must be destroyed before it.
    LocalSampleDatabase pageDatabase{juce::File(), juce::File(), nullptr, false, nullptr, &pageNotifier};
    const auto file = files.get().getChildFile ("Lead.fxp");
    ASSERT_TRUE (file.replaceWithText ("preset"));
    // Shared by both databases, so uuid, tag and file cannot tell the two copies apart.
    const juce::Uuid packUuid, presetUuid;

    // Fills both databases by the same steps, which leaves the database a handle comes from as the
    // only difference.
    for (auto* db : {database, &pageDatabase})
    {
        ASSERT_TRUE (
            svtest::insertLibraryRow (db->getDb(), packUuid, SpecialUuids::rootItem, "Neon Leads", true));
        ASSERT_TRUE (svtest::insertLibraryRow (db->getDb(), presetUuid, packUuid, "Lead.fxp", false));
        auto preset = CloudItem::forUuid (*db, presetUuid);
        ASSERT_TRUE (preset.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));
        ASSERT_TRUE (preset.assignTag (serumFormat));
    }

    const auto installed = serumFolder.getChildFile ("Neon Leads/Lead.fxp");
    const auto install = browser->getFileCommands().makeDownloadedFileInstaller();
    // Stands for a download that succeeds: the file is already on disk, so only the state is set.
    const auto download = [] (const CloudItem& item)
    {
        item.setLocalFileState (1);
        return true;
    };

    // The state cell's download job, as a row of the product page runs it.
    CloudItemLocationFlagsComponent::downloadItemJob (CloudItem::forUuid (pageDatabase, presetUuid), download,
                                                      install);
    EXPECT_FALSE (installed.exists()) << "a page's copy is not the user's download";
    EXPECT_FALSE (
        browser->getFileCommands().isItemInstallable (CloudItem::forUuid (pageDatabase, presetUuid)));
    // No error may be recorded for the page's copy either, as it would hold back the library's
    // install that follows.
    EXPECT_TRUE (browser->getFileCommands().getInstallErrors().isEmpty());

    // The same download from a row of the library installs into the Serum folder.
    CloudItemLocationFlagsComponent::downloadItemJob (fresh (CloudItem::forUuid (*database, presetUuid)),
                                                      download, install);
    EXPECT_EQ (installed.loadFileAsString(), "preset");
    EXPECT_TRUE (browser->getFileCommands().getInstallErrors().isEmpty());
}

//==============================================================================
TEST_F (FileCommandsTest, BuyShowPackAndDownloadHandTheSelectionOn)
{
    // Lives on the stack of this test, so it is taken out of the browser again before the test
    // ends.
    RecordingPurchases purchases;
    browser->getFileCommands().setPurchaseActions (&purchases);

    const auto a = addItemWithFile (files.get().getChildFile ("a.wav"), 0);
    const auto b = addItemWithFile (files.get().getChildFile ("b.wav"), 0);
    const auto own = addItemWithFile (files.get().getChildFile ("own.wav"));
    // Only this item has a product. The others serve as the cases without one.
    ASSERT_TRUE (a.setAttribute (DatabaseIds::productId, "42"));

    run (5006, {b, a});
    ASSERT_EQ (purchases.purchases.size(), 1u);
    ASSERT_EQ (purchases.purchases[0].size(), 2u);
    // The purchase keeps the order of the selection, b before a, and comes as a single call.
    EXPECT_EQ (purchases.purchases[0][0].uuid, b.getUuid());
    EXPECT_EQ (purchases.purchases[0][1].uuid, a.getUuid());

    // Buying points needs no selection, so the command is given an empty one.
    run (115, {});
    EXPECT_EQ (purchases.pointsPagesOpened, 1);
    browser->getFileCommands().setPurchaseActions (nullptr);

    // "Show pack": the item's store link, for exactly one item with a product.
    juce::StringArray links;
    // Hears the links that are posted while the command runs, so the test can compare the
    // addresses themselves.
    SimpleHandler<InternalLinkMessage> linkHandler (content->getMessageBus(),
                                                    [&] (const SvURL& url) { links.add (url.toString (true)); });

    // Two selected items give no link even though one of them has a product.
    const struct
    {
        std::vector<CloudItem> selected;
        juce::StringArray expected;
    } packCases[] = {
        {{a}, {"sonivault://product/42/" + a.getUuid().toDashedString()}},
        {{b}, {}},
        {{a, b}, {}},
    };

    for (const auto& c : packCases)
    {
        links.clear();
        run (7002, c.selected);
        // The condition is never met, so this waits out its whole limit. A link may come late, and
        // its absence can only be shown by waiting.
        svtest::pumpMessagesUntil ([] { return false; }, 50);
        EXPECT_EQ (links, c.expected) << c.selected.size();
    }

    // "Download in background": the files not on disk are queued; the user's own are not. The
    // queue may already have tried the download against the test service, which marks it failed.
    run (5002, {a, b, own});

    for (const auto& item : {a, b})
        EXPECT_NE (fresh (item).getLocalFileState(), ServerQueueDownloadState::none) << item.getName();

    EXPECT_EQ (fresh (own).getLocalFileState(), ServerQueueDownloadState::none);
}

//==============================================================================
TEST_F (FileCommandsTest, RenameClashOffersACopyNameAndLetterCaseDoesNotClash)
{
    const auto storage = addRootFolder ("Cloud Storage", cloudStorage);
    const auto loop = addRow (storage, "Loop.wav", false, cloudStorage);
    // The neighbour in the same folder that the new name will clash with.
    addRow (storage, "Kick.wav", false, cloudStorage);

    // Set directly and not through run(), as the rename is called on the item commands with this
    // provider.
    selection->items = {loop};
    browser->getItemCommands().renameCloudStorageItem (selection.get());
    auto* dialog = browser->getItemCommands().getItemDialog();
    ASSERT_NE (dialog, nullptr);
    auto* editor = browser->getItemCommands().getItemDialogEditor();

    editor->setText ("Kick.wav", false);
    // Calls the dialog's handler as if OK had been pressed.
    dialog->onResult (FullScreenDialogWithButtons::okResult);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), dialog) << "the dialog stays for another try";
    // The addition goes at the very end, after the extension, and the proposal is put in the
    // editor for the user to accept or change.
    EXPECT_EQ (editor->getText(), "Kick.wav(copy)");
    ASSERT_EQ (notifications.shown.size(), 1u);
    EXPECT_EQ (notifications.shown[0].title, "Name not unique");
    EXPECT_EQ (notifications.shown[0].message, "A file called Kick.wav already exists in this folder");

    // An empty editor keeps the current name, and closes the dialog.
    editor->setText ({}, false);
    dialog->onResult (FullScreenDialogWithButtons::okResult);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    // The dialog closes before the work is done, so the name is read only once the operation has
    // ended.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
    EXPECT_EQ (fresh (loop).getName(), "Loop.wav");

    browser->getItemCommands().renameCloudStorageItem (selection.get());
    // "KICK.wav" differs from the existing "Kick.wav" in letter case alone. Names are compared
    // exactly, so it is accepted without a notice and the dialog closes.
    browser->getItemCommands().getItemDialogEditor()->setText ("KICK.wav", false);
    browser->getItemCommands().getItemDialog()->onResult (FullScreenDialogWithButtons::okResult);
    EXPECT_EQ (browser->getItemCommands().getItemDialog(), nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !browser->getItemOperations()->isRunning(); }));
    // Read afresh from the database, to show that the new spelling was stored as typed.
    EXPECT_EQ (fresh (loop).getName(), "KICK.wav");
}
} // namespace filecommandstest
