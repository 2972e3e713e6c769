/*
 * Lays out and paints dialog panels centred in a larger component, with their header and
 * hand-drawn buttons. FullScreenDialogWithButtons derives its panel from the content's current
 * size, stacks header, content and button row in it, and reports a click through onResult with the
 * number stored in the button's properties. FullScreenDialog keeps the panel size given at
 * construction and leaves the inside to layoutContent() and paintContent(). A click only calls
 * back; closing the dialog is up to the owner.
 */
#include "sv_full_screen_dialog.h"

#include "sv_alert_window.h"
#include "sv_colour_scheme.h"
#include "sv_look_and_feel.h"

#include <utility>

namespace
{
const juce::Identifier dialogButtonTypeId{"button_type"};
// Written by addDialogButton() and read by buttonClicked(). A button without this property would
// report 0, since an empty var converts to 0.
const juce::Identifier dialogButtonResultId{"result"};
const juce::String dialogButtonType{"svDialog"};

/** The colour of a bare drawing button: a little contrast while hovered, unless it is invisible. */
juce::Colour bareButtonColour (juce::Colour colour, bool isMouseOverButton)
{
    // A fully transparent colour is left alone because contrasting() lays a faint black or white
    // over it, which would make an invisible button appear on hover.
    return isMouseOverButton && colour.getAlpha() != 0 ? colour.contrasting (0.1f) : colour;
}

// Strokes the outline of shapes that are already thin bars, so the two widths add up: a 0.5 bar
// stroked at 1.5 looks about 2 pixels thick, and one stroked at 0.5 about 1.
void strokeBareButtonPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.strokePath (
        path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

//==============================================================================
void setPrimaryButtonStyle (juce::Button& button)
{
    // Uses the same property that addDialogButton() fills with the alternate style, so calling
    // this on a dialog button replaces that style. It does not trigger a repaint.
    button.getProperties().set (SvLookAndFeel::styleProperty, SvLookAndFeel::primaryStyle);
}

//==============================================================================
CloseButton::CloseButton() : juce::Button ({}) {}

CloseButton::~CloseButton() = default;

void CloseButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    juce::Path cross;
    cross.addLineSegment ({0.0f, 0.0f, w, h}, 0.5f);
    cross.addLineSegment ({w, 0.0f, 0.0f, h}, 0.5f);

    strokeBareButtonPath (g, cross, bareButtonColour (SvColours::dialogTextHeading, isMouseOverButton), 1.5f);
}

//==============================================================================
MinimizeButton::MinimizeButton() : juce::Button ({}) {}

MinimizeButton::~MinimizeButton() = default;

void MinimizeButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // Two bars run from the top corners to the centre, forming a "v" in the upper half: in a 20 by
    // 20 button they meet at (10, 10).
    juce::Path chevron;
    chevron.addLineSegment ({0.0f, 0.0f, w / 2.0f, h / 2.0f}, 0.5f);
    chevron.addLineSegment ({w, 0.0f, w / 2.0f, h / 2.0f}, 0.5f);

    strokeBareButtonPath (g, chevron, bareButtonColour (SvColours::statusBarText, isMouseOverButton), 0.5f);
}

//==============================================================================
DialogHeader::DialogHeader (const juce::String& titleToUse, bool showCloseButton) : title (titleToUse)
{
    // Without this call the button stays invisible, and resized() relies on that to give the title
    // the full width.
    if (showCloseButton)
        addAndMakeVisible (closeButton);

    // Registered even when the button is not shown, so the destructor can remove the listener
    // without a check.
    closeButton.addListener (this);
}

DialogHeader::~DialogHeader()
{
    closeButton.removeListener (this);
}

void DialogHeader::setTitle (const juce::String& newTitle)
{
    // std::exchange stores the new title and returns the old one, so an unchanged title causes no
    // repaint.
    if (std::exchange (title, newTitle) != newTitle)
        repaint();
}

void DialogHeader::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // Margins are 16 at the sides and 12 at the top, with a height of 16; the jmax and jmin calls
    // keep a tiny header from giving negative sizes. A header of 300 by 55 gives a title area at
    // (16, 12) of 268 by 16.
    titleArea = {16, 12, juce::jmax (0, juce::jmax (0, w - 16) - 16),
                 juce::jmin (16, juce::jmax (0, h - 12))};
    // Taken before the close button narrows the title, so the line below runs under both.
    const auto lineWidth = titleArea.getWidth();

    if (closeButton.isVisible())
    {
        // Cuts a square off the title's right end and centres the 12-pixel button in it. With the
        // 268 by 16 title area, the title keeps 252 and the button lands at (270, 14).
        const int side = juce::jmin (titleArea.getWidth(), titleArea.getHeight());
        titleArea.setWidth (titleArea.getWidth() - side);
        closeButton.setBounds (titleArea.getRight() + (side - 12) / 2,
                               titleArea.getY() + (titleArea.getHeight() - 12) / 2, 12, 12);
    }

    // The line is the last pixel row above a 12-pixel bottom margin: in a header 55 high it sits
    // at y = 42.
    auto rest = getLocalBounds().withTop (titleArea.getBottom());
    rest.removeFromBottom (juce::jmin (12, rest.getHeight()));
    lineArea = rest.removeFromBottom (juce::jmin (1, rest.getHeight())).withX (16).withWidth (lineWidth);
}

void DialogHeader::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogTextHeading);
    g.setFont (createDialogBoldFont (20.0f));
    g.drawText (title, titleArea, juce::Justification::centredLeft, true);

    g.setColour (SvColours::dialogBorder);
    g.fillRect (lineArea);
}

void DialogHeader::buttonClicked (juce::Button*)
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
FullScreenDialogWithButtons::FullScreenDialogWithButtons (const juce::String& titleToUse, int buttonSet)
    : juce::Component (titleToUse), title (titleToUse), header (titleToUse, false)
{
    // CANCEL is always added first, so it is leftmost and the dialog never has an empty button
    // row. Any buttonSet other than 1 leaves it as the only button.
    addDialogButton ("CANCEL", cancelResult);

    if (buttonSet == 1)
        addDialogButton ("OK", okResult);

    addAndMakeVisible (header);
}

FullScreenDialogWithButtons::~FullScreenDialogWithButtons()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

void FullScreenDialogWithButtons::addDialogButton (const juce::String& text, int result)
{
    auto button = std::make_unique<juce::TextButton> (text);
    auto& buttonProperties = button->getProperties();
    buttonProperties.set (dialogButtonTypeId, dialogButtonType);
    buttonProperties.set (SvLookAndFeel::styleProperty, SvLookAndFeel::alternateStyle);
    buttonProperties.set (dialogButtonResultId, result);

    button->addListener (this);
    addAndMakeVisible (*button);
    buttons.add (button.release());
}

// The content must have its size before it is passed in, because resized() builds the panel around
// that size. Null empties the dialog.
void FullScreenDialogWithButtons::setContent (juce::Component* newContent, bool takeOwnership)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A content the caller keeps is only taken out of the dialog; an owned one is deleted by set().
    if (content != nullptr && content.get() != newContent)
        removeChildComponent (content.get());

    content.set (newContent, takeOwnership);

    if (newContent != nullptr)
        addAndMakeVisible (newContent);

    // Called by hand because new content does not change the dialog's own size, so JUCE would not
    // call it.
    resized();
}

//==============================================================================
void FullScreenDialogWithButtons::resized()
{
    if (content == nullptr)
    {
        // Empty bounds also make paint() draw nothing.
        panelBounds = {};
        contentBounds = {};
        return;
    }

    // The content's size is both input and result, so repeated layouts must give it back
    // unchanged. The extra height of 115 is the header (55), a gap (16), the button row (28) and
    // the bottom margin (16); the extra width of 32 is two side margins. Changing one of these
    // numbers below without the sum would shrink or grow the content at every layout. Content of
    // 400 by 200 gives a panel of 432 by 315.
    const auto contentSize = content->getBounds();
    const int panelWidth = contentSize.getWidth() + 32;
    const int panelHeight = contentSize.getHeight() + 115;
    panelBounds = {(getWidth() - panelWidth) / 2, (getHeight() - panelHeight) / 2, panelWidth, panelHeight};

    auto panel = panelBounds;
    header.setBounds (panel.removeFromTop (juce::jmin (55, panel.getHeight())));

    auto area = juce::Rectangle<int> (panelBounds.getX() + 16, header.getBottom(), contentSize.getWidth(),
                                      juce::jmax (0, panelBounds.getHeight() - header.getHeight() - 16));
    auto row = area.removeFromBottom (juce::jmin (28, area.getHeight()));

    const int n = buttons.size();
    // The division relies on at least one button, which the constructor guarantees. Two buttons in
    // a row of 400 get (400 - 16) / 2 = 192 each.
    const int buttonWidth = (row.getWidth() - 16 * (n - 1)) / n;

    for (int i = 0; i < n; ++i)
    {
        // The last button takes whatever is left, including pixels lost in the division: a row of
        // 401 gives 192 and 193.
        if (i == n - 1)
        {
            buttons[i]->setBounds (row);
            break;
        }

        buttons[i]->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), buttonWidth)));
        row.removeFromLeft (juce::jmin (16, row.getWidth()));
    }

    area.removeFromBottom (juce::jmin (16, area.getHeight()));
    contentBounds = area;
    content->setBounds (contentBounds);
}

void FullScreenDialogWithButtons::paint (juce::Graphics& g)
{
    if (panelBounds.isEmpty())
        return;

    // Drawn first so the panel covers the shadow's inner part.
    juce::DropShadow (juce::Colour (0xcc000000), 15, {0, 2}).drawForRectangle (g, panelBounds);

    const auto panel = panelBounds.toFloat();
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (panel, 3.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (panel, 3.0f, 1.0f);
}

void FullScreenDialogWithButtons::buttonClicked (juce::Button* button)
{
    if (onResult == nullptr)
        return;

    // The owner usually deletes the dialog from here, so nothing of it is touched afterwards.
    const int result = (int)button->getProperties()[dialogButtonResultId];
    onResult (result);
}

//==============================================================================
FullScreenDialog::FullScreenDialog (const juce::String& name, int contentWidth, int contentHeight)
    : juce::Component (name), contentBounds (0, 0, contentWidth, contentHeight)
{
}

FullScreenDialog::~FullScreenDialog() = default;

void FullScreenDialog::resized()
{
    // Only the position changes; the size stays as constructed. A dialog smaller than its panel
    // gets a negative position, so the panel overhangs equally on both sides: width 300 with a
    // panel of 400 gives x = -50.
    contentBounds.setPosition ((getWidth() - contentBounds.getWidth()) / 2,
                               (getHeight() - contentBounds.getHeight()) / 2);
    // Passed in this component's coordinates, and called again at each resize, so an
    // implementation must cope with repeated calls.
    layoutContent (contentBounds);
}

void FullScreenDialog::paint (juce::Graphics& g)
{
    juce::DropShadow (juce::Colour (0xcc000000), 15, {0, 2}).drawForRectangle (g, contentBounds);
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (contentBounds.toFloat(), 3.0f);
    // Comes after the background, so whatever it draws lands on top. The graphics context is not
    // clipped to the panel here.
    paintContent (g, contentBounds);
}
