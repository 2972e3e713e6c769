// The local API client's answers, as a partner plug-in's client reads them from the program's
// HTTP API: a body the client's limits let through becomes search results and tags without a
// throw, every tag opaque.

#include "sv_fuzz_input.h"

#include <foundation/sv_bounded_json_reader.h>
#include <svsdk/sv_local_api_answers.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    JsonReadLimits limits;
    limits.maxDepth = svsdk::LocalApiClient::maxBodyDepth;
    limits.maxBytes = svsdk::LocalApiClient::maxBodyBytes;

    const auto* bytes = reinterpret_cast<const char*> (data);

    if (checkJsonWithinLimits (bytes, size, limits).failed())
        return 0;

    const std::string body (bytes, size);
    svsdk::readLocalApiSearchAnswer (body);

    for (const auto& tag : svsdk::readLocalApiTagsAnswer (body))
        require (tag.colour.isOpaque());

    return 0;
}
