/*
 * Shows one suggestion in the browser's overlay slot and records, as bits in the application
 * options, which suggestions the user has switched off. Bus messages and buttons end in the same
 * methods: showAdvice() checks the slot and the stored bits before filling in the texts and
 * showing the panel, dismissAdvice() adds a bit, and close() frees the slot. The type remembered
 * by showAdvice() decides what the dismiss and accept buttons act on.
 */
#include "advice_dialog.h"

#include <ui/sv_colour_scheme.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int adviceContentWidth = 500;
constexpr int adviceContentHeight = 150;
const juce::String adviceDialogTitle ("Suggestions and Advice");
} // namespace

//==============================================================================
SvAdviceDialog::SvAdviceDialog (const SystemContext& servicesToUse, LayoutHolder& holder)
    : FullScreenDialog (adviceDialogTitle, adviceContentWidth, adviceContentHeight), services (servicesToUse),
      layoutHolder (&holder)
{
    // Without a bus both handlers stay null, and the dialog can still be driven by direct calls.
    if (auto* bus = services.messageManager)
    {
        showHandler = std::make_unique<SimpleHandler<ShowAdviceMessage>> (
            *bus, [this] (SvMessage::AdviceDialogType type) { showAdvice ((int)type); });
        dismissHandler = std::make_unique<SimpleHandler<DismissAdviceMessage>> (
            *bus, [this] (SvMessage::AdviceDialogType type) { dismissAdvice ((int)type); });
    }

    addAndMakeVisible (header);
    header.onClose = [this] { close(); };

    for (auto* button : {&cancelButton, &dismissButton, &acceptButton})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    setPrimaryButtonStyle (acceptButton);
}

SvAdviceDialog::~SvAdviceDialog()
{
    // The handlers capture this dialog, so they go first, before anything they would use is taken
    // apart.
    showHandler.reset();
    dismissHandler.reset();

    for (auto* button : {&cancelButton, &dismissButton, &acceptButton})
        button->removeListener (this);

    // The slot keeps only a safe pointer, but its name would still report the dialog.
    if (auto* holder = layoutHolder.get(); holder != nullptr && holder->getOverlay() == this)
        holder->removeOverlay();
}

//==============================================================================
int SvAdviceDialog::readDismissedBits() const
{
    // Without an options store nothing counts as dismissed.
    return services.appOptions != nullptr
               ? (int)services.appOptions->getValue (SettingsKeys::advice_window_dismissed)
               : 0;
}

bool SvAdviceDialog::isDismissed (int type) const
{
    // With 5 stored, type 4 is dismissed and type 2 is not.
    return (readDismissedBits() & type) > 0;
}

void SvAdviceDialog::showAdvice (int type)
{
    auto* holder = layoutHolder.get();

    // A request while something else is shown is dropped, not queued.
    if (holder == nullptr || holder->hasOverlay())
        return;

    if (isDismissed (type))
        return;

    // Remembered only once the slot is free and the type is not dismissed, so a dropped request
    // cannot change what the buttons of a visible dialog act on.
    currentType = type;

    // Other types change the title and stop here, without taking the slot.
    if (type != SvMessage::addOwnSamples)
    {
        header.setTitle (adviceDialogTitle);
        return;
    }

    header.setTitle ("Add your own samples");
    acceptButton.setButtonText ("SELECT FOLDER TO ADD");
    message = "You can add your personal sample library to Sonivault. Would you like to add a folder of "
              "samples now?";
    holder->showOverlay (this);
    // The message is painted text rather than a child component, so a new one needs a repaint.
    repaint();
}

void SvAdviceDialog::dismissAdvice (int type)
{
    // Without a bit of its own a type would dismiss nothing, or, below 0, every suggestion.
    if (type <= 0 || services.appOptions == nullptr || isDismissed (type))
        return;

    // The new bit is combined with those already stored: 4 stored and type 1 give 5, so earlier
    // dismissals survive.
    services.appOptions->setValue (SettingsKeys::advice_window_dismissed, readDismissedBits() | type);
}

void SvAdviceDialog::close()
{
    // The slot is emptied only when it holds this dialog. If it is gone or holds another overlay,
    // hiding this component leaves that overlay in place.
    if (auto* holder = layoutHolder.get(); holder != nullptr && holder->getOverlay() == this)
        holder->removeOverlay();
    else
        setVisible (false);
}

void SvAdviceDialog::buttonClicked (juce::Button* button)
{
    if (button == &dismissButton)
    {
        dismissAdvice (currentType);
        close();
    }
    else if (button == &cancelButton)
    {
        close();
    }
    else if (button == &acceptButton && currentType == SvMessage::addOwnSamples)
    {
        // Closing comes first, so the slot is already free if the callback wants to show an
        // overlay of its own.
        close();

        if (onSelectSampleFolder != nullptr)
            onSelectSampleFolder();
    }
}

//==============================================================================
void SvAdviceDialog::layoutContent (const juce::Rectangle<int>& area)
{
    // In an area of 500 by 150 the footer starts 107 below the top. Its row is 486 wide: cancel
    // takes 110, dismiss 130, the two gaps 9 each, and accept the remaining 228. The limits keep
    // sizes from going negative in a smaller area.
    const auto footerHeight = juce::jmin (area.getHeight(), 43);
    const auto footerTop = area.getBottom() - footerHeight;

    auto buttonRow =
        juce::Rectangle<int> (area.getX() + 7, footerTop + 7, juce::jmax (0, area.getWidth() - 14),
                              juce::jmax (0, footerHeight - 14));
    cancelButton.setBounds (buttonRow.removeFromLeft (juce::jmin (110, buttonRow.getWidth())));
    buttonRow.removeFromLeft (juce::jmin (9, buttonRow.getWidth()));
    dismissButton.setBounds (buttonRow.removeFromLeft (juce::jmin (130, buttonRow.getWidth())));
    buttonRow.removeFromLeft (juce::jmin (9, buttonRow.getWidth()));
    acceptButton.setBounds (buttonRow);

    // The footer has priority in a low area: at a height of 80 it keeps 43, the header gets 37 and
    // the message nothing.
    const auto headerHeight = juce::jmin (area.getHeight() - footerHeight, 55);
    header.setBounds (area.getX(), area.getY(), area.getWidth(), headerHeight);

    const auto headerBottom = area.getY() + headerHeight;
    messageArea = {area.getX() + 17, headerBottom, juce::jmax (0, area.getWidth() - 34),
                   juce::jmax (0, footerTop - headerBottom)};
}

void SvAdviceDialog::paintContent (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    // Dims everything behind the panel, so it has to come before the panel's own fill.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)76));

    g.setColour (SvColours::dialogBg);
    g.fillRect (area);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (area, 1);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (16.0f, juce::Font::plain));
    // At most five lines, and the scale of 1.0 forbids squeezing the letters to fit.
    g.drawFittedText (message, messageArea, juce::Justification::topLeft, 5, 1.0f);
}
