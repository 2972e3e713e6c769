#pragma once

#include <ui/ui_property.h>

#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class UiModelBase;

/** The keys of a description that ended in "&", dotted and with the "&" kept: "visible&",
    "border.color&". The model's readers look here to learn which of their properties are bound. */
using BoundKeys = std::set<std::string>;

//==============================================================================
/**
    The property table of a control model: the records of its bound properties (an instrument
    parameter or a script binding as the source), by property name ("visible", "x",
    "border.color"), and the typed getters that read a bound property's current value.

    A getter gives the default for a name the table does not hold, or holds unbound; it never adds
    an entry. A bound record keeps no copy of its source's value: every read goes to the source.

    Threads: the table is filled on the script thread while the model is made and never changes
    shape afterwards; the getters only look records up, so the binding callbacks and the controls
    may read it from the message thread without a lock.
*/
class VarnholtModelControl
{
public:
    VarnholtModelControl() = default;
    virtual ~VarnholtModelControl() = default;

    /** The table itself. No model replaces it; the binding registry reads it directly. */
    virtual UiPropertyTable& getProperties() noexcept { return properties; }
    const UiPropertyTable& getProperties() const noexcept { return properties; }

    //==============================================================================
    std::string getString (std::string name, const std::string& defaultValue) const;
    int getInt (std::string name, int defaultValue) const;
    bool getBool (std::string name, bool defaultValue) const;
    double getDouble (std::string name, double defaultValue) const;
    std::vector<std::string> getStrings (std::string name,
                                         const std::vector<std::string>& defaultValue) const;
    std::vector<double> getDoubles (std::string name, const std::vector<double>& defaultValue) const;
    std::vector<uint8_t> getBytes (std::string name, const std::vector<uint8_t>& defaultValue) const;

    /** The bound record under the name, or null: what a control writes its user's changes
        through (UiProperty's setters). */
    UiProperty* findBoundProperty (const std::string& name) noexcept;
    const UiProperty* findBoundProperty (const std::string& name) const noexcept;

private:
    UiPropertyTable properties;

    VarnholtModelControl (const VarnholtModelControl&) = delete;
    VarnholtModelControl& operator= (const VarnholtModelControl&) = delete;
};

//==============================================================================
/** Binds every "&" key of a control's YAML node (UiModelBase::bindProperty) and gives the keys.
    Three levels are searched, never a "children" or "panels" entry of the first; a non-scalar
    value binds the empty text. Script thread. */
BoundKeys flattenYamlProperties (UiModelBase& model, const YAML::Node& node);

/** The same over a script description's own enumerable properties: each key is first turned
    from camel case into snake case ("alwaysOnTop&" → "always_on_top&"), and any object value
    (arrays and functions included) is searched, down to the third level. A bound value is the
    value converted to a string. Script thread, inside a handle scope and a context. */
BoundKeys flattenJsProperties (UiModelBase& model, v8::Local<v8::Object> object);

/** The snake-case form of a camel-case script key: each ASCII capital becomes "_" and its
    lower-case letter. */
std::string camelToSnake (const std::string& key);
