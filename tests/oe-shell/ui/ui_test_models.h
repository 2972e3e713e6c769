#pragma once

#include <ui/control_type_registry.h>
#include <ui/ui_hierarchy.h>
#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace oeuitest
{

/** A stand-in for a script engine instance: the UI layer only uses the isolate as a key here. */
inline v8::Isolate* fakeIsolate (int number)
{
    static char isolates[8];
    return reinterpret_cast<v8::Isolate*> (&isolates[number]);
}

class TestModel;

/** A control as the real ones are made: it applies its model's visibility, stores itself as the
    model's control and listener and clears both when it goes. */
class TestControl : public juce::Component, public UiModelBase::Listener
{
public:
    explicit TestControl (UiModelBase& modelToShow);
    ~TestControl() override;

    UiModelBase& model;

    /** A part of the control's own, which is no model's control. */
    juce::Component ownPart;

    static inline int numAlive = 0;
};

/** A control that shows its children's controls in a content component, as the scroll view does. */
class TestScrollControl : public TestControl, public ChildControlHost
{
public:
    using TestControl::TestControl;

    juce::Component& getChildControlHolder() override { return content; }

    juce::Component content;
};

/** A model of the tests, whose fields the tests set as the script would. */
class TestModel : public UiModelBase
{
public:
    TestModel (v8::Isolate* isolateToUse, std::string typeText, std::string idText, bool scrolls = false)
        : UiModelBase (isolateToUse, std::move (typeText), std::move (idText)), makesScrollControl (scrolls)
    {
    }

    juce::Component* createControl() override
    {
        ++numControlsBuilt;

        if (onCreateControl)
            onCreateControl();

        std::unique_ptr<TestControl> made = makesScrollControl ? std::make_unique<TestScrollControl> (*this)
                                                               : std::make_unique<TestControl> (*this);
        return made.release(); // owned by the control tree from here on
    }

    /** A model of a script class's constructor callback: made from the description object. */
    TestModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : UiModelBase (description, isolateToUse), makesScrollControl (false)
    {
    }

    /** Ties the model to its script object, which owns it from then on. */
    void wrap (v8::Local<v8::Object> object) { Wrap (object); }

    void setVisible (bool shouldBeVisible) { visible = shouldBeVisible; }

    const bool makesScrollControl;
    int numControlsBuilt = 0;
    std::function<void()> onCreateControl;
};

inline TestControl::TestControl (UiModelBase& modelToShow) : model (modelToShow)
{
    component = this;
    setVisible (model.isVisible());
    addAndMakeVisible (ownPart);
    model.setControl (this);
    model.setListener (this);
    ++numAlive;
}

inline TestControl::~TestControl()
{
    model.setControl (nullptr);
    model.setListener (nullptr);
    --numAlive;
}

/** Owns the models the tests make: in the plug-ins their script objects own them. */
class ModelPool
{
public:
    TestModel& make (v8::Isolate* isolate, std::string type, std::string id = {}, bool scrolls = false)
    {
        models.push_back (std::make_unique<TestModel> (isolate, std::move (type), std::move (id), scrolls));
        return *models.back();
    }

    /** Parents go before their children (which the tests make later), as a parent holds its
        children alive in the plug-ins. */
    void clear()
    {
        for (auto& model : models)
            model.reset();

        models.clear();
    }

    std::vector<std::unique_ptr<TestModel>> models;
};

} // namespace oeuitest
