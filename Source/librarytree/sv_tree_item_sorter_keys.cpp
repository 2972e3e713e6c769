#include "sv_tree_item_sorter_keys.h"

#include <limits>

size_t TreeItemSortKeys::UuidKeyHash::operator() (const juce::Uuid& uuid) const noexcept
{
    juce::uint64 h = 0;
    auto* bytes = uuid.getRawData();

    for (int i = 0; i < 16; ++i)
        h = h * 101 + bytes[i];

    return (size_t) h;
}

juce::int64 TreeItemSortKeys::parseDecimal64 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::uint64 value = 0;
    constexpr auto limit = (juce::uint64) std::numeric_limits<juce::int64>::max();

    for (; p.isDigit(); ++p)
    {
        auto digit = (juce::uint64) (*p - '0');

        // Saturate instead of wrapping: a wrapped value would sort a huge number below a small one.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : std::numeric_limits<juce::int64>::max();

        value = value * 10 + digit;
    }

    return negative ? -(juce::int64) value : (juce::int64) value;
}

juce::Uuid TreeItemSortKeys::keyOf (const CloudItem& item)
{
    return item.isNull() ? juce::Uuid::null() : item.getUuid();
}

template <typename Value, typename Reader>
Value TreeItemSortKeys::lookUp (Cache<Value>& cache, const CloudItem& item, Reader&& read)
{
    auto key = keyOf (item);
    auto found = cache.find (key);

    if (found != cache.end())
        return found->second;

    auto value = read();
    cache.emplace (key, value);
    return value;
}

bool TreeItemSortKeys::isPinned (const CloudItem& item)
{
    return lookUp (pinned, item, [&] { return item.getAttributeInt ("pinned") != 0; });
}

bool TreeItemSortKeys::isFavourite (const CloudItem& item)
{
    return lookUp (favourite, item, [&] { return item.getAttribute ("favourite_added_date").isNotEmpty(); });
}

double TreeItemSortKeys::getNumber (const CloudItem& item, const juce::Identifier& name)
{
    if (name != numberName)
    {
        numbers.clear();
        numberName = name;
    }

    return lookUp (numbers, item, [&] { return item.isNull() ? 0.0 : item.getAttributeDouble (name); });
}

int TreeItemSortKeys::getInteger (const CloudItem& item, const juce::Identifier& name)
{
    if (name != integerName)
    {
        integers.clear();
        integerName = name;
    }

    return lookUp (integers, item, [&] { return item.getAttributeInt (name); });
}

juce::int64 TreeItemSortKeys::getDate (const CloudItem& item, const juce::Identifier& name)
{
    if (name != dateName)
    {
        dates.clear();
        dateName = name;
    }

    return lookUp (dates, item, [&] { return parseDecimal64 (item.getAttribute (name)); });
}

double TreeItemSortKeys::getAudioAttribute (const CloudItem& item, int index)
{
    if (index != audioIndex)
    {
        audioValues.clear();
        audioIndex = index;
    }

    return lookUp (audioValues, item, [&]
    {
        if (item.isNull())
            return index == 0 ? std::numeric_limits<double>::max() : 0.0;

        auto values = item.getFastAttributes();
        return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : 0.0;
    });
}

int TreeItemSortKeys::getFolderOnDisk (const CloudItem& item)
{
    return lookUp (folderOnDisk, item, [&]
    {
        return item.isDirectory() && item.getFile().isDirectory() ? 1 : 0;
    });
}

juce::uint64 TreeItemSortKeys::getSyncFlag (const CloudItem& item)
{
    return lookUp (syncFlags, item, [&] { return item.getSyncFlag(); });
}

const juce::String& TreeItemSortKeys::getTitle (const CloudItem& item,
                                                const std::function<juce::String (int)>& productTitle)
{
    auto key = keyOf (item);
    auto found = titles.find (key);

    if (found == titles.end())
        found = titles.emplace (key, item.getTitle (productTitle)).first;

    return found->second;
}
