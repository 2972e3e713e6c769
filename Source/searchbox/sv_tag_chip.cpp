/*
 * Shows one tag as a clickable chip and reports what the user does with it. Mouse presses, the
 * close button and the toggle command of the context menu all end in callListeners(), which passes
 * the event on; the chip changes only its own state and leaves any change to a search to the
 * listeners. Such a call may end with the chip deleted, so it is the last use of the chip in its
 * method. The width from getIdealWidth(), the text area in paint() and the button bounds in
 * resized() rest on related margins and have to change together.
 */
#include "sv_tag_chip.h"

#include <svsdk/sv_tag_state_holder.h>

namespace svsdk
{

namespace
{
// The ids start at 1 because PopupMenu reports 0 when it is dismissed without a choice.
enum MenuItemIds
{
    toggleItemId = 1,
    copyItemId
};

// Room the chip keeps between its close button and its right edge.
constexpr int rightMargin = 2;

// An alpha of 153 out of 255 is 60 % opaque, so what lies behind the chip still shows through.
const juce::Colour highlightColour{(juce::uint8)0xad, (juce::uint8)0xd8, (juce::uint8)0xe6, (juce::uint8)153};
} // namespace

//==============================================================================
TagCloseButton::TagCloseButton (TagLookAndFeel* lookAndFeelToUse)
    : juce::Button ("TagCloseButton"), lookAndFeel (lookAndFeelToUse)
{
    jassert (lookAndFeel != nullptr);
}

TagCloseButton::~TagCloseButton() = default;

void TagCloseButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                  bool shouldDrawButtonAsDown)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->drawTagCloseButton (g, {0, 0, getWidth(), getHeight()}, shouldDrawButtonAsHighlighted,
                                         shouldDrawButtonAsDown);
}

//==============================================================================
TagComponentWithCloseButton::TagComponentWithCloseButton (TagLookAndFeel* lookAndFeelToUse,
                                                          const juce::Uuid& tagToShow, int initialState,
                                                          bool shouldOfferToggle)
    : lookAndFeel (lookAndFeelToUse), tag (tagToShow), closeButton (lookAndFeelToUse), state (initialState),
      canToggle (shouldOfferToggle)
{
    jassert (lookAndFeel != nullptr);

    // The tag is drawn differently under the mouse.
    setRepaintsOnMouseActivity (true);

    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
}

TagComponentWithCloseButton::~TagComponentWithCloseButton()
{
    // The button is a member and so still exists here; it is destroyed after this body has run.
    closeButton.removeListener (this);
}

//==============================================================================
void TagComponentWithCloseButton::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

juce::String TagComponentWithCloseButton::getTagName() const
{
    return lookAndFeel != nullptr ? lookAndFeel->getTagName (tag, false) : juce::String();
}

int TagComponentWithCloseButton::getIdealWidth (int height) const
{
    // The close button is a square as high as the chip and overlaps the text's right margin.
    const auto textWidth = lookAndFeel != nullptr ? lookAndFeel->getTagTextWidth (tag, height, false) : 0;
    // A height of 20 and a text of 60 give 78. From that width paint() computes a text area of 78
    // - 16 - 2 = 60, so the name just fits.
    return textWidth + height - rightMargin;
}

// Asks isTagBefore() in both directions, as a single false answer cannot tell "after" from
// "equal". The first chip's look-and-feel decides for both, so chips sorted together need to share
// one, or the result may depend on which is passed first.
int TagComponentWithCloseButton::compareElements (const TagComponentWithCloseButton* first,
                                                  const TagComponentWithCloseButton* second)
{
    jassert (first != nullptr && second != nullptr);
    auto* order = first->lookAndFeel;

    if (order == nullptr)
        return 0;

    if (order->isTagBefore (first->tag, second->tag))
        return -1;

    if (order->isTagBefore (second->tag, first->tag))
        return 1;

    return 0;
}

//==============================================================================
void TagComponentWithCloseButton::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void TagComponentWithCloseButton::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

void TagComponentWithCloseButton::callListeners (const std::function<void (Listener&)>& callback)
{
    // A listener often deletes the chip (closing a tag removes its chip), which would destroy the
    // list, and its lock, under a running ListenerList::call(). So the walk goes over a copy,
    // taken under the lock, and stops once the chip is gone; a listener removed meanwhile is
    // skipped.
    juce::Array<Listener*> snapshot;
    snapshot.addArray (listeners.getListeners()); // locks the list while copying

    // Watches the chip through a weak reference, so it can still be asked after the chip has been
    // deleted.
    const juce::Component::BailOutChecker checker (this);

    // With A, B and C added in that order, C is called first. If C removes A, B still gets its
    // call and A is passed over.
    for (int i = snapshot.size(); --i >= 0;)
    {
        // This has to come before listeners.contains(), as the list is a member and is gone with
        // the chip.
        if (checker.shouldBailOut())
            return;

        if (auto* listener = snapshot.getUnchecked (i); listeners.contains (listener))
            callback (*listener);
    }
}

//==============================================================================
void TagComponentWithCloseButton::mouseDown (const juce::MouseEvent& e)
{
    // isPopupMenu() covers the platform's own menu gesture, such as Ctrl and click on macOS, not
    // just the right button.
    if (!e.mods.isPopupMenu())
    {
        callListeners ([this] (Listener& l) { l.tagClicked (this); });
        return;
    }

    showContextMenu (e.mods);
}

void TagComponentWithCloseButton::showContextMenu (juce::ModifierKeys mods)
{
    juce::PopupMenu menu;

    if (canToggle)
    {
        // Any state but excluded offers "Exclude", so a tag that is neither included nor excluded
        // can at first only be excluded from here.
        const auto verb = state == TagStateHolder::excludedState ? "Include " : "Exclude ";
        menu.addItem (toggleItemId, verb + getTagName());
    }

    // Taken as a string now, so the copy command works even when the chip is deleted while the
    // menu is open.
    const auto uuidText = tag.toDashedString();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        menu.addItem (copyItemId, "Copy " + uuidText);

    // Without canToggle and without a modifier key there is nothing to offer, so no empty menu is
    // opened.
    if (menu.getNumItems() == 0)
        return;

    // The call returns at once and the lambda runs after the user has chosen, when the chip may be
    // gone. Toggling needs the chip and so checks safeThis; a dismissed menu gives 0, which
    // matches neither id.
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this),
        [safeThis = juce::Component::SafePointer<TagComponentWithCloseButton> (this), uuidText] (int chosen)
        {
            if (chosen == copyItemId)
                juce::SystemClipboard::copyTextToClipboard (uuidText);
            else if (chosen == toggleItemId && safeThis != nullptr)
                safeThis->toggleState();
        });
}

void TagComponentWithCloseButton::toggleState()
{
    // Excluded becomes included and any other value becomes excluded, in step with the verb shown
    // in the menu.
    state = state == TagStateHolder::excludedState ? TagStateHolder::includedState
                                                   : TagStateHolder::excludedState;
    // Has to precede the listeners, one of which may delete the chip. The state is already changed
    // as well, so getState() in a callback returns the new value.
    repaint();

    const auto newState = state;
    callListeners ([this, newState] (Listener& l) { l.tagStateChanged (this, newState); });
}

void TagComponentWithCloseButton::paint (juce::Graphics& g)
{
    // Filled first so that the tag is drawn over it.
    if (highlighted)
        g.fillAll (highlightColour);

    if (lookAndFeel == nullptr)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    // Both jmax calls guard against a negative width: a chip 10 wide and 20 high gives 10 - 16,
    // which becomes 0, and the margin of 2 then leaves it at 0.
    const auto textWidth = juce::jmax (0, juce::jmax (0, width - (height - 4)) - 2);

    // Only the chip itself counts as under the mouse: over the close button, the button lights up.
    lookAndFeel->drawTag (g, juce::Rectangle<int> (0, 0, width, height).toFloat(),
                          juce::Rectangle<int> (2, 0, textWidth, height).toFloat(), tag, isMouseOver (false),
                          state, state == TagStateHolder::includedState && canToggle, true);
}

void TagComponentWithCloseButton::resized()
{
    const auto w = juce::jmax (getWidth() - rightMargin, 0);
    const auto side = juce::jmin (w, getHeight());
    // A 78 by 20 chip puts the button at x 56, 20 wide, ending 2 pixels before the right edge. At
    // 10 by 20 only 8 pixels are usable, so the button is 8 wide at x 0 and keeps the full height.
    closeButton.setBounds (w - side, 0, side, getHeight());
}

void TagComponentWithCloseButton::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        callListeners ([this] (Listener& l) { l.tagCloseButtonClicked (this); });
}

} // namespace svsdk
