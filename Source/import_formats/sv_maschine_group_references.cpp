#include "sv_maschine_group_references.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int windowSize = 256;

/** UTF-8 with every malformed sequence replaced by U+FFFD: group files are outside input, and
    text that is not valid UTF-8 would make the kit's JSON writer throw.
*/
std::string makeValidUtf8 (const unsigned char* data, size_t size)
{
    std::string text;
    text.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        size_t length = 0;
        juce::uint32 minimum = 0, value = 0;

        if (lead < 0x80)       { text.push_back ((char)lead); ++i; continue; }
        if (lead >= 0xc2 && lead <= 0xdf) { length = 2; minimum = 0x80; value = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { length = 3; minimum = 0x800; value = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; minimum = 0x10000; value = lead & 0x07u; }

        size_t read = 1;

        if (length != 0)
            for (; read < length && i + read < size && (data[i + read] & 0xc0) == 0x80; ++read)
                value = (value << 6) | (data[i + read] & 0x3fu);

        const auto valid = length != 0 && read == length && value >= minimum && value <= 0x10ffff
                           && ! (value >= 0xd800 && value <= 0xdfff);

        if (valid)
            text.append (reinterpret_cast<const char*> (data + i), length);
        else
            text.append ("\xef\xbf\xbd");

        i += valid ? length : std::max<size_t> (1, read);
    }

    return text;
}

/** Raw bytes as text: a UTF-16 or UTF-8 byte-order mark is honoured, otherwise UTF-8. */
juce::String textFromBytes (const unsigned char* data, size_t size)
{
    const auto isUtf16 = size >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));

    // JUCE reads UTF-16 in whole 16-bit units, which a reference anywhere in the window need
    // not be aligned for: it is read from a copy of its own.
    if (isUtf16)
    {
        // Lone surrogates come out of JUCE as they were, which is no UTF-8 either.
        const juce::MemoryBlock aligned (data, size);
        const auto decoded = juce::String::createStringFromData (aligned.getData(), (int)size);
        const auto text = makeValidUtf8 (reinterpret_cast<const unsigned char*> (decoded.toRawUTF8()),
                                         decoded.getNumBytesAsUTF8());
        return juce::String::fromUTF8 (text.data(), (int)text.size());
    }

    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    const auto text = makeValidUtf8 (data, size);
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}
} // namespace

//==============================================================================
juce::StringArray findMaschineWavReferences (juce::InputStream& stream)
{
    juce::StringArray references;
    juce::BufferedInputStream input (stream, 4096);
    static constexpr char pattern[] = ".wav";
    unsigned char window[windowSize];

    while (! input.isExhausted())
    {
        // The matcher only ever compares the byte it has just read: after a mismatch it looks for
        // a full stop from the next byte on, so the mismatching byte never starts a new match.
        int matched = 0;

        while (matched < 4)
        {
            char byte = 0;

            if (input.read (&byte, 1) != 1)
                return references;

            matched = byte == pattern[matched] ? matched + 1 : 0;
        }

        const auto end = input.getPosition();
        const auto start = std::max<juce::int64> (0, end - windowSize);

        if (! input.setPosition (start))
            return references;

        const auto numRead = input.read (window, windowSize);

        for (int i = numRead - 1; i >= 0; --i)
        {
            if (window[i] != 0x01)
                continue;

            // The byte right after the marker is not part of the reference.
            const auto first = std::min (i + 2, numRead);
            references.add (textFromBytes (window + first, (size_t)(numRead - first)));

            break;
        }
    }

    return references;
}
