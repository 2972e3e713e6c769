#pragma once

#include <controls/control_model.h>

#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/ui_model_base.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

//==============================================================================
/** One stage of an amplitude envelope as its handle shows it. */
struct AmpEnvStage
{
    int index = 0;              // 0 attack, 1 hold, 2 decay, 3 sustain, 4 release
    bool visible = true;
    int size = 10;              // side of the square handle, pixels
    double cornerRadius = 10.0;
    /** Vertical placement: for attack, hold and release the handle's place from the top (0 top,
        1 bottom); for decay and sustain the sustain level (1 top, 0 bottom). */
    double level = 1.0;
    double position = 0.0;      // horizontal placement (0 to 1) the control starts from
    double value = 0.0;         // the stage's proportion, 0 to 1: a bound value's place in min..max
    double max = 1.0;
    double min = 0.0;
    std::string color = "black";
    std::string imagePath;      // kept for scripts, not drawn
    std::string text;
    std::string textColor = "green";
    std::string valueKey;       // "attack.value" …: the bindable name and the script callback's
};

/** The line through the handles. */
struct AmpEnvCurve
{
    std::string color = "black";
    float thickness = 2.0f;     // whole pixels: every writer stores a whole number
};

//==============================================================================
/**
    The model of an amplitude envelope editor: five stages (attack, hold, decay, sustain,
    release), each a draggable handle, joined by a curve. Script class "AmpEnv"
    (OndrelEngine.UI.AmpEnv), YAML type "amp_env"; scripts reach the stages through the read-only
    objects "attack" … "release" and the line through "curve" (the same object at every read;
    kept after the model went they read undefined and ignore writes).

    A stage's value may be bound ("attack.value&" …): bound to an instrument parameter the stage
    takes the parameter's range, holds the parameter's place in it as its proportion, and a drag
    writes the plain value back (inside the host's change gesture). A change of the bound value
    posts the script callback named after the stage's value key only when the proportion
    changed; a drag posts none. A stage whose range is empty holds the proportion 0 and a drag
    writes nothing. The play edition maps nothing: the bound value is the stage's value, a drag
    writes its value as it is, and every change, a drag's too, posts the callback; the
    parameter's range is still taken and shown as "min" and "max".

    Threads: the script thread makes and reads the model and runs the accessors; binding
    callbacks run where a change is delivered; the control reads the stages and calls
    setStageValue on the message thread. Stages and curve sit behind one lock and readers take
    copies. Notifications reach the control at once on the message thread, posted from any other
    (always posted in the play edition).
*/
class JSAmpEnvModel : public UiModelBase,
                      public HasBounds<JSAmpEnvModel>,
                      public HasBackground<JSAmpEnvModel>,
                      public HasFont<JSAmpEnvModel>
{
public:
    static constexpr int numStages = 5;
    enum Stage
    {
        attack = 0,
        hold,
        decay,
        sustain,
        release
    };

    /** The stages' names, in stage order: the YAML keys and the script objects. */
    static constexpr std::array<const char*, numStages> stageNames{"attack", "hold", "decay", "sustain", "release"};

    /** The control's side, told on the message thread; it reads the model then. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A stage's value moved (a binding, a script): move its handle, write nothing back. */
        virtual void stageValueChanged (int /*stage*/) {}

        /** Some stage's look or range changed. */
        virtual void stageAppearanceChanged() {}

        /** The curve's colour or thickness changed. */
        virtual void curveChanged() {}
    };

    /** Makes an envelope with its defaults: texts "A" "H" "D" "S" "R", hold hidden, sustain at 1,
        release level 1. Script thread. */
    JSAmpEnvModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** The instance's "attack" … "curve" accessors and the templates of those objects. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Registers the YAML type "amp_env" and the script class "AmpEnv"; builtin_controls.cpp
        calls it once. */
    static void registerClass();

    //==============================================================================
    /** The stage maps and the curve map (a map each; anything else is passed over), then the
        common and mixin properties and the bindings. @returns false when a reader stopped */
    bool readFromYaml (const YAML::Node& node);

    /** The same from a script description's own properties (a stage or curve that does not
        convert to an object, null included, is passed over). The common properties are not
        read from a script description. */
    void readFromJs (v8::Local<v8::Object> description);

    /** Registers the curve, the stage values and each stage's look as binding groups. */
    bool readBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** The binding callbacks: re-read from the property table, current values as defaults. */
    void refreshStageValue (int stage);
    void refreshStageAppearance (int stage);
    void refreshCurve();

    /** The one way a stage's value changes from the control (normalised, a proportion) or from
        its binding (a plain value, mapped through min..max). Nothing for the proportion held or a
        not-a-number. A normalised change writes min + (max − min) × value through the bound
        value and posts nothing; a plain one posts the stage's value-key callback. In the play
        edition neither is mapped and both post. Sustain moves the sustain and decay levels, the
        others their position. Any thread. */
    void setStageValue (int stage, double newValue, bool normalised);

    AmpEnvStage getStage (int stage) const;
    std::array<AmpEnvStage, numStages> getStages() const;
    AmpEnvCurve getCurve() const;

    /** The bound value of a stage, or null. */
    UiProperty* getValueBinding (int stage) const noexcept;

    //==============================================================================
    void notifyStageValueChanged (int stage);
    void notifyStageAppearanceChanged();
    void notifyCurveChanged();

    void setEnvelopeListener (Listener* newListener) noexcept { envelopeListener = newListener; }
    Listener* getEnvelopeListener() const noexcept { return envelopeListener.load(); }

    juce::Component* createControl() override;

private:
    template <typename Change> void update (Change&& change)
    {
        const std::lock_guard<std::mutex> guard (stagesLock);
        change (stages, curve);
    }

    void placeFromValue (int stage);
    void updateStageRange (int stage);
    bool readStageFromJs (v8::Local<v8::Value> member, int stage);

    static void getSubObject (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void getStageProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setStageProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                  const v8::PropertyCallbackInfo<void>& info);
    static void getCurveProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setCurveProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                  const v8::PropertyCallbackInfo<void>& info);

    /** Guards stages and curve: the script thread and binding deliveries write them, the control
        reads them and writes drags on the message thread. */
    mutable std::mutex stagesLock;
    std::array<AmpEnvStage, numStages> stages;
    AmpEnvCurve curve;

    std::array<std::atomic<UiProperty*>, numStages> valueBindings{};
    std::atomic<Listener*> envelopeListener{nullptr};
    /** Set while a drag writes through a bound value, whose binding calls back at once. */
    std::atomic<bool> writingBack{false};

    /** The objects the script reaches as "attack" … "release" and "curve"; script thread only.
        They hold the model weakly (UiModelBase::fromJsInstance). */
    std::array<v8::Global<v8::Object>, numStages> stageObjects;
    v8::Global<v8::Object> curveObject;

    JUCE_DECLARE_NON_COPYABLE (JSAmpEnvModel)
};
