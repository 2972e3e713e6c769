// The tag, status and trigger routes' readers, and the addresses the triggers hand to the
// navigation: decoding a search address once gives back the text and tags it was built from, and
// a library address stays one path piece.

#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <local_api_routes/sv_tag_readers.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fields = fuzzinput::fieldsOf (data, size, 4);
    const auto text = LocalApiText::fromUtf8Bytes (fields[0]);

    TagReaders::decodeQueryComponent (text);
    TagReaders::isTrueAfterDecoding (text);
    TagReaders::tagUuidFromWildcard (text);
    TagReaders::isAbsolutePathText (text);

    const juce::StringArray tags{LocalApiText::fromUtf8Bytes (fields[1]), LocalApiText::fromUtf8Bytes (fields[2])};
    const auto address = TagReaders::searchAddress (text, tags);
    require (address.startsWith ("sonivault://search?"));

    juce::StringArray expected;

    if (text.isNotEmpty())
        expected.add ("text=" + text);

    for (const auto& tag : tags)
        expected.add ("tag=" + tag);

    const auto pieces = juce::StringArray::fromTokens (address.fromFirstOccurrenceOf ("?", false, false), "&", {});
    require (pieces.size() == expected.size() || (expected.isEmpty() && pieces.size() <= 1));

    for (int i = 0; i < expected.size(); ++i)
    {
        const auto name = pieces[i].upToFirstOccurrenceOf ("=", true, false);
        const auto value = LocalApiText::percentDecode (pieces[i].fromFirstOccurrenceOf ("=", false, false).toStdString());
        require (name + value == expected[i]);
    }

    const auto library = TagReaders::libraryAddress (LocalApiText::fromUtf8Bytes (fields[3]));
    const auto rest = library.fromFirstOccurrenceOf ("sonivault://library", false, false);
    require (library.startsWith ("sonivault://library"));
    require (!rest.containsAnyOf ("?#&") && rest.lastIndexOfChar ('/') <= 0);
    return 0;
}
