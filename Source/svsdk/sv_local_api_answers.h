#pragma once

#include <svsdk/sv_local_api_client.h>

#include <string>
#include <vector>

namespace svsdk
{

/** The results in a "/search" answer's body (already within the client's limits): each element
    that is an object with the string members "name" and "uuid", in order; none for a body that
    is not JSON. Nothing throws.
*/
std::vector<LocalApiClient::SearchResultEntry> readLocalApiSearchAnswer (const std::string& body);

/** The tags in a "/tags" answer's body, as LocalApiClient::getTags() describes them. */
std::vector<SvTag> readLocalApiTagsAnswer (const std::string& body);

} // namespace svsdk
