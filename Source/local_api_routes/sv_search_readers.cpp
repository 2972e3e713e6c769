#include "sv_search_readers.h"

#include <limits>
#include <string>

namespace SearchReaders
{
namespace
{
int hexDigitValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int)(c - '0');
    if (c >= 'a' && c <= 'f')
        return (int)(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return (int)(c - 'A') + 10;
    return -1;
}

/** The length of the well-formed UTF-8 sequence at the position, or 0. */
size_t wellFormedSequenceLength (const std::string& bytes, size_t at)
{
    const auto byte = [&] (size_t i) { return static_cast<unsigned char> (bytes[i]); };
    const auto lead = byte (at);
    const auto remaining = bytes.size() - at;

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    if (remaining < length || byte (at + 1) < low || byte (at + 1) > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (byte (at + i) < 0x80 || byte (at + i) > 0xbf)
            return 0;

    return length;
}

juce::String fromUtf8Bytes (const std::string& bytes)
{
    std::string clean;
    clean.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = wellFormedSequenceLength (bytes, i);

        if (length == 0)
        {
            clean += "\xef\xbf\xbd";
            ++i;
        }
        else
        {
            clean.append (bytes, i, length);
            i += length;
        }
    }

    return juce::String::fromUTF8 (clean.data(), (int)clean.size());
}
} // namespace

juce::String firstValueOf (const std::vector<Parameter>& parameters, const juce::String& name)
{
    for (auto& parameter : parameters)
        if (parameter.first == name)
            return parameter.second;

    return {};
}

juce::String decodeAgain (const juce::String& onceDecoded)
{
    const auto bytes = onceDecoded.toStdString();
    std::string decoded;
    decoded.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const auto c = bytes[i];

        if (c == '+')
        {
            decoded += ' ';
        }
        else if (c == '%' && i + 2 < bytes.size() && hexDigitValue ((unsigned char)bytes[i + 1]) >= 0 &&
                 hexDigitValue ((unsigned char)bytes[i + 2]) >= 0)
        {
            decoded += (char)(hexDigitValue ((unsigned char)bytes[i + 1]) * 16 +
                              hexDigitValue ((unsigned char)bytes[i + 2]));
            i += 2;
        }
        else
        {
            decoded += c;
        }
    }

    return fromUtf8Bytes (decoded);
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
