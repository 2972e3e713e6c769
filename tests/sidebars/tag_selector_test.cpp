// Editing an item's tags in the properties sidebar: the typeahead box's completion rows and the
// create row, the selector's chips and their layout, Return, the close button, Backspace, Escape,
// creating a tag (both refusals, and applying the new tag at once), the "add tag..." prompt, and
// the tags panel's rows, heights, button and hover.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <svsdk/tag_test_helpers.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sidebars/properties/sv_tag_selector.h>
#include <sidebars/properties/sv_tags_panel.h>
#include <sidebars/properties/sv_typeahead_tag_editor.h>
#include <sync/sv_undoable_tag_edits.h>
#include <ui/sv_colour_scheme.h>

#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tagselectortest
{
// The ids are fixed because the panel looks its categories up by id: the panel tests rely on
// instruments being the category of row 0 and types that of row 5.
const juce::Uuid instruments ("85f12d84-b241-4f11-91fc-12c9f7935440");
const juce::Uuid genres ("cb9aa318-458b-41b7-a733-0688a46bf347");
const juce::Uuid types ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3");
const juce::Uuid drums ("d1000000-0000-0000-0000-000000000001");
const juce::Uuid kick ("d1000000-0000-0000-0000-000000000002");
const juce::Uuid snare ("d1000000-0000-0000-0000-000000000003");
const juce::Uuid bass ("d1000000-0000-0000-0000-000000000004");
const juce::Uuid house ("d1000000-0000-0000-0000-000000000005");
const juce::Uuid oneShot ("d1000000-0000-0000-0000-000000000006");

/** The plain popup's colours; widths and drawing do not matter to the completion rows. */
class PlainLookAndFeel : public svsdk::TagLookAndFeel
{
public:
    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool, int,
                  bool, bool) override
    {
    }
    // A text width without the chip's padding. Tags not in the map get 30, so only layout tests
    // need to fill it.
    int getTagTextWidth (const juce::Uuid& tag, int, bool) override
    {
        const auto found = widths.find (tag);
        return found != widths.end() ? found->second : 30;
    }
    // The editor-only tests leave the catalogue null and get empty names, since completion rows
    // come from the candidate strings.
    juce::String getTagName (const juce::Uuid& tag, bool) override
    {
        return catalogue != nullptr ? catalogue->getTag (tag).name : juce::String();
    }
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override
    {
        return getTagName (a, false) < getTagName (b, false);
    }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}

    svsdk::TagManager* catalogue = nullptr;
    // Text widths by tag, set by the wrapping test to get chips of exact sizes.
    std::map<juce::Uuid, int> widths;
};

/**
    A catalogue with the instrument category (Drums, and below it Kick and Snare; Bass), the genre
    category (House) and the type category (One Shot), the application's tag drawing over it, and
    a window to show selectors in: a selector only builds chips while it shows.
*/
class TagEditingTest : public ::testing::Test
{
protected:
    // Fills the catalogue parents first, then connects the services, then shows the window. A
    // selector made by a test therefore finds all three ready.
    void SetUp() override
    {
        using svtagtest::makeTag;
        auto& tags = *catalogue.get();
        tags.addTag (makeTag (instruments, SpecialUuids::tagTreeRoot, "Instruments", juce::Colour (0xffffb4a1)), false);
        tags.addTag (makeTag (genres, SpecialUuids::tagTreeRoot, "Genres", juce::Colour (0xfff883ff)), false);
        tags.addTag (makeTag (types, SpecialUuids::tagTreeRoot, "Sample Types", juce::Colour (0xff50e3c2)), false);
        tags.addTag (makeTag (drums, instruments, "Drums", juce::Colour (0xffffb4a1)), false);
        tags.addTag (makeTag (kick, drums, "Kick", juce::Colour (0xffffb4a1)), false);
        tags.addTag (makeTag (snare, drums, "Snare", juce::Colour (0xffffb4a1)), false);
        tags.addTag (makeTag (bass, instruments, "Bass", juce::Colour (0xffffb4a1)), false);
        tags.addTag (makeTag (house, genres, "House", juce::Colour (0xfff883ff)), false);
        tags.addTag (makeTag (oneShot, types, "One Shot", juce::Colour (0xff50e3c2)), false);

        tags.enableSortOrders(); // chips are ordered by the catalogue's sort positions
        services.tagManager = &tags;
        services.messageManager = &bus;
        services.tagLookAndFeel = &lookAndFeel;
        plain.catalogue = &tags;

        window.setBounds (40, 40, 420, 300);
        window.addToDesktop (0);
        window.setVisible (true);
        // Showing may take some turns of the message loop. The fatal assertion keeps the test body
        // from running with a hidden window, where no chips would be built.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window.isShowing(); }));
    }

    // Takes the window off the desktop while it and the rest of the fixture still exist.
    void TearDown() override { window.removeFromDesktop(); }

    /** A selector of a category in the window, at the given width. */
    std::unique_ptr<SamplePropertiesTagSelector2> makeSelector (const juce::Uuid& category,
                                                                svsdk::TagLookAndFeel& drawing,
                                                                const juce::Uuid& parent = juce::Uuid::null(),
                                                                int width = 260)
    {
        // A null parent means that new tags go directly below the category. The caller owns the
        // selector and the window only shows it, so letting the pointer go takes it out of the
        // window again.
        auto selector = std::make_unique<SamplePropertiesTagSelector2> (services, drawing, holder, category, parent);
        selector->setBounds (10, 10, width, 28);
        window.addAndMakeVisible (*selector);
        return selector;
    }

    /** Lets the holder's and the selector's asynchronous updates run. */
    static void settle()
    {
        // An update of the holder can lead to a further update of the selector, so a single
        // delivery might end between the two.
        for (int i = 0; i < 4; ++i)
            svtest::deliverPendingMessages();
    }

    // Gives each chip as its name and state in display order, such as "Bass 2" for a tag that only
    // some items have.
    static juce::StringArray chipNames (const SamplePropertiesTagSelector2& selector)
    {
        juce::StringArray names;

        for (auto* chip : selector.getChips())
            names.add (chip->getTagName() + " " + juce::String (chip->getState()));

        return names;
    }

    // The application's look and feel is built from the catalogue and the bus, so both are
    // declared before it and outlive it.
    svtagtest::HandMadeCatalogue catalogue;
    SimpleMessageManager bus;
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
    PlainLookAndFeel plain;
    SystemContext services;
    svsdk::TagStateHolder holder;
    juce::Component window;
};

/** Counts the holder's single-tag announcements, as the sidebar's frame receives them. */
struct AnnouncementRecorder : public svsdk::TagStateHolder::Listener
{
    // Left empty on purpose: tests count single-tag announcements, and a general change must not
    // add to them.
    void tagStatesChanged() override {}
    void tagStateChanged (const juce::Uuid& tag, bool included) override { heard.push_back ({tag, included}); }

    std::vector<std::pair<juce::Uuid, bool>> heard;
};
} // namespace tagselectortest

using namespace tagselectortest;

//==============================================================================
TEST (ZTypeaheadEditor, ListsContainingCandidatesInOrderAndTheCreateRowWhenAllowed)
{
    // One typed text with the rows it should give. The same list is compared with the editor's
    // matches and with the popup's items.
    struct Case
    {
        const char* typed;
        bool allowCreate;
        juce::StringArray rows; // empty: no popup
    };

    // Not in alphabetical order, so the rows show that matches keep the order of the candidates.
    // "dru" finds Drums and also Hydrum, where it stands in the middle.
    const juce::StringArray candidates{"Drums", "Hydrum", "Bass", "Kalimba Loops"};

    for (const auto& c : std::vector<Case>{
             {"dru", false, {"Drums", "Hydrum"}},
             {"DRU", false, {"Drums", "Hydrum"}},
             {"ss", false, {"Bass"}},
             {"zither", false, {}},
             {"", true, {}},
             {"dru", true, {"Drums", "Hydrum", "create new tag: dru"}},
             {"Kalimba", true, {"Kalimba Loops", "create new tag: Kalimba"}},
             {"Zither", true, {"create new tag: Zither"}},
         })
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.allowCreate ? " (may create)" : ""));
        PlainLookAndFeel drawing;
        ZTypeaheadEditor editor (drawing);
        editor.setCandidates (candidates);
        const bool allow = c.allowCreate;
        // The callback stands in for the selector's check of the catalogue. An empty text gives no
        // popup even where it answers true, so there is no create row for a blank name.
        editor.setCanCreate ([allow] (const juce::String&) { return allow; });

        // Null as the second argument means that no popup is open yet to be used again.
        const auto popup = editor.createTypeaheadPopup (c.typed, nullptr);

        EXPECT_EQ (editor.getMatches(), c.rows);
        // No rows must mean no popup at all, not an empty one.
        ASSERT_EQ (popup != nullptr, !c.rows.isEmpty());

        if (auto* list = dynamic_cast<svsdk::TypeaheadPopupMenu*> (popup.get()))
        {
            EXPECT_EQ (juce::StringArray (list->getItems().data(), (int)list->getItems().size()), c.rows);
        }
    }
}

TEST (ZTypeaheadEditor, ThePopupIsAtMostTenRowsHighAndReusedWhileTyping)
{
    PlainLookAndFeel drawing;
    ZTypeaheadEditor editor (drawing);
    juce::StringArray many;

    for (int i = 0; i < 12; ++i)
        many.add ("Kick " + juce::String (i));

    editor.setCandidates (many);

    // The names run from "Kick 0" to "Kick 11". "kick" matches all 12 and is cut to 10 rows, "kick
    // 1" matches Kick 1, Kick 10 and Kick 11, and "kick 11" matches one.
    for (auto [typed, rows] : std::vector<std::pair<const char*, int>>{{"kick", 10}, {"kick 1", 3}, {"kick 11", 1}})
    {
        SCOPED_TRACE (typed);
        auto popup = editor.createTypeaheadPopup (typed, nullptr);
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getHeight(), rows * drawing.getTypeaheadRowHeight());

        // The address is noted before the popup is moved into the next call, since afterwards the
        // local pointer is empty.
        auto* first = popup.get();
        auto again = editor.createTypeaheadPopup (typed, std::move (popup));
        EXPECT_EQ (again.get(), first) << "the open popup is kept while typing";
    }
}

TEST (ZTypeaheadEditor, ChoosingTheCreateRowCreatesFromTheTypedTextAlone)
{
    PlainLookAndFeel drawing;
    ZTypeaheadEditor editor (drawing);
    juce::StringArray created, chosen;
    editor.setCreateAction ([&] (const juce::String& name) { created.add (name); });
    editor.setChooseAction ([&] (const juce::String& row, int, int) { chosen.add (row); });

    // Only the first prefix is taken off. The second row therefore creates a tag called "create
    // new tag: x", which shows that the name is the typed text, whatever it contains.
    editor.handleChosenRow ("create new tag: Kalimba", 0, 0);
    editor.handleChosenRow ("create new tag: create new tag: x", 0, 0);
    // An ordinary row goes to the choose action and must not reach the create action.
    editor.handleChosenRow ("Drums", 0, 0);

    EXPECT_EQ (created, juce::StringArray ({"Kalimba", "create new tag: x"}));
    EXPECT_EQ (chosen, juce::StringArray ({"Drums"}));
}

TEST (ZTypeaheadEditor, ChoosingARowPutsItsTextInAndActsLikeReturn)
{
    struct ReturnListener : public juce::TextEditor::Listener
    {
        void textEditorReturnKeyPressed (juce::TextEditor& e) override { texts.add (e.getText()); }
        juce::StringArray texts;
    } listener;

    PlainLookAndFeel drawing;
    ZTypeaheadEditor editor (drawing);
    editor.addListener (&listener);
    // The false keeps the editor from sending a text change, so choosing the row is the only thing
    // under test.
    editor.setText ("dr", false);

    editor.handleChosenRow ("Drums", 0, 0);

    EXPECT_EQ (editor.getText(), "Drums");
    // The text is there at once but the Return comes through the message queue, so the test pumps
    // until the listener has heard it.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.texts.size() == 1; }));
    EXPECT_EQ (listener.texts, juce::StringArray ({"Drums"}));
    editor.removeListener (&listener);
}

TEST_F (TagEditingTest, DownMovesTheFocusIntoTheListAndClearingTheTextClosesIt)
{
    ZTypeaheadEditor editor (plain);
    editor.setCandidates ({"Drums", "Hydrum", "Bass"});
    editor.setBounds (10, 10, 200, 22);
    window.addAndMakeVisible (editor);
    // The editor starts with the keyboard focus, so that the Down key has something to move.
    editor.grabKeyboardFocus();

    editor.setText ("dru", false);
    // The text was set without a notification, so the change callback is called by hand. It is
    // what opens the popup here and closes it further down.
    editor.textEditorTextChanged (editor);
    auto* popup = dynamic_cast<svsdk::TypeaheadPopupMenu*> (editor.getPopup());
    ASSERT_NE (popup, nullptr);

    // The key must be reported as used, or it would go on to other key handlers. The focus itself
    // may arrive later, hence the pumping.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &editor));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return popup->hasKeyboardFocus (true); }));
    EXPECT_EQ (popup->getListBox().getSelectedRow(), 0);

    // Clearing the text makes the editor drop its popup, so the pointer taken above must not be
    // used after this.
    editor.setText ({}, false);
    editor.textEditorTextChanged (editor);
    EXPECT_EQ (editor.getPopup(), nullptr);
}

//==============================================================================
TEST_F (TagEditingTest, ARenameUndoneOnTheUndoThreadReachesSelectorAndChipWidthsOnTheMessageThread)
{
    // Undo runs on its own thread and needs a database there, so a temporary one is set up and
    // attached before anything is undone.
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase database{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    undoThread->setDatabase (&database);
    juce::UndoManager undoManager;

    auto selector = makeSelector (instruments, lookAndFeel);
    settle();
    // Measured before the rename, as the value to which the undo must bring the width back.
    const auto kickWidth = lookAndFeel.getTagTextWidth (kick, 20, false);

    auto renamed = catalogue.get()->getTag (kick);
    renamed.name = "Kick Drum With A Long Name";
    // The undo manager takes ownership of the action, which holds the tag as it was and as it will
    // be, so undo can write the old one back.
    ASSERT_TRUE (undoManager.perform (new UndoableUpdateTag (catalogue.get()->getTag (kick), renamed, nullptr,
                                                             catalogue.get())));
    settle();
    EXPECT_TRUE (selector->getAllNames().contains ("Kick Drum With A Long Name"));
    EXPECT_GT (lookAndFeel.getTagTextWidth (kick, 20, false), kickWidth) << "measured again for the new name";

    // The catalogue tells its listeners on the undo thread: they only ask for work on this one.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_TRUE (selector->getAllNames().contains ("Kick Drum With A Long Name")) << "not rebuilt on the undo thread";
    // The width is already the old one although no message has been delivered. Measuring follows
    // the catalogue at once, while the selector's names wait for the message thread.
    EXPECT_EQ (lookAndFeel.getTagTextWidth (kick, 20, false), kickWidth);

    settle();
    EXPECT_TRUE (selector->getAllNames().contains ("Kick"));
    EXPECT_FALSE (selector->getAllNames().contains ("Kick Drum With A Long Name"));
    // The database is a local of this test, so the thread must let go of it before it is
    // destroyed.
    undoThread->setDatabase (nullptr);
}

TEST_F (TagEditingTest, ChipsWrapAndTheEditorFollowsTheLastOne)
{
    // Widths are those of whole chips. The other fields are what the layout must give for them:
    // chip bounds, the editor's position and the selector's height.
    struct Case
    {
        const char* label;
        std::vector<std::pair<juce::Uuid, int>> placedWidths;
        int width;
        std::vector<juce::Rectangle<int>> chips;
        juce::Point<int> editorAt;
        int height;
    };

    // Chips start at (4, 4), are 20 high and have gaps of 4. In 110, the second chip would run
    // from 58 to 118, so it wraps to y = 28. The editor stands 11 right of the last chip and 1
    // above its top: 64 + 11 = 75 and 27. One line needs 4 + 20 + 4 = 28, and each further line
    // adds 24, giving 52. A 50 wide chip in 60 leaves only 6 after it, so the editor moves down
    // alone. A chip that is too wide keeps its width and its line.
    for (const auto& c : std::vector<Case>{
             {"50 and 60 in 110", {{bass, 50}, {drums, 60}}, 110, {{4, 4, 50, 20}, {4, 28, 60, 20}}, {75, 27}, 52},
             {"50 and 60 in 200", {{bass, 50}, {drums, 60}}, 200, {{4, 4, 50, 20}, {58, 4, 60, 20}}, {129, 3}, 28},
             {"no room for the plus sign", {{bass, 50}}, 60, {{4, 4, 50, 20}}, {11, 27}, 52},
             {"a chip wider than the selector", {{bass, 150}}, 100, {{4, 4, 150, 20}}, {11, 27}, 52},
             {"no chips", {}, 100, {}, {11, 3}, 28},
         })
    {
        SCOPED_TRACE (c.label);
        // The holder lives as long as the fixture, so each case assigns an empty one to drop the
        // tags of the case before.
        holder.operator= (svsdk::TagStateHolder());
        plain.widths.clear();

        for (auto [tag, width] : c.placedWidths)
        {
            // A chip is 18 wider than its text, so a chip of 50 needs a text width of 32.
            plain.widths[tag] = width - 18;
            holder.setTagState (tag, 1);
        }

        auto selector = makeSelector (instruments, plain, juce::Uuid::null(), c.width);
        settle();

        // Fatal, because the loop below indexes the chips by the expected count.
        ASSERT_EQ (selector->getChips().size(), (int)c.chips.size());

        for (size_t i = 0; i < c.chips.size(); ++i)
            EXPECT_EQ (selector->getChips()[(int)i]->getBounds(), c.chips[i]) << i;

        // Laying out again at the same width must return the height that the selector has already
        // given itself.
        EXPECT_EQ (selector->layoutTags (c.width), c.height);
        EXPECT_EQ (selector->getHeight(), c.height);
        ASSERT_NE (selector->getEditor(), nullptr);
        EXPECT_EQ (selector->getEditor()->getPosition(), c.editorAt);
    }
}

TEST_F (TagEditingTest, ChipsShowTheCategoryAndBelowColouredOrFaded)
{
    // State 1 means that every edited item has the tag, 2 that only some do. Kick sits below
    // Drums, so it also shows that the category covers deeper levels.
    holder.setTagState (kick, 1);
    holder.setTagState (bass, 2);
    holder.setTagState (house, 1); // another category
    auto selector = makeSelector (instruments, lookAndFeel);
    settle();

    EXPECT_EQ (chipNames (*selector), juce::StringArray ({"Bass 2", "Kick 1"}));
    EXPECT_FALSE (selector->getOfferedNames().contains ("Kick")) << "a tag every item has is not offered";
    EXPECT_TRUE (selector->getOfferedNames().contains ("Bass")) << "a tag some items have still is";
    EXPECT_EQ (selector->getEditor()->getCandidates(), selector->getOfferedNames());
    // All names include the ones already on the items, as these are needed to recognise a typed
    // name. House is missing because it belongs to another category.
    EXPECT_EQ (selector->getAllNames(), juce::StringArray ({"Bass", "Drums", "Kick", "Snare"}));

    // A change of the catalogue rebuilds the names with the same rule.
    catalogue.get()->addTag (svtagtest::makeTag (juce::Uuid(), genres, "Techno"), true);
    // Techno is a genre, so the instrument names must come out unchanged. Kick must stay left out,
    // as it still is on every item.
    settle();
    EXPECT_EQ (selector->getOfferedNames(), juce::StringArray ({"Bass", "Drums", "Snare"}));
    EXPECT_EQ (selector->getEditor()->getCandidates(), selector->getOfferedNames());

    // A renamed tag's chip takes its new width at once.
    auto* kickChip = selector->getChips()[1];
    // The same chip object is measured before and after the rename, so the rename must resize it
    // and not replace it.
    const auto before = kickChip->getWidth();
    auto renamed = catalogue.get()->getTag (kick);
    renamed.name = "Kick With A Much Longer Name";
    catalogue.get()->updateTag (renamed);
    settle();
    EXPECT_EQ (kickChip->getWidth(), lookAndFeel.getTagTextWidth (kick, 20, false) + 18);
    EXPECT_GT (kickChip->getWidth(), before + 50);
}

TEST_F (TagEditingTest, ReturnAddsTheTagNamedIgnoringCase)
{
    // States are those of the holder: 0 for no item, 1 for all, 2 for some. The case says what
    // Return does to the holder and what it leaves in the editor.
    struct Case
    {
        const char* typed;
        int bassStateBefore;
        juce::Uuid applied; // null: nothing applied
        bool editorHidden;
        const char* textAfter;
    };

    const auto none = juce::Uuid::null();

    // "bass" at state 2 goes to 1 and is announced, while at state 1 it changes nothing but still
    // closes the editor. "Kic" shows that a partial name is no match: the editor stays open with
    // its text so the user can go on typing.
    for (const auto& c : std::vector<Case>{
             {"kick", 0, kick, true, ""},
             {"KICK", 0, kick, true, ""},
             {"bass", 2, bass, true, ""},
             {"Bass", 1, none, true, ""}, // already on every item: nothing to tell
             {"Kic", 0, none, false, "Kic"},
             {"House", 0, none, false, "House"}, // a tag of another category
             {"", 0, none, true, ""},
         })
    {
        SCOPED_TRACE (c.typed);
        holder.operator= (svsdk::TagStateHolder());

        if (c.bassStateBefore != 0)
            holder.setTagState (bass, c.bassStateBefore);

        auto selector = makeSelector (instruments, lookAndFeel);
        settle();
        AnnouncementRecorder recorder;
        // Added after the states are set and settled, so only what Return does is heard.
        holder.addListener (&recorder);

        selector->showEditor();
        auto* editor = selector->getEditor();
        editor->setText (c.typed, false);
        // The handler is called directly, and the checks follow without settling: applying the tag
        // is part of the call.
        selector->textEditorReturnKeyPressed (*editor);

        // A null id marks the cases where the holder must stay silent, whether the name was
        // unknown, already applied or empty.
        if (c.applied.isNull())
        {
            EXPECT_TRUE (recorder.heard.empty());
        }
        else
        {
            ASSERT_EQ (recorder.heard.size(), 1u);
            EXPECT_EQ (recorder.heard[0].first, c.applied);
            EXPECT_TRUE (recorder.heard[0].second);
            EXPECT_EQ (holder.getTagState (c.applied), 1);
        }

        EXPECT_EQ (editor->getText(), juce::String (c.textAfter));
        EXPECT_EQ (!editor->isVisible(), c.editorHidden);
        // The recorder ends with this round of the loop while the holder lives on, so it has to be
        // taken off the list.
        holder.removeListener (&recorder);
    }
}

TEST_F (TagEditingTest, TheCloseButtonRemovesTheTagAndOffersItsNameAgainAtTheEnd)
{
    holder.setTagState (kick, 1);
    holder.setTagState (bass, 1);
    auto selector = makeSelector (instruments, lookAndFeel);
    settle();
    ASSERT_EQ (chipNames (*selector), juce::StringArray ({"Bass 1", "Kick 1"}));
    ASSERT_EQ (selector->getOfferedNames(), juce::StringArray ({"Drums", "Snare"}));

    // Chip 1 is Kick. The checks below come before any message is delivered, so the holder, the
    // chips and the candidates must all be updated within this call.
    selector->tagCloseButtonClicked (selector->getChips()[1]);

    EXPECT_EQ (holder.getTagState (kick), 0);
    EXPECT_EQ (chipNames (*selector), juce::StringArray ({"Bass 1"}));
    // Kick is simply put at the end here. The sorted order comes back only when the names are
    // rebuilt, which is checked after the second removal.
    EXPECT_EQ (selector->getEditor()->getCandidates(), juce::StringArray ({"Drums", "Snare", "Kick"}));

    // The chip's own button does the same.
    settle();
    // The close button is taken to be the chip's first child, so adding another child before it
    // would break this test.
    auto* closeButton = dynamic_cast<juce::Button*> (selector->getChips()[0]->getChildComponent (0));
    ASSERT_NE (closeButton, nullptr);
    // triggerClick only posts the click, so the holder changes a little later and the test has to
    // pump for it.
    closeButton->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return holder.getTagState (bass) == 0; }));
    settle();

    EXPECT_TRUE (selector->getChips().isEmpty());
    EXPECT_EQ (selector->getEditor()->getCandidates(), selector->getAllNames())
        << "rebuilt from the holder's states after the removal";
}

TEST_F (TagEditingTest, BackspaceInAnEmptyEditorRemovesTheLastChipOnlyWhenEnabled)
{
    // One key press on a selector with two chips. It removes a tag only if the option is on, the
    // editor is empty and no modifier is held.
    struct Case
    {
        const char* label;
        bool enabled;
        const char* text;
        juce::ModifierKeys mods;
        bool removes;
    };

    for (const auto& c : std::vector<Case>{
             {"enabled", true, "", {}, true},
             {"not enabled", false, "", {}, false},
             {"text in the editor", true, "ki", {}, false},
             {"with Shift", true, "", juce::ModifierKeys::shiftModifier, false},
         })
    {
        SCOPED_TRACE (c.label);
        holder.operator= (svsdk::TagStateHolder());
        holder.setTagState (kick, 1);
        holder.setTagState (bass, 1);
        auto selector = makeSelector (instruments, lookAndFeel);
        settle();
        selector->setDeleteKeyRemovesTags (c.enabled);
        auto* editor = selector->getEditor();
        editor->setText (c.text, false);

        // The selector gets the key before the editor does. It must say "used" only when it
        // removes a chip, or Backspace would no longer delete typed text.
        const auto consumed = selector->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, c.mods, 0), editor);
        // Settled before the states are read, so a removal that came late would also be seen in
        // the cases that expect none.
        settle();

        EXPECT_EQ (consumed, c.removes);
        // Chips are in the catalogue's order, Bass then Kick, so the last one is Kick although it
        // was set first.
        EXPECT_EQ (holder.getTagState (kick), c.removes ? 0 : 1) << "Kick is the last chip";
        EXPECT_EQ (holder.getTagState (bass), 1);
    }
}

TEST_F (TagEditingTest, EscapeDiscardsTheTypedTextWithAFreshEditor)
{
    auto selector = makeSelector (instruments, lookAndFeel);
    settle();
    selector->showEditor();
    selector->getEditor()->setText ("Kic", false);

    // Escape gives the selector a new editor, so a pointer or reference to the old one must not be
    // kept across this call.
    selector->textEditorEscapeKeyPressed (*selector->getEditor());

    ASSERT_NE (selector->getEditor(), nullptr);
    EXPECT_TRUE (selector->getEditor()->isEmpty());
    EXPECT_FALSE (selector->getEditor()->isVisible());
    // The prompt and the candidates belong to the editor object, so both have to be set again on
    // the new one.
    EXPECT_EQ (selector->getEditor()->getTextToShowWhenEmpty(), "add tag...");
    EXPECT_EQ (selector->getEditor()->getCandidates(), selector->getOfferedNames());
}

TEST_F (TagEditingTest, ColourMessageSetsThePromptAgainInTheCurrentColour)
{
    // The colours are globals shared with other tests, and this one changes propertiesFg, hence
    // the guard around it.
    svtest::ColourTableGuard guard;
    auto selector = makeSelector (instruments, lookAndFeel);
    auto* editor = selector->getEditor();
    // The editor is shown and sized by hand, because a hidden or empty one would give no picture
    // of the prompt.
    editor->setVisible (true);
    editor->setBounds (0, 0, 120, 24);

    // The prompt is drawn half transparent over the grey box: red shows as red over green.
    const auto reddishPixels = [&]
    {
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
        // The margin of 60 keeps greys and faint tints from counting as red.
        return imagecheck::countPixels (shot, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60; });
    };

    // No red before the change, so any red found later must come from the new colour.
    EXPECT_EQ (reddishPixels(), 0);

    SvColours::propertiesFg = juce::Colours::red;
    // Changing the global alone does not reach the editor, which keeps the prompt colour it was
    // given. The message is what makes the selector set the prompt again.
    bus.post<SimpleMessageManager::MessageNoContent<3>>();

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return reddishPixels() > 0; }))
        << "the prompt is drawn in the new colour";
    EXPECT_EQ (editor->getTextToShowWhenEmpty(), "add tag...");
}

//==============================================================================
TEST_F (TagEditingTest, CreatingATagOrRefusingIt)
{
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};

    // Either a name that is created or none, and optionally a line that the refusal must log.
    struct Case
    {
        const char* label;
        juce::Uuid category, parent;
        const char* typed;
        const char* expectedName; // null: nothing is created
        const char* logged;
    };

    const auto system = SpecialUuids::tagTreeSystemLocation;
    const auto root = SpecialUuids::tagTreeRoot;
    const auto none = juce::Uuid::null(); // the parent: the category itself

    // All cases share one catalogue, so tags made by earlier ones stay, and no later case may use
    // their names. Names are compared without regard to case and across the whole catalogue, which
    // is why "house" is refused among instruments.
    for (const auto& c : std::vector<Case>{
             {"a new name, trimmed", instruments, none, " \tKalimba \n", "Kalimba", nullptr},
             {"below a given parent", instruments, drums, "Tom", "Tom", nullptr},
             {"a name of this category in other letters", instruments, none, "kICK", nullptr,
              "A tag with this name already exists"},
             {"a name of another category", instruments, none, "house", nullptr, "A tag with this name already exists"},
             {"a category that is the root", root, none, "Zither", nullptr, "cannot add tag to root or system location"},
             {"a parent that is the system location", instruments, system, "Zither", nullptr,
              "cannot add tag to root or system location"},
             {"a blank name", instruments, none, "  \t", nullptr, nullptr},
         })
    {
        SCOPED_TRACE (c.label);
        auto selector = makeSelector (c.category, lookAndFeel, c.parent);
        const auto before = catalogue.get()->getAllTags().size();
        // Two refusals share each log text, so the lines are counted before and after. The second
        // "already exists" case starts from one line and has to end with two.
        const auto loggedBefore = c.logged != nullptr ? svtest::usageLogLinesWith (logFolder.get(), c.logged).size() : 0;

        selector->createTag (c.typed);

        if (c.expectedName == nullptr)
        {
            EXPECT_EQ (catalogue.get()->getAllTags().size(), before);
            // Each round makes a new selector and nothing may be undoable in it, so the undo
            // history belongs to the selector and does not carry over tags made by earlier ones.
            EXPECT_FALSE (selector->getUndoManager().canUndo());
        }
        else
        {
            const auto made = catalogue.get()->findTagByName (c.expectedName);
            ASSERT_FALSE (made.isNull());
            const auto tag = catalogue.get()->getTag (made);
            // The same rule as in the selector: without a parent of its own the tag goes below the
            // category. "Tom" is given Drums and must land there.
            const auto parent = c.parent.isNull() ? c.category : c.parent;
            EXPECT_EQ (tag.parentId, parent);
            // A new tag takes the colour of its direct parent, not one of its own.
            EXPECT_EQ (tag.colour, catalogue.get()->getTag (parent).colour);
            EXPECT_FALSE (tag.readOnly);
            EXPECT_TRUE (selector->getUndoManager().canUndo());
            // Checked without settling, since a Return that follows at once must already find the
            // name.
            EXPECT_TRUE (selector->getAllNames().contains (c.expectedName));
        }

        if (c.logged != nullptr)
        {
            EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), c.logged).size(), loggedBefore + 1);
        }
    }
}

TEST_F (TagEditingTest, TheCreateRowIsOfferedOnlyForNamesNoTagHas)
{
    auto selector = makeSelector (instruments, lookAndFeel);
    auto& editor = *selector->getEditor();

    // The name is compared trimmed and without regard to case, so " Kick " counts as taken, and
    // HOUSE is taken although it is in another category. Three spaces are a blank name and give no
    // create row.
    for (auto [typed, offered] : std::vector<std::pair<const char*, bool>>{
             {"Kalimba", true}, {"kick", false}, {"HOUSE", false}, {" Kick ", false}, {"   ", false}})
    {
        SCOPED_TRACE (typed);
        // The returned popup is dropped at once. The matches stay in the editor, and only they are
        // read.
        editor.createTypeaheadPopup (typed, nullptr);
        EXPECT_EQ (editor.getMatches().contains ("create new tag: " + juce::String (typed)), offered);
    }
}

TEST_F (TagEditingTest, ANewTagIsAppliedByTheReturnThatFollowsItsCreation)
{
    auto selector = makeSelector (instruments, lookAndFeel);
    settle();
    AnnouncementRecorder recorder;
    holder.addListener (&recorder);
    selector->showEditor();
    auto* editor = selector->getEditor();

    // The catalogue announces the new tag only later; Return must find it before that.
    selector->createTag ("Kalimba");
    // Nothing is settled between creating the tag and Return, so the selector cannot be relying on
    // the catalogue's later announcement.
    editor->setText ("Kalimba", false);
    selector->textEditorReturnKeyPressed (*editor);

    const auto made = catalogue.get()->findTagByName ("Kalimba");
    ASSERT_FALSE (made.isNull());
    EXPECT_EQ (holder.getTagState (made), 1);
    // One announcement in all: creating the tag must not apply it, only the Return does.
    ASSERT_EQ (recorder.heard.size(), 1u);
    EXPECT_EQ (recorder.heard[0].first, made);

    // Through the create row, as the user does it: the typed Return runs later.
    settle();
    editor->setText ("Zither", false);
    // Choosing the row creates the tag first and then queues a Return with its name, so the tag
    // exists by the time the Return looks for it.
    editor->handleChosenRow ("create new tag: Zither", 0, 0);
    // The recorder still holds the announcement for Kalimba, so Zither's is the second.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return recorder.heard.size() == 2; }));
    const auto zither = catalogue.get()->findTagByName ("Zither");
    EXPECT_EQ (recorder.heard[1].first, zither);
    EXPECT_EQ (holder.getTagState (zither), 1);
    settle();
    EXPECT_EQ (chipNames (*selector), juce::StringArray ({"Kalimba 1", "Zither 1"}));
    holder.removeListener (&recorder);
}

//==============================================================================
TEST (PropertiesSidebarTags, RowsAndButtonArePlacedBelowTheHeader)
{
    // Rows start at 34, below the header, with 2 between them: 34 + 30 + 2 = 66, then 66 + 20 + 2
    // = 88. A row of height 0 still takes its gap, so the next top is 90. The last row ends at
    // 176, and 2 + 12 below it give 190.
    const auto placement = PropertiesSidebarTags::placeRows (300, {30, 20, 0, 20, 20, 20, 20});
    EXPECT_EQ (placement.height, 190);
    const std::vector<int> tops{34, 66, 88, 90, 112, 134, 156};

    for (size_t i = 0; i < tops.size(); ++i)
        EXPECT_EQ (placement.rows[i], juce::Rectangle<int> (10, tops[i], 280, placement.rows[i].getHeight())) << i;

    // The button is 80 wide and ends 10 from the right: 300 - 10 - 80 = 210. At 60 only 40 remain
    // between the margins, so it shrinks. At 20 and at 12 nothing remains, and its width stops at
    // 0 instead of going negative.
    for (auto [width, button] : std::vector<std::pair<int, juce::Rectangle<int>>>{{300, {210, 0, 80, 34}},
                                                                                   {60, {10, 0, 40, 34}},
                                                                                   {20, {10, 0, 0, 34}},
                                                                                   {12, {10, 0, 0, 34}}})
    {
        SCOPED_TRACE (width);
        const auto at = PropertiesSidebarTags::placeRows (width, {28});
        EXPECT_EQ (at.button, button);
        EXPECT_EQ (at.rows[0].getWidth(), juce::jmax (0, width - 20));
    }
}

TEST_F (TagEditingTest, ThePanelHoldsTheSevenCategoriesAndFollowsItsRows)
{
    PropertiesSidebarTags panel (services, holder, nullptr);
    window.addAndMakeVisible (panel);
    // The height of 10 is only a start. The panel works out its own from its rows, as the check
    // below shows.
    panel.setBounds (0, 0, 300, 10);

    ASSERT_EQ (panel.getNumRows(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (panel.getRow (i).getCategory(), PropertiesSidebarTags::categories[(size_t)i]) << i;

    // Empty rows are 28 high: a chip line and its two margins.
    EXPECT_EQ (panel.getHeight(), 34 + 7 * (28 + 2) + 12);
    EXPECT_EQ (panel.getManageButton().getBounds(), juce::Rectangle<int> (210, 0, 80, 34));

    // Enough tags for a second chip line in the first row make the panel taller by one line.
    for (const auto& tag : {kick, snare, bass, drums})
        holder.setTagState (tag, 1);

    // Narrowing the panel to 160 leaves too little room for four chips on one line. The height is
    // passed back unchanged, so any growth comes from the rows.
    panel.setBounds (0, 0, 160, panel.getHeight());
    settle();
    const auto firstRow = panel.getRow (0).getHeight();
    EXPECT_GT (firstRow, 28);
    // Only the first row has chips, so the other six keep 28 + 2 each and are merely moved down.
    EXPECT_EQ (panel.getHeight(), 34 + firstRow + 2 + 6 * (28 + 2) + 12);
    EXPECT_EQ (panel.getRow (1).getY(), 34 + firstRow + 2);
}

TEST_F (TagEditingTest, RowLabelsAndSelectorShare)
{
    // The width is that of a row. The label takes its share of it and the selector gets the rest.
    struct Case
    {
        juce::Uuid category;
        int width, labelWidth;
        const char* label;
        juce::Rectangle<int> selector;
    };

    PropertiesSidebarTags panel (services, holder, nullptr);

    // The selector starts 7 after the label and takes what is left: at 200 that is 63 + 7 = 70 and
    // 130, at 300 it is 98 + 7 = 105 and 195. A label of 63 shows the short "Types", one of 98 the
    // full name. At 20 the label has no width, and the selector still gets 13.
    for (const auto& c : std::vector<Case>{
             {types, 200, 63, "Types", {70, 0, 130, 28}},
             {types, 300, 98, "Sample Types", {105, 0, 195, 28}},
             {instruments, 200, 63, "Instruments", {70, 0, 130, 28}},
             {types, 20, 0, "Types", {7, 0, 13, 28}},
         })
    {
        SCOPED_TRACE (juce::String (c.width) + " " + c.label);
        auto& row = panel.getRow (c.category == types ? 5 : 0);
        // The margin is added on both sides, so that the row itself comes out at the width of the
        // case.
        panel.setSize (c.width + 2 * PropertiesSidebarTags::margin, 300); // the rows take the inner width
        ASSERT_EQ (row.getWidth(), c.width);
        EXPECT_EQ (row.getLabelWidth(), c.labelWidth);
        EXPECT_EQ (row.getLabelText(), juce::String (c.label));
        EXPECT_EQ (row.getSelector().getBounds(), c.selector);
    }
}

TEST_F (TagEditingTest, ThePlusSignShowsOnTheRowUnderThePointerOnly)
{
    PropertiesSidebarTags panel (services, holder, nullptr);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 10);
    settle();

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Counted up by one for each event, so the events have rising times even when they are sent
    // within one millisecond.
    auto time = juce::Time::currentTimeMillis();

    // Goes from panel to screen to window coordinates. The pointer's position is set as well as
    // the event sent, so code that asks where the mouse is gets the same answer as code that
    // handles the event.
    const auto moveTo = [&] (juce::Point<int> inPanel)
    {
        const auto onScreen = panel.localPointToGlobal (inPanel).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (onScreen), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                ++time);
    };

    // One character per row from top to bottom, so ".+....." means that only the second row shows
    // its plus sign. A single comparison thus also checks that the row left behind has hidden its
    // own.
    const auto showing = [&]
    {
        juce::String shown;

        for (int i = 0; i < panel.getNumRows(); ++i)
            shown << (panel.getRow (i).getSelector().getPlusSign().isVisible() ? "+" : ".");

        return shown;
    };

    moveTo (panel.getRow (1).getBounds().getCentre());
    EXPECT_EQ (showing(), ".+.....");
    // The row must still count as under the pointer when one of its children receives the mouse.
    moveTo (panel.getRow (1).getBounds().getCentre().translated (60, 3)); // over the selector inside it
    EXPECT_EQ (showing(), ".+.....");
    moveTo (panel.getRow (2).getBounds().getCentre());
    EXPECT_EQ (showing(), "..+....");
    // The header is 34 high, so y = 20 is inside the panel but above its first row.
    moveTo ({5, 20}); // the header
    EXPECT_EQ (showing(), ".......");
    moveTo (panel.getRow (6).getBounds().getCentre());
    EXPECT_EQ (showing(), "......+");
    // The panel is 300 wide and the window 420, so x = 350 leaves the last row without entering
    // another one.
    moveTo ({350, 280}); // out of the panel, still in the window
    EXPECT_EQ (showing(), ".......");
}
