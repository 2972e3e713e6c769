/*
 * Derives the keys that a results sort compares from items, attribute names and attribute texts,
 * and orders two list keys. The functions keep nothing between calls, so the order in which they
 * are called does not matter.
 */
#include "results_sort_orders.h"

#include <database/local_sample_database.h>

#include <limits>

namespace ResultsSortOrders
{

juce::Uuid getKeyTagGroup()
{
    return juce::Uuid ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6");
}

AttributeOrder getAttributeOrder (const juce::Identifier& attribute)
{
    const auto name = attribute.toString();

    if (name.containsIgnoreCase ("date"))
        return AttributeOrder::date;

    if (name.equalsIgnoreCase (addedToCollectionAt.toString()))
        return AttributeOrder::addedToCollection;

    return AttributeOrder::none;
}

bool listLess (const std::vector<int>& a, const std::vector<int>& b) noexcept
{
    return std::lexicographical_compare (a.begin(), a.end(), b.begin(), b.end());
}

juce::int64 readLeadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t')
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;
    bool saturated = false;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::int64) (*p - '0');

        // Tests before multiplying, since overflow of a signed integer is undefined. With value
        // -922337203685477580, the digit 8 gives the bound -922337203685477580 and is taken,
        // reaching the lowest value exactly; the digit 9 gives the bound -922337203685477579 and
        // saturates.
        if (saturated || value < (lowest + digit) / 10)
        {
            saturated = true;
            continue;
        }

        value = value * 10 - digit;
    }

    if (saturated)
        return negative ? lowest : std::numeric_limits<juce::int64>::max();

    if (negative)
        return value;

    // The lowest value has no positive counterpart, so 9223372036854775808 without a minus reads
    // as the largest value instead of overflowing on negation.
    return value == lowest ? std::numeric_limits<juce::int64>::max() : -value;
}

int getStateWord (const CloudItem& item, LocalSampleDatabase* library)
{
    // The local-file state comes from the item as given, the flags from the resolved one: state 1,
    // synced, in the library database and purchasable gives 1 + 64 + 256 = 321.
    int state = item.isNull() ? 0 : item.getLocalFileState();
    const auto resolved = library != nullptr ? item.resolve (library) : item;

    if (resolved.isNull())
        return state + 512;

    if (resolved.isSynced())
        state += 64;

    // getFile() takes the "_donorFile" when the item has one, else the library's folder chain.
    if (resolved.isDirectory() && resolved.getFile().exists())
        state += 128;

    if (resolved.isInMainDatabase())
        state += 256;

    if (!resolved.isPurchasable())
        state += 512;

    return state;
}

size_t ItemUuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    size_t h = 0;

    for (size_t i = 0; i < 16; ++i)
        h = 101 * h + uuid.getRawData()[i];

    return h;
}

} // namespace ResultsSortOrders
