#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>

//==============================================================================
/** The four insets of a control's text area, in component pixels; any value is kept, negative
    or wider than the control. */
struct Margins
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator== (const Margins& other) const noexcept
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

/** The entry's integer as yaml-cpp reads it (the base follows the prefix: 0x10 is 16, 010 is 8),
    or fallback for an absent entry, a non-scalar or a text that is not wholly an integer (5px). */
int32_t readYamlInt (const YAML::Node& entry, int32_t fallback);

/** The margins a control node's "margin" entry gives: a scalar sets all four sides; a map sets
    every side to its "other" and then each side it names; anything else (absent, a sequence, a
    text that is no integer) gives 0 where no integer says otherwise. */
Margins marginsFromYaml (const YAML::Node& control);
