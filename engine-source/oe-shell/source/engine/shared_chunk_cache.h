#pragma once

#include <cstdint>

namespace OndrelEngine
{
class ContentAdapter;
struct StreamChunk;

/** The process-wide cache of content chunks: engine instances that connect the same content (by
    its identifier) read each identical chunk once and share its data. A content is registered
    while any instance has it connected; a content without an identifier is never cached.
*/
namespace SharedChunkCache
{
/** One more instance uses the content (its stream server's lifetime). */
void registerContent (ContentAdapter* content);

/** One instance less; the last one frees every cached chunk of the content. */
void unregisterContent (ContentAdapter* content);

/** Loads chunk from a content sample, sharing an identical cached chunk when there is one. A
    chunk loaded through the cache is borrowed: its data stays the cache's. True when loaded. */
bool loadSharedChunk (StreamChunk& chunk, ContentAdapter* content);

/** Gives back chunk's data: a cached chunk loses one user and is freed by its last one; data
    the cache does not know is freed unless borrowed. The chunk is left empty. */
void releaseSharedChunk (StreamChunk& chunk, ContentAdapter* content);

/** Chunks the cache holds for the content (for tests and statistics). */
int getNumCachedChunks (ContentAdapter* content);
} // namespace SharedChunkCache
} // namespace OndrelEngine
