#include "sv_typeahead_editor.h"

#include "sv_tag_look_and_feel.h"

namespace svsdk
{

namespace
{
// How often the open popup checks that the focus and the foreground are still ours.
constexpr int typeaheadFocusCheckIntervalMs = 200;

// Where the popup sits relative to the editor's top-left corner, before the editor's height.
constexpr int typeaheadPopupIndent = 20;

// The plain popup never grows past this many rows; longer lists scroll.
constexpr int typeaheadMaxVisibleRows = 10;
} // namespace

//==============================================================================
/**
    Sees every mouse press of the application while the popup is open, so that a click into
    another component closes the popup at once rather than at the next check.

    This is a listener of its own rather than the editor itself: the editor's text-editing mouse
    handlers would otherwise receive presses and drags of unrelated components and move the
    caret or the selection with their coordinates.
*/
class BasicTypeaheadEditor::DesktopClickWatcher : public juce::MouseListener
{
public:
    explicit DesktopClickWatcher (BasicTypeaheadEditor& editorToWatchFor) : editor (editorToWatchFor) {}

    void mouseDown (const juce::MouseEvent&) override
    {
        // The pressed component has taken the focus by now, so the usual check decides.
        editor.checkPopupFocus();
    }

private:
    BasicTypeaheadEditor& editor;
};

//==============================================================================
BasicTypeaheadEditor::BasicTypeaheadEditor() : clickWatcher (std::make_unique<DesktopClickWatcher> (*this))
{
    addListener (this);
    addKeyListener (this);
}

BasicTypeaheadEditor::~BasicTypeaheadEditor()
{
    stopWatching();
    popup.reset();
    stopTimer();
    removeKeyListener (this);
    removeListener (this);
}

//==============================================================================
void BasicTypeaheadEditor::textEditorTextChanged (juce::TextEditor&)
{
    // The subclass owns the old popup from here on: it may reuse it or let it go.
    const auto previousArea = popup != nullptr ? popup->getScreenBounds() : juce::Rectangle<int>();
    popup = createTypeaheadPopup (getText(), std::move (popup));

    if (popup == nullptr || popup->getScreenBounds() != previousArea)
        repaintUncoveredArea (previousArea);

    if (popup == nullptr)
    {
        stopTimer();
        stopWatching();
        return;
    }

    showPopup();

    if (isShowing())
        grabKeyboardFocus();

    startTimer (typeaheadFocusCheckIntervalMs);
}

void BasicTypeaheadEditor::showPopup()
{
    if (popup == nullptr)
        return;

    placePopup();
    popup->toFront (false);
}

void BasicTypeaheadEditor::placePopup()
{
    popup->setAlwaysOnTop (true);

    if (!popup->isOnDesktop())
        popup->addToDesktop (juce::ComponentPeer::windowIsTemporary);

    popup->setVisible (true);

    const auto width = popupWidth < 1 ? getWidth() : popupWidth;
    lastScreenPosition = getScreenPosition();
    auto x = lastScreenPosition.x + typeaheadPopupIndent;

    // An editor near the screen's right edge (a docked sidebar) would push the list off the
    // screen: it moves left as far as it needs to, never past the screen's left edge.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (lastScreenPosition))
        x = juce::jmax (display->userArea.getX(), juce::jmin (x, display->userArea.getRight() - width));

    popup->setBounds (x, lastScreenPosition.y + getHeight(), width, popup->getHeight());

    popup->addKeyListener (this);

    if (!watchingMouse)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (clickWatcher.get());
        watchingMouse = true;
    }

    popup->repaint();
}

void BasicTypeaheadEditor::hidePopup()
{
    const auto previousArea = popup != nullptr ? popup->getScreenBounds() : juce::Rectangle<int>();
    popup.reset();
    repaintUncoveredArea (previousArea);
    stopTimer();
    stopWatching();
}

void BasicTypeaheadEditor::repaintUncoveredArea (juce::Rectangle<int> screenArea)
{
    // The window under a closed popup is not always told to draw what the popup covered (an X
    // server without a window manager keeps the popup's last picture there), so it is asked to.
    if (screenArea.isEmpty())
        return;

    if (auto* window = getTopLevelComponent(); window != nullptr && window->isOnDesktop())
        window->repaint (window->getLocalArea (nullptr, screenArea));
}

void BasicTypeaheadEditor::stopWatching()
{
    if (watchingMouse)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (clickWatcher.get());
        watchingMouse = false;
    }
}

void BasicTypeaheadEditor::setPopupWidth (int newWidth)
{
    popupWidth = newWidth;
}

//==============================================================================
bool BasicTypeaheadEditor::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent == nullptr)
        return false;

    if (originatingComponent != this)
    {
        if (popup == nullptr ||
            !(originatingComponent == popup.get() || popup->isParentOf (originatingComponent)))
            return false;

        // Typing while the popup has the focus goes on in the editor.
        if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
            window->toFront (false);

        if (isShowing())
            grabKeyboardFocus();

        juce::TextEditor::keyPressed (key);
        return false;
    }

    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::downKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown())
    {
        if (popup != nullptr)
            moveFocusIntoPopup();

        return true;
    }

    return false;
}

void BasicTypeaheadEditor::resized()
{
    juce::TextEditor::resized();

    if (popup != nullptr)
        popup->setSize (popupWidth < 1 ? getWidth() : popupWidth, popup->getHeight());
}

//==============================================================================
bool BasicTypeaheadEditor::isFocusWithin (const juce::Component* component)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return component != nullptr && focused != nullptr &&
           (focused == component || component->isParentOf (focused));
}

bool BasicTypeaheadEditor::isApplicationInForeground() const
{
    return juce::Process::isForegroundProcess();
}

void BasicTypeaheadEditor::timerCallback()
{
    checkPopupFocus();
}

void BasicTypeaheadEditor::checkPopupFocus()
{
    if (!isApplicationInForeground())
        hidePopup();

    lastScreenPosition = getScreenPosition();

    if (popup != nullptr)
    {
        if (isFocusWithin (this) || isFocusWithin (popup.get()))
            return;

        // Nothing focused at all (a window being torn down, say) is no reason to close.
        if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
            hidePopup();
    }
    else if (!isFocusWithin (this))
    {
        hidePopup();
    }
}

//==============================================================================
TypeaheadPopupMenu::TypeaheadPopupMenu (TagLookAndFeel& lookAndFeelToUse) : lookAndFeel (lookAndFeelToUse)
{
    setAlwaysOnTop (true);
    setOpaque (true);

    listBox.setModel (this);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setRowHeight (lookAndFeel.getTypeaheadRowHeight());
    addAndMakeVisible (listBox);

    setSize (200, 200);
}

TypeaheadPopupMenu::~TypeaheadPopupMenu()
{
    listBox.setModel (nullptr);
}

void TypeaheadPopupMenu::setItems (const std::vector<juce::String>& newItems)
{
    items = newItems;
    listBox.updateContent();

    const auto visibleRows = juce::jmin ((int)items.size(), typeaheadMaxVisibleRows);
    setSize (getWidth(), visibleRows * listBox.getRowHeight());
    listBox.repaint();
}

void TypeaheadPopupMenu::setOnSelect (SelectCallback callback)
{
    onSelect = std::move (callback);
}

void TypeaheadPopupMenu::setRowPainter (RowPainter painter)
{
    rowPainter = std::move (painter);
    listBox.repaint();
}

void TypeaheadPopupMenu::focusFirstItem()
{
    grabKeyboardFocus();
    listBox.selectRow (0);
}

int TypeaheadPopupMenu::getNumRows()
{
    return (int)items.size();
}

void TypeaheadPopupMenu::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    if (!juce::isPositiveAndBelow (row, (int)items.size()))
        return;

    const auto& item = items[(size_t)row];

    if (rowPainter)
    {
        rowPainter (g, width, height, item, isSelected);
        return;
    }

    const auto background = lookAndFeel.getTypeaheadBackgroundColour();
    const auto text = lookAndFeel.getTypeaheadTextColour();

    g.setColour (isSelected ? text : background);
    g.fillRect (0, 0, width, height);
    g.setColour (isSelected ? background : text);
    g.drawText (item, 0, 0, width, height, juce::Justification::centredLeft, true);
}

void TypeaheadPopupMenu::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    select (row);
}

void TypeaheadPopupMenu::returnKeyPressed (int lastRowSelected)
{
    select (lastRowSelected);
}

void TypeaheadPopupMenu::select (int row)
{
    if (!onSelect || !juce::isPositiveAndBelow (row, (int)items.size()))
        return;

    // The callback may well delete this popup (choosing usually closes it).
    const auto item = items[(size_t)row];
    const auto callback = onSelect;
    callback (item, *this);
}

void TypeaheadPopupMenu::resized()
{
    listBox.setBounds (getLocalBounds());
}

} // namespace svsdk
