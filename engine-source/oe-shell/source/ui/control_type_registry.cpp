#include <ui/control_type_registry.h>

#include <algorithm>
#include <unordered_map>

namespace
{
struct Tables
{
    std::unordered_map<std::string, ControlFactory> factories;
    std::vector<std::string> typeNames;
};

Tables& getTables()
{
    // Built on first use, so that registrations from the static initialisers of any file find it.
    static Tables tables;
    return tables;
}
} // namespace

std::string ControlTypeRegistry::registerType (const std::string& typeName, ControlFactory factory)
{
    auto& tables = getTables();

    // The name is listed once even when registered again: listed twice, every node of that type
    // would seem to name two types and have none.
    if (tables.factories.find (typeName) == tables.factories.end())
        tables.typeNames.push_back (typeName);

    tables.factories[typeName] = std::move (factory);
    return typeName;
}

ControlFactory ControlTypeRegistry::findFactory (const std::string& typeName)
{
    const auto& factories = getTables().factories;
    const auto found = factories.find (typeName);
    return found != factories.end() ? found->second : ControlFactory{};
}

UiModelBase* ControlTypeRegistry::create (const std::string& typeName, v8::Isolate* isolate, const YAML::Node& node)
{
    const auto factory = findFactory (typeName);
    return factory ? factory (isolate, node) : nullptr;
}

const std::vector<std::string>& ControlTypeRegistry::getTypeNames()
{
    return getTables().typeNames;
}

std::string firstPresentYamlKey (const YAML::Node& node)
{
    if (! node.IsMap())
        return {};

    std::string found;

    for (const auto& name : ControlTypeRegistry::getTypeNames())
    {
        const auto hasKey = std::any_of (node.begin(), node.end(), [&name] (const auto& entry) {
            return entry.first.IsScalar() && entry.first.Scalar() == name;
        });

        if (! hasKey)
            continue;

        if (! found.empty())
            return {};

        found = name;
    }

    return found;
}
