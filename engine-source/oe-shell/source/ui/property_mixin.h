#pragma once

#include <ui/ui_model_base.h>

#include <v8.h>

#include <initializer_list>
#include <string>

/**
    Property mixins: how a control model gets a group of its script properties.

    A mixin is a class template over the concrete model class M (HasBounds<M>, HasMargin<M>,
    HasFont<M>, Keyable<M>, ...). The model class derives from UiModelBase and then from its mixins,
    each with the model class itself as M, HasBounds<M> always first:

        class JSKnobModel : public UiModelBase, public HasBounds<JSKnobModel>, ...

    A model class that extends another one keeps the mixin instances of the class it extends
    (a pad model is a trigger model and carries HasBounds<JSTriggerModel>). The mixin's part of the
    model is plain data: its values in a fixed order, then its listener pointer, which does not own
    what it points to. A mixin whose values show on screen nests a Listener: a base class of the
    control (never of the model) whose first virtual operation is its destructor and whose second
    is the change operation; it holds the model (M*), which the control's constructor sets.

    Names: a property is lower case with underscores in the YAML description, in its binding key
    and in the property table ("font_size", "font_size&"), and camel case as script accessor and as
    key of a script options object ("fontSize").

    Every mixin offers the same operations, named with its own prefix:
    - initTemplate (isolate, function template): puts the accessors on the instance template
      (default access control, no attributes) and the methods on the prototype, bound to the class
      by a receiver signature. Runs when the model class's script class is set up for a script
      environment, before any model of the class exists there.
    - readFromYaml (node, boundKeys) and readFromJs (options, boundKeys): visit the mixin's keys in
      a fixed order. An absent key, or a value the conversion does not take, keeps the member at
      its current value (the constructor's initial value at this point). A key of the options
      object counts only as an own property (hasOwnJsProperty); a property whose reading throws
      counts as absent. The readers report nothing, end with registerBindings and answer its
      result. The model's YAML reading chains the readers with a logical and.
    - registerBindings (boundKeys): looks for the mixin's binding keys in a fixed order, stopping
      at the first one found (firstBoundKey); with none it answers true. Otherwise it calls
      UiModelBase::bindProperties once with all of the mixin's property names (none required) and
      a callback that runs reloadFromProperties on this model's mixin part, and answers true
      whatever that answered: a binding that cannot be made never stops a model's construction.
    - reloadFromProperties (names, not looked at): recomputes every member from the property table
      through the typed getters (VarnholtModelControl), each with the member's current value as
      the default, so bound properties take their bound values and the others keep theirs; then it
      tells the listener.
    - getAccessor / setAccessor and the script methods: find the model through the script object
      (mixinModelOf) and select the member by the accessor's exact name.
    - Every write (a setter, a method, a reload) stores first and then tells the listener, also
      when nothing changed; notices are neither compared nor merged.

    Threads and lifetime follow UiModelBase's lifetime rule: script access and reading run on the
    script thread; reloads run on the thread that delivers a binding change. The control is touched
    on the message thread only, by tasks posted with UiModelBase::postToMessageThread (which never
    reach a model that has gone), carrying copies of the values they apply; members that the
    message thread reads are atomics. A mixin never waits for the message thread. The control
    attaches in its constructor (applies the model's current values, then stores itself as the
    listener) and detaches in its destructor; values changed while no control exists simply stay
    in the model.

    Every native callback runs its body through UiModelBase::guardCallback, so that no C++
    exception crosses into the script engine.
*/
namespace PropertyMixin
{

/** The model of class M behind a script object (its internal field 0), or null for an object
    that holds none. Script thread. */
template <typename M> M* mixinModelOf (v8::Local<v8::Value> object)
{
    return static_cast<M*> (UiModelBase::fromJs (object));
}

/** The first of the keys, in the order given, that the set holds; null when it holds none. */
inline const char* firstBoundKey (const BoundKeys& boundKeys, std::initializer_list<const char*> keys)
{
    for (const auto* key : keys)
        if (boundKeys.count (key) > 0)
            return key;

    return nullptr;
}

/** The UTF-8 text of an accessor's name. Script thread. */
inline std::string accessorName (v8::Isolate* isolate, v8::Local<v8::Name> name)
{
    const v8::String::Utf8Value text (isolate, name);
    return *text != nullptr ? std::string (*text, (size_t)text.length()) : std::string();
}

/** What an accessor callback works on: the model of class M behind the receiving object and the
    accessor's name. For an object that holds no model, model is null and name is empty. */
template <typename M> struct AccessedModel
{
    M* model = nullptr;
    std::string name;
};

/** The model behind the accessor callback's holder and the accessor's name. Script thread. */
template <typename M, typename Info>
AccessedModel<M> accessedModelOf (v8::Local<v8::Name> name, const Info& info)
{
    auto* model = mixinModelOf<M> (info.Holder());

    if (model == nullptr)
        return {};

    return {model, accessorName (info.GetIsolate(), name)};
}

/** Where an accessor's model is found: behind the model's own script object (UiModelBase::fromJs)
    or behind a nested object that newJsInstance made for it (fromJsInstance). */
enum class AccessorHolder
{
    modelObject,
    nestedObject
};

/** Runs body (model, isolate, accessor name) for a script accessor of the model class M, through
    UiModelBase::guardCallback; nothing when the holder holds no M (a nested object holds none
    once its model's teardown began). Script thread. */
template <typename M, AccessorHolder holder = AccessorHolder::modelObject, typename Info, typename Body>
void withAccessedModel (v8::Local<v8::Name> name, const Info& info, Body&& body)
{
    UiModelBase::guardCallback (info,
                                [&]
                                {
                                    auto* found = holder == AccessorHolder::modelObject
                                                      ? UiModelBase::fromJs (info.Holder())
                                                      : UiModelBase::fromJsInstance (info.Holder());

                                    if (auto* model = dynamic_cast<M*> (found))
                                    {
                                        auto* isolate = info.GetIsolate();
                                        body (model, isolate, accessorName (isolate, name));
                                    }
                                });
}

/** Converts the script value to a string as the script's String () would and stores its UTF-8
    text: false, with text untouched, when the conversion throws (a symbol, a toString that
    throws), the exception staying pending for the script. Script thread, inside a context. */
inline bool scriptValueText (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& text)
{
    v8::Local<v8::String> converted;

    if (!value->ToString (isolate->GetCurrentContext()).ToLocal (&converted))
        return false;

    const v8::String::Utf8Value utf8 (isolate, converted);
    text.assign (*utf8 != nullptr ? *utf8 : "", (size_t)utf8.length());
    return true;
}

/** The UTF-8 text as a script string. Script thread. */
inline v8::Local<v8::String> scriptString (v8::Isolate* isolate, const std::string& text)
{
    return v8::String::NewFromUtf8 (isolate, text.data(), v8::NewStringType::kNormal, (int)text.size())
        .ToLocalChecked();
}

/** The options object's own property of that name: false, with value untouched, when the object
    does not have it as an own property or reading it throws (the exception is dropped). Script
    thread, inside a handle scope and a context. */
inline bool readOwnProperty (v8::Isolate* isolate, v8::Local<v8::Object> options, const char* name,
                             v8::Local<v8::Value>& value)
{
    if (!hasOwnJsProperty (options, isolate, name))
        return false;

    const v8::TryCatch tryCatch (isolate);
    v8::Local<v8::String> key;

    return v8::String::NewFromUtf8 (isolate, name).ToLocal (&key) &&
           options->Get (isolate->GetCurrentContext(), key).ToLocal (&value);
}

/** Hands each of the names that the options object has as an own property, in the order given,
    with its value to store (name, value). A property whose reading throws is passed over, and an
    exception that store leaves pending is dropped, so one bad value never stops the others.
    Script thread, inside a handle scope and a context. */
template <typename Store>
void readOwnProperties (v8::Isolate* isolate, v8::Local<v8::Object> options,
                        std::initializer_list<const char*> names, Store store)
{
    for (const auto* name : names)
    {
        v8::Local<v8::Value> value;

        if (readOwnProperty (isolate, options, name, value))
        {
            const v8::TryCatch failure (isolate);
            store (name, value);
        }
    }
}

} // namespace PropertyMixin
