#include "sv_store_text.h"

#include <foundation/sv_html_character_references.h>

#include <string>

juce::String stripMarkup (const juce::String& text)
{
    const std::string source = text.toStdString();
    std::string stripped;
    stripped.reserve (source.size());

    // One pass does what removing the first tag again and again would: the text before a
    // removed tag holds no "<", so the next search may start where that tag ended.
    for (std::size_t position = 0;;)
    {
        const auto open = source.find ('<', position);
        const auto close = open == std::string::npos ? std::string::npos : source.find ('>', open + 1);

        if (close == std::string::npos)
        {
            stripped.append (source, position, std::string::npos);
            break;
        }

        stripped.append (source, position, open - position);
        position = close + 1;
    }

    const auto length = decodeCharacterReferences (stripped.data(), nullptr);

    // "&#0;" and "&#;" decode to a zero byte, which would end the text where it stands.
    std::string decoded;
    decoded.reserve (length);

    for (std::size_t i = 0; i < length; ++i)
        if (stripped[i] != 0)
            decoded.push_back (stripped[i]);

    return juce::String::fromUTF8 (decoded.data(), (int)decoded.size()).trim();
}
