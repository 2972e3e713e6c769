// The item routes' readers: the uuid of a path piece, the quality words, the bulk prefetch's uuid
// lists (query values and JSON body) and the size an image's header announces.

#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <local_api_routes/sv_item_readers.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fields = fuzzinput::fieldsOf (data, size, 3);
    const auto word = LocalApiText::fromUtf8Bytes (fields[0]);

    ItemReaders::uuidFromWildcard (word);
    ItemReaders::isTrue (word);
    ItemReaders::asksForMaster (word);
    ItemReaders::asksForPreview (word);
    ItemReaders::isJsonContentType (word);

    juce::StringArray values;
    values.addTokens (LocalApiText::fromUtf8Bytes (fields[1]), "&", {});

    for (const auto& list : {ItemReaders::readUuidParameters (values),
                             ItemReaders::readUuidJsonBody (LocalApiText::fromUtf8Bytes (fields[2]))})
        if (list.isValid())
            require ((int)list.uuids.size() <= ItemReaders::maxBulkUuids);

    // The header reader sees raw bytes, as they come from a file.
    ItemReaders::imageSizeFromHeader (data, size);
    return 0;
}
