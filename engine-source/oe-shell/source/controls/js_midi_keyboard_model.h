#pragma once

#include <controls/control_model.h>
#include <controls/midi_keyboard_layout.h>

#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

/**
    The model of the on-screen MIDI keyboard (YAML type "midi_keyboard", script class
    "MidiKeyboard"): a piano keyboard over a range of notes that plays the note under the mouse
    through the plug-in's UI note slot and shows the notes the instrument holds and the key
    colours its scripts give.

    It holds the range (lowKey up to but not including highKey), the key measures (the width of
    each note's slot, the spacing between slots, the white and the black key heights, outline
    width, corner radius) and twelve colour texts: fill and outline of black and white keys,
    each normal, under the mouse and while held. "disableNKSColors" hides the instrument's key
    colours. The keyboard has no click or key handling of its own and raises no script events.

    Script: "lowKey", "highKey", "disableNKSColors" on the model and the read-only "keys" object
    with the twelve colours ("blackColor" … "whiteOutlinePressedColor"); the measures are read
    from the "keys" member of the options only. Nothing is range-checked: a low key above the
    high key draws and plays nothing, keys outside the MIDI notes never play.

    Threads: the script thread (accessors, readers) and binding deliveries write the fields;
    the control reads them on the message thread. Numbers are atomics, the colour texts sit under
    a lock of their own. Every change reaches the control through notifyPropertiesChanged, which
    the play edition always posts. The model registers a note-state callback with the plug-in's
    processor (through the UI context) for its life; the callback repaints the control.
*/
class JSMIDIKeyboardModel : public UiModelBase,
                            public HasBounds<JSMIDIKeyboardModel>,
                            public HasBackground<JSMIDIKeyboardModel>
{
public:
    /** The control's link: what the model tells the attached keyboard control. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The model's values changed: the control parses the colours again and repaints. */
        virtual void refreshColours() = 0;

        /** The instrument's note state changed: the control repaints. */
        virtual void noteStateChanged() = 0;
    };

    /** The twelve colours, in the order of their keys and of colourTexts. */
    enum Colour
    {
        black,
        blackHover,
        blackPressed,
        blackOutline,
        blackOutlineHover,
        blackOutlinePressed,
        white,
        whiteHover,
        whitePressed,
        whiteOutline,
        whiteOutlineHover,
        whiteOutlinePressed,
        numColours
    };

    /** Makes a keyboard with the defaults (range 0 to 128, slot width 12, spacing 1, heights 0,
        bounds 0 x 0, grey keys) and registers its note-state callback with the isolate's UI
        context. Script thread. */
    JSMIDIKeyboardModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    /** Removes the note-state callback; once it returns the callback does not run any more. */
    ~JSMIDIKeyboardModel() override;

    //==============================================================================
    /** The script class's own accessors and the template of the "keys" object. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads "low_key", "high_key", "disable_nks_colors", then the colours and measures from the
        "keys" map, or without one from the flat "keys." keys; an absent or unreadable entry keeps
        its value. Then the base, the bounds, the background and the bindings, stopping at the
        first that fails. Script thread. */
    bool readFromYaml (const YAML::Node& node);

    /** The same from a script options object: "lowKey", "highKey", "disableNKSColors", and from
        its "keys" object the colours and "whiteHeight", "blackHeight", "width", "spacing",
        "outlineWidth", "cornerRadius". Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    /** With any of the keyboard's 21 keys bound ("low_key&" … "keys.white_outline_pressed_color&"),
        binds all 21 to readProperties. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    /** Re-reads the 21 properties from the property table (the current values as defaults); a
        white height of 0 then takes the bounds' height, a black height of 0 five eighths of the
        white one. Then tells the control. Any thread that delivers a binding change. */
    void readProperties();

    //==============================================================================
    /** Tells the attached control to parse the colours again and repaint: at once on the message
        thread, posted from any other thread and always in the play edition. */
    void notifyPropertiesChanged();

    juce::Component* createControl() override;

    void setKeyboardListener (Listener* newListener) noexcept { keyboardListener = newListener; }
    Listener* getKeyboardListener() const noexcept { return keyboardListener.load(); }

    //==============================================================================
    /** The keyboard's range and measures as the layout reads them. Any thread. */
    MidiKeyboardLayout::Measures getMeasures() const noexcept;

    int getOutlineWidth() const noexcept { return outlineWidth.load(); }
    bool areKeyColoursDisabled() const noexcept { return disableNKSColors.load(); }

    /** A copy of one colour text. Any thread. */
    std::string getColourText (Colour which) const;

    /** Stores one colour text (no notification). Any thread. */
    void setColourText (Colour which, std::string text);

private:
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getKeyColour (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setKeyColour (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                              const v8::PropertyCallbackInfo<void>& info);

    void readKeysFromYaml (const YAML::Node& keys, const std::string& prefix);
    void readKeysFromJs (v8::Local<v8::Object> keys);
    void applyHeightFallbacks();

    // The colour texts: the script thread and binding deliveries store, the message thread copies.
    mutable std::mutex colourLock;
    std::array<std::string, numColours> colourTexts;

    std::atomic<bool> disableNKSColors{false};
    std::atomic<int> whiteHeight{0};
    std::atomic<int> blackHeight{0};
    std::atomic<float> keyWidth{12.0f};
    std::atomic<int> spacing{1};
    std::atomic<int> outlineWidth{0};
    std::atomic<int> cornerRadius{0};
    std::atomic<int> lowKey{0};
    std::atomic<int> highKey{128};

    /** The processor the note-state callback is registered with, and its handle (0: none). */
    UiContextOwner* noteStateOwner = nullptr;
    int noteStateCallback = 0;
    std::atomic<Listener*> keyboardListener{nullptr};
    v8::Global<v8::Object> keysObject;

    JUCE_DECLARE_NON_COPYABLE (JSMIDIKeyboardModel)
};
