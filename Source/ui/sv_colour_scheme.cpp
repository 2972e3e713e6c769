#include "sv_colour_scheme.h"

namespace SvColours
{
// Defined before the registrar below: within one file, static objects are constructed in the
// order they are defined, so the registrar always finds these already constructed.
#define SV_DEFINE_SCHEME_COLOUR(name, defaultArgb) juce::Colour name;
SV_SCHEME_COLOURS (SV_DEFINE_SCHEME_COLOUR)
#undef SV_DEFINE_SCHEME_COLOUR
} // namespace SvColours

namespace Sv
{

namespace
{
#define SV_COUNT_SCHEME_COLOUR(name, defaultArgb) +1
constexpr size_t numSchemeColours = 0 SV_SCHEME_COLOURS (SV_COUNT_SCHEME_COLOUR);
#undef SV_COUNT_SCHEME_COLOUR

// A plain bool is set before any constructor runs, so it can be trusted during static
// initialisation, unlike the table itself.
bool tableHasBeenBuilt = false;

std::vector<ColourSchemeEntry> buildTable()
{
    std::vector<ColourSchemeEntry> table;
    table.reserve (numSchemeColours);

#define SV_REGISTER_SCHEME_COLOUR(name, defaultArgb)                                                         \
    registerSchemeColour (table, #name, SvColours::name, (juce::uint32)defaultArgb);
    SV_SCHEME_COLOURS (SV_REGISTER_SCHEME_COLOUR)
#undef SV_REGISTER_SCHEME_COLOUR

    tableHasBeenBuilt = true;
    return table;
}

void storeDefaults()
{
#define SV_STORE_SCHEME_DEFAULT(name, defaultArgb) SvColours::name = juce::Colour ((juce::uint32)defaultArgb);
    SV_SCHEME_COLOURS (SV_STORE_SCHEME_DEFAULT)
#undef SV_STORE_SCHEME_DEFAULT
}

/*  The table is a function-local static, built on first use, rather than a file-level vector
    filled by one static registration object per colour: the order in which different files run
    their static initialisers is unspecified, so a file-level table could be used before it was
    filled. This registrar then makes sure the first use happens before main(), so no view ever
    pays for the build while painting and every colour holds its default from the start.

    juce::Colour has no constexpr constructor, so the variables above are constructed during
    static initialisation too (to transparent black). Should another file's static initialiser
    reach the table before this file is initialised, that construction wipes the defaults the
    build stored; the registrar puts them back.
*/
struct TableRegistrar
{
    TableRegistrar()
    {
        const auto builtEarlier = tableHasBeenBuilt;
        getColourSchemeEntries();

        if (builtEarlier)
            storeDefaults();
    }
};

const TableRegistrar registrar;
} // namespace

//==============================================================================
void registerSchemeColour (std::vector<ColourSchemeEntry>& table, const juce::String& name,
                           juce::Colour& variable, juce::uint32 defaultArgb)
{
    variable = juce::Colour (defaultArgb);
    table.emplace_back (name, variable);
}

const std::vector<ColourSchemeEntry>& getColourSchemeEntries()
{
    static const std::vector<ColourSchemeEntry> table = buildTable();
    return table;
}

//==============================================================================
juce::uint32 parseSchemeColourText (const juce::String& text) noexcept
{
    juce::uint32 value = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        // Shifting a 32-bit value drops the older digits, which keeps the last 8.
        if (digit >= 0)
            value = (value << 4) | (juce::uint32)digit;
    }

    return value;
}

void applyColourScheme (const juce::ValueTree& scheme)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!scheme.isValid() || scheme.getNumProperties() == 0)
        return;

    for (const auto& entry : getColourSchemeEntries())
        if (const auto* text = scheme.getPropertyPointer (juce::Identifier (entry.name)))
            *entry.colour = juce::Colour (parseSchemeColourText (text->toString()));
}

} // namespace Sv
