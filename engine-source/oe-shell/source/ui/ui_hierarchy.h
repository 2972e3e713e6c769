#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UiModelBase;

/**
    A control that shows the controls of its model's children inside a component of its own (the
    scroll view shows them in the content component it scrolls): controls attached below it go
    there rather than into the control itself.
*/
class ChildControlHost
{
public:
    virtual ~ChildControlHost() = default;

    /** The component that holds the child controls. */
    virtual juce::Component& getChildControlHolder() = 0;
};

/**
    Builds and removes the controls of the model tree, on the message thread: a model has a
    control only while it is visible, has a parent, and its parent is visible and has a control.
*/
struct UiHierarchy
{
    /** Gives the model a control inside parentControl (inside its child holder for a
        ChildControlHost) at the z-order index; an index past the existing children, or a negative
        one, puts it last. The model's createControl builds it, which applies the model's common
        properties, visibility included.
        @returns false when the model is not visible, has no parent or its parent is not visible;
                 true when the control is there, also when the model had one already
    */
    static bool attachControl (juce::Component& parentControl, UiModelBase& model, int zOrderIndex);

    /** Attaches the controls of every visible child of the model inside control, each at its
        index among the children, and then those of the child's own children. Goes over a copy of
        the children, so that a control's construction may change the list.
        @returns true when every visible child got its control
    */
    static bool applyToChildren (UiModelBase& model, juce::Component& control);

    /** Takes a control out of its parent component (with the component tree's notifications) and
        deletes it, after the controls of the models below it, which it holds as child components
        (or in its child holder). Its own parts, which are no model's controls, stay its own. */
    static void deleteControl (juce::Component* control);

    /** Where the controls of a control's child models go: its child holder for a
        ChildControlHost, else the control itself. */
    static juce::Component& getChildControlHolder (juce::Component& control);

    UiHierarchy() = delete;
};
