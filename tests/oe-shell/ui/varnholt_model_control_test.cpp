// The property table: which keys of a description bind (YAML and script objects), what each
// binding records, and how the typed getters look names up.

#include "ui_test_models.h"

#include <ui/js_ui_wrapper.h>
#include <ui/varnholt_model_control.h>

#include <gtest/gtest.h>

#include <string>

using namespace oeuitest;
using OndrelEngine::NodeContainer;

namespace
{
std::string join (const BoundKeys& keys)
{
    std::string text;

    for (const auto& key : keys)
        text += (text.empty() ? "" : ",") + key;

    return text;
}

/** The table as "name=kind:object.property" (parameters by id), name order. */
std::string describe (const VarnholtModelControl& model)
{
    std::string text;

    for (const auto& [name, property] : model.getProperties())
    {
        // The kind is printed as the number of its enumerator, so the expected tables below change
        // if the order of UiProperty::Kind does.
        text += (text.empty() ? "" : " ") + name + "=" + std::to_string ((int)property.getKind()) + ":";
        text += property.getKind() == UiProperty::Kind::parameter
                    ? std::to_string (property.getParameterId())
                    : property.getBindingObject() + "." + property.getBindingProperty();
    }

    return text;
}

// What one flattening leaves behind as plain texts: the keys it returned, the table it recorded in
// the model and the error it raised, empty if there was none.
struct Flattened
{
    std::string keys, table, error;
};

class FlattenTest : public oeuitest::ScriptHostTest
{
protected:
    /** Flattens on the script thread with a model "b" of type "box"; error is what the model
        raised meanwhile (kept for the script call that runs). */
    template <typename Flatten> Flattened flatten (Flatten function)
    {
        // The model lives and dies inside this lambda on the script thread; just strings are
        // handed back. The flattening has to run first, because the table and the error are its
        // results.
        return onScriptThread (container,
                               [function] (v8::Isolate* isolate)
                               {
                                   TestModel model (isolate, "box", "b");
                                   const auto keys = function (isolate, model);
                                   const auto error = JSUiWrapper::forIsolate (isolate)->takeScriptError();
                                   return Flattened{join (keys), describe (model), error.value_or ("")};
                               });
    }
};

// The id "b" and the type "box" in this text are those of the TestModel that flatten builds, so
// the two have to change together.
const std::string missingParameter =
    "Tried to bind to instrument property nothing but it doesn't exist. for control with id: b of type: box";
} // namespace

TEST_F (FlattenTest, AYamlNodeBindsItsAmpersandKeysThreeLevelsDeepOutsideChildrenAndPanels)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        Flattened expected;
    };

    // The returned keys keep their ampersand, the names in the table lose it. A value without a
    // dot serves as both object and property, hence nodot.nodot. A null or a list at the first
    // level is skipped, but a list inside a map binds with both parts empty, which describe prints
    // as a lone dot. For the depth, border.inner.width& sits on the third level and binds, while
    // lost& sits on the fourth and does not.
    const Case cases[] = {
        {"no bound key", "{a: 1, b: {c: 2}, d&: ~}", {"", "", ""}},
        {"first level",
         "{visible&: panel.shown, x&: nodot, y: 3}",
         {"visible&,x&", "visible=1:panel.shown x=1:nodot.nodot", ""}},
        {"only the first dot splits", "{v&: osc.level.left}", {"v&", "v=1:osc.level.left", ""}},
        {"nested maps, not deeper than three",
         "{border: {color&: theme.edge, inner: {width&: theme.w, deeper: {lost&: a.b}}}}",
         {"border.color&,border.inner.width&", "border.color=1:theme.edge border.inner.width=1:theme.w", ""}},
        {"children and panels are never searched",
         "{children: {a&: x.y}, panels: {b&: x.y}, other: {c&: x.y}}",
         {"other.c&", "other.c=1:x.y", ""}},
        {"a first-level list is not bound", "{list&: [1, 2]}", {"", "", ""}},
        {"a deeper value that is no scalar binds the empty text",
         "{m: {seq&: [1]}}",
         {"m.seq&", "m.seq=1:.", ""}},
        {"an unknown parameter: the key counts, the property stays unbound, the rest is read",
         "{value&: instrument.nothing, visible&: a.b}",
         {"value&,visible&", "visible=1:a.b", missingParameter}},
        {"a node that is no map", "just text", {"", "", ""}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string yaml = c.yaml;
        const auto got = flatten ([yaml] (v8::Isolate*, UiModelBase& model)
                                  { return flattenYamlProperties (model, YAML::Load (yaml)); });
        EXPECT_EQ (got.keys, c.expected.keys);
        EXPECT_EQ (got.table, c.expected.table);
        EXPECT_EQ (got.error, c.expected.error);
    }
}

TEST_F (FlattenTest, AScriptObjectBindsItsAmpersandKeysInSnakeCaseAndSearchesEveryObject)
{
    struct Case
    {
        const char* name;
        // The outer parentheses make the braces an object literal; at the start of a script they
        // would open a block.
        const char* object; // a script expression
        Flattened expected;
    };

    // The number 5 becomes the text "5", which has no dot and so fills both parts: 5.5. An array
    // index is a name part like any other, as in list.1.k. The keys are expected in name order,
    // not source order: f.g& precedes list.1.k& although list is written first.
    const Case cases[] = {
        {"camel case becomes snake case",
         "({alwaysOnTop: true, 'alwaysOnTop&': 'a.b'})",
         {"always_on_top&", "always_on_top=1:a.b", ""}},
        {"nested, not deeper than three",
         "({border: {'colorValue&': 'x.y', inner: {'w&': 'x.z', deeper: {'lost&': 'q.r'}}}})",
         {"border.color_value&,border.inner.w&", "border.color_value=1:x.y border.inner.w=1:x.z", ""}},
        {"children are searched too", "({children: {'a&': 'x.y'}})", {"children.a&", "children.a=1:x.y", ""}},
        {"a value that is no text is converted", "({'n&': 5})", {"n&", "n=1:5.5", ""}},
        {"arrays and functions are objects",
         "({list: ['x', {'k&': 'a.b'}], f: Object.assign(function () {}, {'g&': 'c.d'})})",
         {"f.g&,list.1.k&", "f.g=1:c.d list.1.k=1:a.b", ""}},
        {"an unknown parameter", "({'value&': 'instrument.nothing'})", {"value&", "", missingParameter}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string source = c.object;
        const auto got = flatten (
            [source] (v8::Isolate* isolate, UiModelBase& model)
            {
                auto context = isolate->GetCurrentContext();
                // ToLocalChecked ends the process when its handle is empty, so an expression that
                // does not compile or that throws stops the whole run instead of failing one row.
                // It also has to give an object, since the cast below converts nothing.
                auto script = v8::Script::Compile (
                                  context, v8::String::NewFromUtf8 (isolate, source.c_str()).ToLocalChecked())
                                  .ToLocalChecked();
                return flattenJsProperties (model, script->Run (context).ToLocalChecked().As<v8::Object>());
            });
        EXPECT_EQ (got.keys, c.expected.keys);
        EXPECT_EQ (got.table, c.expected.table);
        EXPECT_EQ (got.error, c.expected.error);
    }
}

TEST (VarnholtModelControlTest, GettersReadOnlyBoundRecordsAndNeverAddOne)
{
    VarnholtModelControl model;
    // A reference to the model's own table: the entries added here are what the getters read, and
    // its size at the end shows whether they added any.
    auto& table = model.getProperties();
    table["number"] = UiProperty (UiPropertyValue (-2.7));
    table["text"] = UiProperty (UiPropertyValue (std::string ("false")));
    table["ints"] = UiProperty (UiPropertyValue (std::vector<int>{1, 23}));
    table["unbound"] = UiProperty(); // a record that a lookup left behind

    struct Case
    {
        const char* name;
        // The expected values hold for the defaults passed in the loop: "a", 9, false and 9.0.
        std::string asText;
        int asInt;
        bool asBool;
        double asDouble;
        std::vector<std::string> asTexts; // with the default list {"d"}
    };

    // As an integer, -2.7 is cut towards zero to -2. The text "false" counts as true, and as a
    // number it gives the default. The list 1, 23 is appended to the default text, "a" + "1" +
    // "23", but replaces a default list; a single value is appended to the default list instead.
    // An unbound record reads like a missing one.
    const Case cases[] = {
        {"number", "-2.700000", -2, true, -2.7, {"d", "-2.700000"}},
        {"text", "false", 9, true, 9.0, {"d", "false"}},
        {"ints", "a123", 9, true, 9.0, {"1", "23"}},
        {"unbound", "a", 9, false, 9.0, {"d"}},
        {"missing", "a", 9, false, 9.0, {"d"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (model.getString (c.name, "a"), c.asText);
        EXPECT_EQ (model.getInt (c.name, 9), c.asInt);
        EXPECT_EQ (model.getBool (c.name, false), c.asBool);
        EXPECT_EQ (model.getDouble (c.name, 9.0), c.asDouble);
        EXPECT_EQ (model.getStrings (c.name, {"d"}), c.asTexts);
    }

    // As with getStrings, a single number goes behind the default list rather than replacing it.
    EXPECT_EQ (model.getDoubles ("number", {1.0}), (std::vector<double>{1.0, -2.7}));
    EXPECT_EQ (model.getBytes ("missing", {7}), (std::vector<uint8_t>{7}));
    // The record is in the table, yet the lookup gives null because nothing is bound to it.
    EXPECT_EQ (model.findBoundProperty ("unbound"), nullptr);
    // Four entries were put in above. The getters have also asked for "missing" by now, which a
    // lookup through operator[] would have added as a fifth.
    EXPECT_EQ (table.size(), 4u) << "no getter adds an entry";
}
