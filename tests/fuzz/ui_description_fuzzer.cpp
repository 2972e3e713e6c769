// An instrument's user-interface description (its interface.yaml, which comes with the
// instrument) as the script's loadUIfromYAML reads it: through yaml-cpp up to the window's node,
// then walked as the model builder walks it: every node a map, nested no deeper than the
// builder's cap, its type its first key, its controls in a "children" sequence, and the window
// written out again as a failed node's error text is. The models themselves need the script
// engine, which no fuzz target runs.
//
// yaml-cpp is the system's library, built without the fuzzer's instrumentation: a crash in it, a
// stack overflow, a bad free or an uncaught exception still shows, and so does every fault in our
// code over it, but the fuzzer sees no coverage inside yaml-cpp to steer by (only that of the code
// here and of the inline templates of its headers), nor the address sanitizer an overrun within
// its heap blocks.

#include "sv_fuzz_input.h"

#include <ui/ui_description.h>

using fuzzinput::require;

namespace
{
// JSUiWrapper::maxNestingDepth and maxControls, whose header needs the script engine. Aliases let
// a short text repeat a subtree any number of times; the builder stops at its count of nodes.
constexpr int maxNestingDepth = 100, maxControls = 10000;

/** Walks a node and its children as the model builder does; false where it would stop. */
bool walk (const YAML::Node& node, int depth, int& nodes)
{
    if (!node.IsMap() || depth > maxNestingDepth || ++nodes > maxControls)
        return false;

    // The type is the first key the control table knows; each key's text is looked at.
    for (const auto& entry : node)
        if (entry.first.IsScalar())
            require (entry.first.Scalar().size() <= 1u << 20);

    describeYamlPosition (node.Mark());
    const auto children = node["children"];

    if (!children.IsDefined() || !children.IsSequence())
        return true;

    for (const auto& child : children)
        if (!walk (child, depth + 1, nodes))
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto description = readUiDescription (std::string (reinterpret_cast<const char*> (data), size));

    if (!description.error.empty())
    {
        require (description.window.IsNull());
        return 0;
    }

    int nodes = 0;
    walk (description.window, 0, nodes);

    if (description.window.IsMap())
        YAML::Dump (description.window);

    return 0;
}
