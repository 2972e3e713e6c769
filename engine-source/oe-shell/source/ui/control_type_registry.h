#pragma once

#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class UiModelBase;

/** Builds the model of one control from its node of the YAML user-interface description; gives
    null when no model came out. The model belongs to its script object. */
using ControlFactory = std::function<UiModelBase*(v8::Isolate*, const YAML::Node&)>;

//==============================================================================
/**
    A table of control types by name, in the order in which they were registered. The process
    keeps one (ControlTypeRegistry); a table of its own lets a test fill one from scratch.

    The built-in control types keep the order of builtInTypeNames whatever order their files'
    static initialisers run in (which the language leaves open between files); other names follow
    them in the order of their first registration. "slider" is the knob's second name: registering
    "knob" registers the same factory under "slider", so a slider node makes a knob model whose
    type text is "slider".
*/
class ControlTypeTable
{
public:
    ControlTypeTable() = default;

    /** Stores the factory under the name (and, for "knob", under "slider" too); a later
        registration of the same name replaces the factory and keeps the name's place.
        @returns the name, so that a static initialiser can keep it
    */
    std::string registerType (const std::string& typeName, ControlFactory factory);

    /** The factory registered under the name, or null (an empty function) for an unknown name. */
    ControlFactory findFactory (const std::string& typeName) const;

    /** Builds a model with the factory registered under the name; null for an unknown name or
        when the factory makes none. */
    UiModelBase* create (const std::string& typeName, v8::Isolate* isolate, const YAML::Node& node) const;

    /** The registered names in order; each name is listed once. */
    const std::vector<std::string>& getTypeNames() const noexcept { return typeNames; }

    /** The type a description node names: the registered type whose key the node holds (whatever
        its value). Empty for a node that is no map, names no registered type, or names two. */
    std::string typeOf (const YAML::Node& node) const;

    /** The control types of the instrument UI, in their order of registration. */
    static const std::vector<std::string>& builtInTypeNames();

private:
    void store (const std::string& typeName, ControlFactory factory);

    std::unordered_map<std::string, ControlFactory> factories;
    std::vector<std::string> typeNames;

    ControlTypeTable (const ControlTypeTable&) = delete;
    ControlTypeTable& operator= (const ControlTypeTable&) = delete;
};

//==============================================================================
/**
    The control types of the YAML user-interface description by name. A control's node names its
    type by holding a key of that name ("knob:", usually without a value) beside its property keys.

    Each type registers once, from a static initialiser of its model's file, before any script
    runs (hence the function-local table, ready for initialisers of any file); afterwards the
    registry is only read, from any thread.
*/
class ControlTypeRegistry
{
public:
    /** Registers the factory in the process's table (ControlTypeTable::registerType).
        @returns the name, so that a static initialiser can keep it
    */
    static std::string registerType (const std::string& typeName, ControlFactory factory);

    /** The factory registered under the name, or null (an empty function) for an unknown name. */
    static ControlFactory findFactory (const std::string& typeName);

    /** Builds a model with the factory registered under the name; null for an unknown name or
        when the factory makes none. */
    static UiModelBase* create (const std::string& typeName, v8::Isolate* isolate, const YAML::Node& node);

    /** The registered names in order (ControlTypeTable). */
    static const std::vector<std::string>& getTypeNames();

    /** The process's table. */
    static ControlTypeTable& getTable();

    ControlTypeRegistry() = delete;
};

/** The control type that a description node names (ControlTypeTable::typeOf on the process's
    table): empty for a node that is no map, names no registered type, or names two of them.
*/
std::string firstPresentYamlKey (const YAML::Node& node);

/** What every factory does before its model reads the node: calls the model class's constructor
    function with a description object holding only "type" (the node's type, firstPresentYamlKey)
    and "id" (the node's "id" text, empty when it has none or it is no text), inside a try-catch
    scope (an exception there is described and dropped), and gives the model the new script
    object holds.
    @returns null when no model came out
    Script thread, inside a handle scope with the isolate's context entered.
*/
UiModelBase* constructModelForNode (v8::Isolate* isolate, v8::Local<v8::Function> constructor,
                                    const YAML::Node& node);
