#pragma once

#include <ui/ui_property.h>
#include <ui/varnholt_model_control.h>

#include <scripting/script_host.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OndrelEngine
{
class OEPub;
struct OEParameter;
} // namespace OndrelEngine

class AudioProcessorParameterExposed;
class UiAssets;
class UiContextOwner;

//==============================================================================
/**
    One record per instrument parameter, kept by the processor in a table by id and one by name
    for as long as the processor lives.

    Whoever changes the parameter increments changeCount; the UI context compares it with
    lastSeenChangeCount and copies it over, so that each change reaches the bindings once. Both
    counts are touched by the engine's threads and the message thread, hence atomic.
*/
struct ParameterEntry
{
    OndrelEngine::OEParameter* parameter = nullptr;

    /** The processor that owns the entry; null where entries carry no processor link, and then
        resetting leaves the dirty flag alone and gestures do nothing. */
    UiContextOwner* processor = nullptr;

    std::atomic<int32_t> changeCount{0};
    std::atomic<int32_t> lastSeenChangeCount{0};

    /** The host's view of the parameter (the shell defines it), or null for a parameter the host
        does not see. Only the owner uses it. */
    AudioProcessorParameterExposed* hostParameter = nullptr;
};

//==============================================================================
/** One value of a UI context's parameter bindings: the bound property's name and the callback
    that is told the names of changed properties. */
struct ParameterBinding
{
    using ChangeCallback = std::function<void (std::vector<std::string>)>;

    std::string propertyName;
    ChangeCallback callback;
};

//==============================================================================
/**
    What the UI context needs of the plug-in processor that owns it (the shell's
    VarnholtAudioProcessor implements it; the UI layer sits below the shell and reaches the
    processor only through this).
*/
class UiContextOwner
{
public:
    virtual ~UiContextOwner() = default;

    /** The entry of the parameter with this id, or null. */
    virtual ParameterEntry* getParameterEntry (int32_t id) = 0;

    /** The entry of the parameter with exactly this lower-case name (its key), or null. */
    virtual ParameterEntry* findParameterEntry (const std::string& name) = 0;

    /** Stores the parameters-dirty flag; a change is posted to the script's dirty callback. */
    virtual void setParametersDirty (bool dirty) = 0;
    virtual bool areParametersDirty() const = 0;

    /** Sets an exposed parameter through its host parameter (the host is told), normalised. */
    virtual void setHostParameterValue (ParameterEntry& entry, float normalisedValue) = 0;

    /** The host's change gesture around an edit of an exposed parameter. */
    virtual void beginHostGesture (ParameterEntry& entry) = 0;
    virtual void endHostGesture (ParameterEntry& entry) = 0;

    /** The processor's engine instances in order; the first is the one that plays. */
    virtual const std::vector<OndrelEngine::OEPub*>& getInstruments() const = 0;

    /** The processor's UI assets record, or null while it has none. */
    virtual UiAssets* getUiAssets() = 0;

    /** The UI context of the processor's script was made (or, with null, is going). */
    virtual void uiContextChanged (UiContext* context) = 0;

    //==============================================================================
    // The note state that pads and on-screen keyboards play and show. An owner without an
    // engine keeps the defaults: nothing is played, no note is held, no callback is kept.

    /** Stores the UI note slot: note * 256 + velocity (velocity 0 ends the note it held); the
        audio thread plays the change at its next block. Message thread. */
    virtual void writeUiNoteSlot (uint32_t /*word*/) {}

    /** The word the UI note slot holds. */
    virtual uint32_t readUiNoteSlot() const { return 0; }

    /** Adds a function that runs on the message thread whenever the engine's note state changed
        (held notes, key colours). Any thread. @returns the handle to remove it with (0: none) */
    virtual int addNoteStateCallback (std::function<void()> /*callback*/) { return 0; }

    /** Removes a function addNoteStateCallback added; once this returns it does not run any
        more (a run on the message thread meanwhile is waited for). Any thread. */
    virtual void removeNoteStateCallback (int /*handle*/) {}

    /** Whether the engine holds the note (0 to 127; any other number is never held). */
    virtual bool isNoteHeld (int /*note*/) const { return false; }

    /** The engine's key colour word of the note (the script's keyboard display; the low five
        bits are the colour index), or none without an instrument or outside 0 to 127. */
    virtual std::optional<uint32_t> keyColourOf (int /*note*/) const { return std::nullopt; }

    /** Whether the engine's script selected the key (0 to 127; any other number never is). */
    virtual bool isKeySelected (int /*note*/) const { return false; }

    //==============================================================================
    /** Makes owner the owner of the UI context that the script environment of engine makes
        (the environment's target engine); null forgets it. Any thread. */
    static void registerForEngine (const OndrelEngine::OEPub* engine, UiContextOwner* owner);

    /** The owner registered for the engine, or null. */
    static UiContextOwner* forEngine (const OndrelEngine::OEPub* engine);
};

//==============================================================================
/**
    The per-isolate record that links the script user interface to the instrument: the owner
    (the plug-in's processor), the script host record, the owner's UI assets, and the bindings of
    control properties to instrument parameters and script bindings.

    It exists from the moment the UI wrapper attaches to a script environment until that
    environment goes (UiContext::create, UiContext::destroy, on the script thread).

    Threads: bindings are added and removed on the script thread and called on the message
    thread (the poll, the UI's own edits); a lock guards the binding tables. parameterChanged off
    the message thread returns at once, so the engine's threads never take that lock, and the
    change counts are atomics. A message-thread user that keeps a context across calls must know
    that its environment still runs (the owner is told before a context goes).
*/
class UiContext
{
public:
    using ChangeCallback = ParameterBinding::ChangeCallback;

    ~UiContext();

    //==============================================================================
    /** Makes the isolate's context (replacing one it had) and tells the owner. Script thread. */
    static UiContext& create (v8::Isolate* isolate, UiContextOwner* owner, OndrelEngine::ScriptHostContext* host);

    /** Tells the owner and deletes the isolate's context; nothing for an isolate without one. */
    static void destroy (v8::Isolate* isolate);

    /** The isolate's context, or null for an isolate that has none. Never adds an entry. Any
        thread; the context lives until its environment goes. */
    static UiContext* forIsolate (v8::Isolate* isolate);

    //==============================================================================
    UiContextOwner* getOwner() const noexcept { return owner; }
    OndrelEngine::ScriptHostContext* getHost() const noexcept { return host; }
    v8::Isolate* getIsolate() const noexcept { return isolate; }

    /** The owner's UI assets, which every model hands to its control; null without an owner. */
    UiAssets* getAssets() const;

    /** The owner's engine instances (an empty list without owner). */
    const std::vector<OndrelEngine::OEPub*>& instruments() const;

    /** The entry of the parameter with exactly this lower-case name, or null. */
    ParameterEntry* findParameter (const std::string& name) const;

    //==============================================================================
    // The owner's note state (UiContextOwner); without an owner nothing is played or held.

    void writeUiNoteSlot (uint32_t word) const;
    uint32_t readUiNoteSlot() const;
    int addNoteStateCallback (std::function<void()> callback) const;
    void removeNoteStateCallback (int handle) const;
    bool isNoteHeld (int note) const;
    std::optional<uint32_t> keyColourOf (int note) const;
    bool isKeySelected (int note) const;

    //==============================================================================
    /** Registers the callback for every property of the table named in names ("!" at the end
        marks a required one) and calls it once with the names found. False, without the call,
        when a required name is missing or a script binding cannot be resolved. Script thread. */
    static bool bindProperties (UiContext& context, UiPropertyTable& properties, std::vector<std::string> names,
                                ChangeCallback callback);

    /** The same for a model's property table (VarnholtModelControl::getProperties). */
    static bool bindProperties (UiContext& context, VarnholtModelControl& model, std::vector<std::string> names,
                                ChangeCallback callback);

    /** Registers callback for the table to hear of the parameter's shape: it runs once at once
        (with true), and, with false, from the poll on the message thread whenever the parameter's
        script changed its range, default or hidden parts since (OEParameter::getShapeVersion).
        unbindModel removes it with the table's other registrations. Script thread. */
    void bindParameterShape (UiPropertyTable& properties, int32_t id,
                             std::function<void (bool atBinding)> callback);

    /** Removes every registration bindProperties and bindParameterShape made for the table. When
        it returns, no callback of the table runs any more and none will: a callback that runs on
        another thread meanwhile is waited for (callbacks run under the binding lock). */
    void unbindModel (UiPropertyTable& properties);
    void unbindModel (VarnholtModelControl& model);

    /** Posts a call of the script's trigger function name with the text or number as its one
        argument; nothing for an empty name. Any thread but the audio thread. */
    void postTriggerCall (const std::string& name, const std::string& text);

    /** The same with one script array of the texts as the argument. */
    void postTriggerCall (const std::string& name, std::vector<std::string> list);

    /** The same without any argument (not even an undefined one). */
    void postTriggerCall (const std::string& name);
    void postBindingValue (const std::string& name, double value);
    void postBindingText (const std::string& name, const std::string& text);

    /** The value the script host caches for objectName.propertyName. */
    OndrelEngine::ScriptValue scriptBindingValue (const std::string& objectName, const std::string& propertyName) const;

    //==============================================================================
    // Parameter access by id; ids without entry give defaults and change nothing.

    ParameterEntry* parameterEntry (int32_t id) const;
    bool isParameterExposed (int32_t id) const;
    bool isParameterInverted (int32_t id) const;

    /** The parts of its control that the parameter's script hid ("HIDE_PART_" bits, 255 the
        whole control); 0 for an id without entry. */
    int parameterHiddenParts (int32_t id) const;

    /** The step interval of a stepped "reserved" parameter, or -1 for none. */
    int32_t parameterInterval (int32_t id) const;

    std::pair<double, double> parameterRange (int32_t id) const;
    std::string parameterLabel (int32_t id) const;
    std::vector<std::string> parameterValueNames (int32_t id) const;
    std::string parameterValueText (int32_t id) const;

    /** The parameter's text (index 3), its values (index 4) or its value (index 0), in its
        range; the number 0.0 for an id without entry. */
    UiPropertyValue parameterValue (int32_t id) const;

    /** Sets the parameter to its default, marks the parameters dirty and posts the value to the
        script; the bindings follow at the next poll. */
    void resetParameterToDefault (int32_t id);

    void beginParameterGesture (int32_t id);
    void endParameterGesture (int32_t id);

    /** Sets the parameter to a value in its plain units: through the host parameter when the
        host sees it, else directly (dirty flag and change count follow); then parameterChanged. */
    void setParameterValue (int32_t id, double value);
    void setParameterValue (int32_t id, int value);
    void setParameterValue (int32_t id, bool value);

    /** Hands a list to the parameter, in its plain units, as a list reads back from it
        (parameterValue): a parameter with one value takes the list's last entry (the newest of a
        list that grows at its end, as a tag browser's picks do), and an empty list leaves it as it
        is; a parameter with several values takes entry i as value i, the values past the list's
        end -1 (an index that names nothing), and entries past its last value are dropped. A list
        sets the values directly, not through the host, which sees the first value only; the
        change is counted and delivered (parameterChanged) as a single value's write is. Message
        thread, as the controls' edits are. */
    void setParameterValues (int32_t id, const std::vector<double>& values);

    /** Delivers the parameter's change that has not been seen: posts its value to the script and
        calls its bindings. Off the message thread it delivers nothing and leaves the change to
        the poll. */
    void parameterChanged (int32_t id);

    /** Delivers every bound parameter's unseen change. Message thread. */
    void pollParameterChanges();

    //==============================================================================
    /** Adds the parameters-dirty functions to the engine object: "setParametersDirtyCallback"
        (a function called with the new flag whenever it changes), "setParametersDirty" (flag) and
        "areParametersDirty" (). Script thread, as the UI wrapper sets the engine object up. */
    void installScriptFunctions (v8::Local<v8::Context> context, v8::Local<v8::Object> engineObject);

    /** Posts a call of the script's parameters-dirty callback with the flag; on the script thread
        nothing happens when none is registered. Any thread but the audio thread. */
    void postParametersDirty (bool dirty);

private:
    UiContext (v8::Isolate* isolate, UiContextOwner* owner, OndrelEngine::ScriptHostContext* host);

    /** Steps 1 to 3 of delivering one parameter's change: true, with the value posted to the
        script, when the entry had a change not seen before. */
    bool takeChange (ParameterEntry& entry);

    v8::Isolate* const isolate;
    UiContextOwner* const owner;
    OndrelEngine::ScriptHostContext* const host;

    /** Guards the binding tables (script thread writes, message thread walks). Recursive: a
        callback may bind or unbind. */
    mutable std::recursive_mutex bindingLock;
    std::multimap<int32_t, ParameterBinding> parameterBindings;
    /** What bindParameterShape registered: the callback and the shape version it last heard. */
    struct ShapeBinding
    {
        std::function<void (bool)> callback;
        uint32_t versionSeen = 0;
    };

    std::multimap<int32_t, ShapeBinding> shapeBindings;
    std::multimap<const UiPropertyTable*, std::multimap<int32_t, ShapeBinding>::iterator>
        shapeBindingsByModel;

    /** What bindProperties registered per property table, for unbindModel. */
    std::multimap<const UiPropertyTable*, std::multimap<int32_t, ParameterBinding>::iterator> parameterBindingsByModel;
    std::multimap<const UiPropertyTable*, OndrelEngine::JavascriptEnvironment::BindingListenerPosition> scriptBindingsByModel;

    /** Script thread only. */
    v8::Global<v8::Function> parametersDirtyCallback;
    v8::Global<v8::Context> scriptContext;

    UiContext (const UiContext&) = delete;
    UiContext& operator= (const UiContext&) = delete;
};
