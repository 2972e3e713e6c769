#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The names under which the library database stores an item's attributes (AttributeIdMap's
    attributeName), declared once for the whole database code.

    The texts are a stored format: every library file written so far holds them, so they never
    change. Names that begin with "_" are this machine's own bookkeeping, which the server's
    records never replace.
*/
namespace DatabaseIds
{
/** The tempo: the one attribute with a column of its own (CLOUDITEMS.bpm), never a stored
    attribute.
*/
inline const juce::Identifier bpm ("bpm");

inline const juce::Identifier fileSize ("file_size");               ///< whole number: bytes of the file
inline const juce::Identifier swing ("swing");                      ///< whole number
inline const juce::Identifier sampleRate ("sample_rate");           ///< whole number: Hz
inline const juce::Identifier channels ("channels");                ///< whole number
inline const juce::Identifier rhythmicDensity ("rhythmic_density"); ///< real number
inline const juce::Identifier duration ("duration");                ///< real number: seconds

inline const juce::Identifier displayName ("display_name"); ///< text shown while DISPLAY_NAME is set
inline const juce::Identifier productId ("product_id");     ///< the catalogue product an item belongs to
inline const juce::Identifier addedDate ("added_date");     ///< milliseconds since 1970
inline const juce::Identifier favouriteAddedDate ("favourite_added_date"); ///< when made a favourite
inline const juce::Identifier fingerprint ("fingerprint");                 ///< content hash, hexadecimal text
inline const juce::Identifier format ("format");                           ///< the file's format
inline const juce::Identifier pinned ("pinned");                           ///< "1" pinned; absent unpinned
inline const juce::Identifier hide ("hide");     ///< "1" while flag HIDDEN is set; absent otherwise
inline const juce::Identifier points ("points"); ///< price in points of a purchasable catalogue item

/** The path text of a user-content root folder, as the user added it. */
inline const juce::Identifier localUserContentRoot ("localUserContentRoot");

// Where and when a user-content root was added; they describe the place, not the audio.
inline const juce::Identifier addedMachineName ("oc_added_machine_name");
inline const juce::Identifier addedMachineId ("oc_added_machine_id");
inline const juce::Identifier addedTimestamp ("oc_added_timestamp");

/** The file a cloud-storage item was copied from. */
inline const juce::Identifier donorFile ("_donorFile");

/** The modification time of the file when it was last indexed, milliseconds since 1970. */
inline const juce::Identifier lastModifiedDate ("_lastModifiedDate");
} // namespace DatabaseIds
