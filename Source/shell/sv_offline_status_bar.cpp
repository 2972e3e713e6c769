/*
 * Shows in the status strip why the service is out of reach. The client's listener call stores the
 * online flag and runs update(), which hides the entry or sets its text, button and size in turn.
 * The button's visibility feeds the width, the text area and the layout alike, so it is settled
 * before any of them is computed.
 */
#include "sv_offline_status_bar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
constexpr juce::juce_wchar crossGlyph = 0xf00d;

int textWidth (const juce::String& text, int height)
{
    return (int)std::ceil (juce::Font ((float)height).getStringWidthFloat (text));
}
} // namespace

OfflineStatusBarComponent::OfflineStatusBarComponent (SvSessionControl& sessionToUse, SvAppStatus& status,
                                                      GenericApi& client)
    : AppStatusBarComponent (status), session (sessionToUse), api (client)
{
    status.moveStatusComponentToFront (this);
    api.addListener (this);
    addChildComponent (logInButton);
    logInButton.addListener (this);
    // The online flag starts as true, so this first update hides the entry until the client
    // reports otherwise.
    update();
}

OfflineStatusBarComponent::~OfflineStatusBarComponent()
{
    logInButton.removeListener (this);
    api.removeListener (this);
}

void OfflineStatusBarComponent::onlineStateChanged (bool isOnline)
{
    online = isOnline;
    update();
}

void OfflineStatusBarComponent::update()
{
    if (online)
    {
        hide();
        return;
    }

    const bool offlineByChoice = session.isWorkingOffline();
    setText (offlineByChoice ? "Working Offline" : "No Internet Connection");
    logInButton.setVisible (offlineByChoice);
    // Comes after the text and the button's visibility, because getPreferredWidth() measures both.
    setSize (getPreferredWidth (getHeight()), getHeight());

    if (!isVisible())
        queueShow();
}

juce::Rectangle<int> OfflineStatusBarComponent::getTextArea (int rowHeight) const
{
    // With a width of 200 and a row of 20, 178 remain beside the cross, and 116 once a visible
    // button has taken its 62. The limits keep a narrow strip from giving a negative width.
    auto width = juce::jmax (getWidth() - rowHeight - 2, 0);

    if (logInButton.isVisible())
        width -= juce::jmin (buttonRoom, width);

    return {rowHeight + 2, (getHeight() - rowHeight + 2) / 2, width, rowHeight - 2};
}

int OfflineStatusBarComponent::getPreferredWidth (int rowHeight) const
{
    const juce::ScopedLock sl (lock);
    auto width = rowHeight + 2 + textWidth (text, rowHeight - 2);

    if (progressText.isNotEmpty())
        width += textWidth (progressText, rowHeight - 2) + 4;

    if (logInButton.isVisible())
        width += buttonRoom;

    return width;
}

void OfflineStatusBarComponent::resized()
{
    if (logInButton.isVisible())
    {
        const auto width = juce::jmin (getWidth(), buttonWidth);
        logInButton.setBounds (getWidth() - width, 0, width, getHeight());
    }
}

void OfflineStatusBarComponent::paint (juce::Graphics& g)
{
    if (online)
        return;

    g.fillAll (SvColours::statusBarBg);
    const auto colour = SvColours::statusBarText.withAlpha (getAlpha());
    g.setColour (colour);

    {
        const juce::ScopedLock sl (lock);
        const auto area = getTextArea (getHeight());

        if (!area.isEmpty())
        {
            g.setFont (juce::Font ((float)area.getHeight()));
            g.drawText (text, area, juce::Justification::centredLeft, true);
        }
    }

    const auto square = (float)juce::jmin (getWidth(), getHeight());
    drawIconFontGlyph (g, crossGlyph, {0.0f, 0.0f, square, (float)getHeight()});
}

void OfflineStatusBarComponent::buttonClicked (juce::Button*)
{
    session.restartSession (false, false);
}
