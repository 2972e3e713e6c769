#include <controls/js_tag_control.h>

#include <ui/property_mixin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace TagLists
{
void readYamlTexts (const YAML::Node& node, const char* key, std::vector<std::string>& texts)
{
    if (!node.IsDefined() || !node.IsMap())
        return;

    const auto entry = node[key];

    if (!entry.IsDefined() || !entry.IsSequence())
        return;

    std::vector<std::string> read;

    for (const auto& item : entry)
        read.push_back (item.IsScalar() ? item.Scalar() : std::string());

    texts = std::move (read);
}

void readYamlNumbers (const YAML::Node& node, const char* key, std::vector<double>& numbers)
{
    if (!node.IsDefined() || !node.IsMap())
        return;

    const auto entry = node[key];

    if (!entry.IsDefined() || !entry.IsSequence())
        return;

    std::vector<double> read;

    for (const auto& item : entry)
    {
        double number = 0.0;

        if (!item.IsScalar() || !YAML::convert<double>::decode (item, number))
            return;

        read.push_back (number);
    }

    numbers = std::move (read);
}

v8::Local<v8::Array> makeJsStringArray (v8::Isolate* isolate, const std::vector<std::string>& texts)
{
    auto context = isolate->GetCurrentContext();
    auto array = v8::Array::New (isolate, (int)texts.size());

    for (size_t i = 0; i < texts.size(); ++i)
        array->Set (context, (uint32_t)i, PropertyMixin::scriptString (isolate, texts[i])).Check();

    return array;
}

v8::Local<v8::Array> makeJsNumberArray (v8::Isolate* isolate, const std::vector<double>& numbers)
{
    auto context = isolate->GetCurrentContext();
    auto array = v8::Array::New (isolate, (int)numbers.size());

    for (size_t i = 0; i < numbers.size(); ++i)
        array->Set (context, (uint32_t)i, v8::Number::New (isolate, numbers[i])).Check();

    return array;
}

std::vector<int> selectedIndices (const std::vector<double>& value, int count)
{
    std::vector<int> indices;

    for (const auto element : value)
    {
        // Compared as doubles first: a huge number has no int, and NaN compares false.
        const auto cut = std::trunc (element);

        if (cut >= 0.0 && cut < (double)count)
            indices.push_back ((int)cut);
    }

    return indices;
}

int sum (std::initializer_list<int> sizes) noexcept
{
    int64_t total = 0;

    for (const auto size : sizes)
        total += size;

    return (int)std::clamp<int64_t> (total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
} // namespace TagLists
