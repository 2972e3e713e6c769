#pragma once

#include "sv_tag_look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace svsdk
{

//==============================================================================
/**
    The small close button at the right end of a tag chip; the look-and-feel draws it.

    Other chips (such as those of free search terms) reuse it for the same look.
*/
class TagCloseButton : public juce::Button
{
public:
    /** Creates the button, named "TagCloseButton". The look-and-feel is not owned and must
        outlive the button.
    */
    explicit TagCloseButton (TagLookAndFeel* lookAndFeel);

    ~TagCloseButton() override;

    /** @internal */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    TagLookAndFeel* lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagCloseButton)
};

//==============================================================================
/**
    A chip showing one tag, with a close button at its right end.

    A left click reports tagClicked(); the close button reports tagCloseButtonClicked(). A
    right click opens a small menu: "Include <name>" or "Exclude <name>" when the chip may toggle
    its tag, and, with Shift, Ctrl or Alt held, "Copy <uuid>" to put the tag's UUID on the
    clipboard. Nothing is drawn by the chip itself: the look-and-feel draws the tag and the
    button and supplies the name, width and order of tags.

    Message thread only. A listener may delete the chip from any of its callbacks; the remaining
    listeners are then not called.
*/
class TagComponentWithCloseButton : public juce::Component, public juce::Button::Listener
{
public:
    /** Creates a chip for a tag.

        @param lookAndFeel  draws the chip and names the tag; not owned, must outlive the chip
        @param tag          the tag shown
        @param state        the tag's state: 1 included, 3 excluded (other values are drawn as
                            the look-and-feel decides)
        @param canToggle    whether the context menu offers to include or exclude the tag
    */
    TagComponentWithCloseButton (TagLookAndFeel* lookAndFeel, const juce::Uuid& tag, int state,
                                 bool canToggle);

    ~TagComponentWithCloseButton() override;

    //==============================================================================
    /** Marks the chip (for example as the keyboard selection in the search box) by a light
        blue background; repaints only when the value changes.
    */
    void setHighlighted (bool shouldBeHighlighted);

    /** Returns true when the chip is marked by setHighlighted(). */
    bool isHighlighted() const noexcept { return highlighted; }

    /** Returns the tag shown. */
    const juce::Uuid& getTag() const noexcept { return tag; }

    /** Returns the tag's state as last set by the constructor or the context menu. */
    int getState() const noexcept { return state; }

    /** Returns the look-and-feel's name of the tag. */
    juce::String getTagName() const;

    /** Returns the width the chip needs at the given height: the tag's text width from the
        look-and-feel, plus room for the square close button, less the overlap of 2 pixels.
    */
    int getIdealWidth (int height) const;

    /** Orders two chips as the look-and-feel orders their tags: -1 when the first comes first,
        1 when the second does, else 0. Suits juce::Array::sort() and OwnedArray::sort().
    */
    static int compareElements (const TagComponentWithCloseButton* first,
                                const TagComponentWithCloseButton* second);

    //==============================================================================
    /** Receives what the user does with a chip. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The close button was clicked; usually the receiver removes the tag and the chip. */
        virtual void tagCloseButtonClicked (TagComponentWithCloseButton* chip) = 0;

        /** The chip itself was clicked with the left (non-menu) button. */
        virtual void tagClicked (TagComponentWithCloseButton* chip) { juce::ignoreUnused (chip); }

        /** The user switched the tag between included (1) and excluded (3) from the menu. */
        virtual void tagStateChanged (TagComponentWithCloseButton* chip, int newState)
        {
            juce::ignoreUnused (chip, newState);
        }
    };

    /** Registers a listener; null and listeners already registered are ignored. Listeners are
        called from the most recently added to the first.
    */
    void addListener (Listener* listener);

    /** Deregisters a listener; safe while the listeners are being called. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;

private:
    //==============================================================================
    void showContextMenu (juce::ModifierKeys mods);
    void toggleState();
    void callListeners (const std::function<void (Listener&)>& callback);

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    TagLookAndFeel* lookAndFeel;
    juce::Uuid tag;
    TagCloseButton closeButton;
    int state;
    bool canToggle;
    bool highlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponentWithCloseButton)
};

} // namespace svsdk
