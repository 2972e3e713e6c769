/*
 * Builds and runs the modal dialog windows, from wrapping their texts to handing the chosen
 * button's index to a callback. An alert's constructor adds its buttons, and show() then measures
 * the texts, sizes and centres the window, places its children and enters the modal state. The
 * layouts made while measuring are the ones that painting and child placement use, so measuring
 * has to come first. A click records the index in the window and ends the modal state; the
 * callback then reads that index before the window is deleted. The vertical variant replaces only
 * measuring, painting and placement.
 */
#include "sv_alert_window.h"

#include "sv_colour_scheme.h"
#include "sv_fonts.h"

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int longRunLength = 50;     // a run of this many characters always breaks
constexpr int fullStopRunLength = 30; // from here on a run breaks before a full stop

// Trimming makes a value of nothing but spaces count as missing, and without an options object the
// result is empty as well. The alert's constructor turns either case into a link with no target.
juce::String readSupportAddress (const juce::Identifier& setting)
{
    if (auto* options = zel::getAppOptions())
        return options->getValue (setting).toString().trim();

    return {};
}

/** Draws a text layout cut to an area: a layout draws past the bottom of its area otherwise. */
void drawLayoutWithin (juce::Graphics& g, const juce::TextLayout& layout, juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Rounds the area outwards to whole pixels, so a fractional edge does not shave off part of
    // the text.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    layout.draw (g, area);
}
} // namespace

//==============================================================================
juce::String insertBreaksInLongRuns (const juce::String& message)
{
    juce::String wrapped;
    wrapped.preallocateBytes (message.getNumBytesAsUTF8() + 16);

    int runLength = 0;

    for (auto p = message.getCharPointer(); !p.isEmpty();)
    {
        // Reads a whole character rather than a byte, so a break cannot land inside a multi-byte
        // UTF-8 sequence.
        const auto c = p.getAndAdvance();

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            runLength = 0;
        }
        else if (++runLength == longRunLength || (runLength >= fullStopRunLength && c == '.'))
        {
            // The break goes in before c, which then opens the new line while the count restarts
            // at 0. A run of 120 letters therefore splits into lines of 49, 50 and 21. A 40-letter
            // file name followed by ".zip" breaks before the full stop, its 41st character.
            wrapped += '\n';
            runLength = 0;
        }

        wrapped += c;
    }

    return wrapped;
}

juce::String errorCodeLabel (int errorCode)
{
    if (errorCode >= 1 && errorCode <= 8)
        return "UC0" + juce::String (errorCode);

    return "Get Help";
}

juce::Font createDialogBoldFont (float height)
{
    // The embedded face is not known to the system by name, so it is given to the font directly
    // rather than left to whichever look and feel happens to be installed.
    if (auto bold = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (bold).withHeight (height);

    // Without the embedded face the default bold face at the same height is used, so callers get a
    // usable font either way.
    return juce::Font (height, juce::Font::bold);
}

void layOutDialogText (juce::TextLayout& layout, const juce::String& text, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification, float maxWidth)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.append (text, font, colour);
    layout.createLayout (attributed, maxWidth);
}

// Only the colour of the finished runs changes, not their glyphs or positions, so it can run on
// each paint without a new layout and the measured height stays valid.
void recolourDialogText (juce::TextLayout& layout, juce::Colour colour)
{
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (auto* run : layout.getLine (i).runs)
            run->colour = colour;
}

std::unique_ptr<juce::TextButton> createDialogButton (const juce::String& caption,
                                                      juce::Button::Listener& listener)
{
    auto button = std::make_unique<juce::TextButton> (caption, juce::String());
    button->getProperties().set ("button_type", "svDialog");
    button->setWantsKeyboardFocus (true);
    button->setMouseClickGrabsKeyboardFocus (false);
    // The listener is registered by reference and not owned, so it has to outlive the button. In
    // SvDialogWindow it is the window itself, which also owns the buttons.
    button->addListener (&listener);
    return button;
}

bool clickDialogButtonForKey (const juce::OwnedArray<juce::TextButton>& buttons, const juce::KeyPress& key)
{
    // Runs from the last button to the first, so when two share a shortcut the later one wins. In
    // an alert whose second and third captions are "No" and "Never", the N key clicks "Never".
    for (int i = buttons.size(); --i >= 0;)
    {
        if (buttons[i]->isRegisteredForShortcut (key))
        {
            buttons[i]->triggerClick();
            return true;
        }
    }

    // Applies to a lone button only. An alert with three buttons registers nothing for Escape, so
    // that key falls through and is reported as unused.
    if (buttons.size() == 1 && (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey))
    {
        buttons[0]->triggerClick();
        return true;
    }

    return false;
}

void enterDialogModalState (juce::Component& window, std::function<int()> readChosenIndex,
                            SvNotify::ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A question that holds the input must stay in sight: windows of the program that keep
    // themselves on top (the first steps, the main window when asked to) would cover it.
    window.setAlwaysOnTop (true);
    window.setVisible (true);
    window.toFront (true);

    // The modal manager deletes the window after this callback has run. The window may also
    // have been deleted by someone else first: then nobody chose anything.
    juce::Component::SafePointer<juce::Component> safeWindow (&window);

    window.enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeWindow, readChosenIndex = std::move (readChosenIndex), onResult = std::move (onResult)] (int)
            {
                // The reader passed by showModally() holds a plain pointer to the window, so it
                // may run only while the window still exists. The modal state's own return value
                // is ignored, because the answer is kept in the window.
                const int chosen = safeWindow != nullptr ? readChosenIndex() : -1;

                if (onResult != nullptr)
                    onResult ((SvNotify::ButtonResult)chosen);
            }),
        true);
}

//==============================================================================
SvDialogWindow::SvDialogWindow (const juce::String& name) : juce::TopLevelWindow (name, true)
{
    // The window listens to its own keys, so a key press that a focused child button leaves unused
    // still reaches keyPressed() on its way up.
    addKeyListener (this);
    // These amounts are larger than the window itself, so the constrainer has to keep the whole of
    // it on the screen, not just a strip.
    constrainer.setMinimumOnscreenAmounts (0x10000, 0x10000, 0x10000, 0x10000);
}

SvDialogWindow::~SvDialogWindow()
{
    removeKeyListener (this);
}

void SvDialogWindow::addDialogButton (const juce::String& caption, const juce::KeyPress& shortcut)
{
    auto button = createDialogButton (caption, *this);
    // Stores the index the button is about to get as its command ID, so it has to be read before
    // the button joins the array. With no command manager given, a click invokes no command.
    button->setCommandToTrigger (nullptr, buttons.size(), false);

    if (shortcut.isValid())
        button->addShortcut (shortcut);

    addAndMakeVisible (*button);
    // The array takes ownership here, since a JUCE parent does not own its children. The position
    // in the array is the result value, so buttons must be added in result order and not moved
    // later.
    buttons.add (button.release());
}

void SvDialogWindow::showModally (SvNotify::ResultCallback onResult)
{
    enterDialogModalState (
        *this, [this] { return chosenIndex; }, std::move (onResult));
}

void SvDialogWindow::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void SvDialogWindow::mouseDrag (const juce::MouseEvent& e)
{
    // Relies on the grab position that mouseDown() stored in the dragger.
    dragger.dragComponent (this, e, &constrainer);
}

bool SvDialogWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return clickDialogButtonForKey (buttons, key);
}

void SvDialogWindow::buttonClicked (juce::Button* button)
{
    // Clicks are posted and the modal callback runs later, so a click can still arrive after
    // dismiss() or after a first choice. Passing false also accepts a click while another modal
    // component is in front of this one.
    if (chosenIndex >= 0 || !isCurrentlyModal (false))
        return;

    const int index = buttons.indexOf (dynamic_cast<juce::TextButton*> (button));

    if (index < 0)
        return;

    // The index is stored before the modal state ends because the result callback reads it from
    // the window; the 0 passed on is not used.
    chosenIndex = index;
    exitModalState (0);
}

//==============================================================================
const juce::Identifier SvAlertWindow::errorCodesArticleSetting{SettingsKeys::support_error_codes_url};
const juce::Identifier SvAlertWindow::faqArticleSetting{SettingsKeys::support_faq_url};

SvAlertWindow::SvAlertWindow (int errorCodeToUse, int kindToUse, const juce::String& titleToUse,
                              const juce::String& messageToUse, const juce::String& button1Text,
                              const juce::String& button2Text, const juce::String& button3Text,
                              int numButtons, int widthToUse)
    : SvDialogWindow (titleToUse), title (titleToUse), message (messageToUse),
      titleFont (createDialogBoldFont (20.0f)), messageFont (17.0f), width ((float)widthToUse),
      errorCode (errorCodeToUse), kind (kindToUse)
{
    // Guarantees at least one button, so the user always has a way to close the window: 0 becomes
    // 1 and 7 becomes 3.
    numButtons = juce::jlimit (1, 3, numButtons);

    // The rounded corners leave the window's corners transparent.
    setOpaque (false);

    auto firstLetterOf = [] (const juce::String& caption)
    {
        // An empty caption yields an invalid key press, which addDialogButton() takes as no
        // shortcut; caption[0] alone would give the null character.
        return caption.isEmpty() ? juce::KeyPress()
                                 : juce::KeyPress ((int)juce::CharacterFunctions::toLowerCase (caption[0]));
    };

    addDialogButton (button1Text, juce::KeyPress (juce::KeyPress::returnKey));

    if (numButtons > 1)
    {
        const auto shortcut =
            numButtons == 2 ? juce::KeyPress (juce::KeyPress::escapeKey) : firstLetterOf (button2Text);
        addDialogButton (button2Text, shortcut);
    }

    if (numButtons > 2)
        addDialogButton (button3Text, firstLetterOf (button3Text));

    if (errorCode != 0)
    {
        // The same range as in errorCodeLabel(), and the two must stay in step: a "UC0x" label
        // goes with the error codes article, "Get Help" with the FAQ.
        const bool isUserContentError = errorCode >= 1 && errorCode <= 8;
        const auto address =
            readSupportAddress (isUserContentError ? errorCodesArticleSetting : faqArticleSetting);

        errorLink = std::make_unique<juce::HyperlinkButton> (" [" + errorCodeLabel (errorCode) + "]",
                                                             address.isNotEmpty() ? juce::URL (address)
                                                                                  : juce::URL());
        errorLink->setFont (messageFont, false, juce::Justification::bottomLeft);
        errorLink->setColour (juce::HyperlinkButton::textColourId, SvColours::dialogTextBody);
        addAndMakeVisible (*errorLink);
        errorLink->toFront (false);
    }

    setVisible (false);
}

SvAlertWindow::~SvAlertWindow() = default;

//==============================================================================
void SvAlertWindow::show (SvNotify::ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int height = getDesiredHeight();
    centreAroundComponent (nullptr, (int)width, height);

    // The heading may have been laid out anew without the size changing, and the link follows it.
    resized();

    showModally (std::move (onResult));
}

int SvAlertWindow::getDesiredHeight()
{
    // The heading is drawn from x = 20, so wrapping at width - 75 ends it at width - 55, exactly
    // where resized() puts the 55-pixel support link. At a width of 400 both meet at x = 345.
    layOutDialogText (titleLayout, title, titleFont, SvColours::dialogTextHeading,
                      juce::Justification::topLeft, width - 75.0f);

    if (message.isEmpty())
    {
        // Drops any layout left from an earlier call, so the layout matches the empty message.
        messageLayout = juce::TextLayout();
        return (int)titleLayout.getHeight() + 95;
    }

    layOutDialogText (messageLayout, insertBreaksInLongRuns (message), messageFont, SvColours::dialogTextBody,
                      juce::Justification::topLeft, width - 47.0f);

    // The 117 is made up of 15 above the heading, 22 between the texts, 27 above the buttons and
    // 53 from the buttons' top to the bottom edge. A heading 24 high and a message 40 high give
    // 181: the message ends at 101 and the buttons start at 128. Without a message the 22 drops
    // out, which gives the 95 above. Change these together with paint() and resized().
    return (int)titleLayout.getHeight() + (int)messageLayout.getHeight() + 117;
}

// Leaves the chosen index untouched: it is -1 if no button was pressed, while a choice already
// recorded still reaches the callback.
void SvAlertWindow::dismiss()
{
    JUCE_ASSERT_MESSAGE_THREAD
    exitModalState (0);
}

//==============================================================================

void SvAlertWindow::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    juce::Path outline;
    // The half-pixel inset puts the middle of the 1-pixel stroke on pixel centres, so the frame
    // stays sharp and inside the window.
    outline.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 14.0f);
    g.setColour (SvColours::dialogBg);
    g.fillPath (outline);
    g.setColour (SvColours::dialogBorder);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    const auto titleHeight = juce::jmin (h - 15.0f, titleLayout.getHeight());
    recolourDialogText (titleLayout, SvColours::dialogTextHeading);
    titleLayout.draw (g, {20.0f, 15.0f, w - 20.0f, titleHeight});

    if (message.isNotEmpty())
    {
        const auto y = 15.0f + titleHeight + 7.0f + 1.0f + 14.0f;
        recolourDialogText (messageLayout, SvColours::dialogTextBody);
        messageLayout.draw (g, {20.0f, y, w - 47.0f, juce::jmin (h - y, messageLayout.getHeight())});
    }
}

void SvAlertWindow::resized()
{
    // In a window 400 by 181 the row spans x 20 to 380 and y 128 to 158.
    auto row = getLocalBounds().reduced (20, 23).removeFromBottom (30);

    if (buttons.size() == 1)
    {
        buttons[0]->setBounds (row);
    }
    else if (buttons.size() == 2)
    {
        // A row 360 wide gives two buttons of 173 with 14 between them. Both widths come from the
        // same number, so an odd row width goes into the gap.
        const int buttonWidth = juce::jmax (0, row.getWidth() / 2 - 7);
        buttons[0]->setBounds (row.withWidth (buttonWidth));
        buttons[1]->setBounds (row.withTrimmedLeft (row.getWidth() - buttonWidth));
    }
    else if (buttons.size() == 3)
    {
        const int buttonWidth = juce::jmax (0, row.getWidth() / 3 - 10);
        buttons[0]->setBounds (row.removeFromLeft (buttonWidth));
        row.removeFromLeft (15);
        buttons[1]->setBounds (row.removeFromLeft (buttonWidth));
        row.removeFromLeft (15);
        // The last button takes what is left, including the rounding remainder: 360 gives 110
        // three times, 361 gives 110, 110 and 111.
        buttons[2]->setBounds (row);
    }

    if (errorLink != nullptr)
    {
        const int linkWidth = juce::jmin (55, getWidth());
        const auto titleHeight = juce::jmin ((float)getHeight() - 15.0f, titleLayout.getHeight());
        // Centres the 11-pixel link on the heading's height: for a heading 24 high, 15 + (int) 6.5
        // = 21.
        const int top = 15 + (int)((titleHeight - 11.0f) / 2.0f);
        errorLink->setBounds (getWidth() - linkWidth, top, linkWidth, 11);
    }
}

//==============================================================================
SvAlertWindowVertical::SvAlertWindowVertical (int errorCodeToUse, int kindToUse,
                                              const juce::String& titleToUse,
                                              const juce::String& messageToUse,
                                              const juce::String& button1Text,
                                              const juce::String& button2Text,
                                              const juce::String& button3Text, int numButtons, int widthToUse)
    : SvAlertWindow (errorCodeToUse, kindToUse, titleToUse, messageToUse, button1Text, button2Text,
                     button3Text, numButtons, widthToUse)
{
}

int SvAlertWindowVertical::getDesiredHeight()
{
    // Both layouts are cleared first because each is rebuilt below only if its text is not empty.
    titleLayout = juce::TextLayout();
    messageLayout = juce::TextLayout();

    int height = 30;

    if (title.isNotEmpty())
    {
        // Centred headings look best when their lines are about equally long, rather than a
        // full first line and a short tail.
        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::centred);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.append (title, titleFont, SvColours::dialogTextHeading);
        titleLayout.createLayoutWithBalancedLineLengths (attributed, width - 75.0f);
        height = (int)titleLayout.getHeight() + 50;
    }

    if (message.isNotEmpty())
    {
        layOutDialogText (messageLayout, insertBreaksInLongRuns (message), messageFont,
                          SvColours::dialogTextBody, juce::Justification::centred, width - 47.0f);
        height += (int)messageLayout.getHeight() + 20;
    }

    // Each button takes 30 plus a gap of 5, with no gap after the last. A heading of 24, a message
    // of 40 and two buttons give 74 + 60 + 65 = 199; the message then ends at 104 and the upper
    // button starts at 124.
    return height + 35 * buttons.size() - 5;
}

void SvAlertWindowVertical::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::dialogBg);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (getLocalBounds(), 1);

    // A column 10 pixels in from the sides and 20 from the top; the texts are cut to the room
    // left above the bottom margin, so a window too low for them draws none.
    const auto columnWidth = (float)juce::jmax (0, getWidth() - 20);
    auto y = 20.0f;
    auto available = (float)juce::jmax (0, getHeight() - 30);

    if (title.isNotEmpty())
    {
        const auto titleHeight = juce::jmin (titleLayout.getHeight(), available);
        recolourDialogText (titleLayout, SvColours::dialogTextHeading);
        drawLayoutWithin (g, titleLayout, {10.0f, y, columnWidth, titleHeight});
        y += titleHeight;
        available -= titleHeight;
    }

    if (message.isEmpty())
        return;

    if (title.isNotEmpty())
    {
        // In a window 60 high, 30 pixels are available. A heading of 24 leaves 6, the gap takes
        // those, and the message gets a height of 0, which drawLayoutWithin() skips.
        const auto gap = juce::jmin (20.0f, available);
        y += gap;
        available -= gap;
    }

    recolourDialogText (messageLayout, SvColours::dialogTextBody);
    drawLayoutWithin (g, messageLayout,
                      {10.0f, y, columnWidth, juce::jmin (messageLayout.getHeight(), available)});
}

void SvAlertWindowVertical::resized()
{
    // Stacked from the bottom up inside 10-pixel margins; a window too low for all the buttons
    // squeezes the top ones first.
    int rest = juce::jmax (0, getHeight() - 20);

    for (int i = buttons.size(); --i >= 0;)
    {
        // The gap is taken before every button except the bottom one, and never more than is left,
        // so rest cannot go below 0.
        if (i < buttons.size() - 1)
            rest -= juce::jmin (5, rest);

        const int h = juce::jmin (30, rest);
        rest -= h;
        // Adding 10 turns the remaining height into a y position below the top margin. In a window
        // 60 high with two buttons, rest starts at 40: the lower button gets y = 20 and its full
        // 30, the upper one y = 10 and only 5.
        buttons[i]->setBounds (10, rest + 10, juce::jmax (0, getWidth() - 20), h);
    }
}
