#pragma once

#include <cstdint>
#include <string>

namespace OndrelEngine
{
class ContentAdapter;
struct StreamChunk;

/** The process-wide cache of content chunks: engine instances that connect the same content (by
    its identifier) read each identical chunk once and share its data. A content is registered
    while any instance has it connected; a content without an identifier is never cached. An
    instance keeps the identifier it registered under and uses that one throughout: a content's
    identifier can appear later (once its index loads), and must not then reach another
    instance's entry.
*/
namespace SharedChunkCache
{
/** One more instance uses the content (its stream server's lifetime). Returns the identifier
    it is registered under: empty when the content has none (nothing is cached then). */
std::string registerContent (ContentAdapter* content);

/** One instance less of the content registered under contentId; the last one frees every
    cached chunk of the content. */
void unregisterContent (const std::string& contentId);

/** Loads chunk from a content sample, sharing an identical cached chunk of the content
    registered under contentId when there is one. A chunk loaded through the cache is borrowed:
    its data stays the cache's. Without a registration it is read alone. True when loaded. */
bool loadSharedChunk (StreamChunk& chunk, const std::string& contentId);

/** Gives back chunk's data: a cached chunk loses one user and is freed by its last one; data
    the cache does not know is freed unless borrowed. The chunk is left empty. */
void releaseSharedChunk (StreamChunk& chunk, const std::string& contentId);

/** Chunks the cache holds for a content (for tests and statistics). */
int getNumCachedChunks (const std::string& contentId);
} // namespace SharedChunkCache
} // namespace OndrelEngine
