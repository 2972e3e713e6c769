/*
 * Shows a one-time hint in a call-out box that points at a control, and remembers when the user
 * has confirmed it. An offer builds the box around the dialog and wires the dialog's two
 * callbacks: one stores the option that stops later offers, the other closes the box. Closing is
 * posted to the message loop, so the box outlives the button click that asked for it. Offers must
 * come from the message thread.
 */
#include "sv_multitrack_help.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>

#include <zel/zel_app_options.h>

//==============================================================================
HelpDialogWhereIsMultitrack::HelpDialogWhereIsMultitrack()
{
    setSize (defaultWidth, defaultHeight);
    addAndMakeVisible (gotItButton);
    addAndMakeVisible (readLaterButton);
    setPrimaryButtonStyle (gotItButton);

    gotItButton.onClick = [this]
    {
        if (onGotIt != nullptr)
            onGotIt();

        if (onClose != nullptr)
            onClose();
    };

    // Closes without onGotIt, so the option stays unset and another MultitrackHelp with the same
    // options can offer the hint again.
    readLaterButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
}

void HelpDialogWhereIsMultitrack::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    gotItButton.setBounds (10, h - 40, 130, 30);
    readLaterButton.setBounds (w - 140, h - 40, 130, 30);

    // The text ends 30 pixels above the buttons: at a height of 200 the area runs from 20 to 130
    // and the buttons start at 160. Title and gap then take 40, which leaves the body 60 to 130.
    // The jmax calls keep a very small component from giving negative sizes.
    textArea = {10, 20, juce::jmax (0, w - 20), juce::jmax (0, juce::jmax (0, h - 40) - 50)};
    titleArea = textArea.removeFromTop (20);
    textArea.removeFromTop (20);
}

void HelpDialogWhereIsMultitrack::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogTextHeading);
    g.setFont (juce::Font ("Montserrat", "Bold", 20.0f));
    g.drawText (heading, titleArea, juce::Justification::centredLeft, false);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (bodyText, textArea, juce::Justification::topLeft, 10, 1.0f);
}

//==============================================================================
namespace
{
/** Holds the hint, so that it exists before the call-out box that is given it is built. */
struct MultitrackHelpContent
{
    HelpDialogWhereIsMultitrack dialog;
};
} // namespace

/** A call-out box that only its content closes: clicks outside it and Escape leave it open. */
class MultitrackHelp::Bubble : private MultitrackHelpContent, public juce::CallOutBox
{
public:
    Bubble (juce::Rectangle<int> target, juce::Component* parent)
        : juce::CallOutBox (dialog, target, parent)
    {
        setAlwaysOnTop (true);
    }

    HelpDialogWhereIsMultitrack& getDialog() noexcept { return dialog; }

    void inputAttemptWhenModal() override {}

    // Reports every key as used, which also keeps it from passing on to the parent components.
    bool keyPressed (const juce::KeyPress&) override { return true; }
};

//==============================================================================
MultitrackHelp::MultitrackHelp (zel::AppOptions* optionsToUse) : options (optionsToUse) {}

MultitrackHelp::~MultitrackHelp()
{
    bubble.reset();
}

// Returns true only when the hint was put up by this call. A refusal because the control is not
// showing leaves shown unset, so a later call can still succeed.
bool MultitrackHelp::offer (juce::Component* control, juce::Component* preferredParent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (shown || control == nullptr || !control->isShowing())
        return false;

    if (options != nullptr && (bool)options->getValue (optionKey))
        return false;

    // The box is placed in the parent's coordinates, so a preferred parent counts only if it
    // contains the control.
    auto* parent = preferredParent != nullptr && preferredParent->isParentOf (control)
                       ? preferredParent
                       : control->getTopLevelComponent();

    shown = true;
    bubble = std::make_unique<Bubble> (parent->getLocalArea (control, control->getLocalBounds()), parent);
    bubble->toFront (false);

    auto& dialog = bubble->getDialog();

    dialog.onGotIt = [this]
    {
        if (options != nullptr)
            options->setValue (optionKey, true);
    };

    // Closed from a click of one of its own buttons: the bubble goes once that click is over.
    dialog.onClose = [weakThis = juce::WeakReference<MultitrackHelp> (this)]
    {
        // The weak reference covers a MultitrackHelp deleted before the posted call runs.
        juce::MessageManager::callAsync (
            [weakThis]
            {
                if (auto* help = weakThis.get())
                    help->close();
            });
    };

    return true;
}

void MultitrackHelp::close()
{
    bubble.reset();
}

// Null before an offer and after close(); still the dialog between a button click and the posted
// close.
HelpDialogWhereIsMultitrack* MultitrackHelp::getShownDialog() const noexcept
{
    return bubble != nullptr ? &bubble->getDialog() : nullptr;
}

juce::Component* MultitrackHelp::getBubble() const noexcept
{
    return bubble.get();
}
