#pragma once

#include <v8.h>
#include <yaml-cpp/yaml.h>

#include <functional>
#include <string>
#include <vector>

class UiModelBase;

/** Builds the model of one control from its node of the YAML user-interface description; gives
    null when no model came out. The model belongs to its script object. */
using ControlFactory = std::function<UiModelBase*(v8::Isolate*, const YAML::Node&)>;

/**
    The control types of the YAML user-interface description by name. A control's node names its
    type by holding a key of that name ("knob:", usually without a value) beside its property keys.

    Each type registers once, from a static initialiser of its model's file, before any script
    runs (hence the function-local tables, ready for initialisers of any file); afterwards the
    registry is only read, from any thread.
*/
class ControlTypeRegistry
{
public:
    /** Stores the factory under the name; a later registration of the same name replaces the
        factory and keeps the name's first place in the order of registration.
        @returns the name, so that a static initialiser can keep it
    */
    static std::string registerType (const std::string& typeName, ControlFactory factory);

    /** The factory registered under the name, or null (an empty function) for an unknown name. */
    static ControlFactory findFactory (const std::string& typeName);

    /** Builds a model with the factory registered under the name; null for an unknown name or
        when the factory makes none. */
    static UiModelBase* create (const std::string& typeName, v8::Isolate* isolate, const YAML::Node& node);

    /** The registered names in the order of their first registration. */
    static const std::vector<std::string>& getTypeNames();

    ControlTypeRegistry() = delete;
};

/** The control type that a description node names: the registered type whose key the node holds
    (whatever its value). Empty for a node that is no map, names no registered type, or names two
    of them.
*/
std::string firstPresentYamlKey (const YAML::Node& node);

/** What every factory does before its model reads the node: calls the model class's constructor
    function with a description object holding only "type" (the node's type, firstPresentYamlKey)
    and "id" (the node's "id" text, empty when it has none), inside a try-catch scope (an exception
    there is described and dropped), and gives the model the new script object holds.
    @returns null when no model came out
    Script thread, inside a handle scope with the isolate's context entered.
*/
UiModelBase* constructModelForNode (v8::Isolate* isolate, v8::Local<v8::Function> constructor,
                                    const YAML::Node& node);
