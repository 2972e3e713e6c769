#include "sv_component_debugger.h"

#include <cxxabi.h>

#include <cstdlib>

//==============================================================================
juce::String ComponentDebugger::getClassName (const juce::Component& component)
{
    const auto* mangled = typeid (component).name();
    int status = 0;
    auto* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);

    if (demangled == nullptr)
        return mangled;

    juce::String result (demangled);
    std::free (demangled);
    return result;
}

ComponentDebugger::ComponentDebugger (juce::Component& rootToInspect)
    : juce::DocumentWindow ("Component Debugger", juce::Colours::black, juce::DocumentWindow::allButtons, true),
      debugger (rootToInspect)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    debugger.setSize (400, 400);
    setContentNonOwned (&debugger, true);
}

ComponentDebugger::~ComponentDebugger()
{
    clearContentComponent();
}

void ComponentDebugger::closeButtonPressed()
{
    setVisible (false);
}

//==============================================================================
ComponentDebugger::Debugger::Highlighter::Highlighter()
{
    setInterceptsMouseClicks (false, false);
}

void ComponentDebugger::Debugger::Highlighter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (getLocalBounds(), 2);
}

//==============================================================================
ComponentDebugger::Debugger::Debugger (juce::Component& rootToInspect) : root (rootToInspect)
{
    for (auto* button : {&refreshButton, &copyButton, &hideButton})
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setLookAndFeel (&lookAndFeel);
    }

    addAndMakeVisible (tree);
    rootItem = std::make_unique<ComponentTreeViewItem> (root, *this);
    tree.setRootItem (rootItem.get());
    tree.setLookAndFeel (&lookAndFeel);

    boundsEditor = std::make_unique<ComponentBoundsEditor> (*this);
    addAndMakeVisible (*boundsEditor);
}

ComponentDebugger::Debugger::~Debugger()
{
    tree.setRootItem (nullptr);
    rootItem.reset();
    tree.setLookAndFeel (nullptr);

    for (auto* button : {&refreshButton, &copyButton, &hideButton})
        button->setLookAndFeel (nullptr);

    highlighter.reset();
}

juce::Rectangle<int> ComponentDebugger::Debugger::getBoundsInRoot (juce::Component* component) const
{
    if (component == nullptr)
        return {};

    return root.getLocalArea (component, component->getLocalBounds());
}

void ComponentDebugger::Debugger::highlight (juce::Component* component)
{
    // The frame lives in the inspected interface itself, so it stays in place over it.
    highlighter = std::make_unique<Highlighter>();
    highlighter->setBounds (getBoundsInRoot (component));
    root.addAndMakeVisible (*highlighter);
    highlighter->toFront (false);
}

void ComponentDebugger::Debugger::refresh()
{
    auto newRoot = std::make_unique<ComponentTreeViewItem> (root, *this);
    tree.setRootItem (newRoot.get());
    rootItem = std::move (newRoot);
}

void ComponentDebugger::Debugger::copyBounds()
{
    juce::SystemClipboard::copyTextToClipboard (boundsEditor->getBoundsText());
}

void ComponentDebugger::Debugger::hideHighlight()
{
    highlighter.reset();
}

void ComponentDebugger::Debugger::buttonClicked (juce::Button* button)
{
    if (button == &refreshButton)
        refresh();
    else if (button == &copyButton)
        copyBounds();
    else if (button == &hideButton)
        hideHighlight();
}

void ComponentDebugger::Debugger::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd3d3d3));
}

void ComponentDebugger::Debugger::resized()
{
    const auto w = getWidth(), h = getHeight();
    refreshButton.setBounds (0, 0, 100, 20);
    copyButton.setBounds (105, 0, 100, 20);
    hideButton.setBounds (210, 0, 100, 20);
    tree.setBounds (0, 20, w, h - 130);
    boundsEditor->setBounds (0, h - 110, w, 110);
}

//==============================================================================
ComponentDebugger::ComponentTreeViewItem::ComponentTreeViewItem (juce::Component& componentToShow,
                                                                 Debugger& owner)
    : name (componentToShow.getName()),
      typeName (ComponentDebugger::getClassName (componentToShow)),
      componentId (componentToShow.getComponentID()),
      visible (componentToShow.isVisible()),
      numChildren (componentToShow.getNumChildComponents()),
      debugger (owner),
      zeroSize (componentToShow.getWidth() == 0 || componentToShow.getHeight() == 0),
      component (&componentToShow)
{
    if (auto* parent = componentToShow.getParentComponent())
        outsideParent = componentToShow.getX() < 0 || componentToShow.getY() < 0 ||
                        componentToShow.getRight() > parent->getWidth() ||
                        componentToShow.getBottom() > parent->getHeight();

    // The whole tree at once: what is shown is the interface as it was at this moment.
    for (auto* child : componentToShow.getChildren())
        addSubItem (new ComponentTreeViewItem (*child, debugger));
}

ComponentDebugger::ComponentTreeViewItem::~ComponentTreeViewItem() = default;

juce::String ComponentDebugger::ComponentTreeViewItem::getLineText() const
{
    const auto bounds =
        component != nullptr ? component->getBounds().toString() : juce::String ("Component Deleted");

    return typeName + " name=[" + name + "] id=[" + componentId + "] bounds=[" + bounds + "]";
}

juce::Colour ComponentDebugger::ComponentTreeViewItem::getBackgroundColour() const
{
    if (zeroSize)
        return juce::Colours::red.withAlpha (0.5f);

    if (outsideParent)
        return juce::Colour (0xffffff00).withAlpha (0.5f);

    return juce::Colours::transparentBlack;
}

juce::Colour ComponentDebugger::ComponentTreeViewItem::getTextColour() const
{
    return visible ? juce::Colour (0xff000000) : juce::Colour (0xff808080);
}

bool ComponentDebugger::ComponentTreeViewItem::mightContainSubItems()
{
    return numChildren > 0;
}

void ComponentDebugger::ComponentTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    if (const auto background = getBackgroundColour(); !background.isTransparent())
        g.fillAll (background);

    g.setColour (getTextColour());
    g.drawText (getLineText(), 0, 0, width, height, juce::Justification::centredLeft, true);
}

void ComponentDebugger::ComponentTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (!isNowSelected || component == nullptr)
        return;

    debugger.highlight (component.get());
    debugger.getBoundsEditor().setComponent (component.get());
}

//==============================================================================
ComponentBoundsEditor::ComponentBoundsEditor (ComponentDebugger::Debugger& owner) : debugger (owner)
{
    juce::Array<juce::PropertyComponent*> rows;

    for (auto [field, value] : {std::pair<const char*, juce::Value*> {"x", &x}, {"y", &y}, {"w", &w}, {"h", &h}})
        rows.add (new juce::TextPropertyComponent (*value, field, 20, false));

    panel.addProperties (rows);
    addAndMakeVisible (panel);

    for (auto* value : {&x, &y, &h, &w})
        value->addListener (this);
}

ComponentBoundsEditor::~ComponentBoundsEditor()
{
    for (auto* value : {&x, &y, &h, &w})
        value->removeListener (this);
}

void ComponentBoundsEditor::setComponent (juce::Component* componentToEdit)
{
    component = componentToEdit;

    if (componentToEdit == nullptr)
        return;

    x = componentToEdit->getX();
    y = componentToEdit->getY();
    w = componentToEdit->getWidth();
    h = componentToEdit->getHeight();
}

juce::String ComponentBoundsEditor::getBoundsText() const
{
    juce::StringArray parts;

    for (auto* value : {&x, &y, &w, &h})
        parts.add (juce::String (value->toString().getIntValue()));

    return parts.joinIntoString (", ");
}

juce::Value& ComponentBoundsEditor::getValue (const juce::String& field)
{
    if (field == "y")
        return y;

    if (field == "w")
        return w;

    if (field == "h")
        return h;

    return x;
}

void ComponentBoundsEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

void ComponentBoundsEditor::valueChanged (juce::Value&)
{
    if (component == nullptr)
        return;

    component->setBounds (x.toString().getIntValue(), y.toString().getIntValue(), w.toString().getIntValue(),
                          h.toString().getIntValue());
    debugger.highlight (component.get());
}
