/*
 * Turns HTML character references into UTF-8 in one forward pass, copying other bytes as they are.
 * At an "&", the decoder looks for a later ";" and then takes one of two paths: text after "&#" is
 * parsed as a number, while other text is searched for in a sorted constant table. Either path
 * yields a code point, which a small encoder writes to the output. If a path yields nothing, the
 * "&" is copied alone and the scan resumes at the next byte. Nothing here is kept between calls,
 * and the table can also be read from outside.
 */
#include "sv_html_character_references.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// Sorted by the bytes of the names, so that a reference is found by bisection. HTML 4's
// entities, with "lang;" and "rang;" as the CJK angle brackets that HTML 5 also uses.
constexpr NamedCharacterReference namedReferences[] = {
    {"AElig;", 0x00C6},   {"Aacute;", 0x00C1},  {"Acirc;", 0x00C2},    {"Agrave;", 0x00C0},
    {"Alpha;", 0x0391},   {"Aring;", 0x00C5},   {"Atilde;", 0x00C3},   {"Auml;", 0x00C4},
    {"Beta;", 0x0392},    {"Ccedil;", 0x00C7},  {"Chi;", 0x03A7},      {"Dagger;", 0x2021},
    {"Delta;", 0x0394},   {"ETH;", 0x00D0},     {"Eacute;", 0x00C9},   {"Ecirc;", 0x00CA},
    {"Egrave;", 0x00C8},  {"Epsilon;", 0x0395}, {"Eta;", 0x0397},      {"Euml;", 0x00CB},
    {"Gamma;", 0x0393},   {"Iacute;", 0x00CD},  {"Icirc;", 0x00CE},    {"Igrave;", 0x00CC},
    {"Iota;", 0x0399},    {"Iuml;", 0x00CF},    {"Kappa;", 0x039A},    {"Lambda;", 0x039B},
    {"Mu;", 0x039C},      {"Ntilde;", 0x00D1},  {"Nu;", 0x039D},       {"OElig;", 0x0152},
    {"Oacute;", 0x00D3},  {"Ocirc;", 0x00D4},   {"Ograve;", 0x00D2},   {"Omega;", 0x03A9},
    {"Omicron;", 0x039F}, {"Oslash;", 0x00D8},  {"Otilde;", 0x00D5},   {"Ouml;", 0x00D6},
    {"Phi;", 0x03A6},     {"Pi;", 0x03A0},      {"Prime;", 0x2033},    {"Psi;", 0x03A8},
    {"Rho;", 0x03A1},     {"Scaron;", 0x0160},  {"Sigma;", 0x03A3},    {"THORN;", 0x00DE},
    {"Tau;", 0x03A4},     {"Theta;", 0x0398},   {"Uacute;", 0x00DA},   {"Ucirc;", 0x00DB},
    {"Ugrave;", 0x00D9},  {"Upsilon;", 0x03A5}, {"Uuml;", 0x00DC},     {"Xi;", 0x039E},
    {"Yacute;", 0x00DD},  {"Yuml;", 0x0178},    {"Zeta;", 0x0396},     {"aacute;", 0x00E1},
    {"acirc;", 0x00E2},   {"acute;", 0x00B4},   {"aelig;", 0x00E6},    {"agrave;", 0x00E0},
    {"alefsym;", 0x2135}, {"alpha;", 0x03B1},   {"amp;", 0x0026},      {"and;", 0x2227},
    {"ang;", 0x2220},     {"apos;", 0x0027},    {"aring;", 0x00E5},    {"asymp;", 0x2248},
    {"atilde;", 0x00E3},  {"auml;", 0x00E4},    {"bdquo;", 0x201E},    {"beta;", 0x03B2},
    {"brvbar;", 0x00A6},  {"bull;", 0x2022},    {"cap;", 0x2229},      {"ccedil;", 0x00E7},
    {"cedil;", 0x00B8},   {"cent;", 0x00A2},    {"chi;", 0x03C7},      {"circ;", 0x02C6},
    {"clubs;", 0x2663},   {"cong;", 0x2245},    {"copy;", 0x00A9},     {"crarr;", 0x21B5},
    {"cup;", 0x222A},     {"curren;", 0x00A4},  {"dArr;", 0x21D3},     {"dagger;", 0x2020},
    {"darr;", 0x2193},    {"deg;", 0x00B0},     {"delta;", 0x03B4},    {"diams;", 0x2666},
    {"divide;", 0x00F7},  {"eacute;", 0x00E9},  {"ecirc;", 0x00EA},    {"egrave;", 0x00E8},
    {"empty;", 0x2205},   {"emsp;", 0x2003},    {"ensp;", 0x2002},     {"epsilon;", 0x03B5},
    {"equiv;", 0x2261},   {"eta;", 0x03B7},     {"eth;", 0x00F0},      {"euml;", 0x00EB},
    {"euro;", 0x20AC},    {"exist;", 0x2203},   {"fnof;", 0x0192},     {"forall;", 0x2200},
    {"frac12;", 0x00BD},  {"frac14;", 0x00BC},  {"frac34;", 0x00BE},   {"frasl;", 0x2044},
    {"gamma;", 0x03B3},   {"ge;", 0x2265},      {"gt;", 0x003E},       {"hArr;", 0x21D4},
    {"harr;", 0x2194},    {"hearts;", 0x2665},  {"hellip;", 0x2026},   {"iacute;", 0x00ED},
    {"icirc;", 0x00EE},   {"iexcl;", 0x00A1},   {"igrave;", 0x00EC},   {"image;", 0x2111},
    {"infin;", 0x221E},   {"int;", 0x222B},     {"iota;", 0x03B9},     {"iquest;", 0x00BF},
    {"isin;", 0x2208},    {"iuml;", 0x00EF},    {"kappa;", 0x03BA},    {"lArr;", 0x21D0},
    {"lambda;", 0x03BB},  {"lang;", 0x3008},    {"laquo;", 0x00AB},    {"larr;", 0x2190},
    {"lceil;", 0x2308},   {"ldquo;", 0x201C},   {"le;", 0x2264},       {"lfloor;", 0x230A},
    {"lowast;", 0x2217},  {"loz;", 0x25CA},     {"lrm;", 0x200E},      {"lsaquo;", 0x2039},
    {"lsquo;", 0x2018},   {"lt;", 0x003C},      {"macr;", 0x00AF},     {"mdash;", 0x2014},
    {"micro;", 0x00B5},   {"middot;", 0x00B7},  {"minus;", 0x2212},    {"mu;", 0x03BC},
    {"nabla;", 0x2207},   {"nbsp;", 0x00A0},    {"ndash;", 0x2013},    {"ne;", 0x2260},
    {"ni;", 0x220B},      {"not;", 0x00AC},     {"notin;", 0x2209},    {"nsub;", 0x2284},
    {"ntilde;", 0x00F1},  {"nu;", 0x03BD},      {"oacute;", 0x00F3},   {"ocirc;", 0x00F4},
    {"oelig;", 0x0153},   {"ograve;", 0x00F2},  {"oline;", 0x203E},    {"omega;", 0x03C9},
    {"omicron;", 0x03BF}, {"oplus;", 0x2295},   {"or;", 0x2228},       {"ordf;", 0x00AA},
    {"ordm;", 0x00BA},    {"oslash;", 0x00F8},  {"otilde;", 0x00F5},   {"otimes;", 0x2297},
    {"ouml;", 0x00F6},    {"para;", 0x00B6},    {"part;", 0x2202},     {"permil;", 0x2030},
    {"perp;", 0x22A5},    {"phi;", 0x03C6},     {"pi;", 0x03C0},       {"piv;", 0x03D6},
    {"plusmn;", 0x00B1},  {"pound;", 0x00A3},   {"prime;", 0x2032},    {"prod;", 0x220F},
    {"prop;", 0x221D},    {"psi;", 0x03C8},     {"quot;", 0x0022},     {"rArr;", 0x21D2},
    {"radic;", 0x221A},   {"rang;", 0x3009},    {"raquo;", 0x00BB},    {"rarr;", 0x2192},
    {"rceil;", 0x2309},   {"rdquo;", 0x201D},   {"real;", 0x211C},     {"reg;", 0x00AE},
    {"rfloor;", 0x230B},  {"rho;", 0x03C1},     {"rlm;", 0x200F},      {"rsaquo;", 0x203A},
    {"rsquo;", 0x2019},   {"sbquo;", 0x201A},   {"scaron;", 0x0161},   {"sdot;", 0x22C5},
    {"sect;", 0x00A7},    {"shy;", 0x00AD},     {"sigma;", 0x03C3},    {"sigmaf;", 0x03C2},
    {"sim;", 0x223C},     {"spades;", 0x2660},  {"sub;", 0x2282},      {"sube;", 0x2286},
    {"sum;", 0x2211},     {"sup1;", 0x00B9},    {"sup2;", 0x00B2},     {"sup3;", 0x00B3},
    {"sup;", 0x2283},     {"supe;", 0x2287},    {"szlig;", 0x00DF},    {"tau;", 0x03C4},
    {"there4;", 0x2234},  {"theta;", 0x03B8},   {"thetasym;", 0x03D1}, {"thinsp;", 0x2009},
    {"thorn;", 0x00FE},   {"tilde;", 0x02DC},   {"times;", 0x00D7},    {"trade;", 0x2122},
    {"uArr;", 0x21D1},    {"uacute;", 0x00FA},  {"uarr;", 0x2191},     {"ucirc;", 0x00FB},
    {"ugrave;", 0x00F9},  {"uml;", 0x00A8},     {"upsih;", 0x03D2},    {"upsilon;", 0x03C5},
    {"uuml;", 0x00FC},    {"weierp;", 0x2118},  {"xi;", 0x03BE},       {"yacute;", 0x00FD},
    {"yen;", 0x00A5},     {"yuml;", 0x00FF},    {"zeta;", 0x03B6},     {"zwj;", 0x200D},
    {"zwnj;", 0x200C},
};

constexpr std::size_t numNamedReferences = sizeof (namedReferences) / sizeof (namedReferences[0]);
// This catches an entry added or lost, but not one out of place. A new name must go in at its byte
// position, where capitals sort before small letters and ";" sorts after digits but before
// letters: "sup1;", "sup;", "supe;".
static_assert (numNamedReferences == 253, "HTML 4's 252 entities and the apostrophe");

/** Writes a code point below 0x110000 as UTF-8; returns the bytes written. */
std::size_t writeUtf8 (char* out, char32_t c) noexcept
{
    // The tests run from the smallest range up, so each code point gets its shortest form, the
    // only one valid in UTF-8. There is no range check, and no terminating zero is written.
    if (c < 0x80)
    {
        out[0] = (char)c;
        return 1;
    }

    if (c < 0x800)
    {
        // The lead byte carries the top 5 bits and the next byte the low 6. For example, U+00E9
        // gives 0xC3 0xA9.
        out[0] = (char)(0xc0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3f));
        return 2;
    }

    if (c < 0x10000)
    {
        // Here 4 + 6 + 6 bits are split over three bytes: U+20AC gives 0xE2 0x82 0xAC.
        out[0] = (char)(0xe0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        out[2] = (char)(0x80 | (c & 0x3f));
        return 3;
    }

    // The remaining values need 3 + 6 + 6 + 6 bits: U+1F600 gives 0xF0 0x9F 0x98 0x80.
    out[0] = (char)(0xf0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
    out[3] = (char)(0x80 | (c & 0x3f));
    return 4;
}

/**
    The code point of a numeric reference, text pointing just after "&#" and semicolon at the
    ";" that closes it; -1 when the reference is refused. The number is read by strtol (leading
    blanks and a sign allowed) and must end exactly at the ";". The value is checked as read,
    before any narrowing, so that digits enough to wrap a 32-bit number never turn into a small
    character.
*/
long readNumericReference (const char* text, const char* semicolon) noexcept
{
    const auto hexadecimal = *text == 'x' || *text == 'X';
    const char* digits = hexadecimal ? text + 1 : text;

    // strtol reports overflow only through errno and does not clear it on success, so errno is
    // zeroed first. The caller's value is put back afterwards, leaving no trace of this call.
    const auto savedErrno = errno;
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtol (digits, &end, hexadecimal ? 16 : 10);
    const auto failed = errno != 0;
    errno = savedErrno;

    // For "&#65;" the parse stops on the ";" and 65 passes. For "&#65a;" it stops on the "a", so
    // the reference is refused. With no digits at all, end stays at digits, which is the ";"
    // itself, and the value is 0.
    if (failed || end != semicolon || value < 0 || value > 0x10ffff)
        return -1;

    if (value >= 0xd800 && value <= 0xdfff)
        return -1; // half of a UTF-16 pair: no character on its own, and invalid in UTF-8

    return value;
}

/** The entry whose name (with its ";") begins the text, or null. */
const NamedCharacterReference* findNamedReference (const char* text) noexcept
{
    // The entry, if there is one, lies in the half-open range from low up to but not including
    // high. The range shrinks on every turn, so the loop ends.
    std::size_t low = 0, high = numNamedReferences;

    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        const auto& entry = namedReferences[middle];
        // Only as many bytes as the entry's name are compared, so whatever follows the reference
        // has no effect. As the ";" is part of the name, "sup;" cannot match the start of "supe;".
        const auto order = std::strncmp (text, entry.name, std::strlen (entry.name));

        if (order == 0)
            return &entry;

        // For "amp;" the first middle is 126, "igrave;", so high becomes 126. The next is 63,
        // "agrave;", so low becomes 64, and the search closes in on "amp;" at 66.
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }

    return nullptr;
}
} // namespace

//==============================================================================
std::size_t decodeCharacterReferences (char* destination, const char* source)
{
    // In place, reading always stays at or ahead of writing: every reference is at least as long
    // as the bytes it becomes.
    const char* in = source != nullptr ? source : destination;
    char* out = destination;

    while (*in != 0)
    {
        // This bytewise test cannot split a UTF-8 character, since all bytes of a multi-byte
        // sequence are 0x80 or above.
        if (*in != '&')
        {
            *out++ = *in++;
            continue;
        }

        // This is the next ";" anywhere in the rest of the text, perhaps far beyond this "&". The
        // numeric path therefore checks that its digits reach it, and the named path uses it only
        // as a sign that a match is possible.
        const char* semicolon = std::strchr (in + 1, ';');

        if (semicolon != nullptr)
        {
            if (in[1] == '#')
            {
                const auto value = readNumericReference (in + 2, semicolon);

                // Zero is a valid result, so only negative values count as refusal.
                if (value >= 0)
                {
                    // The number is already parsed, so when decoding in place these bytes may
                    // overwrite the reference's own text.
                    out += writeUtf8 (out, (char32_t)value);
                    in = semicolon + 1;
                    continue;
                }
            }
            else if (const auto* entry = findNamedReference (in + 1))
            {
                in += 1 + std::strlen (entry->name);
                // Output is never scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
                out += writeUtf8 (out, entry->codePoint);
                continue;
            }
        }

        *out++ = *in++; // the "&" of a reference that is not decoded
    }

    *out = 0;
    // A decoded zero byte is counted too: "a&#0;b" returns 3, although strlen on the result would
    // give 1.
    return (std::size_t) (out - destination);
}

// The returned array is static and constant: it stays valid for the whole program and must not be
// freed.
const NamedCharacterReference* getNamedCharacterReferences (std::size_t& numReferences) noexcept
{
    numReferences = numNamedReferences;
    return namedReferences;
}
