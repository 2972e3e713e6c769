/*
 * Script functions that name the chord, bass or interval held in twelve masks, one per pitch
 * class, whose bits stand for octaves. The highest bits are treated as the lowest notes, so the
 * largest mask marks the bass. classesOf reduces the masks to a set of pitch classes,
 * classifyChord tries each one as the root and scores it, and the script functions store root and
 * bass in the caller's variables and return the type or interval. Where nothing can be identified,
 * the answer is -1.
 */
#include <engine/script/builtins_functions.h>

namespace OndrelEngine
{
using namespace BuiltinArgs;

namespace
{
constexpr int32_t numClasses = 12;

bool has (uint32_t bits, int bit) noexcept
{
    return (bits >> bit & 1u) != 0;
}

/** Every bit below the highest set bit set as well. */
uint32_t smear (uint32_t mask) noexcept
{
    // Doubling the shift fills all 32 bits in five steps: 36 becomes 54, then 63. Smeared masks
    // compare by their highest bit alone, whatever other octaves are set.
    for (int shift = 1; shift < 32; shift *= 2)
        mask |= mask >> shift;

    return mask;
}

/** The mask array of a variable cell with at least 12 elements, else null. */
const int32_t* masksOf (const ScriptCell& argument) noexcept
{
    const auto* variable = integerVariable (argument);
    return variable != nullptr && variable->getNumElements() > 11 ? variable->integers : nullptr;
}

uint32_t classesOf (const int32_t* masks) noexcept
{
    uint32_t classes = 0;

    for (int32_t k = 0; k < numClasses; ++k)
        if (masks[k] != 0)
            classes |= (1u << k) | (1u << (k + 12));

    return classes;
}

void store (ScriptCell& argument, int32_t value) noexcept
{
    // An argument that is not an integer variable is passed over without a change.
    if (auto* variable = integerVariable (argument))
    {
        variable->integers[0] = value;
        tellControl (variable);
    }
}

/** The chord type a packed chord word flags. */
int32_t packedChordType (uint32_t v) noexcept
{
    // Bit 15 + i stands for the interval of i semitones that classifyChord tests, and the results
    // use its type numbers: bits 26 and 18 give 10, as intervals 11 and 3 do there. The order of
    // the tests matters, because the upper intervals decide first.
    if (has (v, 26))
        return has (v, 18) ? 10 : 4;

    if (has (v, 25))
        return !has (v, 18) ? 3 : (has (v, 21) ? 11 : 9);

    if (has (v, 24))
        return has (v, 18) ? 8 : 2;

    if (has (v, 23))
        return 6;

    if (has (v, 21))
        return has (v, 18) ? 12 : 5;

    if (has (v, 20))
        return 14;

    if (has (v, 17))
        return 13;

    if (has (v, 18))
        return 7;

    return has (v, 19) ? 1 : 0;
}
} // namespace

// Expects the doubled set from classesOf. A fifth adds 2 and the preferred bass 1, and plainer
// chords lose points. Classes 0, 4 and 7 over bass 4 score 0 for root 0, -1 for root 4 and -2 for
// root 7, so the result is type 1 on root 0. An empty set returns -1 and leaves root at -1.
int32_t classifyChord (uint32_t classes, int32_t preferredBass, int32_t& root) noexcept
{
    int32_t bestType = -1;
    int32_t bestScore = 0;
    root = -1;

    // The mask ends the loop after the highest class present, before r reaches the repeated upper
    // half.
    for (int32_t r = 0; r < 24 && ((classes >> r) & 0xfff000u) != 0; ++r)
    {
        if (!has (classes, r))
            continue;

        const uint32_t i = classes >> r;
        const int32_t fifth = has (i, 7) ? 2 : 0;
        int32_t score = fifth + (r == preferredBass ? 1 : 0);
        int32_t type;

        if (has (i, 4))
        {
            // A sixth counts only beside a fifth. For classes 0, 4 and 9, root 0 therefore falls
            // through to type 1 with -2, and root 9 wins as type 7 with 0.
            if (has (i, 11))
                type = 4;
            else if (has (i, 10))
                type = 3;
            else if (has (i, 9) && fifth != 0)
                type = 2;
            else if (has (i, 8))
            {
                type = 6;
                // The fifth's points are taken back, as this type is marked by interval 8 instead.
                score -= fifth;
            }
            else if (has (i, 6))
            {
                type = 5;
                score -= fifth;
            }
            else
            {
                type = 1;
                score -= 2;
            }
        }
        else if (has (i, 3))
        {
            if (has (i, 11))
                type = 10;
            else if (has (i, 10) && has (i, 6))
            {
                type = 11;
                // Interval 6 takes the fifth's place here, so the score is 2 with or without a
                // fifth, plus any bass point.
                score += 2 - fifth;
            }
            else if (has (i, 10))
                type = 9;
            else if (has (i, 9) && fifth != 0)
                type = 8;
            else if (has (i, 9))
            {
                type = 12;
                score -= 2;
            }
            else if (has (i, 6))
            {
                type = 12;
                score -= fifth;
            }
            else
            {
                type = 7;
                score -= 2;
            }
        }
        else if (has (i, 5))
        {
            type = 14;
            score -= 2;
        }
        else if (has (i, 2))
        {
            type = 13;
            score -= 2;
        }
        else if (fifth != 0)
        {
            if (has (i, 9))
                type = 2;
            else if (has (i, 10))
                type = 3;
            else if (has (i, 11))
                type = 4;
            else
            {
                type = 0;
                score -= 4;
            }
        }
        else
        {
            if (has (i, 11))
                type = 4;
            else if (has (i, 10))
                type = 3;
            else if (has (i, 6))
                type = 5;
            else
            {
                type = 0;
                score -= 4;
            }
        }

        // Scores can be negative, so the first candidate is taken whatever it scores. On a tie the
        // lower class number stays: 2, 5, 9 and 11 score 2 as type 8 on root 2 and as type 11 on
        // root 11, and only the bass point for 11 turns the result to the latter.
        if (bestType < 0 || score > bestScore)
        {
            bestType = type;
            bestScore = score;
            root = r;
        }
    }

    return bestType;
}

void builtinIdentifyChord (ScriptCallContext& context, int32_t& index) noexcept
{
    auto& rootCell = cell (context, index, 1, 2);
    const auto* masks = masksOf (cell (context, index, 2, 2));
    int32_t root = -1;
    int32_t type = -1;

    if (masks != nullptr)
    {
        // The largest mask holds the highest bit and so the lowest octave; on equal masks the
        // lower class wins.
        int32_t preferred = 0;

        for (int32_t k = 1; k < numClasses; ++k)
            if (masks[k] > masks[preferred])
                preferred = k;

        type = classifyChord (classesOf (masks), preferred, root);
    }

    store (rootCell, root);
    result (context, index, 2, type);
}

void builtinIdentifyChordAndBass (ScriptCallContext& context, int32_t& index) noexcept
{
    auto& rootCell = cell (context, index, 1, 3);
    auto& bassCell = cell (context, index, 2, 3);
    const auto& masksCell = cell (context, index, 3, 3);
    const auto* masks = masksOf (masksCell);
    int32_t type = -1, root = -1, bass = -1;

    if (masks != nullptr)
    {
        uint32_t smeared[numClasses];
        uint32_t classes = classesOf (masks);
        int32_t present = 0, low = -1, high = -1;
        uint32_t lowMask = 0, highMask = 0;

        for (int32_t k = 0; k < numClasses; ++k)
        {
            smeared[k] = smear (static_cast<uint32_t> (masks[k]));

            if (masks[k] == 0)
                continue;

            ++present;

            // After the loop, low is the class with the lowest note and high the runner-up. Within
            // one octave the smaller class number counts as lower.
            if (smeared[k] > lowMask)
            {
                high = low;
                highMask = lowMask;
                low = k;
                lowMask = smeared[k];
            }
            else if (smeared[k] > highMask)
            {
                high = k;
                highMask = smeared[k];
            }
        }

        if (present >= 2)
        {
            const auto lowRaw = static_cast<uint32_t> (masks[low]);
            uint32_t o = highMask;

            // Octave bits change at class 0, so the runner-up's mask is shifted when the two
            // classes lie far apart: with low = 9 and high = 0, a mask of 3 is compared as 6.
            if (high + 4 < low)
                o <<= 1;
            else if (low < high - 7)
                o >>= 1;

            o &= lowRaw;

            // Any octave of low that falls outside the runner-up's reach makes it a separate bass.
            // If all of them fall inside, bass stays unset and becomes the root below.
            if (o != lowRaw)
            {
                if (o != 0)
                {
                    // The bass class also sounds among the upper notes, so it stays in the chord.
                    // It gives up the bass preference if the runner-up lies lower than that upper
                    // note: masks 36 and 8 leave o = 4, smeared to 7, below 15.
                    o = smear (o);
                    bass = low;

                    if (o < highMask || (o == highMask && high < low))
                        low = high;
                }
                else
                {
                    // The class sounds only as a bass and is taken out before the chord is named.
                    // Mask 32 on class 2 under mask 8 on classes 0, 4 and 7 gives type 1, root 0
                    // and bass 2.
                    classes &= ~((1u << low) | (1u << (low + 12)));
                    bass = low;
                    low = high;
                }
            }
        }

        type = classifyChord (classes, low, root);

        if (bass < 0)
            bass = root;
    }
    else if (const auto* variable = integerVariable (masksCell))
    {
        // An integer variable with fewer than 12 elements holds a packed chord instead: root in
        // the low byte, bass in the next, type flags above. Bytes 64 and 67 with bits 18 and 25
        // give root 4, bass 7 and type 9.
        const int32_t v = variable->integers[0];

        if (v > 0)
        {
            root = (v & 255) % 12;
            bass = ((v >> 8) & 255) % 12;
            type = packedChordType (static_cast<uint32_t> (v));
        }
    }

    store (rootCell, root);
    store (bassCell, bass);
    result (context, index, 3, type);
}

void builtinIdentifyInterval (ScriptCallContext& context, int32_t& index) noexcept
{
    auto& bassCell = cell (context, index, 1, 2);
    const auto* masks = masksOf (cell (context, index, 2, 2));
    int32_t interval = -1;
    int32_t bass = -1;

    if (masks != nullptr)
    {
        int32_t present = 0, c = -1, g = -1;

        for (int32_t k = 0; k < numClasses; ++k)
        {
            if (masks[k] == 0)
                continue;

            ++present;

            if (c < 0 || masks[k] > masks[c])
                c = k;
        }

        for (int32_t k = 0; k < numClasses; ++k)
            if (masks[k] != 0 && k != c)
                g = k;

        bass = c;

        if (present == 1)
        {
            const auto f = static_cast<uint32_t> (masks[c]);
            // One class sounding in two neighbouring octaves is an octave: 6 has adjacent bits and
            // gives 12, while 4 gives 0.
            interval = (f & (f >> 1)) != 0 ? 12 : 0;
        }
        else if (present == 2)
        {
            const auto f = static_cast<uint32_t> (masks[c]);
            const auto other = static_cast<uint32_t> (masks[g]);
            interval = g - c;

            // Without a common octave the other note lies higher: 12 is added when it is one
            // octave bit away, otherwise 24. Class 7 with mask 8 and class 0 with mask 4 give -7 +
            // 12 = 5.
            if ((f & other) == 0)
                interval += (f & (other << 1)) != 0 ? 12 : 24;

            // Wide intervals fold back by one octave, so 4 + 24 = 28 is returned as 16.
            if (interval > 23)
                interval -= 12;
        }
    }

    // With three or more classes the interval stays -1, but the bass is still stored.
    store (bassCell, bass);
    result (context, index, 2, interval);
}
} // namespace OndrelEngine
