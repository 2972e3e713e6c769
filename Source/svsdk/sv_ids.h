#pragma once

#include <juce_core/juce_core.h>

namespace svsdk
{

/**
    The names of the value trees that the tag and search models save, and of their properties.

    Saved searches, recent searches and the workspace's tabs keep these names in the user's
    files: changing the text of one breaks what was saved before. Each name is declared once here,
    also where several models save the same one.
*/
namespace Ids
{
//==============================================================================
// A search query (the tree type, then its 16 known properties).
inline const juce::Identifier searchQuery ("SearchQuery"); ///< type of a query's saved tree

inline const juce::Identifier useBpm ("useBpm");                     ///< bool: tempo range in use
inline const juce::Identifier minBpm ("minBpm");                     ///< double: lowest tempo
inline const juce::Identifier maxBpm ("maxBpm");                     ///< double: highest tempo
inline const juce::Identifier useReleasedDate ("useReleasedDate");   ///< bool: release range in use
inline const juce::Identifier minReleasedDate ("minReleasedDate");   ///< double: lower position, 0 to 1
inline const juce::Identifier maxReleasedDate ("maxReleasedDate");   ///< double: upper position, 0 to 1
inline const juce::Identifier string ("string");                     ///< text: the free text
inline const juce::Identifier downloadedItems ("downloadedItems");   ///< bool: downloaded items only
inline const juce::Identifier searchStore ("searchStore");           ///< bool: search the store
inline const juce::Identifier searchDatabase ("searchDatabase");     ///< bool: search the library
inline const juce::Identifier jamahookMode ("jamahookMode");         ///< int: 0 off, else Jamahook mode
inline const juce::Identifier similarityOrigin ("similarityOrigin"); ///< text: a position's XML
inline const juce::Identifier jamahookUuid ("jamahookUuid");         ///< text: reference item, dashed
inline const juce::Identifier jamahookSha ("jamahookSha");           ///< text: reference checksum
inline const juce::Identifier jamahookFilename ("jamahookFilename"); ///< text: reference file name
inline const juce::Identifier folders ("folders");                   ///< text: folder uuids

//==============================================================================
// Tag states: a holder with one node per tag.
inline const juce::Identifier tagStateHolder ("TagStateHolder"); ///< type of the holder's tree
inline const juce::Identifier node ("node");                     ///< type of one tag's child
inline const juce::Identifier state ("state");                   ///< int: 1 included, 3 excluded

/** Text: a tag's uuid (in a tag state node) or a sound's item uuid (in a similarity position). */
inline const juce::Identifier uuid ("uuid");

//==============================================================================
// Audio attribute ranges: a list with one child per restricted attribute.
inline const juce::Identifier audioAttributeFilter ("AudioAttributeFilter"); ///< type of the list
inline const juce::Identifier attrib ("Attrib");                             ///< type of one range
inline const juce::Identifier name ("name");   ///< text: the attribute's identifier
inline const juce::Identifier start ("start"); ///< float: lowest value
inline const juce::Identifier end ("end");     ///< float: highest value

//==============================================================================
// A sound's position in the similarity space (its identity is saved under uuid).
inline const juce::Identifier similaritySearchPosition ("SimilaritySearchPosition"); ///< tree type
inline const juce::Identifier length ("length");
inline const juce::Identifier tone ("tone");
inline const juce::Identifier folderName ("folderName");
inline const juce::Identifier fileName ("fileName");
inline const juce::Identifier isOneShot ("isOneShot");
inline const juce::Identifier note ("note");
inline const juce::Identifier rhythmicDensity ("rhythmicDensity");
inline const juce::Identifier attackTime ("attackTime");
inline const juce::Identifier decayTime ("decayTime");
inline const juce::Identifier bpm ("bpm");
inline const juce::Identifier genres ("genres");
} // namespace Ids

} // namespace svsdk
