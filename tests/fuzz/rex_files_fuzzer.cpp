// REX loops as a user's folder hands them over: the decoder opens any bytes or refuses them with
// the library's error, and a loop it opens renders in its own channels.

#include "sv_fuzz_input.h"

#include <foundation/sv_rex_library.h>

#include <cstring>

using fuzzinput::require;

namespace
{
juce::uint32 fieldAt (const std::uint8_t* data, size_t size, size_t offset)
{
    juce::uint32 value = 0;

    if (offset + 4 <= size)
        std::memcpy (&value, data + offset, 4);

    return juce::ByteOrder::swapIfBigEndian (value);
}

/** Rendering is bounded by the decoder at 900 seconds of the loop's rate, up to a megahertz: the
    fuzzer renders only loops of a few seconds at most, so that every input stays quick. */
bool isQuickToRender (const std::uint8_t* data, size_t size)
{
    const auto rate = (double)fieldAt (data, size, 16);
    const auto tempo = (double)fieldAt (data, size, 20);
    const auto ticks = (double)fieldAt (data, size, 24);
    return tempo > 0.0 && rate * 1000.0 * ticks / (tempo * 256.0) <= 200000.0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static RexLibraryReference library;
    require (library.hasStarted());

    juce::MemoryInputStream stream (data, size, false);
    RexDecoder decoder (stream);

    if (!decoder.open())
    {
        require (decoder.hasFailed() && decoder.getLastError().isNotEmpty());
        return 0;
    }

    require (decoder.getNumChannels() == 1 || decoder.getNumChannels() == 2);
    // A loop without a rate or a length opens; rendering it is refused.
    require (decoder.getSampleRate() >= 0);

    if (!isQuickToRender (data, size))
        return 0;

    juce::AudioBuffer<float> loop;

    if (!decoder.render (0.0f, loop))
    {
        require (decoder.hasFailed());
        return 0;
    }

    require (loop.getNumChannels() == decoder.getNumChannels());
    return 0;
}
