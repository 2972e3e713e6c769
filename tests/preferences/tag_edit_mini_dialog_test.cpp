// The tag edit panel: which names SAVE accepts, what the name editor lets in, the colour choice,
// what SAVE and CANCEL hand back, and the layout at the widths the tag views give it.
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <preferences/sv_tag_edit_mini_dialog.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
// Fixed ids that differ only in their last digit. The fixture puts the first directly below the
// tree's root and the second below the first.
const juce::Uuid parent{"85f12d84-b241-4f11-91fc-12c9f7935440"};
const juce::Uuid drums{"85f12d84-b241-4f11-91fc-12c9f7935441"};

// Counts the requests to close and leaves the panel standing, so a test can go on using the same
// panel after CANCEL. The catalogue is null until SetUp assigns it.
struct RecordingOwner : TagEditMiniDialog::Owner
{
    void closeEditDialog() override { ++closes; }
    svsdk::TagManager* getTagCatalogue() override { return catalogue; }

    svsdk::TagManager* catalogue = nullptr;
    int closes = 0;
};

class TagEditMiniDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.add (parent, SpecialUuids::tagTreeRoot, "Instruments");
        catalogue.add (drums, parent, "Drums");
        owner.catalogue = catalogue.get();
        // A default-constructed juce::Uuid is a new random id, so the record never shares one with
        // the two fixed tags.
        record.uuid = juce::Uuid();
        record.parentId = parent;
        record.name = "Kalimba";
        record.sortOrder = 5;
        record.colour = juce::Colour (0xff50e3c2);
        // Adding the record itself makes "Kalimba" a taken name, which the panel must still accept
        // for this one tag. Passing false keeps the sort order of 5 that a later test reads back.
        catalogue.get()->addTag (record, false);
    }

    // The save callback captures the fixture, so the panel must not outlive the test. Each test
    // holds it in a local variable.
    std::unique_ptr<TagEditMiniDialog> open (const svsdk::SvTag& tag)
    {
        auto dialog = std::make_unique<TagEditMiniDialog> (owner, tag);
        dialog->setSize (300, 150);
        dialog->onSave = [this] (const svsdk::SvTag& savedTag) { saved.push_back (savedTag); };
        return dialog;
    }

    // Asks for the change notification and then pumps, because the editor reports a change through
    // the message queue. Without the pump the SAVE button could still show the state for the
    // previous text.
    void type (TagEditMiniDialog& dialog, const juce::String& text)
    {
        dialog.getNameEditor().setText (text, true);
        svtest::deliverPendingMessages();
    }

    svtagtest::HandMadeCatalogue catalogue;
    RecordingOwner owner;
    svsdk::SvTag record;
    std::vector<svsdk::SvTag> saved;
};
} // namespace

TEST_F (TagEditMiniDialogTest, SaveNeedsThreeCharactersAndANameNoOtherTagHas)
{
    auto dialog = open (record);
    EXPECT_TRUE (dialog->getSaveButton().isEnabled()) << "the tag's own name is acceptable from the start";

    // Names are judged after trimming and without regard to case: "   ab   " counts as two
    // characters, and " DRUMS " clashes with Drums. "KALIMBA" matches only the tag being edited,
    // and "Drumsy" merely begins with a taken name, so both pass.
    const struct
    {
        const char* text;
        bool enabled;
    } cases[] = {
        {"ab", false}, {"   ab   ", false}, {"abc", true}, {"drums", false}, {" DRUMS ", false},
        {"KALIMBA", true}, {"Drumsy", true}, {"", false},
    };

    // One panel runs through the whole list, so the button has to go back to disabled as well as
    // become enabled.
    for (const auto& c : cases)
    {
        type (*dialog, c.text);
        EXPECT_EQ (dialog->getSaveButton().isEnabled(), c.enabled) << "'" << c.text << "'";
    }
}

TEST_F (TagEditMiniDialogTest, TheNameEditorDropsQuotesAndColonsAndStopsAtThirtyTwoCharacters)
{
    auto dialog = open (record);
    auto& editor = dialog->getNameEditor();
    // Empties the field first, since the opening name would use up seven of the 32 characters.
    editor.setText ({}, false);

    // Inserting at the caret passes the text through the editor's input filter, which setText does
    // not do.
    editor.insertTextAtCaret ("it's \"big\": yes");
    EXPECT_EQ (editor.getText(), "its big yes");

    editor.setText ({}, false);
    editor.insertTextAtCaret (juce::String::repeatedString ("x", 40));
    EXPECT_EQ (editor.getText(), juce::String::repeatedString ("x", 32)) << "a paste keeps its first 32";

    // Replacing five characters of a full name lets five in.
    editor.setHighlightedRegion ({10, 15});
    // The 32 characters less the five selected leave 27, so there is room for five: "01234" goes
    // in and "56789" is dropped.
    editor.insertTextAtCaret ("0123456789");
    EXPECT_EQ (editor.getText().length(), 32);
    EXPECT_TRUE (editor.getText().contains ("01234"));
    EXPECT_FALSE (editor.getText().contains ("012345"));
}

TEST_F (TagEditMiniDialogTest, SaveHandsBackTheRecordWithItsNameAndFirstChosenColour)
{
    auto dialog = open (record);
    auto& selector = dialog->getColourSelector();

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (selector.getButton (i)->getToggleState(), i == 4) << "0xff50e3c2 is the fifth colour";

    type (*dialog, "  Thumb Piano  ");
    // triggerClick only posts the click, so the messages must be pumped before the result is
    // checked.
    selector.getButton (1)->triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (selector.getButton (4)->getToggleState()) << "one colour at a time";

    dialog->getSaveButton().triggerClick();
    svtest::deliverPendingMessages();
    // An assertion rather than an expectation, because the lines below index the first element.
    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved[0].name, "Thumb Piano");
    EXPECT_EQ (saved[0].colour.getARGB(), 0xfff883ffu);
    EXPECT_EQ (saved[0].uuid, record.uuid);
    EXPECT_EQ (saved[0].parentId, parent);
    EXPECT_EQ (saved[0].sortOrder, 5) << "the other fields are kept";
    EXPECT_EQ (owner.closes, 0) << "closing is the owner's business after saving";

    dialog->getCancelButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (owner.closes, 1);
    EXPECT_EQ (saved.size(), 1u);
}

TEST_F (TagEditMiniDialogTest, AColourOutsideThePaletteSelectsNoneAndSavesAsTheUnknownColour)
{
    // The copy keeps the uuid, so its name still counts as its own and SAVE is enabled without any
    // typing.
    auto unknown = record;
    unknown.colour = juce::Colour (0xff123456);
    auto dialog = open (unknown);

    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (dialog->getColourSelector().getButton (i)->getToggleState());

    dialog->getSaveButton().triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_EQ (saved.size(), 1u);
    // The colour the tag came with, 0xff123456, is not handed back. With no button chosen, the
    // panel substitutes this fixed number.
    EXPECT_EQ (saved[0].colour.getARGB(), 0xffff69b4u);
    EXPECT_EQ (SvTagLookAndFeel::tagColourFromNumber (0xffff69b4u), SvColours::tagUnknown);
}

TEST_F (TagEditMiniDialogTest, ReturnEscapeAndFocusLossDoNothing)
{
    auto dialog = open (record);
    auto& editor = dialog->getNameEditor();

    // The handlers are called directly, so the test needs no window and no keyboard focus.
    for (const auto& key : {juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey)})
        editor.keyPressed (key);

    editor.focusLost (juce::Component::focusChangedDirectly);
    // Pumping before the checks gives a save or close that was merely posted the chance to show
    // up.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (saved.empty());
    EXPECT_EQ (owner.closes, 0);
}

TEST_F (TagEditMiniDialogTest, LayoutFollowsTheDialogsWidth)
{
    // Full-size buttons need a width of at least 245; one pixel less drops them from 80 to 72. At
    // 12 the margins alone exceed the width, and the buttons shrink to nothing instead of going
    // negative.
    const struct
    {
        int width, buttonWidth, cancelWidth;
    } cases[] = {
        {300, 80, 80}, {245, 80, 80}, {244, 72, 72}, {200, 58, 58}, {40, 4, 4}, {12, 0, 0},
    };

    for (const auto& c : cases)
    {
        auto dialog = open (record);
        dialog->setSize (c.width, 150);
        const auto inner = juce::jmax (0, c.width - 20);

        EXPECT_EQ (TagEditMiniDialog::getButtonWidth (c.width), c.buttonWidth) << c.width;
        // SAVE is aligned to the right margin. At width 244 the inner width is 224, so it starts
        // at 10 + 224 - 72 = 162 and ends at 234, ten pixels from the edge.
        EXPECT_EQ (dialog->getSaveButton().getBounds(),
                   juce::Rectangle<int> (10 + inner - c.buttonWidth, 113, c.buttonWidth, 27)) << c.width;
        EXPECT_EQ (dialog->getCancelButton().getBounds(), juce::Rectangle<int> (10, 113, c.cancelWidth, 27)) << c.width;
    }

    auto dialog = open (record);
    EXPECT_EQ (dialog->getNameLabel().getBounds(), juce::Rectangle<int> (10, 10, 280, 20));
    EXPECT_EQ (dialog->getNameEditor().getBounds(), juce::Rectangle<int> (10, 34, 280, 20));
    EXPECT_EQ (dialog->getColourLabel().getBounds(), juce::Rectangle<int> (10, 64, 280, 20));
    EXPECT_EQ (dialog->getColourSelector().getBounds(), juce::Rectangle<int> (10, 88, 280, 20));

    // The buttons are 18 wide with gaps of 3, so the eighth runs from 147 to 165, well inside the
    // 280 available.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (dialog->getColourSelector().getButton (i)->getBounds(), juce::Rectangle<int> (21 * i, 0, 18, 18));
}

TEST_F (TagEditMiniDialogTest, PicturesOfThePanelWithSaveDisabledAndEachColourChosen)
{
    constexpr int width = 300, height = 150;
    juce::Image sheet (juce::Image::ARGB, width * 3, height * 3, true);
    juce::Graphics g (sheet);

    // Nine panels fill a grid of three by three. The first has SAVE disabled, and panel i shows
    // palette colour i - 1: panel 5 has colour 4 and lands at (600, 150).
    for (int i = 0; i < 9; ++i)
    {
        auto dialog = open (record);
        dialog->setSize (width, height);

        if (i == 0)
            type (*dialog, "ab");
        else
            dialog->getColourSelector().selectPaletteIndex (i - 1);

        g.drawImageAt (dialog->createComponentSnapshot (dialog->getLocalBounds()), (i % 3) * width, (i / 3) * height);
    }

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("tag_edit_mini_dialog.png");
    // A juce::FileOutputStream appends to a file that exists, so the picture of an earlier run has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
}
