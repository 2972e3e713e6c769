#pragma once

#include "sv_result_count_source.h"
#include "sv_selection_manager.h"
#include "sv_view_stack.h"
#include <ui/sv_app_status.h>

#include <audition/sv_audio_device_power_saving_supervisor.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

//==============================================================================
/**
    A status strip entry whose whole content is one line of text: an empty text hides it.

    Showing and hiding go through the entry's call queue in the order asked, so a text that
    returns right after it was cleared (before the message loop ran) ends up shown, not hidden
    by the clear that came first. Message thread.
*/
class BrowserStatusTextComponent : public AppStatusBarComponent
{
public:
    explicit BrowserStatusTextComponent (SvAppStatus& owner);
    ~BrowserStatusTextComponent() override;

protected:
    /** Sets the text and makes the entry appear; an empty text clears it instead. */
    void showText (const juce::String& newText);

    /** Empties the text, then hides the entry and lays the strip out again (queued). */
    void clearText();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserStatusTextComponent)
};

//==============================================================================
/**
    The result count of the browser's current page ("12 results", "50 results of 1200"), shown
    while that page publishes one (it is a ResultCountSource) and hidden on any other page. While
    the page's search runs the entry counts as busy, so the strip shows its spinner.

    The view stack and the pages are held weakly: either may go first. Message thread.
*/
class ResultsCountStatusBarComponent : public BrowserStatusTextComponent,
                                       public ViewStack::Listener,
                                       public ResultCountSource::Listener
{
public:
    /** Follows the pages of the stack, starting with the one current now. */
    ResultsCountStatusBarComponent (SvAppStatus& owner, ViewStack& viewStack);

    /** Leaves the stack and the page it follows, where they still exist. */
    ~ResultsCountStatusBarComponent() override;

    //==============================================================================
    /** Leaves the page followed so far and follows the new one when it is a result count
        source; then shows its count, or clears the entry when there is none.
    */
    void currentLayerChanged (int index, ViewStackLayer* layer) override;

    /** Takes the count text of the followed page; notices of other sources are ignored. */
    void resultCountChanged (ResultCountSource& source) override;

    /** True exactly while a page is followed and its search runs. */
    bool isBusy() const override;

    /** The source followed now, or null (none, or its page was deleted). */
    ResultCountSource* getAttachedSource() const;

private:
    //==============================================================================
    juce::Component::SafePointer<ViewStack> viewStack;

    // The page's component stands guard for the source: pages are components, and the source
    // has no weak reference of its own. The source pointer is used only while the guard lives.
    juce::Component::SafePointer<juce::Component> attachedPage;
    ResultCountSource* attachedSource = nullptr;

    void detachFromSource();
    void updateFromSource();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsCountStatusBarComponent)
};

//==============================================================================
/**
    The number of selected items ("3 items selected") of the provider the browser follows; hidden
    while fewer than two items are selected, where the selection speaks for itself.

    The selection manager must outlive the entry. Message thread.
*/
class SelectionSizeStatusBarComponent : public BrowserStatusTextComponent,
                                        public SelectionManager::SelectionListener
{
public:
    /** Listens to the manager and shows the selection of the provider it follows now. */
    SelectionSizeStatusBarComponent (SvAppStatus& owner, SelectionManager& selectionManager);

    /** Stops listening to the manager. */
    ~SelectionSizeStatusBarComponent() override;

    /** The text that follows the item count. */
    static constexpr const char* itemsSelectedSuffix = " items selected";

    //==============================================================================
    /** Asks the provider for its selected items and shows their count from two upwards. */
    void selectionChanged (CloudItemSelectionProvider* provider) override;

    /** Clears the entry. */
    void selectionCleared() override;

private:
    SelectionManager& selectionManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionSizeStatusBarComponent)
};

//==============================================================================
/**
    A warning that no audio output device is selected, with a "CONFIGURE" button that opens the
    preferences (command preferencesCommandId). Hidden while a device is there.

    The device is checked when the entry is made, whenever the power-saving supervisor may have
    opened or closed it, and on the device manager's change notices: the first notice checks at
    once and schedules one more check recheckDelayMs later, since a device that was just plugged
    in or out often settles only after a while; notices that arrive meanwhile are covered by that
    second check and are ignored.

    The device manager, the supervisor and the command manager must outlive the entry. A device
    that the supervisor closed to save power is not missing: the warning is only for a set-up
    without a device. Message thread.
*/
class AudioDeviceStatusBarComponent : public BrowserStatusTextComponent,
                                      public juce::ChangeListener,
                                      public AudioDevicePowerSavingSupervisor::Listener,
                                      public juce::Timer,
                                      public juce::Button::Listener
{
public:
    /** Listens to the device manager and the supervisor, and checks the device at once. */
    AudioDeviceStatusBarComponent (SvAppStatus& owner, juce::AudioDeviceManager& deviceManager,
                                   AudioDevicePowerSavingSupervisor& supervisor,
                                   juce::ApplicationCommandManager& commandManager);

    /** Stops listening and stops the timer. */
    ~AudioDeviceStatusBarComponent() override;

    static constexpr const char* noDeviceText = "No audio device selected";
    static constexpr const char* configureButtonText = "CONFIGURE";

    /** The command the button runs: the preferences. */
    static constexpr int preferencesCommandId = 5101;

    /** The delay of the second check after a change notice. */
    static constexpr int recheckDelayMs = 5000;

    /** The width the button takes at the right-hand end. */
    static constexpr int buttonWidth = 60;

    //==============================================================================
    /** Reads the manager's current set-up and shows the warning and the button when the device
        is missing: no output device named, no device type chosen, or an open device without a
        name. Otherwise clears the entry and hides the button.
    */
    void recheckDevice();

    /** The set-up as of the last check. */
    const juce::AudioDeviceManager::AudioDeviceSetup& getLastSetup() const noexcept { return setup; }

    juce::TextButton& getConfigureButton() noexcept { return configureButton; }

    //==============================================================================
    /** A change notice of the device manager: checks at once unless a second check is
        scheduled already, in which case the notice is ignored.
    */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The scheduled second check: checks, stops the timer and accepts notices again. */
    void timerCallback() override;

    /** Checks at once. */
    void audioDeviceMayHaveChanged() override;

    /** Runs the preferences command after the click has finished. */
    void buttonClicked (juce::Button* button) override;

    /** The text's width in a plain font as tall as the text area, rounded up, plus 65: room for
        the button and a gap.
    */
    int getPreferredWidth (int rowHeight) const override;

    /** @internal */
    void resized() override;

private:
    //==============================================================================
    juce::AudioDeviceManager& deviceManager;
    AudioDevicePowerSavingSupervisor& supervisor;
    juce::ApplicationCommandManager& commandManager;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    juce::TextButton configureButton{configureButtonText};
    std::atomic<bool> pendingRecheck{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceStatusBarComponent)
};
