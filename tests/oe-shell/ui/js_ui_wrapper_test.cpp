/*
 * Checks how YAML descriptions become trees of models, how ids lead back to those models, and how
 * each isolate gets its own wrapper for both. Factories registered under test type names run when
 * a load or a direct create call meets their type, and they draw models from one shared pool, so a
 * model can outlive the wrapper that loaded it. The wrapper tests start with a wrapper for the
 * fixture's isolate; teardown removes that wrapper first and empties the pool afterwards. A failed
 * load shows in its result and in the script error, which is handed out once and is then gone.
 */
#include "ui_test_models.h"

#include <ui/js_ui_wrapper.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace oeuitest;

namespace
{
ModelPool& loadedModels()
{
    // Constructed on the first call, so the factories registered during static initialisation do
    // not depend on the order in which globals are set up.
    static ModelPool pool;
    return pool;
}

// One function serves several types: it looks up the type key in the node again, so "test_knob: ~"
// gives a model of type "test_knob" without the factory being told its name.
UiModelBase* makeFromNode (v8::Isolate* isolate, const YAML::Node& node)
{
    const auto idNode = node["id"];
    // An id that is absent, null or a list becomes the empty text instead of an exception. Such a
    // model still loads, but it gets no entry in the id lookup.
    const auto id = idNode.IsDefined() && idNode.IsScalar() ? idNode.Scalar() : std::string();
    return &loadedModels().make (isolate, firstPresentYamlKey (node), id);
}

// The types of the descriptions below, registered as the control types register themselves.
const auto panelType = ControlTypeRegistry::registerType ("test_panel", makeFromNode);
const auto knobType = ControlTypeRegistry::registerType ("test_knob", makeFromNode);
const auto labelType = ControlTypeRegistry::registerType ("test_label", makeFromNode);
// Returns no model for any node, which lets a test reach the failure of a registered type as
// opposed to an unknown one.
const auto emptyType = ControlTypeRegistry::registerType ("test_empty", [] (v8::Isolate*, const YAML::Node&)
                                                          { return static_cast<UiModelBase*> (nullptr); });
// The conversion throws when "id" is a list, before a model is made. The load has to turn that
// exception into a false result and a script error.
const auto throwingType = ControlTypeRegistry::registerType (
    "test_throwing", [] (v8::Isolate*, const YAML::Node& node)
    { return static_cast<UiModelBase*> (&loadedModels().make (nullptr, node["id"].as<std::string>())); });

/** The tree below a model as text: type:id, children in parentheses. */
std::string describeTree (const UiModelBase* model)
{
    // A load that fails at its root leaves no window model; "none" makes that state comparable
    // with the other trees.
    if (model == nullptr)
        return "none";

    // The colon stays when the id is empty, so a panel without an id reads "test_panel:".
    auto text = model->getType() + ":" + model->getId();

    if (model->getChildren().empty())
        return text;

    text += "(";

    for (size_t index = 0; index < model->getChildren().size(); ++index)
        text += (index > 0 ? "," : "") + describeTree (model->getChildren()[index]);

    return text + ")";
}

class JSUiWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { wrapper = &JSUiWrapper::createFor (isolate); }

    // The wrapper hands out pointers to models it does not own, so it goes before the pool drops
    // them. Tests that already tore the wrapper down may pass here again, since a second tear-down
    // does nothing.
    void TearDown() override
    {
        JSUiWrapper::tearDown (isolate);
        loadedModels().clear();
    }

    // With no parent given, the root of the description becomes the wrapper's window model.
    bool load (const std::string& yaml) { return wrapper->loadFromYaml (YAML::Load (yaml), nullptr); }

    v8::Isolate* const isolate = fakeIsolate (1);
    JSUiWrapper* wrapper = nullptr;
};
} // namespace

TEST (ControlTypeRegistryTest, ANodeHasTheOneRegisteredTypeWhoseKeyItHolds)
{
    struct Case
    {
        const char* yaml;
        std::string expectedType;
    };

    // The value under the type key plays no part, be it null, a text, a number or a map. Two
    // registered keys in one node are ambiguous and count as no type, as does a node that is not a
    // map.
    const Case cases[] = {
        {"test_knob:\nid: k", "test_knob"},
        {"id: k\ntest_label: ~", "test_label"},
        {"test_knob: a text", "test_knob"},
        {"test_knob: 12", "test_knob"},
        {"test_knob: {min: 0, max: 1}", "test_knob"},
        {"test_knob:\ntest_label:", ""},
        {"id: k\nwidth: 4", ""},
        {"knob_test: ~", ""},
        {"[test_knob]", ""},
        {"test_knob", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        EXPECT_EQ (firstPresentYamlKey (YAML::Load (c.yaml)), c.expectedType);
    }
}

TEST (ControlTypeRegistryTest, RegisteringANameAgainReplacesItsFactoryAndKeepsTheTypeUsable)
{
    int madeByFirst = 0, madeBySecond = 0;
    const auto makeNothingCounting = [] (int& count)
    {
        // The registry outlives this test while the counters are locals captured by reference.
        // That is why the name must be given an empty factory before the test returns.
        return [&count] (v8::Isolate*, const YAML::Node&)
        {
            ++count;
            return static_cast<UiModelBase*> (nullptr);
        };
    };

    ControlTypeRegistry::registerType ("test_twice", makeNothingCounting (madeByFirst));
    ControlTypeRegistry::registerType ("test_twice", makeNothingCounting (madeBySecond));
    const auto node = YAML::Load ("test_twice: ~");

    // Had the second registration added an entry instead of replacing the first, the key would
    // match twice and the lookup would give an empty name.
    EXPECT_EQ (firstPresentYamlKey (node), "test_twice");
    EXPECT_EQ (ControlTypeRegistry::create ("test_twice", nullptr, node), nullptr);
    EXPECT_EQ (madeByFirst, 0);
    EXPECT_EQ (madeBySecond, 1);

    EXPECT_EQ (ControlTypeRegistry::create ("test_unregistered", nullptr, node), nullptr);
    // The key lookup answers with an empty name when it finds no single type, so that name must
    // not lead to a factory.
    EXPECT_FALSE (ControlTypeRegistry::findFactory (""));

    // Neutralised for the other tests of the program, which never name it.
    ControlTypeRegistry::registerType ("test_twice", {});
}

TEST_F (JSUiWrapperTest, LoadingADescriptionBuildsItsModelTree)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        bool expectedResult;
        // The tree as the load leaves it, partial trees included: what was built before a failure
        // stays in place.
        std::string expectedTree;
        std::optional<std::string> expectedError;
    };

    // A model is appended before its children are read, and the first failure stops all levels. In
    // the last case "main" and its child "a" are in the tree when {test_empty: ~} fails, so
    // neither "a2" nor "b" is made. Positions in the messages count from 1: "just text" starts in
    // the fifth column of the fifth line.
    const Case cases[] = {
        {"a single control", "test_panel:\nid: main", true, "test_panel:main", {}},
        {"nested children in order",
         "test_panel:\nid: main\nchildren:\n"
         "  - test_knob:\n    id: a\n    children:\n      - {test_label: ~, id: a1}\n"
         "  - {test_label: ~, id: b}",
         true,
         "test_panel:main(test_knob:a(test_label:a1),test_label:b)",
         {}},
        {"children that are no sequence are not read",
         "test_panel:\nchildren: {test_knob: ~}",
         true,
         "test_panel:",
         {}},
        {"an empty children sequence", "test_panel:\nchildren: []", true, "test_panel:", {}},
        {"a root that is no map", "- test_panel: ~", false, "none",
         "Malformed YAML, not a map at line 1, column 1"},
        {"a root that is a scalar", "test_panel", false, "none",
         "Malformed YAML, not a map at line 1, column 1"},
        {"a child that is no map ends the load",
         "test_panel:\nid: main\nchildren:\n  - {test_knob: ~, id: a}\n  - just text\n  - {test_knob: ~, id: "
         "c}",
         false, "test_panel:main(test_knob:a)", "Malformed YAML, not a map at line 5, column 5"},
        {"an unknown type ends the load",
         "test_panel:\nchildren:\n  - {test_knob: ~, id: a}\n  - {mystery: ~, id: b}\n  - {test_knob: ~, id: "
         "c}",
         false, "test_panel:(test_knob:a)", "Failed to create control from YAML Node: {mystery: ~, id: b}"},
        {"two types in one node", "test_knob: ~\ntest_label: ~", false, "none",
         "Failed to create control from YAML Node: test_knob: ~\ntest_label: ~"},
        {"a factory that makes no model", "test_empty: ~", false, "none",
         "Failed to create control from YAML Node: test_empty: ~"},
        {"a factory that throws on a bad value", "test_throwing: ~\nid: [1, 2]", false, "none",
         "Failed to create control from YAML Node: test_throwing: ~\nid: [1, 2]"},
        {"a failure deep down ends the load of every level",
         "test_panel:\nid: main\nchildren:\n  - test_panel:\n    id: a\n    children:\n      - {test_empty: "
         "~}\n      - {test_knob: ~, id: a2}\n"
         "  - {test_knob: ~, id: b}",
         false, "test_panel:main(test_panel:a)", "Failed to create control from YAML Node: {test_empty: ~}"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first pass gets the wrapper SetUp made, because createFor returns an existing one.
        // Later passes get a new one, as the end of each pass tears the wrapper down.
        wrapper = &JSUiWrapper::createFor (isolate);

        EXPECT_EQ (load (c.yaml), c.expectedResult);
        EXPECT_EQ (describeTree (wrapper->getWindowModel()), c.expectedTree);
        EXPECT_EQ (wrapper->takeScriptError(), c.expectedError);

        JSUiWrapper::tearDown (isolate);
        loadedModels().clear();
    }
}

TEST_F (JSUiWrapperTest, LoadingBelowAParentAppendsToItWithoutBuildingControls)
{
    juce::Component editor;
    auto& parent = loadedModels().make (isolate, "test_panel", "parent");
    // The parent has a live control, so a load that built controls for new children would show up
    // as child components of the editor.
    parent.setControl (&editor);

    EXPECT_TRUE (wrapper->loadFromYaml (YAML::Load ("test_knob:\nid: k"), &parent));

    EXPECT_EQ (wrapper->getWindowModel(), nullptr);
    EXPECT_EQ (describeTree (&parent), "test_panel:parent(test_knob:k)");
    EXPECT_EQ (wrapper->getControlById ("k"), parent.getChildren().front());
    EXPECT_EQ (parent.getChildren().front()->getChildrenUpdatedListener(), wrapper);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    // The editor is a local and ends with this body, while the parent stays in the pool until
    // TearDown; the pointer must not outlast the component.
    parent.setControl (nullptr);
}

TEST_F (JSUiWrapperTest, DescriptionsNestedTooDeeplyAreRefused)
{
    // Gives depth + 1 panels, one inside the other: nested (0) is a lone panel, nested (2) a panel
    // in a panel in a panel. The limit therefore counts the steps below the root.
    const auto nested = [] (int depth)
    {
        std::string yaml = "{test_panel: ~}";

        for (int level = 0; level < depth; ++level)
            yaml = "{test_panel: ~, children: [" + yaml + "]}";

        return yaml;
    };

    EXPECT_TRUE (load (nested (JSUiWrapper::maxNestingDepth)));
    EXPECT_EQ (wrapper->takeScriptError(), std::nullopt);

    EXPECT_FALSE (load (nested (JSUiWrapper::maxNestingDepth + 1)));
    const auto error = wrapper->takeScriptError();
    ASSERT_TRUE (error.has_value());
    // Searching backwards from position 0 can match at the very start only, so this compares the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ (error->rfind ("Malformed YAML, controls nested deeper than 100 levels", 0), 0u) << *error;
}

TEST_F (JSUiWrapperTest, DescriptionsOfMoreControlsThanAllowedAreRefused)
{
    // As many as allowed: the window and its children.
    std::string flat = "test_panel: ~\nchildren:\n";

    // Counting starts at 1 because the window itself uses up one control of the allowance.
    for (int child = 1; child < JSUiWrapper::maxControls; ++child)
        flat += "  - test_panel: ~\n";

    EXPECT_TRUE (load (flat));
    EXPECT_EQ (wrapper->takeScriptError(), std::nullopt);

    // Each level's children alias the level below twice: over two million controls in under two
    // kilobytes, each of which was built before there was a cap.
    std::string doubling = "test_panel: ~\nlevels:\n  - &l0 [{test_panel: ~}, {test_panel: ~}]\n";

    // Level 0 holds 2 controls and each further level 2 plus twice the level below: 2, 6, 14 and
    // so on, up to 2097150 at level 19. The tree is just 20 levels deep below the window, well
    // within the nesting limit, so it is the count that stops the load.
    for (int level = 1; level < 20; ++level)
    {
        const auto below = "*l" + std::to_string (level - 1);
        doubling += "  - &l" + std::to_string (level) + " [{test_panel: ~, children: " + below +
                    "}, {test_panel: ~, children: " + below + "}]\n";
    }

    EXPECT_FALSE (load (doubling + "children: *l19\n"));
    const auto error = wrapper->takeScriptError();
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->rfind ("Malformed YAML, more than 10000 controls", 0), 0u) << *error;
}

//==============================================================================
TEST_F (JSUiWrapperTest, ATakenIdIsReportedAndTheModelAppendedAllTheSame)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> ids;
        std::optional<std::string> expectedError;
        // Ids that must lead to a model afterwards; a repeated id is listed once.
        std::vector<std::string> expectedFound;
    };

    const Case cases[] = {
        {"distinct ids", {"a", "b", "c"}, {}, {"a", "b", "c"}},
        {"one taken id", {"a", "b", "a"}, "Control with ID a already exists", {"a", "b"}},
        {"the first of several is reported",
         {"x", "y", "y", "x"},
         "Control with ID y already exists",
         {"x", "y"}},
        {"empty ids are not entered", {"", "", "a"}, {}, {"a"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        wrapper = &JSUiWrapper::createFor (isolate);
        auto& parent = loadedModels().make (isolate, "test_panel", "");
        std::vector<UiModelBase*> children;

        for (const auto& id : c.ids)
        {
            children.push_back (&loadedModels().make (isolate, "test_knob", id));
            // A taken id does not make the append fail; the clash shows in the script error alone.
            EXPECT_TRUE (parent.appendChild (children.back(), false));
        }

        // Read after all children are appended, so for x, y, y, x it shows that the later clash
        // over "x" does not replace the one over "y".
        EXPECT_EQ (wrapper->takeScriptError(), c.expectedError);
        EXPECT_EQ (parent.getChildren(), children);

        for (const auto& id : c.expectedFound)
        {
            // The first model with the id keeps it.
            const auto first = std::find (c.ids.begin(), c.ids.end(), id) - c.ids.begin();
            EXPECT_EQ (wrapper->getControlById (id), children[(size_t)first]) << id;
        }

        JSUiWrapper::tearDown (isolate);
        loadedModels().clear();
    }
}

TEST_F (JSUiWrapperTest, UnregisteringTakesOutOnlyTheModelsOwnEntry)
{
    auto& holder = loadedModels().make (isolate, "test_knob", "shared");
    auto& refused = loadedModels().make (isolate, "test_knob", "shared");
    auto& other = loadedModels().make (isolate, "test_knob", "other");
    JSUiWrapper::registerModel (isolate, holder);
    JSUiWrapper::registerModel (isolate, refused);
    JSUiWrapper::registerModel (isolate, other);
    EXPECT_EQ (wrapper->takeScriptError(), "Control with ID shared already exists");

    // The refused model has the same id as the holder, so removal has to compare the model itself;
    // going by id alone would take out the holder's entry.
    JSUiWrapper::unregisterModel (isolate, refused);
    EXPECT_EQ (wrapper->getControlById ("shared"), &holder);

    JSUiWrapper::unregisterModel (isolate, holder);
    // The repeated call finds no entry and must neither disturb other ids nor report an error.
    JSUiWrapper::unregisterModel (isolate, holder);
    EXPECT_EQ (wrapper->getControlById ("shared"), nullptr);
    EXPECT_EQ (wrapper->getControlById ("other"), &other);
    EXPECT_EQ (wrapper->takeScriptError(), std::nullopt);
}

TEST_F (JSUiWrapperTest, AModelThatGoesTakesItsIdWithIt)
{
    // Made outside the pool so that the test decides when it is destroyed.
    auto* gone = new TestModel (isolate, "test_knob", "gone");
    JSUiWrapper::registerModel (isolate, *gone);
    ASSERT_EQ (wrapper->getControlById ("gone"), gone);

    delete gone;
    EXPECT_EQ (wrapper->getControlById ("gone"), nullptr);
}

TEST_F (JSUiWrapperTest, EachIsolateHasItsOwnWrapperUntilItIsTornDown)
{
    auto* otherIsolate = fakeIsolate (2);
    auto& other = JSUiWrapper::createFor (otherIsolate);
    EXPECT_EQ (&JSUiWrapper::createFor (isolate), wrapper);
    EXPECT_NE (&other, wrapper);

    auto& here = loadedModels().make (isolate, "test_knob", "same");
    auto& there = loadedModels().make (otherIsolate, "test_knob", "same");
    JSUiWrapper::registerModel (isolate, here);
    JSUiWrapper::registerModel (otherIsolate, there);
    EXPECT_EQ (wrapper->getControlById ("same"), &here);
    EXPECT_EQ (other.getControlById ("same"), &there);
    // Registering a model also makes the wrapper of its isolate the listener for changes to its
    // children.
    EXPECT_EQ (there.getChildrenUpdatedListener(), &other);

    // The fixture's TearDown covers its own isolate alone, so this second wrapper has to be
    // removed here.
    JSUiWrapper::tearDown (otherIsolate);
    EXPECT_EQ (JSUiWrapper::forIsolate (otherIsolate), nullptr);
    EXPECT_EQ (JSUiWrapper::forIsolate (isolate), wrapper);

    // Without a wrapper, registration does nothing and a second tear-down is harmless.
    auto& late = loadedModels().make (otherIsolate, "test_knob", "late");
    JSUiWrapper::registerModel (otherIsolate, late);
    EXPECT_EQ (late.getChildrenUpdatedListener(), nullptr);
    JSUiWrapper::tearDown (otherIsolate);
}
