// Pictures of the properties sidebar's tag editing, written to the test output folder for a person
// to look at: a selector with full and partial tags, its completion list ending in the create row,
// and the whole tags panel. Each test checks that the parts were drawn in their colours.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>

#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sidebars/properties/sv_tag_selector.h>
#include <sidebars/properties/sv_tags_panel.h>
#include <ui/sv_colour_scheme.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace tageditingshot
{
// The category ids are fixed, while the tags below them get random ones in SetUp, so a test can
// hand a category such as instruments straight to a selector.
const juce::Uuid instruments ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid genres ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid formats ("754e51e4-9cac-4760-8451-f339a5b32867");
const juce::Uuid labels ("1d98ead0-398b-4b8b-bb36-e183fc45703c");
const juce::Uuid keys ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6");
const juce::Uuid types ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3");
const juce::Uuid moods ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");

/** A small catalogue with names in every category; the selection's states are set per test. */
class TagEditingScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& tags = *catalogue.get();

        // The categories have to go in before the tags below them, because the second loop reads
        // each parent's colour back out of the catalogue.
        for (auto [uuid, name, colour] : std::vector<std::tuple<juce::Uuid, const char*, juce::uint32>>{
                 {instruments, "Instruments", 0xffffb4a1}, {genres, "Genres", 0xfff883ff},
                 {formats, "Formats", 0xff83e8ff},         {labels, "Labels", 0xff21bbef},
                 {keys, "Keys", 0xff21bbef},               {types, "Sample Types", 0xff50e3c2},
                 {moods, "Moods", 0xffdee350}})
            tags.addTag (svtagtest::makeTag (uuid, SpecialUuids::tagTreeRoot, name, juce::Colour (colour)), false);

        for (auto [parent, name] : std::vector<std::pair<juce::Uuid, const char*>>{
                 {instruments, "Kick"}, {instruments, "Snare"}, {instruments, "Bass"}, {instruments, "Hi-Hat"},
                 {instruments, "Shaker"}, {instruments, "Tambourine"}, {genres, "House"}, {genres, "Techno"},
                 {formats, "Loop"}, {labels, "Night Shift"}, {keys, "A minor"}, {types, "One Shot"},
                 {moods, "Dark"}, {moods, "Warm"}})
        {
            // A default-constructed juce::Uuid is a new random id, not a null one. It is stored by
            // name alone, so a name may appear under one category only; a second use would replace
            // the first id.
            const juce::Uuid uuid;
            named[name] = uuid;
            tags.addTag (svtagtest::makeTag (uuid, parent, name, tags.getTag (parent).colour), false);
        }

        tags.enableSortOrders();
        services.tagManager = &tags;
        services.messageManager = &bus;
        services.tagLookAndFeel = &lookAndFeel;
    }

    // Puts a component that the test owns into the fixture's window and waits until it is on
    // screen. The window does not own it: a juce component leaves its parent when it is destroyed,
    // so content may be a local of the test body.
    void show (juce::Component& content, int width, int height)
    {
        window.setBounds (30, 30, width, height);
        content.setBounds (0, 0, width, height);
        window.addAndMakeVisible (content);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window.isShowing(); }));

        // Handling one message can post another, so the queue is emptied several times to let late
        // layout and updates finish.
        for (int i = 0; i < 4; ++i)
            svtest::deliverPendingMessages();
    }

    void TearDown() override { window.removeFromDesktop(); }

    static void save (const juce::Image& image, const juce::String& name)
    {
        const auto folder = svtest::getTestOutputFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto file = folder.getChildFile (name);
        // juce::FileOutputStream appends to a file that exists, so the picture from an earlier run
        // has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Needs at least 21 matching pixels, so a few blended edge pixels do not pass for a drawn
    // part. The area is in picture pixels, which equal component units because the snapshots are
    // taken at the default scale of 1.
    static bool hasColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        return imagecheck::countPixels (image.getClippedImage (area), [colour] (juce::Colour c)
                                        { return imagecheck::coloursAreClose (c, colour, 10); }) > 20;
    }

    svtagtest::HandMadeCatalogue catalogue;
    SimpleMessageManager bus;
    // Built from the catalogue and the bus, so it must stay declared after both: members are
    // initialised in the order of their declaration.
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
    SystemContext services;
    svsdk::TagStateHolder holder;
    // Names used in tests must match those in SetUp exactly, since operator[] makes an entry with
    // a fresh random id for a name it does not know.
    std::map<juce::String, juce::Uuid> named;
    juce::Component window;
};

TEST_F (TagEditingScreens, SelectorWithFullAndPartialTagsAndItsCompletionList)
{
    // State 1 means that the whole selection has the tag, state 2 that only part of it does. Both
    // give a chip, hence three chips below.
    holder.setTagState (named["Kick"], 1);
    holder.setTagState (named["Snare"], 2);
    holder.setTagState (named["Bass"], 1);

    // Paints the row colour behind the selector. Partial chips are see-through, so their expected
    // colour holds only over this known background.
    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (SvColours::propertiesSidebarItemBg); }
    } backdrop;

    SamplePropertiesTagSelector2 selector (services, lookAndFeel, holder, instruments, juce::Uuid::null());
    backdrop.addAndMakeVisible (selector);
    show (backdrop, 260, 60);
    selector.setBounds (0, 0, 260, 28);

    for (int i = 0; i < 4; ++i)
        svtest::deliverPendingMessages();

    ASSERT_EQ (selector.getChips().size(), 3);

    selector.showEditor();
    auto* editor = selector.getEditor();
    // The false keeps the editor from announcing the change, so the listener callback is called
    // directly on the next line, as if the user had typed.
    editor->setText ("a", false);
    editor->textEditorTextChanged (*editor);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return editor->getPopup() != nullptr; }));
    auto* popup = editor->getPopup();
    svtest::pumpMessagesFor (100);

    const auto shot = backdrop.createComponentSnapshot (backdrop.getLocalBounds());
    save (shot, "tag_selector.png");

    // The same number as the Instruments category has in SetUp; its tags take their parent's
    // colour, so the two must change together.
    const auto tagColour = SvTagLookAndFeel::tagColourFromNumber (0xffffb4a1);
    // An alpha of 128 out of 255 is about half: a channel of 40 in the row and 240 in the tag
    // gives about 140.
    const auto fadedOverRow = SvColours::propertiesSidebarItemBg.interpolatedWith (tagColour, 128.0f / 255.0f);

    for (auto* chip : selector.getChips())
    {
        SCOPED_TRACE (chip->getTagName());
        // The trim keeps the chip's edges out of the count. The bounds serve as picture
        // coordinates because the selector sits at the backdrop's origin.
        const auto area = chip->getBoundsInParent().reduced (3, 4);
        EXPECT_TRUE (hasColourNear (shot, area, chip->getState() == 1 ? tagColour : fadedOverRow));
    }

    // Bass, Hi-Hat, Shaker and Tambourine contain an "a"; Snare is offered too (only some items
    // have it); the create row follows them.
    const auto rows = editor->getMatches();
    // Bass is left out because the whole selection has it already. Dark, Warm and A minor also
    // contain an "a" but belong to other categories than the selector's.
    EXPECT_EQ (rows, juce::StringArray ({"Hi-Hat", "Shaker", "Snare", "Tambourine", "create new tag: a"}))
        << rows.joinIntoString (", ");

    const auto list = popup->createComponentSnapshot (popup->getLocalBounds());
    save (list, "tag_selector_completion.png");
    EXPECT_EQ (list.getWidth(), SamplePropertiesTagSelector2::popupWidth);
    const auto rowHeight = lookAndFeel.getTypeaheadRowHeight();
    EXPECT_EQ (list.getHeight(), rows.size() * rowHeight);
    // Four tags match, so the create row has index 4 and starts at 4 * rowHeight. Another
    // instrument with an "a" in its name would move it.
    EXPECT_TRUE (hasColourNear (list, {0, 4 * rowHeight, list.getWidth(), rowHeight},
                                SvColours::propertiesSidebarNewTagMenuItemBg));
    EXPECT_TRUE (hasColourNear (list, {0, 0, 40, rowHeight}, tagColour)) << "a tag row shows its chip";
    EXPECT_TRUE (hasColourNear (list, {120, 0, 130, rowHeight}, SvColours::propertiesBg));
    editor->hidePopup();
}

TEST_F (TagEditingScreens, TagsPanelWithItsSevenRows)
{
    // These cover each of the seven categories at least once, which the check for chips in every
    // row at the end depends on.
    for (const auto* name : {"Kick", "Bass", "House", "Loop", "Night Shift", "A minor", "One Shot", "Dark"})
        holder.setTagState (named[name], 1);

    holder.setTagState (named["Techno"], 2);
    holder.setTagState (named["Warm"], 2);

    PropertiesSidebarTags panel (services, holder, nullptr);
    show (panel, 300, 100);

    for (int i = 0; i < 4; ++i)
        svtest::deliverPendingMessages();

    // The panel was shown at a height of 100, so passing 34 + 7 * 30 = 244 proves that it set its
    // own height from its rows. The window then grows to match.
    ASSERT_GT (panel.getHeight(), 34 + 7 * 30);
    window.setSize (300, panel.getHeight());
    svtest::pumpMessagesFor (100);

    const auto shot = panel.createComponentSnapshot (panel.getLocalBounds());
    save (shot, "properties_tags_panel.png");

    EXPECT_TRUE (hasColourNear (shot, {10, 0, 60, 34}, SvColours::sidebarHeading)) << "the title";
    EXPECT_TRUE (hasColourNear (shot, panel.getManageButton().getBounds(), SvColours::sidebarTextButton));

    for (int i = 0; i < panel.getNumRows(); ++i)
    {
        auto& row = panel.getRow (i);
        SCOPED_TRACE (row.getLabelText());
        // Only the left third of the row is searched, about 100 of 300 pixels, so that the label
        // has to supply the text colour and not the chips.
        EXPECT_TRUE (hasColourNear (shot, row.getBounds().withWidth (row.getWidth() / 3),
                                    SvColours::propertiesSidebarItemText));
        EXPECT_FALSE (row.getSelector().getChips().isEmpty());
    }
}
} // namespace tageditingshot
