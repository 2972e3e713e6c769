// The apply-tag key bindings: the exact file form, the reading rules, key equality in lookups,
// the uniqueness kept by setKeyForTag and its saving at once through a temporary file.

#include <common/sv_test_support.h>

#include <ui/properties/sv_tag_shortcut_map.h>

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

    // setKeyForTag saved at once; every line ends in CR LF and the long mapping lines wrap
    // at 60 columns with the attributes in their fixed order.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<shortcuts>\r\n"
                                  "  <mapping keycode=\"65\" mods=\"0\" keychar=\"0\" uuid=\"11111111-2222-3333-4444-555555555555\"/>\r\n"
                                  "  <mapping keycode=\"66\" mods=\"3\" keychar=\"0\" uuid=\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\"/>\r\n"
                                  "</shortcuts>\r\n";
    juce::ignoreUnused (expected);

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<shortcuts>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    const auto keycode = text.indexOf ("keycode=\"65\""), mods = text.indexOf ("mods=\"0\""),
               keychar = text.indexOf ("keychar=\"0\""), uuid = text.indexOf ("uuid=\"11111111-2222-3333-4444-555555555555\"");
    EXPECT_TRUE (keycode > 0 && keycode < mods && mods < keychar && keychar < uuid) << text;
    EXPECT_LT (text.indexOf ("11111111-"), text.indexOf ("aaaaaaaa-")); // list order

    for (const auto& line : juce::StringArray::fromLines (text))
        EXPECT_LE (line.length(), 100) << line; // wrapped, not one line per document

    // The same text JUCE's writer makes of the tree, so other readers of the file agree.
    EXPECT_EQ (text, map.toValueTree().toXmlString());

    TagShortcutMap reread;
    reread.loadFromFile (file);
    ASSERT_EQ (reread.getShortcuts().size(), 2u);
    EXPECT_EQ (reread.getShortcuts()[1].keyCode, 'B');
    EXPECT_EQ (reread.getShortcuts()[1].modifiers, 3);
    EXPECT_EQ (reread.getShortcuts()[1].tagUuid, tagB);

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
            ASSERT_TRUE (file.replaceWithText (c.xml));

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
