/*
 * Builds the offer window, measures its texts and draws it by hand, leaving only the buttons as
 * child components. Showing it first asks for the height, which also fills the two text layouts;
 * painting then reads those layouts and never rebuilds them, so a window painted without that step
 * has no text. Title and message flow down from the top while the buttons stack up from the
 * bottom, independently of each other.
 */
#include "sv_message_window.h"

#include "sv_colour_scheme.h"

#include <zel/zel_asset_drawables.h>

//==============================================================================
SvSubscribeMessageWindow::SvSubscribeMessageWindow (const juce::String& titleToUse,
                                                    const juce::String& messageToUse,
                                                    const juce::String& button1Text,
                                                    const juce::String& button2Text, int numButtons,
                                                    int widthToUse)
    : SvDialogWindow (titleToUse), title (titleToUse), message (messageToUse),
      picture (zel::loadAssetDrawable ("product_images", "reel_cover@2x.png")),
      titleFont (createDialogBoldFont (38.0f)), messageFont (createDialogBoldFont (19.0f)), width (widthToUse)
{
    addDialogButton (button1Text, juce::KeyPress (juce::KeyPress::returnKey));

    if (numButtons >= 2)
        addDialogButton (button2Text, juce::KeyPress (juce::KeyPress::escapeKey));

    setVisible (false);
}

SvSubscribeMessageWindow::~SvSubscribeMessageWindow() = default;

//==============================================================================
void SvSubscribeMessageWindow::show (SvNotify::ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    centreAroundComponent (nullptr, width, getDesiredHeight());
    showModally (std::move (onResult));
}

// Not a plain getter: it rebuilds both layouts from the stored width, so it must run before the
// first paint.
int SvSubscribeMessageWindow::getDesiredHeight()
{
    layOutDialogText (titleLayout, title, titleFont, SvColours::dialogTextHeading,
                      juce::Justification::topLeft, (float)width - 75.0f);
    layOutDialogText (messageLayout, insertBreaksInLongRuns (message), messageFont,
                      SvColours::dialogTextSubHeading1, juce::Justification::topLeft, (float)width - 47.0f);
    return fixedHeight;
}

//==============================================================================

void SvSubscribeMessageWindow::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.fillAll (SvColours::dialogBg);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (getLocalBounds(), 1);

    // Pinned to the right edge and stretched without keeping its proportions. The buttons end at x
    // 293, so in a window narrower than 693 they overlap it.
    if (picture != nullptr)
        picture->drawWithin (g, {w - 400.0f, 160.0f, 400.0f, 240.0f}, juce::RectanglePlacement::stretchToFit,
                             1.0f);

    const auto titleHeight = juce::jmin (h - 62.0f, titleLayout.getHeight());
    // The layout holds the colour from when it was built; recolouring here lets a changed colour
    // table show on the next repaint.
    recolourDialogText (titleLayout, SvColours::dialogTextHeading);
    titleLayout.draw (g, {40.0f, 31.0f, w - 80.0f, titleHeight});

    if (message.isNotEmpty())
    {
        // The message follows the title's actual height: a 46-pixel title puts it at y 92, leaving
        // 356 of 448 pixels.
        const auto y = 31.0f + titleHeight + 15.0f;
        recolourDialogText (messageLayout, SvColours::dialogTextSubHeading1);
        messageLayout.draw (g, {40.0f, y, w - 80.0f, juce::jmin (h - y, messageLayout.getHeight())});
    }
}

void SvSubscribeMessageWindow::resized()
{
    auto area = getLocalBounds().withTrimmedTop (32).withTrimmedBottom (32);

    // Runs backwards so the last button lands lowest: at height 448 with two buttons, the second
    // sits at y 379 and the first at y 320.
    for (int i = buttons.size(); --i >= 0;)
    {
        buttons[i]->setBounds (area.removeFromBottom (37).withX (45).withWidth (248));
        area.removeFromBottom (22);
    }
}
