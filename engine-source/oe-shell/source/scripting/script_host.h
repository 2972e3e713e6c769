#pragma once

// The instruments' script host: each plug-in instance runs its JavaScript in a Node.js environment
// of its own, on a thread of its own (the script thread, named "sv script"). Other threads reach
// it only by posting tasks; every V8 handle is made, used and released on the script thread.

#include <v8.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace OndrelEngine
{

class JavascriptEnvironment;
class OEPub;
class ScriptHostContext;

/** A task for the script thread: a callable without arguments that owns everything it captured.
    It must not own V8 handles (they may only die on the script thread, before their isolate). */
using ScriptTask = std::function<void()>;

/** A value that crosses between the script thread and the others: a binding's value, a trigger's
    argument. Empty (std::monostate) stands for undefined, null and anything not listed. */
using ScriptValue =
    std::variant<std::monostate, bool, double, std::string, std::vector<double>, std::vector<std::string>>;

/** Copies a script value into a ScriptValue: booleans, numbers, strings, and arrays made only of
    numbers or only of strings; anything else gives the empty value. Script thread only. */
ScriptValue toScriptValue (v8::Isolate* isolate, v8::Local<v8::Value> value);

/** The script value of a ScriptValue (undefined for the empty value). Script thread only. */
v8::Local<v8::Value> toJsValue (v8::Isolate* isolate, const ScriptValue& value);

//==============================================================================
/** The Node.js environment of one instrument and its script thread.

    The constructor starts the thread, which makes the environment (no inspector, no process
    state, no native add-ons, no global module search paths), runs the options' script and then
    the environment's event loop; the destructor stops it. process.exit() and an uncaught
    exception stop this environment only, with their exit code; the process and the other
    environments go on.

    Any thread may post() tasks; the script thread runs them. A container can be made from any
    thread, but not from a script thread.
*/
class NodeContainer
{
public:
    struct Options
    {
        /** A script run once the environment is up, before any posted task (empty: none). An
            uncaught exception in it is described on stderr and stops the environment with 1. */
        std::string mainSource;
        /** The script name that errors and stack traces show for mainSource. */
        std::string mainName = "main.js";
        /** True: the environment runs until stop() (a plug-in instance). False: it ends as a
            Node.js program does, once its event loop has nothing left to do (the command line). */
        bool keepAlive = true;
        /** The engine instance that content opened by the scripts loads into (a plug-in's own);
            null: each content object makes an instance of its own (the command line). Not owned:
            it must outlive the container. */
        OEPub* targetEngine = nullptr;
        /** How long script may run at a stretch, from the moment the script thread leaves its
            event loop until it comes back (zero: without limit). A watchdog thread stops a script
            that runs longer with the isolate's termination, as soon as it runs script again; the
            termination is then cancelled, so the environment, its other scripts and the content
            it loaded go on. The native work a script waits for does not count (see
            UncountedNativeWork). */
        std::chrono::milliseconds runningTimeLimit{0};
        /** Called on the script thread with the description of every script the limit stopped
            (which also goes to stderr, and to the describeJsException of the stopped call). */
        std::function<void (const std::string& description)> onScriptStopped;
    };

    NodeContainer();
    explicit NodeContainer (Options options);

    /** Stops the environment (see stop()) and waits up to 5 s for its thread. A thread stuck in
        native code for longer is left to end by itself (it holds what it still uses), so the
        host never hangs here. */
    ~NodeContainer();

    //==============================================================================
    /** Queues a task for the script thread and wakes it. Never waits, never throws.

        The tasks of one posting thread run in the order that thread posted them. A task is freed
        once: after it ran, or, when the container stops first, when it is dropped unrun; a task
        the queue cannot take (no memory) is dropped at once. Tasks posted before the environment
        is up run once it is. Not from the audio thread: use ScriptHostContext::postParameterValue.
    */
    void post (ScriptTask task) noexcept;

    /** Posts a task that compiles and runs a script in the environment's global scope; an
        uncaught exception in it is described on stderr and stops the environment with 1. */
    void runScript (std::string source, std::string name);

    //==============================================================================
    /** Asks the environment to stop (running script is terminated) and waits at most `bound`
        for its thread to end. @returns true when it has ended. Tasks still queued are dropped.
        Safe from any thread but the script thread; calling it again is harmless. */
    bool stop (std::chrono::milliseconds bound = std::chrono::seconds (5));

    /** Waits at most `bound` for the environment to end by itself. @returns whether it has. */
    bool waitUntilStopped (std::chrono::milliseconds bound) const;

    /** True once the environment is up and until it begins to stop. */
    bool isRunning() const;

    /** The environment's exit code once it has ended: the code given to process.exit(), that of an
        uncaught exception, or process.exitCode when its loop ran dry; none while it runs. */
    std::optional<int> getExitCode() const;

    /** Why the environment could not be made (empty when it was). */
    std::string getStartError() const;

    /** The script host record of this environment's isolate while it runs, else null. Use it only
        on the script thread, or while the container is known to run. */
    ScriptHostContext* getHostContext() const;

    struct Core;

private:
    std::shared_ptr<Core> core;

    NodeContainer (const NodeContainer&) = delete;
    NodeContainer& operator= (const NodeContainer&) = delete;
};

//==============================================================================
/** The script host's record of one isolate: the way to its container's task queue, the trigger
    functions, the bindings, the uncaught-UI-exception callback and the parameter values. Made and
    destroyed on the script thread; what other threads may call says so.
*/
class ScriptHostContext
{
public:
    /** The record of an isolate, or null when it has none (an unknown isolate never ends the
        host). Any thread; the record lives as long as its environment runs. */
    static ScriptHostContext* forIsolate (v8::Isolate* isolate);

    /** The isolate of this record. */
    v8::Isolate* getIsolate() const noexcept { return isolate; }

    /** True on this record's script thread. */
    bool isScriptThread() const noexcept { return std::this_thread::get_id() == scriptThread; }

    /** Posts a task to this record's container (see NodeContainer::post). Any thread. */
    void post (ScriptTask task) const noexcept;

    /** The engine instance that content opened by this isolate's scripts loads into, or null
        when each content object makes its own (NodeContainer::Options::targetEngine). */
    OEPub* getTargetEngine() const noexcept { return targetEngine; }

    /** The environment that set up this isolate's script objects. Script thread only. */
    JavascriptEnvironment& getEnvironment() const { return *environment; }

    //==============================================================================
    /** Calls the trigger function registered under `name` (object name, ".", function name), with
        the object registered under the part of the name before its first "." as receiver and
        `argument` as the only argument, inside a callback scope and a try-catch scope. A thrown
        exception is described and handed to reportUncaughtUiException(). Nothing is called when
        no function is registered under the name or no object under its object name (a
        registration whose receiver was null or undefined stores none). Script thread only.
        @returns false when nothing was called. */
    bool callTrigger (const std::string& name, const ScriptValue& argument);

    /** Posts callTrigger(name, argument); nothing for an empty name. Any thread. */
    void postTriggerCall (std::string name, ScriptValue argument);

    /** The same two without argument: the function is called with none at all. */
    bool callTrigger (const std::string& name);
    void postTriggerCall (std::string name);

    //==============================================================================
    /** A copy of the value that the script last gave the binding `object`.`property`; the empty
        value when there is none. Any thread (a lock guards the cache). */
    ScriptValue bindingValue (std::string_view object, std::string_view property) const;

    /** Whether the script has registered the binding under key ("object.property"). Any thread. */
    bool hasBinding (const std::string& key) const;

    //==============================================================================
    /** Hands a parameter's new normalised value to the script thread, where the handler set with
        setParameterValueHandler() receives it. Safe on the audio thread: no allocation, no lock,
        no system call; a fixed ring of fixed-size records that a script-thread timer drains. A
        record that does not fit (ring full, name longer than kMaxParameterNameLength) is dropped.
    */
    void postParameterValue (std::string_view name, float value) noexcept;

    static constexpr std::size_t kMaxParameterNameLength = 63;

    /** Sets who receives posted parameter values on the script thread (empty: they are dropped).
        Script thread only. */
    void setParameterValueHandler (std::function<void (const std::string& name, float value)> handler);

    //==============================================================================
    /** Whether new binding listeners are left uncalled at registration (while the owner restores
        its state, say). Any thread. */
    void setInitialBindingCallsSuppressed (bool shouldBeSuppressed) noexcept
    {
        initialCallsSuppressed = shouldBeSuppressed;
    }
    bool areInitialBindingCallsSuppressed() const noexcept { return initialCallsSuppressed; }

    ~ScriptHostContext();

private:
    friend struct NodeContainer::Core;
    friend class JavascriptEnvironment;
    friend class UncountedNativeWork;
    friend void reportUncaughtUiException (ScriptHostContext& host, std::string text);
    friend std::string describeJsException (v8::TryCatch& tryCatch, v8::Isolate* isolate);

    using Poster = std::function<void (ScriptTask)>;
    ScriptHostContext (v8::Isolate* isolate, v8::Local<v8::Context> context, Poster poster);

    void drainParameterValues();

    /** callTrigger with the argument, or with none for null. */
    bool callTriggerWith (const std::string& name, const ScriptValue* argument);

    struct ParameterRing;

    v8::Isolate* const isolate;
    const std::thread::id scriptThread;
    v8::Global<v8::Context> context;
    const Poster poster;
    OEPub* targetEngine = nullptr;
    std::unique_ptr<JavascriptEnvironment> environment;

    // script thread only
    std::map<std::string, v8::Global<v8::Function>> triggerFunctions;
    std::map<std::string, v8::Global<v8::Object>> triggerReceivers;
    v8::Global<v8::Function> uncaughtUiExceptionCallback;
    std::function<void (const std::string&, float)> parameterValueHandler;

    // written on the script thread, read from any thread under bindingLock
    mutable std::mutex bindingLock;
    std::map<std::string, ScriptValue> bindingValues;

    std::unique_ptr<ParameterRing> parameterRing;
    std::atomic<bool> initialCallsSuppressed{false};

    // script thread: the running-time watchdog's side (set by the container when it has one)
    std::function<void (bool beginning)> nativeWork;
    /** The description of the script the watchdog stopped last, until a caller's
        describeJsException of the stopped call takes it (the stopped call leaves no exception). */
    std::string stopDescription;

    ScriptHostContext (const ScriptHostContext&) = delete;
    ScriptHostContext& operator= (const ScriptHostContext&) = delete;
};

/** Native work that a script waits for (opening content, loading an instrument, rendering a
    file): while one of these lives, the script thread's running time is not counted against the
    container's limit (NodeContainer::Options::runningTimeLimit), and it is counted afresh from
    when the last one goes. Script thread only; nothing for an isolate without a host record. */
class UncountedNativeWork
{
public:
    explicit UncountedNativeWork (v8::Isolate* isolate);
    ~UncountedNativeWork();

private:
    ScriptHostContext* host;

    UncountedNativeWork (const UncountedNativeWork&) = delete;
    UncountedNativeWork& operator= (const UncountedNativeWork&) = delete;
};

/** Posts to the script thread a call of the function that the script registered with
    "registerUncaughtUIExceptionCallback" (receiver undefined, `text` as its only argument);
    nothing happens when none is registered. Any thread. */
void reportUncaughtUiException (ScriptHostContext& host, std::string text);

/** The text of a caught script exception: the exception as a string ("<string conversion
    failed>" when that fails), then, when the message has them, the script name and line
    ("name:line"), the source line and the stack trace, one to a line. A call that the running-
    time watchdog stopped leaves no exception of its own: its description is the watchdog's.
    Also written to stderr. Script thread only. */
std::string describeJsException (v8::TryCatch& tryCatch, v8::Isolate* isolate);

/** Throws a plain string into the script (how the host's script functions report misuse). */
void throwScriptString (v8::Isolate* isolate, std::string_view text);

/** Runs the body of a native script callback so that a C++ exception becomes a script Error
    (with the exception's what()) instead of ending the host. Use it in every callback that can
    throw:  static void cb (const v8::FunctionCallbackInfo<v8::Value>& info)
            { runNativeCallback (info, [&] { ... }); } */
template <typename Body>
void runNativeCallback (const v8::FunctionCallbackInfo<v8::Value>& info, Body&& body) noexcept
{
    std::string failure;

    try
    {
        body();
        return;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown native error";
    }

    auto* isolate = info.GetIsolate();
    v8::Local<v8::String> message;

    if (v8::String::NewFromUtf8 (isolate, failure.c_str()).ToLocal (&message))
        isolate->ThrowException (v8::Exception::Error (message));
}

//==============================================================================
/** The script objects of one environment, made on the script thread once the environment exists:
    the host's globals (_registerTriggerFunction, _registerBinding, _updateBinding) and the engine
    object "OndrelEngine" with registerUncaughtUIExceptionCallback. Upper layers (the user
    interface) add their script classes through setUiClassHooks().
*/
class JavascriptEnvironment
{
public:
    /** What an upper layer adds to every environment; each may be null. */
    struct UiClassHooks
    {
        /** Builds the layer's script classes for the isolate; runs once per environment, before
            the engine object is set up. */
        void (*registerClasses) (v8::Isolate* isolate) = nullptr;
        /** Adds the layer's members to the engine object ("UI", say), right after it is made. */
        void (*setUpEngineObject) (v8::Isolate* isolate, v8::Local<v8::Context> context,
                                   v8::Local<v8::Object> engineObject) = nullptr;
        /** Releases what registerClasses built for the isolate; runs as the environment goes. */
        void (*releaseUiClassTemplates) (v8::Isolate* isolate) = nullptr;
    };

    /** Sets the hooks of every environment made afterwards. Call it once at start-up, before any
        container starts (it is not guarded against environments being made meanwhile). */
    static void setUiClassHooks (UiClassHooks hooks) noexcept;

    /** Adds an edition's builtins to an environment: called on the script thread with each new
        environment's context, after the host's own objects and before any script runs, so that a
        linked binding it adds (node::AddLinkedBinding) is there for process._linkedBinding. */
    using BuiltinInstaller = void (*) (v8::Local<v8::Context> context);

    /** Sets the builtin installer of every environment made afterwards (null: none). Call it once
        at start-up, before any container starts, as setUiClassHooks. */
    static void setBuiltinInstaller (BuiltinInstaller installer) noexcept;

    /** Script thread only; made by the script host once the environment exists. */
    JavascriptEnvironment (ScriptHostContext& host, v8::Local<v8::Context> context);
    ~JavascriptEnvironment();

    /** Releases the user interface of the environment (the UI class hook's release: the models
        still alive, the UI wrapper and context) while the environment is still reachable through
        its host, as the models' teardown takes its bindings out of it. Once; the destructor calls
        it when nobody did. Script thread only. */
    void releaseUserInterface();

    //==============================================================================
    using BindingListener = std::function<void (const ScriptValue& value)>;
    using BindingListenerPosition = std::uint64_t;

    /** Adds a listener to the binding registered under key (object name, ".", property name).
        When the script has registered that binding (_registerBinding), the listener is kept, called
        at once with the binding's current value unless ScriptHostContext's initial calls are
        suppressed, and the answer is {its position, true}; otherwise nothing is kept and the
        answer is {0, false}. Listeners run on the script thread, in the order they were added,
        whenever the script updates the binding (_updateBinding). Script thread only. */
    std::pair<BindingListenerPosition, bool> addBindingListener (const std::string& key,
                                                                 BindingListener listener);

    /** Removes a listener that addBindingListener() added; nothing for an unknown position. */
    void removeBindingListener (BindingListenerPosition position);

    /** The engine object "OndrelEngine". Script thread only. */
    v8::Local<v8::Object> getEngineObject() const;

private:
    struct Listener
    {
        BindingListenerPosition position;
        BindingListener callback;
    };

    static void registerTriggerFunction (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void registerUncaughtUiExceptionCallback (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void registerBinding (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void updateBinding (const v8::FunctionCallbackInfo<v8::Value>& info);

    ScriptHostContext& host;
    const UiClassHooks hooks;
    v8::Global<v8::Object> engineObject;
    std::multimap<std::string, Listener> bindingListeners;
    bool userInterfaceReleased = false;
    BindingListenerPosition nextPosition = 1;

    JavascriptEnvironment (const JavascriptEnvironment&) = delete;
    JavascriptEnvironment& operator= (const JavascriptEnvironment&) = delete;
};

} // namespace OndrelEngine
