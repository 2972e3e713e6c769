#include "sv_search_readers.h"

#include <local_api/sv_local_api_text.h>

#include <limits>
#include <string>

namespace SearchReaders
{
juce::String firstValueOf (const std::vector<Parameter>& parameters, const juce::String& name)
{
    for (auto& parameter : parameters)
        if (parameter.first == name)
            return parameter.second;

    return {};
}

juce::String decodeAgain (const juce::String& onceDecoded)
{
    return LocalApiText::decodeFormValue (onceDecoded.toStdString());
}

int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Gathered as a negative number, whose range reaches one further than the positive one.
    constexpr auto lowest = (long long)std::numeric_limits<int>::min();
    long long value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 - (long long)(*p - '0');

        if (value < lowest)
            value = lowest - 1; // stays below the range however many digits follow
    }

    if (negative)
        return (int)juce::jmax (lowest, value);

    return (int)juce::jmin ((long long)std::numeric_limits<int>::max(), -value);
}

bool readTagsFlag (const juce::String& value)
{
    return value.equalsIgnoreCase ("true");
}

int readHiddenMode (const juce::String& value)
{
    if (value.equalsIgnoreCase ("include"))
        return 1;

    if (value.equalsIgnoreCase ("only"))
        return 2;

    return 0;
}

int readTarget (const juce::String& value)
{
    if (value.equalsIgnoreCase ("store"))
        return storeOnly;

    if (value.equalsIgnoreCase ("both"))
        return localAndStore;

    return localOnly;
}

int readSeed (const juce::String& value)
{
    return value.isEmpty() ? -1 : leadingInteger (value);
}

SearchParameters readSearchParameters (const std::vector<Parameter>& parameters)
{
    SearchParameters read;
    read.pageText = firstValueOf (parameters, "page");
    read.query = decodeAgain (firstValueOf (parameters, "query"));
    read.page = leadingInteger (read.pageText);
    read.includeTags = readTagsFlag (firstValueOf (parameters, "tags"));
    read.hiddenMode = readHiddenMode (firstValueOf (parameters, "hidden"));
    read.target = readTarget (firstValueOf (parameters, "target"));
    read.seed = readSeed (firstValueOf (parameters, "randomSeed"));
    return read;
}

//==============================================================================
bool isWellFormedDigest (const juce::String& digest)
{
    return digest.length() == 64 && digest.toLowerCase().containsOnly ("0123456789abcdef");
}

//==============================================================================
std::optional<juce::String> readLookupPath (const juce::String& received, bool backslashSeparates)
{
    if (!backslashSeparates && received.containsChar ('\\'))
        return std::nullopt;

    return received;
}

std::optional<juce::String> readLookupPath (const juce::String& received)
{
#if JUCE_WINDOWS
    return readLookupPath (received, true);
#else
    return readLookupPath (received, false);
#endif
}
} // namespace SearchReaders
