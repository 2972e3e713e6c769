#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OndrelEngine
{
class OEPub;
}

//==============================================================================
/**
    The plug-in state the host keeps for an instance: one JSON object (UTF-8, on one line) made
    from the engine instance's instrument and read back into it.

        {"additionalState":{"ondrelEngine":{"uncompressedSize":N,"data":"<base64>"}},
         "parameters":{"<key>":0.25, "<array key>":[0.0, 1.0, ...], ...},
         "midiAssignments":[{"path":"Scripts/0/Volume","cc":7}, ...]}

    - "additionalState" → "ondrelEngine": the instrument's additional state (its data files and
      the zones forced to stay preloaded), zlib-compressed and base64-encoded, with its size
      before compression. Only these bytes are compressed. Left out ("additionalState" is then
      the empty object) when the instrument has none.
    - "parameters": the published parameters saved with the plug-in state (persistence bit 1)
      whose rows hold numbers, by key, each its normalised value held to 0 to 1 and rounded to
      nine decimals: set and read back, a value differs from the saved one only far below the
      last of them, so it saves the same text again (full precision would not). A row of more
      than one element (a script's array) is saved whole, as a list of its elements' values.
      Of two parameters with one key, the one the key finds (the later one). Reading takes a
      number (a state saved before arrays were kept whole) as the value of element 0, and of a
      list the elements the row has.
    - "midiAssignments": the learned controllers 1 to 119 in order, each with the value path of
      its row from the instrument. The pending learn is not saved.

    The state comes from outside (a host's session, a file), so reading it checks the whole text
    before anything changes: a state that is not such an object, with a value of a wrong type,
    a controller outside 1 to 119, a parameter value (or an element of one) outside 0 to 1,
    additional state that does
    not inflate to exactly its "uncompressedSize" (at most maxAdditionalStateSize) or whose
    chunks do not end with their zero word, or a text of more than maxStateSize bytes, is
    refused and the instrument stays as it was. Keys the instrument does not publish (or no longer
    saves) and paths it does not have are passed over: a state outlives changes of the instrument.

    Restoring, under the render lock (the audio thread skips those blocks), hands the additional
    state back to the instrument, sets the saved parameters, then removes every controller
    assignment (the pending learn too; the meters stay attached) and assigns the saved ones.
    Saving a restored instance gives the same bytes.

    Both functions run on the thread that saves or restores the host's state. A load the script
    host has in progress is waited for, and none starts until they return, so neither reads an
    instrument half made.
*/
struct PluginState
{
    /** The largest state text read. */
    static constexpr size_t maxStateSize = 64u << 20;

    /** The largest additional state saved or read (its uncompressed size). A larger one is left
        out of the saved state. */
    static constexpr size_t maxAdditionalStateSize = 32u << 20;

    /** Arrays and objects nested deeper than this are refused before parsing. */
    static constexpr int maxNesting = 16;

    /** The instance's state text. */
    static std::string save (const OndrelEngine::OEPub& engine);

    /** Checks the state text, then restores it into the instance. Returns the empty text when the
        state was restored, else why it was refused (and nothing changed). */
    static std::string load (OndrelEngine::OEPub& engine, const void* data, size_t size);

    //==============================================================================
    /** True when bytes are additional state the instrument reads to its end: chunks of the
        instrument's two kinds, each whole, the last ending at the zero word that ends the
        bytes. */
    static bool isWellFormedAdditionalState (const std::vector<uint8_t>& bytes);
};
