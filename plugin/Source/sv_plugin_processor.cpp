/*
 * Each host block becomes preview audio in processBlock(), which reads the transport, merges host
 * and keyboard MIDI, lets the engine render, then publishes meters and a pending position as
 * atomics. On the message thread a fast timer picks up that position and sends it to the active
 * client, while a slower one notices when blocks stop coming. setAudio() chooses the active
 * client; the other client handlers compare their sender with it and ignore everyone else. The
 * constructor starts the server before writing the port file, because the file carries the bound
 * port.
 */
#include "sv_plugin_processor.h"

#include "sv_plugin_connection_server.h"
#include "sv_plugin_editor.h"
#include "sv_plugin_ready_notification.h"

#include <unistd.h>

// What the audio thread publishes must never fall back to a lock inside std::atomic.
static_assert (std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
               std::atomic<juce::int64>::is_always_lock_free);

namespace
{
// Instance numbers count up for the life of the host process and are never reused.
std::atomic<int> instanceCounter{0};

juce::String readComputerName()
{
    // The array starts as zeros and gethostname() is offered one byte less, so the text stays
    // terminated even if a long name is cut off.
    char name[128] = {};

    if (::gethostname (name, sizeof (name) - 1) != 0)
        return {};

    return juce::String::fromUTF8 (name);
}

// Lock-free maximum. A failed exchange reloads previous, so the loop ends once the value is stored
// or the target is already at least as large. With 0.3 stored and 0.5 offered, a concurrent reset
// to 0 just causes another try, and 0.5 still goes in.
void raiseAtomicMaximum (std::atomic<float>& target, float value) noexcept
{
    auto previous = target.load (std::memory_order_relaxed);

    while (value > previous && !target.compare_exchange_weak (previous, value, std::memory_order_relaxed))
    {
    }
}

// Room for a few thousand MIDI events per block without growing on the audio thread.
constexpr int combinedMidiBytes = 32768;
} // namespace

//==============================================================================
class SonivaultAudioProcessor::ReportTimer : public juce::Timer
{
public:
    explicit ReportTimer (SonivaultAudioProcessor& p) : owner (p) {}
    // Stops the timer while the object is still whole, so no callback can reach the owner through
    // a partly destroyed timer.
    ~ReportTimer() override { stopTimer(); }

    void timerCallback() override { owner.deliverPendingReports(); }

private:
    SonivaultAudioProcessor& owner;
};

//==============================================================================
SonivaultAudioProcessor::SonivaultAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      computerName (readComputerName()), hostDescription (juce::PluginHostType().getHostDescription()),
      instanceId (++instanceCounter)
{
    combinedMidi.ensureSize (combinedMidiBytes);
    keyboardState.addListener (this);

    startTimer (300);

    server = std::make_unique<ConnectionServer> (*this);

    // When listening fails, port stays 0 and neither a port file nor a start-up notice is made,
    // but the processor still runs its timers and processes blocks.
    if (server->start())
    {
        port = server->getBoundPort();
        writePortFile();

        startupNotice = std::make_unique<SendPluginReadyNotification>();
        startupNotice->startThread();
    }

    // Position reports follow processed blocks closely; the audio thread cannot post messages,
    // so the message thread looks for new reports at about the rate of blocks.
    reportTimer = std::make_unique<ReportTimer> (*this);
    reportTimer->startTimer (10);
}

SonivaultAudioProcessor::~SonivaultAudioProcessor()
{
    // Both timers stop first, so no tick or report runs while the members they use are being taken
    // down.
    stopTimer();
    reportTimer = nullptr;
    keyboardState.removeListener (this);

    // The name disappears before the server closes, so the folder stops advertising this port
    // while it is still open.
    portFile.remove();
    startupNotice = nullptr;
    server = nullptr; // tells releaseAgent about each client while the engine still exists
}

void SonivaultAudioProcessor::writePortFile()
{
    portFile.write (
        PluginPortFile::getDefaultFolder(),
        PluginPortFile::createInfo (instanceId, hostDescription, port, juce::Time::currentTimeMillis()));
}

juce::AudioProcessorEditor* SonivaultAudioProcessor::createEditor()
{
    return new SonivaultAudioProcessorEditor (*this); // the host takes ownership
}

void SonivaultAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Always 42 zero bytes, whatever the host's block held before.
    destData.setSize (42, false);
    destData.fillWith (0);
}

//==============================================================================
void SonivaultAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (newSampleRate, maximumExpectedSamplesPerBlock);

    // A rate of zero or less leaves the last usable one in place for getServerState().
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    combinedMidi.ensureSize (combinedMidiBytes);
}

void SonivaultAudioProcessor::readHostPosition() noexcept
{
    auto* currentPlayHead = getPlayHead();

    if (currentPlayHead == nullptr)
        return;

    const auto position = currentPlayHead->getPosition();

    // No reading at all keeps the last one; values a host leaves out take the usual defaults.
    if (!position.hasValue())
        return;

    // Starts from a fresh struct, so a time signature the host leaves out returns to the struct's
    // defaults instead of keeping the previous block's.
    HostTransport reading;
    reading.bpm = position->getBpm().orFallback (120.0);

    if (const auto signature = position->getTimeSignature())
    {
        reading.timeSigNumerator = signature->numerator;
        reading.timeSigDenominator = signature->denominator;
    }

    reading.ppqPosition = position->getPpqPosition().orFallback (0.0);
    reading.isPlaying = position->getIsPlaying();
    hostTransport = reading;
}

void SonivaultAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    blockCount.fetch_add (1, std::memory_order_relaxed);
    // Incoming audio is discarded here; the engine gets a silent buffer to render into.
    buffer.clear();

    canPlayNow = true;
    // Records the tick count at this block. tick() measures the host's silence against it.
    ticksAtLastBlock = timerTicks.load();

    readHostPosition();
    tempo = hostTransport.bpm;
    ppqPosition = hostTransport.ppqPosition;

    // The host's events and the editor keyboard's, in a buffer that was sized beforehand:
    // events that would not fit are dropped rather than allocated for.
    combinedMidi.clear();
    const int capacity = combinedMidiBytes; // reserved by ensureSize(), kept by clear()

    // MidiBuffer stores a 4-byte position and a 2-byte length before each event's bytes, so a
    // 3-byte note costs 9. In 32768 bytes 3640 such notes fit (32760 bytes); the next would need
    // 32769 and is dropped.
    auto fits = [&] (int numBytes)
    {
        return combinedMidi.data.size() + numBytes + (int)(sizeof (juce::int32) + sizeof (juce::uint16)) <=
               capacity;
    };

    for (const auto metadata : midi)
        if (fits (metadata.numBytes))
            combinedMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    if (const int ready = keyboardFifo.getNumReady(); ready > 0)
    {
        // The slots go back to the writer only when scope is destroyed, after the events have been
        // copied out.
        const auto scope = keyboardFifo.read (ready);

        auto add = [&] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
                if (fits (3))
                    combinedMidi.addEvent (keyboardEvents[(size_t)i].bytes, 3, 0);
        };

        // Waiting events may wrap around the end of the array, hence two ranges. Four events
        // starting at index 254 of 256 are read as 254 to 255, then 0 to 1.
        add (scope.startIndex1, scope.blockSize1);
        add (scope.startIndex2, scope.blockSize2);
    }

    const auto report = engine.process (buffer, combinedMidi, hostTransport);
    transportState = report.transportState;

    if (report.hasPosition)
    {
        // The position is stored before the flag is raised, so a message thread that sees the flag
        // never reads a position older than the one it announces.
        pendingPosition = report.position;
        positionReportPending = true;
    }

    updateMeters (buffer);
    midi.clear();
}

void SonivaultAudioProcessor::updateMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    // The audio thread reads this atomic flag because activeAgent itself belongs to the message
    // thread.
    const bool reportPeak = hasActiveAgent.load (std::memory_order_relaxed);

    auto meter = [&] (int channel, std::atomic<float>& peak)
    {
        // The signed maximum, as the application's meters expect.
        const float p =
            juce::FloatVectorOperations::findMaximum (buffer.getReadPointer (channel), numSamples);
        // Rises at once and falls by 5% per block: after a peak of 1.0, a block with maximum 0.2
        // shows 0.95. A maximum of 1.5 is shown as 1.1, while the client report below gets the
        // unlimited value.
        peak = juce::jlimit (0.0f, 1.1f, juce::jmax (p, peak.load (std::memory_order_relaxed) * 0.95f));

        if (reportPeak)
            raiseAtomicMaximum (pendingPeak, p);
    };

    meter (0, peakLeft);

    if (buffer.getNumChannels() > 1)
        meter (1, peakRight);
}

//==============================================================================
void SonivaultAudioProcessor::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                                            float velocity)
{
    pushKeyboardEvent (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity));
}

void SonivaultAudioProcessor::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                                             float velocity)
{
    pushKeyboardEvent (juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, velocity));
}

void SonivaultAudioProcessor::pushKeyboardEvent (const juce::MidiMessage& message)
{
    // The keyboard's state lock is held here; the FIFO keeps the audio thread away from it.
    if (message.getRawDataSize() != 3 || keyboardFifo.getFreeSpace() < 1)
        return;

    // The event becomes visible to the audio thread when scope is destroyed, which is after the
    // bytes are copied in. The free-space check above matters: on a full FIFO both ranges would be
    // empty and the slot picked below could hold an event still waiting.
    const auto scope = keyboardFifo.write (1);
    auto& slot = keyboardEvents[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::memcpy (slot.bytes, message.getRawData(), 3);
}

//==============================================================================
void SonivaultAudioProcessor::setAudio (std::unique_ptr<juce::AudioBuffer<float>> buffer,
                                        SvServerAgent* sender, double messageSampleRate, int midiRoot,
                                        bool restartSample)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::AudioBuffer<float> audio;

    if (buffer != nullptr)
        audio = std::move (*buffer);

    // A null buffer reaches the engine as an empty one, so it replaces the preview as well.
    engine.setAudio (std::move (audio), messageSampleRate, midiRoot, restartSample);

    activeAgent = sender;
    hasActiveAgent = sender != nullptr;

    // Reports restart with the new client: nothing of the old one's level carries over.
    positionReportPending = false;
    pendingPeak = 0.0f;
}

void SonivaultAudioProcessor::applyClientState (SvServerAgent* sender, const dawlink::ClientState& state)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sender == nullptr || sender != activeAgent)
        return;

    // Reached only after this client has sent audio; a state that arrives earlier is dropped, not
    // kept for later.
    isPlaying = state.isPlaying;
    isLooping = state.isLooping;
    gain = state.gain;
    playCompleteSample = state.playCompleteSample;
    playUsingSequence = state.playUsingSequence;

    engine.setClientState (isPlaying, isLooping, gain);
}

void SonivaultAudioProcessor::restartPlayback (SvServerAgent* sender)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sender != nullptr && sender == activeAgent)
        engine.restart();
}

void SonivaultAudioProcessor::setPlaybackPosition (SvServerAgent* sender, int position, bool resetBeatOffset)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sender != nullptr && sender == activeAgent)
        engine.setPosition (position, resetBeatOffset);
}

void SonivaultAudioProcessor::releaseAgent (SvServerAgent* agent)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (agent == nullptr || agent != activeAgent)
        return;

    engine.stop();
    // Cleared so that deliverPendingReports() cannot call a client that is going away. Releasing a
    // client that is not active leaves the current preview playing.
    activeAgent = nullptr;
    hasActiveAgent = false;
    positionReportPending = false;
}

//==============================================================================
dawlink::ServerState SonivaultAudioProcessor::getServerState() const
{
    // Each atomic is loaded separately, so the values can come from neighbouring blocks rather
    // than one exact moment.
    dawlink::ServerState state;
    state.computerName = computerName;
    state.pluginHostDescription = hostDescription;
    state.tempo = tempo.load();
    state.sampleRate = sampleRate.load();
    state.canPlayNow = canPlayNow.load();
    state.transportState = transportState.load();
    state.version = dawlink::protocolVersion;
    return state;
}

int SonivaultAudioProcessor::getNumConnectedClients() const noexcept
{
    return server != nullptr ? server->getNumAgents() : 0;
}

void SonivaultAudioProcessor::deliverPendingReports()
{
    JUCE_ASSERT_MESSAGE_THREAD

    engine.collectGarbage();

    // The exchange comes first, so a pending flag is consumed even without an active client.
    // Taking the peak resets it to 0, so the next report covers only the level since this one.
    // Several blocks between two calls merge into one report with the latest position.
    if (positionReportPending.exchange (false) && activeAgent != nullptr)
        activeAgent->sendPositionReport (pendingPosition.load(), pendingPeak.exchange (0.0f));
}

void SonivaultAudioProcessor::tick()
{
    const auto ticks = ++timerTicks;

    // If the last block came at tick 10, ticks 11 to 13 leave the flag on and tick 14 clears it,
    // roughly 900 to 1200 ms after that block. The next block turns it on again.
    if (ticks - ticksAtLastBlock.load() > 3)
        canPlayNow = false;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SonivaultAudioProcessor(); // the plug-in wrapper takes ownership
}
