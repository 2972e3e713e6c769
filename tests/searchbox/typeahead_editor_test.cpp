// The typeahead editor base: where its popup goes and how wide it is, when the popup closes
// (focus elsewhere, another application in front, a click into another component), the Down
// arrow, and keys typed while the popup has the focus. Also the plain string popup's height and
// choosing one of its rows.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <searchbox/sv_search_box_menu.h>
#include <searchbox/sv_tag_look_and_feel.h>
#include <searchbox/sv_typeahead_editor.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using svsdk::BasicTypeaheadEditor;
using svsdk::TypeaheadPopupMenu;

/** Draws nothing; the typeahead row height is whatever the test sets. */
class TypeaheadTestLookAndFeel : public svsdk::TagLookAndFeel
{
public:
    // The tag methods must be overridden for the class to be instantiated, but none of the tests
    // looks at a tag, so they draw nothing and return neutral values.
    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool,
                  int, bool, bool) override
    {
    }
    int getTagTextWidth (const juce::Uuid&, int, bool) override { return 0; }
    juce::String getTagName (const juce::Uuid&, bool) override { return {}; }
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return a < b; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}
    int getTypeaheadRowHeight() override { return rowHeight; }
    // Opaque black and white differ from each other and from a transparent pixel. The row painting
    // test needs this to tell a plain row, a selected row and an unpainted one apart.
    juce::Colour getTypeaheadBackgroundColour() override { return juce::Colours::black; }
    juce::Colour getTypeaheadTextColour() override { return juce::Colours::white; }

    // The popup reads this through getTypeaheadRowHeight(), so a test that wants another height
    // sets it before it fills the popup.
    int rowHeight = 20;
};

/** Offers a string list (one row per character typed), a plain focusable component, a search
    menu, or nothing, and can pretend that another application has come to the front.
*/
class TestTypeaheadEditor : public BasicTypeaheadEditor
{
public:
    // Selects what the next createTypeaheadPopup() call builds. Changing it does nothing to a
    // popup that is already open; the text has to change again first.
    enum class PopupKind
    {
        stringList,
        plainComponent,
        searchMenu,
        none
    };

    explicit TestTypeaheadEditor (TypeaheadTestLookAndFeel& lookAndFeelToUse) : lookAndFeel (lookAndFeelToUse)
    {
    }

    // Each call builds a fresh component and never hands the previous one back. As previous is
    // taken by value, the old popup is destroyed when the call is over, so pointers to it from
    // before a text change must not be used afterwards.
    std::unique_ptr<juce::Component> createTypeaheadPopup (const juce::String& text,
                                                           std::unique_ptr<juce::Component> previous) override
    {
        // Recorded before the switch, so calls that end up returning no popup are logged too.
        textsAsked.add (text);
        hadPrevious.push_back (previous != nullptr);

        switch (kind)
        {
            case PopupKind::stringList:
            {
                auto list = std::make_unique<TypeaheadPopupMenu> (lookAndFeel);
                std::vector<juce::String> items;

                // The number of rows equals the text length and each row ends in its index: "ki"
                // gives "ki0" and "ki1", which is 40 px at the default row height of 20. Tests
                // rely on this to predict the popup's height and the text of a chosen row. An
                // empty text gives an empty list here, not a null popup.
                for (int i = 0; i < text.length(); ++i)
                    items.push_back (text + juce::String (i));

                list->setItems (items);
                // The callback only records the choice. It neither hides the popup nor changes the
                // editor's text, so a test can go on using the same popup after choosing a row.
                list->setOnSelect ([this] (const juce::String& item, TypeaheadPopupMenu&)
                                   { chosen.add (item); });
                return list;
            }
            case PopupKind::plainComponent:
            {
                auto plain = std::make_unique<juce::Component>();
                // Without this the component would refuse grabKeyboardFocus(), and the tests that
                // put the focus in a plain popup would be testing nothing.
                plain->setWantsKeyboardFocus (true);
                plain->setSize (150, 60);
                return plain;
            }
            case PopupKind::searchMenu:
            {
                auto menu = std::make_unique<svsdk::SearchBoxMenu> (lookAndFeel);
                svsdk::SearchBoxMenuData data;
                data.addItem (svsdk::SearchBoxMenuData::advancedSection, "Files containing " + text.quoted(),
                              0, {});
                // The rows are built after the item is added and before the data is handed to the
                // menu, so that the menu receives finished rows.
                data.buildRows();
                menu->setMenuData (data);
                return menu;
            }
            case PopupKind::none:
                break;
        }

        // A null result means there is nothing to offer. The tests expect the editor to close an
        // open popup in that case.
        return nullptr;
    }

    void moveFocusIntoPopup() override
    {
        // Counted before looking at the popup, so the count shows that the hook was called even if
        // no focus moved.
        ++focusMoves;

        // The specific types are tried first because the last branch accepts any component. The
        // list and the menu have to select a row as well as take the focus, which a bare
        // grabKeyboardFocus() on the popup would not ask for.
        if (auto* list = dynamic_cast<TypeaheadPopupMenu*> (getPopup()))
            list->focusFirstItem();
        else if (auto* menu = dynamic_cast<svsdk::SearchBoxMenu*> (getPopup()))
            menu->selectFirstItem();
        else if (auto* shown = getPopup())
            shown->grabKeyboardFocus();
    }

    // Replaces the real query, so the results don't depend on which application happens to be in
    // front on the machine running the tests.
    bool isApplicationInForeground() const override { return inForeground; }

    using BasicTypeaheadEditor::checkPopupFocus;

    TypeaheadTestLookAndFeel& lookAndFeel;
    PopupKind kind = PopupKind::stringList;
    bool inForeground = true;
    int focusMoves = 0;
    juce::StringArray textsAsked, chosen;
    // One entry per createTypeaheadPopup() call, in step with textsAsked: true where an open popup
    // was passed in.
    std::vector<bool> hadPrevious;
};

/** A window with the editor and, below it and clear of the popup, another text field to take
    the focus away.
*/
class TypeaheadEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With these bounds a popup starts at y = 20 + 24 = 44 in the window. The longest text
        // used with this editor, "hello", gives five rows and ends at 44 + 100 = 144, which leaves
        // the other field at y = 160 uncovered and clickable.
        window.setBounds (60, 70, 400, 200);
        editor.setBounds (10, 20, 180, 24);
        other.setBounds (10, 160, 180, 24);
        window.addAndMakeVisible (editor);
        window.addAndMakeVisible (other);
        window.addToDesktop (0);
        window.setVisible (true);
        // A component can take the keyboard focus only once it is showing, and the window may
        // appear some time after the call, so messages are pumped before the focus is grabbed.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return window.isShowing(); }));
        editor.grabKeyboardFocus();
    }

    void TearDown() override
    {
        // The popup is a desktop window of its own. Removing the test window would not take it
        // away, so it is closed first.
        editor.hidePopup();
        window.removeFromDesktop();
    }

    /** Sets the text and delivers the change as typing would. */
    void type (const juce::String& text)
    {
        // Passing false suppresses the editor's own change message, which would arrive later
        // through the message queue. Calling the listener directly makes the popup exist as soon
        // as type() returns, and the change is handled once.
        editor.setText (text, false);
        editor.textEditorTextChanged (editor);
    }

    /** Presses and releases the left button at a point of a component on the desktop. */
    void clickAt (juce::Component& component, juce::Point<int> local)
    {
        // The peer belongs to the window that contains the component, which may be the test window
        // or the popup's own. A failed assertion leaves just this helper, not the test that called
        // it.
        auto* peer = component.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = component.localPointToGlobal (local).toFloat();
        // The mouse source is moved to the same screen point that the events below describe, so
        // code that asks the desktop for the pointer position agrees with code that reads the
        // event.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        const auto inPeer = peer->globalToLocal (onScreen);

        // No button, left button, no button: the pointer arrives, presses and releases. The time
        // stamp grows with each event, so none appears to be older than the one before.
        for (auto mods : {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                          juce::ModifierKeys()})
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    // Declared before the editor because the editor and its popups keep a reference to it. Members
    // are destroyed in reverse order, so it outlives them; the window likewise outlives its two
    // children.
    TypeaheadTestLookAndFeel lookAndFeel;
    juce::Component window;
    TestTypeaheadEditor editor{lookAndFeel};
    juce::TextEditor other;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace

// The height is the smaller of the item count and ten, times the row height. With 11 rows of 17 px
// that is 10 * 17 = 170, and with no items it is 0.
TEST (TypeaheadPopupMenu, IsAtMostTenRowsHigh)
{
    struct Case
    {
        int rowHeight, items, expectedHeight;
    };

    for (const auto& c :
         std::vector<Case>{{20, 25, 200}, {20, 10, 200}, {20, 3, 60}, {20, 0, 0}, {17, 11, 170}})
    {
        TypeaheadTestLookAndFeel lookAndFeel;
        lookAndFeel.rowHeight = c.rowHeight;
        TypeaheadPopupMenu popup (lookAndFeel);
        // The height of 99 matches none of the cases, so the expected height can only come from
        // setItems(). The position and the width must survive it.
        popup.setBounds (5, 6, 210, 99);

        popup.setItems (std::vector<juce::String> ((size_t)c.items, "Kick"));

        SCOPED_TRACE (juce::String (c.items) + " rows of " + juce::String (c.rowHeight));
        EXPECT_EQ (popup.getHeight(), c.expectedHeight);
        EXPECT_EQ (popup.getListBox().getRowHeight(), c.rowHeight);
        EXPECT_EQ (popup.getListBox().getNumRowsOnScreen(), juce::jmin (c.items, 10));
        EXPECT_EQ (popup.getBounds().getTopLeft(), juce::Point<int> (5, 6));
        EXPECT_EQ (popup.getWidth(), 210);
    }
}

// Return and a click on a row must lead to the same callback. Rows count from 0, so 1 is "Kick"
// and 2 is "Snare".
TEST (TypeaheadPopupMenu, ChoosingARowHandsItsTextAndThePopupToTheCallback)
{
    TypeaheadTestLookAndFeel lookAndFeel;
    TypeaheadPopupMenu popup (lookAndFeel);
    popup.setItems ({"Bass", "Kick", "Snare"});

    // Without a callback choosing does nothing (and does not crash).
    popup.returnKeyPressed (1);

    // The popup's address is stored with the text, so the comparison below also proves that the
    // callback was given this very popup.
    std::vector<std::pair<juce::String, TypeaheadPopupMenu*>> chosen;
    popup.setOnSelect (
        [&] (const juce::String& item, TypeaheadPopupMenu& from) {
            chosen.push_back ({item, &from});
        });

    popup.returnKeyPressed (1);
    // The row is passed as the first argument; the mouse event is there because the signature
    // requires one.
    popup.listBoxItemClicked (2, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &popup, &popup, juce::Time(),
                                                   {}, juce::Time(), 1, false));
    popup.returnKeyPressed (3);  // past the last row
    popup.returnKeyPressed (-1); // nothing selected

    // Exactly two entries: the call made before the callback was set and the two rows outside the
    // list must leave no trace.
    const std::vector<std::pair<juce::String, TypeaheadPopupMenu*>> expected{{"Kick", &popup},
                                                                             {"Snare", &popup}};
    EXPECT_EQ (chosen, expected);
}

// A callback may close the popup that is calling it. The popup therefore must not touch its own
// members once the callback has run.
TEST (TypeaheadPopupMenu, TheChoiceMayDeleteThePopup)
{
    TypeaheadTestLookAndFeel lookAndFeel;
    auto popup = std::make_unique<TypeaheadPopupMenu> (lookAndFeel);
    popup->setItems ({"Bass", "Kick"});
    juce::String chosen;
    popup->setOnSelect (
        [&] (const juce::String& item, TypeaheadPopupMenu&)
        {
            // The order is deliberate: item is read after the popup is gone. This works only if
            // the popup passes a string that doesn't live in its item list and keeps the running
            // callback alive outside itself.
            popup.reset();
            chosen = item;
        });

    popup->returnKeyPressed (1);

    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (chosen, "Kick");
}

TEST (TypeaheadPopupMenu, PlainRowsSwapTheirColoursWhenSelectedAndACustomPainterReplacesThem)
{
    TypeaheadTestLookAndFeel lookAndFeel;
    TypeaheadPopupMenu popup (lookAndFeel);
    popup.setItems ({"Bass"});

    auto paintRow = [&] (bool selected)
    {
        // The image starts out transparent, so a row that painted no background would give neither
        // black nor white.
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        popup.paintListBoxItem (0, g, 40, 20, selected);
        return image.getPixelAt (39, 0); // a corner the text never reaches
    };

    EXPECT_EQ (paintRow (false), juce::Colours::black);
    EXPECT_EQ (paintRow (true), juce::Colours::white);

    std::vector<std::tuple<int, int, juce::String, bool>> painted;
    popup.setRowPainter ([&] (juce::Graphics&, int width, int height, const juce::String& item, bool selected)
                         { painted.emplace_back (width, height, item, selected); });
    // The returned pixel is ignored here; what counts is the entry the custom painter leaves in
    // painted.
    paintRow (true);

    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    popup.paintListBoxItem (1, g, 40, 20, false); // no such row: nothing is painted

    // One entry, from the valid row. The painter must not be called for row 1 of a one-item list.
    ASSERT_EQ (painted.size(), 1u);
    EXPECT_EQ (painted[0], std::make_tuple (40, 20, juce::String ("Bass"), true));
}

//==============================================================================
TEST_F (TypeaheadEditorTest, TypingOpensThePopupUnderTheEditorAndAnEmptyResultClosesIt)
{
    // This goes the way of real input: the editor posts its change message, so the popup appears
    // only after messages have been pumped. The later steps use type(), which needs no waiting.
    editor.insertTextAtCaret ("ki");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return editor.getPopup() != nullptr; }));

    auto* popup = editor.getPopup();
    EXPECT_EQ (editor.textsAsked.strings.getLast(), "ki");
    EXPECT_TRUE (popup->isOnDesktop());
    EXPECT_TRUE (popup->isVisible());
    EXPECT_TRUE (popup->isAlwaysOnTop());
    ASSERT_NE (popup->getPeer(), nullptr);
    EXPECT_TRUE ((popup->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0);

    const auto editorOnScreen = editor.getScreenBounds();
    // The popup is indented by 20 px from the editor's left edge, touches its bottom edge, has its
    // width and, for the two letters of "ki", is two rows of 20 px high.
    EXPECT_EQ (popup->getScreenBounds(),
               juce::Rectangle<int> (editorOnScreen.getX() + 20, editorOnScreen.getBottom(),
                                     editorOnScreen.getWidth(), 2 * 20));
    // Opening the popup must leave the focus in the editor, or the next letter typed would go to
    // the wrong place.
    EXPECT_TRUE (editor.hasKeyboardFocus (true));

    // The next change hands the open popup back to the subclass.
    type ("kic");
    EXPECT_EQ (editor.hadPrevious.back(), true);
    EXPECT_EQ (editor.getPopup()->getHeight(), 3 * 20);

    // A SafePointer turns null when its component is deleted, so the check below tells a destroyed
    // popup from one that is merely hidden or let go.
    juce::Component::SafePointer<juce::Component> last (editor.getPopup());
    editor.kind = TestTypeaheadEditor::PopupKind::none;
    type ("");
    EXPECT_EQ (editor.getPopup(), nullptr);
    EXPECT_EQ (last, nullptr);
}

TEST_F (TypeaheadEditorTest, ThePopupWidthIsTheSetOneOrTheEditorsAndFollowsResizing)
{
    struct Case
    {
        int popupWidth, expectedAfterOpening, expectedAfterResizeTo300;
    };

    // Zero and negative widths mean "as wide as the editor" and follow it from 180 to 300; a
    // positive width such as 249 stays fixed.
    for (const auto& c : std::vector<Case>{{0, 180, 300}, {-3, 180, 300}, {249, 249, 249}})
    {
        SCOPED_TRACE ("popup width " + juce::String (c.popupWidth));
        editor.setBounds (10, 20, 180, 24);
        editor.setPopupWidth (c.popupWidth);
        type ("ab");
        auto* popup = editor.getPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getWidth(), c.expectedAfterOpening);

        // Resizing the editor may change the popup's width but nothing else, so the position and
        // the height are compared with these bounds.
        const auto before = popup->getBounds();
        editor.setSize (300, 24);
        EXPECT_EQ (popup->getWidth(), c.expectedAfterResizeTo300);
        EXPECT_EQ (popup->getPosition(), before.getPosition());
        EXPECT_EQ (popup->getHeight(), before.getHeight());

        editor.hidePopup();
    }
}

TEST_F (TypeaheadEditorTest, ShowPopupPlacesThePopupUnderTheEditorAgain)
{
    type ("ab");
    auto* popup = editor.getPopup();
    ASSERT_NE (popup, nullptr);

    // The popup has its own place on the desktop, so its position has to be worked out again from
    // the editor's new screen position when showPopup() is called.
    window.setTopLeftPosition (120, 90);
    editor.showPopup();

    EXPECT_EQ (popup->getScreenPosition(),
               editor.getScreenPosition() + juce::Point<int> (20, editor.getHeight()));
    EXPECT_TRUE (popup->isVisible());
}

TEST_F (TypeaheadEditorTest, ThePopupStaysOnTheScreenBesideItsRightEdge)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The editor's right end 5 px short of the screen's edge: indented by 20 px, the list would
    // run 15 px past it. It moves left just enough, and never past the screen's left edge.
    struct Case
    {
        const char* what;
        int editorRightGap, popupWidth, expectedX;
    };

    // An expectedX of -1 stands for the normal place, 20 px right of the editor, worked out in the
    // loop once the window has been moved. A popup width of 0 means the editor's 180 px, hence the
    // right edge minus 180 in the second case.
    const std::vector<Case> cases{
        {"room to spare", 300, 0, -1},
        {"at the edge", 5, 0, screen.getRight() - 180},
        {"wider than the screen", 5, screen.getWidth() + 50, screen.getX()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The editor lies 10 px inside the window and is 180 px wide, so this puts its right end
        // exactly editorRightGap px from the screen's right edge.
        window.setTopLeftPosition (screen.getRight() - 10 - 180 - c.editorRightGap, 70);
        editor.setPopupWidth (c.popupWidth);
        type ("ab");
        auto* popup = editor.getPopup();
        ASSERT_NE (popup, nullptr);
        editor.showPopup();

        const auto expectedX = c.expectedX >= 0 ? c.expectedX : editor.getScreenX() + 20;
        EXPECT_EQ (popup->getScreenX(), expectedX);
        EXPECT_EQ (popup->getScreenY(), editor.getScreenBounds().getBottom());
        editor.hidePopup();
    }
}

TEST_F (TypeaheadEditorTest, ThePopupStaysWhileTheFocusIsInTheEditorOrThePopupAndClosesOtherwise)
{
    enum class FocusGoesTo
    {
        theEditor,
        plainPopup,
        stringListRow,
        otherComponent,
        nowhere
    };

    struct Case
    {
        const char* name;
        TestTypeaheadEditor::PopupKind popupKind;
        FocusGoesTo focus;
        bool inForeground, staysOpen;
    };

    using Kind = TestTypeaheadEditor::PopupKind;

    // Losing the focus to nothing at all keeps the popup open, while losing it to another
    // component closes it. Another application in front closes it wherever the focus is, even
    // inside the popup.
    const std::vector<Case> cases{
        {"editor keeps the focus", Kind::stringList, FocusGoesTo::theEditor, true, true},
        {"focus in the plain popup", Kind::plainComponent, FocusGoesTo::plainPopup, true, true},
        {"focus on the list's first row", Kind::stringList, FocusGoesTo::stringListRow, true, true},
        {"focus on another text field", Kind::stringList, FocusGoesTo::otherComponent, true, false},
        {"nothing focused", Kind::stringList, FocusGoesTo::nowhere, true, true},
        {"another application in front", Kind::stringList, FocusGoesTo::theEditor, false, false},
        {"another application, focus in popup", Kind::plainComponent, FocusGoesTo::plainPopup, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.kind = c.popupKind;
        // The previous case may have left another application in front or the focus elsewhere, so
        // both are put back before the popup is opened.
        editor.inForeground = true;
        editor.grabKeyboardFocus();
        type ("abc");
        ASSERT_NE (editor.getPopup(), nullptr);
        juce::Component::SafePointer<juce::Component> popup (editor.getPopup());

        switch (c.focus)
        {
            case FocusGoesTo::theEditor:
                editor.grabKeyboardFocus();
                break;
            case FocusGoesTo::plainPopup:
            case FocusGoesTo::stringListRow:
                editor.moveFocusIntoPopup();
                break;
            case FocusGoesTo::otherComponent:
                other.grabKeyboardFocus();
                break;
            case FocusGoesTo::nowhere:
                juce::Component::unfocusAllComponents();
                break;
        }

        if (c.focus == FocusGoesTo::stringListRow)
        {
            auto* list = dynamic_cast<TypeaheadPopupMenu*> (editor.getPopup());
            ASSERT_NE (list, nullptr);
            EXPECT_EQ (list->getListBox().getSelectedRow(), 0);
        }

        // The focus only counts at the next check, not when it moves.
        EXPECT_NE (popup, nullptr);

        // Set just before the check, so that opening the popup and moving the focus happen under
        // normal conditions in all cases.
        editor.inForeground = c.inForeground;
        editor.checkPopupFocus();

        // Both are checked because the editor must let go of the popup and also destroy it, or
        // keep both.
        EXPECT_EQ (editor.getPopup() != nullptr, c.staysOpen);
        EXPECT_EQ (popup != nullptr, c.staysOpen);

        editor.hidePopup();
    }
}

TEST_F (TypeaheadEditorTest, TheDownArrowMovesTheFocusIntoAnOpenPopup)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool popupOpen, expectedHandled;
        int expectedMoves;
    };

    const auto down = juce::KeyPress::downKey;
    // A plain Down counts as handled even without a popup, but then the focus hook must not be
    // called. With a modifier, or for any other key, the listener leaves the key alone although a
    // popup is open.
    const std::vector<Case> cases{
        {"plain Down", juce::KeyPress (down), true, true, 1},
        {"Down without a popup", juce::KeyPress (down), false, true, 0},
        {"shift Down", juce::KeyPress (down, juce::ModifierKeys::shiftModifier, 0), true, false, 0},
        {"ctrl Down", juce::KeyPress (down, juce::ModifierKeys::ctrlModifier, 0), true, false, 0},
        {"alt Down", juce::KeyPress (down, juce::ModifierKeys::altModifier, 0), true, false, 0},
        {"Up", juce::KeyPress (juce::KeyPress::upKey), true, false, 0},
        {"a letter", juce::KeyPress ('x', {}, 'x'), true, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.focusMoves = 0;

        if (c.popupOpen)
            type ("abc");
        else
            editor.hidePopup();

        EXPECT_EQ (editor.keyPressed (c.key, &editor), c.expectedHandled);
        EXPECT_EQ (editor.focusMoves, c.expectedMoves);
    }
}

TEST_F (TypeaheadEditorTest, KeysTypedInThePopupGoOnInTheEditor)
{
    editor.kind = TestTypeaheadEditor::PopupKind::plainComponent;
    type ("ab");
    // setText() alone gives no promise about the caret, and the forwarded letter is inserted at
    // the caret: at the end, "ab" becomes "abc".
    editor.moveCaretToEnd();
    auto* popup = editor.getPopup();
    ASSERT_NE (popup, nullptr);
    editor.moveFocusIntoPopup();
    ASSERT_TRUE (popup->hasKeyboardFocus (true));

    // The listener leaves the key unhandled: the editor has had it already.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('c', {}, 'c'), popup));

    EXPECT_EQ (editor.getText(), "abc");
    EXPECT_TRUE (editor.hasKeyboardFocus (true));

    // Keys from anywhere else are none of the listener's business.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('d', {}, 'd'), &other));
    EXPECT_EQ (editor.getText(), "abc");
}

TEST_F (TypeaheadEditorTest, ArrowsMoveThroughTheStringListAndTypingThereReachesTheEditor)
{
    // Offers "abc0", "abc1" and "abc2". The first Down, given to the editor, focuses the list on
    // row 0; the second, given to the popup's window, moves to row 1, so Return chooses "abc1".
    type ("abc");
    editor.moveCaretToEnd();
    auto* list = dynamic_cast<TypeaheadPopupMenu*> (editor.getPopup());
    ASSERT_NE (list, nullptr);

    // Delivered by the popup's window, as the windowing system would.
    ASSERT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey), &editor));
    ASSERT_TRUE (list->getListBox().hasKeyboardFocus (true));
    auto* peer = list->getPeer();
    ASSERT_NE (peer, nullptr);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (list->getListBox().getSelectedRow(), 1);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (editor.chosen, juce::StringArray ("abc1"));

    // Typing a letter there lands in the editor, which makes a new popup for the longer text.
    peer->handleKeyPress (juce::KeyPress ('d', {}, 'd'));
    // The text is checked before pumping. The change message that follows replaces the popup,
    // after which list and peer must not be used.
    EXPECT_EQ (editor.getText(), "abcd");
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return editor.textsAsked.contains ("abcd"); }));
}

TEST_F (TypeaheadEditorTest, TypingInTheSearchMenuReachesTheEditor)
{
    editor.kind = TestTypeaheadEditor::PopupKind::searchMenu;
    type ("lo");
    editor.moveCaretToEnd();
    auto* menu = dynamic_cast<svsdk::SearchBoxMenu*> (editor.getPopup());
    ASSERT_NE (menu, nullptr);

    editor.moveFocusIntoPopup();
    ASSERT_TRUE (menu->getListBox().hasKeyboardFocus (true));
    // The only item added sits in row 1, not row 0, so selectFirstItem() has to select the first
    // real item and not simply the first row.
    EXPECT_EQ (menu->getListBox().getSelectedRow(), 1);

    menu->getPeer()->handleKeyPress (juce::KeyPress ('w', {}, 'w'));

    EXPECT_EQ (editor.getText(), "low");
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
}

TEST_F (TypeaheadEditorTest, AClickIntoAnotherComponentClosesThePopupWithoutMovingTheEditorsCaret)
{
    type ("hello");
    // A caret in the middle of the text shows up any click that also reaches the editor, since
    // that would move it away from 2 or start a selection.
    editor.setCaretPosition (2);
    juce::Component::SafePointer<juce::Component> popup (editor.getPopup());
    ASSERT_NE (popup, nullptr);

    // A click on a row of the popup chooses it and leaves the popup open.
    clickAt (*popup, {30, 10});
    EXPECT_EQ (editor.chosen, juce::StringArray ("hello0"));
    EXPECT_NE (popup, nullptr);
    EXPECT_EQ (editor.getCaretPosition(), 2);

    // The other field has the same left edge and width as the editor, so x = 150 is also a valid
    // position inside the editor, well to the right of its short text.
    clickAt (other, {150, 12});

    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (editor.getPopup(), nullptr);
    EXPECT_EQ (editor.getCaretPosition(), 2);
    EXPECT_FALSE (editor.getHighlightedRegion().getLength() > 0);
}

TEST_F (TypeaheadEditorTest, DeletingTheEditorWithAnOpenPopupClosesIt)
{
    // A second editor is needed because the fixture owns the first one by value. type() works on
    // the fixture's editor, so the text change is delivered by hand here.
    auto doomed = std::make_unique<TestTypeaheadEditor> (lookAndFeel);
    doomed->setBounds (10, 150, 100, 24);
    window.addAndMakeVisible (*doomed);
    doomed->setText ("ab", false);
    doomed->textEditorTextChanged (*doomed);
    juce::Component::SafePointer<juce::Component> popup (doomed->getPopup());
    ASSERT_NE (popup, nullptr);

    doomed.reset();
    EXPECT_EQ (popup, nullptr);

    // A press afterwards must not reach the deleted editor.
    clickAt (other, {5, 5});
    EXPECT_TRUE (other.hasKeyboardFocus (false));
}

TEST_F (TypeaheadEditorTest, TheRegularCheckClosesThePopupOnceTheFocusHasMovedAway)
{
    type ("ab");
    juce::Component::SafePointer<juce::Component> popup (editor.getPopup());
    ASSERT_NE (popup, nullptr);

    // Moved by code, not by a click: only the editor's own periodic check can notice.
    other.grabKeyboardFocus();

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return popup == nullptr; }));
    EXPECT_EQ (editor.getPopup(), nullptr);
}

TEST_F (TypeaheadEditorTest, TheWindowUnderAClosedPopupDrawsWhatThePopupCovered)
{
    // Without a window manager the X server leaves a closed popup's picture on the window below
    // unless that window draws the area again.
    struct PaintCounter : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::white);
        }

        // Grows with each repaint of the covered area; the test compares it before and after
        // closing the popup.
        int paints = 0;
    } under;

    // A three-letter text has a popup from y = 44 to 104 in the window, so this strip from y = 50
    // to 90 lies behind it and clear of the editor above.
    under.setBounds (0, 50, 400, 40); // where the popup of a three-letter text lies
    window.addAndMakeVisible (under);

    const std::vector<std::pair<const char*, std::function<void()>>> closings{
        {"hidden", [this] { editor.hidePopup(); }},
        {"text emptied",
         [this]
         {
             editor.kind = TestTypeaheadEditor::PopupKind::none;
             type ("");
         }},
    };

    for (const auto& [how, close] : closings)
    {
        SCOPED_TRACE (how);
        editor.kind = TestTypeaheadEditor::PopupKind::stringList;
        type ("abc");
        ASSERT_NE (editor.getPopup(), nullptr);
        // The condition is never true, so this pumps messages until the limit of 200 runs out.
        // Repaints caused by opening the popup are done by then and can't be mistaken for the one
        // that closing it must cause.
        svtest::pumpMessagesUntil ([] { return false; }, 200);
        const auto before = under.paints;

        close();
        EXPECT_EQ (editor.getPopup(), nullptr);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return under.paints > before; }));
    }

    // The fixture's window outlives this local component, so it is taken out before it goes out of
    // scope.
    window.removeChildComponent (&under);
}
