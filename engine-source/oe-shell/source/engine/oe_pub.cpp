#include <engine/oe_pub.h>

#include <engine/audio_bus.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/parameter_change.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace OndrelEngine
{
namespace
{
const char* const defaultInstrumentText
    = "{ 'Module':'Instrument', 'Scripts':[{'Module':'Script'}], 'Voice Groups':[{'Module':'VoiceGroup'}] }";

// Waits for the streaming server are bounded, so that a server that never settles cannot hang
// an offline render or the host's set-up.
constexpr int offlineWaitStepsMax = 10000; // 1 ms steps
constexpr int preloadWaitStepsMax = 600;   // 50 ms steps

constexpr double gridTolerance = 0.01;
constexpr double jumpThreshold = 0.05;

/** Takes the render lock without waiting and releases it when done. */
class TryLock
{
public:
    explicit TryLock (AudioRenderLock& lockToTry) noexcept : lock (lockToTry), held (lockToTry.tryLock()) {}
    ~TryLock()
    {
        if (held)
            lock.unlock();
    }

    bool isHeld() const noexcept { return held; }

private:
    AudioRenderLock& lock;
    bool held;
};

bool isOffTheGrid (double distance, double barLength) noexcept
{
    const auto r = std::fmod (distance, barLength);
    return r > gridTolerance && r < barLength - gridTolerance;
}
} // namespace

//==============================================================================
OEPub::OEPub() : OEPub (NoInstrument {})
{
    readDefaultInstrument();
}

OEPub::OEPub (NoInstrument)
    : engineContext (std::make_unique<EngineContext>()), renderLock (std::make_unique<RenderLock>()),
      changeCallback (std::make_unique<OEParameterChangeCallback> (*this))
{
    static const bool typesRegistered = (Instrument::registerType(), true);
    (void) typesRegistered;
    createPoolAndServer (false);
}

OEPub::~OEPub()
{
    if (samplePool != nullptr)
        samplePool->getServer().stop();

    if (instrument != nullptr)
        instrument->getScriptRuntime().setChangeCallback (nullptr);

    changeCallback.reset();
    instrument.reset();
    samplePool.reset();
    freeOutputBuses();
    engineContext.reset();
    published.clear();
    blobAdapter.reset();
    contentAdapter.reset();
    blobAccess.reset();
    contentManager.reset();

    if (loadLockHeld.exchange (false))
        renderLock->unlock();

    renderLock.reset();
}

std::unique_ptr<OEPub> OEPub::createWithSettingsOf (const OEPub& source)
{
    std::unique_ptr<OEPub> instance (new OEPub (NoInstrument {}));
    instance->engineContext->sampleRate = source.engineContext->sampleRate;
    instance->engineContext->samplePeriod = source.engineContext->samplePeriod;
    instance->engineContext->setTempo (source.engineContext->tempo);
    instance->offline = source.offline;
    instance->useStreamingThread = source.useStreamingThread;
    instance->defaultTransport = source.defaultTransport;
    return instance;
}

void OEPub::createPoolAndServer (bool withContent)
{
    auto server = std::make_unique<StreamServer> (withContent ? contentAdapter.get() : nullptr,
                                                  &engineContext->sampleClock, withContent && useStreamingThread);
    server->offline.store (offline);
    samplePool = std::make_unique<SamplePool> (std::move (server));
}

void OEPub::readDefaultInstrument()
{
    instrument = std::make_unique<Instrument> (samplePool.get());
    instrument->attachToPool (samplePool.get());
}

//==============================================================================
void OEPub::setBlobAccess (std::unique_ptr<IBlobAccess> access)
{
    blobAccess = std::move (access);
}

void OEPub::setContentManager (std::unique_ptr<IContentManager> manager)
{
    contentManager = std::move (manager);
}

bool OEPub::connectContent()
{
    if (blobAccess == nullptr)
        return false;

    blobAdapter = std::make_unique<BlobAccessAdapter> (blobAccess.get());

    if (contentManager == nullptr)
        contentManager = std::make_unique<OEContentManager>();

    contentManager->setBlobAccess (blobAdapter.get());
    contentAdapter = std::make_unique<ContentAdapter> (contentManager.get());

    instrument.reset();
    samplePool.reset();
    createPoolAndServer (true);
    readDefaultInstrument();
    return true;
}

void OEPub::setOffline (bool isOffline)
{
    offline = isOffline;

    if (samplePool != nullptr)
        samplePool->getServer().offline.store (isOffline);
}

//==============================================================================
void OEPub::setSampleRate (float rate)
{
    if (! std::isfinite (rate) || rate <= 0.0f || rate == engineContext->sampleRate)
        return;

    engineContext->sampleRate = rate;
    engineContext->samplePeriod = 1.0f / rate;
    engineContext->setTempo (engineContext->tempo);
}

void OEPub::postOutputChanged (int index)
{
    if (instrument == nullptr)
        return;

    auto& runtime = instrument->getScriptRuntime();
    auto* event = runtime.allocateEvent();

    if (event == nullptr)
        return;

    event->kind = ScriptEvent::ioChanged;
    event->parameters[0] = index + 1;
    event->parameters[1] = 1;
    runtime.dispatchEvent (event);
}

void OEPub::freeOutputBuses()
{
    for (int i = 0; i < numOutputBuses; ++i)
        outputBuses[static_cast<size_t> (i)].free();

    outputBuses.reset();
    numOutputBuses = 0;

    if (engineContext != nullptr)
    {
        engineContext->outputBuses = nullptr;
        engineContext->numOutputBuses = 0;
    }
}

void OEPub::setupOutputBuses (float* const* channelPointers, const int* channelCounts)
{
    freeOutputBuses();

    int count = 0;

    while (channelCounts != nullptr && count < maxOutputBuses && channelCounts[count] > 0)
        ++count;

    if (count == 0)
        return;

    outputBuses = std::make_unique<AudioBus[]> (static_cast<size_t> (count));
    int firstPointer = 0;

    for (int i = 0; i < count; ++i)
    {
        auto& bus = outputBuses[static_cast<size_t> (i)];
        bus.channels = std::min (channelCounts[i], AudioBus::maxChannels);

        if (channelPointers != nullptr)
        {
            for (int k = 0; k < bus.channels; ++k)
                bus.channelPointers[k] = channelPointers[firstPointer + k];

            bus.usedMask = (1u << bus.channels) - 1u;
            firstPointer += bus.channels;
        }
        else
        {
            bus.allocate (EngineContext::engineBlockSize);
            bus.usedMask = 0;
        }
    }

    numOutputBuses = count;
    engineContext->outputBuses = outputBuses.get();
    engineContext->numOutputBuses = count;
}

void OEPub::setPreloadTime (double seconds)
{
    if (samplePool == nullptr)
        return;

    const double value = std::isfinite (seconds) ? std::max (seconds, 0.001) : 0.001;
    samplePool->setParameter (SamplePool::rowPreload, { &value, 0 });
}

void OEPub::preloadSamples (bool wait)
{
    if (samplePool == nullptr)
        return;

    samplePool->refreshPreloads();

    for (int step = 0; wait && step < preloadWaitStepsMax && samplePool->getServer().isBusy(); ++step)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

void OEPub::prepareInstrument()
{
    if (instrument != nullptr)
        instrument->prepare (engineContext.get());
}

void OEPub::releaseLoadLock()
{
    if (loadLockHeld.exchange (false, std::memory_order_acq_rel))
        renderLock->unlock();
}

void OEPub::prepareAndReleaseLoadLock()
{
    prepareInstrument();
    releaseLoadLock();
}

void OEPub::takeLoadLock()
{
    if (loadLockHeld.load (std::memory_order_acquire))
        return;

    renderLock->lock();
    loadLockHeld.store (true, std::memory_order_release);
}

//==============================================================================
bool OEPub::isAudioThread() const noexcept
{
    return audioThread.load (std::memory_order_relaxed) == std::this_thread::get_id();
}

void OEPub::render (int offsetInBlock, int frameCount) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    if (offsetInBlock == 0)
    {
        for (int i = 0; i < numOutputBuses; ++i)
            outputBuses[static_cast<size_t> (i)].usedMask = 0;

        if (offline && samplePool != nullptr && samplePool->getServer().offline.load())
        {
            auto& server = samplePool->getServer();
            server.runPendingPreloads();

            for (int step = 0; server.isRunning() && step < offlineWaitStepsMax; ++step)
            {
                if (! server.isBusy() && ! server.hasRequestWaiting() && samplePool->isPreloadSettled())
                    break;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    }

    TryLock lock (*renderLock);

    if (! lock.isHeld() || instrument == nullptr)
        return;

    if (offsetInBlock == 0)
        handleQueuedEvents();

    instrument->render (offsetInBlock, frameCount);
}

void OEPub::advance (int frameCount) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    {
        TryLock lock (*renderLock);

        if (lock.isHeld() && instrument != nullptr)
            instrument->advance (frameCount);
    }

    // Unsigned, so the clock wraps instead of overflowing.
    engineContext->sampleClock += static_cast<uint32_t> (frameCount);
    engineContext->beatPosition += frameCount * engineContext->beatsPerSample;
}

void OEPub::updateTransport (const TransportInfo& t) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    auto& context = *engineContext;
    bool changed = false;
    bool stopped = false;
    bool jumped = false;

    // The beat timing divides by the tempo: a host that reports none keeps the last one.
    if (std::isfinite (t.tempo) && t.tempo > 0.0 && t.tempo != context.tempo)
    {
        context.setTempo (t.tempo);
        changed = true;
    }

    if (t.numerator > 0 && t.denominator > 0)
    {
        const double barLength = t.numerator * 4.0 / t.denominator;

        if (t.numerator != context.beatsPerBar || t.denominator != context.beatUnit)
        {
            context.beatsPerBar = t.numerator;
            context.beatUnit = t.denominator;
            lastBarStart = 0.0;
            changed = true;
        }

        if (std::isfinite (t.barStart) && t.barStart != lastBarStart)
        {
            lastBarStart = t.barStart;

            if (context.barStart > t.barStart || isOffTheGrid (t.barStart - context.barStart, barLength))
            {
                context.barStart = t.barStart;
                changed = true;
            }
        }

        if (t.playing != (context.playing != 0))
        {
            context.playing = t.playing ? 1 : 0;
            changed = true;
            stopped = ! t.playing;
        }

        if (context.playing != 0 && std::isfinite (t.position))
        {
            const auto distance = std::fabs (context.beatPosition - t.position);

            if (getEdition() != Edition::play && distance > jumpThreshold && isOffTheGrid (distance, barLength))
            {
                jumped = true;
                changed = true;
            }

            context.beatPosition = t.position;
        }
    }

    if (stopped || jumped)
    {
        audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
        TryLock lock (*renderLock);

        if (lock.isHeld() && instrument != nullptr)
        {
            if (jumped)
                instrument->getScriptRuntime().transportJumped = true;

            if (stopped)
                instrument->handleMidi (176, 123, 0, 0.0f);
        }
        else if (stopped)
        {
            // A load holds the instrument: the All Notes Off waits for the block after it.
            queuedEvents.push ({ QueuedEvent::Kind::midi, 176, 123, 0, 0.0f });
        }
    }

    if (changed)
    {
        ++context.changeCount;
        render (0, 0);
    }
}

void OEPub::sendMidiEvent (int status, int data1, int data2, float offset) noexcept
{
    if (isAudioThread())
    {
        EngineOutput::AudioThreadScope audioScope;
        TryLock lock (*renderLock);

        if (lock.isHeld() && instrument != nullptr)
        {
            instrument->handleMidi (status, data1, data2, offset);
            return;
        }
    }

    queuedEvents.push ({ QueuedEvent::Kind::midi, status, data1, data2, offset });
}

void OEPub::setChord (int chord, int next, int length) noexcept
{
    queuedEvents.push ({ QueuedEvent::Kind::chord, chord, next, length, 0.0f });
}

void OEPub::setSection (int section, int next, int length) noexcept
{
    queuedEvents.push ({ QueuedEvent::Kind::section, section, next, length, 0.0f });
}

void OEPub::handleQueuedEvents() noexcept
{
    QueuedEvent event;

    while (queuedEvents.pop (event))
    {
        if (event.kind == QueuedEvent::Kind::midi)
            instrument->handleMidi (event.a, event.b, event.c, event.offset);
        else
            applyHostVariables (event);
    }
}

void OEPub::applyHostVariables (const QueuedEvent& event) noexcept
{
    auto& runtime = instrument->getScriptRuntime();
    const bool isChord = event.kind == QueuedEvent::Kind::chord;

    if (isChord)
        runtime.setHostChord (event.a, event.b, event.c);
    else
        runtime.setHostSection (event.a, event.b, event.c);

    if (auto* posted = runtime.allocateEvent())
    {
        posted->kind = isChord ? ScriptEvent::chordChanged : ScriptEvent::sectionChanged;
        runtime.queueEvent (posted);
    }
}

int OEPub::getActiveBusMask() const noexcept
{
    int mask = 0;

    for (int i = 0; i < numOutputBuses; ++i)
        if (outputBuses[static_cast<size_t> (i)].usedMask != 0)
            mask |= 1 << i;

    return mask;
}

std::vector<uint8_t> OEPub::getAdditionalState (int option) const
{
    if (instrument == nullptr)
        return {};

    return instrument->getAdditionalState (option);
}

//==============================================================================
bool OEPub::fail (const char* message, std::string& errorText)
{
    errorText = message;
    EngineOutput::printLine (message);
    return false;
}

bool OEPub::loadInstrument (const std::string& nameOrState, std::string& errorText)
{
    lastLoadRequest = nameOrState;
    takeLoadLock();

    std::string stateText;

    if (contentManager != nullptr && contentAdapter != nullptr)
        stateText = contentManager->getInstrumentMetadata (nameOrState);

    if (stateText.empty())
    {
        if (nameOrState.empty() || nameOrState[0] != '{')
            return fail ("Instrument failed to load - instrument state is not a valid JSON string.", errorText);

        stateText = nameOrState;
    }

    return fail ("Instrument failed to load - instrument state could not be deserialised.", errorText);
}

bool OEPub::loadInstrument (const std::string& nameOrState)
{
    std::string ignored;
    return loadInstrument (nameOrState, ignored);
}

void OEPub::loadInstrumentState (const char* stateText)
{
    (void) stateText;
    EngineOutput::printLine ("Instrument failed to load!");
}

//==============================================================================
void OEPub::setParameterChangeListener (ParameterChangeListener* newListener) noexcept
{
    listener.store (newListener, std::memory_order_release);
}

OEPub::ParameterChangeListener* OEPub::getParameterChangeListener() const noexcept
{
    return listener.load (std::memory_order_acquire);
}

int OEPub::getVoiceCount() const noexcept
{
    return instrument != nullptr ? instrument->getVoiceCount() : 0;
}
} // namespace OndrelEngine
