/*
 * Turns notices from the view stack, the selection manager and the audio device manager into
 * one-line status entries. A notice carries little of the answer itself: the handlers read the
 * current state back from its owner, then end in showText() or clearText(), which pass the change
 * on to the strip. Each of the three entries registers itself in its constructor and then reads
 * the state once, because what happened earlier sends no further notice; its destructor
 * unregisters it again.
 */
#include "sv_browser_status_widgets.h"

#include <cmath>

//==============================================================================
BrowserStatusTextComponent::BrowserStatusTextComponent (SvAppStatus& ownerToUse)
    : AppStatusBarComponent (ownerToUse)
{
}

BrowserStatusTextComponent::~BrowserStatusTextComponent() = default;

void BrowserStatusTextComponent::showText (const juce::String& newText)
{
    // An empty text takes the hiding path, so callers can pass on whatever their source returns
    // without testing it first.
    if (newText.isEmpty())
    {
        clearText();
        return;
    }

    setText (newText);

    // Queued behind any hide still waiting, so that the latest wish wins; a second show of a
    // visible entry does nothing.
    queueShow();
}

void BrowserStatusTextComponent::clearText()
{
    {
        // The inner block releases the lock before hide() and triggerAsyncUpdate() run, so it
        // covers only the two strings.
        const juce::ScopedLock sl (lock);
        text.clear();
        progressText.clear();
    }

    hide();
    triggerAsyncUpdate();
}

//==============================================================================
ResultsCountStatusBarComponent::ResultsCountStatusBarComponent (SvAppStatus& ownerToUse, ViewStack& stack)
    : BrowserStatusTextComponent (ownerToUse), viewStack (&stack)
{
    stack.addListener (this);
    // Called by hand to pick up the page that is already current; the stack reports only later
    // changes.
    currentLayerChanged (stack.getCurrentIndex(), stack.getCurrentLayer());
}

ResultsCountStatusBarComponent::~ResultsCountStatusBarComponent()
{
    // The stack may have been deleted first, in which case the pointer reads null and there is
    // nothing to leave.
    if (auto* stack = viewStack.getComponent())
        stack->removeListener (this);

    detachFromSource();
}

void ResultsCountStatusBarComponent::currentLayerChanged (int, ViewStackLayer* layer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    detachFromSource();

    if (layer != nullptr)
    {
        // The layer itself is asked first, then its component. Even when the layer is the source,
        // a component is required, because its weak pointer is what later tells whether the source
        // may be used. A layer without one is not followed.
        auto* page = layer->getComponent();
        auto* source = dynamic_cast<ResultCountSource*> (layer);

        if (source == nullptr)
            source = dynamic_cast<ResultCountSource*> (page);

        if (source != nullptr && page != nullptr)
        {
            attachedPage = page;
            attachedSource = source;
            source->addResultCountListener (this);
        }
    }

    // Runs for unfollowed pages too, which clears the count left by the previous page.
    updateFromSource();
}

void ResultsCountStatusBarComponent::resultCountChanged (ResultCountSource& source)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (&source == getAttachedSource())
        updateFromSource();
}

bool ResultsCountStatusBarComponent::isBusy() const
{
    auto* source = getAttachedSource();
    return source != nullptr && source->isSearching();
}

ResultCountSource* ResultsCountStatusBarComponent::getAttachedSource() const
{
    // Once the page is deleted, attachedSource still holds the old address, so code here goes
    // through this getter instead of reading the field.
    return attachedPage != nullptr ? attachedSource : nullptr;
}

void ResultsCountStatusBarComponent::detachFromSource()
{
    if (auto* source = getAttachedSource())
        source->removeResultCountListener (this);

    // Both are reset even when the page has already gone, which drops the stale source address.
    attachedPage = nullptr;
    attachedSource = nullptr;
}

void ResultsCountStatusBarComponent::updateFromSource()
{
    auto* source = getAttachedSource();

    // Reached both for a page that publishes no count and for a followed page that has been
    // deleted.
    if (source == nullptr)
    {
        clearText();
        return;
    }

    showText (source->getResultText());

    // The search may have started or ended with the same text: the strip asks isBusy() again.
    triggerAsyncUpdate();
}

//==============================================================================
SelectionSizeStatusBarComponent::SelectionSizeStatusBarComponent (SvAppStatus& ownerToUse,
                                                                  SelectionManager& manager)
    : BrowserStatusTextComponent (ownerToUse), selectionManager (manager)
{
    selectionManager.addListener (this);

    // Without a provider nothing is shown or cleared here; the entry waits for the first notice.
    if (auto* provider = selectionManager.getSelectionProvider())
        selectionChanged (provider);
}

SelectionSizeStatusBarComponent::~SelectionSizeStatusBarComponent()
{
    selectionManager.removeListener (this);
}

void SelectionSizeStatusBarComponent::selectionChanged (CloudItemSelectionProvider* provider)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto numSelected = provider != nullptr ? provider->getSelectedItems (0).size() : size_t (0);

    // A null provider counts as 0 and is cleared like a single item; with 3 items the text becomes
    // "3 items selected".
    if (numSelected < 2)
        clearText();
    else
        showText (juce::String ((juce::uint64)numSelected) + itemsSelectedSuffix);
}

void SelectionSizeStatusBarComponent::selectionCleared()
{
    JUCE_ASSERT_MESSAGE_THREAD
    clearText();
}

//==============================================================================
AudioDeviceStatusBarComponent::AudioDeviceStatusBarComponent (
    SvAppStatus& ownerToUse, juce::AudioDeviceManager& manager,
    AudioDevicePowerSavingSupervisor& supervisorToUse, juce::ApplicationCommandManager& commands)
    : BrowserStatusTextComponent (ownerToUse), deviceManager (manager), supervisor (supervisorToUse),
      commandManager (commands)
{
    deviceManager.addChangeListener (this);
    deviceManager.getAudioDeviceSetup (setup);
    supervisor.addListener (this);
    configureButton.addListener (this);
    // Added without being made visible: recheckDevice() decides whether the button shows.
    addChildComponent (configureButton);

    // The manager may have settled before the entry was made, and no notice would then follow:
    // a machine without a device would never see the warning.
    recheckDevice();
}

AudioDeviceStatusBarComponent::~AudioDeviceStatusBarComponent()
{
    deviceManager.removeChangeListener (this);
    supervisor.removeListener (this);
    configureButton.removeListener (this);
    stopTimer();
}

void AudioDeviceStatusBarComponent::recheckDevice()
{
    JUCE_ASSERT_MESSAGE_THREAD

    deviceManager.getAudioDeviceSetup (setup);

    auto* openDevice = deviceManager.getCurrentAudioDevice();
    // A null openDevice alone is not missing, since the named set-up remains while a device is
    // closed. The null test also guards the getName() call.
    const auto missing = setup.outputDeviceName.isEmpty() ||
                         deviceManager.getCurrentAudioDeviceType().isEmpty() ||
                         (openDevice != nullptr && openDevice->getName().isEmpty());

    if (missing)
    {
        showText (noDeviceText);
        configureButton.setVisible (true);
    }
    else
    {
        clearText();
        configureButton.setVisible (false);
    }
}

void AudioDeviceStatusBarComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The flag is set and tested in one step. With notices at 0, 1000 and 3000 ms, the first
    // checks and starts the timer, the other two return here, and the timer checks again at 5000
    // ms.
    if (pendingRecheck.exchange (true))
        return;

    recheckDevice();
    startTimer (recheckDelayMs);
}

void AudioDeviceStatusBarComponent::timerCallback()
{
    recheckDevice();
    // A JUCE timer repeats until stopped, so this makes it a single delayed check. The flag is
    // lowered last, which lets the next notice start a new cycle.
    stopTimer();
    pendingRecheck = false;
}

void AudioDeviceStatusBarComponent::audioDeviceMayHaveChanged()
{
    recheckDevice();
}

void AudioDeviceStatusBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &configureButton)
        commandManager.invokeDirectly (preferencesCommandId, true);
}

int AudioDeviceStatusBarComponent::getPreferredWidth (int rowHeight) const
{
    const juce::Font font ((float)getTextArea (rowHeight).getHeight());
    const auto textWidth = (int)std::ceil (font.getStringWidthFloat (getText()));
    // Text measuring 150.3 pixels rounds up to 151 and asks for 216: buttonWidth takes 60 of the
    // extra 65 and 5 remain as the gap.
    return textWidth + 65;
}

void AudioDeviceStatusBarComponent::resized()
{
    // At a width of 300 the button starts at x = 240; at a width of 40 it shrinks to 40 and starts
    // at 0 rather than at a negative x.
    const auto w = juce::jmin (getWidth(), buttonWidth);
    configureButton.setBounds (getWidth() - w, 0, w, getHeight());
}
