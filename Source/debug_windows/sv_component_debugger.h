#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ComponentBoundsEditor;

/**
    A developer's window over the live component tree below a root component: one line per
    component with its class, name, identifier and bounds, a red frame over the selected one
    inside the running interface, and editable bounds that apply at once.

    Lines of components with no size have a half-opaque red background, lines of components that
    stick out of their parent a half-opaque yellow one, and hidden components are written in
    grey. Items hold weak references: a component deleted after the tree was built reads
    "Component Deleted" until the next refresh.

    Closing the window only hides it; its owner deletes it. Message thread only. The window and
    its controls draw with the framework's classic look and feel.
*/
class ComponentDebugger : public juce::DocumentWindow
{
public:
    class ComponentTreeViewItem;

    /** The window's content: three buttons, the tree and the bounds editor. */
    class Debugger : public juce::Component, private juce::Button::Listener
    {
    public:
        /** The red frame over the selected component; lets every click through. */
        class Highlighter : public juce::Component
        {
        public:
            Highlighter();

            /** @internal */
            void paint (juce::Graphics& g) override;
        };

        /** Inspects the root and everything below it; the root is not owned. */
        explicit Debugger (juce::Component& rootToInspect);
        ~Debugger() override;

        /** Shows the red frame over the component, replacing the frame shown before. */
        void highlight (juce::Component* component);

        /** The component's local bounds in the root's coordinates; empty for none. */
        juce::Rectangle<int> getBoundsInRoot (juce::Component* component) const;

        /** Rebuilds the tree; the old items go. */
        void refresh();

        /** Puts the bounds editor's text ("x, y, w, h") on the system clipboard. */
        void copyBounds();

        /** Deletes the red frame, if there is one. */
        void hideHighlight();

        juce::Component& getRoot() const noexcept { return root; }
        Highlighter* getHighlighter() const noexcept { return highlighter.get(); }
        ComponentBoundsEditor& getBoundsEditor() const noexcept { return *boundsEditor; }
        juce::TreeView& getTree() noexcept { return tree; }
        juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
        juce::TextButton& getCopyButton() noexcept { return copyButton; }
        juce::TextButton& getHideButton() noexcept { return hideButton; }

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        void buttonClicked (juce::Button* button) override;

        std::unique_ptr<Highlighter> highlighter;
        std::unique_ptr<ComponentBoundsEditor> boundsEditor;
        juce::LookAndFeel_V3 lookAndFeel;
        juce::Component& root;
        juce::TextButton refreshButton{"Refresh"}, copyButton{"Copy Bounds"}, hideButton{"Hide Highlight"};
        juce::TreeView tree;
        std::unique_ptr<ComponentTreeViewItem> rootItem;

        JUCE_DECLARE_NON_COPYABLE (Debugger)
    };

    /** One component of the tree, as it was when the item was built. */
    class ComponentTreeViewItem : public juce::TreeViewItem
    {
    public:
        /** Records the component and builds items for all its children at once. */
        ComponentTreeViewItem (juce::Component& componentToShow, Debugger& owner);
        ~ComponentTreeViewItem() override;

        /** "<class> name=[<name>] id=[<id>] bounds=[<x y w h>]", or "Component Deleted" in the
            bounds once the component has gone.
        */
        juce::String getLineText() const;

        /** Half-opaque red for no size, half-opaque yellow when outside the parent, else
            transparent.
        */
        juce::Colour getBackgroundColour() const;

        /** Black for a component that was visible when the item was built, grey if not. */
        juce::Colour getTextColour() const;

        juce::Component* getComponent() const noexcept { return component.get(); }

        /** @internal */
        bool mightContainSubItems() override;
        /** @internal */
        void paintItem (juce::Graphics& g, int width, int height) override;
        /** @internal */
        void itemSelectionChanged (bool isNowSelected) override;

    private:
        juce::String name, typeName, componentId;
        bool visible = false;
        int numChildren = 0;
        Debugger& debugger;
        bool zeroSize = false, outsideParent = false;
        juce::WeakReference<juce::Component> component;

        JUCE_DECLARE_NON_COPYABLE (ComponentTreeViewItem)
    };

    /** Opens on the desktop, 400 by 400, showing the debugger of the root. */
    explicit ComponentDebugger (juce::Component& rootToInspect);
    ~ComponentDebugger() override;

    Debugger& getDebugger() noexcept { return debugger; }

    /** Hides the window; it is not deleted. */
    void closeButtonPressed() override;

    /** The class name of the object as a person writes it ("juce::TextButton"). */
    static juce::String getClassName (const juce::Component& component);

private:
    Debugger debugger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentDebugger)
};

//==============================================================================
/**
    The bounds of the selected component as four text fields, "x", "y", "w" and "h". A change in
    any of them sets the component's bounds at once (text that is not a number reads 0) and moves
    the red frame along.
*/
class ComponentBoundsEditor : public juce::Component, private juce::Value::Listener
{
public:
    explicit ComponentBoundsEditor (ComponentDebugger::Debugger& owner);
    ~ComponentBoundsEditor() override;

    /** Remembers the component and loads its bounds into the fields. */
    void setComponent (juce::Component* componentToEdit);

    /** x, y, w and h as decimal text joined by ", ". */
    juce::String getBoundsText() const;

    /** The field's value: "x", "y", "w" or "h". */
    juce::Value& getValue (const juce::String& field);

    /** @internal */
    void resized() override;

private:
    void valueChanged (juce::Value& value) override;

    ComponentDebugger::Debugger& debugger;
    juce::WeakReference<juce::Component> component;
    juce::Value x, y, h, w;
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE (ComponentBoundsEditor)
};
