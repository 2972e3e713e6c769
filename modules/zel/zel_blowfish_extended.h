#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_data_structures/juce_data_structures.h>

#include "zel_bounded_value_tree_reader.h"

namespace zel
{

//==============================================================================
/**
    Blowfish (16 rounds, 64-bit blocks) over byte blocks, with padding and error reporting.

    Every 8-byte block is read as two unsigned 32-bit words in little-endian byte order (bytes 0-3
    the left half, bytes 4-7 the right half), enciphered or deciphered and written back the same
    way, whatever the byte order of the machine, so data written on one machine reads on any
    other. Blocks are independent: no chaining and no initialisation vector, so equal plaintext
    blocks give equal cipher blocks. This only suits short secrets such as a stored password.

    Padding: a message of n bytes gains p = 8 - (n mod 8) bytes (1 to 8) of value p; a message
    whose length is already a multiple of 8 gains a whole block of eights.

    Each object holds its own key schedule and is immutable after construction, so one object may
    be used from several threads; building one is cheap, so callers normally make one per call.
*/
class BlowFishExtended
{
public:
    /** Builds the key schedule. All bytes of a key of up to 72 bytes take part (each of the 18
        words of the P-array is combined with the next four key bytes, cyclically); bytes beyond
        the 72nd have no effect.

        A null or empty key is a programming error (asserted); the object then works with a single
        zero byte as its key instead of reading from a null pointer.

        The key bytes are not kept: the caller may wipe its copy as soon as this returns.
    */
    BlowFishExtended (const void* keyData, int keyBytes);

    /** Overwrites the key schedule, which gives the key away as surely as the key itself. */
    ~BlowFishExtended();

    //==============================================================================
    /** Appends the padding (1 to 8 bytes). */
    static void pad (juce::MemoryBlock& data);

    /** Checks and removes the padding.

        Returns false, leaving the data unchanged, for an empty block, when the last byte p is
        greater than the block's length, or when any of the last p bytes differs from p. A last
        byte of 0 is accepted and removes nothing. Otherwise removes the last p bytes and returns
        true. p is not limited to 8: a block of sixteen 16s unpads to nothing.
    */
    static bool unpad (juce::MemoryBlock& data);

    //==============================================================================
    /** Pads the data, then enciphers it in place block by block. The result is 1 to 8 bytes
        longer than the input and always a multiple of 8 long.
    */
    void encipher (juce::MemoryBlock& data) const;

    /** Deciphers in place and removes the padding.

        @returns a failure "Invalid input data" when the length is not a multiple of 8 (the data
                 is left as it was), or "Corrupt data or key" when the padding does not check out
                 as in unpad(), an empty block included. After the second failure the data holds
                 the deciphered bytes, padding and all: do not use them.

        A wrong key is only detected through the padding, so it passes unnoticed now and then
        (roughly two times in 256) and gives garbage with a successful result.
    */
    juce::Result decipher (juce::MemoryBlock& data) const;

    //==============================================================================
    /** Enciphers the text's UTF-8 bytes, without a terminator. */
    juce::MemoryBlock encipherText (const juce::String& text) const;

    /** Deciphers the data and, on success, sets the text from the UTF-8 bytes; on failure the
        text is left unchanged. The bytes are taken as they are: garbage from a wrong key that
        passed the padding check gives a garbled text, and a zero byte ends the text.
    */
    juce::Result decipherToText (const juce::MemoryBlock& data, juce::String& text) const;

    //==============================================================================
    /** Enciphers the tree's binary stream form (juce::ValueTree::writeToStream). An invalid tree
        is written as an empty type name and two zero counts (3 bytes), so it comes back invalid.
    */
    juce::MemoryBlock encipherValueTree (const juce::ValueTree& tree) const;

    /** Deciphers the data and, on success, replaces the tree with the one read from the bytes
        (possibly an invalid tree); on failure the tree is left unchanged.

        The deciphered bytes are read within the limits (see readBoundedValueTree()): bytes that
        are truncated, nest too deeply or carry too many entries fail with "Corrupt value tree: "
        and the reader's reason; a length or padding that does not check out fails as in
        decipher().
    */
    juce::Result decipherToValueTree (const juce::MemoryBlock& data, juce::ValueTree& tree,
                                      const ValueTreeReadLimits& limits = {}) const;

private:
    //==============================================================================
    juce::BlowFish blowFish;

    void processBlocks (juce::MemoryBlock& data, bool encipherBlocks) const noexcept;

    // Deciphers and checks the padding without shrinking the block, so that callers can wipe
    // the whole plaintext afterwards (a shrinking reallocation would free part of it unwiped).
    juce::Result decipherInPlace (juce::MemoryBlock& data, size_t& plainSize) const;

    // The length without the padding, or -1 when the padding does not check out (see unpad()).
    static int getUnpaddedSize (const juce::MemoryBlock& data) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlowFishExtended)
};

//==============================================================================
/** Overwrites memory with zeros in a way the optimiser cannot drop as a dead store, for copies of
    keys and other secrets that are about to be freed.
*/
void wipeBytes (void* data, size_t numBytes) noexcept;

/** Zeros the whole block and leaves its size as it was. */
void wipeBytes (juce::MemoryBlock& data) noexcept;

} // namespace zel
