// The margin mixin: the description's "margin" forms, the script's margin object and options,
// and the binding of the margin family.

#include <ui/has_margin.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string showMargins (const Margins& margins)
{
    return std::to_string (margins.left) + " " + std::to_string (margins.top) + " " +
           std::to_string (margins.right) + " " + std::to_string (margins.bottom);
}
} // namespace

TEST (MarginYaml, EveryFormOfTheMarginEntry)
{
    struct Case
    {
        const char* yaml;
        const char* expected; // left top right bottom
    };

    // A scalar is all four sides; a map starts every side at "other" (0 without one) and lets
    // each named side override it. Integers go through yaml-cpp, whose base follows the prefix
    // and which refuses a text with anything after the number.
    const Case cases[] = {
        {"{}", "0 0 0 0"},
        {"{margin: 6}", "6 6 6 6"},
        {"{margin: -5}", "-5 -5 -5 -5"},
        {"{margin: 0x10}", "16 16 16 16"},
        {"{margin: 010}", "8 8 8 8"},
        {"{margin: 5px}", "0 0 0 0"},
        {"{margin: 4.5}", "0 0 0 0"},
        {"{margin: ~}", "0 0 0 0"},
        {"{margin: [1, 2]}", "0 0 0 0"},
        {"{margin: 99999999999}", "0 0 0 0"},
        {"{margin: {other: 2, left: 10}}", "10 2 2 2"},
        {"{margin: {left: 10}}", "10 0 0 0"},
        {"{margin: {left: abc}}", "0 0 0 0"},
        {"{margin: {other: abc, top: 3}}", "0 3 0 0"},
        {"{margin: {other: 0x4, bottom: 010, right: [1]}}", "4 4 4 8"},
        {"{margin: {other: 1, left: 2, top: 3, right: 4, bottom: 5}}", "2 3 4 5"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (showMargins (marginsFromYaml (YAML::Load (c.yaml))), c.expected) << c.yaml;
}
