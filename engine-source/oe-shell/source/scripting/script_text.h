#pragma once

#include <v8.h>

#include <cstddef>
#include <string>

namespace OndrelEngine
{

/** A script value as UTF-8 text, as the script's own String() would make it; empty when it has
    none (a conversion that threw). */
inline std::string toText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    const v8::String::Utf8Value text (isolate, value);
    return *text != nullptr ? std::string (*text, static_cast<std::size_t> (text.length())) : std::string();
}

} // namespace OndrelEngine
