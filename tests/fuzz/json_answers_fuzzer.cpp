// JSON texts as the service, the local API's peers and files hand them over (the sign-in's token
// answer among them): checked against the limits on their bytes, then parsed by JUCE's parser, as
// the program reads them, and by nlohmann's, which the local API client reads its answers with.
// Whatever the check refuses, the bounded read refuses too; whatever it lets through parses within
// its depth with either parser, and the token is looked up as the sign-in looks it up.

#include "sv_fuzz_input.h"

#include <foundation/sv_bounded_json_reader.h>

#include <nlohmann/json.hpp>

#include <vector>

using fuzzinput::require;

namespace
{
/** The deepest nesting of arrays and objects in a parsed value, counted without recursion. */
int depthOf (const juce::var& root)
{
    std::vector<std::pair<const juce::var*, int>> pending { { &root, 0 } };
    int depth = 0;

    while (!pending.empty())
    {
        const auto [value, level] = pending.back();
        pending.pop_back();

        if (auto* array = value->getArray())
        {
            depth = juce::jmax (depth, level + 1);

            for (const auto& element : *array)
                pending.emplace_back (&element, level + 1);
        }
        else if (auto* object = value->getDynamicObject())
        {
            depth = juce::jmax (depth, level + 1);

            for (const auto& property : object->getProperties())
                pending.emplace_back (&property.value, level + 1);
        }
    }

    return depth;
}

int depthOf (const nlohmann::json& root)
{
    std::vector<std::pair<const nlohmann::json*, int>> pending { { &root, 0 } };
    int depth = 0;

    while (!pending.empty())
    {
        const auto [value, level] = pending.back();
        pending.pop_back();

        if (value->is_array() || value->is_object())
        {
            depth = juce::jmax (depth, level + 1);

            for (const auto& element : *value)
                pending.emplace_back (&element, level + 1);
        }
    }

    return depth;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Small limits, so that the fuzzer reaches and crosses them with short inputs.
    JsonReadLimits limits;
    limits.maxDepth = 12;
    limits.maxBytes = 1 << 16;

    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto bytesChecked = checkJsonWithinLimits (bytes, size, limits);

    // The local API client's way: nlohmann's parser on the bytes as they came.
    if (bytesChecked.wasOk())
    {
        const auto document = nlohmann::json::parse (bytes, bytes + size, nullptr, false);

        if (!document.is_discarded())
            require (depthOf (document) <= limits.maxDepth);
    }

    // The service's way: the answer's bytes read into text as the sign-in and the requests read
    // them, then JUCE's parser.
    juce::MemoryInputStream answer (data, size, false);
    juce::String text;
    require (readTextWithinSize (answer, limits.maxBytes, text).wasOk());
    require (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    juce::var value (42);
    const auto read = readBoundedJson (text, value, limits);

    if (checkJsonWithinLimits (text, limits).failed())
    {
        require (read.failed());
        require (value.isVoid());
        return 0;
    }

    if (read.failed())
    {
        require (value.isVoid());
        return 0;
    }

    require (depthOf (value) <= limits.maxDepth);

    // What the sign-in takes from an answer: the token of an object, nothing from anything else.
    if (auto* object = value.getDynamicObject())
        object->getProperty ("access_token").toString();

    return 0;
}
