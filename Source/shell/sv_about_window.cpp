/*
 * Builds the About window: a document window around one inner component that draws the logo and
 * version and holds the notices and a close button. That button and the one in the title bar both
 * end in closeAction, so whoever opens the window must set it and decides what closing does. The
 * inner resized works out the areas that its paint then draws into.
 */
#include "sv_about_window.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>

#include <sv_build_info.h>
#include <zel/zel_asset_drawables.h>

//==============================================================================
CopyrightMessageComponent::CopyrightMessageComponent (juce::StringArray linesToShow)
    : lines (std::move (linesToShow))
{
    setInterceptsMouseClicks (false, false);
    // The drawn text is kept as an image, so a change in its look shows only after repaint().
    setBufferedToImage (true);
}

CopyrightMessageComponent::~CopyrightMessageComponent() = default;

juce::StringArray CopyrightMessageComponent::getNoticeLines()
{
    // A juce::String made from a plain literal expects ASCII, so the sign's two UTF-8 bytes need
    // fromUTF8.
    const auto copyrightSign = juce::String::fromUTF8 ("\xc2\xa9");

    // The year range ends with the system clock's current year, read anew on each call.
    return {
        "Sonivault: browse, audition, organise and export your samples",
        "Sonivault is a name used by Quillhaven; it is not a registered trademark",
        "Portions of the code are the copyright of their authors and are used by Quillhaven under "
        "their licences",
        "Copyright " + copyrightSign + " 2024-" + juce::String (juce::Time::getCurrentTime().getYear()) +
            " Quillhaven. All rights reserved.",
        "VST PlugIn Technology by Steinberg Media Technologies",
        "VST is a trademark and software of Steinberg Media Technologies GmbH",
        "Time stretch engine : Rubber Band Library by Breakfast Quay",
        "Tempo, onset and key analysis : aubio and the Queen Mary DSP library (qm-dsp)",
    };
}

void CopyrightMessageComponent::setCompact (bool shouldBeCompact)
{
    // Repeated calls with the same value keep the cached image.
    if (compact != shouldBeCompact)
    {
        compact = shouldBeCompact;
        repaint();
    }
}

void CopyrightMessageComponent::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (getFontHeight()));
    g.setColour (SvColours::mainToolbarFg.withMultipliedAlpha (getTextAlpha()));
    // The notices become one run of text, wrapped over at most 10 lines; the scale of 1.0 keeps
    // the letters from being squeezed sideways.
    g.drawFittedText (lines.joinIntoString (" / "), getLocalBounds(), juce::Justification::centred, 10, 1.0f);
}

//==============================================================================
SvAboutWindow::Inner::Inner (SvAboutWindow& owner)
    : logo (zel::loadAssetDrawable ("main_toolbar", "logo@dark.svg")),
      notices (CopyrightMessageComponent::getNoticeLines()), window (owner)
{
    setPrimaryButtonStyle (closeButton);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (notices);

    closeButton.onClick = [this]
    {
        // A missing action is reported in debug builds; in release builds the click does nothing.
        jassert (window.closeAction != nullptr);

        if (window.closeAction != nullptr)
            window.closeAction();
    };

    // Setting the size runs resized() at once, which places the button and the notices. The window
    // then takes its own size from this one.
    setSize (600, 340);
    notices.setCompact (true);
}

SvAboutWindow::Inner::~Inner() = default;

juce::AttributedString SvAboutWindow::Inner::getVersionText() const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    const juce::Font font (16.0f);
    text.append ("Version " + juce::String (SONIVAULT_VERSION_STRING), font, SvColours::mainToolbarFg);
    text.append (" Build " + juce::String (SONIVAULT_BUILD_TAG), font,
                 SvColours::mainToolbarFg.withMultipliedAlpha (0.5f));
    return text;
}

void SvAboutWindow::Inner::paint (juce::Graphics& g)
{
    // The texts are drawn in the main toolbar's foreground, which is made for the toolbar's dark
    // background; the light page background would leave them unreadable.
    g.fillAll (SvColours::mainToolbarBg);

    // Without a logo its area stays blank and the version is still drawn.
    if (logo != nullptr)
        logo->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    getVersionText().draw (g, versionArea.toFloat());
}

void SvAboutWindow::Inner::resized()
{
    // At 600 by 340 the margins leave 520 by 260: 70 for the logo, 30 for the button at the
    // bottom, a gap of 10 and 20 for the version, so the notices get 130. The limits keep sizes
    // from going negative in a smaller window, where the logo and the button take their height
    // before the version and the notices.
    auto area = juce::Rectangle<int> (40, 40, juce::jmax (getWidth() - 80, 0), juce::jmax (getHeight() - 80, 0));

    logoArea = area.removeFromTop (juce::jmin (area.getHeight(), 70));
    auto buttonStrip = area.removeFromBottom (juce::jmin (area.getHeight(), 30));
    closeButton.setBounds (buttonStrip.removeFromRight (juce::jmin (buttonStrip.getWidth(), 100)));
    area.removeFromTop (juce::jmin (area.getHeight(), 10));
    versionArea = area.removeFromTop (juce::jmin (area.getHeight(), 20));
    notices.setBounds (area);
}

//==============================================================================
SvAboutWindow::SvAboutWindow()
    : juce::DocumentWindow ("About Sonivault", SvColours::bg, juce::DocumentWindow::closeButton, true)
{
    setVisible (true);
    content = std::make_unique<Inner> (*this);
    // The unique_ptr owns the content, so the window must not delete it; true makes the window fit
    // the content's size.
    setContentNonOwned (content.get(), true);
}

SvAboutWindow::~SvAboutWindow()
{
    // Cleared first, so that nothing during the teardown can call the owner's action.
    closeAction = nullptr;
    // The window must let go of the content before reset() deletes it, or it would hold a dangling
    // pointer.
    clearContentComponent();
    content.reset();
}

void SvAboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::mainToolbarBg);
}

// Leaves the window open unless closeAction closes it.
void SvAboutWindow::closeButtonPressed()
{
    jassert (closeAction != nullptr);

    if (closeAction != nullptr)
        closeAction();
}
