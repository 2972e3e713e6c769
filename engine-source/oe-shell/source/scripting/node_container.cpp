#include <scripting/script_host.h>
#include <scripting/script_platform.h>

#include <concurrentqueue/concurrentqueue.h>
#include <node.h>
#include <uv.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <new>
#include <utility>

namespace OndrelEngine
{

struct NodeContainer::Core : std::enable_shared_from_this<NodeContainer::Core>
{
    // Who may wake the script thread. Posters send a wake-up only while the state is running and
    // count themselves in `senders` around it; the script thread leaves "running" and then waits
    // for the count to be zero before it closes the wake-up handle, so no uv_async_send ever
    // reaches a closing handle (sequentially consistent on both sides).
    enum class State
    {
        starting,
        running,
        closing,
        ended
    };

    using Queue = moodycamel::ConcurrentQueue<ScriptTask>;

    explicit Core (Options o) : options (std::move (o)) {}

    ~Core()
    {
        // tasks still queued (posted after the script thread ended) are freed with the queue
    }

    void start()
    {
        thread = std::thread ([self = shared_from_this()] { self->run(); });
    }

    //==============================================================================
    void post (ScriptTask task) noexcept;
    void wake() noexcept;
    bool requestStop (std::chrono::milliseconds bound);
    bool waitUntilEnded (std::chrono::milliseconds bound) const;

    //==============================================================================
    void run();
    void runEnvironment (node::CommonEnvironmentSetup& setup);
    void runTasks();
    bool runSource (const std::string& source, const std::string& name);
    void stopEnvironment (int code);
    void finish (std::optional<int> code, std::string error);

    //==============================================================================
    // The running-time watchdog, with a limit only. The script thread marks when it leaves its
    // event loop to run script (busySince) and when it is back (its prepare handle, just before
    // the loop waits); the watchdog thread asks an isolate interrupt of a stretch that lasts too
    // long, and the interrupt, on the script thread inside the running script, terminates it.
    // The termination is cancelled once it has unwound the script (the outermost call's end, a
    // microtask checkpoint's end, or back in the loop), unless the container is stopping.
    bool hasWatchdog() const noexcept { return options.runningTimeLimit.count() > 0; }
    void startWatchdog (v8::Isolate* iso, uv_loop_t* loop);
    void stopWatchdog (v8::Isolate* iso);
    void watch();
    void markBusy() noexcept;
    void nativeWork (bool beginning) noexcept;
    void afterScriptRan();
    std::string describeStop() const;
    static void interruptRunningScript (v8::Isolate* iso, void* data);

    static void beforeCall (v8::Isolate*)
    {
        if (auto* core = scriptThreadCore)
            core->markBusy();
    }

    static void callCompleted (v8::Isolate*)
    {
        if (auto* core = scriptThreadCore)
            core->afterScriptRan();
    }

    static void microtasksCompleted (v8::Isolate*, void* data)
    {
        static_cast<Core*> (data)->afterScriptRan();
    }

    /** The container whose script thread this is (the isolate's call callbacks carry no data). */
    static inline thread_local Core* scriptThreadCore = nullptr;

    /** The script thread's running clock, in ns, never 0: the time that has passed, less the time
        the thread stood ready while other work held every processor. On a loaded machine a
        stretch of script is kept from running for far longer than it runs; only its own time may
        count against the limit. Any thread may read it once the watchdog has started. */
    std::int64_t now() const noexcept;

    const Options options;
    Queue queue;
    const std::uint64_t id = nextId.fetch_add (1);
    std::thread thread;

    std::atomic<State> state{State::starting};
    std::atomic<int> senders{0};
    std::atomic<bool> stopRequested{false};
    uv_async_t wakeHandle{};
    uv_timer_t parameterTimer{};
    int handlesClosed = 0; // script thread

    std::thread watchdog;
    std::mutex watchdogLock;
    std::condition_variable watchdogWake;
    bool watchdogEnds = false;              // guarded by watchdogLock
    std::atomic<std::int64_t> busySince{0}; // when the running stretch began (now()); 0: none
    int schedulerStats = -1;                // the script thread's /proc schedstat, -1: unreadable
    uv_prepare_t idleHandle{};              // script thread, as the rest below
    uv_check_t pollEndHandle{};
    int nativeWorkDepth = 0;
    bool stoppedByWatchdog = false;
    std::uint64_t watchdogStops = 0;
    std::string stoppedAt; // the script name and line where the watchdog stopped it
    /** Node's clearAsyncIdStack: a stopped callback leaves the async contexts its callers'
        script pushed, which Node clears as it does after an uncaught exception. */
    v8::Global<v8::Function> clearAsyncIds;

    // script thread; other threads read `isolate` (to terminate running script) and `host` under
    // isolateLock while the state is running
    node::Environment* env = nullptr;
    std::optional<int> exitCodeFromScript;
    mutable std::mutex isolateLock;
    v8::Isolate* isolate = nullptr;
    std::unique_ptr<ScriptHostContext> host;

    mutable std::mutex endLock;
    mutable std::condition_variable endChanged;
    bool hasEnded = false;       // guarded by endLock
    std::optional<int> exitCode; // guarded by endLock
    std::string startError;      // guarded by endLock

    static inline std::atomic<std::uint64_t> nextId{1};
};

namespace
{
/** The producer tokens of the calling thread, one per container it posted to, so that each
    thread's tasks keep their order. A token whose container has gone is forgotten without its
    destructor (which would touch the freed queue); its storage goes with the entry. */
class ProducerTokens
{
public:
    ~ProducerTokens()
    {
        for (auto& entry : entries)
            if (auto core = entry->core.lock())
                entry->token()->~ProducerToken();
    }

    moodycamel::ProducerToken* tokenFor (NodeContainer::Core& core) noexcept
    {
        for (auto it = entries.begin(); it != entries.end();)
        {
            if ((*it)->id == core.id)
                return (*it)->token();

            if ((*it)->core.expired())
                it = entries.erase (it);
            else
                ++it;
        }

        try
        {
            // each token stays where it was made: the queue keeps a pointer back to it
            entries.push_back (std::make_unique<Entry>());
            auto& entry = *entries.back();
            entry.id = core.id;
            entry.core = core.weak_from_this();
            auto* token = new (&entry.storage) moodycamel::ProducerToken (core.queue);

            if (!token->valid())
            {
                token->~ProducerToken();
                entries.pop_back();
                return nullptr;
            }

            return token;
        }
        catch (...)
        {
            return nullptr;
        }
    }

private:
    struct Entry
    {
        std::uint64_t id = 0;
        std::weak_ptr<NodeContainer::Core> core;
        alignas (moodycamel::ProducerToken) unsigned char storage[sizeof (moodycamel::ProducerToken)];

        moodycamel::ProducerToken* token()
        {
            return std::launder (reinterpret_cast<moodycamel::ProducerToken*> (&storage));
        }
    };

    std::vector<std::unique_ptr<Entry>> entries;
};

thread_local ProducerTokens producerTokens;

void nameThisThread()
{
    pthread_setname_np (pthread_self(), "sv script");
}
} // namespace

//==============================================================================
void NodeContainer::Core::post (ScriptTask task) noexcept
{
    if (!task)
        return;

    auto* token = producerTokens.tokenFor (*this);

    // without a token the task cannot be queued in order, so it is not queued at all
    if (token == nullptr)
        return;

    bool queued = false;

    try
    {
        queued = queue.enqueue (*token, std::move (task));
    }
    catch (...)
    {
    }

    if (queued)
        wake();
}

void NodeContainer::Core::wake() noexcept
{
    senders.fetch_add (1);

    if (state.load() == State::running)
        uv_async_send (&wakeHandle);

    senders.fetch_sub (1);
}

bool NodeContainer::Core::requestStop (std::chrono::milliseconds bound)
{
    if (thread.get_id() == std::this_thread::get_id())
        return false;

    {
        // under the lock, so that the watchdog never cancels the termination of a stop
        std::lock_guard<std::mutex> lock (isolateLock);
        stopRequested = true;

        if (isolate != nullptr && state.load() == State::running)
            isolate->TerminateExecution();
    }

    wake();
    return waitUntilEnded (bound);
}

bool NodeContainer::Core::waitUntilEnded (std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> lock (endLock);
    return endChanged.wait_for (lock, bound, [this] { return hasEnded; });
}

void NodeContainer::Core::finish (std::optional<int> code, std::string error)
{
    state = State::ended;
    std::lock_guard<std::mutex> lock (endLock);
    hasEnded = true;
    exitCode = code;
    startError = std::move (error);
    endChanged.notify_all();
}

//==============================================================================
void NodeContainer::Core::run()
{
    nameThisThread();
    scriptThreadCore = this;

    auto* platform = scriptPlatform();

    if (platform == nullptr)
        return finish (std::nullopt, scriptPlatformError());

    std::vector<std::string> errors;
    const auto flags = static_cast<node::EnvironmentFlags::Flags> (
        node::EnvironmentFlags::kNoCreateInspector | node::EnvironmentFlags::kNoNativeAddons |
        node::EnvironmentFlags::kNoGlobalSearchPaths);
    auto setup = node::CommonEnvironmentSetup::Create (
        platform, &errors, std::vector<std::string>{"sonivault"}, std::vector<std::string>{}, flags);

    if (setup == nullptr)
    {
        std::string text = "the script environment could not be made";

        for (const auto& e : errors)
            text += ": " + e;

        return finish (std::nullopt, text);
    }

    runEnvironment (*setup);

    // the environment, its isolate and its loop go here, on their own thread
    setup.reset();

    // tasks that never ran are freed here, on the script thread, when nobody posts any more
    // ones posted later are freed with the queue
    ScriptTask dropped;
    while (queue.try_dequeue (dropped))
        dropped = nullptr;

    finish (exitCodeFromScript.value_or (0), {});
}

void NodeContainer::Core::runEnvironment (node::CommonEnvironmentSetup& setup)
{
    v8::Isolate* const iso = setup.isolate();
    env = setup.env();

    v8::Locker locker (iso);
    v8::Isolate::Scope isolateScope (iso);
    v8::HandleScope handleScope (iso);
    v8::Context::Scope contextScope (setup.context());

    node::SetProcessExitHandler (env, [this] (node::Environment*, int code) { stopEnvironment (code); });

    auto* loop = setup.event_loop();
    wakeHandle.data = this;
    uv_async_init (loop, &wakeHandle,
                   [] (uv_async_t* handle) { static_cast<Core*> (handle->data)->runTasks(); });
    parameterTimer.data = this;
    uv_timer_init (loop, &parameterTimer);

    if (!options.keepAlive)
        uv_unref (reinterpret_cast<uv_handle_t*> (&wakeHandle));

    uv_unref (reinterpret_cast<uv_handle_t*> (&parameterTimer));

    host.reset (
        new ScriptHostContext (iso, setup.context(), [this] (ScriptTask task) { post (std::move (task)); }));
    host->targetEngine = options.targetEngine;
    host->environment = std::make_unique<JavascriptEnvironment> (*host, setup.context());

    uv_timer_start (
        &parameterTimer,
        [] (uv_timer_t* handle)
        {
            auto* core = static_cast<Core*> (handle->data);
            v8::HandleScope scope (core->isolate);
            core->host->drainParameterValues();
        },
        10, 10);

    bool loaded = false;

    {
        v8::TryCatch tryCatch (iso);
        loaded = !node::LoadEnvironment (env, "").IsEmpty();

        if (!loaded && !stopRequested)
        {
            describeJsException (tryCatch, iso);
            exitCodeFromScript = 1;
        }
    }

    {
        std::lock_guard<std::mutex> lock (isolateLock);
        isolate = iso;
        state = State::running;
    }

    if (hasWatchdog())
        startWatchdog (iso, loop);

    // A poster that still saw "starting" sent no wake-up; once it has left wake(), its task is
    // visible to the first drain below (its decrement is what this load reads).
    while (senders.load() != 0)
        std::this_thread::yield();

    if (stopRequested)
        iso->TerminateExecution();

    if (loaded && !stopRequested)
    {
        if (options.mainSource.empty() || runSource (options.mainSource, options.mainName))
        {
            // what was posted before the environment was up
            runTasks();

            if (!stopRequested && !exitCodeFromScript)
            {
                const auto code = node::SpinEventLoop (env);

                if (code.IsJust() && !exitCodeFromScript)
                    exitCodeFromScript = code.FromJust();
            }
        }
    }

    {
        std::lock_guard<std::mutex> lock (isolateLock);
        state = State::closing;
        isolate = nullptr;
    }

    while (senders.load() != 0)
        std::this_thread::yield();

    uv_timer_stop (&parameterTimer);
    auto closed = [] (uv_handle_t* handle) { ++static_cast<Core*> (handle->data)->handlesClosed; };
    uv_close (reinterpret_cast<uv_handle_t*> (&wakeHandle), closed);
    uv_close (reinterpret_cast<uv_handle_t*> (&parameterTimer), closed);
    int handlesToClose = 2;

    if (hasWatchdog())
    {
        stopWatchdog (iso);
        uv_close (reinterpret_cast<uv_handle_t*> (&idleHandle), closed);
        uv_close (reinterpret_cast<uv_handle_t*> (&pollEndHandle), closed);
        handlesToClose += 2;
    }

    while (handlesClosed < handlesToClose)
        uv_run (loop, UV_RUN_NOWAIT);

    // the host's handles go before their isolate
    host.reset();
    env = nullptr;
}

void NodeContainer::Core::stopEnvironment (int code)
{
    if (!exitCodeFromScript)
        exitCodeFromScript = code;

    stopRequested = true;
    node::Stop (env);
}

void NodeContainer::Core::runTasks()
{
    if (stopRequested)
    {
        if (env != nullptr)
            node::Stop (env);

        return;
    }

    markBusy();
    v8::HandleScope handleScope (isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Context::Scope contextScope (context);

    // one callback scope a batch, so that promise jobs and process.nextTick callbacks queued by
    // the tasks run when the batch ends
    node::CallbackScope callbackScope (isolate, v8::Object::New (isolate), {0, 0});

    // a batch is bounded so that timers and I/O still get their turn under a stream of posts
    constexpr int maxTasksPerBatch = 1024;
    ScriptTask task;

    for (int i = 0; i < maxTasksPerBatch && !stopRequested; ++i)
    {
        if (!queue.try_dequeue (task))
            return;

        try
        {
            v8::HandleScope taskScope (isolate);
            task();
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "script task failed: %s\n", e.what());
        }
        catch (...)
        {
            std::fprintf (stderr, "script task failed\n");
        }

        task = nullptr;
    }

    if (!stopRequested && queue.size_approx() > 0)
        uv_async_send (&wakeHandle);
}

bool NodeContainer::Core::runSource (const std::string& source, const std::string& name)
{
    markBusy();
    const auto stopsBefore = watchdogStops;
    v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();
    v8::TryCatch tryCatch (isolate);

    v8::Local<v8::String> text, scriptName;
    v8::Local<v8::Script> script;

    if (v8::String::NewFromUtf8 (isolate, source.data(), v8::NewStringType::kNormal,
                                 static_cast<int> (source.size()))
            .ToLocal (&text) &&
        v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocal (&scriptName))
    {
        v8::ScriptOrigin origin (isolate, scriptName);

        if (v8::Script::Compile (context, text, &origin).ToLocal (&script) &&
            !script->Run (context).IsEmpty())
            return true;
    }

    if (tryCatch.HasTerminated() || stopRequested)
        return false;

    // A script the watchdog stopped was told of; what it set up before goes on.
    if (watchdogStops != stopsBefore)
    {
        host->stopDescription.clear();
        return true;
    }

    describeJsException (tryCatch, isolate);
    stopEnvironment (1);
    return false;
}

//==============================================================================
std::int64_t NodeContainer::Core::now() const noexcept
{
    auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds> (
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();

    // The kernel's figures for the thread: time on a processor, then time ready but waiting for
    // one (both ns). A wait still under way is added once the thread runs again, so the watchdog
    // may see a stretch as longer than it is; the script thread's own check is exact.
    if (schedulerStats >= 0)
    {
        char text[96];
        const auto length = ::pread (schedulerStats, text, sizeof (text) - 1, 0);

        if (length > 0)
        {
            text[length] = 0;
            unsigned long long onProcessor = 0, waiting = 0;

            if (std::sscanf (text, "%llu %llu", &onProcessor, &waiting) == 2)
                ticks -= static_cast<std::int64_t> (waiting);
        }
    }

    return std::max<std::int64_t> (ticks, 1);
}

void NodeContainer::Core::startWatchdog (v8::Isolate* iso, uv_loop_t* loop)
{
    schedulerStats = ::open ("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    host->nativeWork = [this] (bool beginning) { nativeWork (beginning); };

    iso->AddBeforeCallEnteredCallback (&beforeCall);
    iso->AddCallCompletedCallback (&callCompleted);
    iso->AddMicrotasksCompletedCallback (&microtasksCompleted, this);

    // Just before the loop waits the stretch ends; right after its poll, a termination that
    // unwound no call of its own is cancelled before the timers would call into a terminated
    // isolate.
    idleHandle.data = this;
    uv_prepare_init (loop, &idleHandle);
    uv_prepare_start (&idleHandle,
                      [] (uv_prepare_t* handle)
                      {
                          auto* core = static_cast<Core*> (handle->data);
                          core->afterScriptRan();
                          core->host->stopDescription.clear();

                          if (core->nativeWorkDepth == 0)
                              core->busySince = 0;
                      });
    uv_unref (reinterpret_cast<uv_handle_t*> (&idleHandle));

    pollEndHandle.data = this;
    uv_check_init (loop, &pollEndHandle);
    uv_check_start (&pollEndHandle,
                    [] (uv_check_t* handle) { static_cast<Core*> (handle->data)->afterScriptRan(); });
    uv_unref (reinterpret_cast<uv_handle_t*> (&pollEndHandle));

    // Taken before any script of the environment's runs (quietly: the binding is deprecated for
    // scripts).
    {
        v8::HandleScope scope (iso);
        const auto context = iso->GetCurrentContext();
        const char* const source =
            "(() => { const quiet = process.noDeprecation; process.noDeprecation = true;"
            " try { return process.binding('async_wrap').clearAsyncIdStack; }"
            " finally { process.noDeprecation = quiet; } })()";
        v8::TryCatch tryCatch (iso);
        v8::Local<v8::Script> script;
        v8::Local<v8::Value> function;

        if (v8::Script::Compile (context, v8::String::NewFromUtf8 (iso, source).ToLocalChecked())
                .ToLocal (&script) &&
            script->Run (context).ToLocal (&function) && function->IsFunction())
            clearAsyncIds.Reset (iso, function.As<v8::Function>());
    }

    watchdog = std::thread ([this] { watch(); });
}

void NodeContainer::Core::stopWatchdog (v8::Isolate* iso)
{
    {
        std::lock_guard<std::mutex> lock (watchdogLock);
        watchdogEnds = true;
        watchdogWake.notify_all();
    }

    watchdog.join();

    if (schedulerStats >= 0)
        ::close (std::exchange (schedulerStats, -1));

    uv_prepare_stop (&idleHandle);
    uv_check_stop (&pollEndHandle);
    iso->RemoveBeforeCallEnteredCallback (&beforeCall);
    iso->RemoveCallCompletedCallback (&callCompleted);
    iso->RemoveMicrotasksCompletedCallback (&microtasksCompleted, this);
    host->nativeWork = nullptr;
    clearAsyncIds.Reset();
    busySince = 0;
}

void NodeContainer::Core::watch()
{
    pthread_setname_np (pthread_self(), "sv script watch");

    const auto limit =
        std::chrono::duration_cast<std::chrono::nanoseconds> (options.runningTimeLimit).count();
    // A stretch is seen at most a quarter of the limit late.
    const auto poll = std::max<std::int64_t> (limit / 4, 1000000);
    std::int64_t interrupted = 0, ranWhenAsked = 0;
    std::unique_lock<std::mutex> lock (watchdogLock);

    while (!watchdogEnds)
    {
        auto wait = poll;
        const auto since = busySince.load();

        if (since != 0)
        {
            const auto ran = now() - since;

            if (ran < limit)
            {
                wait = std::min (poll, limit - ran);
            }
            else if (since != interrupted || ran - ranWhenAsked >= poll)
            {
                // The interrupt runs once the script thread runs script: native work and the
                // idle loop are never interrupted. It stops the script only if the stretch has
                // run for the limit by the thread's own exact count; otherwise it is asked again
                // while the stretch goes on.
                interrupted = since;
                ranWhenAsked = ran;
                std::lock_guard<std::mutex> isolateGuard (isolateLock);

                if (isolate != nullptr && state.load() == State::running && !stopRequested)
                    isolate->RequestInterrupt (&Core::interruptRunningScript, this);
            }
        }

        watchdogWake.wait_for (lock, std::chrono::nanoseconds (wait));
    }
}

void NodeContainer::Core::markBusy() noexcept
{
    if (hasWatchdog() && nativeWorkDepth == 0 && busySince.load (std::memory_order_relaxed) == 0)
        busySince = now();
}

void NodeContainer::Core::nativeWork (bool beginning) noexcept
{
    if (beginning)
    {
        if (nativeWorkDepth++ == 0)
            busySince = 0;
    }
    else if (nativeWorkDepth > 0 && --nativeWorkDepth == 0)
    {
        busySince = now();
    }
}

void NodeContainer::Core::interruptRunningScript (v8::Isolate* iso, void* data)
{
    auto* core = static_cast<Core*> (data);
    const auto since = core->busySince.load();
    const auto limit =
        std::chrono::duration_cast<std::chrono::nanoseconds> (core->options.runningTimeLimit).count();

    // A stretch that ended since the watchdog asked is not this one.
    if (since == 0 || core->nativeWorkDepth > 0 || core->stoppedByWatchdog || core->now() - since < limit)
        return;

    core->stoppedAt.clear();

    {
        v8::HandleScope scope (iso);
        const auto trace = v8::StackTrace::CurrentStackTrace (iso, 1);

        if (trace->GetFrameCount() > 0)
        {
            const auto frame = trace->GetFrame (iso, 0);
            v8::String::Utf8Value name (iso, frame->GetScriptNameOrSourceURL());

            const auto line = std::to_string (frame->GetLineNumber());
            core->stoppedAt = *name != nullptr && name.length() > 0
                                  ? std::string (*name, static_cast<size_t> (name.length())) + ":" + line
                                  : "line " + line;
        }
    }

    std::lock_guard<std::mutex> lock (core->isolateLock);

    if (core->stopRequested)
        return;

    core->stoppedByWatchdog = true;
    iso->TerminateExecution();
}

void NodeContainer::Core::afterScriptRan()
{
    if (!stoppedByWatchdog)
        return;

    v8::Isolate* iso = nullptr;

    {
        std::lock_guard<std::mutex> lock (isolateLock);

        // a stop's termination stays
        if (stopRequested || isolate == nullptr)
            return;

        iso = isolate;
        iso->CancelTerminateExecution();
    }

    stoppedByWatchdog = false;

    if (!clearAsyncIds.IsEmpty())
    {
        v8::HandleScope scope (iso);
        v8::TryCatch tryCatch (iso);
        const auto context = iso->GetCurrentContext();

        if (!context.IsEmpty())
        {
            [[maybe_unused]] const auto cleared =
                clearAsyncIds.Get (iso)->Call (context, v8::Undefined (iso), 0, nullptr);
        }
    }

    ++watchdogStops;
    const auto text = describeStop();
    std::fprintf (stderr, "%s\n", text.c_str());
    host->stopDescription = text;

    // what runs after the stopped script gets a stretch of its own
    if (nativeWorkDepth == 0)
        busySince = now();

    if (options.onScriptStopped)
    {
        try
        {
            options.onScriptStopped (text);
        }
        catch (...)
        {
        }
    }
}

std::string NodeContainer::Core::describeStop() const
{
    const auto ms = options.runningTimeLimit.count();
    const auto limit = ms % 1000 == 0 ? std::to_string (ms / 1000) + " s" : std::to_string (ms) + " ms";
    auto text = "Script stopped: it ran for longer than " + limit + " without returning";

    if (!stoppedAt.empty())
        text += "\n" + stoppedAt;

    return text;
}

//==============================================================================
NodeContainer::NodeContainer() : NodeContainer (Options{}) {}

NodeContainer::NodeContainer (Options options) : core (std::make_shared<Core> (std::move (options)))
{
    core->start();
}

NodeContainer::~NodeContainer()
{
    if (!core->requestStop (std::chrono::seconds (5)))
    {
        // The script thread is stuck in native code; it keeps its own reference to the core, so
        // leaving it behind is safe. Waiting forever would hang the host.
        std::fprintf (stderr, "script thread did not stop in time; left running\n");
        core->thread.detach();
        return;
    }

    core->thread.join();
}

void NodeContainer::post (ScriptTask task) noexcept
{
    core->post (std::move (task));
}

void NodeContainer::runScript (std::string source, std::string name)
{
    post ([core = core.get(), source = std::move (source), name = std::move (name)]
          { core->runSource (source, name); });
}

bool NodeContainer::stop (std::chrono::milliseconds bound)
{
    return core->requestStop (bound);
}

bool NodeContainer::waitUntilStopped (std::chrono::milliseconds bound) const
{
    return core->waitUntilEnded (bound);
}

bool NodeContainer::isRunning() const
{
    return core->state.load() == Core::State::running && !core->stopRequested;
}

std::optional<int> NodeContainer::getExitCode() const
{
    std::lock_guard<std::mutex> lock (core->endLock);
    return core->hasEnded ? core->exitCode : std::nullopt;
}

std::string NodeContainer::getStartError() const
{
    std::lock_guard<std::mutex> lock (core->endLock);
    return core->startError;
}

ScriptHostContext* NodeContainer::getHostContext() const
{
    std::lock_guard<std::mutex> lock (core->isolateLock);
    return core->state.load() == Core::State::running ? core->host.get() : nullptr;
}

} // namespace OndrelEngine
