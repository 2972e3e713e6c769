/*
 * Enciphers and deciphers memory blocks with juce::BlowFish, and takes text and value trees
 * through the same steps. On the way in, data is turned into bytes, padded to whole blocks and
 * enciphered in place. On the way out, decipherInPlace reverses the blocks and reports the plain
 * length, which callers use either to shrink the data or to limit how far they read. The text and
 * tree readers work on a private copy and wipe it before returning. The key schedule is the only
 * state, and it stays fixed between construction and destruction.
 */
#include "zel_blowfish_extended.h"

#include "zel_bounded_value_tree_reader.h"

namespace zel
{

namespace
{
const juce::uint8 zeroKey[1] = {0};

// Tested for both the pointer and the length in the constructor's initialiser list, so the two are
// replaced together and never mixed.
bool isUsableKey (const void* keyData, int keyBytes) noexcept
{
    return keyData != nullptr && keyBytes > 0;
}

// Shifts give the same bytes on every machine and need no alignment: 0x11223344 is stored as 44 33
// 22 11.
void writeLittleEndian (juce::uint8* destination, juce::uint32 value) noexcept
{
    destination[0] = (juce::uint8)value;
    destination[1] = (juce::uint8) (value >> 8);
    destination[2] = (juce::uint8) (value >> 16);
    destination[3] = (juce::uint8) (value >> 24);
}
} // namespace

//==============================================================================
BlowFishExtended::BlowFishExtended (const void* keyData, int keyBytes)
    : blowFish (isUsableKey (keyData, keyBytes) ? keyData : zeroKey,
                isUsableKey (keyData, keyBytes) ? keyBytes : 1)
{
    // juce::BlowFish would read from the null pointer or loop over an empty key.
    jassert (isUsableKey (keyData, keyBytes));
}

BlowFishExtended::~BlowFishExtended()
{
    // juce::BlowFish offers no way to clear its subkeys; assigning a schedule made from a
    // harmless key overwrites them in place.
    blowFish = juce::BlowFish (zeroKey, 1);
}

//==============================================================================
void BlowFishExtended::pad (juce::MemoryBlock& data)
{
    // Taken before the resize, since it marks where the padding starts. For 13 bytes, 13 % 8 is 5,
    // so three bytes of value 3 go to offsets 13 to 15.
    const auto size = data.getSize();
    const auto padding = (juce::uint8) (8 - (size % 8));

    data.setSize (size + padding, false);
    std::memset (static_cast<juce::uint8*> (data.getData()) + size, padding, padding);
}

bool BlowFishExtended::unpad (juce::MemoryBlock& data)
{
    // Zero is a valid result (a message that was all padding), so only a negative size means
    // failure.
    const auto plainSize = getUnpaddedSize (data);

    if (plainSize < 0)
        return false;

    data.setSize ((size_t)plainSize, false);
    return true;
}

//==============================================================================
void BlowFishExtended::encipher (juce::MemoryBlock& data) const
{
    // Must come first: processBlocks handles whole blocks only and would leave a shorter tail in
    // plain form.
    pad (data);
    processBlocks (data, true);
}

juce::Result BlowFishExtended::decipher (juce::MemoryBlock& data) const
{
    size_t plainSize = 0;
    auto result = decipherInPlace (data, plainSize);

    if (result.wasOk())
        data.setSize (plainSize, false);

    return result;
}

//==============================================================================
juce::MemoryBlock BlowFishExtended::encipherText (const juce::String& text) const
{
    juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8());
    encipher (data);
    return data;
}

juce::Result BlowFishExtended::decipherToText (const juce::MemoryBlock& data, juce::String& text) const
{
    // The input is const and deciphering overwrites its block, so the work is done on a copy.
    juce::MemoryBlock plain (data);
    size_t plainSize = 0;
    auto result = decipherInPlace (plain, plainSize);

    if (result.wasOk())
    {
        // With juce's UTF-8 strings this copies the bytes as they are, so garbage from a wrong
        // key is never read beyond plainSize.
        const auto* chars = static_cast<const char*> (plain.getData());
        text = juce::String (juce::CharPointer_UTF8 (chars), juce::CharPointer_UTF8 (chars + plainSize));
    }

    // Runs on failure too, because a failed padding check still leaves deciphered bytes in the
    // copy.
    wipeBytes (plain);
    return result;
}

//==============================================================================
juce::MemoryBlock BlowFishExtended::encipherValueTree (const juce::ValueTree& tree) const
{
    juce::MemoryBlock data;

    {
        // The inner scope matters: the stream may reserve more than it writes and trims the block
        // to the written length when destroyed, which has to happen before the data is padded.
        juce::MemoryOutputStream out (data, false);
        tree.writeToStream (out);
    }

    encipher (data);
    return data;
}

juce::Result BlowFishExtended::decipherToValueTree (const juce::MemoryBlock& data, juce::ValueTree& tree,
                                                    const ValueTreeReadLimits& limits) const
{
    juce::MemoryBlock plain (data);
    size_t plainSize = 0;
    auto result = decipherInPlace (plain, plainSize);

    if (result.wasOk())
    {
        // Garbage from a wrong key or a damaged file passes the padding check now and then;
        // juce::ValueTree::readFromData would trust the counts it holds and could reserve or
        // recurse without end, so the bytes are read within limits.
        juce::ValueTree read;
        size_t bytesUsed = 0;
        // Reads into a local tree, so a failure part of the way through leaves the caller's tree
        // untouched. The reader gets plainSize rather than the block's size, which keeps the
        // padding out of its input.
        const auto readResult = readBoundedValueTree (plain.getData(), plainSize, limits, read, bytesUsed);

        if (readResult.wasOk())
            tree = read;
        else
            result = juce::Result::fail ("Corrupt value tree: " + readResult.getErrorMessage());
    }

    wipeBytes (plain);
    return result;
}

//==============================================================================
int BlowFishExtended::getUnpaddedSize (const juce::MemoryBlock& data) noexcept
{
    const auto size = data.getSize();

    // Without this, size - 1 below would wrap around and index far outside the block.
    if (size == 0)
        return -1;

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto padding = (size_t)bytes[size - 1];

    // Keeps size - padding from wrapping below zero in the loop's start index.
    if (padding > size)
        return -1;

    // For 16 bytes ending in 3, 3, 3 this checks offsets 13 to 15 and the result is 13. With a
    // last byte of 0 the loop does not run and the full size is returned.
    for (auto i = size - padding; i < size; ++i)
        if (bytes[i] != padding)
            return -1;

    return (int)(size - padding);
}

juce::Result BlowFishExtended::decipherInPlace (juce::MemoryBlock& data, size_t& plainSize) const
{
    // Checked before any block is touched, so this failure leaves the data as it was. An empty
    // block passes here and is turned down by the padding check instead.
    if (data.getSize() % 8 != 0)
        return juce::Result::fail ("Invalid input data");

    processBlocks (data, false);

    const auto unpaddedSize = getUnpaddedSize (data);

    if (unpaddedSize < 0)
        return juce::Result::fail ("Corrupt data or key");

    plainSize = (size_t)unpaddedSize;
    return juce::Result::ok();
}

// Both directions walk the blocks in the same order, which works because no block depends on
// another. The halves are passed by reference and changed in place, then written back over the
// same 8 bytes. Bytes after the last whole block are not touched.
void BlowFishExtended::processBlocks (juce::MemoryBlock& data, bool encipherBlocks) const noexcept
{
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    const auto numBlocks = data.getSize() / 8;

    for (size_t i = 0; i < numBlocks; ++i)
    {
        auto* block = bytes + i * 8;
        auto left = juce::ByteOrder::littleEndianInt (block);
        auto right = juce::ByteOrder::littleEndianInt (block + 4);

        if (encipherBlocks)
            blowFish.encrypt (left, right);
        else
            blowFish.decrypt (left, right);

        writeLittleEndian (block, left);
        writeLittleEndian (block + 4, right);
    }
}

//==============================================================================
void wipeBytes (void* data, size_t numBytes) noexcept
{
    // Writes through a volatile pointer are observable behaviour, so unlike a memset before a
    // free they survive optimisation.
    auto* bytes = static_cast<volatile juce::uint8*> (data);

    for (size_t i = 0; i < numBytes; ++i)
        bytes[i] = 0;
}

// An empty block passes a size of zero, so its data pointer is never written through.
void wipeBytes (juce::MemoryBlock& data) noexcept
{
    wipeBytes (data.getData(), data.getSize());
}

} // namespace zel
