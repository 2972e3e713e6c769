#pragma once

#include <controls/control_model.h>

#include <ui/can_midi_learn.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/ui_model_base.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

/**
    The model of the toggle, the two-state switch of the instrument's window (YAML type "toggle",
    script class "toggle", made by OndrelEngine.UI.Toggle). It holds the on state, the radio group
    the toggle may belong to, and what the component draws: a filmstrip of two frames, seven state
    pictures, or colours with a tick box and a label.

    The value and the group's selection can be bound ("value&", "radio_index&", "radio_value&"):
    a bound toggle follows its source, and a click (setValue with write-through) writes through
    the binding and posts the script's "value" and "radio_value" callbacks. In a radio group every
    toggle binds the same radio value; the one whose index it is shows on, and the selected one
    cannot be switched off. Binding "radio_index&" or "radio_value&" puts the toggle in radio
    mode.

    A script's assignment changes the model and the component's display only: it writes no
    binding and posts no callback. The script's `filmstrip` object reaches the filmstrip's
    fields; a direction other than "vertical" or "horizontal" is refused with an error.

    Threads: the script thread reads and writes through the accessors and readers, the message
    thread through the component (setValue), the binding registry's thread through the binding
    callbacks. Numbers and flags are atomics; the texts sit behind one lock and are read as
    copies. The three notifications (text, value, appearance) reach the component at once on the
    message thread and are coalesced from other threads, one posted call per kind at a time.
*/
class JSToggleModel : public UiModelBase,
                      public HasBounds<JSToggleModel>,
                      public HasBackground<JSToggleModel>,
                      public HasMargin<JSToggleModel>,
                      public HasFont<JSToggleModel>,
                      public Clickable<JSToggleModel>,
                      public CanMIDILearn<JSToggleModel>
{
public:
    /** The texts of a toggle: the label, eight colours and seven picture names, in the order of
        the script's options, and the filmstrip's picture. */
    enum class Text
    {
        text,
        onColor,
        offColor,
        onColorHover,
        offColorHover,
        textColorOn,
        textColorOff,
        textColorOnHover,
        textColorOffHover,
        onImage,
        onImagePressed,
        onImageHovered,
        offImage,
        offImagePressed,
        offImageHovered,
        disabledImage,
        filmstripPath
    };

    static constexpr int numTexts = 17;

    /** The component's side: told on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The label text changed. */
        virtual void textChanged() = 0;

        /** The on state changed (or was set again). */
        virtual void valueChanged() = 0;

        /** A colour, picture, the filmstrip or a drawing flag changed. */
        virtual void appearanceChanged() = 0;
    };

    JSToggleModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse);
    ~JSToggleModel() override;

    //==============================================================================
    /** The toggle's own accessors; the script's filmstrip object template. Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Own keys (texts from scalars only, then "radio_index", "radio_value", "draw_tick",
        "fit_to_text", "value", "action", the "filmstrip" map or its dotted keys), then the
        property table, the base and the mixins, and last the bindings; the first step that fails
        ends the reading. Absent or unconvertible values keep what is there. */
    bool readFromYaml (const YAML::Node& node);

    /** The options' own properties by their script names, then every common and mixin step and
        the bindings. Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Registers the callbacks of the bound value, radio pair, text and appearance (each group
        only when one of its keys is bound); each runs once at once. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** A change of the on state from the component or a bound source. In radio mode switching on
        a toggle that is not the selected one selects it (radio value := radio index, written
        through the radio binding when writeBinding is set, "radio_value" posted), and switching
        off the selected one changes and posts nothing. Otherwise the value is stored, written
        through the value binding when writeBinding is set, and "value" is posted, also when it
        did not change. Does not tell the component. Any thread. */
    void setValue (bool newValue, bool writeBinding);

    void notifyTextChanged();
    void notifyValueChanged();
    void notifyAppearanceChanged();

    juce::Component* createControl() override;

    //==============================================================================
    std::string getText (Text which) const;
    bool getValue() const noexcept { return value.load(); }
    int getRadioIndex() const noexcept { return radioIndex.load(); }
    int getRadioValue() const noexcept { return radioValue.load(); }
    bool isInRadioMode() const noexcept { return radioMode.load(); }
    bool shouldDrawTick() const noexcept { return drawTick.load(); }
    bool shouldFitToText() const noexcept { return fitToText.load(); }
    bool isFilmstripVertical() const noexcept { return filmstripVertical.load(); }
    bool isFilmstripInverted() const noexcept { return filmstripInverted.load(); }
    int getFilmstripWidth() const noexcept { return filmstripWidth.load(); }
    int getFilmstripHeight() const noexcept { return filmstripHeight.load(); }

    Listener* getToggleListener() const noexcept { return listener.load(); }
    void setToggleListener (Listener* newListener) noexcept { listener = newListener; }
    void clearToggleListener() noexcept { listener = nullptr; }

    /** The text of the refused filmstrip direction (with the model's suffix when thrown). */
    static constexpr const char* directionErrorText =
        "Error: Direction must either be 'vertical' or 'horizontal'";

private:
    void setText (Text which, std::string newText);
    void readOwnYaml (const YAML::Node& node);
    void readFilmstripYaml (const YAML::Node& node);
    void readAppearance();

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> newValue,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getFilmstripObject (v8::Local<v8::Name> name,
                                    const v8::PropertyCallbackInfo<v8::Value>& info);
    static void getFilmstripProperty (v8::Local<v8::Name> name,
                                      const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setFilmstripProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> newValue,
                                      const v8::PropertyCallbackInfo<void>& info);

    mutable std::mutex textLock;
    std::array<std::string, numTexts> texts;

    std::atomic<int> filmstripWidth{-1}, filmstripHeight{-1};
    std::atomic<bool> filmstripVertical{true}, filmstripInverted{false};
    std::atomic<int> radioIndex{-1}, radioValue{-1};
    std::atomic<bool> radioMode{false};
    std::atomic<bool> drawTick{true}, fitToText{false};
    std::atomic<bool> value{false};

    /** The bound records of "value" and "radio_value" in the property table (set on the script
        thread while the model is read; the table never changes shape afterwards). */
    std::atomic<UiProperty*> valueBinding{nullptr}, radioBinding{nullptr};

    /** The thread on which setValue writes through the value binding, while it does: a parameter
        tells the toggle's own binding callback at once, on that thread. A change that another
        thread delivers meanwhile is a change of the source and is taken. */
    std::atomic<std::thread::id> writingValue{};

    std::atomic<Listener*> listener{nullptr};
    ControlPattern::CoalescedNotification valuePending, appearancePending, textPending;

    /** The script's filmstrip object; script thread only. */
    v8::Global<v8::Object> filmstripObject;

    static inline ObjectTemplateTable filmstripTemplates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSToggleModel)
};
