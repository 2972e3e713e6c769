#include "varnholt_audio_processor.h"

#include "audio_processor_parameter_exposed.h"
#include "custom_modules.h"
#include "host_block_renderer.h"
#include "plugin_assets_folder.h"
#include "varnholt_plugin_editor.h"
#include "plugin_state.h"

#include <builtins/write_smf_builtin.h>
#include <engine/content/content_location.h>
#include <engine/edition.h>
#include <engine/instrument.h>
#include <engine/render_lock.h>
#include <engine/script_runtime.h>
#include <modules/module_types.h>
#include <scripting/script_host.h>
#include <controls/builtin_controls.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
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

/** The path as a script's source name: V8 takes a "sourceURL" only up to its first white space,
    so white space is percent-encoded (and "%" with it), as in a URL. */
std::string sourceName (const std::string& path)
{
    std::string name;

    for (const char c : path)
    {
        if (c == '%' || static_cast<unsigned char> (c) <= 0x20)
        {
            char escape[4];
            std::snprintf (escape, sizeof (escape), "%%%02X",
                           static_cast<unsigned> (static_cast<unsigned char> (c)));
            name += escape;
        }
        else
        {
            name += c;
        }
    }

    return name;
}

/** The whole text of a file, or nothing when it cannot be read. */
std::optional<std::string> readWholeFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);

    if (!file)
        return std::nullopt;

    std::ostringstream text;
    text << file.rdbuf();
    return file.bad() ? std::nullopt : std::optional<std::string> (text.str());
}

/** Opens the product's content and loads its first instrument into the host's engine; then,
    when the resource folder holds the instrument's user interface (the description
    "interface.yaml" and its script "interface.js"), loads the description and runs the script
    under its own name; an instrument without a description gets the window generated from its
    parameters (OndrelEngine.UI.autoGenerate). A user interface that fails is described on stderr
    and leaves the instrument playing: its script environment goes on. */
std::string makeDefaultScript (const std::string& folder)
{
    // Without content there is no instrument to load and no window to build: the editor says
    // what is missing instead, and the default instrument plays silence.
    if (folder.empty())
        return "// The product's content was found nowhere.\n";

    const std::string product = JucePlugin_Name;
    const auto path = folder + "/" + product + "_part1.blob";

    auto script = "const content = new Blob(" + quoted (path) +
                  ");\n"
                  "const names = content.instrumentNames;\n"
                  "if (names.length > 0)\n"
                  "    content.loadInstrument(names[0]);\n";

    const auto description = readWholeFile (folder + "/interface.yaml");

    if (!description.has_value())
        return script +
               "try {\n"
               "    OndrelEngine.UI.autoGenerate();\n"
               "} catch (e) {\n"
               "    console.error(\"Sonivault: the generated user interface did not load: \" + (e && e.stack ? "
               "e.stack : e));\n"
               "}\n";

    const auto interfaceScript = readWholeFile (folder + "/interface.js").value_or (std::string());

    // An indirect eval runs the interface script at the global scope, and its source name shows
    // in the script's error messages and stack traces.
    return script +
           "try {\n"
           "    OndrelEngine.UI.loadUIfromYAML(" +
           quoted (*description) +
           ");\n"
           "    (0, eval)(" +
           quoted (interfaceScript + "\n//# sourceURL=" + sourceName (folder + "/interface.js")) +
           ");\n"
           "} catch (e) {\n"
           "    console.error(\"Sonivault: the user interface did not load: \" + (e && e.stack ? e.stack : "
           "e));\n"
           "}\n";
}

/** The module libraries of the plug-in's own "plugins" folder, taken afresh by every new instance
    before its default script builds an instrument; without a resource folder there are none. */
void scanCustomModules()
{
    const auto resources = pluginResourceFolder();

    if (resources == juce::File())
    {
        CustomModules::instance().scan (nullptr);
        return;
    }

    const auto folder = resources.getChildFile ("plugins").getFullPathName().toStdString() + "/";
    CustomModules::instance().scan (folder.c_str());
}

/** Every script environment of this plug-in carries the user interface and the edition's
    builtins (the drum edition's MIDI file writer, saving into this product's export folder); set
    once, before the first instance starts its script host. */
void installUiInScriptHostOnce()
{
    static std::once_flag installed;
    std::call_once (installed,
                    []
                    {
                        OndrelControls::installInScriptHost();
                        oe_smf_writer::MIDIFile::install (JucePlugin_Name);
                    });
}

/** In the play edition the parameter entries carry no processor link: resetting a parameter
    leaves the dirty flag alone there, and the UI's gestures do nothing. */
#if defined(OE_SHELL_EDITION_PLAY)
constexpr bool entriesLinkProcessor = false;
#else
constexpr bool entriesLinkProcessor = true;
#endif

/** What a user is told when the product's content is in none of the folders looked in. */
juce::String describeMissingContent (const std::string& product)
{
    auto text = juce::String (product) + " cannot find its sounds.\n\nIt looked for \"" + product +
                "_part1.blob\" in:\n";

    for (const auto& folder : OndrelEngine::ContentLocation::searchedFolders (product))
        text << "    " << juce::String (folder) << "\n";

    return text + "\nInstall the plug-in again with its sounds: Sonivault's scripts/install-plugins.sh puts "
                  "each plug-in into ~/.vst3 with its content inside.";
}

std::unique_ptr<OndrelEngine::NodeContainer>
startScriptHost (OndrelEngine::OEPub& engine, const std::string& folder,
                 std::function<void (const std::string&)> scriptStopped)
{
    OndrelEngine::NodeContainer::Options options;
    options.mainSource = makeDefaultScript (folder);
    options.mainName = "default.js";
    options.targetEngine = &engine;
    options.runningTimeLimit = VarnholtAudioProcessor::scriptRunningTimeLimit;
    options.onScriptStopped = std::move (scriptStopped);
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
    scanCustomModules();
    uiAssets = std::make_shared<UiAssets> (pluginAssetsFolder());
    musicalGuide = std::make_unique<MusicalGuide> (*this);
    engines.push_back (engine.get());

    // The slots come first: every load binds them, the default script's among them.
    for (int slot = 0; slot < numHostParameterSlots; ++slot)
    {
        auto parameter = std::make_unique<AudioProcessorParameterExposed> (
            slot,
            [this] (AudioProcessorParameterExposed& changed)
            {
                const auto* table = entryTable.load();

                if (auto* entry = table->bySlot[(size_t)changed.getSlot()])
                    ++entry->changeCount;
            });
        hostSlots.push_back (parameter.get());
        addParameter (parameter.release()); // the processor owns its parameters
    }

    makeParameterEntries();
    engine->setParameterChangeListener (this);

    // The script's UI context finds this processor through the engine instance it loads into.
    installUiInScriptHostOnce();
    UiContextOwner::registerForEngine (engine.get(), this);
    const std::string product = JucePlugin_Name;
    const auto contentFolder = OndrelEngine::ContentLocation::resourceFolder (product);

    if (contentFolder.empty())
    {
        missingContentMessage = describeMissingContent (product);
        std::fprintf (stderr, "Sonivault: %s\n", missingContentMessage.replace ("\n", " ").toRawUTF8());
    }

    // Called on the script thread, which ends before this processor's members go.
    scriptHost = startScriptHost (*engine, contentFolder,
                                  [this] (const std::string& description)
                                  {
                                      {
                                          const std::lock_guard<std::mutex> guard (stoppedScriptLock);
                                          stoppedScriptMessage = juce::String::fromUTF8 (description.c_str());
                                      }

                                      ++scriptStops;
                                  });

    // The default script's load bound the slots before any host saw them: nothing to tell yet.
    slotsReportPending = false;
    startTimer (timerPeriodMs);
}

VarnholtAudioProcessor::~VarnholtAudioProcessor()
{
    beingDestroyed = true;
    stopTimer();
    scriptHost.reset();
    UiContextOwner::registerForEngine (engine.get(), nullptr);
    engine->setParameterChangeListener (nullptr);
}

juce::String VarnholtAudioProcessor::getStoppedScriptMessage() const
{
    const std::lock_guard<std::mutex> guard (stoppedScriptLock);
    return stoppedScriptMessage;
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
    // No load replaces the entries meanwhile.
    auto noLoads = engine->holdOffLoads();
    const auto& entries = entryTable.load()->entries;

    // What each parameter held, every element of an array, so that only what the state moves
    // is passed on.
    const auto valuesOf = [] (const ParameterEntry& entry)
    {
        std::vector<double> values;

        if (entry.parameter != nullptr)
        {
            values.push_back (entry.parameter->getNormalizedValue());

            for (int i = 1; i < entry.parameter->getCount(); ++i)
                values.push_back (entry.parameter->getNormalizedValueAt (i));
        }

        return values;
    };

    std::vector<std::vector<double>> before;

    for (const auto& entry : entries)
        before.push_back (valuesOf (*entry));

    const auto refusal = PluginState::load (*engine, data, static_cast<size_t> (std::max (sizeInBytes, 0)));

    if (!refusal.empty())
    {
        std::fprintf (stderr, "Sonivault: plug-in state refused: %s\n", refusal.c_str());
        return;
    }

    // The engine holds the restored values; the host's parameters and the bound controls follow.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& entry = *entries[i];
        const auto restored = valuesOf (entry);

        if (restored == before[i])
            continue;

        if (entry.hostParameter != nullptr && entry.hostParameter->getEngineParameter() == entry.parameter)
            entry.hostParameter->reportEngineValue (static_cast<float> (restored.front()));

        ++entry.changeCount;
    }

    // What a window keeps in the instrument's values but shows or applies by its own script (the
    // drum edition's slice points, its step rows) it takes up again from the restored values.
    noLoads.unlock();
    const std::lock_guard<std::recursive_mutex> guard (uiContextLock);

    if (uiContext != nullptr)
        uiContext->postTriggerCall (stateRestoredTrigger);
}

//==============================================================================
void VarnholtAudioProcessor::publishedParametersRebuilt()
{
    makeParameterEntries();
}

void VarnholtAudioProcessor::publishedParametersRenamed()
{
    // Telling the host takes JUCE's listener locks: off the message thread the timer does it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
    else
        namesReportPending = true;
}

void VarnholtAudioProcessor::makeParameterEntries()
{
    const std::lock_guard<std::mutex> guard (entryTablesLock);
    auto table = std::make_unique<EntryTable>();
    const auto& published = engine->getPublishedParameters();
    table->entries.reserve (published.size());
    table->bySlot.assign (hostSlots.size(), nullptr);
    size_t slotsBound = 0;

    for (const auto& parameter : published)
    {
        auto entry = std::make_unique<ParameterEntry>();
        entry->parameter = parameter.get();
        entry->processor = entriesLinkProcessor ? this : nullptr;

        // Of two parameters with one key the host sees only the one the key finds: the state and
        // the bindings tell parameters apart by their keys.
        if (parameter->automatable && engine->findPublishedParameter (parameter->key) == parameter.get() &&
            slotsBound < hostSlots.size())
        {
            entry->hostParameter = hostSlots[slotsBound];
            table->bySlot[slotsBound++] = entry.get();
        }

        table->byId[parameter->index] = table->entries.size();
        table->byName[parameter->key] = entry.get();
        table->entries.push_back (std::move (entry));
    }

    table->hostReportsPending = std::make_unique<std::atomic<bool>[]> (table->entries.size());

    // The table first, so that a host write to a slot already bound to its new parameter counts
    // the new entry's change.
    entryTable = table.get();
    entryTables.push_back (std::move (table));

    for (size_t slot = 0; slot < hostSlots.size(); ++slot)
    {
        const auto* entry = entryTable.load()->bySlot[slot];
        hostSlots[slot]->bind (entry != nullptr ? entry->parameter : nullptr);
    }

    // Telling the host takes JUCE's listener locks: off the message thread the timer does it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        reportSlotsToHost();
    else
        slotsReportPending = true;
}

void VarnholtAudioProcessor::reportSlotsToHost()
{
    slotsReportPending = false;
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));

    for (auto* slot : hostSlots)
        slot->reportEngineValue (slot->getValue());
}

ParameterEntry* VarnholtAudioProcessor::getParameterEntry (int32_t id)
{
    const auto* table = entryTable.load();
    const auto found = table->byId.find (id);
    return found != table->byId.end() ? table->entries[found->second].get() : nullptr;
}

ParameterEntry* VarnholtAudioProcessor::findParameterEntry (const std::string& name)
{
    const auto* table = entryTable.load();
    const auto found = table->byName.find (name);
    return found != table->byName.end() ? found->second : nullptr;
}

void VarnholtAudioProcessor::setParametersDirty (bool dirty)
{
    if (parametersDirty.exchange (dirty) == dirty)
        return;

    const std::lock_guard<std::recursive_mutex> guard (uiContextLock);

    if (uiContext != nullptr)
        uiContext->postParametersDirty (dirty);
}

namespace
{
/** The slot of an entry of the current build: an entry of an earlier build keeps its slot, which
    now drives another parameter (or none). */
AudioProcessorParameterExposed* currentSlotOf (const ParameterEntry& entry)
{
    auto* slot = entry.hostParameter;
    return slot != nullptr && entry.parameter != nullptr && slot->getEngineParameter() == entry.parameter ? slot
                                                                                                          : nullptr;
}
} // namespace

void VarnholtAudioProcessor::setHostParameterValue (ParameterEntry& entry, float normalisedValue)
{
    if (auto* slot = currentSlotOf (entry))
        slot->setValueNotifyingHost (normalisedValue);
}

void VarnholtAudioProcessor::beginHostGesture (ParameterEntry& entry)
{
    if (auto* slot = currentSlotOf (entry))
        slot->beginChangeGesture();
}

void VarnholtAudioProcessor::endHostGesture (ParameterEntry& entry)
{
    if (auto* slot = currentSlotOf (entry))
        slot->endChangeGesture();
}

void VarnholtAudioProcessor::uiContextChanged (UiContext* context)
{
    // A context that goes waits here until the message thread has finished with it.
    const std::lock_guard<std::recursive_mutex> guard (uiContextLock);
    uiContext = context;
}

UiContext* VarnholtAudioProcessor::getUiContext() const
{
    const std::lock_guard<std::recursive_mutex> guard (uiContextLock);
    return uiContext;
}

void VarnholtAudioProcessor::reportEngineChangeToHost (ParameterEntry& entry)
{
    // A report waits for the timer, and meanwhile the host may have come to the same value (its
    // own write, a restore that told it): a gesture around no change would read as an edit.
    const auto value = (float)entry.parameter->getNormalizedValue();

    if (entry.hostParameter->isHeldByHost (value))
        return;

    entry.hostParameter->beginChangeGesture();
    entry.hostParameter->reportEngineValue (value);
    entry.hostParameter->endChangeGesture();
}

void VarnholtAudioProcessor::parameterChanged (OndrelEngine::OEParameter* parameter)
{
    if (parameter == nullptr || parameter->index < 0)
        return;

    auto* table = entryTable.load();
    const auto found = table->byId.find (parameter->index);

    // A parameter of another build (told of before the entries were made anew) has no entry.
    if (found == table->byId.end() || table->entries[found->second]->parameter != parameter)
        return;

    auto& entry = *table->entries[found->second];

    if (currentSlotOf (entry) != nullptr && parameter->automatable)
    {
        // Telling the host takes JUCE's listener locks: off the message thread the timer does it.
        if (juce::MessageManager::existsAndIsCurrentThread())
            reportEngineChangeToHost (entry);
        else
            table->hostReportsPending[found->second] = true;
    }

    if (parameter->silent)
        return;

    // Off the message thread the context would deliver nothing (the poll does): the audio thread
    // never touches it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const std::lock_guard<std::recursive_mutex> guard (uiContextLock);

        if (uiContext != nullptr)
            uiContext->parameterChanged (parameter->index);
    }

    // Counted after the call, so that the bindings get the change at the next poll.
    ++entry.changeCount;
}

void VarnholtAudioProcessor::timerCallback()
{
    if (beingDestroyed)
        return;

    // What the scripts changed of their controls at run time (names, categories, ranges, hidden
    // parts) reaches the published parameters here, off the audio thread: the host hears of it
    // below, the windows at the poll.
    engine->updatePublishedDeclarations();

    if (slotsReportPending.load())
        reportSlotsToHost();

    if (namesReportPending.exchange (false))
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));

    if (const auto stops = scriptStops.load(); stops != scriptStopsSeen)
    {
        scriptStopsSeen = stops;
        stoppedScriptBroadcaster.sendChangeMessage();
    }

    auto* table = entryTable.load();

    for (size_t i = 0; i < table->entries.size(); ++i)
        if (table->hostReportsPending[i].exchange (false) && currentSlotOf (*table->entries[i]) != nullptr)
            reportEngineChangeToHost (*table->entries[i]);

    {
        const std::lock_guard<std::recursive_mutex> guard (uiContextLock);

        if (uiContext != nullptr)
            uiContext->pollParameterChanges();
    }

    const auto counter = noteStateCounter.load();
    const auto heldChanges = heldNoteChanges.load();

    if (counter == lastNoteStateSeen && heldChanges == lastHeldNoteChangesSeen)
        return;

    lastNoteStateSeen = counter;
    lastHeldNoteChangesSeen = heldChanges;

    // Run under the lock, so that a removal on another thread waits for the run and the removed
    // function is never called afterwards; handles are copied first, as a callback may add or
    // remove callbacks (the lock is recursive) and a removed one is skipped.
    const std::lock_guard<std::recursive_mutex> guard (noteStateLock);
    std::vector<int> handles;

    for (const auto& registered : noteStateCallbacks)
        handles.push_back (registered.first);

    for (const auto handle : handles)
    {
        const auto found = noteStateCallbacks.find (handle);

        if (found == noteStateCallbacks.end())
            continue;

        auto callback = found->second; // a copy: the callback may remove itself
        callback();
    }
}

//==============================================================================
int VarnholtAudioProcessor::addNoteStateCallback (std::function<void()> callback)
{
    const std::lock_guard<std::recursive_mutex> guard (noteStateLock);
    const int handle = nextNoteStateHandle++;
    noteStateCallbacks.emplace (handle, std::move (callback));
    return handle;
}

void VarnholtAudioProcessor::removeNoteStateCallback (int handle)
{
    const std::lock_guard<std::recursive_mutex> guard (noteStateLock);
    noteStateCallbacks.erase (handle);
}

std::optional<uint32_t> VarnholtAudioProcessor::keyColourOf (int note) const
{
    if (note < 0 || note > 127 || !hasKeyState.load())
        return std::nullopt;

    return keyColours[note].load (std::memory_order_relaxed);
}

bool VarnholtAudioProcessor::isKeySelected (int note) const
{
    if (note < 0 || note > 127)
        return false;

    return (selectedKeyBits[note / 64].load() >> (note % 64) & 1u) != 0;
}

void VarnholtAudioProcessor::writeUiNoteSlot (uint32_t word)
{
    if ((word & 0xff) != 0)
        uiNotePress = word;

    uiNoteSlot = word;
}

bool VarnholtAudioProcessor::isNoteHeld (int note) const
{
    if (note < 0 || note > 127)
        return false;

    return (heldNotes[note / 64].load() >> (note % 64) & 1u) != 0;
}

void VarnholtAudioProcessor::setNoteHeld (int note, bool held) noexcept
{
    if (note < 0 || note > 127)
        return;

    const auto bit = uint64_t (1) << (note % 64);
    auto& word = heldNotes[note / 64];
    const auto before = held ? word.fetch_or (bit) : word.fetch_and (~bit);

    if (((before & bit) != 0) != held)
        heldNoteChanges.fetch_add (1);
}

void VarnholtAudioProcessor::followHeldNotes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 3)
            continue;

        const auto status = data[0] & 0xf0;

        if (status == 0x90)
            setNoteHeld (data[1] & 0x7f, data[2] != 0);
        else if (status == 0x80)
            setNoteHeld (data[1] & 0x7f, false);
    }
}

void VarnholtAudioProcessor::publishNoteState (OndrelEngine::OEPub& first) noexcept
{
    auto& lock = first.getRenderLock();

    if (!lock.tryLock())
        return;

    if (auto* instrument = first.getInstrument())
    {
        auto& runtime = instrument->getScriptRuntime();
        const auto& keyboard = runtime.getKeyboardDisplay();
        const auto counter = keyboard.changeCount + runtime.keySelectionChangeCount;

        // Copied only when the display changed: the message thread reads the copies.
        if (!hasKeyState.load() || counter != keyStateCopiedAt)
        {
            for (int key = 0; key < OndrelEngine::KeyboardDisplay::numKeys; ++key)
                keyColours[key].store (keyboard.colours[key], std::memory_order_relaxed);

            uint64_t selected[2] = {};

            for (int key = 0; key < OndrelEngine::KeyboardDisplay::numKeys; ++key)
                if ((runtime.selectedKeys[key / 8] >> (key % 8) & 1) != 0)
                    selected[key / 64] |= uint64_t (1) << (key % 64);

            selectedKeyBits[0] = selected[0];
            selectedKeyBits[1] = selected[1];
            keyStateCopiedAt = counter;
            hasKeyState = true;
        }

        noteStateCounter.store (counter);
    }
    else
    {
        hasKeyState = false;
    }

    lock.unlock();
}

void VarnholtAudioProcessor::sendUiNoteSlot (OndrelEngine::OEPub& first) noexcept
{
    const auto word = uiNoteSlot.load();
    const auto press = uiNotePress.exchange (0);

    const auto noteOn = [this, &first] (uint32_t slot, int velocity)
    {
        const int channel = (int)(slot >> 16) & 0x0f;
        const int note = (int)(slot >> 8) & 0x7f;
        first.sendMidiEvent ((0x90 + channel) & midiByteMask, note, velocity, 0.0f);
        setNoteHeld (note, velocity != 0);
    };

    const auto moveTo = [this, &noteOn] (uint32_t next)
    {
        if ((lastUiNoteWord & 0xff) != 0)
            noteOn (lastUiNoteWord, 0);

        lastUiNoteWord = next;

        if ((next & 0xff) != 0)
            noteOn (next, (int)(next & 0x7f));
    };

    // A press that the slot no longer shows (released, or replaced, before this block) still
    // plays first, so that a quick tap is heard and ended.
    if (press != 0 && press != lastUiNoteWord && press != word)
        moveTo (press);

    if (word != lastUiNoteWord)
        moveTo (word);
}

bool VarnholtAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1 &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VarnholtAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    juce::AudioProcessor::setNonRealtime (isNonRealtime);

    for (auto* instance : engines)
        instance->setOffline (isNonRealtime);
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

    musicalGuide->attach();
}

bool VarnholtAudioProcessor::mayHostOfferMusicalDocument() { return juce::PluginHostType().isStudioOne(); }

void* VarnholtAudioProcessor::queryHostExtension (int32_t, int32_t) { return nullptr; }

void VarnholtAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The engine writes only the channels its voices reach; the rest of the block stays silent.
    buffer.clear();

    // The layout is stereo; a host that hands fewer channels gets silence, and so does a
    // processor without an engine instance.
    if (buffer.getNumChannels() < numOutputChannels || engines.empty())
        return;

    auto& first = *engines.front();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // A transport change starts an engine block of no frames, which writes through the bus.
    HostBlockRenderer::pointBusAt (first, channels, 0);
    readTransport();
    first.updateTransport (transport);
    guideFollower.follow (*musicalGuide, transport.position, transport.playing, first);

    // The UI's note goes first: the engine takes it at the block's start.
    publishNoteState (first);
    sendUiNoteSlot (first);

    followHeldNotes (midi);
    HostBlockRenderer::render (first, channels, buffer.getNumSamples(), midi);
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
