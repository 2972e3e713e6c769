// The collection and product routes' readers: product ids always fit, uuid texts, item uuids,
// the yes/no words, the content-type filter and audio names.

#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <local_api_routes/sv_product_readers.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fields = fuzzinput::fieldsOf (data, size, 2);
    const auto text = LocalApiText::fromUtf8Bytes (fields[0]);

    if (const auto id = ProductReaders::readProductId (text))
        require (*id >= 0 && *id <= 999999999 && text.containsOnly ("0123456789"));

    if (ProductReaders::isUuidText (text))
        require (text.length() == 32 || text.length() == 36);

    if (const auto uuid = ProductReaders::readItemUuid (text))
        require (!uuid->isNull());

    ProductReaders::isTrueWord (text);
    ProductReaders::hasAudioExtension (text);
    ProductReaders::matchesContentType (juce::StringArray::fromLines (LocalApiText::fromUtf8Bytes (fields[1])), text);
    return 0;
}
