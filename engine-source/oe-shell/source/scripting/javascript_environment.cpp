/*
 * Connects scripts with the native side through global functions and an engine object. Scripts
 * register trigger functions and named binding values, which are kept in the host context; native
 * listeners are kept in the environment and called when a script updates a registered binding.
 * Binding values are guarded by the host's lock, while listeners belong to the script thread
 * alone. A binding has to be registered before a listener can be added to it or an update has any
 * effect.
 */
#include <scripting/script_host.h>
#include <scripting/script_text.h>
#include <scripting/varnholt_content_manager.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace OndrelEngine
{
namespace
{
// Shared by the whole process. The constructor copies the hooks, so a later setUiClassHooks
// reaches only environments made after it, and an existing one releases with the same set it
// registered with.
JavascriptEnvironment::UiClassHooks uiClassHooks;
JavascriptEnvironment::BuiltinInstaller builtinInstaller = nullptr;

/** The text of a name argument; false (the script's exception pending) when it has none. */
bool nameText (v8::Isolate* isolate, v8::Local<v8::Value> value, std::string& text)
{
    v8::Local<v8::String> converted;

    // The conversion can run script, such as an object's own toString, and so can throw; a symbol
    // throws too. The number 5 gives the text "5".
    if (!value->ToString (isolate->GetCurrentContext()).ToLocal (&converted))
        return false;

    text = toText (isolate, converted);
    return true;
}

// Works only for callbacks installed with the host as their data, as setFunction does. The data is
// a bare pointer, so the host must outlive every call of such a function.
ScriptHostContext* hostOf (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    return static_cast<ScriptHostContext*> (info.Data().As<v8::External>()->Value());
}

/** The key ("object.property") that a binding call of three arguments names in its first two;
    false (the script's exception pending) when the count is wrong, `failure` beginning that
    message, or a name has no text. */
bool bindingKey (const v8::FunctionCallbackInfo<v8::Value>& info, std::string_view failure, std::string& key)
{
    auto* isolate = info.GetIsolate();

    if (info.Length() != 3)
    {
        throwScriptString (isolate, std::string (failure) + ": Wrong number of arguments (3 expected)");
        return false;
    }

    std::string object, property;

    if (!nameText (isolate, info[0], object) || !nameText (isolate, info[1], property))
        return false;

    // The names "osc" and "gain" give "osc.gain", the same form that addBindingListener must be
    // given to find the value.
    key = object + "." + property;
    return true;
}

// There is no failure path here: ToLocalChecked and Check end the process when V8 cannot make or
// set the function.
void setFunction (v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> target,
                  const char* name, v8::FunctionCallback callback, ScriptHostContext& host)
{
    auto data = v8::External::New (isolate, &host);
    auto function =
        v8::FunctionTemplate::New (isolate, callback, data)->GetFunction (context).ToLocalChecked();
    auto key = v8::String::NewFromUtf8 (isolate, name).ToLocalChecked();
    function->SetName (key);
    target->Set (context, key, function).Check();
}

} // namespace

// Takes a receiver, an object name, a function name and the function. Every check and both name
// conversions come before the first change, so a refused call leaves the host's maps as they were.
void JavascriptEnvironment::registerTriggerFunction (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* host = hostOf (info);

            if (info.Length() != 4)
                return throwScriptString (isolate,
                                          "Register function failed: Wrong number of arguments (4 expected)");

            if (!info[3]->IsFunction())
                return throwScriptString (isolate, "Register function failed: Argument 4 is not a function");

            std::string objectName, functionName;

            if (!nameText (isolate, info[1], objectName) || !nameText (isolate, info[2], functionName))
                return;

            // Registering the same two names again replaces the function, since Reset lets go of
            // the earlier handle.
            host->triggerFunctions[objectName + "." + functionName].Reset (isolate,
                                                                           info[3].As<v8::Function>());

            // the receiver is kept as the first registration under the object name gave it
            v8::Local<v8::Object> receiver;

            // A null or undefined receiver stores nothing, so a later registration under the same
            // object name can still supply one. ToObject wraps a primitive receiver in an object.
            if (host->triggerReceivers.count (objectName) == 0 && !info[0]->IsNullOrUndefined() &&
                info[0]->ToObject (isolate->GetCurrentContext()).ToLocal (&receiver))
                host->triggerReceivers[objectName].Reset (isolate, receiver);
        });
}

void JavascriptEnvironment::registerUncaughtUiExceptionCallback (
    const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto* isolate = info.GetIsolate();

    if (info.Length() != 1)
        return throwScriptString (
            isolate, "registerUncaughtUIExceptionCallback failed: Wrong number of arguments (1 expected)");

    if (!info[0]->IsFunction())
        return throwScriptString (isolate, "registerUncaughtUIExceptionCallback failed: Function expected");

    // One callback is kept for the host; a new registration replaces the one before.
    hostOf (info)->uncaughtUiExceptionCallback.Reset (isolate, info[0].As<v8::Function>());
}

//==============================================================================
void JavascriptEnvironment::setUiClassHooks (UiClassHooks hooks) noexcept
{
    uiClassHooks = hooks;
}

void JavascriptEnvironment::setBuiltinInstaller (BuiltinInstaller installer) noexcept
{
    builtinInstaller = installer;
}

// Must run on the script thread. The order matters to the hooks: classes are registered first, the
// engine object is filled before scripts can reach it by its global name, and the built-in
// installer comes last, when all the globals above exist.
JavascriptEnvironment::JavascriptEnvironment (ScriptHostContext& h, v8::Local<v8::Context> context)
    : host (h), hooks (uiClassHooks)
{
    assert (host.isScriptThread());
    auto* isolate = host.getIsolate();
    v8::HandleScope handleScope (isolate);
    v8::Context::Scope contextScope (context);

    if (hooks.registerClasses != nullptr)
        hooks.registerClasses (isolate);

    auto global = context->Global();
    setFunction (isolate, context, global, "_registerTriggerFunction", registerTriggerFunction, host);
    setFunction (isolate, context, global, "_registerBinding", registerBinding, host);
    setFunction (isolate, context, global, "_updateBinding", updateBinding, host);
    VarnholtContentManager::registerScriptClass (isolate, context);

    auto engine = v8::Object::New (isolate);
    setFunction (isolate, context, engine, "registerUncaughtUIExceptionCallback",
                 registerUncaughtUiExceptionCallback, host);

    if (hooks.setUpEngineObject != nullptr)
        hooks.setUpEngineObject (isolate, context, engine);

    global->Set (context, v8::String::NewFromUtf8Literal (isolate, "OndrelEngine"), engine).Check();
    // The local handle ends with the handle scope; this persistent one keeps the object reachable
    // for getEngineObject.
    engineObject.Reset (isolate, engine);

    if (builtinInstaller != nullptr)
        builtinInstaller (context);
}

// Runs on the script thread while the isolate still exists, because the handles and class
// templates released here belong to it.
JavascriptEnvironment::~JavascriptEnvironment()
{
    assert (host.isScriptThread());
    releaseUserInterface();
    bindingListeners.clear();
    engineObject.Reset();
    VarnholtContentManager::releaseScriptObjects (host.getIsolate());
}

void JavascriptEnvironment::releaseUserInterface()
{
    assert (host.isScriptThread());

    // The flag is set on the first call even when there is no hook, so an early release followed
    // by the destructor runs the hook once.
    if (std::exchange (userInterfaceReleased, true) || hooks.releaseUiClassTemplates == nullptr)
        return;

    hooks.releaseUiClassTemplates (host.getIsolate());
}

// The result is a new local handle, so the caller needs an open handle scope.
v8::Local<v8::Object> JavascriptEnvironment::getEngineObject() const
{
    return engineObject.Get (host.getIsolate());
}

//==============================================================================
std::pair<JavascriptEnvironment::BindingListenerPosition, bool>
JavascriptEnvironment::addBindingListener (const std::string& key, BindingListener listener)
{
    assert (host.isScriptThread());

    ScriptValue current;

    {
        // The value is copied so that the lock is free again before the callback runs. The mutex
        // is not recursive, and a callback that adds another listener takes it again.
        std::lock_guard<std::mutex> lock (host.bindingLock);
        const auto found = host.bindingValues.find (key);

        if (found == host.bindingValues.end())
            return {0, false};

        current = found->second;
    }

    const auto position = nextPosition++;
    auto& kept = bindingListeners.emplace (key, Listener{position, std::move (listener)})->second;

    if (!host.areInitialBindingCallsSuppressed())
        kept.callback (current);

    return {position, true};
}

// Listeners are stored by key, not by position, so this searches them all. An unknown position
// changes nothing, and the return directly after the erase avoids stepping an iterator that is no
// longer valid.
void JavascriptEnvironment::removeBindingListener (BindingListenerPosition position)
{
    assert (host.isScriptThread());

    for (auto it = bindingListeners.begin(); it != bindingListeners.end(); ++it)
        if (it->second.position == position)
            return void (bindingListeners.erase (it));
}

// Registering a key again overwrites its value without calling listeners; only updateBinding calls
// them.
void JavascriptEnvironment::registerBinding (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (info,
                       [&]
                       {
                           std::string key;

                           if (!bindingKey (info, "Register binding failed", key))
                               return;

                           auto* host = hostOf (info);
                           // Converted before the lock is taken, so other threads wait only for
                           // the store itself.
                           auto value = toScriptValue (info.GetIsolate(), info[2]);

                           std::lock_guard<std::mutex> lock (host->bindingLock);
                           host->bindingValues[key] = std::move (value);
                       });
}

// Stores the new value under the lock, then calls the key's listeners without it, so that they may
// read or change bindings themselves.
void JavascriptEnvironment::updateBinding (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (info,
                       [&]
                       {
                           std::string key;

                           if (!bindingKey (info, "Update binding failed", key))
                               return;

                           auto* host = hostOf (info);
                           const auto value = toScriptValue (info.GetIsolate(), info[2]);

                           {
                               std::lock_guard<std::mutex> lock (host->bindingLock);
                               const auto found = host->bindingValues.find (key);

                               // only bindings that the script registered have listeners and a cached value
                               if (found == host->bindingValues.end())
                                   return;

                               // Copied, not moved, because the listeners below are still given
                               // `value`.
                               found->second = value;
                           }

                           // a listener may add or remove listeners: those known when the update came are
                           // called, in their order, unless removed meanwhile
                           auto& listeners = host->environment->bindingListeners;
                           // If listeners 4, 7 and 9 are noted and 4 removes 7 and adds 12, then 7
                           // is no longer found, 9 is called, and 12 waits for the next update.
                           std::vector<BindingListenerPosition> positions;
                           const auto range = listeners.equal_range (key);

                           for (auto it = range.first; it != range.second; ++it)
                               positions.push_back (it->second.position);

                           for (auto position : positions)
                           {
                               // Looked up afresh for each position, since the callback before may
                               // have erased entries that a saved iterator pointed to.
                               const auto current = listeners.equal_range (key);
                               const auto listener = std::find_if (current.first, current.second,
                                                                   [position] (const auto& l)
                                                                   { return l.second.position == position; });

                               if (listener != current.second)
                               {
                                   // The copy keeps the callable alive when the listener removes
                                   // itself during its own call.
                                   auto callback = listener->second.callback;
                                   callback (value);
                               }
                           }
                       });
}

} // namespace OndrelEngine
