// The apply-tag key bindings: the exact file form, the reading rules, key equality in lookups,
// the uniqueness kept by setKeyForTag and its saving at once through a temporary file.

#include <common/sv_test_support.h>

#include <browser/sv_tag_shortcut_map.h>

#include <gtest/gtest.h>

namespace tagshortcutmaptest
{
const juce::Uuid tagA ("11111111-2222-3333-4444-555555555555");
const juce::Uuid tagB ("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

juce::KeyPress key (int code, int mods = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), text);
}

TEST (TagShortcutMapTest, SavedFileHasTheExactFormAndReadsBack)
{
    svtest::TempFolder folder;
    const auto file = folder / "keymappings.dat";

    TagShortcutMap map (file);
    map.setKeyForTag (tagA, 0, 'A');
    map.setKeyForTag (tagB, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier, 'B');

    // setKeyForTag saved at once: JUCE's header and an empty line, CR LF throughout, the entries
    // in list order with their attributes in the fixed order. (JUCE wraps an element's
    // attributes once they pass 60 columns, counted without the indent and tag name; four short
    // attributes stay on one line.)
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<shortcuts>\r\n"
                                  "  <mapping keycode=\"65\" mods=\"0\" keychar=\"0\" uuid=\"11111111-2222-3333-4444-555555555555\"/>\r\n"
                                  "  <mapping keycode=\"66\" mods=\"3\" keychar=\"0\" uuid=\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"/>\r\n"
                                  "</shortcuts>\r\n";
    EXPECT_EQ (bytes.toString(), expected);

    TagShortcutMap reread;
    reread.loadFromFile (file);
    ASSERT_EQ (reread.getShortcuts().size(), 2u);
    EXPECT_EQ (reread.getShortcuts()[1].keyCode, 'B');
    EXPECT_EQ (reread.getShortcuts()[1].modifiers, 3);
    EXPECT_EQ (reread.getShortcuts()[1].tagUuid, tagB);

    // Longer attributes wrap: the uuid moves to a line of its own, under the first attribute.
    TagShortcutMap wide;
    wide.loadFromValueTree (juce::ValueTree::fromXml ("<shortcuts><mapping keycode=\"-2147483648\" mods=\"-2147483648\" "
                                                      "keychar=\"-2147483648\" uuid=\"11111111-2222-3333-4444-555555555555\"/></shortcuts>"));
    const auto wideFile = folder / "wide.dat";
    ASSERT_TRUE (wide.saveToFile (wideFile));
    EXPECT_TRUE (wideFile.loadFileAsString().contains ("keychar=\"-2147483648\"\r\n           uuid=\"11111111-"))
        << wideFile.loadFileAsString();
    wideFile.deleteFile();

    // Nothing is left beside the file by the temporary write.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (TagShortcutMapTest, ReadingRules)
{
    struct Case
    {
        const char* what;
        const char* xml; // null: no file
        int expectedCount;
        TagShortcut first;
    };

    const Case cases[] = {
        {"no file", nullptr, 0, {}},
        {"empty file", "", 0, {}},
        {"malformed", "<shortcuts><mapping", 0, {}},
        {"other root", "<Shortcuts><mapping keycode=\"65\" uuid=\"11111111-2222-3333-4444-555555555555\"/></Shortcuts>", 0, {}},
        {"missing attributes read 0 and the null uuid", "<shortcuts><mapping/></shortcuts>", 1, {0, 0, 0, juce::Uuid::null()}},
        {"any child name, other attributes ignored",
         "<shortcuts><thing colour=\"red\" uuid=\"AAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE\" keychar=\"97\" mods=\"4\" keycode=\"65\"/></shortcuts>",
         1,
         {65, 4, 97, tagB}},
        {"duplicates and null tags stay",
         "<shortcuts><mapping keycode=\"65\" uuid=\"\"/><mapping keycode=\"65\" uuid=\"\"/></shortcuts>", 2,
         {65, 0, 0, juce::Uuid::null()}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        svtest::TempFolder folder;
        const auto file = folder / "keymappings.dat";

        if (c.xml != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.xml));
        }

        TagShortcutMap map;
        map.loadFromFile (file);
        ASSERT_EQ ((int)map.getShortcuts().size(), c.expectedCount);

        if (c.expectedCount > 0)
        {
            const auto& s = map.getShortcuts().front();
            EXPECT_EQ (s.keyCode, c.first.keyCode);
            EXPECT_EQ (s.modifiers, c.first.modifiers);
            EXPECT_EQ (s.textCharacter, c.first.textCharacter);
            EXPECT_EQ (s.tagUuid, c.first.tagUuid);
        }
    }

    // A tree of another type leaves a filled map as it was.
    TagShortcutMap map;
    map.setKeyForTag (tagA, 0, 'A');
    map.loadFromValueTree (juce::ValueTree ("other"));
    EXPECT_EQ (map.getShortcuts().size(), 1u);
}

TEST (TagShortcutMapTest, LookupsUseKeyPressEquality)
{
    TagShortcutMap map;
    map.loadFromValueTree (juce::ValueTree::fromXml (
        "<shortcuts><mapping keycode=\"97\" mods=\"0\" keychar=\"0\" uuid=\"11111111-2222-3333-4444-555555555555\"/>"
        "<mapping keycode=\"300\" mods=\"0\" keychar=\"0\" uuid=\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"/></shortcuts>"));

    struct Case
    {
        const char* what;
        juce::KeyPress pressed;
        juce::Uuid expected;
    };

    const Case cases[] = {
        {"upper-case code matches a lower-case entry", key ('A'), tagA},
        {"a text character matches an entry without one", key ('A', 0, 'a'), tagA},
        {"other modifiers do not match", key ('A', juce::ModifierKeys::shiftModifier), juce::Uuid::null()},
        {"codes from 256 match exactly", key (300), tagB},
        {"and only exactly", key (301), juce::Uuid::null()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (map.getTagForKey (c.pressed), c.expected);
    }

    EXPECT_EQ (map.getKeyForTag (tagB).getKeyCode(), 300);
    EXPECT_EQ (map.getKeyForTag (juce::Uuid()).getKeyCode(), 0);

    map.removeKey (key ('a'));
    ASSERT_EQ (map.getShortcuts().size(), 1u);
    EXPECT_EQ (map.getShortcuts()[0].tagUuid, tagB);
}

TEST (TagShortcutMapTest, SetKeyForTagKeepsKeysAndTagsUnique)
{
    svtest::TempFolder folder;
    TagShortcutMap map (folder / "keymappings.dat");

    map.setKeyForTag (tagA, 0, 'A');
    map.setKeyForTag (tagB, 0, 'A'); // the key moves to tagB
    ASSERT_EQ (map.getShortcuts().size(), 1u);
    EXPECT_EQ (map.getTagForKey (key ('A')), tagB);

    map.setKeyForTag (tagB, 0, 'B'); // the tag moves to another key
    ASSERT_EQ (map.getShortcuts().size(), 1u);
    EXPECT_EQ (map.getTagForKey (key ('B')), tagB);
    EXPECT_TRUE (map.getTagForKey (key ('A')).isNull());

    // A lower-case entry from the file is the same key for setKeyForTag too.
    map.loadFromValueTree (juce::ValueTree::fromXml (
        "<shortcuts><mapping keycode=\"99\" mods=\"0\" keychar=\"99\" uuid=\"11111111-2222-3333-4444-555555555555\"/></shortcuts>"));
    map.setKeyForTag (tagB, 0, 'C');
    ASSERT_EQ (map.getShortcuts().size(), 1u);
    EXPECT_EQ (map.getShortcuts()[0].tagUuid, tagB);

    // removeTag does not save: the file still has the binding until the next save.
    map.removeTag (tagB);
    EXPECT_TRUE (map.getShortcuts().empty());
    TagShortcutMap onDisk;
    onDisk.loadFromFile (map.getFile());
    ASSERT_EQ (onDisk.getShortcuts().size(), 1u);
    EXPECT_EQ (onDisk.getShortcuts()[0].tagUuid, tagB);
}
} // namespace tagshortcutmaptest
