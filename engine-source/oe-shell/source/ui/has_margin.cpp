#include <ui/has_margin.h>

int32_t readYamlInt (const YAML::Node& entry, int32_t fallback)
{
    // yaml-cpp reads the scalar through a stream without a fixed base: 0x10 is 16, 010 is 8, and
    // anything left after the number (5px) fails the whole conversion.
    if (!entry.IsDefined() || !entry.IsScalar())
        return fallback;

    return entry.as<int32_t> (fallback);
}

Margins marginsFromYaml (const YAML::Node& control)
{
    // A key the map lacks gives an invalid node, whose type yaml-cpp refuses with an exception:
    // ask whether it is defined first.
    const auto entry = control.IsDefined() && control.IsMap() ? control["margin"] : YAML::Node();

    if (entry.IsDefined() && entry.IsMap())
    {
        const auto other = readYamlInt (entry["other"], 0);
        return {readYamlInt (entry["left"], other), readYamlInt (entry["top"], other),
                readYamlInt (entry["right"], other), readYamlInt (entry["bottom"], other)};
    }

    const auto all = readYamlInt (entry, 0);
    return {all, all, all, all};
}
