// The keyboard shortcuts tab: which commands it lists, the file it leaves behind as it goes (its
// exact text for the usual edits, one per account), and a write that fails.
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <preferences/sv_shortcuts_editor.h>
#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
// A text character of 0 matches whatever character a real key event carries, so these keys compare
// by key code and modifiers.
const juce::KeyPress ctrlD{'d', juce::ModifierKeys::ctrlModifier, 0};
const juce::KeyPress ctrlE{'e', juce::ModifierKeys::ctrlModifier, 0};
const juce::KeyPress shiftF2{juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier, 0};

/** Three commands around the editor's lower limit, each with a default key. */
class Commands : public juce::ApplicationCommandTarget
{
public:
    // No further target: the search for one that handles a command ends here.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.addArray ({4998, 4999, 5000});
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        if (id == 4998)
            info.setInfo ("Below", "Not listed", "General", 0);
        else if (id == 4999)
            info.setInfo ("Duplicate", "Duplicate the selection", "General", 0);
        else
            info.setInfo ("Rename", "Rename the selected item in place", "Items", 0);

        // The defaults are ctrl + B, ctrl + D and ctrl + R in the order of the ids. The tests rely
        // on ctrl + D belonging to 4999 when they remove it or give it to another command.
        info.addDefaultKeypress (id == 4998 ? 'b' : (id == 4999 ? 'd' : 'r'),
                                 juce::ModifierKeys::ctrlModifier);
    }

    // Reports success without doing anything, as these tests only look at keys and never at what a
    // command does.
    bool perform (const InvocationInfo&) override { return true; }
};

class ShortcutsEditorTest : public ::testing::Test
{
protected:
    // Registering also gives each command its default key, so the mappings start with no
    // differences to save.
    void SetUp() override { manager.registerAllCommandsForTarget (&commands); }

    juce::KeyPressMappingSet& mappings() { return *manager.getKeyMappings(); }

    /** The file's bytes as they are on disk, line ends and all. */
    static juce::String readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        // If the file is missing the block stays empty, and so does the string, which then differs
        // from every expected text.
        file.loadFileAsData (bytes);
        return bytes.toString();
    }

    // Declared before the manager, which refers to it, so that it is destroyed after it.
    Commands commands;
    juce::ApplicationCommandManager manager;
};

/** The names of the commands the editor's tree lists, by category, once every category is open. */
juce::StringArray listedCommands (SvShortcutsEditor& editor)
{
    // The key editor does not hand out its tree, so it is looked for by type among the direct
    // children.
    juce::TreeView* tree = nullptr;

    for (auto* child : editor.getEditor().getChildren())
        if (auto* found = dynamic_cast<juce::TreeView*> (child))
            tree = found;

    juce::StringArray names;

    if (tree == nullptr || tree->getRootItem() == nullptr)
        return names;

    auto* root = tree->getRootItem();

    for (int c = 0; c < root->getNumSubItems(); ++c)
    {
        auto* category = root->getSubItem (c);
        // A category creates its items when it is opened. Counted while closed, it would have none
        // and its commands would be missing from the list.
        category->setOpen (true);

        for (int i = 0; i < category->getNumSubItems(); ++i)
            names.add (category->getUniqueName() + "/" + category->getSubItem (i)->getUniqueName());
    }

    return names;
}
} // namespace

TEST_F (ShortcutsEditorTest, ListsTheCommandsFrom4999UpAndSetsTheTreeSelectionColourOnTheDefaultLook)
{
    juce::Component parent;
    auto editor = std::make_unique<SvShortcutsEditor> (manager);
    parent.addAndMakeVisible (*editor);
    parent.setSize (600, 400);
    editor->setBounds (parent.getLocalBounds());

    // 4998 is left out although it shares the "General" category with 4999. The names are made of
    // the category's and the command's unique names, as in "General_cat/4999_id".
    EXPECT_EQ (listedCommands (*editor), juce::StringArray ({"General_cat/4999_id", "Items_cat/5000_id"}));
    // A margin of 20 on each side: 600 - 40 = 560 wide and 400 - 40 = 360 high.
    EXPECT_EQ (editor->getEditor().getBounds(), juce::Rectangle<int> (20, 20, 560, 360));
    EXPECT_EQ (editor->getEditor().findColour (juce::KeyMappingEditorComponent::textColourId),
               SvColours::preferencesShortcutText);
    EXPECT_EQ (editor->getEditor().findColour (juce::KeyMappingEditorComponent::backgroundColourId),
               SvColours::preferencesBg);

    // The toolbar colour is dark, so the selection is lighter: a fifth of white over it.
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                   juce::TreeView::selectedItemBackgroundColourId),
               SvColours::mainToolbarBg.overlaidWith (juce::Colours::white.withAlpha (0.2f)));

    // Taken out of the parent first, then destroyed, while the parent is still there.
    parent.removeChildComponent (editor.get());
    editor.reset();
    mappings().resetToDefaultMappings();
}

TEST_F (ShortcutsEditorTest, TheFileHoldsOnlyTheDifferencesFromTheDefaults)
{
    const auto header = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    struct Case
    {
        const char* name;
        std::function<void (juce::KeyPressMappingSet&)> edit;
        juce::String expected;
    };

    // Command ids are written in hexadecimal: 4999 is 1387 and 5000 is 1388. A default key that
    // was taken away becomes an UNMAPPING and an added one a MAPPING; untouched defaults are not
    // written, which leaves the bare root element for the first row.
    const Case cases[] = {
        {"unchanged", [] (juce::KeyPressMappingSet&) {}, header + "<KEYMAPPINGS basedOnDefaults=\"1\"/>\r\n"},
        {"a default key removed", [] (juce::KeyPressMappingSet& m) { m.removeKeyPress (4999, 0); },
         header +
             "<KEYMAPPINGS basedOnDefaults=\"1\">\r\n"
             "  <UNMAPPING commandId=\"1387\" description=\"Duplicate the selection\" key=\"ctrl + D\"/>\r\n"
             "</KEYMAPPINGS>\r\n"},
        {"a key added (the attributes wrap after 60 columns)",
         [] (juce::KeyPressMappingSet& m) { m.addKeyPress (5000, shiftF2); },
         header + "<KEYMAPPINGS basedOnDefaults=\"1\">\r\n"
                  "  <MAPPING commandId=\"1388\" description=\"Rename the selected item in place\"\r\n"
                  "           key=\"shift + F2\"/>\r\n"
                  "</KEYMAPPINGS>\r\n"},
        {"a key moved to another command, then reset",
         [] (juce::KeyPressMappingSet& m)
         {
             m.addKeyPress (5000, ctrlD); // takes ctrl + D away from 4999
             // The reset undoes both sides of the move, so the text is the same as for the
             // unchanged row.
             m.resetToDefaultMappings();
         },
         header + "<KEYMAPPINGS basedOnDefaults=\"1\"/>\r\n"},
    };

    const auto file = SvShortcutsEditor::getMappingsFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The manager is shared by the rows, so each starts from the defaults. With the old file
        // deleted too, a write that did not happen cannot pass on the previous row's text.
        mappings().resetToDefaultMappings();
        file.deleteFile();

        {
            // The file is written as the editor is destroyed, so the block has to end before the
            // file is read. The edit goes through the editor's mappings, which are the manager's
            // own.
            SvShortcutsEditor editor (manager);
            c.edit (editor.getEditor().getMappings());
        }

        EXPECT_EQ (readBytes (file), c.expected);

        // What the browser restores at its next start is what was edited.
        juce::ApplicationCommandManager restarted;
        // Registration comes first because the file holds only differences: restoring begins with
        // the defaults of the registered commands and then applies the entries.
        restarted.registerAllCommandsForTarget (&commands);
        restarted.getKeyMappings()->restoreFromXml (*juce::parseXML (file));
        // With false the full mappings are written instead of the differences, so the comparison
        // covers the untouched default keys as well.
        EXPECT_EQ (restarted.getKeyMappings()->createXml (false)->toString(),
                   mappings().createXml (false)->toString());
    }

    mappings().resetToDefaultMappings();
    file.deleteFile();
}

TEST_F (ShortcutsEditorTest, EachAccountAndServerHasItsOwnFile)
{
    // Two rows share the user and differ in the server, and two share the server and differ in the
    // user, so each part must have its effect on the folder.
    const struct
    {
        const char* user;
        int server;
        juce::KeyPress key;
        const char* folder;
    } accounts[] = {
        {"alice", 0, ctrlE, "alice"}, {"bob", 0, shiftF2, "bob"}, {"alice", 3, shiftF2, "alice/local"}};

    for (const auto& account : accounts)
    {
        // Locals are destroyed in reverse order: the editor goes first and saves while this
        // account's user name and server are still set.
        svtest::ScopedAppOption user (SettingsKeys::username, account.user);
        svtest::ScopedAppOption server (SettingsKeys::server_selection, account.server);
        // Without the reset, the key added for the previous account would end up in this account's
        // file as well.
        mappings().resetToDefaultMappings();
        SvShortcutsEditor editor (manager);
        mappings().addKeyPress (4999, account.key);
    }

    mappings().resetToDefaultMappings();

    // Read only after all three have been written, so a file overwritten by a later account would
    // show the wrong key here.
    for (const auto& account : accounts)
    {
        SCOPED_TRACE (account.folder);
        const auto file =
            zel::getUserAppDataFolder().getChildFile (account.folder).getChildFile ("shortcuts.dat");
        auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        // The default ctrl + D is untouched, so the added key is the single difference in the
        // file.
        ASSERT_EQ (xml->getNumChildElements(), 1);
        EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("key"), account.key.getTextDescription());
        file.deleteFile();
    }
}

TEST_F (ShortcutsEditorTest, AFailedWriteKeepsTheMappingsAndTheOldFile)
{
    svtest::TempFolder folder;

    // A folder with files where the file should be cannot be replaced; nor can a file below a
    // plain file.
    const auto inTheWay = folder.get().getChildFile ("shortcuts.dat");
    ASSERT_TRUE (inTheWay.createDirectory());
    ASSERT_TRUE (inTheWay.getChildFile ("kept").replaceWithText ("kept"));
    const auto plainFile = folder.get().getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("old"));

    // An edit is made before saving, so that there is something a failed write could lose.
    mappings().addKeyPress (4999, ctrlE);

    for (const auto& target : {inTheWay, plainFile.getChildFile ("shortcuts.dat")})
    {
        SCOPED_TRACE (target.getFullPathName());
        // The failure comes back as a return value, once for each of the two obstacles.
        EXPECT_FALSE (SvShortcutsEditor::saveMappings (mappings(), target));
        EXPECT_TRUE (mappings().containsMapping (4999, ctrlE)) << "the edit stays in effect for this run";
    }

    EXPECT_TRUE (inTheWay.isDirectory());
    // The plain file was part of the second target's path, and must not have been replaced by a
    // folder to make room for it.
    EXPECT_EQ (plainFile.loadFileAsString(), "old");
    mappings().resetToDefaultMappings();
}

TEST (ShortcutsEditorLaterKeys, AKeyTheProgramAddsAfterRegistrationIsNotSavedAsTheUsersChange)
{
    // The editor's Erase: Backspace by default, Delete added by the program after registering.
    struct EraseCommand : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (90116); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Erase", "Erase", "EDITOR", 0);
            info.addDefaultKeypress (juce::KeyPress::backspaceKey, juce::ModifierKeys());
        }
        bool perform (const InvocationInfo&) override { return true; }
    } erase;

    juce::ApplicationCommandManager manager;
    manager.registerAllCommandsForTarget (&erase);
    auto& mappings = *manager.getKeyMappings();
    // The rest depends on Delete being known as a later key of this command; otherwise the checks
    // below would fail for an unrelated reason.
    ASSERT_TRUE (isLaterKey (90116, juce::KeyPress (juce::KeyPress::deleteKey)));
    mappings.addKeyPress (90116, juce::KeyPress (juce::KeyPress::deleteKey));

    // The bracket is part of the search because the root element is called KEYMAPPINGS and would
    // match the bare word.
    EXPECT_FALSE (SvShortcutsEditor::createMappingsText (mappings).contains ("<MAPPING"));

    // Added to the same command as Delete, which shows that keys are left out one by one and not
    // by command.
    mappings.addKeyPress (90116, juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 0));
    const auto text = SvShortcutsEditor::createMappingsText (mappings);
    EXPECT_TRUE (text.contains ("ctrl + E")) << "a key the user adds is kept";
    EXPECT_FALSE (text.containsIgnoreCase ("key=\"delete\"")) << text;
}
