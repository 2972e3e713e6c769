/*
 * Holds one modulation routing: it works out which destinations its owner offers, then keeps the
 * stored rows and the values derived from them in step. The constructor copies the shared table
 * into the object, because the destination list and the depth's unit and range differ between
 * routings, and buildDestList fills that copy before it is bound. Afterwards setParameter stores a
 * row first and then recomputes the depth factor, the smoothing, the multiply flag or the depth
 * display that depends on it. Routings of a group follow their own rules for tune and for custom
 * destinations.
 */
#include <engine/containers/mod_routing.h>

#include <engine/containers/container_host.h>
#include <engine/edition.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

// The position of a name is the value stored in "Source", so the order must stay; the default 18
// is "Mod 1".
constexpr const char* sourceItems =
    "Constant|Random|Random +|Pitch Bend|Aftertouch|MIDI CC|Key|Velocity|Release Timer|Glide|"
    "Event Param 0|Event Param 1|Event Param 2|Event Param 3|Release Vel|Vel In Zone|Zone Param 1|"
    "Zone Param 2|Mod 1|Mod 2|Mod 3|Mod 4|Mod 5|Mod 6|Mod 7|Mod 8|Mod 9|Mod 10|Mod 11|Mod 12|Mod 13|"
    "Mod 14|Mod 15|Mod 16|Mod 17|Mod 18";

// The sign carries the unit: updateDepthDisplay takes the magnitude as the range and shows octaves
// for a negative value, semitones for a positive one.
constexpr float octaveUnit = -10.2877f; // log2 1250
constexpr float semitoneUnit = 12.0f;

// Rows that pass this test become destinations in table order, so a change here renumbers the
// stored "Dest" values.
bool isModulatable (const Param& row) noexcept
{
    return row.type == ParameterType::Normalized || (row.flags & ParameterFlags::ModulationDestination) != 0;
}

/** The fixed entries before a modulation source's rows, by the tenth character of its type. */
int32_t fixedModSourceEntries (const char* typeName, const char* const*& names) noexcept
{
    // The order of these names is part of the numbering too: they take the first destinations,
    // ahead of the owner's rows.
    static const char* const customNames[] = {"Intensity", "Rate",    "Level 1", "Time 1",  "Level 2",
                                              "Time 2",    "Level 3", "Time 3",  "Level 4", "Time 4"};
    static const char* const adsrNames[] = {"Intensity", "Rate"};
    static const char* const otherNames[] = {"Intensity"};
    // A type name of nine characters or fewer yields 0 and so falls through to the single
    // "Intensity" entry.
    const char tenth = std::strlen (typeName) > 9 ? typeName[9] : 0;

    if (tenth == 'C')
    {
        names = customNames;
        return 10;
    }

    if (tenth == 'A')
    {
        names = adsrNames;
        return 2;
    }

    names = otherNames;
    return 1;
}
} // namespace

// clang-format off
const Param ModRouting::table[] = {
    moduleTypeRow ("ModRouting"),
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Source", nullptr, 0, 18, 34, 0, 1, PT::Integer, 16, sourceItems, nullptr},
    {"CC", nullptr, 0, 1, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Invert", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Depth", "%", 0, 0.5, 100, 0, 1, PT::Normalized, 5, nullptr, nullptr},
    {"Smooth", "s", 0.01, 0, 10, ParameterFlags::InfinityAtMaximum, 1, PT::Normalized, 11, nullptr, nullptr},
    {"Dest", nullptr, 0, 0, 4, 0, 1, PT::Integer, 0, "Volume|Pan|Tune|Sample Start|Custom", nullptr},
    {"Curve Active", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Curve", nullptr, -1, 0, 1, 0, curvePoints, PT::Real, 24, nullptr, nullptr},
    {"Use MIDI Channel", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Freeze In Release", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Custom Dest", nullptr, 0, 0, 999999, 0, 1, PT::Integer, 3, nullptr, nullptr},
    endOfParams,
};
// clang-format on

ModRouting::ModRouting (void* parentObject) noexcept : Module (parentObject)
{
    // "Dest" will point at text held by this object or its heap block, so the rows cannot be
    // shared with another routing.
    std::copy (std::begin (table), std::end (table), rows);
    buildDestList (static_cast<const Module*> (parentObject));

    void* storage[] = {nullptr,         &active,          &source,        &cc,          &invert,
                       &depth,          &smooth,          &dest,          &curveActive, curve,
                       &useMidiChannel, &freezeInRelease, &customDestCode};
    setupParameters (rows, storage, false);
    updateDepth();
    updateSmoothing();
    // The default "Dest" is 0, so bit 0 decides until the row is set.
    multiplies = (multiplyBits & 1u) != 0;
}

ModRouting::~ModRouting()
{
    freeTexts();
    delete[] destListHeap;
}

// Reads the owner's type name and parameter rows, so these must be set up before the routing is
// constructed. Besides the list text it records, by destination number, which entries multiply and
// which one is shown in pitch units.
void ModRouting::buildDestList (const Module* owner) noexcept
{
    // A group keeps the five names of the shared table. An owner without a type name is treated as
    // a group, while a null owner gets the same list but not the group's tune handling.
    if (owner == nullptr || owner->typeName == nullptr || std::strcmp (owner->typeName, "Group") == 0)
    {
        // The group's destinations are the voice's own values; only Volume multiplies.
        groupRouting = owner != nullptr;
        multiplyBits = 1u << volumeDest;

        if (groupRouting)
        {
            tuneLikeDest = tuneDest;
            tuneLikeUnit = semitoneUnit;
        }

        return;
    }

    const char* const* fixedNames = nullptr;
    int32_t fixedCount = 0;

    if (owner->typeName[0] == 'M')
    {
        fixedCount = fixedModSourceEntries (owner->typeName, fixedNames);
        multiplyBits = 1u; // Intensity
    }
    else
    {
        keyFollowsPitch = true;
    }

    // First the length, then the text, inline when it fits.
    size_t textLength = 0;
    int32_t entries = 0;

    // Called with null it only measures. "Intensity" and "Rate" give 9 + 1 + 4 = 14 characters and
    // two entries; the terminator is not included.
    auto addEntry = [&] (const char* entryName, char* out)
    {
        const size_t nameLength = std::strlen (entryName);

        if (out != nullptr)
        {
            if (entries > 0)
                out[textLength] = '|';

            std::memcpy (out + textLength + (entries > 0 ? 1 : 0), entryName, nameLength);
        }

        textLength += nameLength + (entries > 0 ? 1 : 0);
        ++entries;
    };

    auto walk = [&] (char* out)
    {
        textLength = 0;
        entries = 0;

        for (int32_t i = 0; i < fixedCount; ++i)
            addEntry (fixedNames[i], out);

        for (int32_t row = 0; row < owner->parameterCount; ++row)
        {
            const auto& param = owner->parameters[row];

            if (!isModulatable (param))
                continue;

            // The properties are taken in the measuring pass alone, so they stay valid even if the
            // text cannot be allocated. Entries from 32 on have no bit in the mask, and shifting
            // that far would be undefined.
            if (out == nullptr)
            {
                if ((param.flags & ParameterFlags::Modulated) != 0 && entries < 32)
                    multiplyBits |= 1u << entries;

                if (std::strcmp (param.name, "Cutoff") == 0 && param.maximum == 25000.0)
                {
                    tuneLikeDest = entries;
                    tuneLikeUnit = octaveUnit;
                }
                else if (std::strcmp (param.name, "Tune") == 0 && param.maximum == 36.0)
                {
                    tuneLikeDest = entries;
                    tuneLikeUnit = semitoneUnit;
                }
            }

            addEntry (param.name, out);
        }
    };

    walk (nullptr);

    char* text = destListInline;

    if (textLength + 1 > sizeof (destListInline))
    {
        destListHeap = new (std::nothrow) char[textLength + 1];
        text = destListHeap;
    }

    // When the allocation fails the list counts no entries, which makes the maximum of "Dest" -1.
    if (text == nullptr)
    {
        entries = 0;
        text = destListInline;
    }
    else
    {
        walk (text);
        text[textLength] = 0;
    }

    rows[destRow].items = text;
    rows[destRow].maximum = entries - 1;
}

void ModRouting::updateDepth() noexcept
{
    // A stored depth of any size or NaN stays a depth.
    const auto d = static_cast<float> (clampNormalised (depth));
    // Squaring gives finer control at small depths: the default 0.5 becomes 0.25, or -0.25 when
    // inverted.
    float factor = active != 0 ? d * d : 0.0f;

    if (invert != 0)
        factor = -factor;

    if (groupRouting && dest == tuneDest)
    {
        // Without an instrument above, the ranges are the instrument's defaults of 12 semitones.
        auto* host = findContainerHost (this);
        const float bendRange = host != nullptr ? host->getPitchBendRangeOctaves() : 1.0f;
        const float modRange = host != nullptr ? host->getPitchModRangeOctaves() : 1.0f;

        // The ranges turn the factor into octaves: with a bend range of 2 semitones (1/6 octave),
        // 0.25 becomes about 0.042, half a semitone. They are read only here, so a changed range
        // takes effect at the next updateDepth.
        if (source == pitchBendSource)
            factor *= bendRange;
        else if (getEdition() != Edition::play)
            factor *= modRange;
    }

    depthFactor = factor;
    // With factor 0.25 the term is 0.75, with -0.25 it is 1; adding the factor times a value of
    // 0..1 then stays within 0.75..1 for either sign.
    offsetTerm = factor > 0.0f ? 1.0f - factor : 1.0f;
}

void ModRouting::startVoice (float newBlockTime) const noexcept
{
    // The smoothing coefficient depends on the block length, so it is recomputed with the new one.
    blockTime = newBlockTime;
    updateSmoothing();
}

void ModRouting::updateSmoothing() const noexcept
{
    const double s = clampNormalised (smooth);
    // Above 0.01 the time grows exponentially, from about 0.011 s to 10 s; 0.5 gives about 0.32 s.
    // Below that the setting is the time itself, and the tiny addend keeps the division finite at
    // 0.
    const double time = s > 0.01 ? std::exp (6.909 * s - 4.605) : s + 1e-8;
    halfSmoothingTime = static_cast<float> (0.5 * time);
    // The full setting gives half a time just above 5 and so a coefficient of 0, the infinite end
    // of the row. No smoothing is capped at 1; a setting of 0.5 with a block of 0.01 s gives about
    // 0.063.
    smoothingCoefficient = halfSmoothingTime >= 5.0f ? 0.0f : std::min (1.0f, blockTime / halfSmoothingTime);
}

void ModRouting::updateDepthDisplay() noexcept
{
    bool pitchDisplay = dest == tuneLikeDest && !groupRouting;

    // In this edition updateDepth leaves such a factor unscaled, so full depth is one octave and
    // can be shown as 12 semitones.
    if (groupRouting && getEdition() == Edition::play)
        pitchDisplay = dest == tuneDest && source != pitchBendSource;

    if (pitchDisplay)
    {
        rows[depthRow].maximum = std::abs (tuneLikeUnit);
        rows[depthRow].unit = tuneLikeUnit > 0.0f ? "semi" : "oct";
    }
    else
    {
        rows[depthRow].maximum = 100.0;
        rows[depthRow].unit = "%";
    }

    // The unit and range of a row have changed, not just a value, so the instrument is told.
    if (auto* host = findContainerHost (this))
        host->countChange();
}

void ModRouting::setCustomDest (int32_t code) noexcept
{
    customDestCode = code;

    if (code != 0)
        dest = customDest;

    // True when bits 8 to 15 hold something and bit 19 is clear: code 256 sets it, 524544 (the
    // same plus bit 19) and 5 do not.
    keyFollowsPitch = (code & 0xff00) != 0 && (code & 0x80000) == 0;
    rows[depthRow].maximum = 100.0;
    rows[depthRow].unit = "%";

    // Leaving "Tune" for a custom destination also drops the pitch range from the factor.
    if (groupRouting)
        updateDepth();
}

bool ModRouting::setParameter (int32_t row, const ValueRef& ref)
{
    // The derived values below are computed from the members, so the store has to come first; a
    // refused value leaves them as they were.
    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case activeRow:
        case invertRow:
        case depthRow:
            updateDepth();
            break;

        case sourceRow:
            // The source affects the factor only through a group's pitch ranges.
            if (groupRouting)
                updateDepth();
            updateDepthDisplay();
            break;

        case smoothRow:
            updateSmoothing();
            break;

        case destRow:
            if (groupRouting)
            {
                updateDepth();

                // Choosing one of the named destinations discards the custom code, so the two rows
                // cannot contradict each other.
                if (dest < customDest)
                    customDestCode = 0;
            }

            // The range test comes before the shift, which is undefined for a negative count or
            // one of 32 and more.
            multiplies = dest >= 0 && dest < 32 && (multiplyBits & (1u << dest)) != 0;
            updateDepthDisplay();
            break;

        case customDestRow:
            setCustomDest (customDestCode);
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine
