#pragma once

#include "musical_guide.h"

#include <engine/oe_pub.h>
#include <ui/ui_context.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace OndrelEngine
{
class NodeContainer;
}

class AudioProcessorParameterExposed;

//==============================================================================
/**
    The instrument plug-in's processor, one per instance in the host. Both editions use it; the
    plug-in's build chooses the edition, which the engine is set to before the processor makes
    its engine instance.

    It holds one engine instance, which is the active one from the start: the processor listens
    to its parameter changes, prepares it when the host prepares the plug-in, and renders it from
    the host's audio callback (HostBlockRenderer) with the host's transport.

    It also holds the instance's script host, whose default script opens the product's content
    ("<product name>_part1.blob" in the resource folder) into this engine instance and loads its
    first instrument. A content that does not open is described on stderr; the instance then
    plays the default instrument.

    It shows the host a fixed list of numHostParameterSlots host parameters. Each time the
    instrument's published parameters are made (a load of another instrument, a script added,
    removed or recompiled) it makes one parameter entry per published parameter and binds slot i
    to the i-th parameter shown in the host, the slots beyond them to nothing, and tells the host
    that the slots' names and values changed. It owns the UI context of its script (the context's
    owner).

    Threads:
    - the host's set-up thread runs the constructor, prepareToPlay() and the destructor, never
      while the audio thread processes this instance; the constructor and the destructor run on
      the message thread (the timer is started and stopped there);
    - the audio thread runs processBlock() only, which never allocates, waits or does I/O: while
      a load holds the instance's render lock the engine renders silence by itself. What it has
      for the message thread (engine changes for the host, the note state) it publishes as
      atomics, which the 33 ms timer polls.
*/
class VarnholtAudioProcessor : public juce::AudioProcessor,
                               public UiContextOwner,
                               public MusicalGuideHost,
                               private OndrelEngine::OEPub::ParameterChangeListener,
                               private juce::Timer
{
public:
    /** Sets the engine to this plug-in's edition, makes the engine instance and starts its script
        host, then waits (bounded) until the default script has run, so that its load is done
        before the host prepares the instance. */
    VarnholtAudioProcessor();

    /** Stops the timer, the script host and listening to the engine instance, then destroys it. */
    ~VarnholtAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** The instrument's window (VarnholtPluginEditor). */
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The plug-in state (shell/plugin_state.h). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** One stereo output; no inputs. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Prepares the engine instance for the host's rate: tells the instrument's scripts that
        outputs 1 to 16 changed, lays its one stereo bus on the host's buffers, preloads the
        samples, prepares the instrument and releases the render lock a load kept. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /** A host's offline bounce (and its return to real time): the engine renders every block
        whole then, waiting for its streamed samples instead of playing on without them. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** Hands the host's transport to the engine, then renders the block in engine-sized slices
        with each MIDI event at its frame. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    /** The processor's engine instance. */
    OndrelEngine::OEPub& getEngine() noexcept { return *engine; }

    /** The script host's container (null only while the processor is being made). */
    OndrelEngine::NodeContainer* getScriptHost() const noexcept { return scriptHost.get(); }

    //==============================================================================
    /** The UI note slot: note * 256 + velocity in the low 16 bits, the MIDI channel above. The
        pad and the keyboard write it on the message thread; once per block the audio thread ends
        the note of the word it handled last and starts the new word's note (velocity 0: none). */
    std::atomic<uint32_t> uiNoteSlot{0};

    /** Masks the status byte of the UI note slot's events. */
    static constexpr int midiByteMask = 255;

    /** Adds a function that runs on the message thread whenever the first instance's note state
        changed (held notes, selected keys, key colours). Any thread (the models add theirs on the
        script thread). @returns the handle to remove it with */
    int addNoteStateCallback (std::function<void()> callback) override;

    /** Removes a function addNoteStateCallback added; once this returns it no longer runs (a
        run on the message thread meanwhile is waited for). */
    void removeNoteStateCallback (int handle) override;

    /** The UI note slot as the UI context's users read it. */
    uint32_t readUiNoteSlot() const override { return uiNoteSlot.load(); }

    /** Whether the first instance was last given a note-on for the note (from the host or the UI
        note slot) without its note-off. Any thread. */
    bool isNoteHeld (int note) const override;

    /** The first instance's key colours and selected keys as the last block saw them (the
        script's keyboard display, copied when it changed). Any thread. */
    std::optional<uint32_t> keyColourOf (int note) const override;
    bool isKeySelected (int note) const override;

    /** Stores the slot word; a word with a velocity is also kept as the last press, so that a
        press released before the next block still plays (and ends). */
    void writeUiNoteSlot (uint32_t word) override;

    //==============================================================================
    // UiContextOwner
    ParameterEntry* getParameterEntry (int32_t id) override;
    ParameterEntry* findParameterEntry (const std::string& name) override;

    /** Stores the flag; when it changed, posts it to the script's dirty callback. */
    void setParametersDirty (bool dirty) override;
    bool areParametersDirty() const override { return parametersDirty.load(); }

    void setHostParameterValue (ParameterEntry& entry, float normalisedValue) override;
    void beginHostGesture (ParameterEntry& entry) override;
    void endHostGesture (ParameterEntry& entry) override;
    const std::vector<OndrelEngine::OEPub*>& getInstruments() const override { return engines; }
    UiAssets* getUiAssets() override { return uiAssets.get(); }
    void uiContextChanged (UiContext* context) override;

    /** The UI context of the processor's script, or null before the UI wrapper attaches. It
        lives as long as the script host runs. */
    UiContext* getUiContext() const;

    /** What the editor tells the user when the product's content was found in none of the
        folders it is looked for in (the product, the file looked for and each folder); empty
        when the content was found. Fixed once the constructor returns. */
    const juce::String& getMissingContentMessage() const noexcept { return missingContentMessage; }

    /** How long the instrument's scripts may run at a stretch: the script host stops one that
        runs longer (an endless loop of the window script, at its load or in a callback), so that
        it never holds the host, and the instrument plays on. */
    static constexpr auto scriptRunningTimeLimit = std::chrono::seconds (2);

    /** The description of the last script the script host stopped for running too long (what
        the editor shows over the window), or empty. Any thread. */
    juce::String getStoppedScriptMessage() const;

    /** Told on the message thread, by the processor's timer, whenever a script was stopped. */
    juce::ChangeBroadcaster stoppedScriptBroadcaster;

    //==============================================================================
    /** The host's arranger sections and chords, attached when the host prepares the instance;
        each block while the host plays tells the engine the chord and the section at the play
        position. */
    MusicalGuide& getMusicalGuide() noexcept { return *musicalGuide; }

    /** Studio One is the one host with a musical document. */
    bool mayHostOfferMusicalDocument() override;

    /** What the VST3 wrapper answers: null, it has no way to the host's extensions. */
    void* queryHostExtension (int32_t vendorCode, int32_t interfaceCode) override;

    //==============================================================================
    /** How often the message thread delivers parameter and note-state changes. */
    static constexpr int timerPeriodMs = 33;

    /** The host parameters the processor shows, whatever the instrument: a host keeps the list it
        saw when it loaded the plug-in, so each load reuses them. Twice and more what either demo
        instrument shows; an instrument's parameters beyond them are not shown in the host. */
    static constexpr int numHostParameterSlots = 64;

    /** The script trigger posted after a state was restored ("plugin.stateRestored"), for a window
        script that keeps what the instrument does not hold itself in the instrument's values. */
    static constexpr const char* stateRestoredTrigger = "plugin.stateRestored";

private:
    /** A published parameter changed inside the engine (a learned controller, a script), on the
        audio thread or the script host's: the host is told (inside a gesture) when it sees the
        parameter, the bindings at the next poll. Never locks or allocates. */
    void parameterChanged (OndrelEngine::OEParameter* parameter) override;

    /** Message thread: delivers parameter changes to the bindings and runs the note-state
        callbacks when the note state moved. */
    void timerCallback() override;

    /** The published parameters were made anew: new entries, and the host slots bound to them. */
    void publishedParametersRebuilt() override;

    /** A script renamed published parameters: the host is told that its parameters' names
        changed, at once on the message thread, else by the timer. */
    void publishedParametersRenamed() override;

    /** One entry per published parameter, put in place of the entries before; slot i bound to the
        i-th parameter shown in the host (of two with one key, the one the key finds), the other
        slots to nothing. The host is told at once on the message thread, else by the timer. Runs
        on the thread that rebuilt the parameters, which keeps the audio thread away. */
    void makeParameterEntries();

    /** Tells the host that the slots' names and values changed. Message thread. */
    void reportSlotsToHost();

    /** The audio thread's side of the note state: publishes the change counter of the first
        instance's key state (its scripts' keyboard display: key colours, names and selected keys)
        for the timer, which runs the note-state callbacks when it moves. Skipped while a load
        holds the render lock. */
    void publishNoteState (OndrelEngine::OEPub& first) noexcept;

    /** Tells the host of an engine change of an exposed parameter, inside a gesture. Message
        thread. */
    void reportEngineChangeToHost (ParameterEntry& entry);

    /** The UI note slot's change as events at the start of the block. Audio thread. */
    void sendUiNoteSlot (OndrelEngine::OEPub& first) noexcept;

    /** The host's play head as the engine takes it; what the host leaves out stays as it was. */
    void readTransport() noexcept;

    std::unique_ptr<OndrelEngine::OEPub> engine;
    /** The engine instances in order; the first plays. Fixed once the constructor returns. */
    std::vector<OndrelEngine::OEPub*> engines;

    /** Shared with the UI context (and the UI assets' caches live as long as any record). */
    std::shared_ptr<UiAssets> uiAssets;

    /** The entries of one build of the published parameters, and their tables; never changed
        once in place. */
    struct EntryTable
    {
        std::vector<std::unique_ptr<ParameterEntry>> entries;
        /** Id -> position in entries. */
        std::map<int32_t, size_t> byId;
        std::map<std::string, ParameterEntry*> byName;
        /** The entry each host slot drives, null for a slot bound to nothing. */
        std::vector<ParameterEntry*> bySlot;
        /** Engine changes of exposed parameters made off the message thread, by entry position,
            for the timer to tell the host. */
        std::unique_ptr<std::atomic<bool>[]> hostReportsPending;
    };

    /** The table of the current build, read from every thread. */
    std::atomic<EntryTable*> entryTable{nullptr};
    /** Every table made, kept for the processor's life: another thread may still read an earlier
        one, and the UI may hold its entries. Guarded by entryTablesLock. */
    std::vector<std::unique_ptr<EntryTable>> entryTables;
    std::mutex entryTablesLock;

    /** The host slots, in order; the processor owns them as its parameters. */
    std::vector<AudioProcessorParameterExposed*> hostSlots;
    /** Set when slots were bound anew off the message thread, for the timer to tell the host. */
    std::atomic<bool> slotsReportPending{false};
    /** Set when parameters were renamed off the message thread, for the timer to tell the host. */
    std::atomic<bool> namesReportPending{false};

    std::atomic<bool> parametersDirty{false};
    /** Made and dropped on the script thread, used on the message thread: the lock keeps it
        alive while the message thread uses it. Never taken on the audio thread. */
    mutable std::recursive_mutex uiContextLock;
    UiContext* uiContext = nullptr;
    std::atomic<bool> beingDestroyed{false};
    juce::String missingContentMessage;

    /** Written on the script thread when the script host stops a script, read by the editor. */
    mutable std::mutex stoppedScriptLock;
    juce::String stoppedScriptMessage;
    std::atomic<uint32_t> scriptStops{0};
    uint32_t scriptStopsSeen = 0; // message thread

    /** Written by the audio thread, read by the timer. */
    std::atomic<uint32_t> noteStateCounter{0};
    /** Message thread only. */
    uint32_t lastNoteStateSeen = 0;

    /** Guards the note-state callbacks: the script thread adds and removes, the timer calls
        them while holding it, so a removal waits for a run (recursive: a callback may add or
        remove callbacks). */
    std::recursive_mutex noteStateLock;
    std::map<int, std::function<void()>> noteStateCallbacks;
    int nextNoteStateHandle = 1;

    // After the engine: it loads into the engine, so it stops first.
    std::unique_ptr<OndrelEngine::NodeContainer> scriptHost;

    std::unique_ptr<MusicalGuide> musicalGuide;

    // Audio thread only.
    MusicalGuideFollower guideFollower;
    OndrelEngine::TransportInfo transport;
    uint32_t lastUiNoteWord = 0;

    /** The notes the first instance holds, one bit per note in two words; the audio thread
        writes them, counting each change in heldNoteChanges for the timer. */
    std::atomic<uint64_t> heldNotes[2] = {};
    /** The last press written to the UI note slot that the audio thread has not taken yet. */
    std::atomic<uint32_t> uiNotePress{0};

    /** The key state the last block copied from the first instance's keyboard display. */
    std::atomic<uint32_t> keyColours[128] = {};
    std::atomic<uint64_t> selectedKeyBits[2] = {};
    std::atomic<bool> hasKeyState{false};
    uint32_t keyStateCopiedAt = 0;

    std::atomic<uint32_t> heldNoteChanges{0};
    uint32_t lastHeldNoteChangesSeen = 0;

    /** Marks the note held or released. Audio thread. */
    void setNoteHeld (int note, bool held) noexcept;

    /** Follows the note-ons and note-offs of the block's events. Audio thread. */
    void followHeldNotes (const juce::MidiBuffer& midi) noexcept;

    // The in-process tests make the entries again after changing what their own instruments
    // declare.
    friend struct VarnholtAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnholtAudioProcessor)
};
