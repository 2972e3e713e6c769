/*
 * Implements the base of the UI control models: objects owned by script that describe controls,
 * hold the shared properties, form a tree and report changes to the controls. Script and binding
 * callbacks change atomic fields on a model, then a task posted to the message thread reads them
 * and tells the listeners; events from controls travel back as tasks on the script thread. Each
 * model shares a lifetime token with its posted tasks, its bindings and its nested script objects,
 * so that they can tell when it is gone. Teardown begins before destruction: bindings are dropped
 * first, then the token is marked dead under its lock.
 */
#include <ui/ui_model_base.h>

#include <ui/js_ui_wrapper.h>
#include <ui/ui_context.h>

#include <engine/edition.h>
#include <engine/oe_parameter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace
{
/** What internal field 1 of every model's script object holds: it tells a model's object from
    any other object with internal fields (a mixin's nested object, another class's instance). */
int modelTag = 0;

/** A property of the description, undefined when it is absent or reading it throws. */
v8::Local<v8::Value> readProperty (v8::Isolate* isolate, v8::Local<v8::Object> description, const char* name)
{
    // Catches what a getter of the description throws, so that the caller sees undefined and no
    // exception stays pending in the script.
    v8::TryCatch tryCatch (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Value> value;

    if (!description->Get (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked())
             .ToLocal (&value))
        return v8::Undefined (isolate);

    return value;
}

// A description without a type gives the text "undefined", because the missing property is
// converted to text like any other value.
std::string typeOf (v8::Local<v8::Object> description, v8::Isolate* isolate)
{
    return jsToText (isolate, readProperty (isolate, description, "type"));
}

// Only a real string counts as an id: {id: 7} gives a model without an id, not one with the id
// "7".
std::string idOf (v8::Local<v8::Object> description, v8::Isolate* isolate)
{
    const auto id = readProperty (isolate, description, "id");
    return id->IsString() ? jsToText (isolate, id) : std::string();
}

v8::Local<v8::String> jsString (v8::Isolate* isolate, const std::string& text)
{
    v8::Local<v8::String> made;

    // The length is passed explicitly, so a zero byte inside the text does not end it. Creation
    // fails for a text beyond V8's length limit, and the caller then gets an empty string rather
    // than an empty handle.
    if (v8::String::NewFromUtf8 (isolate, text.data(), v8::NewStringType::kNormal, (int)text.size())
            .ToLocal (&made))
        return made;

    return v8::String::Empty (isolate);
}

/** The common properties as script accessors: the index travels in the accessor's data. */
enum class Common
{
    visible,
    enabled,
    alpha,
    wantsKeyboardFocus,
    clickGrabsKeyboardFocus,
    alwaysOnTop
};

/** Reads a YAML boolean as yaml-cpp decodes one; false when the key is absent or no boolean. */
bool readYamlBool (const YAML::Node& node, const char* key, bool& value)
{
    const auto entry = node[key];
    // The scalar check keeps a list or map under the key from being decoded. Because yaml-cpp does
    // the decoding, "yes" and "on" are true as well as "true". The value may be used only when the
    // result is true.
    return entry && entry.IsScalar() && YAML::convert<bool>::decode (entry, value);
}

// Works like readYamlBool for numbers: "0.5" is taken, while "half" gives false and the caller
// keeps what it had.
bool readYamlDouble (const YAML::Node& node, const char* key, double& value)
{
    const auto entry = node[key];
    return entry && entry.IsScalar() && YAML::convert<double>::decode (entry, value);
}
} // namespace

//==============================================================================
struct UiModelBase::Lifetime
{
    /** Held while a posted task runs with the model; the teardown takes it to mark the model
        gone, so it waits for a running task. Recursive: a task may post or run another. */
    std::recursive_mutex lock;
    // Read and written under the lock, except for its initial value; it turns false once and stays
    // so.
    bool alive = true;
    // Set as the first step of the teardown, ahead of alive, and readable without the lock.
    // Between the two changes a model already counts as gone for isAlive and fromJsInstance, while
    // a running task may still be finishing with it.
    std::atomic<bool> teardownBegun{false};
};

/** What field 0 of a nested script object holds: the model and its lifetime token. Freed when
    the object is collected. */
struct UiModelBase::InstanceLink
{
    // Shared, so it outlives the model: the plain pointer below may be followed only after the
    // token has been asked.
    std::shared_ptr<Lifetime> token;
    UiModelBase* model = nullptr;
    v8::Global<v8::Object> object;
};

// Shared by the waiting script thread and the message thread's task. The waiter may give up first,
// so neither side owns it alone and the task can still fulfil the promise afterwards.
struct UiModelBase::Removal
{
    std::promise<bool> promise;
};

//==============================================================================
std::string jsToText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    if (value.IsEmpty())
        return {};

    v8::TryCatch tryCatch (isolate); // a value's toString may throw: no text then
    const v8::String::Utf8Value text (isolate, value);
    // Copies by length, so zero bytes within the text are kept; a failed conversion leaves a null
    // pointer, which becomes an empty text.
    return *text != nullptr ? std::string (*text, (size_t)text.length()) : std::string();
}

// Inherited properties do not count, so a value on the description's prototype is not taken for a
// setting. A proxy trap that throws gives false.
bool hasOwnJsProperty (v8::Local<v8::Object> object, v8::Isolate* isolate, const std::string& name)
{
    v8::TryCatch tryCatch (isolate);
    return object->HasOwnProperty (isolate->GetCurrentContext(), jsString (isolate, name)).FromMaybe (false);
}

// Calls the function with the global object as receiver and exactly one argument. It must run on
// the script thread with a context entered. An exception is reported to the script host and does
// not reach the caller.
void invokeJsFunction (const v8::Global<v8::Function>& function, v8::Isolate* isolate,
                       v8::Local<v8::Value> argument)
{
    if (function.IsEmpty())
        return;

    // The local handles made below are freed on return, so repeated calls from native code do not
    // pile them up in an outer scope.
    const v8::HandleScope scope (isolate);
    auto callable = function.Get (isolate);
    auto context = isolate->GetCurrentContext();

    if (!callable->IsFunction() || context.IsEmpty())
        return;

    v8::TryCatch tryCatch (isolate);
    v8::Local<v8::Value> arguments[] = {argument};

    // A call cut off by the container's stop is no error of the script's: it is left untold.
    if ((callable->Call (context, context->Global(), 1, arguments).IsEmpty() || tryCatch.HasCaught()) &&
        !tryCatch.HasTerminated())
    {
        // The text must be taken while the TryCatch still holds the exception.
        const auto text = OndrelEngine::describeJsException (tryCatch, isolate);

        if (auto* host = OndrelEngine::ScriptHostContext::forIsolate (isolate))
            OndrelEngine::reportUncaughtUiException (*host, text);
    }
}

//==============================================================================
namespace
{
/** Every model alive, by isolate: what an ending script environment still has to delete. */
struct LiveModels
{
    // Guards the map and the count together. It is not recursive, so no model may be deleted while
    // it is held: the destructor takes it too.
    std::mutex lock;
    std::unordered_map<v8::Isolate*, std::unordered_set<UiModelBase*>> byIsolate;
    // Kept apart from the sets because deleteRemainingModels takes a whole set out of the map
    // first. With three models left the map entry is gone at once, but the count stays at three
    // and falls with each destructor.
    size_t count = 0;
};

// Made on first use, so a model created during static initialisation would still find it
// constructed.
LiveModels& getLiveModels()
{
    static LiveModels models;
    return models;
}
} // namespace

// Enters the model in the live list, but not in the id registry: that happens when a parent adopts
// it in attach. Derived classes are not constructed yet at this point, so just the address is
// stored.
UiModelBase::UiModelBase (v8::Isolate* isolateToUse, std::string typeText, std::string idText)
    : lifetime (std::make_shared<Lifetime>()), modelIsolate (isolateToUse), type (std::move (typeText)),
      id (std::move (idText))
{
    auto& live = getLiveModels();
    const std::lock_guard<std::mutex> guard (live.lock);
    live.byIsolate[modelIsolate].insert (this);
    ++live.count;
}

// Deletes the isolate's models that no collection has deleted, as the script environment ends. It
// must run while the isolate can still reset handles, since both the models' own handles and their
// child handles are released here.
void UiModelBase::deleteRemainingModels (v8::Isolate* isolate)
{
    std::unordered_set<UiModelBase*> remaining;

    {
        auto& live = getLiveModels();
        const std::lock_guard<std::mutex> guard (live.lock);
        const auto found = live.byIsolate.find (isolate);

        if (found == live.byIsolate.end())
            return;

        // The set is taken out under the lock and worked through without it, as each destructor
        // locks the list again. The destructors then find no entry for the isolate and only lower
        // the count.
        remaining.swap (found->second);
        live.byIsolate.erase (found);
    }

    // A model's teardown visits its children, never its parent: parents go first, so that no
    // model reaches a child already deleted.
    const auto depthOf = [] (const UiModelBase* model)
    {
        // Counts the ancestors: a root has depth 0, its child 1, a grandchild 2. The bound ends
        // the walk even if the parent links formed a ring.
        size_t depth = 0;

        for (auto* above = model->getParent(); above != nullptr && depth < 10000; above = above->getParent())
            ++depth;

        return depth;
    };

    // The depths are computed for the whole set before the first deletion, because each destructor
    // clears the parent link of its children and would make them look like roots.
    std::vector<std::pair<size_t, UiModelBase*>> ordered;
    ordered.reserve (remaining.size());

    for (auto* model : remaining)
        ordered.emplace_back (depthOf (model), model);

    std::sort (ordered.begin(), ordered.end(),
               [] (const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& entry : ordered)
    {
        auto* model = entry.second;

        // A model that still has a control is passed over here. One with a pending deletion
        // belongs to the collection's second pass, and deleting it here as well would destroy it
        // twice.
        if (model->getControl() != nullptr || model->deletionPending)
            continue;

        // The weak callback is taken off and the handle emptied before the deletion, so that a
        // later collection cannot call back with a deleted model.
        if (!model->persistent().IsEmpty())
        {
            model->persistent().ClearWeak();
            model->persistent().Reset();
        }

        // Begun while the derived object is still whole; left to the base destructor, it would
        // start only after the derived members are gone.
        model->beginTeardown();
        delete model;
    }
}

// Counts the models of all isolates together, including those already collected but still waiting
// for their second pass.
size_t UiModelBase::getNumLiveModels()
{
    auto& live = getLiveModels();
    const std::lock_guard<std::mutex> guard (live.lock);
    return live.count;
}

// Takes just the type and the id from the description; the common properties are read separately
// by readBaseFromJs. It needs an entered context, because reading a property does.
UiModelBase::UiModelBase (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (isolateToUse, typeOf (description, isolateToUse), idOf (description, isolateToUse))
{
}

// Must run where the isolate's handles may be reset, as it drops the strong handles to the
// children and the callbacks.
UiModelBase::~UiModelBase()
{
    // Has no effect when the teardown was begun already, as collected and deleteRemainingModels do
    // before they delete.
    beginTeardown();

    std::vector<UiModelBase*> formerChildren;

    {
        const std::lock_guard<std::mutex> guard (childrenLock);
        formerChildren.swap (children);
        childObjects.clear();
        handlesToRelease.clear();
    }

    // A child outlives this model when script or something else still refers to it, so it must not
    // keep a parent pointer to freed memory. The comparison leaves alone a child whose parent is
    // no longer this model.
    for (auto* child : formerChildren)
        if (child != nullptr && child->parent.load() == this)
            child->parent = nullptr;

    for (auto& callback : callbacks)
        callback.second.Reset();

    callbacks.clear();

    if (!id.empty())
        JSUiWrapper::unregisterModel (modelIsolate, *this);

    auto& live = getLiveModels();
    const std::lock_guard<std::mutex> guard (live.lock);
    --live.count;

    // The entry is missing when deleteRemainingModels has taken the isolate's set, and the count
    // above is then all there is to update.
    if (const auto found = live.byIsolate.find (modelIsolate); found != live.byIsolate.end())
        found->second.erase (this);
}

//==============================================================================
void UiModelBase::beginTeardown() noexcept
{
    // The exchange lets exactly one caller do the work; a second call returns at once, so the
    // teardown can be begun from several places.
    if (lifetime == nullptr || lifetime->teardownBegun.exchange (true))
        return;

    // The bindings go first: once unbindModel returns no binding callback runs for this model,
    // as the callbacks run under the registry's lock.
    if (auto* context = UiContext::forIsolate (modelIsolate))
        context->unbindModel (*this);

    // Taken only after unbindModel has returned. A binding callback holds the registry's lock and
    // then asks for this one; holding this one while waiting for the registry would let the two
    // threads block each other.
    const std::lock_guard<std::recursive_mutex> guard (lifetime->lock);
    lifetime->alive = false;
}

// Answers without waiting for a running task, and turns false at the first step of the teardown.
// It is a snapshot: to work with the model from another thread, use a ModelReference, which holds
// the lock meanwhile.
bool UiModelBase::isAlive() const noexcept
{
    return lifetime != nullptr && !lifetime->teardownBegun.load();
}

void UiModelBase::postToMessageThread (ModelTask task)
{
    if (task == nullptr)
        return;

    // The lambda carries a plain model pointer and the shared token, so a queued task does not
    // keep the model alive. When the teardown comes first, the task is dropped without a word.
    juce::MessageManager::callAsync (
        [token = lifetime, model = this, task = std::move (task)]
        {
            // Held for the whole task, so the model cannot be torn down under it. The price is
            // that a collection on the script thread waits until the task ends, so tasks should be
            // short.
            const std::lock_guard<std::recursive_mutex> guard (token->lock);

            if (token->alive)
                task (*model);
        });
}

// Without a script host for the isolate the task is dropped, and the caller is not told.
void UiModelBase::postToScriptThread (ModelTask task)
{
    auto* host = OndrelEngine::ScriptHostContext::forIsolate (modelIsolate);

    if (host == nullptr || task == nullptr)
        return;

    host->post (
        [token = lifetime, model = this, task = std::move (task), isolateOfModel = modelIsolate]
        {
            {
                // Locked just for the check, in a scope of its own, so that it is released before
                // script runs.
                const std::lock_guard<std::recursive_mutex> guard (token->lock);

                if (!token->alive)
                    return;
            }

            // The model is collected on this thread only, and the local handle keeps its object
            // (and so the model) alive while the task runs script. The lock is not held meanwhile:
            // the script may make models and bindings, which take the registry's lock.
            const v8::HandleScope scope (isolateOfModel);
            const auto keepAlive = model->getJsObject();
            juce::ignoreUnused (keepAlive);
            task (*model);
        });
}

//==============================================================================
void UiModelBase::wrapModel (v8::Local<v8::Object> object)
{
    // Stores the model's pointer in field 0 and makes the handle weak with node's own callback.
    // The object therefore needs at least one internal field, and a model is wrapped once.
    Wrap (object);

    // An object of a template without initTemplate's second field is tied all the same, but the
    // script methods do not take it for a model.
    if (object->InternalFieldCount() >= 2)
        object->SetInternalField (1, v8::External::New (modelIsolate, &modelTag));

    // Has to follow Wrap, whose weak callback it replaces; in the reverse order node's callback
    // would delete the model without beginning its teardown first.
    installWeakCallback();
}

void UiModelBase::installWeakCallback()
{
    // With kParameter the callback receives the model pointer given here instead of reading the
    // fields of an object that is already being collected.
    persistent().SetWeak (this, &UiModelBase::collected, v8::WeakCallbackType::kParameter);
}

// The first pass of a collection: it empties the handle, as V8 demands of a weak callback, and
// ends the model's connections. The deletion itself is left to the second pass.
void UiModelBase::collected (const v8::WeakCallbackInfo<UiModelBase>& data)
{
    auto* model = data.GetParameter();
    model->persistent().Reset();

    // The second pass deletes it: nobody else may, though the environment ends before that pass.
    model->deletionPending = true;

    // Before the model class's members go: no posted task or binding callback may reach a model
    // that is half destroyed.
    model->beginTeardown();

    // The destructor releases the model's other handles, which the collection's first pass may
    // not do.
    data.SetSecondPassCallback ([] (const v8::WeakCallbackInfo<UiModelBase>& second)
                                { delete second.GetParameter(); });
}

// When the last reference goes, node's Unref makes the handle weak again with its own callback, so
// this model's callback has to be put back in its place.
void UiModelBase::Unref()
{
    ObjectWrap::Unref();

    if (refs_ == 0)
        installWeakCallback();
}

// Finds the model behind a script value, or null for anything else. A plain {} has no internal
// fields and ends at the count check; an object of another native class may have two, but not this
// tag's address in the second.
UiModelBase* UiModelBase::fromJs (v8::Local<v8::Value> value)
{
    if (value.IsEmpty() || !value->IsObject())
        return nullptr;

    auto object = value.As<v8::Object>();

    // Checked before any field is read, since V8 treats reading a field that does not exist as a
    // fatal error.
    if (object->InternalFieldCount() < 2)
        return nullptr;

    const auto tag = object->GetInternalField (1);

    if (!tag->IsExternal() || tag.As<v8::External>()->Value() != &modelTag)
        return nullptr;

    // Field 0 holds the address as an ObjectWrap. The cast goes through that type first because
    // the base subobject need not lie at the same address as the model.
    return static_cast<UiModelBase*> (
        static_cast<node::ObjectWrap*> (object->GetAlignedPointerFromInternalField (0)));
}

// Makes a local handle in the caller's handle scope, which keeps the object alive as long as that
// scope. It is empty before the model is wrapped and after its object was collected, so callers
// must check it.
v8::Local<v8::Object> UiModelBase::getJsObject() const
{
    auto& handle = const_cast<UiModelBase*> (this)->persistent();
    return handle.IsEmpty() ? v8::Local<v8::Object>() : v8::Local<v8::Object>::New (modelIsolate, handle);
}

// Makes a nested script object that refers to the model without keeping it alive. The result is
// empty when the isolate has no template, the template has no internal field, or creating the
// instance fails.
v8::Local<v8::Object> UiModelBase::newJsInstance (v8::Isolate* isolate, const ObjectTemplateTable& templates,
                                                  UiModelBase& model)
{
    auto objectTemplate = templates.get (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Object> instance;

    if (objectTemplate.IsEmpty() || objectTemplate->InternalFieldCount() < 1 ||
        !objectTemplate->NewInstance (context).ToLocal (&instance))
        return {};

    // Belongs to the script object from here on and is deleted by the weak callback below. The
    // object may outlive the model; the token then says so.
    auto* link = new InstanceLink{model.lifetime, &model, {}};
    instance->SetInternalField (0, v8::External::New (isolate, link));
    link->object.Reset (isolate, instance);
    link->object.SetWeak (
        link,
        [] (const v8::WeakCallbackInfo<InstanceLink>& data)
        {
            // V8 requires the handle to be reset in this callback, and it must happen before the
            // link that contains the handle is deleted.
            auto* collectedLink = data.GetParameter();
            collectedLink->object.Reset();
            delete collectedLink;
        },
        v8::WeakCallbackType::kParameter);

    return instance;
}

// The counterpart of newJsInstance. An External in field 0 is read as an InstanceLink without a
// further tag, so pass only objects which that method made; a model's own object goes to fromJs.
UiModelBase* UiModelBase::fromJsInstance (v8::Local<v8::Object> object)
{
    if (object.IsEmpty() || object->InternalFieldCount() < 1)
        return nullptr;

    const auto field = object->GetInternalField (0);

    if (!field->IsExternal())
        return nullptr;

    const auto* link = static_cast<const InstanceLink*> (field.As<v8::External>()->Value());
    // Gives null from the first step of the teardown on, so a nested object that script kept after
    // its model is gone finds no model.
    return link != nullptr && link->token != nullptr && !link->token->teardownBegun.load() ? link->model
                                                                                           : nullptr;
}

// The reference shares the token but does not own the model, so holding one does not delay its
// collection.
UiModelBase::ModelReference UiModelBase::getReference()
{
    ModelReference reference;
    reference.token = lifetime;
    reference.model = this;
    return reference;
}

// Runs the task with the model under the lifetime lock, on the calling thread. True means the
// model was alive, even when the task was empty; false means the task did not run.
bool UiModelBase::ModelReference::use (const ModelTask& task) const
{
    if (token == nullptr || model == nullptr)
        return false;

    const std::lock_guard<std::recursive_mutex> guard (token->lock);

    if (!token->alive)
        return false;

    if (task)
        task (*model);

    return true;
}

// Waits for a running task, unlike the model's own isAlive. The answer may be outdated as soon as
// the lock is released, so follow-up work belongs in use.
bool UiModelBase::ModelReference::isAlive() const
{
    if (token == nullptr)
        return false;

    const std::lock_guard<std::recursive_mutex> guard (token->lock);
    return token->alive;
}

void UiModelBase::enterNativeCall (v8::Isolate* isolateOfCall) noexcept
{
    if (auto* wrapper = JSUiWrapper::forIsolate (isolateOfCall))
        wrapper->enterNativeCall();
}

void UiModelBase::leaveNativeCall (v8::Isolate* isolateOfCall) noexcept
{
    if (auto* wrapper = JSUiWrapper::forIsolate (isolateOfCall))
        wrapper->leaveNativeCall();
}

//==============================================================================
UiContext* UiModelBase::getUiContext() const
{
    // Looked up on each call and null when the isolate has no context, which the callers check.
    return UiContext::forIsolate (modelIsolate);
}

// In the play edition always_on_top is neither read, bound, offered to script nor applied, and
// removeChild returns without waiting for the message thread.
bool UiModelBase::isPlayEdition() noexcept
{
    return OndrelEngine::getEdition() == OndrelEngine::Edition::play;
}

void UiModelBase::setChildrenUpdatedListener (ChildrenUpdatedListener* newListener) noexcept
{
    if (childrenListener.load() != newListener)
        childrenListener = newListener;
}

//==============================================================================
std::string UiModelBase::describeError (const std::string& message) const
{
    // For example, "Argument Error: Invalid child" on a knob with the id gain becomes "Argument
    // Error: Invalid child for control with id: gain of type: knob".
    return message + " for control with id: " + id + " of type: " + type;
}

// A null isolate stands for the model's own.
void UiModelBase::throwScriptError (const std::string& message, v8::Isolate* isolateToUse) const
{
    OndrelEngine::throwScriptString (isolateToUse != nullptr ? isolateToUse : modelIsolate,
                                     describeError (message));
}

void UiModelBase::raiseScriptError (const std::string& message) const
{
    if (auto* wrapper = JSUiWrapper::forIsolate (modelIsolate))
        wrapper->raiseScriptError (describeError (message));
    else
        throwScriptError (message);
}

//==============================================================================
bool UiModelBase::readBaseFromYaml (const YAML::Node& node, const BoundKeys& boundKeys)
{
    // Anything but a map leaves the fields as they are, and the bindings are still made. Within a
    // map, a key that is absent or cannot be decoded keeps the former value: "alpha: high" changes
    // nothing.
    if (node.IsMap())
    {
        bool flag = false;
        double number = 0.0;

        if (readYamlBool (node, "visible", flag))
            visible = flag;

        if (readYamlBool (node, "enabled", flag))
            enabled = flag;

        if (readYamlDouble (node, "alpha", number))
            alpha = number;

        if (readYamlBool (node, "wants_keyboard_focus", flag))
            wantsKeyboardFocus = flag;

        if (readYamlBool (node, "click_grabs_keyboard_focus", flag))
            clickGrabsKeyboardFocus = flag;

        if (!isPlayEdition() && readYamlBool (node, "always_on_top", flag))
            alwaysOnTop = flag;
    }

    // Comes after the plain values, because the binding callbacks compare with the fields: what
    // the description states is the starting point, and just a differing bound value is announced.
    return bindCommonProperties (boundKeys);
}

// Uses the camel-case names of the script side and JavaScript's own conversions, which are looser
// than YAML's. No listener is notified here; the values reach a control through
// applyCommonProperties.
bool UiModelBase::readBaseFromJs (v8::Local<v8::Object> description, const BoundKeys& boundKeys)
{
    auto context = modelIsolate->GetCurrentContext();

    const auto readFlag = [&] (const char* name, std::atomic<bool>& field)
    {
        // Any value that is present is converted by truthiness: visible: 0 gives false and
        // visible: "no" gives true. This differs from assigning the property later, where
        // setCommon accepts nothing but true. A getter that throws reads as undefined and so gives
        // false.
        if (hasOwnJsProperty (description, modelIsolate, name))
            field = readProperty (modelIsolate, description, name)->BooleanValue (modelIsolate);
    };

    readFlag ("visible", visible);
    readFlag ("enabled", enabled);

    // The text "0.5" becomes 0.5, while "abc", or an object whose conversion throws, becomes NaN.
    // The TryCatch keeps that exception from reaching the script.
    if (hasOwnJsProperty (description, modelIsolate, "alpha"))
    {
        v8::TryCatch tryCatch (modelIsolate);
        alpha = readProperty (modelIsolate, description, "alpha")
                    ->NumberValue (context)
                    .FromMaybe (std::numeric_limits<double>::quiet_NaN());
    }

    readFlag ("wantsKeyboardFocus", wantsKeyboardFocus);
    readFlag ("clickGrabsKeyboardFocus", clickGrabsKeyboardFocus);

    if (!isPlayEdition())
        readFlag ("alwaysOnTop", alwaysOnTop);

    return bindCommonProperties (boundKeys);
}

// Binds the properties whose key appears in boundKeys with a trailing "&", such as "visible&". The
// result is true whether or not a binding was made, so it does not tell if one succeeded.
bool UiModelBase::bindCommonProperties (const BoundKeys& boundKeys)
{
    const auto has = [&boundKeys] (const char* key) { return boundKeys.count (key) > 0; };

    // Makes one binding for a flag field. The name is captured as a bare pointer and read again at
    // each callback, so it must be a string literal; a temporary's text would be gone by then.
    const auto bindFlag =
        [this] (const char* name, std::atomic<bool> UiModelBase::*field, void (UiModelBase::*notify)())
    {
        bindProperties ({name},
                        [name, field, notify] (UiModelBase& model)
                        {
                            const bool current = (model.*field).load();
                            const bool bound = model.getBool (name, current);

                            // An unchanged value sends nothing, so a binding that reports the same
                            // state repeatedly does not flood the message thread.
                            if (bound != current)
                            {
                                model.*field = bound;
                                (model.*notify)();
                            }
                        });
    };

    if (has ("visible&"))
        bindFlag ("visible", &UiModelBase::visible, &UiModelBase::notifyVisibilityChanged);

    if (has ("enabled&"))
        bindFlag ("enabled", &UiModelBase::enabled, &UiModelBase::notifyEnablementChanged);

    // With alpha at 1.0 and a bound value of 0.4, the second comparison below holds, the field
    // becomes 0.4 and one notification is posted.
    if (has ("alpha&"))
        bindProperties ({"alpha"},
                        [] (UiModelBase& model)
                        {
                            const double current = model.alpha.load();
                            const double bound = model.getDouble ("alpha", current);

                            // A NaN on either side is no change.
                            if (bound < current || bound > current)
                            {
                                model.alpha = bound;
                                model.notifyAlphaChanged();
                            }
                        });

    // The two flags share a binding because the listener receives them together. Either key is
    // enough to create it, and a change of both within one callback sends a single notification.
    if (has ("wants_keyboard_focus&") || has ("click_grabs_keyboard_focus&"))
        bindProperties ({"wants_keyboard_focus", "click_grabs_keyboard_focus"},
                        [] (UiModelBase& model)
                        {
                            const bool wants =
                                model.getBool ("wants_keyboard_focus", model.wantsKeyboardFocus);
                            const bool grabs =
                                model.getBool ("click_grabs_keyboard_focus", model.clickGrabsKeyboardFocus);

                            if (wants != model.wantsKeyboardFocus || grabs != model.clickGrabsKeyboardFocus)
                            {
                                model.wantsKeyboardFocus = wants;
                                model.clickGrabsKeyboardFocus = grabs;
                                model.notifyKeyboardFocusFlagsChanged();
                            }
                        });

    if (!isPlayEdition() && has ("always_on_top&"))
        bindFlag ("always_on_top", &UiModelBase::alwaysOnTop, &UiModelBase::notifyAlwaysOnTopChanged);

    return true;
}

// Ties a property to an instrument parameter or to a value that script binds, depending on the
// first part of the path. A later call for the same property replaces the earlier binding.
void UiModelBase::bindProperty (const std::string& propertyName, const std::string& sourcePath)
{
    auto* context = getUiContext();
    // Only the first dot splits the path: "instrument.filter.cutoff" gives the head "instrument"
    // and the rest "filter.cutoff". Without a dot, "cutoff" serves as both.
    const auto dot = sourcePath.find ('.');
    const auto head = dot == std::string::npos ? sourcePath : sourcePath.substr (0, dot);
    const auto rest = dot == std::string::npos ? sourcePath : sourcePath.substr (dot + 1);

    if (head == "instrument")
    {
        // A missing context ends in the same error as an unknown parameter, so the code after the
        // check may use the context and the entry freely.
        auto* entry = context != nullptr ? context->findParameter (rest) : nullptr;

        if (entry == nullptr || entry->parameter == nullptr)
            return raiseScriptError ("Tried to bind to instrument property " + rest +
                                     " but it doesn't exist.");

        getProperties()[propertyName] = UiProperty::forParameter (context, entry->parameter->index);

        // The control shows what its value is bound to, else the first parameter bound to it:
        // the parts that parameter's script hides it leaves out.
        if (propertyName == "value" || shownParameter.load() < 0)
            followParameterShape (entry->parameter->index);

        return;
    }

    // The source is not looked up here, so a script binding to an unknown name raises no error at
    // this point, unlike an instrument parameter.
    getProperties()[propertyName] = UiProperty::forScriptBinding (context, head, rest);
}

void UiModelBase::followParameterShape (int32_t parameterId)
{
    auto* context = getUiContext();

    if (context == nullptr)
        return;

    // Set before the callback is registered, because the callback compares it with its own
    // parameter and may run during the binding itself; stored later, that first call would be
    // ignored. Example: a property bound to parameter 3 is followed first, then the value is bound
    // to 7. From then on the callback for 3 finds 7 and returns.
    shownParameter = parameterId;
    context->bindParameterShape (getProperties(), parameterId,
                                 [token = lifetime, model = this, context, parameterId] (bool atBinding)
                                 {
                                     const std::lock_guard<std::recursive_mutex> guard (token->lock);

                                     // A later binding of the value follows its own parameter.
                                     if (!token->alive || model->shownParameter.load() != parameterId)
                                         return;

                                     const auto parts = context->parameterHiddenParts (parameterId);

                                     // The exchange stores the new parts and returns the old ones
                                     // in one step, so the control is told only of a difference.
                                     if (model->hiddenParts.exchange (parts) != parts)
                                         model->notifyHiddenPartsChanged();

                                     // Skipped for the call made at binding time, as nothing has
                                     // been reshaped yet. Later calls get here even if the hidden
                                     // parts stayed the same.
                                     if (!atBinding)
                                         model->shownParameterReshaped();
                                 });
}

// Calls onChange when one of the named properties changes. The list of changed names is not passed
// on, so the task has to read its properties itself and compare. False when there is no context or
// no task.
bool UiModelBase::bindProperties (std::vector<std::string> names, ModelTask onChange)
{
    auto* context = getUiContext();

    if (context == nullptr || onChange == nullptr)
        return false;

    // The registry calls back on the thread that reports a change; the lifetime token keeps a
    // callback from reaching a model whose teardown has begun.
    return UiContext::bindProperties (
        *context, *this, std::move (names),
        [token = lifetime, model = this, task = std::move (onChange)] (std::vector<std::string>)
        {
            // Comes after the registry's lock, which is held around the callback; other code that
            // needs both must keep that order.
            const std::lock_guard<std::recursive_mutex> guard (token->lock);

            if (token->alive)
                task (*model);
        });
}

//==============================================================================
bool UiModelBase::canAdopt (const UiModelBase* child) const
{
    // A child that has a parent is refused, so moving a model means removing it from the old
    // parent first.
    if (child == nullptr || child == this || child->getParent() != nullptr)
        return false;

    // Keeps the tree free of rings: with A above B above C, C cannot take A, although A has no
    // parent itself. Descendants need no search, since they have a parent and were refused above.
    for (auto* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent())
        if (ancestor == child)
            return false;

    return true;
}

// Does just the id registration and the parent link. The caller must have passed canAdopt and must
// add the child to both lists afterwards, or the child would name a parent that does not list it.
void UiModelBase::attach (UiModelBase& child)
{
    JSUiWrapper::registerModel (modelIsolate, child);
    child.parent = this;
}

// Adds the child at the end. When it is refused nothing has changed. With notify false the child
// joins the tree, but nobody is told to build its control.
bool UiModelBase::appendChild (UiModelBase* child, bool notify)
{
    if (!canAdopt (child))
        return false;

    attach (*child);

    {
        auto handle = std::make_unique<v8::Global<v8::Object>>();

        // A strong handle: as long as the parent lists the child, the child is not collected, even
        // if script drops its own reference. A child without a script object gets an empty handle
        // to keep the positions aligned.
        if (!child->persistent().IsEmpty())
            handle->Reset (modelIsolate, child->persistent());

        const std::lock_guard<std::mutex> guard (childrenLock);
        // Both lists change under one lock and must stay parallel: the handle at an index belongs
        // to the child at that index, and detachChild relies on it.
        children.push_back (child);
        childObjects.push_back (std::move (handle));
    }

    // With the parent or the child hidden there is no control to build yet; making it visible
    // later sends its own notification.
    if (notify && isVisible() && child->isVisible())
        notifyChildAdded (child);

    return true;
}

// The reference must be a child of this model; null is refused and does not mean the end of the
// list.
bool UiModelBase::insertBefore (UiModelBase* newChild, UiModelBase* referenceChild)
{
    if (!canAdopt (newChild))
        return false;

    {
        // Checked before attach, so that a wrong reference leaves the new child unregistered and
        // without a parent.
        const std::lock_guard<std::mutex> guard (childrenLock);

        if (std::find (children.begin(), children.end(), referenceChild) == children.end() ||
            referenceChild == nullptr)
            return false;
    }

    attach (*newChild);

    {
        auto handle = std::make_unique<v8::Global<v8::Object>>();

        if (!newChild->persistent().IsEmpty())
            handle->Reset (modelIsolate, newChild->persistent());

        const std::lock_guard<std::mutex> guard (childrenLock);
        // Searched again because the lock was released in between and the message thread may have
        // removed a child. In A, B, C, inserting X before B gives position 1 and A, X, B, C; if B
        // has gone meanwhile, the position is the end of the list.
        const auto at = std::find (children.begin(), children.end(), referenceChild) - children.begin();
        children.insert (children.begin() + at, newChild);
        childObjects.insert (childObjects.begin() + at, std::move (handle));
    }

    // Sent whatever the visibility of the two models, unlike in appendChild, so the listener has
    // to look at the state itself.
    notifyChildVisibility (this, newChild);
    return true;
}

// Takes the child out of both lists but does not release its handle, because this may run on the
// message thread, where script handles must not be reset. False when the model is not a child of
// this one.
bool UiModelBase::detachChild (UiModelBase* child)
{
    const std::lock_guard<std::mutex> guard (childrenLock);
    const auto found = std::find (children.begin(), children.end(), child);

    if (found == children.end())
        return false;

    const auto index = found - children.begin();
    // Moved aside, the handle still keeps the child alive, so its control can be removed before
    // the model goes. The emptied slot is erased next.
    handlesToRelease.push_back (std::move (childObjects[(size_t)index]));
    childObjects.erase (childObjects.begin() + index);
    children.erase (found);
    child->parent = nullptr;
    return true;
}

// Runs on the script thread. Afterwards the children that were detached may be collected, so it
// must follow the removal of their controls.
void UiModelBase::releaseDetachedHandles()
{
    std::vector<std::unique_ptr<v8::Global<v8::Object>>> released;

    {
        const std::lock_guard<std::mutex> guard (childrenLock);
        // Swapped out under the lock and reset without it, so the message thread is not held up
        // meanwhile.
        released.swap (handlesToRelease);
    }

    for (auto& handle : released)
        if (handle != nullptr)
            handle->Reset();
}

// The order matters: the listener takes the control away, the child leaves the lists, the waiting
// thread is woken, and the handle is released last. The removal may be null when no one waits.
void UiModelBase::removeOnMessageThread (UiModelBase* child, const std::shared_ptr<Removal>& removal)
{
    bool found = false;

    {
        const std::lock_guard<std::mutex> guard (childrenLock);
        // Compares addresses without touching the child, which may have been removed since the
        // task was posted. It is used only when it is still listed.
        found = std::find (children.begin(), children.end(), child) != children.end();
    }

    if (found)
        JSUiWrapper::withWrapperOf (modelIsolate,
                                    [this, child] (JSUiWrapper&)
                                    {
                                        if (auto* listenerOfTree = getChildrenUpdatedListener())
                                            listenerOfTree->childRemoved (this, child->getControl());
                                    });

    const bool removed = found && detachChild (child);

    // Fulfilled after the detachment, so a waiter that is woken already sees the tree without the
    // child.
    if (removal != nullptr)
        removal->promise.set_value (removed);

    // The child's handle goes on the script thread, after its control is gone.
    postToScriptThread ([] (UiModelBase& model) { model.releaseDetachedHandles(); });
}

// Removes the child and its control. The play edition returns as soon as the child is out of the
// lists; otherwise the script thread waits for the message thread, for a limited time.
bool UiModelBase::removeChild (UiModelBase* child)
{
    if (child == nullptr)
        return false;

    // The ids of the subtree go first, each model before its children.
    std::function<void (UiModelBase&)> unregisterTree = [this, &unregisterTree] (UiModelBase& model)
    {
        JSUiWrapper::unregisterModel (modelIsolate, model);

        // Goes over a copy of the children, so the lock of each model is free again while its
        // subtree is visited.
        for (auto* below : model.getChildren())
            if (below != nullptr)
                unregisterTree (*below);
    };

    unregisterTree (*child);

    if (isPlayEdition())
    {
        // Out of the tree at once; the handle that keeps the child alive goes only after its
        // control, which refers to it, is removed on the message thread.
        if (!detachChild (child))
            return false;

        // The child's pointer may be used in the task because its handle was moved to
        // handlesToRelease, which the task has emptied on the script thread only after the control
        // is gone.
        postToMessageThread (
            [child] (UiModelBase& model)
            {
                JSUiWrapper::withWrapperOf (model.getIsolate(),
                                            [&model, child] (JSUiWrapper&)
                                            {
                                                if (auto* listenerOfTree = model.getChildrenUpdatedListener())
                                                    listenerOfTree->childRemoved (&model,
                                                                                  child->getControl());
                                            });

                model.postToScriptThread ([] (UiModelBase& parentModel)
                                          { parentModel.releaseDetachedHandles(); });
            });
        return true;
    }

    const auto started = std::chrono::steady_clock::now();
    // Shared with the task, since this function may return on a timeout before the promise is
    // fulfilled.
    auto removal = std::make_shared<Removal>();
    auto result = removal->promise.get_future();

    postToMessageThread ([child, removal] (UiModelBase& model)
                         { model.removeOnMessageThread (child, removal); });

    // The message thread may itself be waiting for this thread: the wait is bounded, and a
    // removal that comes later still happens.
    constexpr auto slice = std::chrono::milliseconds (5);
    // The wait is checked after every slice: a removal done after 12 ms ends the third slice
    // early, and one that does not come is given up at the first check past 251 ms, after about 51
    // slices.
    constexpr auto bound = std::chrono::milliseconds (251);

    while (result.wait_for (slice) != std::future_status::ready)
        if (std::chrono::steady_clock::now() - started >= bound)
            return false;

    // False here means the child was no longer in the list. The false after a timeout means
    // something else: the removal is still queued.
    const bool removed = result.get();
    // Already on the script thread, so the handle can go at once; the release that the task posted
    // as well then finds an empty list.
    releaseDetachedHandles();
    return removed;
}

bool UiModelBase::removeChildAt (int index)
{
    UiModelBase* child = nullptr;

    {
        // Held just to read the entry, because removeChild takes the same lock, which is not
        // recursive.
        const std::lock_guard<std::mutex> guard (childrenLock);

        if (index < 0 || (size_t)index >= children.size())
            return false;

        child = children[(size_t)index];
    }

    if (child == nullptr)
        return false;

    // The result is not passed on: true says that the index named a child, not that its removal
    // was finished within the wait.
    removeChild (child);
    return true;
}

// Returns a copy, so callers can walk it without the lock while the tree changes. The pointers own
// nothing and are no proof that a child is still listed later.
std::vector<UiModelBase*> UiModelBase::getChildren() const
{
    const std::lock_guard<std::mutex> guard (childrenLock);
    return children;
}

int UiModelBase::getNumChildren() const
{
    const std::lock_guard<std::mutex> guard (childrenLock);
    return (int)children.size();
}

//==============================================================================
void UiModelBase::notifyVisibilityChanged()
{
    // The task reads the state when it runs: hiding and showing a model in quick succession may
    // report the last state twice. The model's own listener hears of it before the tree's.
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->visibilityChanged (model.isShown());

            // Looked at here to spare the detour through the wrapper when nobody listens, and read
            // again inside, where the listener may have been cleared.
            if (model.getChildrenUpdatedListener() != nullptr)
                JSUiWrapper::withWrapperOf (model.getIsolate(),
                                            [&model] (JSUiWrapper&)
                                            {
                                                if (auto* tree = model.getChildrenUpdatedListener())
                                                    tree->childVisibilityChanged (&model);
                                            });
        });
}

void UiModelBase::notifyEnablementChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->enablementChanged (model.isEnabled());
        });
}

void UiModelBase::notifyAlphaChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->alphaChanged (model.getAlpha());
        });
}

// Sends both flags whichever of them changed, as the listener takes them as a pair.
void UiModelBase::notifyKeyboardFocusFlagsChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->keyboardFocusFlagsChanged (model.getWantsKeyboardFocus(),
                                                  model.getClickGrabsKeyboardFocus());
        });
}

void UiModelBase::notifyAlwaysOnTopChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->alwaysOnTopChanged (model.isAlwaysOnTop());
        });
}

// Hidden parts can affect whether the control is shown, so the listener receives that state
// afresh.
void UiModelBase::notifyHiddenPartsChanged()
{
    postToMessageThread (
        [] (UiModelBase& model)
        {
            if (auto* shown = model.getListener())
                shown->hiddenPartsChanged (model.isShown());
        });
}

void UiModelBase::notifyChildAdded (UiModelBase* child)
{
    // The models are read when the task runs, so the task sees the latest state of a burst of
    // changes; a child that left meanwhile is passed over.
    postToMessageThread (
        [child] (UiModelBase& model)
        {
            JSUiWrapper::withWrapperOf (
                model.getIsolate(),
                [&model, child] (JSUiWrapper&)
                {
                    auto* parentControl = model.getControl();
                    const auto current = model.getChildren();

                    // The order of the conditions matters: the child is looked for by address
                    // first and asked for its visibility only once it is known to be listed. The
                    // parent's control must exist and be visible, or there is nothing to build
                    // into.
                    if (!model.isVisible() ||
                        std::find (current.begin(), current.end(), child) == current.end() ||
                        !child->isVisible() || parentControl == nullptr || !parentControl->isVisible())
                        return;

                    if (auto* tree = model.getChildrenUpdatedListener())
                        tree->childAdded (parentControl, child);
                });
        });
}

void UiModelBase::notifyChildVisibility (UiModelBase* owner, UiModelBase* model)
{
    if (owner == nullptr || model == nullptr)
        return;

    // Posted through the owner, so the notification is dropped if the owner is torn down first.
    owner->postToMessageThread (
        [model] (UiModelBase& ownerModel)
        {
            JSUiWrapper::withWrapperOf (ownerModel.getIsolate(),
                                        [&ownerModel, model] (JSUiWrapper&)
                                        {
                                            if (auto* tree = ownerModel.getChildrenUpdatedListener())
                                                tree->childVisibilityChanged (model);
                                        });
        });
}

// Gives a control the current state of its model in one go; later changes arrive one by one
// through the listener. It sets component properties, so it belongs on the message thread.
void UiModelBase::applyCommonProperties (juce::Component& component) const
{
    component.setVisible (isShown());
    component.setEnabled (isEnabled());
    component.setAlpha ((float)getAlpha());
    component.setWantsKeyboardFocus (getWantsKeyboardFocus());
    component.setMouseClickGrabsKeyboardFocus (getClickGrabsKeyboardFocus());

    if (!isPlayEdition())
        component.setAlwaysOnTop (isAlwaysOnTop());
}

//==============================================================================
bool UiModelBase::hasCallback (const std::string& name) const
{
    return callbacks.count (name) > 0;
}

// Runs the handler that script registered under the name, or nothing when there is none. Script
// thread only, since the callbacks have no lock. An exception is reported to the host and not
// passed to the caller.
void UiModelBase::callJsCallback (const std::string& name, int argc, v8::Local<v8::Value>* argv)
{
    const auto found = callbacks.find (name);

    if (found == callbacks.end())
        return;

    const v8::HandleScope scope (modelIsolate);
    auto context = modelIsolate->GetCurrentContext();
    // A local handle keeps the function alive during the call, even if the handler calls on() with
    // its own name and so replaces the stored one.
    auto callable = found->second.Get (modelIsolate);

    if (context.IsEmpty() || !callable->IsFunction())
        return;

    v8::TryCatch tryCatch (modelIsolate);

    if ((callable->Call (context, context->Global(), argc, argv).IsEmpty() || tryCatch.HasCaught()) &&
        !tryCatch.HasTerminated())
    {
        const auto text = OndrelEngine::describeJsException (tryCatch, modelIsolate);

        if (auto* host = OndrelEngine::ScriptHostContext::forIsolate (modelIsolate))
            OndrelEngine::reportUncaughtUiException (*host, text);
    }
}

void UiModelBase::postJsCallback (const std::string& name)
{
    // The callbacks are the script thread's: the name is looked up when the task runs there.
    postToScriptThread ([name] (UiModelBase& model) { model.callJsCallback (name, 0, nullptr); });
}

void UiModelBase::postJsCallback (const std::string& name, int value)
{
    postToScriptThread (
        [name, value] (UiModelBase& model)
        {
            // Made inside the task, because V8 values may be created only on the script thread;
            // the handle lives in the scope that postToScriptThread opens.
            v8::Local<v8::Value> argument = v8::Integer::New (model.getIsolate(), value);
            model.callJsCallback (name, 1, &argument);
        });
}

// The value crosses the threads in a form without V8 handles and is converted when the task runs.
void UiModelBase::postJsCallbackValue (const std::string& name, OndrelEngine::ScriptValue value)
{
    postToScriptThread (
        [name, value = std::move (value)] (UiModelBase& model)
        {
            auto argument = OndrelEngine::toJsValue (model.getIsolate(), value);
            model.callJsCallback (name, 1, &argument);
        });
}

void UiModelBase::postJsCallback (const std::string& name, bool value)
{
    postJsCallbackValue (name, OndrelEngine::ScriptValue (value));
}

void UiModelBase::postJsCallbackValue (const std::string& name, double value)
{
    postJsCallbackValue (name, OndrelEngine::ScriptValue (value));
}

void UiModelBase::postJsCallbackArray (const std::string& name, std::vector<double> values)
{
    postJsCallbackValue (name, OndrelEngine::ScriptValue (std::move (values)));
}

// The property's name is also the callback's name: a handler set with on("value", f) receives the
// new value as a string, so "0.5" and not the number.
void UiModelBase::onPropertyChanged (const std::string& name, const std::string& text)
{
    postToScriptThread (
        [name, text] (UiModelBase& model)
        {
            v8::Local<v8::Value> argument = jsString (model.getIsolate(), text);
            model.callJsCallback (name, 1, &argument);
        });
}

//==============================================================================
namespace
{
// The methods sit on the prototype and can be called on anything: const f = knob.appendChild; f(x)
// has no model as receiver and ends in this error. Callers must return when they get null.
UiModelBase* receiverOf (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto* model = UiModelBase::fromJs (info.This());

    if (model == nullptr)
        OndrelEngine::throwScriptString (info.GetIsolate(), "Illegal invocation: the receiver is no control");

    return model;
}

// For accessors the holder is the object that has the property, which may differ from the receiver
// when script reads it through an inheriting object. Null raises no error here.
template <typename Info> UiModelBase* holderOf (const Info& info)
{
    return UiModelBase::fromJs (info.Holder());
}

void getCommon (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&info]
                                {
                                    auto* model = holderOf (info);

                                    if (model == nullptr)
                                        return;

                                    // One getter serves all the common properties; the number was
                                    // stored by initTemplate and has to match the enum.
                                    switch ((Common)info.Data().As<v8::Int32>()->Value())
                                    {
                                        case Common::visible:
                                            info.GetReturnValue().Set (model->isVisible());
                                            break;
                                        case Common::enabled:
                                            info.GetReturnValue().Set (model->isEnabled());
                                            break;
                                        case Common::alpha:
                                            info.GetReturnValue().Set (model->getAlpha());
                                            break;
                                        case Common::wantsKeyboardFocus:
                                            info.GetReturnValue().Set (model->getWantsKeyboardFocus());
                                            break;
                                        case Common::clickGrabsKeyboardFocus:
                                            info.GetReturnValue().Set (model->getClickGrabsKeyboardFocus());
                                            break;
                                        case Common::alwaysOnTop:
                                            info.GetReturnValue().Set (model->isAlwaysOnTop());
                                            break;
                                    }
                                });
}

// Gives undefined for a root and for a parent that has no script object.
void getParentOf (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&info]
                                {
                                    auto* model = holderOf (info);
                                    auto* parentModel = model != nullptr ? model->getParent() : nullptr;
                                    const auto object = parentModel != nullptr ? parentModel->getJsObject()
                                                                               : v8::Local<v8::Object>();

                                    if (object.IsEmpty())
                                        info.GetReturnValue().SetUndefined();
                                    else
                                        info.GetReturnValue().Set (object);
                                });
}

// Builds a new array on each read, so script that changes it does not change the tree.
void getChildrenOf (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (
        info,
        [&info]
        {
            auto* isolate = info.GetIsolate();
            auto* model = holderOf (info);
            auto array = v8::Array::New (isolate);

            if (model != nullptr)
            {
                auto context = isolate->GetCurrentContext();
                uint32_t index = 0;

                for (auto* child : model->getChildren())
                {
                    const auto object = child != nullptr ? child->getJsObject() : v8::Local<v8::Object>();

                    // A child without a script object keeps its place as undefined, so the
                    // positions match the indices that removeChild accepts.
                    if (object.IsEmpty())
                        array->Set (context, index++, v8::Undefined (isolate)).Check();
                    else
                        array->Set (context, index++, object).Check();
                }
            }

            info.GetReturnValue().Set (array);
        });
}

void getIdOf (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    UiModelBase::guardCallback (info,
                                [&info]
                                {
                                    if (auto* model = holderOf (info))
                                        info.GetReturnValue().Set (
                                            jsString (info.GetIsolate(), model->getId()));
                                });
}
} // namespace

/** The setter of the common properties' accessors; a member so that it reaches the fields. */
struct UiModelBaseAccess
{
    static void setCommon (v8::Local<v8::String>, v8::Local<v8::Value> value,
                           const v8::PropertyCallbackInfo<void>& info)
    {
        UiModelBase::guardCallback (
            info,
            [&]
            {
                auto* model = holderOf (info);

                if (model == nullptr)
                    return;

                // Only the boolean true sets a flag: 1 or a text gives false.
                const bool flag = value->IsTrue();

                // Each case stores the value first and then posts the notification, because the
                // task reads the field. Equal values are not filtered out: assigning the same
                // value again notifies again, unlike a binding.
                switch ((Common)info.Data().As<v8::Int32>()->Value())
                {
                    case Common::visible:
                        model->visible = flag;
                        model->notifyVisibilityChanged();
                        break;
                    case Common::enabled:
                        model->enabled = flag;
                        model->notifyEnablementChanged();
                        break;
                    case Common::alpha:
                    {
                        // Converting a symbol, or an object whose valueOf throws, fails; alpha
                        // then becomes NaN and the script sees no exception.
                        v8::TryCatch tryCatch (info.GetIsolate());
                        model->alpha = value->NumberValue (info.GetIsolate()->GetCurrentContext())
                                           .FromMaybe (std::numeric_limits<double>::quiet_NaN());
                        model->notifyAlphaChanged();
                        break;
                    }
                    case Common::wantsKeyboardFocus:
                        model->wantsKeyboardFocus = flag;
                        model->notifyKeyboardFocusFlagsChanged();
                        break;
                    case Common::clickGrabsKeyboardFocus:
                        model->clickGrabsKeyboardFocus = flag;
                        model->notifyKeyboardFocusFlagsChanged();
                        break;
                    case Common::alwaysOnTop:
                        model->alwaysOnTop = flag;
                        model->notifyAlwaysOnTopChanged();
                        break;
                }
            });
    }
};

// Prepares the template of a model class. It must be called before the first instance is made,
// because instances take their internal fields and accessors from it.
void UiModelBase::initTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();
    // Field 0 is for the model's pointer and field 1 for the tag; with fewer, wrapModel sets no
    // tag and fromJs does not recognise the object.
    instance->SetInternalFieldCount (2);

    const auto method = [&] (const char* name, v8::FunctionCallback callback)
    { type->PrototypeTemplate()->Set (isolate, name, v8::FunctionTemplate::New (isolate, callback)); };

    method ("appendChild", &UiModelBase::appendChildFromJs);
    method ("insertBefore", &UiModelBase::insertBeforeFromJs);
    method ("removeChild", &UiModelBase::removeChildFromJs);
    method ("on", &UiModelBase::onFromJs);
    method ("grabKeyboardFocus", &UiModelBase::grabKeyboardFocusFromJs);
    method ("unfocusAllControls", &UiModelBase::unfocusAllControlsFromJs);

    const auto name = [isolate] (const char* text)
    { return v8::String::NewFromUtf8 (isolate, text).ToLocalChecked(); };

    // These three have no setter: script changes the tree through the methods, and the id is fixed
    // at construction.
    instance->SetAccessor (name ("parent"), &getParentOf);
    instance->SetAccessor (name ("children"), &getChildrenOf);
    instance->SetAccessor (name ("id"), &getIdOf);

    const auto common = [&] (const char* accessor, Common which)
    {
        // The enum value travels as the accessor's data, which lets one getter and one setter
        // serve every common property.
        instance->SetAccessor (name (accessor), &getCommon, &UiModelBaseAccess::setCommon,
                               v8::Int32::New (isolate, (int32_t)which));
    };

    common ("visible", Common::visible);
    common ("enabled", Common::enabled);
    common ("alpha", Common::alpha);
    common ("wantsKeyboardFocus", Common::wantsKeyboardFocus);
    common ("clickGrabsKeyboardFocus", Common::clickGrabsKeyboardFocus);

    if (!isPlayEdition())
        common ("alwaysOnTop", Common::alwaysOnTop);
}

//==============================================================================
void UiModelBase::appendChildFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       auto* model = receiverOf (info);

                       if (model == nullptr)
                           return;

                       // Exactly one argument is accepted; a second one is an error, not ignored.
                       auto* child = info.Length() == 1 ? fromJs (info[0]) : nullptr;

                       if (child == nullptr)
                           return model->throwScriptError (
                               "Argument Error: Expected exactly 1 object argument");

                       // Asked here although appendChild asks again, because appendChild only
                       // returns false, while script is to get an exception that names the
                       // control.
                       if (!model->canAdopt (child))
                       {
                           info.GetReturnValue().Set (false);
                           return model->throwScriptError ("Argument Error: Invalid child");
                       }

                       info.GetReturnValue().Set (model->appendChild (child, true));
                   });
}

void UiModelBase::insertBeforeFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       auto* model = receiverOf (info);

                       if (model == nullptr)
                           return;

                       auto* newChild = info.Length() == 2 ? fromJs (info[0]) : nullptr;
                       auto* referenceChild = info.Length() == 2 ? fromJs (info[1]) : nullptr;

                       if (newChild == nullptr || referenceChild == nullptr)
                           return model->throwScriptError (
                               "Argument Error: Expected exactly 2 object arguments");

                       if (!model->canAdopt (newChild))
                       {
                           info.GetReturnValue().Set (false);
                           return model->throwScriptError ("Argument Error: Invalid child");
                       }

                       // False without an exception when the reference is a model but no child of
                       // this one.
                       info.GetReturnValue().Set (model->insertBefore (newChild, referenceChild));
                   });
}

void UiModelBase::removeChildFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       auto* model = receiverOf (info);

                       if (model == nullptr)
                           return;

                       const std::string wrongArgument =
                           "Argument Error: Expected exactly 1 Integer argument or 1 object argument";

                       if (info.Length() != 1)
                           return model->throwScriptError (wrongArgument);

                       // An index must be a whole number: 1.5 and "0" are neither an Int32 nor a
                       // model and end in the argument error below.
                       if (info[0]->IsInt32())
                       {
                           const auto index = info[0].As<v8::Int32>()->Value();

                           // Checked here to give script a precise error; removeChildAt checks
                           // again under the lock, as the list may shrink in between.
                           if (index < 0 || index >= model->getNumChildren())
                           {
                               info.GetReturnValue().Set (false);
                               return model->throwScriptError (
                                   "Argument Error: The index provided is out of bounds");
                           }

                           info.GetReturnValue().Set (model->removeChildAt (index));
                           return;
                       }

                       if (auto* child = fromJs (info[0]))
                       {
                           // May be false after the bounded wait even though the removal still
                           // takes place later.
                           info.GetReturnValue().Set (model->removeChild (child));
                           return;
                       }

                       info.GetReturnValue().Set (false);
                       model->throwScriptError (wrongArgument);
                   });
}

void UiModelBase::onFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (
        info,
        [&info]
        {
            auto* model = receiverOf (info);

            if (model == nullptr)
                return;

            auto* isolate = info.GetIsolate();
            const auto name =
                info.Length() == 2 && info[0]->IsString() ? jsToText (isolate, info[0]) : std::string();

            if (name.empty() || !info[1]->IsFunction())
                return model->throwScriptError (
                    "TypeError: Setting a parameter change listeners requires a string argument (the name of "
                    "the parameter) and the listener function.");

            // A name has one handler: a second on() for it replaces the first. The handle is
            // strong, so the function stays alive until it is replaced or the model is destroyed.
            model->callbacks[name].Reset (isolate, info[1].As<v8::Function>());
            info.GetReturnValue().Set (true);
        });
}

void UiModelBase::grabKeyboardFocusFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       // The call returns before the focus moves. The control is looked up when
                       // the task runs, so a model that has lost its control by then does nothing.
                       if (auto* model = receiverOf (info))
                           model->postToMessageThread (
                               [] (UiModelBase& focused)
                               {
                                   if (auto* focusTarget = focused.getControl())
                                       focusTarget->grabKeyboardFocus();
                               });
                   });
}

void UiModelBase::unfocusAllControlsFromJs (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&info]
                   {
                       if (auto* model = receiverOf (info))
                           model->postToMessageThread (
                               [] (UiModelBase& focused)
                               {
                                   // Clears the focus wherever it is, not just on this model's
                                   // control, but only when this model has a control and some
                                   // component has the focus.
                                   if (focused.getControl() != nullptr &&
                                       juce::Component::getCurrentlyFocusedComponent() != nullptr)
                                       juce::Component::unfocusAllComponents();
                               });
                   });
}
