#pragma once

#include "playback/preview_engine.h"
#include "sv_plugin_command_handler.h"
#include "sv_plugin_port_file.h"

#include <daw_link/sv_daw_link_messages.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

class ConnectionServer;
class SvServerAgent;
class SendPluginReadyNotification;

//==============================================================================
/**
    The DAW plug-in's processor, one per instance in the host.

    It has no sound of its own: the application streams a preview to it over the loopback link,
    and it plays that preview in step with the host's tempo and transport, and lets the host's
    MIDI notes (and the editor's keyboard) play the same audio pitched like a sampler. It reports
    the host's state, the play position and the output level back to the application.

    At construction it starts listening on a free loopback port, writes its port file in the
    "plugin-ports" folder of the per-user data folder and, a second later, announces itself to
    the application. The file is removed when the processor is destroyed.

    Threads:
    - The audio thread runs processBlock() only. It never allocates, frees, locks or posts: the
      preview engine receives commands through a lock-free queue, the editor keyboard's notes
      come through a lock-free FIFO, and what other threads read is published as atomics.
    - The message thread runs the client handlers (setAudio, applyClientState, restartPlayback,
      setPlaybackPosition, releaseAgent), the timers and the editor. The active client and the
      client-state fields belong to it alone.
*/
class SonivaultAudioProcessor : public juce::AudioProcessor,
                                public SvPluginCommandHandler,
                                private juce::Timer,
                                private juce::MidiKeyboardState::Listener
{
public:
    SonivaultAudioProcessor();

    /** Removes the port file, cancels or waits for the start-up notice, then closes every client
        connection and stops listening.
    */
    ~SonivaultAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Sonivault"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** Infinite: the host must keep calling processBlock, since previews arrive at any time. */
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The plug-in saves no settings: the block becomes 42 zero bytes. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Ignores the data. */
    void setStateInformation (const void*, int) override {}

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** Leaves the buffer as it is. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlockBypassed;

    //==============================================================================
    /** A client sent audio: the preview is replaced and the sender becomes the active client,
        the only one whose play commands count from now on. Message thread.
    */
    void setAudio (std::unique_ptr<juce::AudioBuffer<float>> buffer, SvServerAgent* sender,
                   double messageSampleRate, int midiRoot, bool restartSample) override;

    /** A client state arrived; ignored unless the sender is the active client. Message thread. */
    void applyClientState (SvServerAgent* sender, const dawlink::ClientState& state) override;

    /** A "restart" arrived; ignored unless the sender is the active client. Message thread. */
    void restartPlayback (SvServerAgent* sender) override;

    /** A "position" arrived; ignored unless the sender is the active client. Message thread. */
    void setPlaybackPosition (SvServerAgent* sender, int position, bool resetBeatOffset) override;

    /** A client is going away: when it was the active client the preview fades out and there is
        no active client any more. Message thread.
    */
    void releaseAgent (SvServerAgent* agent) override;

    /** The client whose preview is loaded, or nullptr. Message thread. */
    SvServerAgent* getActiveAgent() const noexcept { return activeAgent; }

    //==============================================================================
    /** The state reported to every client every 2000 ms. */
    dawlink::ServerState getServerState() const override;

    /** The number of connected clients (a display value). */
    int getNumConnectedClients() const noexcept;

    /** Samples still muted after corrupt output was detected. Any thread. */
    int getCorruptSamplesLeft() const noexcept { return engine.getCorruptSamplesLeft(); }

    /** The loopback port the instance listens on, 0 when listening failed. */
    int getPort() const noexcept { return port; }

    /** The port file, or a default File when none was written. */
    juce::File getPortFile() const { return portFile.getFile(); }

    /** The start-up notice, or nullptr when the server could not listen. */
    SendPluginReadyNotification* getStartupNotice() const noexcept { return startupNotice.get(); }

    /** The connection server (tests use it). */
    ConnectionServer* getServer() const noexcept { return server.get(); }

    /** Sends a pending position report to the active client and deletes what the audio thread
        retired. The processor's 10 ms report timer calls it; tests may call it directly.
        Message thread.
    */
    void deliverPendingReports();

    /** The 300 ms housekeeping tick: counts ticks and turns canPlayNow off when the host has not
        processed a block for more than three ticks. Message thread.
    */
    void tick();

    //==============================================================================
    /** The machine's host name (at most 127 characters), empty when it cannot be read. */
    const juce::String computerName;

    /** The host's description as the framework detects it. */
    const juce::String hostDescription;

    /** This instance's number in the host process: 1 for the first, never reused. */
    const int instanceId;

    // Written by the audio thread, read anywhere.
    std::atomic<double> tempo{120.0};
    std::atomic<double> ppqPosition{0.0};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<bool> canPlayNow{false};
    std::atomic<int> transportState{0};
    std::atomic<int> blockCount{0};
    std::atomic<float> peakLeft{0.0f}, peakRight{0.0f};

    /** The editor's on-screen keyboard; its notes reach the sampler in the next block. */
    juce::MidiKeyboardState keyboardState;

    /** Most editor keyboard events waiting for the audio thread; more are dropped. */
    static constexpr int keyboardFifoSize = 256;

private:
    //==============================================================================
    class ReportTimer;

    void timerCallback() override { tick(); }
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                       float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                        float velocity) override;
    void pushKeyboardEvent (const juce::MidiMessage&);
    void readHostPosition() noexcept;
    void updateMeters (const juce::AudioBuffer<float>&) noexcept;
    void writePortFile();

    PreviewEngine engine;

    // Message thread only.
    SvServerAgent* activeAgent = nullptr;
    bool isPlaying = false, isLooping = false, playCompleteSample = false, playUsingSequence = false;
    float gain = 1.0f;
    int port = 0;

    // Audio thread only.
    HostTransport hostTransport;
    juce::MidiBuffer combinedMidi; // host MIDI plus keyboard events; sized once, never grown here

    // Audio thread to message thread.
    std::atomic<juce::int64> timerTicks{0}, ticksAtLastBlock{0};
    std::atomic<bool> hasActiveAgent{false};
    std::atomic<bool> positionReportPending{false};
    std::atomic<int> pendingPosition{0};
    std::atomic<float> pendingPeak{0.0f};

    // Editor keyboard to audio thread: single producer (message thread), single consumer.
    struct KeyboardEvent
    {
        juce::uint8 bytes[3];
    };
    juce::AbstractFifo keyboardFifo{keyboardFifoSize};
    std::array<KeyboardEvent, keyboardFifoSize> keyboardEvents{};

    std::unique_ptr<ConnectionServer> server;
    PluginPortFile portFile;
    std::unique_ptr<SendPluginReadyNotification> startupNotice;
    std::unique_ptr<ReportTimer> reportTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivaultAudioProcessor)
};
