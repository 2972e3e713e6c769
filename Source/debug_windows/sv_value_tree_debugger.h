#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The inside of the value tree debugger: a tree view of a juce::ValueTree's nodes (each line
    the node's type and its properties) above a panel in which the selected node's properties
    can be edited as text, with a bar between them to share the height.

    Every line listens to its own node, so changes made anywhere else show at once. Message
    thread only, and the shown tree must be changed on the message thread too: its
    notifications repaint and rebuild lines immediately.
*/
class ValueTreeDebuggerMain : public juce::Component
{
public:
    //==============================================================================
    /** The panel of the selected node's properties, one text line each. */
    class PropertyEditor : public juce::PropertyPanel
    {
    public:
        /** Starts empty; nothing is shown until setSource. */
        PropertyEditor();

        /** Shows the properties of node, in the node's order, replacing what was shown. Each is
            bound to the node's property itself, so an edit writes the node (as text, whatever
            the property held before). A property holding an object cannot be edited as text: it
            shows "not editable" and is disabled. An invalid node leaves the panel empty.
        */
        void setSource (const juce::ValueTree& node);

    private:
        juce::Value noEditValue;
        juce::ValueTree tree;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyEditor)
    };

    //==============================================================================
    /** One line of the tree view: a node, listening to it for as long as the line exists. */
    class Item : public juce::TreeViewItem, private juce::ValueTree::Listener
    {
    public:
        /** Shows node; selecting the line shows the node in editor, which must outlive the line. */
        Item (PropertyEditor& editor, const juce::ValueTree& node);

        /** Deletes the sub-lines and stops listening to the node. */
        ~Item() override;

        /** The node this line shows. */
        const juce::ValueTree& getNode() const noexcept;

        /** True when the node has at least one child. */
        bool mightContainSubItems() override;

        /** The node's index among its parent's children ("-1" when it is not among them), or "1"
            for a node without a parent. The openness of lines is kept by these names, so a
            line stays open while its node keeps its place.
        */
        juce::String getUniqueName() const override;

        /** Opening the line rebuilds its sub-lines from the node's children. */
        void itemOpennessChanged (bool isNowOpen) override;

        /** The node's type in black, then its properties (" name=value" each) in blue, starting
            20 pixels after the type and cut with an ellipsis at the right edge; white behind a
            selected line.
        */
        void paintItem (juce::Graphics& g, int width, int height) override;

        /** Selecting the line shows its node's properties in the editor. */
        void itemSelectionChanged (bool isNowSelected) override;

    private:
        PropertyEditor& editor;
        juce::ValueTree tree;

        /** Rebuilds the sub-lines from the node's children, keeping the openness that the
            previous sub-lines (and theirs, recursively) had under the same unique names.
        */
        void refreshSubItems();
        void childrenChanged();

        void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
        void valueTreeParentChanged (juce::ValueTree& node) override;
        void valueTreeRedirected (juce::ValueTree& node) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
    };

    //==============================================================================
    /** Made at 1000 x 700 pixels with nothing shown. */
    ValueTreeDebuggerMain();

    /** Takes the root line out of the tree view before deleting it. */
    ~ValueTreeDebuggerMain() override;

    /** Shows tree. A tree other than the one shown becomes the new root line (the property panel
        is emptied, as it showed a node of the old tree); the same tree again changes nothing; an
        invalid tree leaves the view empty.
    */
    void setSource (const juce::ValueTree& tree);

    /** @internal */
    void resized() override;

private:
    std::unique_ptr<Item> rootItem;
    juce::TreeView treeView;
    PropertyEditor properties;
    juce::StretchableLayoutManager layout;
    juce::StretchableLayoutResizerBar resizerBar{&layout, 1, false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeDebuggerMain)
};

//==============================================================================
/**
    A developer window that shows a juce::ValueTree live and lets its properties be edited.

    Closing the window only hides it: its owner keeps it (to show it again or give it another
    tree with setSource) and deletes it. Message thread only.
*/
class ValueTreeDebugger : public juce::DocumentWindow
{
public:
    /** Opens the window titled "Value Tree Debugger" on the desktop, centred and visible,
        showing tree.
    */
    explicit ValueTreeDebugger (const juce::ValueTree& tree);

    /** Takes the content and the look and feel off the window before they go. */
    ~ValueTreeDebugger() override;

    /** Shows another tree; the same tree again keeps the lines as they are. */
    void setSource (const juce::ValueTree& tree);

    /** Hides the window; the owner decides when it goes. */
    void closeButtonPressed() override;

private:
    juce::LookAndFeel_V3 lookAndFeel;
    std::unique_ptr<ValueTreeDebuggerMain> main;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeDebugger)
};
