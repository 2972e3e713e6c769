#include "varnholt_audio_processor.h"

#include "audio_processor_parameter_exposed.h"
#include "host_block_renderer.h"
#include "plugin_assets_folder.h"
#include "plugin_state.h"
#include "varnholt_plugin_editor.h"

#include <engine/content/content_location.h>
#include <engine/edition.h>
#include <modules/module_types.h>
#include <scripting/script_host.h>
#include <ui/ui_assets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

namespace
{
#if defined(OE_SHELL_EDITION_PLAY)
constexpr auto pluginEdition = OndrelEngine::Edition::play;
#elif defined(OE_SHELL_EDITION_DRUM)
constexpr auto pluginEdition = OndrelEngine::Edition::drum;
#else
#error "the plug-in's build names its edition"
#endif

constexpr int numOutputsAnnounced = 16;
constexpr int numOutputChannels = 2;

/** The engine reads the edition when it builds modules, so it is set before any instance exists,
    and the module types are known before it reads its default instrument. Each plug-in's library
    has its own engine, so the two editions never share the setting. */
std::unique_ptr<OndrelEngine::OEPub> makeEngineInstance()
{
    OndrelEngine::setEdition (pluginEdition);
    OndrelEngine::registerModuleTypes();
    return std::make_unique<OndrelEngine::OEPub>();
}
/** How long the constructor waits for the default script; a content is read lazily, so opening
    it and loading an instrument take far less on any machine. */
constexpr auto defaultScriptBound = std::chrono::seconds (30);

/** A script string literal holding `text`. */
std::string quoted (const std::string& text)
{
    std::string literal = "\"";

    for (const char c : text)
    {
        if (c == '"' || c == '\\')
        {
            literal += '\\';
            literal += c;
        }
        else if (static_cast<unsigned char> (c) < 0x20)
        {
            char escape[8];
            std::snprintf (escape, sizeof (escape), "\\u%04x", static_cast<unsigned> (c));
            literal += escape;
        }
        else
        {
            literal += c;
        }
    }

    return literal + "\"";
}

/** Opens the product's content and loads its first instrument into the host's engine. */
std::string makeDefaultScript()
{
    const std::string product = JucePlugin_Name;
    const auto path = OndrelEngine::ContentLocation::resourceFolder (product) + "/" + product + "_part1.blob";

    return "const content = new Blob(" + quoted (path) + ");\n"
           "const names = content.instrumentNames;\n"
           "if (names.length > 0)\n"
           "    content.loadInstrument(names[0]);\n";
}

std::unique_ptr<OndrelEngine::NodeContainer> startScriptHost (OndrelEngine::OEPub& engine)
{
    OndrelEngine::NodeContainer::Options options;
    options.mainSource = makeDefaultScript();
    options.mainName = "default.js";
    options.targetEngine = &engine;
    auto host = std::make_unique<OndrelEngine::NodeContainer> (std::move (options));

    // The main script runs before any posted task, so the task's run marks its end; a script that
    // stops the environment (its content did not open) ends the wait with its exit code.
    auto done = std::make_shared<std::promise<void>>();
    auto ran = done->get_future();
    host->post ([done] { done->set_value(); });

    const auto giveUp = std::chrono::steady_clock::now() + defaultScriptBound;

    while (ran.wait_for (std::chrono::milliseconds (5)) != std::future_status::ready &&
           !host->getExitCode().has_value() && std::chrono::steady_clock::now() < giveUp)
    {
    }

    return host;
}
} // namespace

VarnholtAudioProcessor::VarnholtAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      engine (makeEngineInstance())
{
    uiAssets = std::make_shared<UiAssets> (pluginAssetsFolder());
    engine->setParameterChangeListener (this);
    scriptHost = startScriptHost (*engine);
}

VarnholtAudioProcessor::~VarnholtAudioProcessor()
{
    beingDestroyed = true;
    stopTimer();
    scriptHost.reset();
    engine->setParameterChangeListener (nullptr);
}

bool VarnholtAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* VarnholtAudioProcessor::createEditor() { return new VarnholtPluginEditor (*this); }

void VarnholtAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = PluginState::save (*engine);
    destData.replaceAll (state.data(), state.size());
}

void VarnholtAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto refusal = PluginState::load (*engine, data, static_cast<size_t> (std::max (sizeInBytes, 0)));

    if (!refusal.empty())
    {
        std::fprintf (stderr, "Sonivault: plug-in state refused: %s\n", refusal.c_str());
        return;
    }

    // The engine holds the restored values; the host's parameters learn those that moved.
    for (auto* parameter : getParameters())
    {
        if (auto* exposed = dynamic_cast<AudioProcessorParameterExposed*> (parameter))
        {
            const auto restored = static_cast<float> (exposed->getEngineParameter().getNormalizedValue());

            if (restored != exposed->getValue())
                exposed->reportEngineValue (restored);
        }
    }
}

int VarnholtAudioProcessor::addNoteStateCallback (std::function<void()>) { return 0; }
void VarnholtAudioProcessor::removeNoteStateCallback (int) {}
void VarnholtAudioProcessor::publishNoteStateCounter (uint32_t) noexcept {}
ParameterEntry* VarnholtAudioProcessor::getParameterEntry (int32_t) { return nullptr; }
ParameterEntry* VarnholtAudioProcessor::findParameterEntry (const std::string&) { return nullptr; }
void VarnholtAudioProcessor::setParametersDirty (bool) {}
void VarnholtAudioProcessor::setHostParameterValue (ParameterEntry&, float) {}
void VarnholtAudioProcessor::beginHostGesture (ParameterEntry&) {}
void VarnholtAudioProcessor::endHostGesture (ParameterEntry&) {}
void VarnholtAudioProcessor::uiContextChanged (UiContext*) {}
void VarnholtAudioProcessor::parameterChanged (OndrelEngine::OEParameter*) {}
void VarnholtAudioProcessor::timerCallback() {}
void VarnholtAudioProcessor::makeParameterEntries() {}
void VarnholtAudioProcessor::sendUiNoteSlot (OndrelEngine::OEPub&) noexcept {}

bool VarnholtAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1 &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VarnholtAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine->setSampleRate (static_cast<float> (sampleRate));

    for (int output = 0; output < numOutputsAnnounced; ++output)
        engine->postOutputChanged (output);

    // The bus lies on the host's buffers, which are known only block by block: each slice
    // points it at its frames before the engine renders (HostBlockRenderer).
    float* const unplaced[numOutputChannels] = {};
    const int channelCounts[] = {numOutputChannels, 0};
    engine->setupOutputBuses (unplaced, channelCounts);

    engine->preloadSamples (true);
    engine->prepareAndReleaseLoadLock();
}

void VarnholtAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The engine writes only the channels its voices reach; the rest of the block stays silent.
    buffer.clear();

    // The layout is stereo; a host that hands fewer channels gets silence.
    if (buffer.getNumChannels() < numOutputChannels)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();

    // A transport change starts an engine block of no frames, which writes through the bus.
    HostBlockRenderer::pointBusAt (*engine, channels, 0);
    readTransport();
    engine->updateTransport (transport);

    HostBlockRenderer::render (*engine, channels, buffer.getNumSamples(), midi);
}

void VarnholtAudioProcessor::readTransport() noexcept
{
    auto* head = getPlayHead();

    if (head == nullptr)
        return;

    const auto position = head->getPosition();

    if (!position.hasValue())
        return;

    if (const auto bpm = position->getBpm())
        transport.tempo = *bpm;

    if (const auto signature = position->getTimeSignature())
    {
        transport.numerator = signature->numerator;
        transport.denominator = signature->denominator;
    }

    if (const auto barStart = position->getPpqPositionOfLastBarStart())
        transport.barStart = *barStart;

    if (const auto quarterNotes = position->getPpqPosition())
        transport.position = *quarterNotes;

    transport.playing = position->getIsPlaying();
}

// The plug-in client's entry point: the wrapper takes ownership of the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VarnholtAudioProcessor();
}
