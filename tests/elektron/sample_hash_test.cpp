/*
 * Checks SampleHash against fixed results and against a second computation written out here.
 * onePass() takes the whole input at once, while hashOf() and the split test hand the same bytes
 * to SampleHash through its constructor or update(). The hash is read only after finalize(), which
 * also counts a 16-byte trailer into totalBytes.
 */
#include <elektron/sv_sample_hash.h>

#include <gtest/gtest.h>

#include <numeric>

namespace hashtest
{
using elektron::midi_rpc::SampleHash;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t hashOf (const Bytes& bytes)
{
    SampleHash hash (bytes);
    hash.finalize();
    return hash.hashValue;
}

/** The hash in one pass over data and 16 zero bytes, straight from the description, to check the
    streaming against.
*/
std::uint32_t onePass (Bytes input)
{
    input.insert (input.end(), 16, 0);
    std::uint32_t a = 0x43fa243a, b = a, c = a;
    const auto rot = [] (std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); };
    const auto word = [&] (size_t at)
    {
        std::uint32_t w = 0;

        // Bytes are joined highest first, and places past the end count as zero: {1, 2} with
        // nothing after it gives 0x01020000.
        for (size_t i = 0; i < 4; ++i)
            w = (w << 8) | (at + i < input.size() ? input[at + i] : 0);

        return w;
    };

    size_t at = 0;

    // A round needs more than 12 bytes left, so 1 to 12 always remain for the final mix: 8 input
    // bytes become 24 with the zeros, one round takes 12 and the mix gets the other 12.
    for (; input.size() - at > 12; at += 12)
    {
        a += word (at), b += word (at + 4), c += word (at + 8);
        a -= c, a ^= rot (c, 4), c += b;
        b -= a, b ^= rot (a, 6), a += c;
        c -= b, c ^= rot (b, 8), b += a;
        a -= c, a ^= rot (c, 16), c += b;
        b -= a, b ^= rot (a, 19), a += c;
        c -= b, c ^= rot (b, 4), b += a;
    }

    a += word (at), b += word (at + 4), c += word (at + 8);
    c ^= b, c -= rot (b, 14);
    a ^= c, a -= rot (c, 11);
    b ^= a, b -= rot (a, 25);
    c ^= b, c -= rot (b, 16);
    a ^= c, a -= rot (c, 4);
    b ^= a, b -= rot (a, 14);
    c ^= b, c -= rot (b, 24);
    // The lowest bit is forced on, so a result is odd and can't be 0.
    return c | 1u;
}

Bytes counting (size_t length)
{
    Bytes bytes (length);

    for (size_t i = 0; i < length; ++i)
        bytes[i] = (std::uint8_t) (i * 7 + 3);

    return bytes;
}

TEST (SampleHash, KnownValuesAndSizes)
{
    SampleHash empty (Bytes{});
    empty.finalize();
    EXPECT_EQ (empty.hashValue, 0x60a568cbu);
    EXPECT_EQ (empty.totalBytes - 16, 0u);

    SampleHash abc (Bytes{'a', 'b', 'c'});
    abc.finalize();
    EXPECT_EQ (abc.hashValue, 0x50c5a4bfu);
    EXPECT_EQ (abc.totalBytes - 16, 3u);

    // Finalizing again neither changes the hash nor adds the trailer twice.
    abc.finalize();
    EXPECT_EQ (abc.hashValue, 0x50c5a4bfu);
    EXPECT_EQ (abc.totalBytes, 19u);
}

TEST (SampleHash, AnySplitGivesTheOnePassResult)
{
    // The lengths sit on and beside multiples of 12 and 1200, where an error in carrying bytes
    // over between updates would show.
    for (const size_t length : {0u, 1u, 11u, 12u, 13u, 1188u, 1199u, 1200u, 1201u, 2400u, 2401u, 5000u})
    {
        const auto bytes = counting (length);
        const auto expected = onePass (bytes);
        EXPECT_EQ (hashOf (bytes), expected) << length;

        for (const size_t first : {(size_t)1, (size_t)12, (size_t)1200, (size_t)1201})
        {
            if (first > length)
                continue;

            SampleHash split;
            split.update (bytes.data(), first);

            // The rest one byte at a time.
            for (size_t i = first; i < length; ++i)
                split.update (bytes.data() + i, 1);

            split.finalize();
            EXPECT_EQ (split.hashValue, expected) << length << " split after " << first;
        }
    }
}
} // namespace hashtest
