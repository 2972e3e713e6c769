#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Keeps the list of child components that an owner stacks vertically: gives them all one width,
    asks the items whose height follows from their width for that height, and runs the owner's
    resized() again when an item says its height changed. The owner still places the items in its
    own resized().

    A member of its owner, constructed with it. It owns nothing; items that are deleted drop out
    of the list by themselves. Message thread only.
*/
class VerticalLayout : public juce::ComponentListener
{
public:
    //==============================================================================
    /** The interface of an item whose height depends on its width. Derive the item component
        from it as well as from juce::Component.
    */
    class VariableHeightItem
    {
    public:
        virtual ~VariableHeightItem() = default;

        /** The height the item needs at this width. */
        virtual int getHeightForWidth (int width) = 0;

        /** Tells the layout that the item's height changed: the owner is laid out again, unless
            that is already happening. Does nothing before the item is added to a layout.
        */
        void heightChanged();

        /** The layout the item was last added to; null before, and after that layout is gone. */
        VerticalLayout* layout = nullptr;
    };

    //==============================================================================
    /** The owner is the component whose resized() lays the items out; it must outlive the layout,
        which it does when the layout is one of its members.
    */
    explicit VerticalLayout (juce::Component& owner);
    ~VerticalLayout() override;

    //==============================================================================
    /** Appends an item. A null component is ignored. An item added twice stands twice in the list
        (the owner decides what that means) but is listened to once.
    */
    void addItem (juce::Component* component);

    /** The items in the order they were added. */
    const juce::Array<juce::Component*>& getItems() const noexcept { return items; }

    /** Gives every item the width, keeping its position: a VariableHeightItem gets the height it
        asks for at that width, any other item keeps its height.
    */
    void setWidth (int width);

    /** Calls the owner's resized(), unless that call is already under way (an item announcing a
        height change from inside it): the owner is then already laying the items out.
    */
    void triggerResize();

    //==============================================================================
    /** Removes every occurrence of a deleted item. */
    void componentBeingDeleted (juce::Component& component) override;

private:
    //==============================================================================
    bool updating = false;
    juce::Component* owner;
    juce::Array<juce::Component*> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalLayout)
};
