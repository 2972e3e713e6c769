#include <ui/varnholt_model_control.h>

#include <ui/ui_model_base.h>

namespace
{
bool endsInAmpersand (const std::string& key)
{
    return !key.empty() && key.back() == '&';
}

std::string withoutAmpersand (const std::string& key)
{
    return key.substr (0, key.size() - 1);
}

/** A YAML key as text; a key that is no scalar has none. */
std::string yamlKey (const YAML::Node& key)
{
    return key.IsScalar() ? key.Scalar() : std::string();
}

/** The text a YAML value binds: its scalar, or the empty text. */
std::string yamlText (const YAML::Node& value)
{
    return value.IsScalar() ? value.Scalar() : std::string();
}

void bindKey (UiModelBase& model, BoundKeys& keys, const std::string& dottedKey, const std::string& source)
{
    keys.insert (dottedKey);
    model.bindProperty (withoutAmpersand (dottedKey), source);
}

/** The own enumerable string keys of an object with their values; nothing when reading throws. */
std::vector<std::pair<std::string, v8::Local<v8::Value>>> ownEntries (v8::Isolate* isolate,
                                                                      v8::Local<v8::Object> object)
{
    std::vector<std::pair<std::string, v8::Local<v8::Value>>> entries;
    v8::TryCatch tryCatch (isolate);
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Array> names;

    if (!object->GetOwnPropertyNames (context, v8::ONLY_ENUMERABLE, v8::KeyConversionMode::kConvertToString)
             .ToLocal (&names))
        return entries;

    for (uint32_t i = 0; i < names->Length(); ++i)
    {
        v8::Local<v8::Value> name, value;

        if (!names->Get (context, i).ToLocal (&name) || !name->IsString() ||
            !object->Get (context, name).ToLocal (&value))
            continue;

        entries.emplace_back (jsToText (isolate, name), value);
    }

    return entries;
}

void flattenJsLevel (UiModelBase& model, BoundKeys& keys, v8::Local<v8::Object> object,
                     const std::string& prefix, int level)
{
    auto* isolate = model.getIsolate();

    for (const auto& [rawKey, value] : ownEntries (isolate, object))
    {
        const auto key = prefix + camelToSnake (rawKey);

        if (endsInAmpersand (key))
            bindKey (model, keys, key, jsToText (isolate, value));
        else if (level < 3 && value->IsObject())
            flattenJsLevel (model, keys, value.As<v8::Object>(), key + ".", level + 1);
    }
}
} // namespace

//==============================================================================
UiProperty* VarnholtModelControl::findBoundProperty (const std::string& name) noexcept
{
    const auto found = properties.find (name);
    return found != properties.end() && found->second.isBound() ? &found->second : nullptr;
}

const UiProperty* VarnholtModelControl::findBoundProperty (const std::string& name) const noexcept
{
    const auto found = properties.find (name);
    return found != properties.end() && found->second.isBound() ? &found->second : nullptr;
}

std::string VarnholtModelControl::getString (std::string name, const std::string& defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getString (defaultValue) : defaultValue;
}

int VarnholtModelControl::getInt (std::string name, int defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getInt (defaultValue) : defaultValue;
}

bool VarnholtModelControl::getBool (std::string name, bool defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getBool (defaultValue) : defaultValue;
}

double VarnholtModelControl::getDouble (std::string name, double defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getDouble (defaultValue) : defaultValue;
}

std::vector<std::string> VarnholtModelControl::getStrings (std::string name,
                                                           const std::vector<std::string>& defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getStrings (defaultValue) : defaultValue;
}

std::vector<double> VarnholtModelControl::getDoubles (std::string name,
                                                      const std::vector<double>& defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getDoubles (defaultValue) : defaultValue;
}

std::vector<uint8_t> VarnholtModelControl::getBytes (std::string name,
                                                     const std::vector<uint8_t>& defaultValue) const
{
    const auto* property = findBoundProperty (name);
    return property != nullptr ? property->getBytes (defaultValue) : defaultValue;
}

//==============================================================================
std::string camelToSnake (const std::string& key)
{
    std::string snake;
    snake.reserve (key.size() + 4);

    for (const auto character : key)
    {
        if (character >= 'A' && character <= 'Z')
        {
            snake += '_';
            snake += (char)(character - 'A' + 'a');
        }
        else
        {
            snake += character;
        }
    }

    return snake;
}

BoundKeys flattenYamlProperties (UiModelBase& model, const YAML::Node& node)
{
    BoundKeys keys;

    if (!node.IsMap())
        return keys;

    for (const auto& first : node)
    {
        const auto key = yamlKey (first.first);
        const auto& value = first.second;

        if (value.IsScalar())
        {
            if (endsInAmpersand (key))
                bindKey (model, keys, key, yamlText (value));

            continue;
        }

        if (key == "children" || key == "panels" || !value.IsMap())
            continue;

        for (const auto& second : value)
        {
            const auto key2 = key + "." + yamlKey (second.first);

            if (endsInAmpersand (key2))
            {
                bindKey (model, keys, key2, yamlText (second.second));
                continue;
            }

            if (!second.second.IsMap())
                continue;

            for (const auto& third : second.second)
            {
                const auto key3 = key2 + "." + yamlKey (third.first);

                if (endsInAmpersand (key3))
                    bindKey (model, keys, key3, yamlText (third.second));
            }
        }
    }

    return keys;
}

BoundKeys flattenJsProperties (UiModelBase& model, v8::Local<v8::Object> object)
{
    BoundKeys keys;

    if (!object.IsEmpty())
        flattenJsLevel (model, keys, object, {}, 1);

    return keys;
}
