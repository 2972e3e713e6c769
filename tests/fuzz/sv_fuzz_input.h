#pragma once

// What the fuzz targets share: cutting one input into fields and failing loudly.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzinput
{
/** Aborts, which the fuzzer reports as a crash with the input, when a promise is broken. */
inline void require (bool condition)
{
    if (!condition)
        std::abort();
}

/** The input cut at each line feed into at most count fields, the last taking the rest. */
inline std::vector<std::string> fieldsOf (const std::uint8_t* data, size_t size, size_t count)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    std::vector<std::string> fields;
    size_t at = 0;

    while (fields.size() + 1 < count)
    {
        const auto end = input.find ('\n', at);

        if (end == std::string::npos)
            break;

        fields.push_back (input.substr (at, end - at));
        at = end + 1;
    }

    fields.push_back (at <= input.size() ? input.substr (at) : std::string());
    fields.resize (count);
    return fields;
}
} // namespace fuzzinput
