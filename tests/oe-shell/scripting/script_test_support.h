#pragma once

#include <scripting/script_host.h>

#include <chrono>
#include <future>
#include <string>

namespace OndrelEngine::testing
{

/** Runs `source` in the container's global scope on the script thread and gives its completion
    value as text, or "threw: " and the description of what it threw. */
inline std::string evaluate (NodeContainer& container, const std::string& source,
                             const std::string& name = "test.js")
{
    auto result = std::make_shared<std::promise<std::string>>();
    auto answer = result->get_future();

    container.post (
        [result, source, name]
        {
            auto* isolate = v8::Isolate::GetCurrent();
            v8::HandleScope scope (isolate);
            auto context = isolate->GetCurrentContext();
            v8::TryCatch tryCatch (isolate);
            v8::ScriptOrigin origin (isolate,
                                     v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocalChecked());
            v8::Local<v8::Script> script;
            v8::Local<v8::Value> value;

            if (v8::Script::Compile (
                    context, v8::String::NewFromUtf8 (isolate, source.c_str()).ToLocalChecked(), &origin)
                    .ToLocal (&script) &&
                script->Run (context).ToLocal (&value))
            {
                v8::String::Utf8Value text (isolate, value);
                result->set_value (*text != nullptr ? *text : "");
            }
            else
            {
                result->set_value ("threw: " + describeJsException (tryCatch, isolate));
            }
        });

    if (answer.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        return "<no answer>";

    return answer.get();
}

/** Waits (generously) for a condition that another thread makes true. */
template <typename Condition> bool eventually (Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace OndrelEngine::testing
