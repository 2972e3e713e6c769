// The search and lookup routes' readers: a query string's parameters read as the search route
// reads them, the content digest check and the lookup path.

#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <local_api_routes/sv_search_readers.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fields = fuzzinput::fieldsOf (data, size, 3);

    const auto parameters = LocalApiText::decodeQueryString (fields[0]);
    const auto read = SearchReaders::readSearchParameters (parameters);
    require (read.hiddenMode >= 0 && read.hiddenMode <= 2);

    const auto digest = LocalApiText::fromUtf8Bytes (fields[1]);

    if (SearchReaders::isWellFormedDigest (digest))
        require (digest.length() == 64 && digest.containsOnly ("0123456789abcdefABCDEF"));

    const auto path = LocalApiText::fromUtf8Bytes (fields[2]);
    SearchReaders::readLookupPath (path);
    SearchReaders::readLookupPath (path, true);
    return 0;
}
