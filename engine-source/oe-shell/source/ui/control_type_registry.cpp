#include <ui/control_type_registry.h>

#include <ui/ui_model_base.h>

#include <scripting/script_host.h>

#include <algorithm>

namespace
{
/** The place of a built-in type in the order of registration, or the number of built-in types
    for any other name. */
size_t builtInRank (const std::string& typeName)
{
    const auto& names = ControlTypeTable::builtInTypeNames();
    return (size_t)(std::find (names.begin(), names.end(), typeName) - names.begin());
}
} // namespace

const std::vector<std::string>& ControlTypeTable::builtInTypeNames()
{
    static const std::vector<std::string> names{
        "waveform",        "trigger",     "toggle",       "text_box",       "tag_editor",
        "tag_browser",     "step_editor", "slice_editor", "scroll_view",    "pad",
        "midi_keyboard",   "list_box",    "levelmeter",   "label",          "knob",
        "slider",          "drop_zone",   "drag_target",  "drag_container", "combobox",
        "bar_step_editor", "amp_env",     "windowproxy"};
    return names;
}

std::string ControlTypeTable::registerType (const std::string& typeName, ControlFactory factory)
{
    if (typeName == "knob")
        store ("slider", factory);

    store (typeName, std::move (factory));
    return typeName;
}

void ControlTypeTable::store (const std::string& typeName, ControlFactory factory)
{
    // The name is listed once even when registered again: listed twice, every node of that type
    // would seem to name two types and have none.
    if (factories.find (typeName) == factories.end())
    {
        // Before the first name that ranks after it: built-in names by their fixed place, any
        // other name after them all in the order it came.
        const auto rank = builtInRank (typeName);
        const auto place =
            std::find_if (typeNames.begin(), typeNames.end(),
                          [rank] (const std::string& listed) { return builtInRank (listed) > rank; });
        typeNames.insert (place, typeName);
    }

    factories[typeName] = std::move (factory);
}

ControlFactory ControlTypeTable::findFactory (const std::string& typeName) const
{
    const auto found = factories.find (typeName);
    return found != factories.end() ? found->second : ControlFactory{};
}

UiModelBase* ControlTypeTable::create (const std::string& typeName, v8::Isolate* isolate,
                                       const YAML::Node& node) const
{
    const auto factory = findFactory (typeName);
    return factory ? factory (isolate, node) : nullptr;
}

std::string ControlTypeTable::typeOf (const YAML::Node& node) const
{
    if (!node.IsMap())
        return {};

    std::string found;

    for (const auto& name : typeNames)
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

//==============================================================================
ControlTypeTable& ControlTypeRegistry::getTable()
{
    // Built on first use, so that registrations from the static initialisers of any file find it.
    static ControlTypeTable table;
    return table;
}

std::string ControlTypeRegistry::registerType (const std::string& typeName, ControlFactory factory)
{
    return getTable().registerType (typeName, std::move (factory));
}

ControlFactory ControlTypeRegistry::findFactory (const std::string& typeName)
{
    return getTable().findFactory (typeName);
}

UiModelBase* ControlTypeRegistry::create (const std::string& typeName, v8::Isolate* isolate,
                                          const YAML::Node& node)
{
    return getTable().create (typeName, isolate, node);
}

const std::vector<std::string>& ControlTypeRegistry::getTypeNames()
{
    return getTable().getTypeNames();
}

std::string firstPresentYamlKey (const YAML::Node& node)
{
    return ControlTypeRegistry::getTable().typeOf (node);
}

UiModelBase* constructModelForNode (v8::Isolate* isolate, v8::Local<v8::Function> constructor,
                                    const YAML::Node& node)
{
    const v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();

    // A subscript of a node that is no map throws in the YAML library; such a node has no id.
    const auto idNode = node.IsMap() ? node["id"] : YAML::Node();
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
        if (tryCatch.HasCaught() && !tryCatch.HasTerminated())
            OndrelEngine::describeJsException (tryCatch, isolate);

        return nullptr;
    }

    if (made->InternalFieldCount() < 1)
        return nullptr;

    return node::ObjectWrap::Unwrap<UiModelBase> (made);
}
