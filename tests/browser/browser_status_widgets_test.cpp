// The browser's three status strip entries: the current page's result count, the selection size
// and the missing audio device warning with its button.

#include "view_stack_harness.h"

#include <browser/sv_browser_status_widgets.h>
#include <common/sv_test_support.h>
#include <ui/sv_app_status.h>

#include <gtest/gtest.h>

#include <cmath>

namespace browserstatuswidgetstest
{
//==============================================================================
/** A page that publishes a result count, as the results pages do. */
class CountPage : public juce::Component, public ViewStackLayer, public ResultCountSource
{
public:
    CountPage (const juce::String& name, const juce::String& countText)
        : juce::Component (name), count (countText)
    {
    }

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return true; }

    juce::String getResultText() override { return count; }
    bool isSearching() override { return searching; }

    void setCount (const juce::String& newCount, bool isRunning)
    {
        count = newCount;
        searching = isRunning;
        notifyListeners();
    }

    juce::String count;
    bool searching = false;
};

/** A page without a count, like a store page. */
class PlainPage : public juce::Component, public ViewStackLayer
{
public:
    explicit PlainPage (const juce::String& name) : juce::Component (name) {}

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return true; }
};

/** What an entry shows once the queued shows and hides have run: its text, or "(hidden)". */
juce::String shownText (const AppStatusBarComponent& entry)
{
    svtest::deliverPendingMessages();
    return entry.isVisible() ? entry.getText() : juce::String ("(hidden)");
}

//==============================================================================
class ResultsCountWidgetTest : public ::testing::Test, protected svtest::ViewStackHarness
{
protected:
    ResultsCountWidgetTest()
    {
        results = new CountPage ("Results", "12 results");
        storePage = new PlainPage ("Store");
        otherResults = new CountPage ("Other", "3 results of 40");
        stack.addLayer (results, true);
        stack.addLayer (storePage, false);
        stack.addLayer (otherResults, false);
        strip.setBounds (0, 0, 600, 25);
    }

    SvAppStatus strip{bus};
    CountPage* results = nullptr;
    PlainPage* storePage = nullptr;
    CountPage* otherResults = nullptr;
};

TEST_F (ResultsCountWidgetTest, ShowsTheCountOfTheCurrentPageOnlyWhileItHasOne)
{
    ResultsCountStatusBarComponent widget (strip, stack);
    EXPECT_EQ (shownText (widget), "12 results"); // the page current when the widget was made

    const struct
    {
        int page;
        const char* expected;
    } steps[] = {
        {1, "(hidden)"},
        {0, "12 results"}, // back to the same count: shown again
        {2, "3 results of 40"},
        {1, "(hidden)"},
        {2, "3 results of 40"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String ("page ") + juce::String (step.page));
        stack.showLayerAt (step.page);
        EXPECT_EQ (shownText (widget), step.expected);
        EXPECT_EQ (widget.getAttachedSource() != nullptr, juce::String (step.expected) != "(hidden)");
    }
}

TEST_F (ResultsCountWidgetTest, ARoundTripBeforeTheMessageLoopRunsEndsShown)
{
    ResultsCountStatusBarComponent widget (strip, stack);
    ASSERT_EQ (shownText (widget), "12 results");

    // The hide queued by the store page must not win over the count that came back after it.
    stack.showLayerAt (1);
    stack.showLayerAt (0);
    EXPECT_EQ (shownText (widget), "12 results");
}

TEST_F (ResultsCountWidgetTest, FollowsCountChangesOfTheCurrentPageOnly)
{
    ResultsCountStatusBarComponent widget (strip, stack);

    results->setCount ("0 results", true);
    EXPECT_EQ (shownText (widget), "0 results");
    EXPECT_TRUE (widget.isBusy());
    EXPECT_TRUE (strip.getSpinner().isVisible());

    results->setCount ("0 results", false); // same text, search over: the spinner goes
    svtest::deliverPendingMessages();
    EXPECT_FALSE (widget.isBusy());
    EXPECT_FALSE (strip.getSpinner().isVisible());

    stack.showLayerAt (1);
    results->setCount ("99 results", true); // no longer followed
    EXPECT_EQ (shownText (widget), "(hidden)");
    EXPECT_FALSE (widget.isBusy());

    stack.showLayerAt (0);
    EXPECT_EQ (shownText (widget), "99 results");
}

TEST_F (ResultsCountWidgetTest, SurvivesThePageAndTheStackGoingFirst)
{
    auto widget = std::make_unique<ResultsCountStatusBarComponent> (strip, stack);

    stack.showLayerAt (2);
    stack.removeLayer (otherResults); // deleted while followed; its neighbour becomes current
    EXPECT_EQ (shownText (*widget), "(hidden)");
    EXPECT_EQ (widget->getAttachedSource(), nullptr);

    stack.showLayerAt (0);
    EXPECT_EQ (shownText (*widget), "12 results");
    stack.removeAllLayers();
    EXPECT_EQ (widget->getAttachedSource(), nullptr);

    widget.reset(); // leaves a stack without pages and no source: nothing to crash on
}

//==============================================================================
class CountingProvider : public CloudItemSelectionProvider
{
public:
    CountingProvider() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override
    {
        return std::vector<CloudItem> ((size_t)numSelected);
    }

    int numSelected = 0;
};

TEST (SelectionSizeWidget, CountsTheSelectionFromTwoItems)
{
    SimpleMessageManager bus;
    SvAppStatus strip (bus);
    SelectionManager manager;
    CountingProvider provider;
    SelectionSizeStatusBarComponent widget (strip, manager);

    const struct
    {
        int numSelected;
        const char* expected;
    } cases[] = {
        {2, "2 items selected"}, {1, "(hidden)"},         {1234, "1234 items selected"},
        {0, "(hidden)"},         {3, "3 items selected"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numSelected);
        provider.numSelected = c.numSelected;
        widget.selectionChanged (&provider);
        EXPECT_EQ (shownText (widget), c.expected);
    }

    widget.selectionCleared();
    EXPECT_EQ (shownText (widget), "(hidden)");
}

TEST (SelectionSizeWidget, HearsTheManagerAndStartsWithItsSelection)
{
    SimpleMessageManager bus;
    SvAppStatus strip (bus);
    SelectionManager manager;
    CountingProvider provider;
    provider.numSelected = 5;
    manager.setSelectionProvider (&provider);

    auto widget = std::make_unique<SelectionSizeStatusBarComponent> (strip, manager);
    EXPECT_EQ (shownText (*widget), "5 items selected");

    manager.setSelectionProvider (nullptr); // announced at once as cleared
    EXPECT_EQ (shownText (*widget), "(hidden)");

    widget.reset();
    manager.setSelectionProvider (&provider); // no listener left to call
    svtest::deliverPendingMessages();
}

//==============================================================================
/** A device that opens without hardware and never calls back. */
class SilentDevice : public juce::AudioIODevice
{
public:
    explicit SilentDevice (const juce::String& deviceName) : juce::AudioIODevice (deviceName, "Silent") {}

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 16; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeOutputs;
    bool opened = false, playing = false;
};

/** The only device type of a test's device manager, so that no real audio system is touched.
    Its one output "Out" makes devices named deviceName.
*/
class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Out");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new SilentDevice (deviceName); // the manager takes ownership
    }

    juce::String deviceName{"Out"};
};

/** Records the commands it runs. */
class PreferencesTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (5101); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Preferences", {}, "SONIVAULT", 0);
        info.commandID = id;
    }
    bool perform (const InvocationInfo& info) override
    {
        performed.add (info.commandID);
        return true;
    }

    juce::Array<juce::CommandID> performed;
};

class AudioDeviceWidgetTest : public ::testing::Test
{
protected:
    AudioDeviceWidgetTest()
    {
        auto type = std::make_unique<SilentDeviceType>();
        deviceType = type.get();
        deviceManager.addAudioDeviceType (std::move (type));
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);
        strip.setBounds (0, 0, 600, 25);
    }

    ~AudioDeviceWidgetTest() override { commands.setFirstCommandTarget (nullptr); }

    /** Selects the output "Out" (outputName) or none (empty); the manager sends a change notice. */
    void selectOutput (const juce::String& outputName)
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = outputName;
        EXPECT_EQ (deviceManager.setAudioDeviceSetup (setup, false), "");
    }

    /** Sends the manager's change notice and delivers it. */
    void notifyChange()
    {
        deviceManager.sendChangeMessage();
        svtest::deliverPendingMessages();
    }

    std::unique_ptr<AudioDeviceStatusBarComponent> makeWidget()
    {
        auto widget =
            std::make_unique<AudioDeviceStatusBarComponent> (strip, deviceManager, supervisor, commands);
        svtest::deliverPendingMessages();
        return widget;
    }

    SimpleMessageManager bus;
    juce::AudioDeviceManager deviceManager;
    SilentDeviceType* deviceType = nullptr;
    AudioDevicePowerSavingSupervisor supervisor{deviceManager};
    PreferencesTarget target;
    juce::ApplicationCommandManager commands;
    SvAppStatus strip{bus};
};

TEST_F (AudioDeviceWidgetTest, WarnsWhenTheSetUpHasNoUsableDevice)
{
    const struct
    {
        const char* name;
        const char* output;     // the selected output; empty: none
        const char* deviceName; // the name of the device that opens
        bool warns;
    } cases[] = {
        {"a working output", "Out", "Out", false},
        {"no output selected", "", "Out", true},
        {"an open device without a name", "Out", "", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        deviceType->deviceName = c.deviceName;
        deviceManager.closeAudioDevice();
        selectOutput (c.output);
        svtest::deliverPendingMessages();

        auto widget = makeWidget(); // checks when made, without waiting for a notice
        EXPECT_EQ (shownText (*widget), c.warns ? "No audio device selected" : "(hidden)");
        EXPECT_EQ (widget->getConfigureButton().isVisible(), c.warns);
        EXPECT_EQ (widget->getConfigureButton().getButtonText(), "CONFIGURE");
    }
}

TEST (AudioDeviceWidget, AManagerThatWasNeverOpenedHasNoDevice)
{
    SimpleMessageManager bus;
    SvAppStatus strip (bus);
    juce::AudioDeviceManager deviceManager; // no device type chosen, nothing scanned
    AudioDevicePowerSavingSupervisor supervisor (deviceManager);
    juce::ApplicationCommandManager commands;

    AudioDeviceStatusBarComponent widget (strip, deviceManager, supervisor, commands);
    EXPECT_EQ (shownText (widget), "No audio device selected");
    EXPECT_TRUE (widget.getConfigureButton().isVisible());
}

TEST_F (AudioDeviceWidgetTest, ABurstOfNoticesWaitsForTheSecondCheck)
{
    selectOutput ("Out");
    svtest::deliverPendingMessages();
    auto widget = makeWidget();
    ASSERT_EQ (shownText (*widget), "(hidden)");

    selectOutput (""); // unplugged: its notice is checked at once and schedules the second check
    svtest::deliverPendingMessages();
    EXPECT_EQ (shownText (*widget), "No audio device selected");
    EXPECT_TRUE (widget->isTimerRunning());

    selectOutput ("Out"); // plugged in again within the delay: these notices are not checked
    notifyChange();
    notifyChange();
    EXPECT_EQ (shownText (*widget), "No audio device selected");
    EXPECT_EQ (widget->getLastSetup().outputDeviceName, "");

    widget->timerCallback(); // the second check sees the device back
    EXPECT_EQ (shownText (*widget), "(hidden)");
    EXPECT_FALSE (widget->getConfigureButton().isVisible());
    EXPECT_FALSE (widget->isTimerRunning());

    selectOutput (""); // after the second check a notice is checked at once again
    svtest::deliverPendingMessages();
    EXPECT_EQ (shownText (*widget), "No audio device selected");
    EXPECT_TRUE (widget->isTimerRunning());
}

TEST_F (AudioDeviceWidgetTest, TheSupervisorsNoticeIsCheckedAtOnceEvenWhileASecondCheckWaits)
{
    selectOutput ("Out");
    svtest::deliverPendingMessages();
    auto widget = makeWidget();

    notifyChange(); // schedules the second check
    ASSERT_TRUE (widget->isTimerRunning());

    selectOutput ("");
    widget->audioDeviceMayHaveChanged();
    EXPECT_EQ (shownText (*widget), "No audio device selected");

    // A device closed to save power is not missing: the set-up still names it.
    selectOutput ("Out");
    deviceManager.closeAudioDevice();
    widget->audioDeviceMayHaveChanged();
    EXPECT_EQ (shownText (*widget), "(hidden)");
}

TEST_F (AudioDeviceWidgetTest, ConfigureOpensThePreferencesAfterTheClick)
{
    auto widget = makeWidget();
    ASSERT_TRUE (widget->getConfigureButton().isVisible());

    widget->getConfigureButton().triggerClick();
    svtest::deliverPendingMessages(); // the click itself is asynchronous, then the command
    svtest::deliverPendingMessages();
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({5101}));
}

TEST_F (AudioDeviceWidgetTest, TheButtonSitsAtTheRightAndTheWidthMakesRoomForIt)
{
    auto widget = makeWidget();

    // The strip places the entry at its preferred width for the row, so text and button fit.
    const auto rowHeight = widget->getHeight();
    ASSERT_GT (rowHeight, 2);
    const juce::Font font ((float)(rowHeight - 2)); // as tall as the text area
    const auto textWidth = (int)std::ceil (font.getStringWidthFloat ("No audio device selected"));
    EXPECT_EQ (widget->getPreferredWidth (rowHeight), textWidth + 65);
    EXPECT_EQ (widget->getWidth(), textWidth + 65);

    // The button takes the right-hand 60 pixels, or the whole entry when the strip is narrower.
    for (const auto stripWidth : {600, 50})
    {
        SCOPED_TRACE (stripWidth);
        strip.setBounds (0, 0, stripWidth, 25);
        svtest::deliverPendingMessages();
        const auto w = widget->getWidth();
        ASSERT_GT (w, 0);
        const auto buttonWidth = juce::jmin (w, 60);
        EXPECT_EQ (widget->getConfigureButton().getBounds(),
                   juce::Rectangle<int> (w - buttonWidth, 0, buttonWidth, widget->getHeight()));
    }

    EXPECT_LT (widget->getWidth(), 60);
}
} // namespace browserstatuswidgetstest
