/*
 * Drives the Null Audio device by itself and then through SvAudioSetup, checking callbacks, saved
 * files and fallbacks. The device tests take a device from createNullDevice() and most hand it a
 * RecordingCallback, whose block count waitForBlocks() polls while messages are pumped. The set-up
 * tests build a juce::AudioDeviceManager, let SvAudioSetup restore or pick a device for it, and
 * pump its change messages before they inspect the configuration file. Two tests that expect the
 * defaults of a machine without a sound card skip themselves where the system lists an output.
 */
#include <audio/sv_null_audio_device_type.h>
#include <common/sv_test_support.h>
#include <shell/sv_audio_setup.h>
#include <zel/zel_data_folders.h>

#include <atomic>

namespace
{
/** Records what a device does to its callback; the counters are read on the message thread. */
class RecordingCallback : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        // Runs within the device's start() call, not on the audio thread, so the tests can read
        // these plain members as soon as start() returns.
        ++numStarts;
        sampleRateAtStart = device->getCurrentSampleRate();
        bufferSizeAtStart = device->getCurrentBufferSizeSamples();
    }

    void audioDeviceStopped() override { ++numStops; }

    void audioDeviceIOCallbackWithContext (const float* const*, int numInputChannels, float* const* outputs,
                                           int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // A good block has no inputs, the expected number of outputs and, unless expectedBlockSize
        // is 0, the expected length. With 2 outputs and 256 samples expected, a block of 512
        // samples counts as malformed, and so does a null output pointer.
        bool wellFormed = numInputChannels == 0 && numOutputChannels == expectedOutputs &&
                          (expectedBlockSize == 0 || numSamples == expectedBlockSize);

        for (int i = 0; i < numOutputChannels; ++i)
            if (outputs[i] == nullptr)
                wellFormed = false;
            else
                juce::FloatVectorOperations::fill (outputs[i], 0.5f, numSamples);

        if (!wellFormed)
            ++numMalformedBlocks;

        // numBlocks rises last: a test that sees the tenth block through waitForBlocks() then also
        // sees that block's samples and its malformed mark, if it got one.
        samplesDelivered += numSamples;
        ++numBlocks;
    }

    int expectedOutputs = 2;
    int expectedBlockSize = 0; // 0: any size

    std::atomic<int> numBlocks{0}, numMalformedBlocks{0};
    std::atomic<juce::int64> samplesDelivered{0};
    int numStarts = 0, numStops = 0;
    double sampleRateAtStart = 0.0;
    int bufferSizeAtStart = 0;
};

// Returns a device that is neither opened nor started, owned by the caller. The local type is
// destroyed on return, so the device has to work without the type that made it. JUCE wants
// scanForDevices() called before a type is asked for its devices.
std::unique_ptr<juce::AudioIODevice> createNullDevice()
{
    SvNullAudioDeviceType type;
    type.scanForDevices();
    return std::unique_ptr<juce::AudioIODevice> (
        type.createDevice (SvNullAudioDeviceType::nullOutputName, {}));
}

// Pumps messages while blocks arrive on another thread. The count is a total over all runs of the
// callback, so after a restart the caller has to add the earlier total.
bool waitForBlocks (const RecordingCallback& callback, int count)
{
    return svtest::pumpMessagesUntil ([&] { return callback.numBlocks.load() >= count; });
}
} // namespace

//==============================================================================
TEST (NullAudioDevice, TypeOffersOneOutputDeviceAndNoInputs)
{
    SvNullAudioDeviceType type;
    type.scanForDevices();

    EXPECT_EQ (type.getTypeName(), juce::String ("Null Audio"));
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ("Null Audio Output"));
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());
    EXPECT_EQ (type.getDefaultDeviceIndex (false), 0);

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Null Audio Output", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), juce::String ("Null Audio Output"));
    EXPECT_EQ (device->getTypeName(), juce::String ("Null Audio"));
    EXPECT_EQ (device->getOutputChannelNames().size(), 2);
    EXPECT_TRUE (device->getInputChannelNames().isEmpty());
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), true), -1);

    // Names of other devices are unknown, as for any device type.
    EXPECT_EQ (std::unique_ptr<juce::AudioIODevice> (type.createDevice ("hw:0,0", {})), nullptr);
    // The output name comes first and the input name second, so a valid output name in the input
    // place finds nothing. The unique_ptr frees a device that is created against expectation.
    EXPECT_EQ (std::unique_ptr<juce::AudioIODevice> (type.createDevice ({}, "Null Audio Output")), nullptr);
}

TEST (NullAudioDevice, OpenAcceptsOnlyOfferedRatesAndSizes)
{
    struct Case
    {
        double sampleRate;
        int bufferSize;
        bool opens;
        double expectedRate;
        int expectedSize;
    };

    // Rate and size are judged separately: 48000 Hz opens with 1024 samples but not with 300, and
    // 96000 Hz is refused although 512 is the size picked for a request of 0. A refused open
    // leaves both reported values at 0.
    const Case cases[] = {
        {44100.0, 256, true, 44100.0, 256}, {48000.0, 1024, true, 48000.0, 1024},
        {0.0, 0, true, 44100.0, 512}, // "whatever suits the device"
        {96000.0, 512, false, 0.0, 0},      {48000.0, 300, false, 0.0, 0},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.bufferSize) + " samples");

        auto device = createNullDevice();
        // juce::BigInteger (3) has bits 0 and 1 set, which asks for both output channels, and the
        // empty first argument asks for no inputs. An empty return string means success.
        const auto error = device->open ({}, juce::BigInteger (3), c.sampleRate, c.bufferSize);

        EXPECT_EQ (error.isEmpty(), c.opens) << error;
        EXPECT_EQ (device->isOpen(), c.opens);
        EXPECT_EQ (device->getLastError(), error);
        EXPECT_EQ (device->getCurrentSampleRate(), c.expectedRate);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expectedSize);
    }
}

TEST (NullAudioDevice, StartDoesNothingUntilOpened)
{
    auto device = createNullDevice();
    RecordingCallback callback;

    device->start (&callback);
    svtest::pumpMessagesFor (50);

    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.numStarts, 0);
    EXPECT_EQ (callback.numBlocks.load(), 0);
}

//==============================================================================
struct PacingCase
{
    double sampleRate;
    int bufferSize;
    int outputMask;
    int expectedOutputs;
};

class NullAudioPacing : public ::testing::TestWithParam<PacingCase>
{
};

TEST_P (NullAudioPacing, DeliversBlocksOfTheOpenedShapeAtTheClocksPace)
{
    const auto& c = GetParam();
    auto device = createNullDevice();
    ASSERT_EQ (device->open ({}, juce::BigInteger (c.outputMask), c.sampleRate, c.bufferSize),
               juce::String());
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), c.expectedOutputs);

    RecordingCallback callback;
    callback.expectedOutputs = c.expectedOutputs;
    callback.expectedBlockSize = c.bufferSize;

    // Taken before start() so that the measured time covers every delivered block; a later reading
    // would tighten the limit below.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    device->start (&callback);

    EXPECT_EQ (callback.numStarts, 1);
    EXPECT_EQ (callback.sampleRateAtStart, c.sampleRate);
    EXPECT_EQ (callback.bufferSizeAtStart, c.bufferSize);
    EXPECT_TRUE (device->isPlaying());

    ASSERT_TRUE (waitForBlocks (callback, 10));
    device->stop();
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;

    EXPECT_EQ (callback.numStops, 1);
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.numMalformedBlocks.load(), 0);
    EXPECT_EQ (callback.samplesDelivered.load(), (juce::int64)callback.numBlocks.load() * c.bufferSize);

    // An upper bound only, which a slow or loaded machine cannot break: running flat out would
    // deliver hundreds of times more blocks than the clock allows.
    const auto blocksTheClockAllows = elapsedSeconds * c.sampleRate / c.bufferSize;
    // For 256 samples at 44100 Hz the clock allows about 172 blocks a second. A run of 58 ms
    // allows 10, so up to 109 pass. The added 10 keeps the limit usable when the run is very
    // short.
    EXPECT_LT (callback.numBlocks.load(), 10.0 * blocksTheClockAllows + 10.0);

    // stop() returns only once the last block has finished.
    const auto blocksAtStop = callback.numBlocks.load();
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (callback.numBlocks.load(), blocksAtStop);
}

// The masks ask for both channels, for the second alone, and for four from a device that has two:
// 0b10 yields a single output pointer and 0b1111 is cut down to 2.
INSTANTIATE_TEST_SUITE_P (Shapes, NullAudioPacing,
                          ::testing::Values (PacingCase{44100.0, 256, 0b11, 2},
                                             PacingCase{48000.0, 1024, 0b10, 1},
                                             PacingCase{48000.0, 512, 0b1111, 2}));

TEST (NullAudioDevice, RestartsAndHandsOverBetweenCallbacks)
{
    auto device = createNullDevice();
    ASSERT_EQ (device->open ({}, juce::BigInteger (3), 44100.0, 256), juce::String());

    RecordingCallback first, second;

    device->start (&first);
    ASSERT_TRUE (waitForBlocks (first, 3));
    device->stop();
    device->stop(); // a second stop must not report a second stop
    EXPECT_EQ (first.numStops, 1);

    device->start (&first);
    EXPECT_EQ (first.numStarts, 2);
    // stop() left the device open, so no second open() was needed. numBlocks still holds the first
    // run's total, which makes the wait relative: with 5 blocks so far it waits for 8.
    const auto blocksBeforeRestart = first.numBlocks.load();
    ASSERT_TRUE (waitForBlocks (first, blocksBeforeRestart + 3));

    // Starting another callback while playing stops the first one before the second starts.
    device->start (&second);
    EXPECT_EQ (first.numStops, 2);
    EXPECT_EQ (second.numStarts, 1);
    const auto firstBlocks = first.numBlocks.load();
    ASSERT_TRUE (waitForBlocks (second, 3));
    EXPECT_EQ (first.numBlocks.load(), firstBlocks);

    // Closing a playing device stops it properly.
    device->close();
    EXPECT_EQ (second.numStops, 1);
    EXPECT_FALSE (device->isPlaying());
    EXPECT_FALSE (device->isOpen());
}

TEST (NullAudioDevice, AStalledCallbackStartsTheScheduleAfreshInsteadOfCatchingUp)
{
    /** Holds up one block far longer than the device tolerates falling behind. */
    class StallingCallback : public RecordingCallback
    {
    public:
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            // The base method raises numBlocks at its end, so a value of 2 here means that the
            // third block is in progress, and just that one stalls. A block of 256 samples at
            // 44100 Hz lasts about 5.8 ms, so the sleep spans about 69 block lengths. Waiting for
            // 6 blocks leaves three after the stall.
            if (numBlocks.load() == 2)
                juce::Thread::sleep (400);

            RecordingCallback::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs,
                                                                 numSamples, context);
        }
    };

    auto device = createNullDevice();
    ASSERT_EQ (device->open ({}, juce::BigInteger (3), 44100.0, 256), juce::String());

    StallingCallback callback;
    device->start (&callback);
    EXPECT_TRUE (waitForBlocks (callback, 6));
    device->stop();

    // Catching up would have delivered the seventy-odd missed blocks back to back instead.
    EXPECT_GE (device->getXRunCount(), 1);
}

//==============================================================================
namespace
{
/** A device type that lists a device which can never be opened, like a sound card that another
    program holds or that vanished after the scan.
*/
class UnopenableDeviceType : public juce::AudioIODeviceType
{
public:
    UnopenableDeviceType() : juce::AudioIODeviceType ("Unopenable") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Busy Output");
    }
    // Index 0 makes Busy Output the default, so the manager has a device to try even without a
    // saved set-up. createDevice() then returns null, which the manager treats as a failure to
    // open.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

class DeviceChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class AudioSetupFixture : public ::testing::Test
{
protected:
    /** Delivers the manager's pending change messages (and a fresh one) to every listener. */
    static void deliverChangeMessages (juce::AudioDeviceManager& manager)
    {
        // Change messages are asynchronous and get merged, so a fresh one guarantees a delivery
        // even when none was pending. One delivery goes round all listeners; once the counter has
        // been called, listeners registered earlier have had their turn too.
        DeviceChangeCounter counter;
        manager.addChangeListener (&counter);
        manager.sendChangeMessage();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.count > 0; }));
        // The manager keeps a bare pointer to its listener, so the counter must be taken off
        // before it goes out of scope.
        manager.removeChangeListener (&counter);
    }

    /** Whether the system's own device types list an output; the expectations about the
        fallback to Null Audio hold only on a machine without one.
    */
    static bool machineHasSoundCard()
    {
        // A manager without SvAudioSetup knows only the system's types, so Null Audio's own output
        // cannot make the answer true.
        juce::AudioDeviceManager probe;

        for (auto* type : probe.getAvailableDeviceTypes())
            if (!type->getDeviceNames (false).isEmpty())
                return true;

        return false;
    }

    static juce::String deviceSetupText (const juce::String& tagName, double rate, int size)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + tagName +
               " deviceType=\"Null Audio\" audioOutputDeviceName=\"Null Audio Output\" "
               "audioInputDeviceName=\"\"" +
               " audioDeviceRate=\"" + juce::String (rate) + "\" audioDeviceBufferSize=\"" +
               juce::String (size) + "\"/>\r\n";
    }

    // Must stay declared above configFile, whose path is built from it. gtest makes a new fixture
    // object for each test.
    svtest::TempFolder folder;
    const juce::File configFile = folder / "audio.cfg";
};
} // namespace

TEST_F (AudioSetupFixture, WithoutASavedSetupPlaysThroughNullAudioAndSavesNothing)
{
    if (machineHasSoundCard())
        GTEST_SKIP() << "a sound card opens instead of Null Audio";

    juce::AudioDeviceManager manager;
    // The manager is declared first, so it outlives the set-up that is given it. No messages are
    // pumped before the checks below: the device must be there as soon as this constructor
    // returns.
    SvAudioSetup audioSetup (manager, configFile);

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("Null Audio"));
    EXPECT_EQ (device->getName(), juce::String ("Null Audio Output"));
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);

    // Registering Null Audio must not hide the system's own device types.
    juce::StringArray typeNames;
    for (auto* type : manager.getAvailableDeviceTypes())
        typeNames.add (type->getTypeName());
    EXPECT_TRUE (typeNames.contains ("ALSA")) << typeNames.joinIntoString (", ");
    // Null Audio belongs at the end, behind every system type, so that real devices come up for
    // choice before it.
    EXPECT_EQ (typeNames.indexOf ("Null Audio"), typeNames.size() - 1);

    // Playback really runs: the manager's callbacks arrive without any sound card.
    RecordingCallback callback;
    manager.addAudioCallback (&callback);
    EXPECT_TRUE (waitForBlocks (callback, 5));
    manager.removeAudioCallback (&callback);
    EXPECT_EQ (callback.numMalformedBlocks.load(), 0);

    // Nothing was chosen, so there is no state to save: the file is not created.
    deliverChangeMessages (manager);
    EXPECT_FALSE (configFile.exists());
}

TEST_F (AudioSetupFixture, RestoresOnlyADeviceSetupElement)
{
    if (machineHasSoundCard())
        GTEST_SKIP() << "the default device would be the sound card";

    struct Case
    {
        const char* name;
        juce::String fileText;
        bool restored;
    };

    // The first two texts differ in the root tag alone. Their 48000 Hz and 1024 samples are unlike
    // the 44100 Hz and 512 samples used when nothing is restored, so the values read back show
    // which path was taken.
    const Case cases[] = {
        {"saved device set-up", deviceSetupText ("DEVICESETUP", 48000.0, 1024), true},
        {"other root element", deviceSetupText ("AUDIOSETUP", 48000.0, 1024), false},
        {"not XML", "48000 1024 Null Audio", false},
        {"empty file", "", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (configFile.replaceWithText (c.fileText));

        juce::AudioDeviceManager manager;
        SvAudioSetup audioSetup (manager, configFile);

        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("Null Audio"));

        const auto setup = manager.getAudioDeviceSetup();
        EXPECT_EQ (setup.sampleRate, c.restored ? 48000.0 : 44100.0);
        EXPECT_EQ (setup.bufferSize, c.restored ? 1024 : 512);

        // A wrong overwrite of the file would follow a change message, so looking at the file any
        // earlier would miss it.
        deliverChangeMessages (manager);

        if (c.restored)
        {
            auto saved = juce::XmlDocument::parse (configFile);
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getDoubleAttribute ("audioDeviceRate"), 48000.0);
        }
        else
        {
            // A file that was not restored from is not the manager's state: it stays untouched.
            EXPECT_EQ (configFile.loadFileAsString(), c.fileText);
        }
    }
}

TEST_F (AudioSetupFixture, AChosenSetupIsSavedAndRestoredAtTheNextStart)
{
    ASSERT_TRUE (configFile.replaceWithText ("<OTHER/>"));

    {
        juce::AudioDeviceManager manager;
        SvAudioSetup audioSetup (manager, configFile);
        deliverChangeMessages (manager);
        ASSERT_EQ (configFile.loadFileAsString(), juce::String ("<OTHER/>"));

        // The true arguments here and below mark the type and device as the user's choice, which
        // gives the manager a state worth saving. The set-up is fetched as a copy, edited and
        // handed back whole; an empty string reports success.
        manager.setCurrentAudioDeviceType ("Null Audio", true);
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = "Null Audio Output";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());

        // The save follows an asynchronous message, so the test waits here. Leaving the block
        // first would destroy the manager with that message still pending.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return configFile.loadFileAsString().contains ("DEVICESETUP"); }));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (configFile.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;

    for (int i = 0; i < text.length(); ++i)
    {
        // Testing i first keeps text[i - 1] from reading before the start if the text opens with a
        // line feed.
        if (text[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    // The attributes together are far longer than 60 columns, so the element is wrapped: a line
    // breaks before the next attribute once it has passed column 60, never earlier.
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 2) << text;

    for (int i = 1; i < lines.size() - 1; ++i)
        EXPECT_GT (lines[i].length(), 60) << lines[i];

    for (int i = 2; i < lines.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith (" ")) << lines[i];

    auto saved = juce::XmlDocument::parse (text);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), juce::String ("Null Audio"));
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), juce::String ("Null Audio Output"));
    EXPECT_EQ (saved->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_EQ (saved->getIntAttribute ("audioDeviceBufferSize"), 256);

    // The next start, even on a machine with a sound card, brings the chosen device back.
    juce::AudioDeviceManager manager;
    // The first manager went with the block above, so the chosen values can reach this one only
    // through the file. Both 48000 and 256 differ from the defaults of 44100 and 512.
    SvAudioSetup audioSetup (manager, configFile);

    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("Null Audio"));
    EXPECT_EQ (manager.getAudioDeviceSetup().sampleRate, 48000.0);
    EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, 256);
}

TEST_F (AudioSetupFixture, ASavedDeviceThatIsMissingTodayStaysSavedForItsReturn)
{
    const juce::String savedText =
        "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:CARD=Gone,DEV=0\""
        " audioInputDeviceName=\"\" audioDeviceRate=\"48000\"/>";
    ASSERT_TRUE (configFile.replaceWithText (savedText));

    juce::AudioDeviceManager manager;
    SvAudioSetup audioSetup (manager, configFile);

    // Something plays, whether a sound card or the Null Audio fallback...
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    // ...but the fallback is not taken for the user's choice, so the file keeps the missing card.
    deliverChangeMessages (manager);
    // The attributes are compared, not the raw text, so a rewrite that keeps the same device would
    // pass as well.
    auto saved = juce::XmlDocument::parse (configFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), juce::String ("ALSA"));
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), juce::String ("hw:CARD=Gone,DEV=0"));
}

TEST_F (AudioSetupFixture, FallsBackToNullAudioWhenNoDeviceWillOpenWithoutTakingItForTheUsersChoice)
{
    const juce::String savedBusyDevice =
        "<DEVICESETUP deviceType=\"Unopenable\" audioOutputDeviceName=\"Busy Output\""
        " audioInputDeviceName=\"\"/>";

    // Both rounds must end on Null Audio. They differ in what is on disk afterwards: no file
    // without a saved set-up, the busy device with one.
    for (const bool hasSavedSetup : {false, true})
    {
        SCOPED_TRACE (hasSavedSetup ? "saved busy device" : "no saved set-up");
        // Both rounds use the same path, so a file left by one must not pass for a saved set-up in
        // the next.
        configFile.deleteFile();

        if (hasSavedSetup)
        {
            ASSERT_TRUE (configFile.replaceWithText (savedBusyDevice));
        }

        // The manager creates no system types once it has one, so only the unopenable type and
        // Null Audio are offered, and the unopenable one comes first.
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<UnopenableDeviceType>());

        SvAudioSetup audioSetup (manager, configFile);

        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String ("Null Audio"));
        // Holds without a callback from the test, since the manager starts the device it opens
        // with a handler of its own.
        EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());

        deliverChangeMessages (manager);

        if (hasSavedSetup)
        {
            auto saved = juce::XmlDocument::parse (configFile);
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), juce::String ("Busy Output"));
        }
        else
        {
            EXPECT_FALSE (configFile.exists());
        }
    }
}

TEST (AudioSetup, TheDefaultFileIsAudioCfgInTheAccountsDataFolder)
{
    const auto file = SvAudioSetup::getDefaultConfigFile();

    EXPECT_EQ (file, zel::getEnvironmentDataFolder ("audio.cfg", {}, false));
    EXPECT_TRUE (file.isAChildOf (zel::getUserAppDataFolder()));
    // The folder has to exist already, so that a first save has somewhere to go; the file itself
    // may be absent.
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
}
