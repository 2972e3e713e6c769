#pragma once

#include <foundation/sv_notify.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    What a caller of SvNotify::askWithButtons() may do with the window it got: close it without
    an answer.
*/
class SvAlertWindowHandle
{
public:
    virtual ~SvAlertWindowHandle() = default;

    /** Ends the window's modal state without recording a button: its result callback receives
        SvNotify::noButton (-1) and the window deletes itself as after a button press.
        Message thread only, and only while the window exists (until its callback has run).
    */
    virtual void dismiss() = 0;
};

//==============================================================================
/**
    A copy of the message with a line break inserted into long runs of characters that contain
    no white space, so that the text layout (which never breaks inside a word) can wrap them.

    A run breaks before its 50th, 100th, ... character, and before any full stop that comes
    after its 30th character (long file names then break before their extension). Every
    white-space character starts a new run; the inserted breaks do too.
*/
juce::String insertBreaksInLongRuns (const juce::String& message);

/** The label shown for an error code: "UC01" to "UC08" for the codes 1 to 8, "Get Help" for
    every other code (0 and negative ones included).
*/
juce::String errorCodeLabel (int errorCode);

/** The dialog windows' bold heading face ("Montserrat" Bold, embedded) at the given height. */
juce::Font createDialogBoldFont (float height);

/** Lays a text out in one font, colour and justification, wrapped at a maximum width. */
void layOutDialogText (juce::TextLayout& layout, const juce::String& text, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification, float maxWidth);

/** Gives every run of a laid-out text one colour. The dialogs call it as they paint, so a colour
    scheme changed while a window is open shows at once.
*/
void recolourDialogText (juce::TextLayout& layout, juce::Colour colour);

/**
    Makes a button for a dialog window: the caption, an empty tooltip, the component property
    "button_type" set to "svDialog" (the look and feel draws such buttons as dialog buttons), and
    keyboard focus that a mouse click does not take. The listener is registered on it.
    The caller adds it to the window and keeps it.
*/
std::unique_ptr<juce::TextButton> createDialogButton (const juce::String& caption,
                                                      juce::Button::Listener& listener);

/**
    The key handling shared by the dialog windows: the last button registered for the key (as a
    shortcut) is clicked; failing that, a lone button is clicked by Escape or Return.

    The click is posted (juce::Button::triggerClick), so it arrives with the next messages.
    @returns true when a button was clicked, so the key counts as used.
*/
bool clickDialogButtonForKey (const juce::OwnedArray<juce::TextButton>& buttons, const juce::KeyPress& key);

//==============================================================================
/**
    What the application's modal dialog windows share: a row or stack of buttons whose result is
    their index, key shortcuts, dragging that cannot take the window off the screen, and an answer
    that cannot change once given.

    Subclasses add their buttons with addDialogButton() and show themselves with showModally().
*/
class SvDialogWindow : public juce::TopLevelWindow, public juce::KeyListener, public juce::Button::Listener
{
public:
    /** Builds the window, hidden and already on the desktop. */
    explicit SvDialogWindow (const juce::String& name);
    ~SvDialogWindow() override;

    //==============================================================================
    /** The number of buttons. */
    int getNumButtons() const noexcept { return buttons.size(); }

    /** A button by its result index, or nullptr for an index out of range. */
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    /** The index of the chosen button, -1 until one is chosen. */
    int getChosenIndex() const noexcept { return chosenIndex; }

    //==============================================================================
    /** Starts dragging the window. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Drags the window; it cannot leave the screen, even partly. */
    void mouseDrag (const juce::MouseEvent& e) override;

    using juce::Component::keyPressed;

    /** Clicks the button the key belongs to (see clickDialogButtonForKey()).
        @returns whether the key was used.
    */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Records the button's index and ends the modal state. Clicks after the first choice, or
        after the modal state has ended, are ignored, so the answer cannot change once given.
    */
    void buttonClicked (juce::Button* button) override;

    /** Does nothing. */
    void buttonStateChanged (juce::Button*) override {}

protected:
    /** Adds a visible button whose result is its index; an invalid shortcut adds none. */
    void addDialogButton (const juce::String& caption, const juce::KeyPress& shortcut);

    /** Enters the modal state (see enterDialogModalState()); the result is the chosen index. */
    void showModally (SvNotify::ResultCallback onResult);

    juce::OwnedArray<juce::TextButton> buttons; // index = result value; children of the window

private:
    juce::ComponentBoundsConstrainer constrainer;
    juce::ComponentDragger dragger;
    int chosenIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDialogWindow)
};

//==============================================================================
/**
    The application's own modal alert: a borderless, rounded, draggable top-level window with a
    heading, a wrapped message, one to three buttons and, for numbered errors, a small link
    with the error's label that opens a support article.

    Button 1 answers Return. With two buttons, button 2 answers Escape; with three, buttons 2 and
    3 answer the lower-case first letter of their caption. A single button also answers Escape.

    Made hidden (normally by SvNotifyWindows), shown with show(), and deleted by itself once its
    result callback has run. Message thread only.
*/
class SvAlertWindow : public SvDialogWindow, public SvAlertWindowHandle
{
public:
    /**
        Builds the window, hidden and already on the desktop.

        @param errorCode   0 for none; otherwise a support link " [label]" sits right of the heading
        @param kind        kept for the caller, not drawn
        @param numButtons  1 to 3 (other values are clamped); captions beyond it are ignored
        @param width       the window's width in pixels
    */
    SvAlertWindow (int errorCode, int kind, const juce::String& title, const juce::String& message,
                   const juce::String& button1Text, const juce::String& button2Text,
                   const juce::String& button3Text, int numButtons, int width);

    /** Do not delete a window that has been shown: it deletes itself. */
    ~SvAlertWindow() override;

    //==============================================================================
    /**
        Sizes the window to its width and getDesiredHeight(), centres it over the active window
        (or on the main display), and shows it modally; returns at once.

        When the modal state ends (a button, a shortcut or dismiss()), onResult receives the
        chosen index (-1 when none was chosen) on the message thread, and then the window is
        deleted. The window must have been made with new and must not be owned by anyone once
        this is called: release it from its std::unique_ptr first.
    */
    void show (SvNotify::ResultCallback onResult);

    /** The window height that fits the current texts and buttons, in pixels. Also lays out the
        texts that paint() draws, so call it (show() does) before the window is painted.
    */
    virtual int getDesiredHeight();

    /** Ends the modal state without an answer: see SvAlertWindowHandle::dismiss(). */
    void dismiss() override;

    //==============================================================================
    /** The error code the window was made with. */
    int getErrorCode() const noexcept { return errorCode; }

    /** The kind the window was made with. */
    int getKind() const noexcept { return kind; }

    /** The support link, or nullptr when the window has no error code. */
    juce::HyperlinkButton* getErrorLink() const noexcept { return errorLink.get(); }

    //==============================================================================
    /** The application option that holds the address of the support article listing the
        user-content error codes, opened by the links of the codes 1 to 8. An empty or missing
        value leaves the link without a target (its label is still shown).
    */
    static const juce::Identifier errorCodesArticleSetting;

    /** The application option that holds the address of the general support FAQ article,
        opened by the links of every other code. Empty or missing works as above.
    */
    static const juce::Identifier faqArticleSetting;

    //==============================================================================
    /** Draws the rounded background, its frame and the texts laid out by getDesiredHeight(). */
    void paint (juce::Graphics& g) override;

    /** Places the button row along the bottom and the support link beside the heading. */
    void resized() override;

protected:
    //==============================================================================
    // What the vertical window lays out and draws differently. The layouts are made by
    // getDesiredHeight() and only drawn by paint().
    const juce::String title, message;
    juce::TextLayout titleLayout, messageLayout;
    juce::Font titleFont, messageFont;
    const float width;

private:
    //==============================================================================
    const int errorCode, kind;
    std::unique_ptr<juce::HyperlinkButton> errorLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAlertWindow)
};

//==============================================================================
/**
    The alert window with its texts centred and its buttons stacked full-width, one above the
    other, from the bottom (used for purchase questions). Everything else, the keys and the
    result included, is as in SvAlertWindow; the support link, if any, is not placed.
*/
class SvAlertWindowVertical : public SvAlertWindow
{
public:
    /** Takes the same values as SvAlertWindow. */
    SvAlertWindowVertical (int errorCode, int kind, const juce::String& title, const juce::String& message,
                           const juce::String& button1Text, const juce::String& button2Text,
                           const juce::String& button3Text, int numButtons, int width);

    /** 30 plus the title height + 20 (when there is a title), plus the message height + 20 (when
        there is a message), plus 35 per button, minus 5. A title that wraps is laid out in lines
        of about equal length.
    */
    int getDesiredHeight() override;

    /** Draws the square background, its frame and the centred texts, from 20 pixels below the
        top; the texts are cut off 10 pixels above the bottom, so a window lower than 30 pixels
        shows none.
    */
    void paint (juce::Graphics& g) override;

    /** Stacks the buttons from the bottom: 30 pixels high, 5 apart, 10 from the edges. In a
        window too low for them all, the upper buttons lose their height first.
    */
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAlertWindowVertical)
};

//==============================================================================
/**
    Shows a dialog window that has already been sized: makes it visible, brings it to the front
    and enters its modal state, taking the keyboard focus. When the modal state ends, onResult
    receives what readChosenIndex() returns (-1 if the window has already been deleted), and then
    the window is deleted. Shared by the alert windows and the message window; message thread only.
*/
void enterDialogModalState (juce::Component& window, std::function<int()> readChosenIndex,
                            SvNotify::ResultCallback onResult);
