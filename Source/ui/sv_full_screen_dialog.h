#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    Marks a button to be drawn in the look and feel's primary style: sets its component property
    "style" to "primary". The button keeps every other property.
*/
void setPrimaryButtonStyle (juce::Button& button);

//==============================================================================
/** A bare cross, 1.5 pixels wide, from corner to corner of the button, in the heading colour. */
class CloseButton : public juce::Button
{
public:
    /** A button with an empty name. */
    CloseButton();
    ~CloseButton() override;

    /** Draws the cross; hovering contrasts its colour a little. */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
};

//==============================================================================
/** A bare chevron pointing down, meeting at the button's centre, in the status bar's text colour. */
class MinimizeButton : public juce::Button
{
public:
    /** A button with an empty name; its owner may give it a tooltip. */
    MinimizeButton();
    ~MinimizeButton() override;

    /** Draws the chevron; hovering contrasts its colour a little. */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimizeButton)
};

//==============================================================================
/**
    The title strip of the application's dialogs: a bold 20-pixel title 16 pixels in from the
    left and 12 from the top, an optional close button at its right end, and a one-pixel line
    12 pixels below it.
*/
class DialogHeader : public juce::Component, public juce::Button::Listener
{
public:
    /** @param showCloseButton  false leaves the close button invisible and never laid out */
    DialogHeader (const juce::String& title, bool showCloseButton);
    ~DialogHeader() override;

    /** Called when the close button is clicked; empty at construction. The header neither hides
        nor deletes anything itself.
    */
    std::function<void()> onClose;

    //==============================================================================
    /** The title the header shows. */
    const juce::String& getTitle() const noexcept { return title; }

    /** Replaces the title and repaints; the layout stays as it is. */
    void setTitle (const juce::String& newTitle);

    /** The close button, visible only when the header was made with one. */
    CloseButton& getCloseButton() noexcept { return closeButton; }

    /** Where the title is drawn, as of the last layout (empty before it). */
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }

    /** The separator line, as of the last layout (empty before it). */
    juce::Rectangle<int> getLineArea() const noexcept { return lineArea; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;

private:
    //==============================================================================
    CloseButton closeButton;
    juce::String title;
    juce::Rectangle<int> titleArea, lineArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogHeader)
};

//==============================================================================
/**
    The application's in-window dialog: laid over the whole main window by its owner, it shows a
    panel in its centre with a title strip, the caller's content and a row of buttons ("CANCEL",
    and "OK" for button set 1).

    A click reports the button's result number (1 for "CANCEL", 0 for "OK") through onResult;
    the dialog neither hides nor deletes itself, so the owner decides what follows and deletes
    the dialog, which it may do from inside onResult. Message thread only.

    The panel is sized from the content: content width + 32 by content height + 115. The dialog
    never resizes the content, so size it before setContent().
*/
class FullScreenDialogWithButtons : public juce::Component, public juce::Button::Listener
{
public:
    /** The result number of "CANCEL". */
    static constexpr int cancelResult = 1;

    /** The result number of "OK". */
    static constexpr int okResult = 0;

    /**
        @param title      the component's name and the header's title
        @param buttonSet  1 for "CANCEL" and "OK"; any other value for "CANCEL" only
    */
    FullScreenDialogWithButtons (const juce::String& title, int buttonSet);
    ~FullScreenDialogWithButtons() override;

    /** Receives the clicked button's result; empty at construction, set by the owner. The
        dialog is not used after this returns, so the function may delete it.
    */
    std::function<void (int)> onResult;

    //==============================================================================
    /**
        Replaces the content, deleting the previous one if the dialog owned it, makes the new one
        a visible child and lays the dialog out again.

        @param takeOwnership  true to have the dialog delete the content when it is replaced or
                              when the dialog goes; false to leave it to the caller, who must
                              keep it alive as long as the dialog shows it
    */
    void setContent (juce::Component* newContent, bool takeOwnership);

    /** The content, or nullptr before setContent(). */
    juce::Component* getContent() const noexcept { return content.get(); }

    //==============================================================================
    /** The title given at construction. */
    const juce::String& getTitle() const noexcept { return title; }

    /** The title strip. */
    DialogHeader& getHeader() noexcept { return header; }

    /** The number of buttons: 2 for button set 1, otherwise 1. */
    int getNumButtons() const noexcept { return buttons.size(); }

    /** A button in creation order ("CANCEL" first), or nullptr for an index out of range. */
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    /** The panel that paint() draws, as of the last layout; empty while there is no content. */
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }

    /** Where the content was last placed; empty while there is no content. */
    juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }

    //==============================================================================
    /** Draws the panel's shadow, its rounded background and its outline; nothing outside it. */
    void paint (juce::Graphics& g) override;

    /** Centres the panel and lays out header, content and buttons in it. Without content
        nothing is laid out and the panel is empty, so nothing is painted.
    */
    void resized() override;

    /** Calls onResult with the button's "result" property (0 when it has none), if set. */
    void buttonClicked (juce::Button* button) override;

private:
    //==============================================================================
    void addDialogButton (const juce::String& text, int result);

    const juce::String title;
    DialogHeader header;
    juce::OptionalScopedPointer<juce::Component> content;
    juce::Rectangle<int> contentBounds, panelBounds;
    juce::OwnedArray<juce::TextButton> buttons; // deleted first of all, before the content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenDialogWithButtons)
};

//==============================================================================
/**
    The base of the in-window dialogs that draw their own content: laid over the whole window by
    its presenter, it keeps a panel of a fixed size in its centre, draws the panel's shadow and
    rounded background, and leaves what is inside to the subclass.

    The panel is re-centred on every resize (integer halves of the free space, so it may stick
    out on the left and top when the dialog is smaller than the panel). Message thread only.
*/
class FullScreenDialog : public juce::Component
{
public:
    /**
        @param name           the component's name, which the overlay slot reports
        @param contentWidth   the panel's width in pixels
        @param contentHeight  the panel's height in pixels
    */
    FullScreenDialog (const juce::String& name, int contentWidth, int contentHeight);
    ~FullScreenDialog() override;

    /** The panel as of the last layout; its size is fixed, its position follows resized(). */
    juce::Rectangle<int> getContentBounds() const noexcept { return contentBounds; }

    //==============================================================================
    /** Draws the panel's shadow and background, then calls paintContent(). */
    void paint (juce::Graphics& g) override;

    /** Centres the panel, then calls layoutContent(). */
    void resized() override;

protected:
    /** Paints the dialog over the panel drawn by paint(); may paint anywhere in the dialog. */
    virtual void paintContent (juce::Graphics& g, const juce::Rectangle<int>& contentArea) = 0;

    /** Places the dialog's children for the panel's new position. */
    virtual void layoutContent (const juce::Rectangle<int>& contentArea) = 0;

private:
    juce::Rectangle<int> contentBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenDialog)
};
