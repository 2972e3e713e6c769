#pragma once

#include <controls/control_model.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

//==============================================================================
/** What the trigger shows besides its mixins' values: read together on the message thread. */
struct TriggerValues
{
    std::string text;
    std::string normalImage;
    std::string hoverImage;
    std::string downImage;
    std::string focusColour = "80FF00FF";
    int focusLineWidth = 2;
    int focusCornerRadius = 0;
    /** The body colour is drawn as given whatever the state. The play edition has no such
        property: its buttons always show their state. */
    bool dumb = false;
};

//==============================================================================
/**
    The model of the window's push button ("trigger" in the description, `Trigger` for scripts):
    a text, three state pictures, the keyboard-focus outline and the action, a trigger function
    ("object.function") that a click runs on the script thread.

    The script sees `action`, `text`, `isDumb` and the read-only sub-objects `images` (`normal`,
    `hover`, `down`) and `keyboardFocus` (`color`, `lineWidth`, `cornerRadius`), then the
    mixins' accessors. A change of what the button shows reaches the control once per burst; the
    action is stored only (a click reads it).

    The values are written on the script thread and by binding deliveries and read by the
    control on the message thread: a lock guards them, and readers take copies.
*/
class JSTriggerModel : public UiModelBase,
                       public HasBounds<JSTriggerModel>,
                       public HasBackground<JSTriggerModel>,
                       public Clickable<JSTriggerModel>,
                       public HasFont<JSTriggerModel>,
                       public Keyable<JSTriggerModel>
{
public:
    /** The play edition's trigger (and pad) has no key handling. */
    using DrumEditionOnlyMixins = ControlPattern::MixinList<Keyable>;

    /** The control's side: told when the shown values changed (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void triggerChanged() = 0;
    };

    /** Text colour "white" and both keyboard-focus flags set, unlike the base's defaults. */
    JSTriggerModel (v8::Local<v8::Object> description, v8::Isolate* isolate);
    ~JSTriggerModel() override;

    //==============================================================================
    /** `action`, `text`, `isDumb` (not in the play edition) and the two sub-objects. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** The own keys ("images" and "keyboard_focus" as maps win over their dotted keys), then
        the base, bounds, background, click, key and font readers and the bindings; the first
        that fails ends the reading with false. */
    bool readFromYaml (const YAML::Node& node);

    /** The options' own `action`, `text`, `isDumb`, `images` and `keyboardFocus`, then every
        mixin reader, the base's and the bindings, each whatever the others gave. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Binds the shown values when one of their keys (or "text_color") is bound, the action
        when "action&" is. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    TriggerValues getTriggerValues() const;
    void setTriggerValues (TriggerValues newValues, bool notify);

    /** Changes the values in place under their lock (so that a script's store and a binding's
        re-read on another thread never undo each other), then notifies the control. */
    void changeTriggerValues (const std::function<void (TriggerValues&)>& change);

    std::string getAction() const;
    void setAction (std::string newAction);

    /** Brings triggerChanged to the control: at once on the message thread, otherwise one
        posted update for a burst of changes, which reads the values as they are then. */
    void notifyTriggerChanged();

    Listener* getTriggerListener() const noexcept { return triggerListener.load(); }
    void setTriggerListener (Listener* newListener) noexcept { triggerListener = newListener; }

    juce::Component* createControl() override;

protected:
    /** The own keys of a description (also the pad's). */
    void readOwnYamlKeys (const YAML::Node& node);
    void readOwnJsProperties (v8::Local<v8::Object> options);

    /** The mixins', the base's and the trigger's binding steps of the two readers. */
    bool readSharedYaml (const YAML::Node& node, const BoundKeys& boundKeys);
    void readSharedJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

private:
    void reloadTriggerProperties();

    static JSTriggerModel* modelOf (v8::Local<v8::Object> holder);
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getSubProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setSubProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                const v8::PropertyCallbackInfo<void>& info);

    mutable std::mutex valuesLock;
    TriggerValues values;
    std::string action;

    std::atomic<Listener*> triggerListener{nullptr};
    ControlPattern::CoalescedNotification triggerNotification;

    v8::Global<v8::Object> imagesObject;
    v8::Global<v8::Object> keyboardFocusObject;
    static inline ObjectTemplateTable imagesTemplates;
    static inline ObjectTemplateTable keyboardFocusTemplates;

    JUCE_DECLARE_NON_COPYABLE (JSTriggerModel)
};
