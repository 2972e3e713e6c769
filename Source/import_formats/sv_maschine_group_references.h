#pragma once

#include <juce_core/juce_core.h>

/** The ".wav" references stored in the bytes of a Maschine group file (".mxgrp"), in file order,
    duplicates included: for each ".wav" in the bytes, the text after the last marker byte (0x01,
    and one byte past it) of the 256 bytes that end with it, read as UTF-8 with malformed
    sequences replaced (or UTF-16 after its byte-order mark). Reads the stream from where it
    stands to its end, going back over each match's 256 bytes (a file's or a memory block's
    stream can); a stream that cannot ends the list there.
*/
juce::StringArray findMaschineWavReferences (juce::InputStream& stream);
