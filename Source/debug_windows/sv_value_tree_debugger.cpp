#include "sv_value_tree_debugger.h"

namespace
{
constexpr int debuggerMaxTextLength = 200;
constexpr float debuggerLineFontHeight = 11.0f;
constexpr int debuggerPropertiesGap = 20;
} // namespace

//==============================================================================
ValueTreeDebuggerMain::PropertyEditor::PropertyEditor() : noEditValue ("not editable") {}

void ValueTreeDebuggerMain::PropertyEditor::setSource (const juce::ValueTree& node)
{
    JUCE_ASSERT_MESSAGE_THREAD

    clear();
    tree = node;

    // The panel takes ownership of the components it is given.
    juce::Array<juce::PropertyComponent*> components;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        // An object has no text form that could be written back, so it is shown but not bound.
        if (tree[name].isObject())
        {
            auto* component =
                new juce::TextPropertyComponent (noEditValue, name.toString(), debuggerMaxTextLength, false);
            component->setEnabled (false);
            components.add (component);
        }
        else
        {
            components.add (new juce::TextPropertyComponent (tree.getPropertyAsValue (name, nullptr),
                                                             name.toString(), debuggerMaxTextLength, false));
        }
    }

    addProperties (components);
}

//==============================================================================
ValueTreeDebuggerMain::Item::Item (PropertyEditor& editorToUse, const juce::ValueTree& node)
    : editor (editorToUse), tree (node)
{
    tree.addListener (this);
}

ValueTreeDebuggerMain::Item::~Item()
{
    clearSubItems();
    tree.removeListener (this);
}

bool ValueTreeDebuggerMain::Item::mightContainSubItems()
{
    return tree.getNumChildren() > 0;
}

const juce::ValueTree& ValueTreeDebuggerMain::Item::getNode() const noexcept
{
    return tree;
}

juce::String ValueTreeDebuggerMain::Item::getUniqueName() const
{
    const auto parent = tree.getParent();

    if (!parent.isValid())
        return "1";

    return juce::String (parent.indexOf (tree));
}

void ValueTreeDebuggerMain::Item::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        refreshSubItems();
}

void ValueTreeDebuggerMain::Item::paintItem (juce::Graphics& g, int width, int height)
{
    const juce::Font font (debuggerLineFontHeight);
    g.setFont (font);

    if (isSelected())
        g.fillAll (juce::Colours::white);

    const auto type = tree.getType().toString();
    g.setColour (juce::Colours::black);
    g.drawText (type, 0, 0, width, height, juce::Justification::left, false);

    if (tree.getNumProperties() == 0)
        return;

    juce::String text;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        text << " " << name.toString() << "=" << tree[name].toString();
    }

    const auto x = font.getStringWidth (type) + debuggerPropertiesGap;
    g.setColour (juce::Colour (0xff0000ff));
    g.drawText (text, x, 0, width - x, height, juce::Justification::left, true);
}

void ValueTreeDebuggerMain::Item::itemSelectionChanged (bool isNowSelected)
{
    if (!isNowSelected)
        return;

    // Binding the panel to the node's properties must not come back here as a change.
    tree.removeListener (this);
    editor.setSource (tree);
    tree.addListener (this);
}

void ValueTreeDebuggerMain::Item::refreshSubItems()
{
    // Names are read from the live tree, so a line whose node moved finds its openness again.
    juce::OwnedArray<juce::XmlElement> subItemStates;

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto state = getSubItem (i)->getOpennessState())
            subItemStates.add (state.release());

    clearSubItems();

    for (const auto& child : tree)
        addSubItem (new Item (editor, child)); // the tree view item takes ownership

    for (const auto* state : subItemStates)
    {
        const auto name = state->getStringAttribute ("id");

        for (int i = 0; i < getNumSubItems(); ++i)
        {
            if (auto* subItem = getSubItem (i); subItem->getUniqueName() == name)
            {
                subItem->restoreOpennessState (*state);
                break;
            }
        }
    }
}

void ValueTreeDebuggerMain::Item::childrenChanged()
{
    refreshSubItems();
    treeHasChanged();
}

void ValueTreeDebuggerMain::Item::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier&)
{
    if (node == tree)
        repaintItem();
}

void ValueTreeDebuggerMain::Item::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == tree)
        childrenChanged();
}

void ValueTreeDebuggerMain::Item::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == tree)
        childrenChanged();
}

void ValueTreeDebuggerMain::Item::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == tree)
        childrenChanged();
}

void ValueTreeDebuggerMain::Item::valueTreeParentChanged (juce::ValueTree& node)
{
    if (node == tree)
        treeHasChanged();
}

void ValueTreeDebuggerMain::Item::valueTreeRedirected (juce::ValueTree& node)
{
    if (node == tree)
        childrenChanged();
}

//==============================================================================
ValueTreeDebuggerMain::ValueTreeDebuggerMain()
{
    layout.setItemLayout (0, -0.1, -0.9, -0.6);
    layout.setItemLayout (1, 5, 5, 5);
    layout.setItemLayout (2, -0.1, -0.9, -0.4);

    addAndMakeVisible (treeView);
    addAndMakeVisible (resizerBar);
    addAndMakeVisible (properties);

    setSize (1000, 700);
}

ValueTreeDebuggerMain::~ValueTreeDebuggerMain()
{
    treeView.setRootItem (nullptr);
    rootItem.reset();
}

void ValueTreeDebuggerMain::setSource (const juce::ValueTree& tree)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!tree.isValid())
    {
        treeView.setRootItem (nullptr);
        rootItem.reset();
        properties.setSource ({});
        return;
    }

    if (rootItem != nullptr && rootItem->getNode() == tree)
        return;

    // The view lets go of the old root before it is deleted.
    auto newRoot = std::make_unique<Item> (properties, tree);
    treeView.setRootItem (newRoot.get());
    rootItem = std::move (newRoot);
    properties.setSource ({});
}

void ValueTreeDebuggerMain::resized()
{
    // The last item, the panel, also takes whatever height the others leave after rounding.
    juce::Component* components[] = {&treeView, &resizerBar, &properties};
    layout.layOutComponents (components, 3, 0, 0, getWidth(), getHeight(), true, true);
}

//==============================================================================
ValueTreeDebugger::ValueTreeDebugger (const juce::ValueTree& tree)
    : juce::DocumentWindow ("Value Tree Debugger", juce::Colour (0xffd3d3d3),
                            juce::DocumentWindow::allButtons, true)
{
    setLookAndFeel (&lookAndFeel);

    // The title bar is chosen before the content is sized in: switching to the native one
    // afterwards would hand the old border's pixels to the content.
    setUsingNativeTitleBar (true);
    main = std::make_unique<ValueTreeDebuggerMain>();
    setContentNonOwned (main.get(), true);
    setResizable (true, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    setSource (tree);
}

ValueTreeDebugger::~ValueTreeDebugger()
{
    clearContentComponent();
    main.reset();
    setLookAndFeel (nullptr);
}

void ValueTreeDebugger::setSource (const juce::ValueTree& tree)
{
    main->setSource (tree);
}

void ValueTreeDebugger::closeButtonPressed()
{
    setVisible (false);
}
