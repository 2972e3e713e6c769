/*
 * Checks the command registry and the command catalogue it is filled from against a real
 * juce::ApplicationCommandManager. The catalogue tests compare hand-written tables with what
 * addOwnerCommands registers and getOwnerCommands lists, giving each owner a fresh manager and
 * registry. The behaviour tests share a fixture whose manager reports its broadcasts to a counter,
 * and build small registries in the test body. Commands travel from the manager to its first
 * target and on along the chain of targets, so a test sets the first target before invoking. Two
 * sets of facts are kept apart throughout: what a registry answers now, and what the manager
 * stored when a command was first registered.
 */
#include <common/sv_test_support.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Info = juce::ApplicationCommandInfo;

/** Counts the manager's "commands changed" broadcasts, which it sends asynchronously. */
struct ChangeCounter : public juce::ApplicationCommandManagerListener
{
    // The listener interface declares this pure virtual, so it needs a body even though
    // invocations are not counted.
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    // The manager merges triggers that arrive before the message loop runs, so several changes in
    // a row can add just one here. Tests that need a count per action must drain the messages
    // after each action.
    void applicationCommandListChanged() override { ++changes; }

    // Written from the message loop and set back to zero by takeChanges, so it holds the
    // broadcasts delivered since the last reading.
    int changes = 0;
};

/** A drawable that tells a shared counter how many of its kind are alive. */
struct CountedDrawable : public juce::DrawableRectangle
{
    // The count goes up on construction and down on destruction, so the counter tells whether a
    // registry has kept or freed an icon after ownership was moved into it.
    explicit CountedDrawable (int& liveCounter) : live (liveCounter) { ++live; }
    ~CountedDrawable() override { --live; }

    // Held by reference: the counter must outlive the drawable, which is why tests declare it
    // before the registry that will own the icon.
    int& live;
};

// Starts from an empty array on each call, so the result holds this registry's identifiers alone,
// in the order the registry gives them.
juce::Array<juce::CommandID> getAllCommandsOf (ApplicationCommands& registry)
{
    juce::Array<juce::CommandID> ids;
    registry.getAllCommands (ids);
    return ids;
}

// Begins with identifier 0 and lets the registry overwrite it. A registry leaves the info alone
// for a command it does not have, so a returned commandID of 0 means "unknown here", as the
// removal test relies on.
Info getInfoOf (ApplicationCommands& registry, juce::CommandID commandID)
{
    Info info (0);
    registry.getCommandInfo (commandID, info);
    return info;
}

// Used to call perform on a registry directly. That skips the manager's search for a target and
// its check of the disabled flag, so the registry's own handling is what gets tested.
juce::ApplicationCommandTarget::InvocationInfo invocationOf (juce::CommandID commandID)
{
    return juce::ApplicationCommandTarget::InvocationInfo (commandID);
}

// Gives each test a new manager with a counting listener attached. Registries are locals of the
// test body, so they are destroyed before this fixture is, and the destructor must not reach for
// them.
class ApplicationCommandsTest : public ::testing::Test
{
protected:
    // Listening starts before the test body runs, so registrations made there are counted as well.
    // A test that cares about later changes calls takeChanges once to discard them.
    ApplicationCommandsTest() { manager.addListener (&counter); }

    ~ApplicationCommandsTest() override
    {
        // The target set by a test may already be gone here, so the manager is made to forget it
        // before anything else is done with it. The listener is removed next, because counter is
        // declared after manager and is destroyed first.
        manager.setFirstCommandTarget (nullptr);
        manager.removeListener (&counter);
    }

    /** The manager's broadcasts caused by what ran since the last call. */
    int takeChanges()
    {
        // Broadcasts wait in the message queue. Read without this step, the counter would miss
        // them and they would be charged to the next call instead.
        svtest::deliverPendingMessages();
        // Returns the count and clears it in one step, so consecutive calls never report the same
        // broadcast twice.
        return std::exchange (counter.changes, 0);
    }

    juce::ApplicationCommandManager manager;
    ChangeCounter counter;
};
} // namespace

//==============================================================================
// Golden tables: the identifiers, names, default keys, icons and categories below are what users
// see, in menus and the key-mapping editor, and what the published command catalogue fixes. They
// are written from that catalogue, not from the source: change them only when it changes.

TEST (CommandCatalogue, CommandIdsNamesKeysIconsAndCategoriesAsPublished)
{
    // One row per pair of owner and identifier. The identifier alone is no key: 7014 has two rows,
    // one for searchResultsView and one for libraryTree, with different categories.
    struct Expected
    {
        CommandOwner owner;
        juce::CommandID commandID;
        const char* shortName;
        const char* key;       // JUCE key description; nullptr: no default key
        juce::juce_wchar icon; // 0: no icon
        const char* category;
        const char* description; // nullptr: the short name
    };

    using Owner = CommandOwner;

    // Row order carries no meaning, since the test filters by owner and compares sets. A command
    // added to the catalogue without a row here fails the set comparison for its owner, and so
    // does a row whose command is missing.
    const Expected table[] = {
        {Owner::auditionPlayer, 140, "Debug - Reload Audio", "shift + alt + r", 0xf04d, "PLAYER", nullptr},
        {Owner::auditionPlayer, 5702, "Play", "shift + spacebar", 0xf04b, "PLAYER", nullptr},
        {Owner::auditionPlayer, 5703, "Play/stop toggle", "spacebar", 0xf04b, "PLAYER", nullptr},
        {Owner::auditionPlayer, 5705, "Stop", ".", 0xf04d, "PLAYER", nullptr},
        {Owner::auditionPlayer, 5706, "Loop", "alt + l", 0xf363, "PLAYER", nullptr},
        {Owner::auditionPlayer, 5707, "Solo", "alt + s", 0xf42a, "PLAYER", nullptr},
        {Owner::loopEditor, 90125, "New Session", "ctrl + n", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90126, "Save", "ctrl + s", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90127, "Save session...", "ctrl + shift + s", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90128, "Open session...", "ctrl + shift + o", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90110, "Save pattern...", "ctrl + s", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90102, "Drag tool", "alt + 1", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90101, "Split tool", "alt + 2", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90103, "Slip tool", "alt + 3", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90104, "Mute tool", "alt + 4", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90106, "Reverse tool", "alt + 5", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90107, "Pitch tool", "alt + 6", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90108, "Pencil tool", "alt + 7", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90130, "Reveal", "ctrl + l", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90109, "Duplicate region", "ctrl + d", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 5307, "Cut", "ctrl + x", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 5308, "Copy", "ctrl + c", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 5309, "Paste", "ctrl + v", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90116, "Erase", "backspace", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90117, "Split", "s", 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90111, "Reset to auto", "alt + r", 0, "EDITOR",
         "Reset the pattern so it plays the full loop"},
        {Owner::searchResultsView, 7014, "Select next item", "cursor down", 0, "SEARCH RESULTS", nullptr},
        {Owner::libraryTree, 7014, "Select next item", "cursor down", 0, "SONIVAULT", nullptr},
        {Owner::searchResultsView, 7015, "Select previous item", "cursor up", 0, "SEARCH RESULTS", nullptr},
        {Owner::libraryTree, 7015, "Select previous item", "cursor up", 0, "SONIVAULT", nullptr},
        {Owner::libraryBrowser, 5303, "Copy tags", "ctrl + shift + c", 0xf0c5, "SONIVAULT", nullptr},
        {Owner::libraryBrowser, 5304, "Paste tags", "ctrl + shift + v", 0xf0ea, "SONIVAULT", nullptr},
        {Owner::userLibraryBrowser, 125, "Convert mxgrp to svdk", nullptr, 0xf0ad, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7023, "Export to chosen location", "ctrl + e", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5112, "New search tab", "ctrl + shift + t", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5113, "Close tab", "ctrl + w", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5110, "Next tab", "ctrl + shift + }", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5111, "Previous tab", "ctrl + shift + {", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5301, "Undo", "ctrl + z", 0xf0e2, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5302, "Redo", "ctrl + shift + z", 0xf01e, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5406, "Previous Track", "ctrl + [", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5407, "Next Track", "ctrl + ]", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5404, "Enable audition", "ctrl + p", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 126, "Show complete product list", "ctrl + shift + r", 0, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 142, "Show complete collection list", "ctrl + shift + c", 0, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 7013, "User library", "ctrl + shift + l", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5101, "Preferences", "ctrl + ,", 0xf013, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5312, "Edit tags...", "ctrl + t", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7016, "Return to home page", "ctrl + shift + h", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7017, "Go back one page", "ctrl + shift + cursor left", 0, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 5002, "Download in background", "ctrl + shift + d", 0xf019, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 7024, "Add items to last collection", "alt + c", 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5004, "Download and Install", "ctrl + i", 0xf16b, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5402, "Randomize search results", "ctrl + r", 0, "SEARCH RESULTS", nullptr},
        {Owner::sampleBrowser, 5203, "Add samples...", nullptr, 0xf067, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 116, "Debug ui", nullptr, 0xf013, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5207, "Pin to top", nullptr, 0xf276, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5503, "Clear instrument tags", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5506, "Set to one-shot", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5507, "Clear bpm, loop and one-shot tags", nullptr, 0xf042, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 5508, "Detect key", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5509, "Detect key (ignoring filename)", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5510, "Clear key tags", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5511, "Auto detect bpm", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5512, "Auto detect bpm: 60 to 100", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5513, "Auto detect bpm: 80 to 140", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5514, "Auto detect bpm: 130 to 200", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5515, "Re-analyse features", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5516, "Get suggested tags using AI", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5517, "Detect instrument", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5518, "Re-analyse failed", nullptr, 0xf042, "SONIVAULT", nullptr},
        {Owner::mainContent, 101, "Logout", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::mainContent, 112, "Edit colour scheme", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::mainContent, 132, "Check for updates", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::mainContent, 133, "Window size: 1366x768", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::mainContent, 134, "Window size: 1920x1200", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 102, "Refresh download status", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 103, "Resync", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 106, "Run diagnostics", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 107, "Find duplicates", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 108, "Deep clean local database (Vacuum and truncate WAL)", nullptr, 0,
         "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 109, "Checkpoint local database WAL", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 111, "Clear caches", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 113, "Help", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 115, "Buy more points", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 117, "Remove from library", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 118, "Add to Cloud Storage...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 119, "Quick add to cloud storage", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 120, "Add folder...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 121, "Move to...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 122, "Move (last folder)", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 123, "Rename...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 124, "Remove from storage", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 127, "Coming soon", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 129, "Visit forum", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 131, "Get support", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 135, "Copy authentication token", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 136, "Force product database refresh", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 137, "Hide Item", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 138, "Show Item", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 139, "Tutorials", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 143, "About Sonivault", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5003, "Cancel pending downloads", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5005, "Open", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5006, "Buy...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5102, "Account", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5109, "Show favourites", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5115, "Quit SV", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5116, "Search for harmonic matches", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5117, "Search for similar sounds", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5118, "Search for rhythmic matches", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5204, "Rename in library", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5205, "Re-index", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5206, "Delete downloaded file(s)", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5305, "Show in Explorer", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5403, "Show detailed results", nullptr, 0, "SEARCH RESULTS", nullptr},
        {Owner::sampleBrowser, 5405, "Show product results", nullptr, 0, "SEARCH RESULTS", nullptr},
        {Owner::sampleBrowser, 5501, "Bulk tagger...", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5502, "Set instrument tags using filename", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7001, "Show in my library", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7002, "Show pack", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7003, "Copy UUID to clipboard", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7004, "Copy name to clipboard", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7005, "Copy Fingerprint / SHA to clipboard", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7006, "Export file list", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7007, "Export list with instrument tags", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7008, "Export lists by instrument", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7009, "Trigger CloudItemNotifier Change for Record", nullptr, 0, "SONIVAULT",
         nullptr},
        {Owner::sampleBrowser, 7010, "Trigger CloudItemNotifier Change for Child Structure", nullptr, 0,
         "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7011, "Show user library folder", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7025, "Add items to new collection", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7026, "Resync Collections", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 7027, "Send us some feedback", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5120, "Prefer WAV files", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5121, "Always on top", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5122, "Snap to screen edges", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::sampleBrowser, 5123, "Show hidden items", nullptr, 0, "SONIVAULT", nullptr},
        {Owner::loopEditor, 5313, "Reset automation", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 5314, "Reset sequence", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90112, "Clear track", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90113, "Next pattern", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90114, "Previous pattern", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90115, "Random pattern", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90120, "Zoom in", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90121, "Zoom out", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90122, "Zoom all", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90123, "Zoom waveform", nullptr, 0, "EDITOR", nullptr},
        {Owner::loopEditor, 90124, "Show debugger", nullptr, 0, "EDITOR", nullptr},
    };

    // Includes owners without a row in the table, such as launchPage and homePage. For those the
    // expected set stays empty, so the test requires that they register nothing.
    const CommandOwner owners[] = {
        CommandOwner::mainContent,       CommandOwner::sampleBrowser,      CommandOwner::libraryTree,
        CommandOwner::libraryBrowser,    CommandOwner::userLibraryBrowser, CommandOwner::launchPage,
        CommandOwner::homePage,          CommandOwner::auditionPlayer,     CommandOwner::loopEditor,
        CommandOwner::searchResultsView, CommandOwner::productSearchGrid,  CommandOwner::collectionSearchGrid,
    };

    for (auto owner : owners)
    {
        // The owner is an enumerator without a printable name, so a failure message shows its
        // number.
        SCOPED_TRACE ("owner " + std::to_string ((int)owner));

        // A manager of its own per owner: the manager keeps the first registration of an
        // identifier, and two owners share 7014 and 7015 under different categories.
        juce::ApplicationCommandManager manager;
        // Declared after the manager it registers with, so it is destroyed first and its reference
        // to the manager stays valid for its whole life.
        ApplicationCommands registry (manager, getDefaultCategory (owner));

        // Records which code point each drawable was requested for. The registry owns the
        // drawables; the pointers here serve just as identities to look up, which works because
        // the registry outlives the checks.
        std::map<juce::Drawable*, juce::juce_wchar> iconGlyphs;
        // The empty callback map leaves each command without an action, which is what the disabled
        // flag checked below depends on. The icon factory stands in for real glyph drawing and
        // notes the code point it is asked for.
        addOwnerCommands (registry, owner, {},
                          [&] (juce::juce_wchar codePoint)
                          {
                              auto icon = std::make_unique<juce::DrawableRectangle>();
                              // The address has to be noted before the return, because ownership
                              // then passes to the caller.
                              iconGlyphs[icon.get()] = codePoint;
                              return icon;
                          });

        // Filled from the matching rows while they are checked, then compared with what was really
        // registered, so the loop covers missing commands and the comparison after it covers
        // surplus ones.
        std::set<juce::CommandID> expectedIDs;

        for (auto& expected : table)
        {
            if (expected.owner != owner)
                continue;

            SCOPED_TRACE (expected.shortName);
            expectedIDs.insert (expected.commandID);

            // Asks the registry, while the check through getCommandForID further down asks the
            // manager. Both must agree, since menus and the key-mapping editor read from the
            // manager and invocation goes to the registry.
            const auto info = getInfoOf (registry, expected.commandID);
            EXPECT_EQ (info.commandID, expected.commandID);
            EXPECT_EQ (info.shortName, juce::String (expected.shortName));
            EXPECT_EQ (info.categoryName, juce::String (expected.category));
            // A null description in the table means the registry must have filled in the short
            // name. Identifier 90111 is the row with a text of its own, so it proves that a given
            // description is not replaced.
            EXPECT_EQ (info.description, juce::String (expected.description != nullptr ? expected.description
                                                                                       : expected.shortName));
            // Without a callback every command waits, disabled, for its owner's action.
            EXPECT_EQ (info.flags, Info::isDisabled);

            if (expected.key != nullptr)
            {
                // Parses the readable form, so "ctrl + shift + s" becomes a key code with two
                // modifiers and is compared as a key press rather than as text.
                const auto key = juce::KeyPress::createFromDescription (expected.key);
                // Stops the test when there is no key, as the next line reads element 0.
                ASSERT_EQ (info.defaultKeypresses.size(), 1);
                EXPECT_EQ (info.defaultKeypresses[0], key) << info.defaultKeypresses[0].getTextDescription();
                // Two commands may hold the same key: "ctrl + s" must be mapped to 90126 and to
                // 90110 alike. That is why this asks about one given command instead of looking up
                // which command the key finds.
                EXPECT_TRUE (manager.getKeyMappings()->containsMapping (expected.commandID, key));
            }
            else
            {
                EXPECT_TRUE (info.defaultKeypresses.isEmpty());
            }

            auto* icon = registry.getCommandIcon (expected.commandID);

            if (expected.icon != 0)
            {
                ASSERT_NE (icon, nullptr);
                // The subscript would insert 0 for a drawable the factory never made. As
                // expected.icon is not 0 in this branch, such a drawable fails here, and the extra
                // entry also upsets the count of icons below.
                EXPECT_EQ (iconGlyphs[icon], expected.icon);
            }
            else
            {
                EXPECT_EQ (icon, nullptr);
            }

            auto* registered = manager.getCommandForID (expected.commandID);
            // Must stop the test on null because the following lines dereference the pointer.
            ASSERT_NE (registered, nullptr);
            EXPECT_EQ (registered->shortName, info.shortName);
            EXPECT_EQ (registered->categoryName, info.categoryName);
        }

        const auto ids = getAllCommandsOf (registry);
        // The rows above prove that each expected command exists. This equality proves the
        // reverse, that the owner registered nothing beyond its rows.
        EXPECT_EQ (std::set<juce::CommandID> (ids.begin(), ids.end()), expectedIDs);
        // Catches a command that reached the registry but not the manager, or one the manager
        // holds that no row accounts for.
        EXPECT_EQ (manager.getNumCommands(), (int)expectedIDs.size());
        const auto expectedIcons = std::count_if (std::begin (table), std::end (table),
                                                  [&] (auto& e) { return e.owner == owner && e.icon != 0; });
        // The factory must run once per row with an icon and not at all for the others. An owner
        // whose rows all have icon 0, such as mainContent, must leave the map empty.
        EXPECT_EQ (iconGlyphs.size(), (size_t)expectedIcons);
    }
}

TEST (CommandCatalogue, CategoriesAndSidebarCommandsAsPublished)
{
    // Covers owners that add no commands too, since their category is still used as the default
    // for a registry created for them.
    const std::pair<CommandOwner, const char*> categories[] = {
        {CommandOwner::mainContent, "SONIVAULT"},
        {CommandOwner::sampleBrowser, "SONIVAULT"},
        {CommandOwner::libraryTree, "SONIVAULT"},
        {CommandOwner::libraryBrowser, "SONIVAULT"},
        {CommandOwner::userLibraryBrowser, "SONIVAULT"},
        {CommandOwner::launchPage, "SONIVAULT"},
        {CommandOwner::homePage, "SONIVAULT"},
        {CommandOwner::auditionPlayer, "PLAYER"},
        {CommandOwner::loopEditor, "EDITOR"},
        {CommandOwner::searchResultsView, "SEARCH RESULTS"},
        {CommandOwner::productSearchGrid, "PRODUCT SEARCH"},
        {CommandOwner::collectionSearchGrid, "COLLECTION SEARCH"},
    };

    for (auto& [owner, category] : categories)
    {
        SCOPED_TRACE (category);
        EXPECT_EQ (getDefaultCategory (owner), juce::String (category));
    }

    EXPECT_EQ (getSidebarsCategory(), juce::String ("SIDEBARS"));
    // The name is built around the sidebar's title, which goes in unchanged: "Collections" gives
    // "Show Collections sidebar".
    EXPECT_EQ (getSidebarCommandName ("Collections"), juce::String ("Show Collections sidebar"));

    // Arrays compare element by element, so the order is part of the expectation and not just the
    // membership. None of these identifiers has a row in the catalogue table, so addOwnerCommands
    // must not add them for any owner.
    const std::array<juce::CommandID, 8> sidebarIDs{5104, 5106, 5108, 5114, 7019, 7020, 7021, 7022};
    EXPECT_EQ (getSidebarCommandIDs(), sidebarIDs);
}

//==============================================================================
// Invariants of the whole catalogue, which hold for any command added later.

namespace
{
// Kept by hand: a new enumerator that is not added here is silently skipped by the tests that loop
// over this list.
const CommandOwner allOwners[] = {
    CommandOwner::mainContent,       CommandOwner::sampleBrowser,      CommandOwner::libraryTree,
    CommandOwner::libraryBrowser,    CommandOwner::userLibraryBrowser, CommandOwner::launchPage,
    CommandOwner::homePage,          CommandOwner::auditionPlayer,     CommandOwner::loopEditor,
    CommandOwner::searchResultsView, CommandOwner::productSearchGrid,  CommandOwner::collectionSearchGrid,
};

// Resolves the category a command ends up in: an empty one means the owner's default. The key test
// needs the resolved name, because commands of different owners can share a category, as
// libraryBrowser and sampleBrowser do with "SONIVAULT".
juce::String categoryOf (CommandOwner owner, const CommandDescription& command)
{
    return command.category.isNotEmpty() ? command.category : getDefaultCategory (owner);
}
} // namespace

TEST (CommandCatalogue, EachOwnerAddsEveryIdentifierOnceAndEveryCommandHasAName)
{
    for (auto owner : allOwners)
    {
        SCOPED_TRACE ("owner " + std::to_string ((int)owner));
        // Created anew for each owner, so an identifier may be used by two owners, as 7014 is, but
        // not twice by one.
        std::set<juce::CommandID> ids;

        for (const auto& command : getOwnerCommands (owner))
        {
            // insert reports false in its second member when the identifier is already in the set,
            // which is how a repeat is noticed.
            EXPECT_TRUE (ids.insert (command.commandID).second)
                << "identifier added twice: " << command.commandID;
            // Trimming first makes a name of nothing but spaces fail as well.
            EXPECT_TRUE (command.shortName.trim().isNotEmpty()) << "unnamed command " << command.commandID;
            // JUCE uses 0 for "no command", for instance as the result of looking up an unmapped
            // key, and getInfoOf relies on the same meaning.
            EXPECT_GT (command.commandID, 0);
        }
    }
}

TEST (CommandCatalogue, NoTwoCommandsOfACategoryShareADefaultKeyBeyondThePublishedPairs)
{
    // The two pairs the published catalogue itself gives one default key: "Save" and "Save
    // pattern..." (Ctrl+S), "Copy tags" and "Show complete collection list" (Ctrl+Shift+C). Any
    // other shared key within a category is a mistake.
    const std::set<std::set<juce::CommandID>> publishedPairs{{90126, 90110}, {5303, 142}};

    // category -> key description -> the identifiers using it
    std::map<juce::String, std::map<juce::String, std::set<juce::CommandID>>> keys;

    // Commands without a default key carry the key code -1 and are left out. Grouped with the rest
    // they would all seem to share one key.
    for (auto owner : allOwners)
        for (const auto& command : getOwnerCommands (owner))
            if (command.keyCode != -1)
            {
                // Letters match regardless of case; one identifier added by two owners is one command.
                const auto key = juce::KeyPress (command.keyCode, command.modifiers, 0).getTextDescription();
                // Grouping is by category first, so the same key in two categories is no clash.
                // For example, 5303 from libraryBrowser and 142 from sampleBrowser both land under
                // "SONIVAULT" and ctrl + shift + c, giving the set {142, 5303}.
                keys[categoryOf (owner, command)][key.toLowerCase()].insert (command.commandID);
            }

    for (const auto& [category, byKey] : keys)
    {
        for (const auto& [key, ids] : byKey)
        {
            if (ids.size() > 1)
            {
                // The whole set must equal a published pair. A third command on Ctrl+S in the
                // editor category would make a set of three, which matches neither pair and fails.
                EXPECT_TRUE (publishedPairs.count (ids) == 1)
                    << category << ": " << key << " is the default key of " << ids.size() << " commands";
            }
        }
    }
}

// Gives each command of an owner a callback that logs its own identifier, then invokes them one at
// a time. A callback wired to the wrong command shows up as a different number in the log.
TEST (CommandCatalogue, InvokingAnOwnersCommandRunsTheCallbackItsOwnerGaveForIt)
{
    for (auto owner : allOwners)
    {
        SCOPED_TRACE ("owner " + std::to_string ((int)owner));

        // A manager of its own per owner: two owners add 7014 and 7015.
        juce::ApplicationCommandManager manager;
        ApplicationCommands registry (manager, getDefaultCategory (owner));
        std::vector<juce::CommandID> runs;
        CommandCallbacks callbacks;

        // The identifier is copied into the lambda because the loop's reference does not last
        // beyond its iteration, while the log is captured by reference so that all callbacks write
        // to the same one.
        for (const auto& command : getOwnerCommands (owner))
            callbacks[command.commandID] = [&runs, id = command.commandID] { runs.push_back (id); };

        addOwnerCommands (registry, owner, callbacks);
        // The manager starts its search for a command at the first target. With none set it would
        // look for one among the components instead and would not find this registry.
        manager.setFirstCommandTarget (&registry);

        for (const auto& command : getOwnerCommands (owner))
        {
            SCOPED_TRACE (command.shortName);
            runs.clear();
            // The counterpart of the catalogue test: with a callback supplied, the disabled bit
            // must be clear. Otherwise the manager would refuse the invocation that follows.
            EXPECT_EQ (getInfoOf (registry, command.commandID).flags & Info::isDisabled, 0);
            // The false asks for a synchronous call, so the callback has run by the time this
            // returns and the log can be read without pumping messages.
            ASSERT_TRUE (manager.invokeDirectly (command.commandID, false));
            // Comparing the whole vector shows both that the right callback ran and that it ran
            // exactly once, since the log was cleared just before.
            EXPECT_EQ (runs, std::vector<juce::CommandID>{command.commandID});
        }

        // The registry is destroyed before the manager at the end of this iteration, so the
        // manager's pointer to it is dropped first.
        manager.setFirstCommandTarget (nullptr);
    }
}

TEST_F (ApplicationCommandsTest, EraseAnswersBackspaceAndDeleteButOnlyBackspaceIsADefault)
{
    ApplicationCommands editor (manager, getDefaultCategory (CommandOwner::loopEditor));
    int erased = 0;
    // One callback is enough: the editor's remaining commands are registered too, but stay
    // disabled. The key lookups below therefore run against the editor's full set of mappings.
    addOwnerCommands (editor, CommandOwner::loopEditor, {{90116, [&] { ++erased; }}});
    manager.setFirstCommandTarget (&editor);

    const auto info = getInfoOf (editor, 90116);
    // Delete must not appear here. It is a mapping in the manager's key set, checked below, and
    // not part of the command's declared defaults.
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (juce::KeyPress::backspaceKey));

    auto& keys = *manager.getKeyMappings();

    for (auto key : {juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey})
    {
        SCOPED_TRACE (juce::KeyPress (key).getTextDescription());
        EXPECT_EQ (keys.findCommandForKeyPress (juce::KeyPress (key)), 90116);

        // Remembered so that the wait below is for one more run. Over the two keys the count goes
        // from 0 to 1 and then from 1 to 2.
        const auto before = erased;
        // The mapping set claims the key at once but invokes the command asynchronously, so the
        // count is awaited with the message loop running rather than compared straight away.
        ASSERT_TRUE (keys.keyPressed (juce::KeyPress (key), nullptr));
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return erased == before + 1; }));
    }
}

TEST_F (ApplicationCommandsTest, AddCommandFillsInDefaultsAndRegistersWithTheManager)
{
    // "PLAYER" is the category a command falls back on when addCommand is given none. Command 11
    // names "EDITOR" itself and must keep it.
    ApplicationCommands registry (manager, "PLAYER");
    int performed = 0;

    registry.addCommand (10, "Plain", nullptr, [&] { ++performed; });
    registry.addCommand (
        11, "Explained", nullptr, [] {}, 'k', juce::ModifierKeys::altModifier, "EDITOR", "A longer text");
    // A null callback disables the command but does not drop its key: the info must still list one
    // default key press.
    registry.addCommand (12, "Not built yet", nullptr, nullptr, juce::KeyPress::upKey);

    struct Case
    {
        juce::CommandID commandID;
        const char* description;
        const char* category;
        int flags;
        int keys;
    };

    // Command 10 leaves everything optional out, 11 gives everything but an icon, and 12 has a key
    // but no callback. Between them they separate the defaults from the given values and the
    // disabled state from the presence of a key.
    const Case cases[] = {
        {10, "Plain", "PLAYER", 0, 0},
        {11, "A longer text", "EDITOR", 0, 1},
        {12, "Not built yet", "PLAYER", Info::isDisabled, 1},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.commandID);
        const auto info = getInfoOf (registry, c.commandID);
        EXPECT_EQ (info.description, juce::String (c.description));
        EXPECT_EQ (info.categoryName, juce::String (c.category));
        EXPECT_EQ (info.flags, c.flags);
        EXPECT_EQ (info.defaultKeypresses.size(), c.keys);

        auto* registered = manager.getCommandForID (c.commandID);
        ASSERT_NE (registered, nullptr);
        // The manager stores the flags as they were at registration, so a command added without a
        // callback must already be marked disabled at that point.
        EXPECT_EQ (registered->flags, c.flags);
        // The key-mapping editor shows this text.
        EXPECT_EQ (manager.getDescriptionOfCommand (c.commandID), juce::String (c.description));
    }

    EXPECT_TRUE (
        manager.getKeyMappings()->containsMapping (11, juce::KeyPress::createFromDescription ("alt + k")));

    manager.setFirstCommandTarget (&registry);
    EXPECT_TRUE (manager.invokeDirectly (10, false));
    // Can be checked immediately because the invocation above was synchronous.
    EXPECT_EQ (performed, 1);
    // JUCE asks the target first and does not perform a disabled command.
    EXPECT_FALSE (manager.invokeDirectly (12, false));
}

TEST_F (ApplicationCommandsTest, CommandsAreListedInAscendingOrderAndUnknownOnesAreLeftAlone)
{
    ApplicationCommands registry (manager, "SONIVAULT");

    // Added out of order on purpose, so the ascending list checked next cannot simply be the order
    // of insertion.
    for (auto id : {900, 5, 70})
        registry.addCommand (id, "Command " + juce::String (id), nullptr, [] {});

    EXPECT_EQ (getAllCommandsOf (registry), juce::Array<juce::CommandID> ({5, 70, 900}));

    // Prepared with a recognisable name. An unknown identifier must leave the caller's info as it
    // was, rather than clear it or fill in defaults.
    Info untouched (4);
    untouched.shortName = "unchanged";
    registry.getCommandInfo (4, untouched);
    EXPECT_EQ (untouched.shortName, juce::String ("unchanged"));

    // Handled, so JUCE stops looking, even though nothing runs.
    EXPECT_TRUE (registry.perform (invocationOf (4)));

    // Throws away the broadcasts caused by the three registrations, so that the zero expected
    // below speaks for setActive and setTicked alone.
    takeChanges();
    registry.setActive (4, true);
    registry.setTicked (4, true);
    // Setting a state for an unknown identifier must not create an entry for it, so the list still
    // has its three commands.
    EXPECT_EQ (getAllCommandsOf (registry).size(), 3);
    EXPECT_EQ (takeChanges(), 0);
}

TEST_F (ApplicationCommandsTest, AddingAnIdentifierAgainReplacesItHereButTheManagerKeepsTheFirst)
{
    int liveIcons = 0;
    int firstRuns = 0, secondRuns = 0;

    {
        ApplicationCommands registry (manager, "SONIVAULT");
        registry.addCommand (
            7, "First", std::make_unique<CountedDrawable> (liveIcons), [&] { ++firstRuns; }, 'a',
            juce::ModifierKeys::ctrlModifier);

        auto secondIcon = std::make_unique<CountedDrawable> (liveIcons);
        // Taken before the move, since secondIcon is null afterwards and the test still needs the
        // address to compare with.
        auto* second = secondIcon.get();
        registry.addCommand (
            7, "Second", std::move (secondIcon), [&] { ++secondRuns; }, 'b', juce::ModifierKeys::altModifier);

        EXPECT_EQ (getAllCommandsOf (registry), juce::Array<juce::CommandID> ({7}));
        EXPECT_EQ (getInfoOf (registry, 7).shortName, juce::String ("Second"));
        // The registry must hand out the icon of the latest addition, although the replaced one
        // still exists, as the live count further down shows.
        EXPECT_EQ (registry.getCommandIcon (7), second);

        EXPECT_EQ (manager.getNumCommands(), 1);
        // The manager ignores a second registration of an identifier it already has. The registry
        // now says "Second" while the manager, and whatever reads from it, still says "First".
        EXPECT_EQ (manager.getCommandForID (7)->shortName, juce::String ("First"));
        auto& keys = *manager.getKeyMappings();
        EXPECT_TRUE (keys.containsMapping (7, juce::KeyPress::createFromDescription ("ctrl + a")));
        // The new default key goes the same way as the new name: alt + b is not mapped, and ctrl +
        // a keeps triggering the command, now with the second callback.
        EXPECT_FALSE (keys.containsMapping (7, juce::KeyPress::createFromDescription ("alt + b")));

        manager.setFirstCommandTarget (&registry);
        // The manager's stored entry holds no action. It asks the target to perform, and the
        // target runs what was added last.
        EXPECT_TRUE (manager.invokeDirectly (7, false));
        EXPECT_EQ (firstRuns, 0);
        EXPECT_EQ (secondRuns, 1);
        manager.setFirstCommandTarget (nullptr);

        // Replacing a command does not free its former icon. Both drawables live as long as the
        // registry, so a pointer obtained earlier from getCommandIcon does not dangle after a
        // replacement.
        EXPECT_EQ (liveIcons, 2);
    }

    // The registry ended with the block, and both icons went with it, the replaced one included.
    EXPECT_EQ (liveIcons, 0);
    // The registry does not unregister what it added.
    EXPECT_NE (manager.getCommandForID (7), nullptr);
}

TEST_F (ApplicationCommandsTest, ACopiedCommandSharesTextsAndIconButRunsItsOwnCallback)
{
    int liveIcons = 0;
    int browserRuns = 0, resultsRuns = 0;

    // Held by pointer, as is the second registry, so that the test can end them in a chosen order
    // and watch who frees the icon.
    auto browser = std::make_unique<ApplicationCommands> (manager, "SONIVAULT");
    browser->addCommand (
        5403, "Show detailed results", std::make_unique<CountedDrawable> (liveIcons), [&] { ++browserRuns; },
        'q', juce::ModifierKeys::ctrlModifier, "SEARCH RESULTS", "Details");

    auto results = std::make_unique<ApplicationCommands> (manager, "PRODUCT SEARCH");
    // Takes texts and icon from the browser's command but a callback of its own, so one identifier
    // acts differently depending on which registry is asked first.
    results->copyCommand (5403, *browser, [&] { ++resultsRuns; });
    results->copyCommand (5404, *browser, [&] { ++resultsRuns; }); // the browser has no 5404

    // The second copy, of an identifier the source does not have, must have been ignored rather
    // than added as an empty command.
    EXPECT_EQ (getAllCommandsOf (*results), juce::Array<juce::CommandID> ({5403}));

    const auto copied = getInfoOf (*results, 5403);
    EXPECT_EQ (copied.shortName, juce::String ("Show detailed results"));
    EXPECT_EQ (copied.description, juce::String ("Details"));
    EXPECT_EQ (copied.categoryName, juce::String ("SEARCH RESULTS"));
    EXPECT_EQ (copied.flags, 0);
    EXPECT_TRUE (copied.defaultKeypresses.isEmpty());
    // The same address, not an equal drawing. The copy borrows the icon, so the registry that owns
    // it has to outlive the use of the copy.
    EXPECT_EQ (results->getCommandIcon (5403), browser->getCommandIcon (5403));
    // The browser's registration stands, default key included.
    EXPECT_EQ (manager.getNumCommands(), 1);
    EXPECT_EQ (manager.getCommandForID (5403)->defaultKeypresses.size(), 1);

    // The expected counts are running totals over the cases, not the runs of a single case.
    struct Case
    {
        ApplicationCommands* firstTarget;
        int browserRuns, resultsRuns;
    };

    // With the results first, their callback makes it 0 and 1. With the browser first, its own
    // callback brings it to 1 and 1. The second row therefore depends on the first having run.
    const Case cases[] = {
        {results.get(), 0, 1},
        {browser.get(), 1, 1},
    };

    for (auto& c : cases)
    {
        manager.setFirstCommandTarget (c.firstTarget);
        EXPECT_TRUE (manager.invokeDirectly (5403, false));
        EXPECT_EQ (browserRuns, c.browserRuns);
        EXPECT_EQ (resultsRuns, c.resultsRuns);
    }

    // Both registries are destroyed by hand below while the manager lives on, so it must stop
    // pointing at them first.
    manager.setFirstCommandTarget (nullptr);

    // Copying once more replaces the earlier copy, and a null callback disables it just as it does
    // in addCommand.
    results->copyCommand (5403, *browser, nullptr);
    EXPECT_EQ (getInfoOf (*results, 5403).flags, Info::isDisabled);

    // The icon belongs to the registry that was handed it, not to the one that shares it.
    results.reset();
    // Still one drawable: the copy made none of its own, and ending the registry that borrowed it
    // did not free it.
    EXPECT_EQ (liveIcons, 1);
    browser.reset();
    EXPECT_EQ (liveIcons, 0);
}

TEST_F (ApplicationCommandsTest, InvocationRunsInTheFirstTargetAlongTheChainThatHasTheCommand)
{
    // Collects the runs in order, so one comparison at the end shows which registry answered each
    // invocation and that the failed one added nothing.
    std::vector<juce::String> runs;

    ApplicationCommands resultsView (manager, getDefaultCategory (CommandOwner::searchResultsView));
    ApplicationCommands libraryTree (manager, getDefaultCategory (CommandOwner::libraryTree));

    // Registered before the tree's commands, which decides whose 7014 the manager keeps. Swapping
    // these two calls would change the category checked below.
    addOwnerCommands (resultsView, CommandOwner::searchResultsView,
                      {{7014, [&] { runs.push_back ("results"); }}});
    addOwnerCommands (libraryTree, CommandOwner::libraryTree, {{7014, [&] { runs.push_back ("tree"); }}});
    libraryTree.addCommand (125, "Convert mxgrp to svdk", nullptr, [&] { runs.push_back ("tree 125"); });

    // Lets the search continue from the results view to the tree. Without the link 125, which the
    // results view does not have, could not be reached from there.
    resultsView.setNextCommandTarget (&libraryTree);
    EXPECT_EQ (resultsView.getNextCommandTarget(), &libraryTree);
    manager.setFirstCommandTarget (&resultsView);

    // The first registration stands for menus and key mappings.
    EXPECT_EQ (manager.getCommandForID (7014)->categoryName, juce::String ("SEARCH RESULTS"));

    // Both registries have 7014, so the nearer one must win and the search ends there.
    EXPECT_TRUE (manager.invokeDirectly (7014, false));
    EXPECT_TRUE (manager.invokeDirectly (125, false));
    // Nobody has it: nothing runs.
    EXPECT_FALSE (manager.invokeDirectly (4242, false));

    // Starting at the tree leaves the results view out, so the same identifier now logs "tree".
    manager.setFirstCommandTarget (&libraryTree);
    EXPECT_TRUE (manager.invokeDirectly (7014, false));

    EXPECT_EQ (runs, (std::vector<juce::String>{"results", "tree 125", "tree"}));

    // The results view is declared first and so outlives the tree. Unlinking here keeps it from
    // pointing at a destroyed registry, and also shows that null is accepted as the end of the
    // chain.
    resultsView.setNextCommandTarget (nullptr);
    EXPECT_EQ (resultsView.getNextCommandTarget(), nullptr);
}

TEST_F (ApplicationCommandsTest, ActiveAndTickedStatesReachMenusAndTellTheManagerWhenTheyMatter)
{
    ApplicationCommands registry (manager, "SONIVAULT");
    int runs = 0;
    registry.addCommand (5121, "Always on top", nullptr, [&] { ++runs; });
    manager.setFirstCommandTarget (&registry);
    // Discards the broadcast caused by registering the command, which would otherwise be counted
    // in the first step.
    takeChanges();

    struct Step
    {
        const char* what;
        std::function<void()> action;
        int expectedFlags;
        int expectedChanges;
    };

    // The steps build on each other, so their order matters. setActive tells the manager only when
    // the state really changes, hence 0 for the repeated calls, while setTicked tells it each
    // time, hence 1 for "tick again".
    const Step steps[] = {
        {"activate an active command", [&] { registry.setActive (5121, true); }, 0, 0},
        {"disable", [&] { registry.setActive (5121, false); }, Info::isDisabled, 1},
        {"disable again", [&] { registry.setActive (5121, false); }, Info::isDisabled, 0},
        {"enable", [&] { registry.setActive (5121, true); }, 0, 1},
        {"tick", [&] { registry.setTicked (5121, true); }, Info::isTicked, 1},
        {"tick again", [&] { registry.setTicked (5121, true); }, Info::isTicked, 1},
        {"untick", [&] { registry.setTicked (5121, false); }, 0, 1},
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action();
        // Delivers the pending broadcast before counting. Without that, changes from several steps
        // could merge into one and the counts would shift to later steps.
        EXPECT_EQ (takeChanges(), step.expectedChanges);

        // Menus and buttons ask the target the manager finds, not the manager's registration.
        Info upToDate (0);
        // Besides returning the target it finds, the manager has that target fill in the info, so
        // the flags checked next are the registry's current ones.
        EXPECT_EQ (manager.getTargetForCommand (5121, upToDate), &registry);
        EXPECT_EQ (upToDate.flags, step.expectedFlags);
    }

    registry.setActive (5121, false);
    // Refused because of the disabled flag, although the command has a callback. No step invoked
    // the command, so the run count must still be 0.
    EXPECT_FALSE (manager.invokeDirectly (5121, false));
    EXPECT_EQ (runs, 0);
}

TEST_F (ApplicationCommandsTest, ACallbackMayDeleteItsOwnRegistry)
{
    // Counts the live copies of the callback's captured state: while the callback runs, at least
    // one must exist even though the registry that stored it is gone.
    struct Capture
    {
        explicit Capture (int& counter) : live (&counter) { ++*live; }
        // Declaring a copy constructor suppresses the implicit move, so moving a Capture also
        // comes here and each living object is counted exactly once.
        Capture (const Capture& other) : live (other.live) { ++*live; }
        ~Capture() { --*live; }

        // Points at a variable of the test, which outlives all captures, so the count can still be
        // read after a capture has been destroyed.
        int* live;
    };

    int liveCaptures = 0;
    // The value -1 tells "the callback never ran" apart from a callback that ran with no capture
    // left alive.
    int livesDuringCall = -1;
    auto registry = std::make_unique<ApplicationCommands> (manager, "SONIVAULT");

    registry->addCommand (5113, "Close tab", nullptr,
                          [&registry, &livesDuringCall, capture = Capture (liveCaptures)]
                          {
                              // Copied to a local first, so that reading the count after the reset
                              // does not go through the captured state whose survival is being
                              // tested.
                              auto* live = capture.live;
                              // Destroys the registry, and the callback stored in it, while that
                              // callback runs. The captured references used on the next line stay
                              // usable only if perform is running a copy that it holds itself.
                              registry.reset();
                              livesDuringCall = *live;
                          });

    // The owning pointer becomes null during the call, so the call goes through a plain pointer.
    // After perform returns it points at a destroyed object and must not be used.
    auto* target = registry.get();
    EXPECT_TRUE (target->perform (invocationOf (5113)));
    EXPECT_EQ (registry, nullptr);
    // At least one, not exactly one, because how many copies exist during the call is left to the
    // registry.
    EXPECT_GE (livesDuringCall, 1);
    // Whatever copy kept the callback alive must end with the call, or the captured state would
    // leak.
    EXPECT_EQ (liveCaptures, 0);
}

TEST_F (ApplicationCommandsTest, ARemovedCommandIsGoneFromTheRegistryAndTheManagerAndMayBeAddedAfresh)
{
    // Declared before the registry, so the counter still exists when the registry frees the icon
    // and its destructor writes to it.
    int liveIcons = 0, runs = 0;
    ApplicationCommands registry (manager, "SONIVAULT");
    registry.addCommand (
        7, "Show tags sidebar", std::make_unique<CountedDrawable> (liveIcons), [&] { ++runs; }, 't',
        juce::ModifierKeys::ctrlModifier);
    registry.addCommand (8, "Other", nullptr, [] {});
    manager.setFirstCommandTarget (&registry);

    registry.removeCommand (7);
    registry.removeCommand (99); // never added: ignored

    EXPECT_EQ (getAllCommandsOf (registry), juce::Array<juce::CommandID> ({8}));
    // Unlike the end of a registry, which leaves its registrations standing, removeCommand also
    // takes the command out of the manager.
    EXPECT_EQ (manager.getCommandForID (7), nullptr);
    // The neighbour must survive in the manager, which shows that the removal is limited to the
    // given identifier.
    EXPECT_NE (manager.getCommandForID (8), nullptr);
    EXPECT_EQ (registry.getCommandIcon (7), nullptr);
    EXPECT_EQ (getInfoOf (registry, 7).commandID, 0) << "no info is left to copy";
    // Neither the manager nor its first target knows the identifier any more, so the invocation
    // fails and the old callback stays unused.
    EXPECT_FALSE (manager.invokeDirectly (7, false));
    EXPECT_EQ (runs, 0);

    // Added again, the command reaches the manager with its new texts.
    registry.addCommand (7, "Show history sidebar", nullptr, [&] { ++runs; });
    // The manager keeps the first registration of an identifier, so the new texts get through only
    // because the removal cleared the old entry.
    ASSERT_NE (manager.getCommandForID (7), nullptr);
    EXPECT_EQ (manager.getCommandForID (7)->shortName, juce::String ("Show history sidebar"));
    EXPECT_TRUE (manager.invokeDirectly (7, false));
    EXPECT_EQ (runs, 1);
    // The registry is destroyed at the end of this body, before the fixture's manager, so the
    // manager is made to forget it here.
    manager.setFirstCommandTarget (nullptr);
}
