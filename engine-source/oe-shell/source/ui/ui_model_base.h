#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <node_object_wrap.h>

#include <string>
#include <vector>

/**
    The base of every script-visible control model: one model per control of the instrument's
    window, made and changed by the instrument's script on the script thread, drawn by a control
    (a juce::Component) that lives on the message thread.

    This is the part of the model that the model tree and the UI wrapper rest on: the tree itself
    (parent and ordered children), the visibility that decides whether a model has a control, the
    control and its listener, and the wrapper that builds and removes controls. The common
    properties' script accessors, the property table and the script callbacks build on it.

    The script object owns its model (node::ObjectWrap: the model sits in the object's internal
    field 0 and goes when the object is collected); a parent keeps its children's script objects
    alive while they are attached, and the UI wrapper keeps the window model's.

    Threads: the fields are written on the script thread; the message thread reads them when a
    posted task runs, so a burst of changes ends in the last state. Only the message thread
    touches a control.
*/
class UiModelBase : public node::ObjectWrap
{
public:
    class Listener;
    class ChildrenUpdatedListener;

    /** Makes a detached, visible and enabled model without children or control.
        @param isolate  the script engine instance the model belongs to; it keys the UI wrapper
                        that registers the model's id
        @param type     the description's "type" text, used in error messages
        @param id       the description's "id" when it is a text, else empty; the key under which
                        the UI wrapper finds the model
    */
    UiModelBase (v8::Isolate* isolate, std::string type, std::string id);

    /** Makes a model from a script description, as a model class's constructor callback does:
        the type is the description's "type" converted to a text ("undefined" when absent), the id
        its "id" when that is a text. Script thread, inside a handle scope and a context. */
    UiModelBase (v8::Local<v8::Object> description, v8::Isolate* isolate);

    /** Detaches the children (their parent becomes null, the handles that kept their script
        objects alive are released) and takes the model's id out of the UI wrapper's table when the
        table holds this model under it. Script thread. Leaves the control alone: a model with a
        control is always held by its parent or by the UI wrapper.
    */
    virtual ~UiModelBase();

    //==============================================================================
    /** Builds this model's control on the message thread, stores it with setControl and returns
        it. The control applies the model's common properties (visibility included) and stores its
        listener in the model; its destructor clears both again.
    */
    virtual juce::Component* createControl() = 0;

    /** The model's control while one exists, else null. Message thread. */
    juce::Component* getControl() const noexcept { return control; }

    /** Sets or clears the model's control: createControl sets it, the control's destructor
        clears it. */
    void setControl (juce::Component* newControl) noexcept { control = newControl; }

    /** The control's listener, or null. */
    Listener* getListener() const noexcept { return listener; }

    /** Sets the control's listener, or clears it with null. */
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    //==============================================================================
    /** Appends a child on the script thread: registers it with the isolate's UI wrapper (which
        reports a taken id as a script error and appends all the same), makes this model its
        parent and, when notify is set and both models are visible, posts the building of the
        child's control to the message thread.
        @returns false for a null child, else true
        The child must be detached: appending a model that has a parent, or an ancestor of this
        model, is not checked.
    */
    bool appendChild (UiModelBase* child, bool notify);

    /** The children in order; also the order of their controls among the parent control's. */
    const std::vector<UiModelBase*>& getChildren() const noexcept { return children; }

    /** The model whose children hold this one; null for the window model and detached models. */
    UiModelBase* getParent() const noexcept { return parent; }

    //==============================================================================
    /** Whether the model is visible: only a visible model below a visible parent with a control
        has a control. */
    bool isVisible() const noexcept { return visible; }

    const std::string& getId() const noexcept { return id; }
    const std::string& getType() const noexcept { return type; }
    v8::Isolate* getIsolate() const noexcept { return isolate; }

    //==============================================================================
    /** The UI wrapper that builds and removes the controls of this model's children, or null
        while the model is detached (the window model aside). */
    ChildrenUpdatedListener* getChildrenUpdatedListener() const noexcept { return childrenListener; }

    /** Stores the wrapper; storing the one already held changes nothing. */
    void setChildrenUpdatedListener (ChildrenUpdatedListener* newListener) noexcept;

    //==============================================================================
    /**
        How a model reaches its control; every control derives from it and sets component to
        itself. The defaults apply a change of a common property to the component; no control
        replaces them.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void visibilityChanged (bool isNowVisible) { component->setVisible (isNowVisible); }
        virtual void enablementChanged (bool isNowEnabled) { component->setEnabled (isNowEnabled); }
        virtual void alphaChanged (double newAlpha) { component->setAlpha ((float)newAlpha); }

        virtual void keyboardFocusFlagsChanged (bool wantsFocus, bool clickGrabsFocus)
        {
            component->setWantsKeyboardFocus (wantsFocus);
            component->setMouseClickGrabsKeyboardFocus (clickGrabsFocus);
        }

        virtual void alwaysOnTopChanged (bool shouldBeOnTop) { component->setAlwaysOnTop (shouldBeOnTop); }

        /** The control itself. */
        juce::Component* component = nullptr;
    };

    /**
        How the model tree asks the UI wrapper to build or remove controls; every operation runs
        on the message thread.
    */
    class ChildrenUpdatedListener
    {
    public:
        virtual ~ChildrenUpdatedListener() = default;

        /** A child was appended below a model whose control is parentControl (null when it has
            none): builds the child's control, last among parentControl's children, and those of
            its visible descendants. */
        virtual void childAdded (juce::Component* parentControl, UiModelBase* child) = 0;

        /** A child is being removed from parentModel: removes and deletes childControl (either may
            be null), which deletes the controls below it. */
        virtual void childRemoved (UiModelBase* parentModel, juce::Component* childControl) = 0;

        /** The model was shown, hidden or inserted: builds its control at its place among its
            visible siblings, or removes and deletes it. */
        virtual void childVisibilityChanged (UiModelBase* model) = 0;
    };

protected:
    /** Posts the building of child's control to the message thread, where it happens only when
        both models are still visible and this model's control is. */
    void notifyChildAdded (UiModelBase* child);

    // The common properties read by the tree rules; written on the script thread.
    bool visible = true;
    bool enabled = true;
    double alpha = 1.0;
    bool wantsKeyboardFocus = false;
    bool clickGrabsKeyboardFocus = false;
    bool alwaysOnTop = false;

private:
    juce::Component* control = nullptr;
    UiModelBase* parent = nullptr;
    v8::Isolate* const isolate;
    std::vector<UiModelBase*> children;
    // One strong handle per child, at the child's index (empty for a model without script object).
    std::vector<v8::Global<v8::Object>> childObjects;
    Listener* listener = nullptr;
    ChildrenUpdatedListener* childrenListener = nullptr;
    const std::string type;
    const std::string id;

    // No leak detector: a model lives as long as its script object, which the script engine may
    // still hold when the program ends.
    JUCE_DECLARE_NON_COPYABLE (UiModelBase)
};
