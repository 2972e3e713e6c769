/*
 * Links one V8 isolate with the engine around it: native code finds the host by isolate, calls
 * script triggers, and passes parameter values and exception texts to the script thread. Trigger
 * calls from elsewhere are queued through the poster and end in callTriggerWith, whose failures
 * are described and queued again for the script's error callback. Parameter values take a separate
 * path, a ring that drainParameterValues empties on the script thread. The registry and the
 * binding values have a mutex each; trigger tables, callbacks and the context handle have none and
 * belong to the script thread.
 */
#include <scripting/script_host.h>
#include <scripting/script_text.h>

#include <node.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace OndrelEngine
{
namespace
{
// Guards the map below, which hosts on different script threads enter and leave.
std::mutex registryLock;
std::map<v8::Isolate*, ScriptHostContext*>& registry()
{
    static std::map<v8::Isolate*, ScriptHostContext*> contexts;
    return contexts;
}

// The length is passed along, so the view needs no terminating zero. Text that V8 refuses, such as
// one beyond its maximum string length, becomes an empty string.
v8::Local<v8::String> jsString (v8::Isolate* isolate, std::string_view text)
{
    return v8::String::NewFromUtf8 (isolate, text.data(), v8::NewStringType::kNormal,
                                    static_cast<int> (text.size()))
        .FromMaybe (v8::String::Empty (isolate));
}
} // namespace

//==============================================================================
/** A bounded multi-producer ring of fixed-size records (after Dmitry Vyukov's bounded queue):
    producers claim a cell by moving the write position, fill it and publish it through the cell's
    sequence number; no allocation, no lock. */
struct ScriptHostContext::ParameterRing
{
    // The power of two lets a mask replace the modulo: position 259 & 255 is cell 3.
    static constexpr std::size_t capacity = 256; // a power of two

    struct Cell
    {
        // Tells whose turn the cell is. For position p it holds p while free, p + 1 once filled,
        // and p + 256 after it was read, which is the free mark of the next lap.
        std::atomic<std::size_t> sequence{0};
        char name[kMaxParameterNameLength + 1];
        float value = 0.0f;
    };

    ParameterRing()
    {
        // Cell i starts free for position i. Relaxed order is enough because no other thread can
        // reach the ring during construction.
        for (std::size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Returns false without waiting when the name is too long or the ring is full; nothing is
    // stored then.
    bool push (std::string_view name, float value) noexcept
    {
        if (name.size() > kMaxParameterNameLength)
            return false;

        // Only a first guess; the compare-exchange below confirms it or supplies a newer one.
        auto position = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            // Pairs with the release store in pop, so the reader has finished copying the old
            // record before this producer overwrites it.
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            // Signed, so that a cell still in use comes out negative. At position 256 (cell 0), an
            // unread record has sequence 1 and gives -255, which is full; once read it has 256 and
            // gives 0.
            const auto difference =
                static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (position);

            if (difference == 0)
            {
                // A failure, spurious or not, loads the current write position into position and
                // the loop tries that cell. After success the cell belongs to this producer alone
                // until it is published.
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    std::memcpy (cell.name, name.data(), name.size());
                    cell.name[name.size()] = 0;
                    cell.value = value;
                    // Must come last: the release store makes the name and value visible to the
                    // reader that sees the new sequence.
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // full
            }
            else
            {
                // Another producer claimed this position first, so start again from the current
                // one.
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    // For one consumer, since readPosition is not atomic. A cell that is claimed but not yet
    // published also counts as empty, so records behind it wait and the order of claims is kept.
    bool pop (std::string& name, float& value)
    {
        auto& cell = cells[readPosition & (capacity - 1)];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);

        // At read position 0, sequence 0 gives -1, nothing to read; sequence 1 gives 0, a finished
        // record.
        if (static_cast<std::intptr_t> (sequence) - static_cast<std::intptr_t> (readPosition + 1) < 0)
            return false;

        // The copy has to be complete before the store below, after which a producer may overwrite
        // the cell.
        name.assign (cell.name);
        value = cell.value;
        cell.sequence.store (readPosition + capacity, std::memory_order_release);
        ++readPosition;
        return true;
    }

    std::array<Cell, capacity> cells;
    std::atomic<std::size_t> writePosition{0};
    std::size_t readPosition = 0; // the script thread's
};

//==============================================================================
ScriptHostContext::ScriptHostContext (v8::Isolate* iso, v8::Local<v8::Context> ctx, Poster p)
    : isolate (iso), scriptThread (std::this_thread::get_id()), context (iso, ctx), poster (std::move (p)),
      parameterRing (std::make_unique<ParameterRing>())
{
    // Done after all members are set up, because forIsolate can hand this host out from here on.
    std::lock_guard<std::mutex> lock (registryLock);
    registry()[isolate] = this;
}

ScriptHostContext::~ScriptHostContext()
{
    assert (isScriptThread());

    {
        // The lock ends with this block. The mutex is not recursive, so a forIsolate call made
        // during the clean-up below would otherwise block for good.
        std::lock_guard<std::mutex> lock (registryLock);
        registry().erase (isolate);
    }

    // Before the environment goes from reach: what its user interface releases still reaches it.
    if (environment != nullptr)
        environment->releaseUserInterface();

    environment.reset();
    // These handles are released on the script thread, before the context handle and while the
    // isolate must still exist.
    triggerFunctions.clear();
    triggerReceivers.clear();
    uncaughtUiExceptionCallback.Reset();
    context.Reset();
}

// Null when the isolate has no host. The lock covers the lookup, not the use of the result, so the
// caller relies on the host staying alive.
ScriptHostContext* ScriptHostContext::forIsolate (v8::Isolate* isolate)
{
    std::lock_guard<std::mutex> lock (registryLock);
    const auto found = registry().find (isolate);
    return found != registry().end() ? found->second : nullptr;
}

// Never throws: a task whose posting fails is dropped and the caller is not told.
void ScriptHostContext::post (ScriptTask task) const noexcept
{
    try
    {
        poster (std::move (task));
    }
    catch (...)
    {
    }
}

//==============================================================================
bool ScriptHostContext::callTrigger (const std::string& name, const ScriptValue& argument)
{
    // A pointer separates an argument that is undefined from no argument at all; the script sees
    // arguments.length 1 or 0.
    return callTriggerWith (name, &argument);
}

bool ScriptHostContext::callTrigger (const std::string& name)
{
    return callTriggerWith (name, nullptr);
}

// The whole name finds the function and the part before the first dot its receiver: "panel.open"
// runs on the receiver stored as "panel", and a name without a dot serves as both. True means the
// function was called, even when it threw.
bool ScriptHostContext::callTriggerWith (const std::string& name, const ScriptValue* argument)
{
    assert (isScriptThread());

    const auto function = triggerFunctions.find (name);

    if (function == triggerFunctions.end())
        return false;

    // A trigger runs only on the object it was registered for: a function registered without
    // one (null or undefined) is never called with some other `this`.
    const auto receiverEntry = triggerReceivers.find (name.substr (0, name.find ('.')));

    if (receiverEntry == triggerReceivers.end())
        return false;

    v8::HandleScope handleScope (isolate);
    auto ctx = context.Get (isolate);
    v8::Context::Scope contextScope (ctx);
    v8::Local<v8::Value> receiver = receiverEntry->second.Get (isolate);

    // When this scope closes, Node.js runs the pending ticks and microtasks. It is declared before
    // the TryCatch and so closes after it; what those callbacks throw is not caught here.
    node::CallbackScope callbackScope (isolate, v8::Object::New (isolate), {0, 0});
    v8::TryCatch tryCatch (isolate);
    // An array cannot have zero elements, so an unused undefined fills the place when the count
    // passed to Call is 0.
    v8::Local<v8::Value> args[] = {argument != nullptr ? toJsValue (isolate, *argument)
                                                       : v8::Undefined (isolate).As<v8::Value>()};

    // An execution that was terminated is no exception of the script and is not reported. The
    // description has to be made here, while tryCatch still holds the exception.
    if (function->second.Get (isolate)->Call (ctx, receiver, argument != nullptr ? 1 : 0, args).IsEmpty() &&
        tryCatch.HasCaught() &&
        !tryCatch.HasTerminated())
        reportUncaughtUiException (*this, describeJsException (tryCatch, isolate));

    return true;
}

// The name and argument move into the task, but the host goes in as a plain pointer and must
// outlive what is queued. Whether the trigger existed is not reported back.
void ScriptHostContext::postTriggerCall (std::string name, ScriptValue argument)
{
    if (name.empty())
        return;

    post ([self = this, name = std::move (name), argument = std::move (argument)]
          { self->callTrigger (name, argument); });
}

void ScriptHostContext::postTriggerCall (std::string name)
{
    if (name.empty())
        return;

    post ([self = this, name = std::move (name)] { self->callTrigger (name); });
}

// Posts the text instead of calling the script here, where the failed call's TryCatch and callback
// scope are still open.
void reportUncaughtUiException (ScriptHostContext& host, std::string text)
{
    host.post (
        [&host, text = std::move (text)]
        {
            auto* isolate = host.isolate;

            // Checked when the task runs, so a callback set in the meantime is used. Without one,
            // the stderr line from describeJsException is all that remains.
            if (host.uncaughtUiExceptionCallback.IsEmpty())
                return;

            v8::HandleScope handleScope (isolate);
            auto ctx = host.context.Get (isolate);
            v8::Context::Scope contextScope (ctx);
            node::CallbackScope callbackScope (isolate, v8::Object::New (isolate), {0, 0});
            v8::TryCatch tryCatch (isolate);
            v8::Local<v8::Value> args[] = {jsString (isolate, text)};

            // an error in the error callback is only described: reporting it would call it again
            if (host.uncaughtUiExceptionCallback.Get (isolate)
                    ->Call (ctx, v8::Undefined (isolate), 1, args)
                    .IsEmpty() &&
                tryCatch.HasCaught() && !tryCatch.HasTerminated())
                describeJsException (tryCatch, isolate);
        });
}

//==============================================================================
ScriptValue ScriptHostContext::bindingValue (std::string_view object, std::string_view property) const
{
    // Joins "knob" and "value" to "knob.value" before taking the lock, which keeps the allocation
    // out of the locked part.
    std::string key;
    key.reserve (object.size() + property.size() + 1);
    key.append (object).append (".").append (property);

    std::lock_guard<std::mutex> lock (bindingLock);
    const auto found = bindingValues.find (key);
    // The copy is made while the lock is still held, so a writer on another thread cannot change
    // it halfway.
    return found != bindingValues.end() ? found->second : ScriptValue{};
}

bool ScriptHostContext::hasBinding (const std::string& key) const
{
    std::lock_guard<std::mutex> lock (bindingLock);
    return bindingValues.count (key) != 0;
}

//==============================================================================
void ScriptHostContext::postParameterValue (std::string_view name, float value) noexcept
{
    // The result is ignored on purpose of never blocking: a value that does not fit is lost and
    // the caller carries on.
    parameterRing->push (name, value);
}

void ScriptHostContext::setParameterValueHandler (std::function<void (const std::string&, float)> handler)
{
    assert (isScriptThread());
    parameterValueHandler = std::move (handler);
}

// Hands over values in ring order without merging them; three changes of one parameter mean three
// handler calls.
void ScriptHostContext::drainParameterValues()
{
    std::string name;
    float value = 0.0f;

    // at most one ring's worth a tick, so that a stream of changes cannot hold the thread
    for (std::size_t i = 0; i < ParameterRing::capacity && parameterRing->pop (name, value); ++i)
    {
        // The record is already taken out, so without a handler values are discarded and do not
        // fill the ring.
        if (!parameterValueHandler)
            continue;

        // One failing call must not cost the values still waiting in the ring.
        try
        {
            parameterValueHandler (name, value);
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "parameter value handler failed: %s\n", e.what());
        }
    }
}

//==============================================================================
ScriptValue toScriptValue (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    if (value.IsEmpty())
        return {};

    if (value->IsBoolean())
        return value->BooleanValue (isolate);

    if (value->IsNumber())
        return value.As<v8::Number>()->Value();

    if (value->IsString())
        return toText (isolate, value);

    if (value->IsArray())
    {
        auto array = value.As<v8::Array>();
        auto ctx = isolate->GetCurrentContext();
        const auto length = array->Length();
        // The first element fixes the kind: [1, 2] fills numbers, ["a"] fills texts, and [1, "a"]
        // fails both tests at the second element and yields an empty result. An empty array comes
        // back as an empty list of numbers.
        std::vector<double> numbers;
        std::vector<std::string> texts;

        for (uint32_t i = 0; i < length; ++i)
        {
            v8::Local<v8::Value> element;

            // Reading an element can run a script getter that throws; the exception is then left
            // pending.
            if (!array->Get (ctx, i).ToLocal (&element))
                return {};

            if (element->IsNumber() && texts.empty())
                numbers.push_back (element.As<v8::Number>()->Value());
            else if (element->IsString() && numbers.empty())
                texts.push_back (toText (isolate, element));
            else
                return {};
        }

        if (!texts.empty())
            return texts;

        return numbers;
    }

    return {};
}

// The handles made here live in the caller's handle scope, which must be open.
v8::Local<v8::Value> toJsValue (v8::Isolate* isolate, const ScriptValue& value)
{
    // One overload for each kind of value; a new kind that matches none of them fails to compile.
    struct Maker
    {
        v8::Isolate* isolate;

        v8::Local<v8::Value> operator() (std::monostate) const { return v8::Undefined (isolate); }
        v8::Local<v8::Value> operator() (bool b) const { return v8::Boolean::New (isolate, b); }
        v8::Local<v8::Value> operator() (double d) const { return v8::Number::New (isolate, d); }
        v8::Local<v8::Value> operator() (const std::string& s) const { return jsString (isolate, s); }

        v8::Local<v8::Value> operator() (const std::vector<double>& numbers) const
        {
            std::vector<v8::Local<v8::Value>> elements;

            for (auto n : numbers)
                elements.push_back (v8::Number::New (isolate, n));

            return v8::Array::New (isolate, elements.data(), elements.size());
        }

        v8::Local<v8::Value> operator() (const std::vector<std::string>& texts) const
        {
            std::vector<v8::Local<v8::Value>> elements;

            for (const auto& t : texts)
                elements.push_back (jsString (isolate, t));

            return v8::Array::New (isolate, elements.data(), elements.size());
        }
    };

    return std::visit (Maker{isolate}, value);
}

//==============================================================================
std::string describeJsException (v8::TryCatch& tryCatch, v8::Isolate* isolate)
{
    // Call this while tryCatch still holds the exception. The parts are joined by line breaks: the
    // exception's text, "name:line", the source line and the stack, each left out if unknown
    // except the first.
    v8::HandleScope handleScope (isolate);
    auto ctx = isolate->GetCurrentContext();
    std::string text;

    // A call the watchdog stopped has no exception of its own (its termination was cancelled, or
    // left as null): it is told as what the watchdog saw.
    if (auto* host = ScriptHostContext::forIsolate (isolate);
        host != nullptr && !host->stopDescription.empty() && tryCatch.Message().IsEmpty() &&
        (tryCatch.Exception().IsEmpty() || tryCatch.Exception()->IsNull()))
    {
        text = std::move (host->stopDescription);
        // Cleared so that the next exception is not told as this stop; a moved-from string has no
        // guaranteed content.
        host->stopDescription.clear();
        return text; // the watchdog wrote it to stderr already
    }

    {
        // a toString() that throws must not replace the exception being described
        v8::TryCatch conversion (isolate);
        v8::Local<v8::String> exceptionText;

        if (!tryCatch.Exception().IsEmpty() && tryCatch.Exception()->ToString (ctx).ToLocal (&exceptionText))
            text = toText (isolate, exceptionText);
        else
            text = "<string conversion failed>";
    }

    auto message = tryCatch.Message();

    if (!message.IsEmpty())
    {
        const auto resource = message->GetScriptResourceName();
        const auto name = resource->IsString() ? toText (isolate, resource) : std::string();
        const auto line = message->GetLineNumber (ctx).FromMaybe (0);

        if (!name.empty() || line > 0)
            text += "\n" + name + ":" + std::to_string (line);

        v8::Local<v8::String> sourceLine;

        if (message->GetSourceLine (ctx).ToLocal (&sourceLine))
            text += "\n" + toText (isolate, sourceLine);
    }

    // A script may throw any value, and a thrown number or text has no stack to add.
    v8::Local<v8::Value> stack;

    if (tryCatch.StackTrace (ctx).ToLocal (&stack) && stack->IsString())
        text += "\n" + toText (isolate, stack);

    std::cerr << text << std::endl;
    return text;
}

// The host is looked up once and kept, so the destructor signals the same one. Being tied to a
// scope, the end signal is also sent on early returns and exceptions.
UncountedNativeWork::UncountedNativeWork (v8::Isolate* isolate)
    : host (ScriptHostContext::forIsolate (isolate))
{
    if (host != nullptr && host->nativeWork)
        host->nativeWork (true);
}

UncountedNativeWork::~UncountedNativeWork()
{
    if (host != nullptr && host->nativeWork)
        host->nativeWork (false);
}

// The script catches a plain string, not an Error, so it carries no stack. The caller should
// return to V8 without running more script.
void throwScriptString (v8::Isolate* isolate, std::string_view text)
{
    isolate->ThrowException (jsString (isolate, text));
}

} // namespace OndrelEngine
