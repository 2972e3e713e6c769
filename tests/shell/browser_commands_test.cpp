// The browser's command table as the running application registers it: which commands exist,
// in which order, under which keys; and the behaviour of the commands that act on the browser
// itself (tabs, player, toggles, undo), log only, show the data folder or copy the token.

#include "sample_browser_fixture.h"

#include <browser/sv_view_stack_layer.h>
#include <common/sv_account_refresh.h>
#include <database/sv_database_ids.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_help_page_commands.h>
#include <purchases/sv_item_file_commands.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <zel/zel_data_folders.h>

#include <set>
#include <tuple>

namespace samplebrowsertest
{
namespace
{
using Info = juce::ApplicationCommandInfo;

/** The browser's commands in the order they are registered. */
const std::vector<juce::CommandID> browserCommandOrder{
    5120, 5121, 5122, 5123, 143,  5203, 135,  7023, 136,  5112, 5113, 5115, 5110, 5111, 5301, 5302, 7011,
    113,  139,  129,  131,  5406, 5407, 5404, 111,  5116, 5118, 5117, 126,  142,  7013, 115,  5102, 5101,
    5003, 108,  109,  127,  5312, 103,  7026, 7016, 7017, 107,  106,  116,  5207, 137,  138,  7001, 5005,
    5305, 7002, 5206, 5109, 5002, 7024, 7025, 7027, 117,  124,  5205, 118,  119,  121,  122,  120,  123,
    102,  5508, 5509, 5510, 5506, 5507, 5511, 5512, 5513, 5514, 5515, 5516, 5517, 5518, 5503, 5502, 5501,
    5204, 7003, 7004, 7009, 7010, 7005, 5006, 7006, 7007, 7008, 5004, 5403, 5402, 5405};

// These ids belong to the browser's table but are expected under the category "SEARCH RESULTS",
// and the browser itself reports them as disabled.
const std::set<juce::CommandID> searchResultsCommands{5402, 5403, 5405};

/** A selection that is whatever the test sets. */
class SelectionProviderForCommands : public CloudItemSelectionProvider
{
public:
    // Starts with an empty selection; a test fills items and then installs the object in the page
    // stack's selection manager.
    SelectionProviderForCommands() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return items; }

    std::vector<CloudItem> items;
};

/** A page the user can close, added by the test. */
class ClosablePage : public juce::Component, public ViewStackLayer
{
public:
    // The component's name doubles as the page title.
    explicit ClosablePage (const juce::String& name) : juce::Component (name) {}
    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return closable; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return true; }

    // Read afresh on each canBeClosed call, so a test can change the answer while the page is
    // open.
    bool closable = true;
};
} // namespace

// Looks at the commands from two sides: infoOf, isTicked and isActive ask the browser's command
// target for its present state, while registeredBrowserCommands reads what the command manager
// holds. Tests run commands through the manager, as the application does.
class BrowserCommandsTest : public SampleBrowserTest
{
protected:
    void TearDown() override
    {
        // The launcher outlives a single test and may hold references to that test's local
        // variables, so it is removed even when a test ends early.
        ItemFileCommands::setFileBrowserLauncherForTests (nullptr);
        SampleBrowserTest::TearDown();
    }

    juce::ApplicationCommandManager& manager() { return content->getCommandManager(); }

    Info infoOf (juce::CommandID id)
    {
        // A new info for each question, filled by the target itself, gives the flags as they are
        // now and not as they were at registration.
        Info info (id);
        browser->getCommands().getCommandInfo (id, info);
        return info;
    }

    bool isTicked (juce::CommandID id) { return (infoOf (id).flags & Info::isTicked) != 0; }
    bool isActive (juce::CommandID id) { return (infoOf (id).flags & Info::isDisabled) == 0; }

    /** The browser's ids in the order the command manager got them. */
    std::vector<juce::CommandID> registeredBrowserCommands()
    {
        // The manager also holds commands of other targets, so its list is filtered by the
        // expected table. An unexpected id is therefore invisible here; numBrowserCommands catches
        // it by counting what the browser itself lists.
        const std::set<juce::CommandID> table (browserCommandOrder.begin(), browserCommandOrder.end());
        std::vector<juce::CommandID> ids;

        for (int i = 0; i < manager().getNumCommands(); ++i)
            if (auto* info = manager().getCommandForIndex (i); info != nullptr && table.count (info->commandID) != 0)
                ids.push_back (info->commandID);

        return ids;
    }

    /** The browser's own commands: the registry also holds the page stack's sidebar commands. */
    int numBrowserCommands()
    {
        juce::Array<juce::CommandID> ids;
        browser->getCommands().getAllCommands (ids);
        return (int)std::count_if (ids.begin(), ids.end(),
                                   [this] (auto id) { return infoOf (id).categoryName != getSidebarsCategory(); });
    }


    bool isOpen (ViewStackLayer* page)
    {
        // Compares addresses and never dereferences the page, so it can also be asked about a page
        // that has already been closed.
        for (int i = 0; i < stack().getNumLayers(); ++i)
            if (stack().getLayer (i) == page)
                return true;

        return false;
    }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    /** A library item whose file is the given one (which need not exist). */
    CloudItem addItemWithFile (const juce::File& file)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem, file.getFileName(),
                                  file.isDirectory(), userContent);
        auto item = CloudItem::forUuid (*database, uuid);
        // The path is stored as an attribute of the row, apart from its name. The check is an
        // EXPECT because an ASSERT returns without a value, which a method returning an item does
        // not allow.
        EXPECT_TRUE (item.setAttribute (DatabaseIds::donorFile, file.getFullPathName()));
        return item;
    }

    /** Has the service mark the account a tester, and starts the session again, which then
        knows it: the library page of a tester converts group files.
    */
    void restartAsTester (const std::function<void()>& beforeTheStart)
    {
        int status = 0;
        auto& api = *content->getServices().apiClient;
        ASSERT_NE (api.requestXml (api.apiUrl ("/api/me.xml").withParameter ("user[beta_features]", "true"),
                                   true, status, nullptr, "PUT"),
                   nullptr);
        ASSERT_EQ (status, 200);

        auto& account = *content->getServices().accountInformation;
        // The service's answer to the change is not enough: the local account data must show the
        // new value before the restart, so the refresh is repeated until it does.
        ASSERT_TRUE (svtest::refreshAccountUntil (
            account, [&] { return account.getProperty (SyncIds::beta_features) == "true"; }));

        // The old content goes first, then the hook runs while no session exists, so files it
        // writes are in place when SetUp builds the new one. From here on, references taken from
        // the old content, such as api and account above, must not be used.
        content.reset();
        beforeTheStart();
        SetUp();
    }

    // Declared before the analytics manager because that is constructed with this folder. Members
    // are destroyed in reverse order, so the manager is gone before its folder is.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (BrowserCommandsTest, ListsTheTableInOrderWithItsCategoriesAndTheTokenCommandOnlyForTesters)
{
    // Guards the expected list itself, as the counts below rest on it: 99 ids with the token
    // command 135, 98 without.
    ASSERT_EQ (browserCommandOrder.size(), 99u);

    std::vector<juce::CommandID> withoutToken;
    std::copy_if (browserCommandOrder.begin(), browserCommandOrder.end(), std::back_inserter (withoutToken),
                  [] (auto id) { return id != 135; });

    // Fetches the library page on each call, since the restart further down replaces the browser
    // and its pages.
    const auto libraryPageCommands = [this]
    {
        juce::Array<juce::CommandID> ids;
        browser->getLibraryPage()->getAllCommands (ids);
        return ids;
    };

    // A new account is no tester: its library page converts no group files either.
    EXPECT_FALSE (libraryPageCommands().contains (125));
    // Three views must agree for an ordinary account: the target lists 98 commands, the manager
    // does not know 135, and the rest are registered in table order.
    EXPECT_EQ (numBrowserCommands(), 98);
    EXPECT_EQ (manager().getCommandForID (135), nullptr);
    EXPECT_EQ (registeredBrowserCommands(), withoutToken);

    for (auto id : withoutToken)
    {
        SCOPED_TRACE (id);
        const auto info = infoOf (id);
        EXPECT_EQ (info.description, info.shortName);
        EXPECT_EQ (info.categoryName, searchResultsCommands.count (id) != 0 ? "SEARCH RESULTS" : "SONIVAULT");
        // The manager needs an info object to write to, though its content is of no interest here.
        // The temporary lives until the end of the full expression, long enough for the call.
        EXPECT_EQ (manager().getTargetForCommand (id, *std::make_unique<Info> (id)), &browser->getCommands());
    }

    // Results pages give these their actions; here they do nothing, whatever the keys.
    for (auto id : searchResultsCommands)
        EXPECT_FALSE (isActive (id)) << id;

    // The icons, light grey glyphs, exactly where the table has one.
    for (auto& command : getOwnerCommands (CommandOwner::sampleBrowser))
        if (command.commandID != 135)
        {
            // Compares two yes/no answers, so it fails for a missing icon as well as for one the
            // table does not ask for.
            EXPECT_EQ (browser->getCommands().getCommandIcon (command.commandID) != nullptr, command.iconCodePoint != 0)
                << command.commandID;
        }

    // Marked a tester by the service, the next session has the token command too.
    int status = 0;
    auto& api = *content->getServices().apiClient;
    EXPECT_NE (api.requestXml (api.apiUrl ("/api/me.xml").withParameter ("user[beta_features]", "true"), true,
                               status, nullptr, "PUT"),
               nullptr);
    ASSERT_EQ (status, 200);

    auto& account = *content->getServices().accountInformation;
    ASSERT_TRUE (svtest::refreshAccountUntil (
        account, [&] { return account.getProperty (SyncIds::beta_features) == "true"; }));

    // Whether an account is a tester is taken up at the start of a session, so the content is
    // built again. References into the old content end here; the code below fetches the API client
    // anew.
    content.reset();
    SetUp();
    // A fatal failure inside SetUp only leaves SetUp, not this test, so it has to be asked for
    // before the browser is used.
    ASSERT_FALSE (HasFatalFailure());

    EXPECT_EQ (numBrowserCommands(), 99);
    EXPECT_EQ (registeredBrowserCommands(), browserCommandOrder);
    EXPECT_TRUE (isActive (135));
    EXPECT_TRUE (libraryPageCommands().contains (125));

    // The token goes to the clipboard on the command only, and never into the log.
    juce::SystemClipboard::copyTextToClipboard ("before");
    // The condition never holds, so the message loop runs for the whole time limit. Anything the
    // restart had queued for the clipboard would have replaced "before" by then.
    svtest::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");

    ASSERT_TRUE (manager().invokeDirectly (135, false));
    const auto secret = content->getServices().apiClient->getToken().accessToken;
    // An empty token would make the two checks that follow worthless, so it is ruled out first.
    ASSERT_TRUE (secret.isNotEmpty());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), secret);
    EXPECT_TRUE (logLinesWith (secret).isEmpty());
}

TEST_F (BrowserCommandsTest, SavedKeysOfTheLibraryPageSurviveTheStartAndReachThePageOnlyWhileItIsInFront)
{
    // JUCE's command modifier is the Ctrl key on every platform but Apple's.
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    // Saved in an earlier session: a key for the kit converter, which the library page adds
    // only once it is built, long after the file is first read; a second key for a command of
    // the browser; the page's default key of "Copy tags" taken away.
    const juce::KeyPress convertKey ('k', ctrl | alt, 0), exportKey ('e', ctrl | alt, 0),
        copyTagsKey ('c', ctrl | shift, 0);
    // The place the new session reads its saved keys from, so the test has to write to exactly
    // this file.
    const auto file = zel::getEnvironmentDataFolder ("shortcuts.dat", {}, false);

    ASSERT_NO_FATAL_FAILURE (restartAsTester (
        [&]
        {
            juce::XmlElement saved ("KEYMAPPINGS");
            // With this attribute JUCE starts from the default keys and applies the entries as
            // changes: MAPPING adds a key, UNMAPPING takes one away. Without it, only the listed
            // keys would exist.
            saved.setAttribute ("basedOnDefaults", true);

            for (auto [tag, id, key] :
                 {std::tuple<const char*, juce::CommandID, juce::KeyPress>{"MAPPING", 125, convertKey},
                  {"MAPPING", 7023, exportKey},
                  {"UNMAPPING", 5303, copyTagsKey}})
            {
                auto* entry = saved.createNewChildElement (tag);
                // JUCE stores command ids in hexadecimal: 125 is written as 7d and 7023 as 1b6f.
                // Decimal digits would be read as a different command.
                entry->setAttribute ("commandId", juce::String::toHexString (id));
                entry->setAttribute ("key", key.getTextDescription());
            }

            ASSERT_TRUE (saved.writeTo (file));
        }));

    // The keys have been read by now; the file is removed so that a later start does not pick them
    // up.
    file.deleteFile();
    ASSERT_NE (browser->getLibraryPage(), nullptr);

    auto& mappings = *manager().getKeyMappings();
    EXPECT_TRUE (mappings.containsMapping (125, convertKey));
    EXPECT_TRUE (mappings.containsMapping (7023, exportKey));
    // The saved key is added to the default one and does not replace it: Ctrl+E and Ctrl+Alt+E
    // make the two keys counted below. For 5303 the sole key was taken away, so none is left.
    EXPECT_TRUE (mappings.containsMapping (7023, juce::KeyPress ('e', ctrl, 0)));
    EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (7023).size(), 2);
    EXPECT_TRUE (mappings.getKeyPressesAssignedToCommand (5303).isEmpty());

    // The key the loop editor's "Erase" gets after its registration is no saved change: it
    // stays, as without a saved file.
    EXPECT_TRUE (mappings.containsMapping (90116, juce::KeyPress (juce::KeyPress::deleteKey)));

    // What a key press reaches is the first target of the chain that has the command.
    const auto targetOf = [this] (juce::CommandID id)
    {
        Info info (id);
        // Asks the manager for the target at the moment of the call, so the answer depends on
        // which page is in front.
        return manager().getTargetForCommand (id, info);
    };

    auto* library = browser->getLibraryPage();
    auto* player = dynamic_cast<juce::ApplicationCommandTarget*> (&browser->getAuditionPlayer());
    ASSERT_NE (player, nullptr);
    // Must not be null: further down the same lookup is compared with the manager's answer, and
    // two nulls would count as equal.
    ASSERT_NE (player->getTargetForCommand (5703), nullptr) << "the player has \"Play/stop toggle\"";

    // The converter belongs to the library page, in single and double pane view alike. With the
    // launch page in front no target has it, hence the null.
    const struct
    {
        const char* page;
        bool doublePane;
        juce::ApplicationCommandTarget* converter;
    } cases[] = {
        {"UserLibraryBrowser", false, library},
        {"UserLibraryBrowser", true, library},
        {"Launch Page", false, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + (c.doublePane ? ", double pane" : ""));
        // The view is set before the page is shown, and both stay in force for the three lookups
        // that follow.
        library->setDoublePaneView (c.doublePane);
        ASSERT_NE (stack().showLayerNamed (c.page), nullptr);

        // On the launch page the key is still mapped to 125, yet there is no target to perform it,
        // so a press has no effect there.
        EXPECT_EQ (targetOf (125), c.converter);
        EXPECT_EQ (targetOf (7023), &browser->getCommands()) << "the browser's own commands come first";
        EXPECT_EQ (targetOf (5703), player->getTargetForCommand (5703)) << "the player stays reachable";
    }
}

TEST_F (BrowserCommandsTest, DefaultKeysReachTheirCommandsThroughTheKeyMappings)
{
    constexpr int ctrl = juce::ModifierKeys::commandModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    // Each row pairs a key with the one command it must trigger. Shifted brackets are listed as
    // the characters they produce, so '}' and '{' stand beside ']' and '[', which have commands of
    // their own.
    const struct
    {
        int keyCode;
        int modifiers;
        juce::CommandID command;
    } keys[] = {
        {'e', ctrl, 7023},         {'t', ctrl | shift, 5112}, {'w', ctrl, 5113},       {'}', ctrl | shift, 5110},
        {'{', ctrl | shift, 5111}, {'z', ctrl, 5301},         {'z', ctrl | shift, 5302}, {'[', ctrl, 5406},
        {']', ctrl, 5407},         {'p', ctrl, 5404},         {'r', ctrl | shift, 126}, {'c', ctrl | shift, 142},
        {'l', ctrl | shift, 7013}, {',', ctrl, 5101},         {'t', ctrl, 5312},       {'h', ctrl | shift, 7016},
        {juce::KeyPress::leftKey, ctrl | shift, 7017},        {'d', ctrl | shift, 5002}, {'c', alt, 7024},
        {'i', ctrl, 5004},         {'r', ctrl, 5402},
    };

    auto& mappings = *manager().getKeyMappings();

    for (auto& key : keys)
    {
        // The last argument is the typed character; JUCE treats zero as matching whichever one the
        // other key press has, so only key code and modifiers are compared.
        const juce::KeyPress press (key.keyCode, juce::ModifierKeys (key.modifiers), 0);
        SCOPED_TRACE (press.getTextDescription());
        EXPECT_TRUE (mappings.containsMapping (key.command, press));
        // Exactly one key each, so an additional default key for a listed command fails here too.
        EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (key.command).size(), 1);
    }

    // Ctrl+R and Shift+Ctrl+R are two commands.
    EXPECT_EQ (mappings.findCommandForKeyPress (juce::KeyPress ('r', ctrl, 0)), 5402);
    EXPECT_EQ (mappings.findCommandForKeyPress (juce::KeyPress ('r', ctrl | shift, 0)), 126);

    // Commands without a key in the table have none.
    for (auto id : {143, 113, 7011, 5305})
        EXPECT_TRUE (mappings.getKeyPressesAssignedToCommand (id).isEmpty()) << id;
}

TEST_F (BrowserCommandsTest, UndoAndRedoAreActiveOnlyWhenThereIsSomethingToUndoOrRedo)
{
    // Counts up when performed and down when undone, so the number tells which of the two ran
    // last. The comma expressions change the value and then return true, which tells the undo
    // manager that the step succeeded.
    struct Step : juce::UndoableAction
    {
        explicit Step (int& v) : value (v) {}
        bool perform() override { return ++value, true; }
        bool undo() override { return --value, true; }
        int& value;
    };

    auto& undo = content->getUndoManager();
    // Starting the application may have left steps behind; with an empty history both commands
    // must be inactive.
    undo.clearUndoHistory();
    EXPECT_FALSE (isActive (5301));
    EXPECT_FALSE (isActive (5302));

    int value = 0;
    undo.beginNewTransaction();
    // The undo manager takes ownership of the step and performs it at once, so value is now 1.
    undo.perform (new Step (value));
    // The state of the command may follow the undo manager's change message, which arrives later,
    // so the test waits for it instead of checking at once.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isActive (5301); }));
    EXPECT_FALSE (isActive (5302));

    ASSERT_TRUE (manager().invokeDirectly (5301, false));
    EXPECT_EQ (value, 0);
    // Undoing the only step swaps the two commands: there is nothing left to undo and one step to
    // redo. Redo then brings value from 0 back to 1.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return isActive (5302) && !isActive (5301); }));

    ASSERT_TRUE (manager().invokeDirectly (5302, false));
    EXPECT_EQ (value, 1);
}

TEST_F (BrowserCommandsTest, OptionTogglesFollowTheirOptionBothWays)
{
    auto& options = content->getAppOptions();

    for (auto [id, key] : {std::pair<juce::CommandID, juce::Identifier>{5120, SettingsKeys::show_only_audio_files},
                           {5121, SettingsKeys::sonivault_always_on_top},
                           {5122, SettingsKeys::sonivault_snaps_to_screen_edges},
                           {5123, SettingsKeys::show_hidden_items_in_library}})
    {
        SCOPED_TRACE (id);
        // Works from whatever value the option has and makes no assumption about its default; each
        // check compares with this value or its opposite.
        const auto before = (bool)options.getValue (key);
        EXPECT_EQ (isTicked (id), before);

        ASSERT_TRUE (manager().invokeDirectly (id, false));
        // The option and the tick are checked separately, since the command must change the stored
        // value and not just its own display.
        EXPECT_EQ ((bool)options.getValue (key), !before);
        EXPECT_EQ (isTicked (id), !before);

        // Changed elsewhere (the preferences), without the command.
        options.setValue (key, before);
        // The option is set back without the command, so the tick has to follow the option. This
        // also restores the original value for whatever comes next.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return isTicked (id) == before; }));

        // Another option leaves the tick alone.
        options.setValue (SettingsKeys::show_first_steps, !(bool)options.getValue (SettingsKeys::show_first_steps));
        // That nothing happens cannot be waited for, so the loop runs its full time before the
        // tick is checked again.
        svtest::pumpMessagesUntil ([] { return false; }, 50);
        EXPECT_EQ (isTicked (id), before);
    }
}

TEST_F (BrowserCommandsTest, EnableAuditionTickFollowsThePlayer)
{
    showLaunchPage();
    auto& player = browser->getAuditionPlayer();
    // The tick stands for the player being visible, so the test needs a page in front that shows
    // it.
    ASSERT_TRUE (player.isVisible());
    EXPECT_TRUE (isTicked (5404));

    // The same command switches both ways: the first call hides the player, the second shows it
    // again, and the tick must agree each time.
    ASSERT_TRUE (manager().invokeDirectly (5404, false));
    EXPECT_FALSE (player.isVisible());
    EXPECT_FALSE (isTicked (5404));

    ASSERT_TRUE (manager().invokeDirectly (5404, false));
    EXPECT_TRUE (player.isVisible());
    EXPECT_TRUE (isTicked (5404));
}

TEST_F (BrowserCommandsTest, NextAndPreviousTabStopOrWrapAtTheEdgesAndCloseSparesUnclosablePages)
{
    auto* closable = new ClosablePage ("closable");
    ASSERT_TRUE (stack().addLayer (closable, false));
    const auto count = stack().getNumLayers();
    // With only two pages, next and previous from the last page would both lead to index 0. With
    // three they differ: next from 2 gives 0, previous gives 1.
    ASSERT_GE (count, 3);

    // The two ends behave differently: previous stops at the first page, while next goes round
    // from the last page to the first.
    const struct
    {
        int from;
        juce::CommandID command;
        int expected;
    } moves[] = {
        {0, 5111, 0},                 // previous on the first keeps the first
        {0, 5110, 1},                 // next
        {1, 5111, 0},                 // previous
        {count - 1, 5110, 0},         // next on the last shows the first
        {count - 1, 5111, count - 2}, // previous from the last
    };

    for (auto& move : moves)
    {
        SCOPED_TRACE (juce::String (move.command) + " from " + juce::String (move.from));
        // Each move sets its own starting page, so no row depends on where the one before it
        // ended.
        stack().showLayerAt (move.from);
        ASSERT_EQ (stack().getCurrentIndex(), move.from);
        ASSERT_TRUE (manager().invokeDirectly (move.command, false));
        EXPECT_EQ (stack().getCurrentIndex(), move.expected);
    }

    // The launch page (and any page that says so) stays; a closable page goes.
    stack().showLayerAt (0);
    ASSERT_FALSE (stack().getCurrentLayer()->canBeClosed());
    ASSERT_TRUE (manager().invokeDirectly (5113, false));
    EXPECT_EQ (stack().getNumLayers(), count);

    // The page and the command stay the same and only the page's answer changes, so the two calls
    // show that canBeClosed decides.
    closable->closable = false;
    stack().showLayer (closable);
    ASSERT_TRUE (manager().invokeDirectly (5113, false));
    EXPECT_EQ (stack().getNumLayers(), count);
    EXPECT_EQ (stack().getCurrentLayer(), closable);

    closable->closable = true;
    ASSERT_TRUE (manager().invokeDirectly (5113, false));
    EXPECT_EQ (stack().getNumLayers(), count - 1);
    // The page may already be destroyed here; isOpen only compares the pointer.
    EXPECT_FALSE (isOpen (closable));
}

TEST_F (BrowserCommandsTest, HomeAndBackKeysBringTheHomePageAndThePagesBeforeToTheFront)
{
    // The start's last step brings the launch page forward; nothing of the start may come later.
    waitForStartUpsLastStep();
    showLaunchPage();
    // The order in which pages come forward matters: launch page, library, then the search tab.
    // The steps below go back through exactly this sequence.
    ASSERT_NE (stack().showLayerNamed ("UserLibraryBrowser"), nullptr);
    ASSERT_TRUE (manager().invokeDirectly (5112, false)); // a new search tab, current
    svtest::deliverPendingMessages();
    auto* searchTab = stack().getCurrentLayer();
    ASSERT_TRUE (searchTab->getTitle().startsWith ("Search")) << searchTab->getTitle();

    constexpr int ctrlShift = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
    const juce::KeyPress back (juce::KeyPress::leftKey, ctrlShift, 0), home ('h', ctrlShift, 0);
    auto& mappings = *manager().getKeyMappings();

    // A layer may have no component, in which case the name is empty and matches none of the
    // expected pages.
    const auto nameOfCurrent = [this]
    {
        auto* component = stack().getCurrentLayer()->getComponent();
        return component != nullptr ? component->getName() : juce::String();
    };

    // Each step continues from the page the one before it left in front. Going back twice leads
    // from the search tab over the library to the launch page; after "home", going back returns to
    // the launch page, the one that was in front before.
    const struct
    {
        const char* what;
        juce::KeyPress key;
        juce::String shown; // the current page's component name; empty: the search tab
    } steps[] = {
        {"back from the search tab", back, "UserLibraryBrowser"},
        {"back again", back, "Launch Page"},
        {"home", home, "Home Page"},
        {"back from home", back, "Launch Page"},
        {"home again", home, "Home Page"},
        {"home while home is in front", home, "Home Page"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        // As the window hands on a key that the page in front did not use.
        ASSERT_TRUE (mappings.keyPressed (step.key, stack().getCurrentLayer()->getComponent()));
        svtest::deliverPendingMessages();

        EXPECT_EQ (nameOfCurrent(), step.shown);
        auto* shown = stack().getCurrentLayer()->getComponent();
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isVisible());
        // The page must fill the whole stack, not just be marked visible.
        EXPECT_EQ (shown->getBounds(), stack().getLocalBounds());

        // No other page may stay visible behind the one shown, where the comparison of names would
        // not notice it.
        for (int i = 0; i < stack().getNumLayers(); ++i)
        {
            if (auto* other = stack().getLayer (i)->getComponent(); other != nullptr && other != shown)
            {
                EXPECT_FALSE (other->isVisible()) << other->getName();
            }
        }
    }

    // The picture of the browser with the home page in front, for a person to look at.
    const auto picture = content->createComponentSnapshot (content->getLocalBounds());
    const auto file = svtest::getTestOutputFolder().getChildFile ("browser_home_key.png");
    file.getParentDirectory().createDirectory();
    // JUCE's file output stream appends to an existing file, so a picture from an earlier run
    // would stay at the front of the new one.
    file.deleteFile();
    {
        // The inner block closes the stream, and with it writes out the last bytes, before the
        // test goes on.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Back once more reaches the launch page; then every page left has been gone back to, so the
    // launch page stays. The search tab is still open behind them all.
    ASSERT_TRUE (mappings.keyPressed (back, stack().getCurrentLayer()->getComponent()));
    svtest::deliverPendingMessages();
    EXPECT_EQ (nameOfCurrent(), "Launch Page");
    // With no page left to return to, the key is still accepted by the mappings, but the page in
    // front does not change.
    ASSERT_TRUE (mappings.keyPressed (back, stack().getCurrentLayer()->getComponent()));
    svtest::deliverPendingMessages();
    EXPECT_EQ (nameOfCurrent(), "Launch Page");
    EXPECT_TRUE (isOpen (searchTab));

    // Each press is logged, even one that changes nothing: three times home in the table, and
    // three times back there plus the two above, which makes five.
    EXPECT_EQ (logLinesWith ("commandManager;; value=go_to_home").size(), 3);
    EXPECT_EQ (logLinesWith ("commandManager;; value=go_back").size(), 5);
}

TEST_F (BrowserCommandsTest, ShowUserLibraryFolderStartsTheFileBrowserWithAnArgumentList)
{
    std::vector<juce::StringArray> launched;
    ItemFileCommands::setFileBrowserLauncherForTests (
        [&launched] (const juce::StringArray& arguments)
        {
            // The arguments are recorded and success is reported, without a program being started.
            launched.push_back (arguments);
            return true;
        });

    ASSERT_TRUE (manager().invokeDirectly (7011, false));
    ASSERT_EQ (launched.size(), 1u);
    // Program and path are separate elements, so a folder name containing spaces remains a single
    // argument.
    EXPECT_EQ (launched[0], juce::StringArray (juce::String ("xdg-open"), zel::getUserAppDataFolder().getFullPathName()));
}

TEST_F (BrowserCommandsTest, SingleItemCommandsActOnExactlyOneSelectedItem)
{
    svtest::TempFolder files;
    const auto first = addItemWithFile (files.get().getChildFile ("kick.wav"));
    const auto second = addItemWithFile (files.get().getChildFile ("snare.wav"));

    std::vector<juce::Uuid> shown;
    // Records what the command asks for over the message bus, so the check does not depend on how
    // the library page responds.
    SimpleHandler<SampleBrowser::ShowItemInLibrary> showHandler (content->getMessageBus(),
                                                                 [&] (const juce::Uuid& uuid) { shown.push_back (uuid); });

    SelectionProviderForCommands selection;

    // One, two and no selected items. With two, the commands must do nothing at all and not fall
    // back on the first item, so the clipboard keeps "untouched".
    const struct
    {
        std::vector<CloudItem> selected;
        juce::String clipboardAfterUuid, clipboardAfterName;
        std::vector<juce::Uuid> shownInLibrary;
    } cases[] = {
        {{first}, first.getUuid().toDashedString(), "kick.wav", {first.getUuid()}},
        {{first, second}, "untouched", "untouched", {}},
        {{}, "untouched", "untouched", {}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.selected.size());
        // Showing the item in the library makes the library page the provider: back to ours.
        selection.items = c.selected;
        stack().getSelectionManager().setSelectionProvider (&selection);
        shown.clear();

        // The marker is written before each copy command, so text left by the previous command
        // cannot pass for the result of the next.
        juce::SystemClipboard::copyTextToClipboard ("untouched");
        ASSERT_TRUE (manager().invokeDirectly (7003, false));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.clipboardAfterUuid);

        juce::SystemClipboard::copyTextToClipboard ("untouched");
        ASSERT_TRUE (manager().invokeDirectly (7004, false));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.clipboardAfterName);

        ASSERT_TRUE (manager().invokeDirectly (7001, false));
        // Runs for the full time in each case: a request has time to arrive, and in the cases
        // expecting none, an unwanted one has time to show up.
        svtest::pumpMessagesUntil ([] { return false; }, 50);
        EXPECT_EQ (shown, c.shownInLibrary);
    }

    // The provider is a local object and the manager holds its address, so it is taken out before
    // the object goes out of scope.
    stack().getSelectionManager().setSelectionProvider (nullptr);
}

TEST_F (BrowserCommandsTest, HelpCommandsOpenTheInstallationsPagesOrTheBuiltInOnes)
{
    juce::StringArray opened;
    // Catches each address in place of a browser being opened, and returns true as a successful
    // launch would.
    SvURL::setBrowserLauncherForTests (
        [&opened] (const juce::String& text)
        {
            opened.add (text);
            return true;
        });

    auto& options = content->getAppOptions();
    const struct
    {
        juce::CommandID command;
        HelpPageCommands::HelpPage page;
        juce::Identifier setting;
        const char* builtInPath;
        const char* logged;
    } pages[] = {
        {113, HelpPageCommands::HelpPage::help, SettingsKeys::help_page_url,
         "/support/solutions/articles/48000959836-sonivault-faqs", "help"},
        {139, HelpPageCommands::HelpPage::tutorials, SettingsKeys::tutorials_page_url, "/cloud/tutorials", "tutorials"},
        {129, HelpPageCommands::HelpPage::forum, SettingsKeys::forum_page_url, "/sonivault-forum",
         "commandManager;; value=visit forum"},
        {131, HelpPageCommands::HelpPage::supportRequest, SettingsKeys::support_request_url, "/hc/en-us/requests/new",
         "commandManager;; value=read manual"},
    };

    for (auto& page : pages)
    {
        SCOPED_TRACE (page.setting.toString());
        // An empty setting selects the built-in address. Its host is left open here: only the
        // https start and the path at the end are fixed, and the command must then open exactly
        // this address.
        options.setValue (page.setting, juce::String());
        const auto builtIn = HelpPageCommands::getHelpPageAddress (options, page.page);
        EXPECT_TRUE (builtIn.startsWith ("https://")) << builtIn;
        EXPECT_TRUE (builtIn.endsWith (page.builtInPath)) << builtIn;

        opened.clear();
        ASSERT_TRUE (manager().invokeDirectly (page.command, false));
        EXPECT_EQ (opened, juce::StringArray (builtIn));

        // The installation's own address wins.
        const juce::String own ("https://help.example.org/" + page.setting.toString());
        // The command reads the setting when it is invoked, so the new address takes effect within
        // the same session.
        options.setValue (page.setting, own);
        opened.clear();
        ASSERT_TRUE (manager().invokeDirectly (page.command, false));
        EXPECT_EQ (opened, juce::StringArray (own));
        options.setValue (page.setting, juce::String());

        // Two lines, one for each invocation above: the first with the built-in address, the
        // second with the installation's own.
        EXPECT_EQ (logLinesWith (page.logged).size(), 2);
    }

    // The feedback form learns the build and the system.
    opened.clear();
    options.setValue (SettingsKeys::feedback_form_url, "https://forms.example.org/feedback");
    ASSERT_TRUE (manager().invokeDirectly (7027, false));
    // Reset as soon as the command has run, before the assertion below can end the test early.
    options.setValue (SettingsKeys::feedback_form_url, juce::String());
    ASSERT_EQ (opened.size(), 1);
    const SvURL form (opened[0]);
    EXPECT_TRUE (opened[0].startsWith ("https://forms.example.org/feedback?")) << opened[0];
    // Names and values are parallel lists, so the index of a name in the first gives its value in
    // the second.
    const auto parameter = [&form] (const char* name)
    { return form.getParameterValues()[form.getParameterNames().indexOf (name)]; };
    EXPECT_EQ (parameter ("source"), "desktop");
    EXPECT_EQ (parameter ("os"), "linux");
    EXPECT_TRUE (parameter ("appversion").isNotEmpty());
    EXPECT_TRUE (parameter ("osversion").isNotEmpty());

    // The launcher holds a reference to the local list opened, and TearDown resets only the file
    // browser's launcher, so this one is removed here.
    SvURL::setBrowserLauncherForTests (nullptr);
}

} // namespace samplebrowsertest
