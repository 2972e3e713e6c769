#pragma once

#include <controls/control_model.h>
#include <controls/knob_geometry.h>

#include <ui/can_midi_learn.h>
#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <string>

//==============================================================================
/** What a knob shows and how it turns, as the description, the script or a binding left it. */
struct KnobSettings
{
    bool inverted = false;           // the value runs from the maximum to the minimum
    bool vertical = true;            // the slider's direction, and the thumb's axis
    bool scrollWheelEnabled = true;
    double value = 0.0;
    double min = 0.0;
    double max = 100.0;
    double stepSize = 0.0;           // 0: continuous
    std::string filmstripPath;
    KnobGeometry::Filmstrip filmstrip; // direction text and flag, count, frame size
    float minRotation = -120.0f;     // degrees of the rotated image at the minimum
    float maxRotation = 120.0f;      // and at the maximum
    std::string image;               // the image turned with the value
    std::string thumbImage;          // the thumb moved along the slider bounds
    juce::Rectangle<int> sliderBounds;
};

//==============================================================================
/**
    The model of a knob, or of a slider: one number in a range, which the user turns or drags and
    which may be bound to an instrument parameter, so that the knob changes the parameter (inside
    the host's change gesture) and the host's automation moves the knob. Script class "Knob"
    (OndrelEngine.UI.Knob), YAML types "knob" and "slider"; a model whose type text is exactly
    "slider" is a linear slider for its whole life, any other a rotary knob.

    It is drawn from a filmstrip of frames, an image rotated between two angles, a thumb image
    moved along a track, or the toolkit's own slider look (JSKnobControl). A knob starts 0 x 0 in
    size: it then takes its size from a filmstrip frame.

    The value reaches three places by three roads:
    - the user turns the knob: setValue (value, true) stores it, writes the bound value and
      posts the script's "value" callback;
    - the bound value changes (host automation, the engine, a script binding): setValue (value,
      false) stores it and posts "value", without writing back, and the control follows;
    - the script assigns "value": stored and shown, neither written nor reported.

    Threads: the script thread makes the model, reads the description and runs the accessors;
    binding callbacks run on whatever thread delivers a change; the control reads the settings
    and calls setValue on the message thread. The settings sit behind one lock and every reader
    takes a copy. The three notifications to the control (value, settings, images) are coalesced:
    off the message thread each kind posts one call until that call ran, and the call reads the
    settings as they are then (the play edition posts every notification).
*/
class JSKnobModel : public UiModelBase,
                    public HasBounds<JSKnobModel>,
                    public HasBackground<JSKnobModel>,
                    public Clickable<JSKnobModel>,
                    public CanMIDILearn<JSKnobModel>
{
public:
    /** The control's side: told on the message thread what changed; it reads the settings then. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value changed: show it without reporting a change back. */
        virtual void knobValueChanged() = 0;

        /** The range, step, inversion, direction, scroll wheel, rotation or slider bounds changed. */
        virtual void knobSettingsChanged() = 0;

        /** A picture, the filmstrip or the thumb changed: load them again. */
        virtual void knobImagesChanged() = 0;
    };

    /** Which notification. */
    enum class Change
    {
        value,
        settings,
        images
    };

    /** Makes a knob from a "Knob" constructor's description: its "type" and "id" only, with every
        default (0 in 0 to 100, step 0, vertical, -120 to 120 degrees, filmstrip count and frame
        size -1, bounds 0 x 0). Script thread. */
    JSKnobModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** The knob's own accessors and the templates of its "filmstrip" and "sliderBounds"
        objects (ControlPattern::ControlClass runs it for each script environment). */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Forgets the sub-object templates initOwnTemplate kept for the isolate. */
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Registers the YAML types "knob" and "slider" and the script class "Knob" (with
        OndrelEngine.UI.Knob); builtin_controls.cpp calls it once. */
    static void registerClass();

    //==============================================================================
    /** Reads the knob's keys, then the common and mixin properties and the bindings; a direction
        that is neither "vertical" nor "horizontal" (or a filmstrip direction other than those or
        empty) raises its error and ends the reading there. @returns false when it stopped */
    bool readFromYaml (const YAML::Node& node);

    /** The same from a script description's own properties. A bad direction or filmstrip
        direction raises its error and ends the reading there. Script thread. */
    void readFromJs (v8::Local<v8::Object> description);

    /** Registers the binding groups the description opened (range, filmstrip, image, thumb,
        value); each is read once at once. @returns true */
    bool readBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** Re-reads a group from the property table, the current values as defaults, then notifies:
        the binding callbacks. */
    void refreshRange();
    void refreshFilmstrip();
    void refreshImage();
    void refreshThumb();
    void refreshValue();

    /** The bound parameter's script changed its range: the knob takes it (refreshRange). */
    void shownParameterReshaped() override { refreshRange(); }

    //==============================================================================
    /** The one road by which a change of the value reaches the bound value and the script:
        nothing for the value held or a not-a-number; else stores it, writes it through the bound
        "value" when writeBack is set, and posts the script's "value" callback. The control is
        not told. Any thread; never call it holding a lock a binding callback takes. */
    void setValue (double newValue, bool writeBack);

    /** A copy of the settings. Any thread. */
    KnobSettings getSettings() const;

    /** Whether the model was made as a slider. */
    bool isSlider() const noexcept { return slider; }

    /** The bound "value" entry, or null: what the control's gestures and MIDI learn act on. */
    UiProperty* getValueProperty() const noexcept { return valueProperty.load(); }

    /** Stores the frames the control derived from the filmstrip's image (count, frame size,
        direction) and, for a slider, the track it derived from the thumb. Message thread. */
    void storeDerivedFilmstrip (const KnobGeometry::Filmstrip& derived);
    void storeSliderBounds (juce::Rectangle<int> bounds);

    //==============================================================================
    /** Tells the control: on the message thread at once (when one is attached), elsewhere
        through one posted call per kind until that call ran. Any thread. */
    void notify (Change change);

    void setKnobListener (Listener* newListener) noexcept { knobListener = newListener; }
    Listener* getKnobListener() const noexcept { return knobListener.load(); }

    juce::Component* createControl() override;

    //==============================================================================
    static constexpr const char* directionError = "Error: Direction must either be 'vertical' or 'horizontal'";
    static constexpr const char* filmstripDirectionError =
        "Error: FilmStrip direction must either be 'vertical' or 'horizontal'";

private:
    template <typename Change> void update (Change&& change)
    {
        const std::lock_guard<std::mutex> guard (settingsLock);
        change (settings);
    }

    ControlPattern::CoalescedNotification& notificationOf (Change change) noexcept;

    /** Reads the filmstrip object's members of a script description; false after an error. */
    bool readFilmstripFromJs (v8::Local<v8::Value> value);

    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getFilmstripProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setFilmstripProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info);
    static void getSliderBoundsProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setSliderBoundsProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                         const v8::PropertyCallbackInfo<void>& info);

    const bool slider;

    /** Guards settings: the script thread and binding deliveries write them, the control reads
        and writes them on the message thread. */
    mutable std::mutex settingsLock;
    KnobSettings settings;

    std::atomic<UiProperty*> valueProperty{nullptr};
    std::atomic<Listener*> knobListener{nullptr};
    ControlPattern::CoalescedNotification valueNotification, settingsNotification, imagesNotification;
    /** Set while setValue writes through the bound value (message thread), whose binding calls
        refreshValue back at once. */
    std::atomic<bool> writingBack{false};

    /** The objects the script reaches as "filmstrip" and "sliderBounds"; script thread only.
        They hold the model weakly (UiModelBase::fromJsInstance): kept after the model went, they
        read undefined and ignore writes. */
    v8::Global<v8::Object> filmstripObject;
    v8::Global<v8::Object> sliderBoundsObject;

    JUCE_DECLARE_NON_COPYABLE (JSKnobModel)
};
