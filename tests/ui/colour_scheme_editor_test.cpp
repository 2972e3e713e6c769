// The colour editor: its layout, filtering, live editing with its one delayed message 3, flashes,
// hexadecimal copy and paste, and scheme files.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_colour_scheme_editor.h>

#include "colour_table_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Content = SvColourEditor::Content;
using ColoursChanged = SimpleMessageManager::MessageNoContent<3>;

// The colour a flash puts into the entry itself. Reading it back from the table is how these tests
// see that a flash is on.
const auto hotPink = juce::Colour (0xffff69b4);

// Returns a reference into the live table, so callers can write through it as well as read. An
// unknown name records a failure and yields a dummy colour, which lets the test run on without a
// null pointer.
juce::Colour& colourOf (const char* name)
{
    for (const auto& entry : Sv::getColourSchemeEntries())
        if (entry.name == name)
            return *entry.colour;

    ADD_FAILURE() << "no colour named " << name;
    static juce::Colour none;
    return none;
}

// Looks at direct children and returns the first match. Buttons are found by their text, the other
// three by type under the words search, list and selector. The result is null if nothing matches.
juce::Component* findChild (juce::Component& parent, const juce::String& buttonTextOrType)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == buttonTextOrType)
                return button;

        if (buttonTextOrType == "search" && dynamic_cast<juce::TextEditor*> (child) != nullptr)
            return child;

        if (buttonTextOrType == "list" && dynamic_cast<juce::ListBox*> (child) != nullptr)
            return child;

        if (buttonTextOrType == "selector" && dynamic_cast<juce::ColourSelector*> (child) != nullptr)
            return child;
    }

    return nullptr;
}

// Each test makes its own editors as locals, so they are destroyed before the bus, the counter and
// the colour guard held here.
class ColourEditorTest : public ::testing::Test
{
protected:
    /** Selects the row of the named entry, which starts a flash. */
    static void selectEntry (Content& content, const char* name)
    {
        // Row numbers are positions in the filtered list, so a name can be selected only while the
        // current filter lets it through.
        const auto& rows = content.getVisibleEntries();

        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row].name == name)
                return content.getListBox().selectRow ((int)row);

        ADD_FAILURE() << name << " is not listed";
    }

    /** Moves the selector as a user would, and lets its change message arrive. */
    static void moveSelector (Content& content, juce::Colour colour)
    {
        // The selector broadcasts its change asynchronously. Until messages are delivered the
        // entry keeps its old colour, a state that one of the flash cases below sets up on
        // purpose.
        content.getColourSelector().setCurrentColour (colour, juce::sendNotification);
        svtest::deliverPendingMessages();
    }

    static void waitForFlashToEnd (Content& content)
    {
        // Messages must run for a flash to end. This is an EXPECT, so a flash that does not end is
        // reported and the caller still goes on.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !content.isFlashing(); }));
    }

    // Declared first, so it is made before the other members and destroyed after them.
    svtest::ColourTableGuard colours;
    const svtest::TempFolder folder;
    SimpleMessageManager bus;
    int numColoursChanged = 0;
    // Counts message 3 from whichever source posts it. It registers with the bus, so it must be
    // declared after the bus and destroyed before it.
    SimpleHandlerNoContent<ColoursChanged> countColoursChanged{bus, [this] { ++numColoursChanged; }};
};
} // namespace

//==============================================================================
TEST_F (ColourEditorTest, LaysOutItsColumnsAndButtonRowsAtAnySize)
{
    using R = juce::Rectangle<int>;
    // The search box and list take the left 300 pixels, or the full width if there is less. On the
    // right the bottom button row is cut off first, then the top row, and the selector gets the
    // remainder. SAVE is up to 100 wide and LOAD takes what is left: 600 - 300 - 100 = 200 in the
    // first case, 450 - 300 - 100 = 50 in the second.
    const struct
    {
        int w, h;
        R search, list, save, load, paste, copy, identify, selector;
    } cases[] = {
        // The size the editor is made with.
        {600,
         640,
         {0, 0, 300, 20},
         {0, 20, 300, 620},
         {300, 620, 100, 20},
         {400, 620, 200, 20},
         {300, 0, 100, 20},
         {400, 0, 100, 20},
         {500, 0, 100, 20},
         {300, 20, 300, 600}},
        // A right column narrower than two buttons: COPY HEX gets what is left, IDENTIFY nothing.
        {450,
         300,
         {0, 0, 300, 20},
         {0, 20, 300, 280},
         {300, 280, 100, 20},
         {400, 280, 50, 20},
         {300, 0, 100, 20},
         {400, 0, 50, 20},
         {450, 0, 0, 20},
         {300, 20, 150, 260}},
        // Too low for both button rows: the top row shrinks to what the bottom row leaves.
        {350,
         30,
         {0, 0, 300, 20},
         {0, 20, 300, 10},
         {300, 10, 50, 20},
         {350, 10, 0, 20},
         {300, 0, 50, 10},
         {350, 0, 0, 10},
         {350, 0, 0, 10},
         {300, 10, 50, 0}},
        // Narrower than the list column: everything on the right has no width.
        {200,
         15,
         {0, 0, 200, 15},
         {0, 15, 200, 0},
         {200, 0, 0, 15},
         {200, 0, 0, 15},
         {200, 0, 0, 0},
         {200, 0, 0, 0},
         {200, 0, 0, 0},
         {200, 0, 0, 0}},
    };

    // One editor goes through all the sizes, so each layout must follow from the current size and
    // not from the bounds left by the case before.
    Content content (bus);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // A size change lays out the children before setSize returns, so no messages need to run
        // before the bounds are read.
        content.setSize (c.w, c.h);

        const std::pair<const char*, R> expected[] = {
            {"search", c.search},   {"list", c.list},     {"SAVE", c.save},         {"LOAD", c.load},
            {"PASTE HEX", c.paste}, {"COPY HEX", c.copy}, {"IDENTIFY", c.identify}, {"selector", c.selector}};

        for (const auto& [name, bounds] : expected)
        {
            auto* child = findChild (content, name);
            // Stops the test here, because the next line dereferences the child.
            ASSERT_NE (child, nullptr) << name;
            EXPECT_EQ (child->getBounds(), bounds) << name;
        }
    }
}

TEST_F (ColourEditorTest, StartsAt600By640WithEveryEntryInTableOrder)
{
    Content content (bus);
    const auto& table = Sv::getColourSchemeEntries();

    EXPECT_EQ (content.getWidth(), 600);
    EXPECT_EQ (content.getHeight(), 640);
    // The loop below indexes both lists with the same i, so their sizes must match first.
    ASSERT_EQ (content.getVisibleEntries().size(), table.size());
    EXPECT_EQ (content.getListBox().getModel()->getNumRows(), 475);

    // This compares pointers and not colour values. Two entries may hold the same colour, but each
    // row must point at its own entry's variable.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (content.getVisibleEntries()[i].colour, table[i].colour) << i;
}

TEST_F (ColourEditorTest, FiltersByNameIgnoringCaseAndKeepsTheSelectionOnItsEntry)
{
    Content content (bus);
    selectEntry (content, "dialogBg");
    // The flash of this selection has to be over, so that the isFlashing() check at the end speaks
    // about filtering alone.
    waitForFlashToEnd (content);

    const struct
    {
        // The cases depend on their order, since they share one editor. The selection survives BG
        // and dialog, is lost when tagInstrument hides dialogBg, and stays lost for the empty text
        // although that lists everything again.
        const char* text;
        bool dialogBgStaysSelected;
    } cases[] = {
        {"BG", true}, {"dialog", true}, {"tagInstrument", false}, {"no such colour", false}, {"", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        content.getSearchBox().setText (c.text, true);
        svtest::deliverPendingMessages(); // the text editor announces its change asynchronously

        juce::StringArray expected;

        // The expected list is built by walking the table, so the order of the rows is checked
        // together with the names.
        for (const auto& entry : Sv::getColourSchemeEntries())
            if (entry.name.toLowerCase().contains (juce::String (c.text).toLowerCase()))
                expected.add (entry.name);

        juce::StringArray listed;

        for (const auto& entry : content.getVisibleEntries())
            listed.add (entry.name);

        EXPECT_EQ (listed, expected);
        EXPECT_EQ (content.getListBox().getModel()->getNumRows(), expected.size());

        const auto row = content.getListBox().getSelectedRow();

        // The row number may differ from case to case while the entry stays the same, so the check
        // goes through the name at that row.
        if (c.dialogBgStaysSelected)
        {
            EXPECT_EQ (listed[row], "dialogBg");

            // Edits still reach it at its new row.
            const auto edited = juce::Colour (0xff000000u | (juce::uint32)listed.size());
            moveSelector (content, edited);
            EXPECT_EQ (colourOf ("dialogBg"), edited);
        }
        else
        {
            EXPECT_EQ (row, -1); // once filtered out, the selection does not come back
        }
    }

    // Filtering flashes nothing, and with nothing selected the selector changes no entry.
    EXPECT_FALSE (content.isFlashing());
    // Keeps the colour from the last edit in the loop. The move below must leave it alone, as no
    // row is selected by now.
    const auto before = colourOf ("dialogBg");
    moveSelector (content, juce::Colour (0xff102030));
    // The edits in the loop reached dialogBg and no other entry, even though its row moved as the
    // filter changed.
    EXPECT_EQ (colours.changedColours(), juce::StringArray ("dialogBg"));
    EXPECT_EQ (colourOf ("dialogBg"), before);
}

TEST_F (ColourEditorTest, PaintsRowsWithTheirBackgroundAndTheEntrysCurrentColour)
{
    Content content (bus);
    const auto& first = content.getVisibleEntries().front();
    *first.colour = juce::Colour (0xff2080c0);

    for (const bool selected : {false, true})
    {
        SCOPED_TRACE (selected);
        juce::Image row (juce::Image::ARGB, 300, 22, true);
        juce::Graphics g (row);
        // Calls the row painter directly on an image, so neither the list box nor a window takes
        // part.
        content.paintListBoxItem (0, g, 300, 22, selected);

        // The name's text starts at the left; its right end is background, then the square.
        EXPECT_EQ (row.getPixelAt (250, 1), juce::Colour (selected ? 0xff4c4c4c : 0xff1a1a1a));
        EXPECT_EQ (row.getPixelAt (290, 11), juce::Colour (0xff2080c0));
        // The square is as wide as the row is high, so it starts at x = 300 - 22 = 278. This
        // pixel, at 280, lies just inside its left end, while 290 is near its middle and 250 is
        // well outside it.
        EXPECT_EQ (row.getPixelAt (300 - 22 + 2, 11), juce::Colour (0xff2080c0));
    }

    // The colour is read while painting, so an edit shows at the next paint.
    *first.colour = juce::Colour (0xff00ff00);
    // A new image, so that the green found below cannot be left over from an earlier paint.
    juce::Image row (juce::Image::ARGB, 300, 22, true);
    juce::Graphics g (row);
    content.paintListBoxItem (0, g, 300, 22, false);
    EXPECT_EQ (row.getPixelAt (290, 11), juce::Colour (0xff00ff00));
}

TEST_F (ColourEditorTest, EditsGoIntoTheEntryAtOnceAndPostOneMessageAfterTheLastChange)
{
    Content content (bus);
    selectEntry (content, "dialogBg");
    // Starting and ending a flash both post message 3. They are waited for, delivered and then
    // dropped from the count, so that what is counted below comes from the edits.
    waitForFlashToEnd (content);
    svtest::deliverPendingMessages();
    numColoursChanged = 0;

    // The three edits follow one another while the announcement is still pending. The middle one
    // has alpha 0x80, which must reach the entry unchanged.
    for (const auto argb : {0xff102030u, 0x80405060u, 0xffa0b0c0u})
    {
        moveSelector (content, juce::Colour (argb));
        // The table is already up to date here. What is delayed is the message, not the colour.
        EXPECT_EQ (colourOf ("dialogBg"), juce::Colour (argb)); // alpha included
        EXPECT_TRUE (content.isLiveUpdatePending());
    }

    // Waits for the first message and then requires exactly one. Together with the pending flag
    // being off, this shows that the three edits were merged into a single announcement.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return numColoursChanged > 0; }));
    EXPECT_EQ (numColoursChanged, 1);
    EXPECT_FALSE (content.isLiveUpdatePending()); // nothing more is coming
    EXPECT_EQ (colours.changedColours(), juce::StringArray ("dialogBg"));
}

TEST_F (ColourEditorTest, AnEditStillPendingIsAnnouncedWhenTheEditorGoes)
{
    {
        Content content (bus);
        selectEntry (content, "dialogBg");
        moveSelector (content, juce::Colour (0xff123456));
        ASSERT_TRUE (content.isLiveUpdatePending());
        // Takes the messages already posted by the flash and by the edit that ended it out of the
        // count. The announcement still outstanding is then the one that closing the scope sends.
        svtest::deliverPendingMessages();
        numColoursChanged = 0;
    }

    // The editor is gone, but the bus belongs to the fixture and still delivers what was posted
    // during destruction.
    svtest::deliverPendingMessages();
    EXPECT_EQ (numColoursChanged, 1); // the edit already ended the flash, and said so
    EXPECT_EQ (colourOf ("dialogBg"), juce::Colour (0xff123456));
}

//==============================================================================
TEST_F (ColourEditorTest, AFlashAlwaysEndsWithTheEntrysRealValue)
{
    // Taken by value although colourOf returns a reference, so these copies stay put while the
    // flashes and edits change the table.
    const auto original = colourOf ("dialogBg");
    const auto other = colourOf ("dialogBorder");

    struct Editors
    {
        // Held by pointer, so that a case can destroy one editor in the middle of a flash.
        std::unique_ptr<Content> a, b;
    };

    const struct
    {
        const char* name;
        // Leaves the editors in whatever state the case is about, possibly still flashing or
        // already destroyed. The loop below waits and compares.
        std::function<void (Editors&)> run;
        juce::uint32 expectedFinal; // 0: the value before the test
    } cases[] = {
        {"a flash ends by itself",
         [&] (Editors& e)
         {
             numColoursChanged = 0;
             selectEntry (*e.a, "dialogBg");
             // No messages run between the selection and this check, so the pink goes into the
             // table during the selection itself.
             EXPECT_EQ (colourOf ("dialogBg"), hotPink);
             waitForFlashToEnd (*e.a);
             svtest::deliverPendingMessages();
             EXPECT_EQ (numColoursChanged, 2); // pink on, pink off
         },
         0},
        {"another row within the flash puts the first back before the second flashes",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             selectEntry (*e.a, "dialogBorder");
             // The first entry is restored during the second selection, with no message delivered
             // in between.
             EXPECT_EQ (colourOf ("dialogBg"), original);
             EXPECT_EQ (colourOf ("dialogBorder"), hotPink);
         },
         0},
        {"IDENTIFY with nothing selected only ends the flash",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             e.a->getListBox().deselectAllRows();
             // By the time this returns, the flash is over and the entry has its own colour again,
             // although no row is left to start a new flash.
             e.a->identifySelected();
             EXPECT_FALSE (e.a->isFlashing());
             EXPECT_EQ (colourOf ("dialogBg"), original);
         },
         0},
        {"the editor goes mid-flash",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             // The destructor must put the colour back itself, because no flash end can arrive for
             // an editor that is gone.
             e.a.reset();
             EXPECT_EQ (colourOf ("dialogBg"), original);
         },
         0},
        {"two editors flash one entry and the first one goes",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             // The entry is already pink when the second flash starts. If that pink were taken for
             // the real value, it would remain in the table after both flashes and the final
             // comparison would fail.
             selectEntry (*e.b, "dialogBg");
             e.a.reset();
             EXPECT_EQ (colourOf ("dialogBg"), hotPink); // the second flash is still on
             waitForFlashToEnd (*e.b);
         },
         0},
        {"two editors flash one entry and both end by themselves",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             selectEntry (*e.b, "dialogBg");
             // Waits for the first editor alone. The second may still be flashing and is waited
             // for after the case.
             waitForFlashToEnd (*e.a);
         },
         0},
        {"an edit during the flash is kept",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             // The edit arrives while the entry is pink. The end of the flash must not write the
             // older colour over it.
             moveSelector (*e.a, juce::Colour (0xff0a0b0c));
             EXPECT_EQ (colourOf ("dialogBg"), juce::Colour (0xff0a0b0c));
         },
         0xff0a0b0c},
        {"an edit still on its way when another row is selected goes to the entry it was made for",
         [&] (Editors& e)
         {
             selectEntry (*e.a, "dialogBg");
             // The change message is left undelivered on purpose. The next selection must first
             // apply this colour to dialogBg, since afterwards the selector belongs to
             // dialogBorder.
             e.a->getColourSelector().setCurrentColour (juce::Colour (0xff0a0b0c), juce::sendNotification);
             selectEntry (*e.a, "dialogBorder");
             EXPECT_EQ (colourOf ("dialogBorder"), hotPink);
             // The selector shows the real colour of dialogBorder while the table holds pink for
             // it. Taking the colour from the table here would turn pink into an edit.
             EXPECT_EQ (e.a->getColourSelector().getCurrentColour(), other);
         },
         0xff0a0b0c},
        {"an edit while another editor flashes the entry is kept",
         [&] (Editors& e)
         {
             // Editor b starts its flash first, and editor a makes the edit. When b's flash ends
             // later, it must leave the edited colour and not the one from before its flash.
             selectEntry (*e.b, "dialogBg");
             selectEntry (*e.a, "dialogBg");
             moveSelector (*e.a, juce::Colour (0xff0a0b0c));
             waitForFlashToEnd (*e.b);
         },
         0xff0a0b0c},
        {"a scheme loaded during the flash is kept",
         [&] (Editors& e)
         {
             const auto scheme = folder / "one.sv5colours";
             // A failing ASSERT inside a lambda leaves the lambda and not the test, so the checks
             // after the case still run.
             ASSERT_TRUE (scheme.replaceWithText ("<sonivault_theme dialogBg=\"ff445566\"/>"));
             selectEntry (*e.a, "dialogBg");
             // The scheme is loaded by the editor that is not flashing. The entry stays pink for
             // now, and the loaded colour replaces the value that the flash will put back.
             e.b->loadSchemeFromFile (scheme);
             EXPECT_EQ (colourOf ("dialogBg"), hotPink);
         },
         0xff445566},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // New editors for each case, so no selection, flash or pending edit is carried over from
        // the one before.
        Editors editors{std::make_unique<Content> (bus), std::make_unique<Content> (bus)};

        c.run (editors);

        // An editor that the case destroyed is null and is skipped. The others must finish
        // flashing before the table can be compared.
        for (auto* content : {editors.a.get(), editors.b.get()})
            if (content != nullptr)
                waitForFlashToEnd (*content);

        EXPECT_EQ (colourOf ("dialogBg"), c.expectedFinal == 0 ? original : juce::Colour (c.expectedFinal));
        EXPECT_EQ (colourOf ("dialogBorder"), other);

        // The editors go before the colour is put back, so nothing they write while being
        // destroyed can land on top of it. The next line then checks that no other entry was left
        // changed.
        editors = {};
        colourOf ("dialogBg") = original;
        EXPECT_TRUE (colours.changedColours().isEmpty()) << colours.changedColours().joinIntoString (",");
    }
}

//==============================================================================
TEST_F (ColourEditorTest, CopiesAndPastesRgbHexThroughTheClipboard)
{
    Content content (bus);

    const struct
    {
        // Copying drops the alpha, uses capitals and keeps leading zeros: 0x80a0b0c0 becomes
        // A0B0C0 and 0xff00000f becomes 00000F.
        juce::uint32 selectorArgb;
        const char* copied;
    } copies[] = {{0x80a0b0c0, "A0B0C0"}, {0xff00000f, "00000F"}, {0x00000000, "000000"}};

    for (const auto& c : copies)
    {
        SCOPED_TRACE (c.copied);
        // No notification is sent, as this part is about the selector's colour and the clipboard,
        // not about editing an entry.
        content.getColourSelector().setCurrentColour (juce::Colour (c.selectorArgb),
                                                      juce::dontSendNotification);
        content.copyHex();
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.copied);
    }

    // Pasting changes the selected entry, so one has to be selected. Its flash is over before the
    // first paste.
    selectEntry (content, "dialogBg");
    waitForFlashToEnd (content);

    const struct
    {
        const char* clipboard;
        // The text is read as hexadecimal and made opaque: #80FFEEDD loses its 80 and gives
        // 0xffffeedd. With no hexadecimal digit in it, as in xyz, the result is opaque black.
        juce::uint32 expected;
    } pastes[] = {
        {"1a2b3c", 0xff1a2b3c},
        {"#80FFEEDD", 0xffffeedd}, // the alpha is always opaque
        {"xyz", 0xff000000},
        {"", 0xff000000},
    };

    for (const auto& c : pastes)
    {
        SCOPED_TRACE (c.clipboard);
        juce::SystemClipboard::copyTextToClipboard (c.clipboard);
        content.pasteHex();
        // A paste sets the selector, and the entry follows through the selector's change message,
        // which has to be delivered first.
        svtest::deliverPendingMessages();

        EXPECT_EQ (content.getColourSelector().getCurrentColour(), juce::Colour (c.expected));
        EXPECT_EQ (colourOf ("dialogBg"), juce::Colour (c.expected)); // through the editing path
    }
}

//==============================================================================
TEST_F (ColourEditorTest, SavedSchemeHoldsEveryEntryAndTheSwatchesAndLoadsBack)
{
    auto content = std::make_unique<Content> (bus);
    content->createComponentSnapshot (content->getLocalBounds()); // shows every swatch
    // One swatch gets a colour and the rest stay unset, so the file can be checked for both kinds.
    content->getColourSelector().setSwatchColour (3, juce::Colour (0xff00ff00));

    // A fixed seed gives the same colours on every run. They have random alpha too, so the round
    // trip covers more than opaque colours.
    juce::Random random (22);
    std::vector<juce::Colour> saved;

    for (const auto& entry : Sv::getColourSchemeEntries())
        saved.push_back (*entry.colour = juce::Colour ((juce::uint32)random.nextInt()));

    // The last entry is replaced in the table and in the saved list alike. Its value 0 is written
    // as the single digit 0, which the check of attribute 474 below looks for.
    saved.back() = *Sv::getColourSchemeEntries().back().colour = juce::Colour(); // transparent black

    const auto file = folder / "mine.sv5colours";
    ASSERT_TRUE (content->saveSchemeToFile (file).wasOk());

    // The file: the declaration, one attribute per entry in table order, then the swatches.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "sonivault_theme");
    // Checked with ASSERT because the lines below read attributes 0 and 474, the first and last of
    // 475.
    ASSERT_EQ (xml->getNumAttributes(), 475);
    EXPECT_EQ (xml->getAttributeName (0), "tagInstrument");
    EXPECT_EQ (xml->getAttributeValue (0), saved[0].toString());
    EXPECT_EQ (xml->getAttributeValue (474), "0");

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* swatches = xml->getChildByName ("swatches");
    ASSERT_NE (swatches, nullptr);
    ASSERT_EQ (swatches->getNumChildElements(), 20);

    for (int i = 0; i < 20; ++i)
    {
        const auto* swatch = swatches->getChildElement (i);
        // With -1 as the default, a swatch without an id fails for each i.
        EXPECT_EQ (swatch->getIntAttribute ("id", -1), i);
        // An unset swatch is still written, but without a colour, so its position is kept.
        EXPECT_EQ (swatch->hasAttribute ("colour"), i == 3) << i;
    }

    EXPECT_EQ (swatches->getChildElement (3)->getStringAttribute ("colour"), "ff00ff00");

    // Loading into a fresh editor after every colour changed restores them all.
    for (const auto& entry : Sv::getColourSchemeEntries())
        *entry.colour = juce::Colour (0xff123456);

    // The new editor is built before the old one is destroyed. Messages from either are delivered
    // and the count is cleared, so that the load alone is counted.
    content = std::make_unique<Content> (bus);
    svtest::deliverPendingMessages();
    numColoursChanged = 0;

    content->loadSchemeFromFile (file);

    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (*Sv::getColourSchemeEntries()[i].colour, saved[i]) << Sv::getColourSchemeEntries()[i].name;

    EXPECT_EQ (content->getColourSelector().getSwatchColour (3), juce::Colour (0xff00ff00));
    // Still 20 swatches after loading, so the loaded ones replace those in the selector and are
    // not added to them.
    EXPECT_EQ (content->getColourSelector().getSwatches().getNumChildren(), 20);
    svtest::deliverPendingMessages();
    // One message for the whole load, not one for each entry.
    EXPECT_EQ (numColoursChanged, 1);
}

TEST_F (ColourEditorTest, AFlashedEntryIsSavedWithItsRealValue)
{
    Content content (bus);
    // Written before the selection, so this is the real value that the flash has to remember.
    colourOf ("dialogBg") = juce::Colour (0xff010203);
    selectEntry (content, "dialogBg");
    ASSERT_EQ (colourOf ("dialogBg"), hotPink);

    // The tree is made while the table holds pink. It has to use the remembered value, or saving
    // during a flash would write pink into the scheme.
    const auto scheme = content.makeSchemeTree();
    EXPECT_EQ (scheme["dialogBg"].toString(), "ff010203");
}

TEST_F (ColourEditorTest, LoadingChangesOnlyWhatAReadableSchemeNamesAndAlwaysAnnouncesIt)
{
    const struct
    {
        const char* name;
        const char* text; // nullptr: no file at all
        // The names that should differ afterwards. DialogBorder has the wrong case and notAColour
        // is not in the table, so the first scheme changes dialogBg alone.
        juce::StringArray changed;
    } cases[] = {
        {"some entries", "<sonivault_theme dialogBg=\"ff010203\" DialogBorder=\"0\" notAColour=\"1\"/>",
         juce::StringArray ("dialogBg")},
        {"not XML", "dialogBg=ff010203", {}},
        {"missing file", nullptr, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A guard for each case, so that changedColours() compares with the table as it was when
        // this case began.
        const svtest::ColourTableGuard guard;
        const auto file = folder / "scheme.sv5colours";
        // Removes the file of the case before. Without this the missing-file case would load the
        // text that is not XML.
        file.deleteFile();

        if (c.text != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        Content content (bus);
        svtest::deliverPendingMessages();
        numColoursChanged = 0;

        content.loadSchemeFromFile (file);
        svtest::deliverPendingMessages();

        EXPECT_EQ (guard.changedColours(), c.changed);
        // The message is posted even if nothing could be read, so listeners cannot take it as a
        // sign that colours changed.
        EXPECT_EQ (numColoursChanged, 1);
    }
}

TEST_F (ColourEditorTest, ASaveThatCannotWriteReportsTheFile)
{
    Content content (bus);
    // The folder named missing is not created, so the file cannot be opened for writing.
    const auto file = (folder / "missing").getChildFile ("mine.sv5colours");

    const auto result = content.saveSchemeToFile (file);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Save failed to " + file.getFullPathName());
    EXPECT_TRUE (colours.changedColours().isEmpty());
}

//==============================================================================
TEST_F (ColourEditorTest, WindowScreenshot)
{
    auto editor = openColourEditor (bus);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Colour Editor");
    EXPECT_TRUE (editor->isOnDesktop());
    EXPECT_EQ (editor->getContentComponent()->getBounds().getWidth(), 600);

    auto& content = editor->getEditorContent();
    content.getSearchBox().setText ("dialog", true);
    svtest::deliverPendingMessages();
    // Row 1 of the filtered list, so that row 0 stays unselected and both backgrounds can be
    // compared in one picture.
    content.getListBox().selectRow (1);
    // During the flash the colour squares and other parts could show pink, so the picture is taken
    // afterwards.
    waitForFlashToEnd (content);

    editor->setTopLeftPosition (40, 40);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return editor->isShowing(); }));
    svtest::pumpMessagesFor (200);

    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto out = svtest::getTestOutputFolder();
    ASSERT_TRUE (out.createDirectory().wasOk());
    const auto pngFile = out.getChildFile ("colour_editor.png");
    // JUCE's FileOutputStream appends to an existing file, so an older picture has to be deleted
    // first.
    pngFile.deleteFile();
    {
        // The inner block closes the stream, which writes out the buffered data before the test
        // goes on.
        juce::FileOutputStream stream (pngFile);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, stream));
    }

    // Rows under the search box: the first unselected, the second selected.
    const auto listTopLeft = editor->getLocalPoint (&content.getListBox(), juce::Point<int>());
    const auto rowHeight = content.getListBox().getRowHeight();
    EXPECT_EQ (shot.getPixelAt (listTopLeft.x + 200, listTopLeft.y + 2), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (shot.getPixelAt (listTopLeft.x + 200, listTopLeft.y + rowHeight + 2),
               juce::Colour (0xff4c4c4c));

    // A row's square shows its entry's colour.
    const auto& firstRow = content.getVisibleEntries().front();
    // Half a row height in from the right end of the visible row is the centre of the square. For
    // a row 22 high that is 11 pixels from the edge.
    const auto squareX = listTopLeft.x + content.getListBox().getVisibleRowWidth() - rowHeight / 2;
    EXPECT_EQ (shot.getPixelAt (squareX, listTopLeft.y + rowHeight / 2), *firstRow.colour);

    bool closed = false;
    editor->onCloseButtonPressed = [&closed] { closed = true; };
    // Closing calls the callback and nothing more, so whoever holds the window has to delete it in
    // answer.
    editor->closeButtonPressed();
    EXPECT_TRUE (closed);
    EXPECT_TRUE (editor->isOnDesktop()); // the owner deletes it, not the window itself
}
