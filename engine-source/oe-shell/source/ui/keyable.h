#pragma once

#include <ui/property_mixin.h>
#include <ui/ui_context.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

//==============================================================================
/** The text a script receives for a key press: the toolkit's description, modifiers first
    ("ctrl + shift + S", "alt + cursor left", "F5", "numpad 7"), and "/" alone for a key that
    types a slash. */
std::string describeKeyPress (const juce::KeyPress& key);

/** Sets flag to the entry's YAML boolean and answers true when the entry is a scalar that yaml-cpp
    reads as one (y/n, yes/no, true/false, on/off, each in lower case, upper case or with only its
    first letter upper case); otherwise answers false and leaves flag alone. */
bool readYamlFlag (const YAML::Node& entry, bool& flag);

//==============================================================================
/**
    The key handling mixin of a control model M: key presses on the model's control go to the
    script, and the control consumes them when told to.

    Two values: keyPressAction, the name ("object.function") of a trigger function the script
    registered, and consumeEvent, whether the control swallows every key press that reaches it
    (YAML "key_press_action", "consume_event" as a YAML boolean, "consume_event&" to bind it;
    script "keyPressAction", "consumeEvent"). Nothing on screen depends on them, so there is no
    listener: the control derives from Handler and registers it as a key listener of its own
    component.

    A key press, on the message thread: the key's text description goes to the trigger function
    (UiContext::postTriggerCall) and then to the model's "keyPressed" callback, both posted to the
    script thread in this order, and the press is consumed exactly when consumeEvent is set at
    that moment. The message thread never waits for the script.

    The play edition has no consumeEvent (no accessor, no YAML key, no binding): its controls
    never consume a key press. Its models with the mixin are the text box and the label.

    The model class derives from it last, after UiModelBase and its other mixins, with itself as
    M, and runs initTemplate in its script-class set-up.
*/
template <typename M> class Keyable
{
public:
    /** The control's key listener: hands every key press to its owner. Releases and key-state
        changes stay with the toolkit (which answers false), so they never reach the script. */
    struct Handler : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            return owner != nullptr && owner->handleKeyPress (key);
        }

        /** The model's mixin part, set by the control's constructor; not owned. */
        Keyable* owner = nullptr;
    };

    Keyable() = default;

    //==============================================================================
    /** Adds "keyPressAction" (and, outside the play edition, "consumeEvent") to the model class's
        instances. Script thread. */
    static void initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);

    /** Reads "key_press_action" from a scalar and "consume_event" from a YAML boolean (anything
        else keeps the value), then registers the binding. @returns true */
    bool readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys);

    /** Reads the options' own "keyPressAction" (as text) and "consumeEvent" (its truthiness),
        then registers the binding. Script thread. @returns true */
    bool readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys);

    /** Binds consumeEvent when "consume_event&" is in the set. @returns true, also when the
        binding cannot be made */
    bool registerBindings (const BoundKeys& boundKeys);

    /** consumeEvent becomes the bound "consume_event" as a flag, or stays; the names are not
        looked at. */
    void reloadFromProperties (const std::vector<std::string>& changedNames);

    /** Posts the key's description to the trigger function and the "keyPressed" callback and
        answers whether the press is consumed. Message thread. */
    bool handleKeyPress (const juce::KeyPress& key);

    //==============================================================================
    std::string getKeyPressAction() const;
    void setKeyPressAction (std::string action);

    bool getConsumeEvent() const noexcept { return consumeEvent.load(); }
    void setConsumeEvent (bool shouldConsume) noexcept { consumeEvent = shouldConsume; }

private:
    M& model() noexcept { return static_cast<M&> (*this); }
    static Keyable& mixinOf (UiModelBase& base) { return static_cast<M&> (base); }

    /** Whether the edition has consumeEvent. */
    static bool hasConsumeEvent() noexcept { return !UiModelBase::isPlayEdition(); }

    /** Stores a converted value under the accessor's name; false for another name or a value
        whose conversion threw (the exception stays pending for the script). */
    bool setFromJs (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    /** Guards keyPressAction: the script thread writes it, the message thread copies it. */
    mutable std::mutex actionLock;
    std::string keyPressAction;
    std::atomic<bool> consumeEvent{false};

    Keyable (const Keyable&) = delete;
    Keyable& operator= (const Keyable&) = delete;
};

//==============================================================================
template <typename M>
void Keyable<M>::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "keyPressAction"),
                                           &getAccessor, &setAccessor);

    if (hasConsumeEvent())
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "consumeEvent"),
                                               &getAccessor, &setAccessor);
}

template <typename M> bool Keyable<M>::readFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    if (node.IsDefined() && node.IsMap())
    {
        const auto action = node["key_press_action"];

        if (action.IsDefined() && action.IsScalar())
            setKeyPressAction (action.Scalar());

        bool flag = false;

        if (hasConsumeEvent() && readYamlFlag (node["consume_event"], flag))
            setConsumeEvent (flag);
    }

    return registerBindings (boundKeys);
}

template <typename M> bool Keyable<M>::readFromJs (v8::Local<v8::Object> options, const BoundKeys& boundKeys)
{
    auto* isolate = model().getIsolate();

    // A property whose reading or conversion throws keeps the value.
    PropertyMixin::readOwnProperties (isolate, options, {"keyPressAction", "consumeEvent"},
                                      [&] (const char* name, v8::Local<v8::Value> value)
                                      { setFromJs (isolate, name, value); });

    return registerBindings (boundKeys);
}

template <typename M> bool Keyable<M>::registerBindings (const BoundKeys& boundKeys)
{
    if (hasConsumeEvent() && PropertyMixin::firstBoundKey (boundKeys, {"consume_event&"}) != nullptr)
        model().bindProperties ({"consume_event"},
                                [] (UiModelBase& base) { mixinOf (base).reloadFromProperties ({}); });

    return true;
}

template <typename M> void Keyable<M>::reloadFromProperties (const std::vector<std::string>&)
{
    setConsumeEvent (model().getBool ("consume_event", getConsumeEvent()));
}

template <typename M> bool Keyable<M>::handleKeyPress (const juce::KeyPress& key)
{
    auto& self = model();
    const auto description = describeKeyPress (key);

    // Both posts go from this thread into the script host's queue, which keeps one producer's
    // order: the trigger function runs before the "keyPressed" callback.
    if (auto* context = self.getUiContext())
        context->postTriggerCall (getKeyPressAction(), description);

    self.onPropertyChanged ("keyPressed", description);

    // The answer is the flag as it reads now; nothing the script does with the key changes it.
    return hasConsumeEvent() && getConsumeEvent();
}

template <typename M> std::string Keyable<M>::getKeyPressAction() const
{
    const std::lock_guard<std::mutex> guard (actionLock);
    return keyPressAction;
}

template <typename M> void Keyable<M>::setKeyPressAction (std::string action)
{
    const std::lock_guard<std::mutex> guard (actionLock);
    keyPressAction = std::move (action);
}

template <typename M>
bool Keyable<M>::setFromJs (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value)
{
    if (name == "consumeEvent" && hasConsumeEvent())
    {
        setConsumeEvent (value->BooleanValue (isolate));
        return true;
    }

    if (name != "keyPressAction")
        return false;

    // A symbol has no string conversion: the script gets its type error, the text stays.
    std::string action;

    if (!PropertyMixin::scriptValueText (isolate, value, action))
        return false;

    setKeyPressAction (std::move (action));
    return true;
}

template <typename M>
void Keyable<M>::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    const auto accessed = PropertyMixin::accessedModelOf<M> (name, info);

                                    if (accessed.model == nullptr)
                                        return;

                                    const auto& accessor = accessed.name;
                                    auto& mixin = mixinOf (*accessed.model);

                                    if (accessor == "keyPressAction")
                                    {
                                        info.GetReturnValue().Set (PropertyMixin::scriptString (
                                            info.GetIsolate(), mixin.getKeyPressAction()));
                                    }
                                    else if (accessor == "consumeEvent")
                                    {
                                        info.GetReturnValue().Set (mixin.getConsumeEvent());
                                    }
                                });
}

template <typename M>
void Keyable<M>::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                              const v8::PropertyCallbackInfo<void>& info)
{
    UiModelBase::guardCallback (
        info,
        [&]
        {
            const auto accessed = PropertyMixin::accessedModelOf<M> (name, info);

            if (accessed.model != nullptr)
                mixinOf (*accessed.model).setFromJs (info.GetIsolate(), accessed.name, value);
        });
}
