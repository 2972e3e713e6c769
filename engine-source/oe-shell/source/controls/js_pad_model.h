#pragma once

#include <controls/js_trigger_model.h>

#include <atomic>

//==============================================================================
/**
    A trigger that plays a note ("pad" in the description, `Pad` for scripts, whose class extends
    `Trigger`): a press writes its note and velocity into the UI note slot that pads and the
    on-screen keyboard share, a release writes the note with velocity 0, and the pad is drawn
    pressed ("lit") while the engine holds its note or its pad state is set.

    `midiNote` (63) and `velocity` (60) are stored only: the next press plays them. The slot
    word has 8 bits for each: a note outside 0 to 127 plays nothing (and never lights), a
    velocity is limited to 0 to 127, and 0 plays nothing.

    The model registers a note-state callback with its UI context (removed as the model goes)
    that re-tests the lit state on the message thread whenever the engine's notes change.
*/
class JSPadModel : public JSTriggerModel
{
public:
    using InheritedControl = JSTriggerModel;

    /** The control's side: the lit state was computed again (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void padStateChanged (bool lit) = 0;
    };

    JSPadModel (v8::Local<v8::Object> description, v8::Isolate* isolate);
    ~JSPadModel() override;

    //==============================================================================
    /** `midiNote`, `velocity` and `padState`. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** "midi_note", "velocity" (integer scalars), "pad_state", then the trigger's reading, then
        the pad's bindings when that succeeded. */
    bool readFromYaml (const YAML::Node& node);

    /** The options' own `midiNote`, `velocity`, `padState`, then the trigger's, then the pad's
        bindings. */
    void readFromJs (v8::Local<v8::Object> options);

    /** "midi_note&" or "velocity&" re-read both (no notification: they count from the next
        press); "pad_state&" re-reads the state and lights the pad anew. @returns true */
    bool registerPadBindings (const BoundKeys& boundKeys);

    //==============================================================================
    int getMidiNote() const noexcept { return midiNote.load(); }
    int getVelocity() const noexcept { return velocity.load(); }
    bool getPadState() const noexcept { return padState.load(); }

    /** Whether the pad shows pressed: its note is held by the engine, or its pad state is set.
        Any thread. */
    bool isLit() const;

    /** The word a press writes into the UI note slot, or none (-1) for a note outside 0 to 127. */
    int pressWord() const noexcept;

    /** The word a release writes, or -1 for a note outside 0 to 127. */
    int releaseWord() const noexcept;

    /** Computes the lit state and brings it to the control (at once on the message thread,
        posted otherwise; every call is delivered). */
    void refreshPadState();

    Listener* getPadListener() const noexcept { return padListener.load(); }
    void setPadListener (Listener* newListener) noexcept { padListener = newListener; }

    juce::Component* createControl() override;

private:
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    std::atomic<int> velocity{60};
    std::atomic<int> midiNote{63};
    std::atomic<bool> padState{false};
    std::atomic<Listener*> padListener{nullptr};

    /** The UI context's handle of the note-state callback (0: none). */
    int noteStateHandle = 0;

    JUCE_DECLARE_NON_COPYABLE (JSPadModel)
};
