/*
 * Turns the lists given by YAML, an options object or a script into plain texts and numbers, and
 * turns a number list back into tag indices. The YAML readers and replaceFromJs fill a local list
 * and move it into the target only once the whole input has been read, so a refused input leaves
 * the old contents whole. Only replaceFromJs takes a lock; the other readers write straight into
 * the caller's list.
 */
#include <controls/js_tag_control.h>

#include <controls/control_model.h>

#include <ui/property_mixin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace TagLists
{
// An empty sequence clears texts, while a missing key leaves it alone. Non-scalar items hold their
// place, so later tags keep their indices: [a, [b], c] gives "a", "", "c".
void readYamlTexts (const YAML::Node& node, const char* key, std::vector<std::string>& texts)
{
    // yaml-cpp throws when a scalar node is indexed by key, so the lookup below needs this check
    // first.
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

        // One bad item refuses the whole list: [1, x, 3] changes nothing.
        if (!item.IsScalar() || !YAML::convert<double>::decode (item, number))
            return;

        read.push_back (number);
    }

    numbers = std::move (read);
}

void readJsLists (v8::Isolate* isolate, v8::Local<v8::Object> options, std::vector<std::string>& texts,
                  std::vector<double>& numbers)
{
    PropertyMixin::readOwnProperties (isolate, options, {"tags", "value"},
                                      [&] (const std::string& name, v8::Local<v8::Value> given)
                                      {
                                          // Options give their lists only as arrays.
                                          if (name == "tags" && given->IsArray())
                                              ControlPattern::readJsStringArray (isolate, given, texts);
                                          else if (name == "value" && given->IsArray())
                                              ControlPattern::readJsNumberArray (isolate, given, numbers);
                                      });
}

bool replaceFromJs (v8::Isolate* isolate, v8::Local<v8::Value> given, std::mutex& lock,
                    std::vector<std::string>& list)
{
    std::vector<std::string> read;

    if (!ControlPattern::readJsStringArray (isolate, given, read))
        return false;

    replaceUnder (lock, list, std::move (read));
    return true;
}

bool replaceFromJs (v8::Isolate* isolate, v8::Local<v8::Value> given, std::mutex& lock, std::vector<double>& list)
{
    std::vector<double> read;

    if (!ControlPattern::readJsNumberArray (isolate, given, read))
        return false;

    replaceUnder (lock, list, std::move (read));
    return true;
}

// Order and repeats are kept: {2.7, -0.5, 5, 2} with count 3 gives {2, 0, 2}.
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
    // Clamping happens once, after the 64-bit total, so sizes may cancel out: {2147483647, 1, -1}
    // gives 2147483647, where clamping at each step would give 2147483646.
    int64_t total = 0;

    for (const auto size : sizes)
        total += size;

    return (int)std::clamp<int64_t> (total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
} // namespace TagLists
