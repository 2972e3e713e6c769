#include <ui/control_type_registry.h>

#include <ui/ui_model_base.h>

#include <scripting/script_host.h>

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

UiModelBase* ControlTypeRegistry::create (const std::string& typeName, v8::Isolate* isolate,
                                          const YAML::Node& node)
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
    if (!node.IsMap())
        return {};

    std::string found;

    for (const auto& name : ControlTypeRegistry::getTypeNames())
    {
        const auto hasKey = std::any_of (node.begin(), node.end(),
                                         [&name] (const auto& entry)
                                         { return entry.first.IsScalar() && entry.first.Scalar() == name; });

        if (!hasKey)
            continue;

        if (!found.empty())
            return {};

        found = name;
    }

    return found;
}

UiModelBase* constructModelForNode (v8::Isolate* isolate, v8::Local<v8::Function> constructor,
                                    const YAML::Node& node)
{
    const v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();

    const auto idNode = node["id"];
    const auto id = idNode.IsDefined() && idNode.IsScalar() ? idNode.Scalar() : std::string();
    const auto type = firstPresentYamlKey (node);

    auto toScript = [isolate] (const std::string& text)
    {
        return v8::String::NewFromUtf8 (isolate, text.c_str(), v8::NewStringType::kNormal, (int)text.size())
            .ToLocalChecked();
    };

    auto description = v8::Object::New (isolate);
    description->Set (context, v8::String::NewFromUtf8Literal (isolate, "type"), toScript (type)).Check();
    description->Set (context, v8::String::NewFromUtf8Literal (isolate, "id"), toScript (id)).Check();

    v8::TryCatch tryCatch (isolate);
    v8::Local<v8::Value> arguments[] = {description};
    v8::Local<v8::Object> made;

    if (!constructor->NewInstance (context, 1, arguments).ToLocal (&made))
    {
        if (tryCatch.HasCaught())
            OndrelEngine::describeJsException (tryCatch, isolate);

        return nullptr;
    }

    if (made->InternalFieldCount() < 1)
        return nullptr;

    return node::ObjectWrap::Unwrap<UiModelBase> (made);
}
