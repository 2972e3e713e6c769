/*
 * Exercises the border between script and C++: triggers called into script, bindings read and
 * heard from C++, parameter values, error texts, value conversion and the hooks of upper layers.
 * Scripts go in through `evaluate`, which answers with text, and C++ that belongs on the script
 * thread goes through `onScriptThread`, which posts it and waits. Posted calls and evaluations are
 * handled in turn, so a later `evaluate` sees what earlier triggers did. Data that the script
 * thread writes is read back there, or after a wait that covers the write.
 */
#include "script_test_support.h"

#include <gtest/gtest.h>

#if OE_SCRIPT_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <future>
#include <stdexcept>

using namespace OndrelEngine;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
/** Runs `work` on the container's script thread with its host record and waits for it. */
template <typename Work> void onScriptThread (NodeContainer& container, Work work)
{
    // Shared with the task, so that the promise outlives this function if the wait below runs out
    // first.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();

    container.post (
        [&container, work, done]
        {
            // The record is used without a check, so the container must have one by the time the
            // task runs; a stopped container has none.
            work (*container.getHostContext());
            // Set after the work is done: whatever the work wrote to the caller's locals is
            // visible once the wait returns.
            done->set_value();
        });

    ASSERT_EQ (finished.wait_for (std::chrono::seconds (60)), std::future_status::ready);
}

// Gives each kind of value a distinct look, so that tests can compare plain text: the string true
// prints in quotes and the boolean without. Numbers get six decimals, so 0.25 becomes 0.250000 and
// the list 1, 2.5 becomes [1.000000;2.500000;].
std::string describe (const ScriptValue& value)
{
    // `std::visit` needs a call for each alternative of ScriptValue, so a new alternative needs an
    // overload here as well.
    struct Text
    {
        std::string operator() (std::monostate) const { return "empty"; }
        std::string operator() (bool b) const { return b ? "true" : "false"; }
        std::string operator() (double d) const { return std::to_string (d); }
        std::string operator() (const std::string& s) const { return "'" + s + "'"; }

        std::string operator() (const std::vector<double>& v) const
        {
            std::string t = "[";
            for (auto d : v)
                t += std::to_string (d) + ";";
            return t + "]";
        }

        std::string operator() (const std::vector<std::string>& v) const
        {
            std::string t = "[";
            for (const auto& s : v)
                t += "'" + s + "';";
            return t + "]";
        }
    };

    return std::visit (Text{}, value);
}
} // namespace

TEST (ScriptHost, MisusedHostFunctionsThrowTheirTexts)
{
    struct Case
    {
        const char* call;
        const char* thrown;
    };

    // Argument counts must match exactly: three and five arguments to `_registerTriggerFunction`
    // fail with the same text.
    const Case cases[] = {
        {"_registerTriggerFunction({}, 'a', 'b')",
         "Register function failed: Wrong number of arguments (4 expected)"},
        {"_registerTriggerFunction({}, 'a', 'b', () => 0, 5)",
         "Register function failed: Wrong number of arguments (4 expected)"},
        {"_registerTriggerFunction({}, 'a', 'b', 'not callable')",
         "Register function failed: Argument 4 is not a function"},
        {"OndrelEngine.registerUncaughtUIExceptionCallback()",
         "registerUncaughtUIExceptionCallback failed: Wrong number of arguments (1 expected)"},
        {"OndrelEngine.registerUncaughtUIExceptionCallback(() => 0, () => 0)",
         "registerUncaughtUIExceptionCallback failed: Wrong number of arguments (1 expected)"},
        {"OndrelEngine.registerUncaughtUIExceptionCallback({})",
         "registerUncaughtUIExceptionCallback failed: Function expected"},
        {"_registerBinding('osc', 'level')",
         "Register binding failed: Wrong number of arguments (3 expected)"},
        {"_updateBinding('osc', 'level')", "Update binding failed: Wrong number of arguments (3 expected)"},
    };

    NodeContainer container;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // thrown as plain strings, not Error objects
        EXPECT_EQ (evaluate (container, std::string ("try { ") + c.call +
                                            "; 'returned' } catch (e) { typeof e + ': ' + e }"),
                   std::string ("string: ") + c.thrown);
    }

    // names that cannot become text throw the conversion's own error and register nothing
    for (const char* call : {"_registerTriggerFunction({}, Symbol('o'), 'f', () => 0)",
                             "_registerBinding('osc', Symbol('p'), 1)", "_updateBinding(Symbol(), 'p', 1)"})
    {
        // Converting a Symbol to a string throws a TypeError in JavaScript, and that error has to
        // come through instead of one of the texts above.
        SCOPED_TRACE (call);
        EXPECT_EQ (evaluate (container, std::string ("try { ") + call +
                                            "; 'returned' } catch (e) { e.constructor.name }"),
                   "TypeError");
    }

    // Bindings are keyed as object, dot, property. A failed property name taken as empty text
    // would have left the key "osc." behind.
    EXPECT_FALSE (container.getHostContext()->hasBinding ("osc."));
}

TEST (ScriptHost, TriggersCallTheRegisteredFunctionWithTheFirstReceiverOfTheirObject)
{
    NodeContainer container;
    // 'pad.hit' is registered twice with different receivers, 'free' only with undefined, and
    // 'late' first with null and then with `first` through another function. The final 'ok' shows
    // that no registration threw.
    ASSERT_EQ (evaluate (container, R"(
        globalThis.calls = [];
        const first = { name: 'first' }, second = { name: 'second' };
        _registerTriggerFunction(first, 'pad', 'hit', function (v) { calls.push('old ' + v); });
        _registerTriggerFunction(second, 'pad', 'hit', function (v) { calls.push(this.name + ' ' + v); });
        _registerTriggerFunction(second, 'pad', 'release', function (v) { calls.push(this.name + ' up ' + v); });
        _registerTriggerFunction(undefined, 'free', 'call', function (v) { 'use strict'; calls.push('free ' + v); });
        _registerTriggerFunction(null, 'late', 'call', function (v) { calls.push('late ' + this.name + ' ' + v); });
        _registerTriggerFunction(first, 'late', 'other', function () {});
        _registerTriggerFunction(second, 'pad', 'count', function (...a) { calls.push(this.name + ' got ' + a.length); });
        'ok')"),
               "ok");

    auto* host = container.getHostContext();
    ASSERT_NE (host, nullptr);
    // The lookup by isolate must lead back to the very same record.
    EXPECT_EQ (ScriptHostContext::forIsolate (host->getIsolate()), host);

    // Runs the second 'pad.hit' function with the receiver of the first registration, which adds
    // "first loud". The string here and the numbers below also show that the argument's type is
    // kept.
    host->postTriggerCall ("pad.hit", std::string ("loud"));
    host->postTriggerCall ("pad.release", 0.5);
    // Unknown and empty names are passed over: neither adds an entry to `calls`, and the triggers
    // after them still run.
    host->postTriggerCall ("pad.unknown", 1.0);
    host->postTriggerCall ("", 1.0);
    // Registered without an object, a function is not called; an object that a later
    // registration gives the same object name becomes its receiver.
    host->postTriggerCall ("free.call", std::vector<double>{1, 2});
    host->postTriggerCall ("late.call", 3.0);
    // Without argument the function sees none at all, not an undefined one.
    host->postTriggerCall ("pad.count");
    host->postTriggerCall ("");

    // Starts as true, so that only an actual answer of false from `callTrigger` can pass.
    bool unknownCalled = true;
    onScriptThread (container,
                    [&] (ScriptHostContext& h) { unknownCalled = h.callTrigger ("nothing.here", {}); });
    EXPECT_FALSE (unknownCalled);
    onScriptThread (container, [&] (ScriptHostContext& h) { unknownCalled = h.callTrigger ("nothing.here"); });
    EXPECT_FALSE (unknownCalled);

    // 'free.call' has a function but no receiver, and `callTrigger` answers false for it just as
    // for an unknown name.
    bool freeCalled = true;
    onScriptThread (container, [&] (ScriptHostContext& h) { freeCalled = h.callTrigger ("free.call"); });
    EXPECT_FALSE (freeCalled);

    // the later registration replaced the function, the first receiver stayed
    EXPECT_EQ (evaluate (container, "calls.join('|')"), "first loud|first up 0.5|late first 3|first got 0");
}

TEST (ScriptHost, ErrorsOfTriggersReachTheUncaughtUiExceptionCallback)
{
    NodeContainer container;
    ASSERT_EQ (evaluate (container, R"(
        _registerTriggerFunction({}, 'knob', 'turn', function () { throw new Error('knob broke'); });
        'ok')"),
               "ok");
    auto* host = container.getHostContext();

    // without a callback the error is only described
    host->postTriggerCall ("knob.turn", 1.0);
    // Called from the test thread, as a control might do, while no callback is registered.
    reportUncaughtUiException (*host, "nobody listens");
    // Besides showing that no report arrived, this proves that the environment survived the error
    // thrown in the trigger.
    EXPECT_EQ (evaluate (container, "typeof reported"), "undefined");

    // The strict function shows the receiver as it is passed, which is undefined; a sloppy one
    // would see the global object in its place.
    ASSERT_EQ (evaluate (container, R"(
        globalThis.reported = [];
        OndrelEngine.registerUncaughtUIExceptionCallback(function (text) { 'use strict'; reported.push(typeof this + ':' + text); });
        'ok')"),
               "ok");
    host->postTriggerCall ("knob.turn", 1.0);
    reportUncaughtUiException (*host, "from a control");

    EXPECT_EQ (evaluate (container, "reported.length"), "2");
    // the trigger's report is posted when the trigger runs, so after the one posted from here
    EXPECT_EQ (evaluate (container, "reported[0]"), "undefined:from a control");
    EXPECT_EQ (evaluate (container, "reported[1].split('\\n').slice(0, 2).join('|')"),
               "undefined:Error: knob broke|test.js:2");
}

TEST (ScriptHost, DescribesCaughtExceptions)
{
    struct Case
    {
        const char* source;
        const char* description;
    };

    // A description is built from the thrown value as text, the script name with the line, the
    // source line and, if the value has one, its stack. A thrown string or Symbol has no stack, so
    // its description ends with the source line. Lines count from 1: two line breaks before the
    // faulty `let` give case.js:3. A value whose conversion to text throws gets a placeholder, and
    // its place is still given.
    const Case cases[] = {
        {"let a = 1;\nthrow new Error('boom');",
         "Error: boom\ncase.js:2\nthrow new Error('boom');\nError: boom\n    at case.js:2:7"},
        {"throw 'plain text';", "plain text\ncase.js:1\nthrow 'plain text';"},
        {"throw { toString() { throw 1; } };",
         "<string conversion failed>\ncase.js:1\nthrow { toString() { throw 1; } };"},
        {"throw Symbol('s');", "<string conversion failed>\ncase.js:1\nthrow Symbol('s');"},
        {"\n\nlet = = 2;",
         "SyntaxError: Unexpected token '='\ncase.js:3\nlet = = 2;\nSyntaxError: Unexpected token '='"},
    };

    NodeContainer container;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        // `evaluate` puts "threw: " before the description of an exception, syntax errors
        // included. The one container serves all cases, so none of them may end it.
        EXPECT_EQ (evaluate (container, c.source, "case.js"), std::string ("threw: ") + c.description);
    }
}

TEST (ScriptHost, CppExceptionsInNativeCallbacksBecomeScriptErrors)
{
    NodeContainer container;

    onScriptThread (
        container,
        [] (ScriptHostContext& host)
        {
            auto* isolate = host.getIsolate();
            // The local handles made below need an open scope, and they are released when this
            // task ends.
            v8::HandleScope scope (isolate);
            auto context = isolate->GetCurrentContext();

            // Puts a native function on the global object under the given name. V8 takes the
            // callback as a plain function pointer, so the lambdas passed in cannot capture. A
            // failed step aborts the process through `ToLocalChecked` or `Check`.
            auto install = [&] (const char* name, v8::FunctionCallback callback)
            {
                auto function =
                    v8::FunctionTemplate::New (isolate, callback)->GetFunction (context).ToLocalChecked();
                context->Global()
                    ->Set (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), function)
                    .Check();
            };

            // The exception has to be caught inside the callback, before it can unwind through
            // V8's own frames. `runNativeCallback` does so and raises a script error with the text
            // of `what()`.
            install ("failsWithStd", [] (const v8::FunctionCallbackInfo<v8::Value>& info)
                     { runNativeCallback (info, [] { throw std::runtime_error ("native trouble"); }); });
            // A thrown int carries no message, so script gets a fixed text.
            install ("failsWithAnything", [] (const v8::FunctionCallbackInfo<v8::Value>& info)
                     { runNativeCallback (info, [] { throw 42; }); });
            // The wrapper must leave the return value of a callback that does not throw as it is.
            install ("succeeds", [] (const v8::FunctionCallbackInfo<v8::Value>& info)
                     { runNativeCallback (info, [&] { info.GetReturnValue().Set (7); }); });
        });

    EXPECT_EQ (
        evaluate (container, "try { failsWithStd(); } catch (e) { (e instanceof Error) + ' ' + e.message }"),
        "true native trouble");
    EXPECT_EQ (evaluate (container, "try { failsWithAnything(); } catch (e) { e.message }"),
               "unknown native error");
    EXPECT_EQ (evaluate (container, "succeeds()"), "7");

    // uncaught, it ends that environment like any script error, and the others go on
    NodeContainer bystander;
    // Run with `runScript`, because `evaluate` would turn the exception into its answer and
    // nothing would be left uncaught.
    container.runScript ("failsWithStd()", "uncaught.js");
    ASSERT_TRUE (container.waitUntilStopped (std::chrono::seconds (60)));
    EXPECT_EQ (container.getExitCode(), 1);
    EXPECT_EQ (evaluate (bystander, "'still running'"), "still running");
}

TEST (ScriptHost, BindingsAreCachedAndTellTheirListenersInOrder)
{
    NodeContainer container;
    ASSERT_EQ (evaluate (container, "_registerBinding('osc', 'level', 0.25); 'ok'"), "ok");
    auto* host = container.getHostContext();

    // read from this (not the script) thread
    EXPECT_EQ (describe (host->bindingValue ("osc", "level")), describe (0.25));
    // Asking for a binding that does not exist gives the empty value and is no error.
    EXPECT_EQ (describe (host->bindingValue ("osc", "missing")), "empty");
    EXPECT_TRUE (host->hasBinding ("osc.level"));

    // Filled by the listeners on the script thread, and therefore compared in a task on that
    // thread too.
    std::vector<std::string> heard;
    // Each pair holds the listener's position, which is needed to remove it, and whether the
    // binding existed.
    std::pair<JavascriptEnvironment::BindingListenerPosition, bool> unknown, first, second, third;

    onScriptThread (container,
                    [&] (ScriptHostContext& h)
                    {
                        auto& environment = h.getEnvironment();
                        // Listening to a missing binding registers nothing: the flag comes back
                        // false and the listener is not called.
                        unknown = environment.addBindingListener ("osc.missing", [&] (const ScriptValue&)
                                                                  { heard.push_back ("never"); });
                        // A new listener is called at once with the present value, so "1 0.250000"
                        // is the first entry.
                        first = environment.addBindingListener ("osc.level", [&] (const ScriptValue& v)
                                                                { heard.push_back ("1 " + describe (v)); });
                        // Affects only listeners added while it is set: the second gets no first
                        // call but hears later updates. It is switched off again so that the third
                        // is called on being added.
                        h.setInitialBindingCallsSuppressed (true);
                        second = environment.addBindingListener ("osc.level", [&] (const ScriptValue& v)
                                                                 { heard.push_back ("2 " + describe (v)); });
                        h.setInitialBindingCallsSuppressed (false);
                        third = environment.addBindingListener ("osc.level", [&] (const ScriptValue& v)
                                                                { heard.push_back ("3 " + describe (v)); });
                        // Removed after its first call and before any update, so the third
                        // listener appears exactly once in the list.
                        environment.removeBindingListener (third.first);
                    });

    EXPECT_FALSE (unknown.second);
    EXPECT_TRUE (first.second);
    EXPECT_TRUE (second.second);
    EXPECT_NE (first.first, second.first);

    // The update turns the binding from a number into a string, which its listeners must take.
    // Updating the unregistered 'nothing' neither throws nor creates a binding.
    ASSERT_EQ (evaluate (container,
                         "_updateBinding('osc', 'level', 'loud'); _updateBinding('osc', 'nothing', 1); 'ok'"),
               "ok");
    EXPECT_EQ (describe (host->bindingValue ("osc", "level")), "'loud'");
    EXPECT_EQ (describe (host->bindingValue ("osc", "nothing")), "empty");

    // The calls on being added come first, for listeners 1 and 3, then those of the update, for 1
    // and 2 in the order they were added.
    onScriptThread (container,
                    [&] (ScriptHostContext&)
                    {
                        const std::vector<std::string> expected = {
                            "1 " + describe (0.25), "3 " + describe (0.25), "1 'loud'", "2 'loud'"};
                        EXPECT_EQ (heard, expected);
                    });
}

TEST (ScriptHost, ScriptValuesCrossBothWays)
{
    struct Case
    {
        const char* script;
        std::string copied;
    };

    // An array is copied only if its elements are all numbers or all strings. A mixed array, an
    // object, null and undefined become the empty value.
    const Case cases[] = {
        {"true", "true"},
        {"-1.5", describe (-1.5)},
        {"'text'", "'text'"},
        {"[1, 2.5]", describe (std::vector<double>{1, 2.5})},
        {"['a', 'b']", "['a';'b';]"},
        {"[]", describe (std::vector<double>{})},
        {"[1, 'a']", "empty"},
        {"({ a: 1 })", "empty"},
        {"null", "empty"},
        {"undefined", "empty"},
    };

    NodeContainer container;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        // Every case registers the same binding again, so a repeated registration has to replace
        // the value.
        ASSERT_EQ (evaluate (container, std::string ("_registerBinding('v', 'x', ") + c.script + "); 'ok'"),
                   "ok");
        const auto value = container.getHostContext()->bindingValue ("v", "x");
        EXPECT_EQ (describe (value), c.copied);

        // and back: the trigger receives what the value gives in script
        ASSERT_EQ (evaluate (container, "_registerTriggerFunction({}, 'v', 'echo', v => { globalThis.echoed "
                                        "= JSON.stringify(v) ?? 'undefined'; }); 'ok'"),
                   "ok");
        onScriptThread (container, [&] (ScriptHostContext& h) { h.callTrigger ("v.echo", value); });
        const auto direct =
            evaluate (container, std::string ("JSON.stringify(") + c.script + ") ?? 'undefined'");
        // The empty value reaches script as undefined whatever it came from. For null the direct
        // text is "null" but the echoed one "undefined", so these cases cannot be compared with
        // the direct text.
        if (c.copied != "empty")
            EXPECT_EQ (evaluate (container, "echoed"), direct);
        else
            EXPECT_EQ (evaluate (container, "echoed"), "undefined");
    }
}

TEST (ScriptHost, ParameterValuesReachTheScriptThreadInOrder)
{
    NodeContainer container;
    std::vector<std::pair<std::string, float>> received; // script thread only
    std::atomic<int> count{0};

    onScriptThread (container,
                    [&] (ScriptHostContext& host)
                    {
                        host.setParameterValueHandler (
                            [&] (const std::string& name, float value)
                            {
                                // Stored before it is counted, so that all three entries are in
                                // place once the test sees a count of 3.
                                received.emplace_back (name, value);
                                ++count;
                            });
                    });

    auto* host = container.getHostContext();
    // Exactly the longest name allowed, so the limit is tested from both sides: this one arrives,
    // and the same name with one more character does not.
    const std::string longest (ScriptHostContext::kMaxParameterNameLength, 'p');
    host->postParameterValue ("cutoff", 0.25f);
    host->postParameterValue (longest + "x", 0.5f); // does not fit: dropped
    host->postParameterValue (longest, 0.75f);
    host->postParameterValue ("cutoff", 1.0f);

    // Four values are posted and one is dropped, so three calls are expected.
    ASSERT_TRUE (eventually ([&] { return count.load() == 3; }));

    onScriptThread (container,
                    [&] (ScriptHostContext&)
                    {
                        const std::vector<std::pair<std::string, float>> expected = {
                            {"cutoff", 0.25f}, {longest, 0.75f}, {"cutoff", 1.0f}};
                        EXPECT_EQ (received, expected);
                    });

#if OE_SCRIPT_TESTS_COUNT_ALLOCATIONS
    // the audio thread's way in allocates nothing
    EXPECT_EQ (svtest_alloc::countAllocationsDuring (
                   [&]
                   {
                       // Many posts in place of one, so that storage which grows only now and then
                       // would show up in the count too.
                       for (int i = 0; i < 100; ++i)
                           host->postParameterValue ("gain", 0.1f * static_cast<float> (i % 10));
                   }),
               0);
#endif
}

namespace
{
// Static, so that the hooks reach it without captures, and atomic, because they run for two
// containers while the test thread reads.
struct HookLog
{
    static inline std::atomic<int> registered{0}, released{0};
    static inline std::atomic<bool> engineExistedAtRegistration{false};
};
} // namespace

TEST (ScriptHost, UpperLayersRegisterTheirClassesBeforeTheEngineObjectAndReleaseThem)
{
    // Statics keep their values when the tests are repeated within one process, so the counts
    // start over here.
    HookLog::registered = 0;
    HookLog::released = 0;

    JavascriptEnvironment::UiClassHooks hooks;
    hooks.registerClasses = [] (v8::Isolate* isolate)
    {
        ++HookLog::registered;
        auto context = isolate->GetCurrentContext();
        // A failed lookup counts as "it exists", so an error cannot pass for the expected absence.
        HookLog::engineExistedAtRegistration =
            context->Global()
                ->Has (context, v8::String::NewFromUtf8Literal (isolate, "OndrelEngine"))
                .FromMaybe (true);
    };
    hooks.setUpEngineObject = [] (v8::Isolate* isolate, v8::Local<v8::Context> context,
                                  v8::Local<v8::Object> engine) {
        engine->Set (context, v8::String::NewFromUtf8Literal (isolate, "UI"), v8::Object::New (isolate))
            .Check();
    };
    hooks.releaseUiClassTemplates = [] (v8::Isolate*) { ++HookLog::released; };
    // The hooks hold for the whole process and have to be set before the containers that should
    // use them are made.
    JavascriptEnvironment::setUiClassHooks (hooks);

    {
        // The evaluations below come before the counts are read, so both containers have been set
        // up by then. The second one also shows that the engine's own functions are there beside
        // what the hook adds.
        NodeContainer first, second;
        EXPECT_EQ (evaluate (first, "typeof OndrelEngine.UI"), "object");
        EXPECT_EQ (evaluate (second, "typeof OndrelEngine.registerUncaughtUIExceptionCallback"), "function");
        EXPECT_EQ (HookLog::registered.load(), 2);
        EXPECT_EQ (HookLog::released.load(), 0);
        EXPECT_FALSE (HookLog::engineExistedAtRegistration.load());
    }

    // Classes are released once per container, and the count is complete only after both have been
    // destroyed at the end of the block.
    EXPECT_EQ (HookLog::released.load(), 2);
    // Cleared again, or containers of later tests in this process would run these hooks too.
    JavascriptEnvironment::setUiClassHooks ({});
}

TEST (ScriptHost, UnknownIsolatesHaveNoRecord)
{
    EXPECT_EQ (ScriptHostContext::forIsolate (nullptr), nullptr);

    NodeContainer container;
    // Makes sure the environment has started before its host record is used.
    ASSERT_EQ (evaluate (container, "1"), "1");
    // Taken before the stop, so that the later lookup asks for an isolate that did have a record.
    auto* isolate = container.getHostContext()->getIsolate();
    EXPECT_NE (ScriptHostContext::forIsolate (isolate), nullptr);

    container.stop();
    EXPECT_EQ (ScriptHostContext::forIsolate (isolate), nullptr);
    // The container gives up its record when it stops, so a host pointer fetched earlier must not
    // be used after that.
    EXPECT_EQ (container.getHostContext(), nullptr);
}
