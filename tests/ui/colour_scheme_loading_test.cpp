/*
 * Checks how a colour scheme gets from an XML file into the shared colour table, first through the
 * loading functions alone and then through a loader that follows an option. The fixture writes the
 * scheme files, then a test selects a name in the options and creates the loader, which reads the
 * selected scheme during construction. Later changes of the option arrive through the message
 * loop, so tests must pump messages before they look at the colours, the look and feel or the
 * count of posted messages. The colour table is global state, which is why the fixture holds a
 * guard on it.
 */
#include "colour_table_guard.h"
#include <common/sv_test_support.h>
#include <foundation/sv_settings_defaults.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_colour_scheme_loading.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** A shipped scheme file, as committed. */
juce::File findShippedScheme (const juce::String& fileName)
{
    return svtest::getRepositoryAssetsFolder().getChildFile ("views/schemes7").getChildFile (fileName);
}

juce::Colour schemeColour (const juce::File& schemeFile, const juce::Identifier& name)
{
    // Reads the expected colour from the scheme file itself, so a changed shipped colour needs no
    // change in the tests.
    return juce::Colour (Sv::parseSchemeColourText (loadValueTreeFromXml (schemeFile)[name].toString()));
}

// Stands in for the main window. JUCE calls lookAndFeelChanged() when a component is told to
// refresh, and the count shows that the loader did so.
struct LookAndFeelWatcher : public juce::Component
{
    void lookAndFeelChanged() override { ++lookAndFeelChanges; }

    int lookAndFeelChanges = 0;
};

/**
    An installed schemes folder (the shipped Dark and Light plus test schemes) in the run's
    private asset folder, an options store of its own, a bus and a look and feel: what the main
    content component hands the loader.
*/
class ColourSchemeLoadingTest : public ::testing::Test
{
protected:
    ColourSchemeLoadingTest()
    {
        // These checks are EXPECTs because GoogleTest's ASSERT macros cannot be used in a
        // constructor.
        auto folder = getColourSchemesFolder();
        EXPECT_TRUE (folder.createDirectory().wasOk());

        for (const auto* name : {"Dark.xml", "Light.xml"})
            EXPECT_TRUE (findShippedScheme (name).copyFileTo (folder.getChildFile (name)));

        // Names a single colour, so a test can see that the others keep their values.
        writeScheme ("OnlyAccent", "<sonivault_theme accent=\"ff0000ff\"/>");
        writeScheme ("WrongCase",
                     "<sonivault_theme Accent=\"ffff0000\" ACCENT=\"ffff0000\" pagebg=\"ff000000\"/>");
        writeScheme ("Broken", "<sonivault_theme accent=\"ff0000ff\"><swatches/>"); // no closing tag
    }

    ~ColourSchemeLoadingTest() override { zel::getAssetsFolder().getChildFile ("views").deleteRecursively(); }

    static void writeScheme (const juce::String& name, const juce::String& xml)
    {
        EXPECT_TRUE (getColourSchemesFolder().getChildFile (name + ".xml").replaceWithText (xml));
    }

    // Stores the name and returns. A loader that already exists reacts later, once messages run.
    void selectScheme (const juce::String& name) { options.setValue (SettingsKeys::colour_scheme_2, name); }

    /** Waits for the options store to save and announce a change, which ends in message 3. */
    bool waitForSchemeChangedMessages (int count)
    {
        // The count is a running total for the test and not reset, so a second change waits for 2.
        // Using >= ends the wait even if more messages came than expected.
        return svtest::pumpMessagesUntil ([&] { return schemeChangedMessages >= count; });
    }

    // Members are destroyed in reverse order: the counter before the bus, the options before the
    // folder that holds their file, and the colour guard last. A loader is a local of its test and
    // goes before all of them.
    svtest::ColourTableGuard colourGuard;
    svtest::TempFolder temp;
    zel::AppOptions options{temp / "app_options.xml"};
    SimpleMessageManager bus;
    SvLookAndFeel lookAndFeel;
    LookAndFeelWatcher window;

    int schemeChangedMessages = 0;
    SimpleHandlerNoContent<SvColourSchemeLoader::ColourSchemeChanged> countMessages{
        bus, [this] { ++schemeChangedMessages; }};
};
} // namespace

//==============================================================================
TEST_F (ColourSchemeLoadingTest, ReadsXmlIntoAValueTreeOrGivesAnInvalidOne)
{
    const auto good = temp / "good.xml";
    ASSERT_TRUE (good.replaceWithText ("<theme accent=\"ff85d6ff\"><swatches first=\"1\"/></theme>"));

    const auto tree = loadValueTreeFromXml (good);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "theme");
    EXPECT_EQ (tree["accent"].toString(), "ff85d6ff");
    EXPECT_EQ (tree.getChildWithName ("swatches")["first"].toString(), "1");

    const auto empty = temp / "empty.xml";
    ASSERT_TRUE (empty.create().wasOk());

    // Four ways to fail with the same result: no file, a file with no content, an element that is
    // not closed, and a folder in place of a file.
    for (const auto& file : {temp / "missing.xml", empty, getColourSchemeFile ("Broken"), temp.get()})
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (loadValueTreeFromXml (file).isValid());
    }
}

TEST_F (ColourSchemeLoadingTest, SchemeNamesMapToFilesInsideTheSchemesFolderOnly)
{
    const auto folder = getColourSchemesFolder();
    EXPECT_EQ (getColourSchemeFile ("Dark"), folder.getChildFile ("Dark.xml"));
    // The dot in the name is not taken for an extension, so .xml is added and not put in place of
    // .dark.
    EXPECT_EQ (getColourSchemeFile ("my.dark"), folder.getChildFile ("my.dark.xml"));

    // The name comes from an editable options file: it must not reach other folders.
    for (const auto* name : {"", "../Dark", "sub/Dark", "/tmp/Dark"})
    {
        SCOPED_TRACE (name);
        // A refused name gives an empty File, which applyColourSchemeFile answers with false.
        EXPECT_EQ (getColourSchemeFile (name), juce::File());
    }

    writeScheme ("my.dark", "<sonivault_theme/>");
    EXPECT_TRUE (getColourSchemeNames().contains ("my.dark"));
    EXPECT_TRUE (getColourSchemeNames().contains ("Dark"));
}

TEST_F (ColourSchemeLoadingTest, FilesThatDoNotParseOrNameNoColourChangeNothing)
{
    const struct
    {
        const char* scheme;
        // True means that the file was parsed, not that a colour changed: WrongCase gives true and
        // leaves the table as it was.
        bool applied;
    } cases[] = {
        {"WrongCase", true}, // parses, but Accent and pagebg are not colour names
        {"Broken", false},
        {"Missing", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scheme);
        EXPECT_EQ (applyColourSchemeFile (getColourSchemeFile (c.scheme)), c.applied);
        EXPECT_TRUE (colourGuard.changedColours().isEmpty())
            << colourGuard.changedColours().joinIntoString (", ");
    }

    EXPECT_FALSE (applyColourSchemeFile ({}));
}

TEST_F (ColourSchemeLoadingTest, ConstructionLoadsTheSelectedSchemeWithoutPosting)
{
    // Selected before the loader exists, so the constructor has to pick it up. No messages are
    // pumped in this test.
    selectScheme ("Light");
    const auto light = getColourSchemeFile ("Light");
    const auto lightBackground = schemeColour (light, "preferencesBg");
    // Light must differ from the colour in the table, or the comparisons below would hold without
    // any loading.
    ASSERT_NE (lightBackground, SvColours::preferencesBg);

    SvColourSchemeLoader loader (options, bus, lookAndFeel, window);

    EXPECT_EQ (loader.getSelectedSchemeName(), "Light");
    EXPECT_EQ (SvColours::preferencesBg, lightBackground);
    EXPECT_EQ (SvColours::dialogBg, schemeColour (light, "dialogBg"));
    EXPECT_EQ (lookAndFeel.findColour (juce::PropertyComponent::backgroundColourId), lightBackground);
    EXPECT_EQ (window.lookAndFeelChanges, 1);
    EXPECT_EQ (bus.getNumPending(), 0);
}

TEST_F (ColourSchemeLoadingTest, ChangingTheOptionAppliesTheSchemeAndPostsMessageThree)
{
    SvColourSchemeLoader loader (options, bus, lookAndFeel, window);
    EXPECT_EQ (window.lookAndFeelChanges, 0); // nothing selected yet

    // A batch with another key: only the scheme key counts.
    options.setValue (SettingsKeys::scrollbar_style, 1);
    selectScheme ("OnlyAccent");
    ASSERT_TRUE (waitForSchemeChangedMessages (1));
    // Keeps messages running a little longer, so that a surplus message would arrive before the
    // exact count is checked.
    svtest::pumpMessagesFor (50);

    EXPECT_EQ (schemeChangedMessages, 1);
    // A scheme that names one colour leaves the rest of the table alone and does not reset it.
    EXPECT_EQ (colourGuard.changedColours(), juce::StringArray ("accent"));
    EXPECT_EQ (SvColours::accent, juce::Colour (0xff0000ff));
    EXPECT_EQ (lookAndFeel.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xff0000ff));
    EXPECT_GE (window.lookAndFeelChanges, 1);

    // Back to a full scheme: every colour Dark names is restored.
    selectScheme ("Dark");
    // Dark's accent equals the value the table had when the guard was made, so an empty list of
    // changes means that accent was put back.
    ASSERT_TRUE (waitForSchemeChangedMessages (2));
    EXPECT_TRUE (colourGuard.changedColours().isEmpty())
        << colourGuard.changedColours().joinIntoString (", ");
}

TEST_F (ColourSchemeLoadingTest, NamesWithoutAUsableFileKeepTheColoursButStillAnnounceTheChange)
{
    SvColourSchemeLoader loader (options, bus, lookAndFeel, window);
    const auto editorBackground = lookAndFeel.findColour (juce::TextEditor::backgroundColourId);

    int expectedMessages = 0;

    // Each name differs from the one before, so each counts as a change of the option. The last
    // one is refused because of its path, even though a Light.xml is installed.
    for (const auto* name : {"Missing", "Broken", "WrongCase", "../Light"})
    {
        SCOPED_TRACE (name);
        selectScheme (name);
        ASSERT_TRUE (waitForSchemeChangedMessages (++expectedMessages));

        EXPECT_TRUE (colourGuard.changedColours().isEmpty())
            << colourGuard.changedColours().joinIntoString (", ");
        EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), editorBackground);
    }

    // The option still holds ../Light, so loading it directly reports failure.
    EXPECT_FALSE (loader.loadSelectedScheme());
}

TEST_F (ColourSchemeLoadingTest, MessageThreeFromElsewhereRefreshesTheLookAndFeel)
{
    SvColourSchemeLoader loader (options, bus, lookAndFeel, window);

    // What the colour editor does: change a colour, then announce it.
    SvColours::bg = juce::Colour (0xff123456);
    // The loader did not cause this change, but it listens for the message and copies the table's
    // colours into the look and feel. Writing to SvColours alone would leave the two colours
    // checked below as they were.
    bus.post<SvColourSchemeLoader::ColourSchemeChanged>();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.lookAndFeelChanges > 0; }));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff123456));
    EXPECT_EQ (lookAndFeel.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff123456));
}
