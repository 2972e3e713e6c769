// The browser's workspace: what a save of its pages writes and in which form, which file the
// start-up restores in each mode after a clean or an unexpected exit, files that must restore
// nothing, a full tab strip and a quit and restart. The workspace's own file handling (old saves,
// a file in the folder's place, the slow-save record) is tested in tests/workspace.

#include "sample_browser_fixture.h"

#include <browser/sv_workspace_data.h>
#include <foundation/z_crash_submitter.h>
#include <results/sv_filter_results_view_container.h>
#include <searchbox/sv_search_box.h>
#include <store/sv_generic_page.h>
#include <zel/zel_app_options.h>

#include <functional>

namespace samplebrowsertest
{
// Drives the browser's workspace through real files in its folder and judges the result by the tab
// strip. The tests here begin with startFromEmptyFolder(), which leaves no file, no restored tab
// and no running autosave. They then save or write files, call load() or restore(), and compare
// openedPagePaths() and searchTabSeeds() with what went in. The start-up mode lives in the user
// options, outside the fixture object, so a test that sets it puts the simple mode back at its
// end.
class WorkspaceTest : public SampleBrowserTest
{
protected:

    static juce::File folder() { return Workspace::getFolder(); }
    static juce::File fileNamed (const juce::String& name) { return folder().getChildFile (name); }

    static void setMode (const juce::String& mode)
    {
        zel::getUserOptions()->setValue (SettingsKeys::show_layout_on_startup, mode);
    }

    static juce::String getMode()
    {
        return zel::getUserOptions()->getValue (SettingsKeys::show_layout_on_startup).toString();
    }

    /** A workspace file holding one address tab, "sonivault://page/" + the page path. */
    static void writeWorkspaceWithPage (const juce::File& file, const juce::String& pagePath, bool minimised,
                                        bool withSession = true)
    {
        // The file is built through WorkspaceData, so it has the form that a save writes. A failed
        // assertion below returns from this helper alone, not from the test that called it.
        WorkspaceData record;
        record.getTree().appendChild (
            juce::ValueTree ("AuditionPlayerData", {{"AuditionPlayerMinimised", minimised}}), nullptr);

        // An empty session element is enough to make the file count as one that has a session.
        if (withSession)
            record.getTree().appendChild (juce::ValueTree ("editorSession"), nullptr);

        record.addUrl ("sonivault://page/" + pagePath);
        // startFromEmptyFolder() removes the folder itself, not just its files, so it has to be
        // made again before the write.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (record.writeToFile (file));
    }

    /** The page paths of the address tabs that are open, in tab order. */
    juce::String openedPagePaths()
    {
        juce::StringArray paths;

        // The strip also holds the first pages, which are of other types; the cast skips them.
        // With no address tab open the result is an empty string, which the mode table uses for
        // "nothing restored".
        for (int i = 0; i < stack().getNumLayers(); ++i)
            if (auto* page = dynamic_cast<SvGenericPage*> (stack().getLayer (i)))
                paths.add (page->pagePath);

        return paths.joinIntoString (",");
    }

    /** The seeds of the results tabs, in tab order. */
    juce::String searchTabSeeds()
    {
        // A seed identifies its tab, so comparing two of these strings checks the number of
        // results tabs, their order and their sort seeds at once.
        juce::StringArray seeds;

        for (int i = 0; i < stack().getNumLayers(); ++i)
            if (auto* page = dynamic_cast<SvFilterResultsViewContainer*> (stack().getLayer (i)))
                seeds.add (juce::String (page->getRandomSortSeed()));

        return seeds.joinIntoString (",");
    }

    /** Closes every tab but the first pages. */
    void closeRestoredTabs()
    {
        // Counts down because removing a layer shifts the ones after it; going up would skip the
        // neighbour of each removed tab.
        for (int i = stack().getNumLayers(); --i >= 0;)
        {
            auto* layer = stack().getLayer (i);

            // Saved workspaces bring back these two kinds of tab and no other, so whatever is left
            // afterwards was there from the start-up.
            if (dynamic_cast<SvGenericPage*> (layer) != nullptr
                || dynamic_cast<SvFilterResultsViewContainer*> (layer) != nullptr)
                stack().removeLayer (layer);
        }
    }

    /** Stops the autosave the start-up began and empties the workspace folder. */
    void startFromEmptyFolder()
    {
        // Comes before the folder is deleted: a file written on this call goes with the folder,
        // and with the autosave stopped no timed save can put one back.
        browser->getWorkspace().saveOnClose();
        ASSERT_FALSE (browser->getWorkspace().isAutosaveRunning());
        folder().deleteRecursively();
        closeRestoredTabs();
        // Questions asked during the start-up or an earlier case would otherwise be counted with
        // those of the next load().
        notifications.shown.clear();
    }

    /** The text of a workspace file, decoded by its byte-order mark. */
    static juce::String readText (const juce::File& file) { return file.loadFileAsString(); }

    // Declared before the analytics manager that logs into it. Members are destroyed in reverse
    // order, so the folder outlives the manager.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    // Answers questions with nextAnswer and keeps each one in shown, so a test can check both
    // whether the user was asked and what happened after the answer.
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (WorkspaceTest, ASaveWritesUtf16WithCrLfAndTheChildrenInOrderAndRestoresTheTabs)
{
    startFromEmptyFolder();

    // An address tab between two results tabs: the file still lists the results pages first.
    auto* first = browser->openNewSearchTab();
    ASSERT_NE (first, nullptr);
    browser->getNavigator().handleInternalUrl (SvURL ("sonivault://page/label/7"));
    auto* second = browser->openNewSearchTab();
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (openedPagePaths(), "label/7");
    // Taken before the save, to be compared with the seeds of the restored tabs.
    const auto seeds = searchTabSeeds();
    browser->getAuditionPlayer().setMinimised (true);
    auto& session = *browser->getAuditionPlayer().getEditorSession();
    // Key 9 is written to the file as "A", as checked below. The test later sets key 2, so finding
    // 9 again proves that the session was read back.
    session.setKey (9);

    ASSERT_TRUE (browser->getWorkspace().save (Workspace::autoSave));
    const auto file = fileNamed ("autoSave.svstate");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Besides ruling out an empty file, this check and the next keep the indexing below in range:
    // the loop reads bytes in pairs, and an odd size would take it one past the end.
    ASSERT_GT (bytes.getSize(), 4u);
    ASSERT_EQ (bytes.getSize() % 2, 0u);
    // FF FE is the byte-order mark of little-endian UTF-16. The casts matter because MemoryBlock
    // hands out plain char, which can be signed, and 0xff would then compare as -1.
    EXPECT_EQ ((juce::uint8)bytes[0], 0xff);
    EXPECT_EQ ((juce::uint8)bytes[1], 0xfe);

    // Little-endian: every unit of this ASCII text has its high byte second, and zero.
    juce::String text;
    for (size_t i = 2; i < bytes.getSize(); i += 2)
    {
        // Stops at the first unit outside the expected range. For example, "<" is stored as 3c 00
        // and passes, and its low byte becomes the character.
        ASSERT_EQ ((juce::uint8)bytes[i + 1], 0) << "at byte " << i;
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8)bytes[i]);
    }

    // The declaration names UTF-8 although the bytes are UTF-16. Both are part of the format
    // pinned here, so the encoding of a file is told by its mark and not by this line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once each CR LF pair is taken out, a remaining LF had no CR before it: "a\r\nb\nc" becomes
    // "ab\nc" and fails.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "a bare LF";

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());
    // The tabs were opened as results, address, results, but the file groups them by kind. The
    // place of an address tab among results tabs is therefore not kept, and after a restore it
    // comes last.
    EXPECT_EQ (children.joinIntoString (","), "SearchPage,SearchPage,AuditionPlayerData,editorSession,urlPage");
    EXPECT_EQ (xml->getChildByName ("AuditionPlayerData")->getStringAttribute ("AuditionPlayerMinimised"), "1");

    // The loop editor's session as a session file holds it: its settings, its eight tracks and
    // the records of the items it uses.
    const auto* savedSession = xml->getChildByName ("editorSession");
    EXPECT_EQ (savedSession->getStringAttribute ("key"), "A");
    // Eight tracks at indexes 0 to 7 and the item records at index 8 make nine. Looking at 7 and 8
    // pins the point where the tracks end.
    EXPECT_EQ (savedSession->getNumChildElements(), 9);
    EXPECT_EQ (savedSession->getChildElement (7)->getTagName(), "editorTrack");
    EXPECT_EQ (savedSession->getChildElement (8)->getTagName(), "cloud_item_lite_db");
    EXPECT_EQ (xml->getChildByName ("urlPage")->getStringAttribute ("url"), "sonivault://page/label/7");

    // Reading it back opens the results tabs with their seeds, then the address tab.
    closeRestoredTabs();
    // The live state is moved away from the saved one, so that an unchanged value can't pass for a
    // restored one.
    browser->getAuditionPlayer().setMinimised (false);
    session.setKey (2);

    // Without the loop editor the session stays as it is.
    browser->getWorkspace().restore (file, false);
    svtest::deliverPendingMessages();
    EXPECT_EQ (session.getKey(), 2);
    // The restore without the loop editor opened the tabs as well. They have to go, or the next
    // restore's tabs would be counted on top of them.
    closeRestoredTabs();

    browser->getWorkspace().restore (file, true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (session.getKey(), 9) << "the session was not restored";
    EXPECT_FALSE (session.hasChangedSinceSaved()) << "a restored session counts as unsaved work";

    EXPECT_EQ (searchTabSeeds(), seeds);
    EXPECT_EQ (openedPagePaths(), "label/7");

    // The restored results tabs complete from one word list, built once for the browser's tags.
    std::shared_ptr<const svsdk::SearchBoxWordList> words;
    // Counted so that the loop can't pass by finding no results tab at all.
    int searchTabs = 0;

    for (int i = 0; i < stack().getNumLayers(); ++i)
        if (auto* page = dynamic_cast<SvFilterResultsViewContainer*> (stack().getLayer (i)))
        {
            auto& editor = page->getSearchBox().getEditor();
            // The list may not be ready as soon as the tab opens, so the pointer is read only
            // after the editor reports it current.
            EXPECT_TRUE (svtest::pumpMessagesUntil ([&editor] { return editor.isWordListCurrent(); }));

            if (words == nullptr)
                words = editor.getWordListPointer();

            // Compares pointers, not contents: two equal lists built separately would fail.
            EXPECT_EQ (editor.getWordListPointer(), words) << "tab " << i;
            ++searchTabs;
        }

    EXPECT_EQ (searchTabs, 2);
    EXPECT_TRUE (dynamic_cast<SvGenericPage*> (stack().getLayer (stack().getNumLayers() - 1)) != nullptr)
        << "the address tab opens after the results tabs";
    EXPECT_TRUE (browser->getAuditionPlayer().isMinimised());
    // startFromEmptyFolder() stopped the autosave, so it was restoring that started it again.
    EXPECT_TRUE (browser->getWorkspace().isAutosaveRunning());

    // Saved again, the restored results tabs describe themselves as before: queries, seeds and
    // scroll positions came through the restore unchanged.
    const auto searchPages = [] (const juce::XmlElement& saved)
    {
        juce::StringArray pages;
        // The text of the element holds its attributes and children, so comparing the strings
        // covers them all without naming them. The header is left out because it belongs to a
        // document, not to a single element.
        for (auto* child : saved.getChildWithTagNameIterator ("SearchPage"))
            pages.add (child->toString (juce::XmlElement::TextFormat().withoutHeader()));
        return pages;
    };

    ASSERT_TRUE (browser->getWorkspace().save (Workspace::autoSave));
    auto savedAgain = juce::parseXML (readText (file));
    ASSERT_NE (savedAgain, nullptr);
    EXPECT_EQ (searchPages (*savedAgain), searchPages (*xml));
    EXPECT_EQ (searchPages (*xml).size(), 2);
}

//==============================================================================
TEST_F (WorkspaceTest, TheStartUpChoiceFollowsTheModeAndTheCrashCheck)
{
    // Which files exist and how old they are (ms before now; 0 = no file).
    const struct
    {
        const char* mode;
        // A larger age means an older file. Autosave 5000 and onClose 1000 is a clean exit, since
        // the closing save came last. Autosave 1000 and onClose 5000, or no onClose at all, is an
        // unexpected one. Equal ages count as clean: the second row opens onClose.
        int autoSaveAge, onCloseAge, userAge;
        // Matters only in rows where asked is true. The first "Simple" row holds a yes but is
        // never asked, and opens nothing.
        bool answerYes;
        // The page path in each file is the file's own name, so the open address tab tells which
        // file was read. An empty string means that no tab was opened.
        const char* opened;
        // The reload modes take the newer autosave without a question. "User" asks when its own
        // file offers an alternative, and "Simple" asks when the autosave is newer than onClose or
        // stands alone.
        bool asked;
        bool minimisedAfter; // the player starts minimised; every file holds "not minimised"
        // Differs from mode in the two "User" rows without a user file: the setting then falls
        // back to "reload".
        const char* modeAfter;
    } cases[] = {
        // mode                    auto   close  user   yes    opened      asked  min    mode after
        {"reload",                 5000,  1000,  0,     false, "onClose",  false, false, "reload"},
        {"reload",                 1000,  1000,  0,     false, "onClose",  false, false, "reload"},
        {"reload",                 1000,  5000,  0,     false, "autoSave", false, false, "reload"},
        {"reload",                 1000,  0,     0,     false, "autoSave", false, false, "reload"},
        {"reload",                 0,     0,     0,     false, "",         false, false, "reload"},
        {"reload_no_loop_editor",  5000,  1000,  0,     false, "onClose",  false, true,  "reload_no_loop_editor"},
        {"reload_no_loop_editor",  1000,  5000,  0,     false, "autoSave", false, false, "reload_no_loop_editor"},
        {"User",                   5000,  1000,  9000,  false, "user",     false, false, "User"},
        {"User",                   1000,  5000,  9000,  true,  "autoSave", true,  false, "User"},
        {"User",                   1000,  5000,  9000,  false, "user",     true,  false, "User"},
        {"User",                   1000,  5000,  0,     false, "autoSave", false, false, "reload"},
        {"User",                   0,     0,     0,     false, "",         false, true,  "reload"},
        {"Simple",                 5000,  1000,  9000,  true,  "",         false, true,  "Simple"},
        {"Simple",                 1000,  5000,  9000,  true,  "autoSave", true,  false, "Simple"},
        {"Simple",                 1000,  0,     0,     false, "",         true,  true,  "Simple"},
        {"something else",         5000,  1000,  9000,  false, "autoSave", false, false, "something else"},
        {"",                       0,     1000,  9000,  false, "",         false, true,  ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " auto " + juce::String (c.autoSaveAge) + " close "
                      + juce::String (c.onCloseAge) + " user " + juce::String (c.userAge)
                      + (c.answerYes ? " yes" : " no"));
        // Files, tabs and recorded questions of the previous row must not reach this one.
        startFromEmptyFolder();

        // One clock reading serves all three files, so the row with equal ages really gets equal
        // file times.
        const auto now = juce::Time::currentTimeMillis();
        for (auto [name, age] : {std::pair<const char*, int>{"autoSave", c.autoSaveAge},
                                 {"onClose", c.onCloseAge},
                                 {"user", c.userAge}})
        {
            // Zero leaves the file out; it doesn't mean a file dated now.
            if (age == 0)
                continue;

            const auto file = fileNamed (juce::String (name) + ".svstate");
            // Without a session: a loaded session chooses the player's view itself.
            writeWorkspaceWithPage (file, name, false, false);
            // Has to follow the write, which would itself set the time to the present.
            ASSERT_TRUE (file.setLastModificationTime (juce::Time (now - age)));
        }

        setMode (c.mode);
        notifications.nextAnswer = c.answerYes;
        // The opposite of what the files hold. In a row that ends with false the load has changed
        // the view; in a row that ends with true it left the player alone.
        browser->getAuditionPlayer().setMinimised (true);

        browser->getWorkspace().load();
        svtest::deliverPendingMessages();

        EXPECT_EQ (openedPagePaths(), c.opened);
        juce::StringArray shownTitles;
        for (const auto& shown : notifications.shown)
            shownTitles.add (shown.title + ": " + shown.message);
        // Fatal, because the lines below read shown[0], which doesn't exist when nothing was
        // asked. The titles are printed to show which question came unexpectedly.
        ASSERT_EQ (notifications.shown.size(), c.asked ? 1u : 0u) << shownTitles.joinIntoString (" | ");
        if (c.asked)
        {
            EXPECT_EQ (notifications.shown[0].title, "Sonivault exited unexpectedly");
            EXPECT_EQ (notifications.shown[0].message, "Recover last workspace?");
        }
        EXPECT_EQ (browser->getAuditionPlayer().isMinimised(), c.minimisedAfter);
        EXPECT_EQ (getMode(), c.modeAfter);
        EXPECT_TRUE (browser->getWorkspace().isAutosaveRunning());
    }

    // The mode is kept in the user options and would otherwise carry over into later tests.
    setMode (ShowLayoutOnStartup::simple);
}

TEST_F (WorkspaceTest, TheUserModeWithoutItsFileWarnsOnce)
{
    startFromEmptyFolder();
    setMode (ShowLayoutOnStartup::user);
    browser->getWorkspace().load();

    // The usage log is read from the folder given to the analytics manager. The space at the end
    // belongs to the text searched for.
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "Could not find user defined Workspace. Please resave. ")
                   .size(),
               1);
    // The fallback is stored, so the next start runs in reload mode and doesn't look for the
    // user's file again.
    EXPECT_EQ (getMode(), ShowLayoutOnStartup::reload);
    setMode (ShowLayoutOnStartup::simple);
}

//==============================================================================
TEST_F (WorkspaceTest, ADamagedTruncatedOrHugeFileRestoresNothingAndTheAutosaveStarts)
{
    startFromEmptyFolder();
    browser->openNewSearchTab();
    browser->getNavigator().handleInternalUrl (SvURL ("sonivault://page/label/7"));
    ASSERT_TRUE (browser->getWorkspace().save (Workspace::autoSave));
    juce::MemoryBlock good;
    // The bytes of a real save are the raw material for the cut and padded cases. The table's
    // lambdas capture this block by reference, so it has to stay alive and unchanged while they
    // run.
    ASSERT_TRUE (fileNamed ("autoSave.svstate").loadFileAsData (good));

    const struct
    {
        const char* what;
        // A std::function lets lambdas with and without captures share one table.
        std::function<void (const juce::File&)> make;
    } cases[] = {
        {"not XML", [] (const juce::File& f) { f.replaceWithText ("tabs: kick, snare"); }},
        {"cut in half", [&] (const juce::File& f) { f.replaceWithData (good.getData(), good.getSize() / 2); }},
        {"cut just before its end",
         [&] (const juce::File& f) { f.replaceWithData (good.getData(), good.getSize() - 8); }},
        {"random bytes",
         [] (const juce::File& f)
         {
             // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
             juce::MemoryBlock noise (4096);
             juce::Random random (7);
             random.fillBitsRandomly (noise.getData(), noise.getSize());
             f.replaceWithData (noise.getData(), noise.getSize());
         }},
        {"a good workspace padded past the size bound",
         [&] (const juce::File& f)
         {
             juce::MemoryOutputStream out;
             out.write (good.getData(), good.getSize());
             // Each of the maxFileBytes / 2 spaces takes two bytes, which adds about maxFileBytes
             // to a file that already has content and takes it over the bound. Written as
             // little-endian units, the spaces are plain white space after the XML, so size is the
             // sole reason to refuse this file.
             for (int i = 0; i < (int)(WorkspaceData::maxFileBytes / 2); ++i)
                 out.writeShort (' ');
             f.replaceWithData (out.getData(), out.getDataSize());
         }},
        {"more tabs than the strip holds",
         [] (const juce::File& f)
         {
             WorkspaceData record;
             // The file is well formed and each address is valid; only the number of tabs is too
             // high. The expected result is that none of them opens, not that the strip is filled
             // up to its limit.
             for (int i = 0; i < 200; ++i)
                 record.addUrl ("sonivault://page/many/" + juce::String (i));
             record.writeToFile (f);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        closeRestoredTabs();
        // With the autosave stopped here, finding it running after the restore shows that a
        // refused file still starts it.
        browser->getWorkspace().saveOnClose();
        const auto file = fileNamed ("damaged.svstate");
        c.make (file);
        browser->getAuditionPlayer().setMinimised (true);
        // Counted after the previous case's tabs were closed, so it covers the first pages alone.
        const auto tabsBefore = stack().getNumLayers();

        browser->getWorkspace().restore (file, true);
        svtest::deliverPendingMessages();

        EXPECT_EQ (stack().getNumLayers(), tabsBefore);
        // The player was minimised just before the restore, so a file that can't be used leaves it
        // open rather than untouched.
        EXPECT_FALSE (browser->getAuditionPlayer().isMinimised());
        EXPECT_TRUE (browser->getWorkspace().isAutosaveRunning());
    }

    // The start-up choice over a damaged autosave after a crash goes the same way.
    closeRestoredTabs();
    browser->getWorkspace().saveOnClose();
    // Without this file the cut autosave is the only candidate, and reload mode takes it without a
    // question.
    fileNamed ("onClose.svstate").deleteFile();
    fileNamed ("autoSave.svstate").replaceWithData (good.getData(), good.getSize() / 3);
    setMode (ShowLayoutOnStartup::reload);
    const auto tabsBefore = stack().getNumLayers();
    browser->getWorkspace().load();
    svtest::deliverPendingMessages();
    EXPECT_EQ (stack().getNumLayers(), tabsBefore);
    EXPECT_TRUE (browser->getWorkspace().isAutosaveRunning());
    setMode (ShowLayoutOnStartup::simple);
}

//==============================================================================
TEST_F (WorkspaceTest, AFullTabStripIsSavedAndRestored)
{
    startFromEmptyFolder();

    // The first pages, then results tabs and one address tab up to 32 tabs.
    browser->getNavigator().handleInternalUrl (SvURL ("sonivault://page/label/7"));
    // The assertion inside the loop also ends it: if no tab could be opened, the count would never
    // reach 32.
    while (stack().getNumLayers() < 32)
        ASSERT_NE (browser->openNewSearchTab(), nullptr);

    const auto seeds = searchTabSeeds();
    // 32 tabs less one address tab and three first pages leaves 28 results tabs.
    ASSERT_EQ (juce::StringArray::fromTokens (seeds, ",", "").size(), 28);
    ASSERT_TRUE (browser->getWorkspace().save (Workspace::onClose));

    closeRestoredTabs();
    browser->getWorkspace().restore (fileNamed ("onClose.svstate"), true);
    svtest::deliverPendingMessages();

    // A strip of exactly 32 comes back whole, whereas the file of 200 addresses in the test above
    // is refused.
    EXPECT_EQ (stack().getNumLayers(), 32);
    EXPECT_EQ (searchTabSeeds(), seeds);
    EXPECT_EQ (openedPagePaths(), "label/7");
}

//==============================================================================
TEST_F (WorkspaceTest, QuitAndRestartInReloadModeBringsTheTabsBack)
{
    startFromEmptyFolder();
    setMode (ShowLayoutOnStartup::reload);

    browser->openNewSearchTab();
    browser->getNavigator().handleInternalUrl (SvURL ("sonivault://page/label/7"));
    const auto seeds = searchTabSeeds();
    ASSERT_TRUE (browser->getWorkspace().save (Workspace::autoSave));

    // The agent's shutdown writes onClose.svstate, newer than the autosave: no question next time.
    content.reset();
    browser = nullptr;
    ASSERT_TRUE (fileNamed ("onClose.svstate").existsAsFile());
    WorkspaceData written;
    ASSERT_TRUE (written.readFromFile (fileNamed ("onClose.svstate")));
    // Results tabs are stored as elements of their own, so the list of addresses holds the single
    // address tab.
    EXPECT_EQ (written.getUrls(), juce::StringArray ("sonivault://page/label/7"));

    // Runs the fixture's set-up a second time within one test. The new browser finds the same
    // workspace folder and mode, as a restarted program would.
    SampleBrowserTest::SetUp();
    // An assertion that fails inside SetUp() returns from SetUp() only, so its outcome has to be
    // checked here before the new browser is used.
    ASSERT_FALSE (HasFatalFailure());
    // The address tab opens after the results tabs, so once it is there the seeds can be compared
    // as well.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return openedPagePaths().isNotEmpty(); }));

    EXPECT_EQ (searchTabSeeds(), seeds);
    EXPECT_EQ (openedPagePaths(), "label/7");
    // onClose was written after the autosave, so the exit counts as clean.
    EXPECT_TRUE (notifications.shown.empty());
    EXPECT_TRUE (browser->getWorkspace().isAutosaveRunning());
    setMode (ShowLayoutOnStartup::simple);
}
} // namespace samplebrowsertest
