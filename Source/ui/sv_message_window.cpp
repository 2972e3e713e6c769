#include "sv_message_window.h"

#include "sv_colour_scheme.h"

#include <zel/zel_asset_drawables.h>

//==============================================================================
SvSubscribeMessageWindow::SvSubscribeMessageWindow (const juce::String& titleToUse,
                                                    const juce::String& messageToUse,
                                                    const juce::String& button1Text,
                                                    const juce::String& button2Text, int numButtons,
                                                    int widthToUse)
    : juce::TopLevelWindow (titleToUse, true),
      title (titleToUse),
      message (messageToUse),
      picture (zel::loadAssetDrawable ("product_images", "reel_cover@2x.png")),
      titleFont (createDialogBoldFont (38.0f)),
      messageFont (createDialogBoldFont (19.0f)),
      width (widthToUse)
{
    addKeyListener (this);

    auto addButton = [this] (const juce::String& caption, int commandId, int keyCode)
    {
        auto button = createDialogButton (caption, *this);
        button->setCommandToTrigger (nullptr, commandId, false);
        button->addShortcut (juce::KeyPress (keyCode));
        addAndMakeVisible (*button);
        buttons.add (button.release());
    };

    addButton (button1Text, 0, juce::KeyPress::returnKey);

    if (numButtons >= 2)
        addButton (button2Text, 1, juce::KeyPress::escapeKey);

    setVisible (false);
    constrainer.setMinimumOnscreenAmounts (0x10000, 0x10000, 0x10000, 0x10000);
}

SvSubscribeMessageWindow::~SvSubscribeMessageWindow()
{
    removeKeyListener (this);
}

//==============================================================================
void SvSubscribeMessageWindow::show (SvNotify::ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    centreAroundComponent (nullptr, width, getDesiredHeight());
    enterDialogModalState (*this, [this] { return chosenIndex; }, std::move (onResult));
}

int SvSubscribeMessageWindow::getDesiredHeight()
{
    layOutDialogText (titleLayout, title, titleFont, SvColours::dialogTextHeading,
                      juce::Justification::topLeft, (float) width - 75.0f);
    layOutDialogText (messageLayout, insertBreaksInLongRuns (message), messageFont,
                      SvColours::dialogTextSubHeading1, juce::Justification::topLeft, (float) width - 47.0f);
    return fixedHeight;
}

//==============================================================================
void SvSubscribeMessageWindow::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void SvSubscribeMessageWindow::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, &constrainer);
}

void SvSubscribeMessageWindow::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (SvColours::dialogBg);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (getLocalBounds(), 1);

    if (picture != nullptr)
        picture->drawWithin (g, { w - 400.0f, 160.0f, 400.0f, 240.0f },
                             juce::RectanglePlacement::stretchToFit, 1.0f);

    const auto titleHeight = juce::jmin (h - 62.0f, titleLayout.getHeight());
    recolourDialogText (titleLayout, SvColours::dialogTextHeading);
    titleLayout.draw (g, { 40.0f, 31.0f, w - 80.0f, titleHeight });

    if (message.isNotEmpty())
    {
        const auto y = 31.0f + titleHeight + 15.0f;
        recolourDialogText (messageLayout, SvColours::dialogTextSubHeading1);
        messageLayout.draw (g, { 40.0f, y, w - 80.0f, juce::jmin (h - y, messageLayout.getHeight()) });
    }
}

void SvSubscribeMessageWindow::resized()
{
    auto area = getLocalBounds().withTrimmedTop (32).withTrimmedBottom (32);

    for (int i = buttons.size(); --i >= 0;)
    {
        buttons[i]->setBounds (area.removeFromBottom (37).withX (45).withWidth (248));
        area.removeFromBottom (22);
    }
}

bool SvSubscribeMessageWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return clickDialogButtonForKey (buttons, key);
}

void SvSubscribeMessageWindow::buttonClicked (juce::Button* button)
{
    if (chosenIndex >= 0 || ! isCurrentlyModal (false))
        return;

    const int index = buttons.indexOf (dynamic_cast<juce::TextButton*> (button));

    if (index < 0)
        return;

    chosenIndex = index;
    exitModalState (0);
}
