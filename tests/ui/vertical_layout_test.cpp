/*
 * Checks how a VerticalLayout sizes its items, makes its owner lay out again and lets go of
 * deleted items. The tests drive it through an Owner that counts its resized() calls and a
 * TextBlock whose height depends on its width. A request starts at an item's heightChanged() or at
 * triggerResize() and ends in the owner's resized(). The test keeps ownership of the items, so
 * either side may be destroyed first, and both orders are covered.
 */
#include <ui/sv_vertical_layout.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace
{
using R = juce::Rectangle<int>;

/** An owner that counts its layouts and can run a step inside them. */
class Owner : public juce::Component
{
public:
    void resized() override
    {
        ++layouts;

        // Runs after the count has gone up, so a layout that throws is still counted.
        if (duringLayout)
            duringLayout();
    }

    int layouts = 0;
    std::function<void()> duringLayout;
    // Declared last, so it is destroyed first, while the component it refers to still exists.
    VerticalLayout layout{*this};
};

/** A text block: as many 20-pixel lines as it takes at 10 characters per 100 pixels. */
class TextBlock : public juce::Component, public VerticalLayout::VariableHeightItem
{
public:
    explicit TextBlock (int numChars) : chars (numChars) {}

    int getHeightForWidth (int width) override
    {
        // At least one character per line, or a width below 10 would divide by zero. Width 5 gives
        // 45 lines for 45 characters, 900 pixels.
        const int perLine = juce::jmax (1, width / 10);
        // Rounds up to whole lines: at width 300, (45 + 29) / 30 is 2 lines, 40 pixels.
        return 20 * ((chars + perLine - 1) / perLine);
    }

    int chars;
};

/** Counts the deletions it hears of. */
class CountingLayout : public VerticalLayout
{
public:
    using VerticalLayout::VerticalLayout;

    void componentBeingDeleted (juce::Component& c) override
    {
        ++deletionsHeard;
        // Must be passed on, or the deleted item would stay in the list.
        VerticalLayout::componentBeingDeleted (c);
    }

    int deletionsHeard = 0;
};
} // namespace

//==============================================================================
TEST (VerticalLayout, SetWidthGivesEveryItemTheWidthAndVariableItemsTheirHeight)
{
    Owner owner;
    juce::Component header;
    TextBlock description (45);
    header.setBounds (5, 0, 150, 40);
    // The height of 10 fits none of the widths below, so it has to be replaced, while the header
    // keeps its 40.
    description.setBounds (5, 40, 150, 10);

    owner.layout.addItem (&header);
    owner.layout.addItem (&description);
    owner.layout.addItem (nullptr);
    ASSERT_EQ (owner.layout.getItems().size(), 2) << "null is ignored";
    EXPECT_EQ (description.layout, &owner.layout);

    const struct
    {
        int width, descriptionHeight;
    } cases[] = {{100, 100}, {300, 40}, {450, 20}, {5, 900}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        owner.layout.setWidth (c.width);
        EXPECT_EQ (header.getBounds(), R (5, 0, c.width, 40));
        EXPECT_EQ (description.getBounds(), R (5, 40, c.width, c.descriptionHeight));
    }
}

TEST (VerticalLayout, AHeightChangeRelaysTheOwnerOutButNeverFromInsideItsLayout)
{
    Owner owner;
    TextBlock block (30);
    owner.layout.addItem (&block);

    block.heightChanged();
    EXPECT_EQ (owner.layouts, 1);

    // The owner's layout resizes the block, which announces its new height: no second layout.
    owner.duringLayout = [&] { block.heightChanged(); };
    // The outer call lays out once and the one made inside resized() adds nothing, so the count
    // goes from 1 to 2. Without that rule the two would call each other without end.
    block.heightChanged();
    EXPECT_EQ (owner.layouts, 2);
    owner.layout.triggerResize();
    EXPECT_EQ (owner.layouts, 3);

    // An item in no layout has nobody to tell.
    TextBlock loose (10);
    loose.heightChanged();
    EXPECT_EQ (owner.layouts, 3);
}

TEST (VerticalLayout, ALayoutThatThrowsDoesNotBlockTheNextOne)
{
    Owner owner;
    owner.duringLayout = [] { throw std::runtime_error ("layout failed"); };
    EXPECT_THROW (owner.layout.triggerResize(), std::runtime_error);

    owner.duringLayout = nullptr;
    // If the exception had left the layout marked as running, this call would be ignored and the
    // count would stay at 1.
    owner.layout.triggerResize();
    EXPECT_EQ (owner.layouts, 2);
}

TEST (VerticalLayout, DeletedItemsLeaveTheListByThemselves)
{
    Owner owner;
    auto first = std::make_unique<juce::Component>();
    juce::Component second;
    auto third = std::make_unique<TextBlock> (10);
    owner.layout.addItem (first.get());
    owner.layout.addItem (&second);
    owner.layout.addItem (third.get());

    first.reset();
    third.reset();
    ASSERT_EQ (owner.layout.getItems().size(), 1);
    EXPECT_EQ (owner.layout.getItems()[0], &second);

    // Touches every entry, so a pointer left behind by a deleted item would be used here.
    owner.layout.setWidth (120);
    EXPECT_EQ (second.getWidth(), 120);
}

TEST (VerticalLayout, AnItemAddedTwiceStandsTwiceButIsHeardOnce)
{
    juce::Component owner;
    CountingLayout layout (owner);
    auto twice = std::make_unique<juce::Component>();
    juce::Component between;

    layout.addItem (twice.get());
    layout.addItem (&between);
    layout.addItem (twice.get());
    ASSERT_EQ (layout.getItems().size(), 3);
    EXPECT_EQ (layout.getItems()[2], twice.get());

    // The single notification has to clear both places. Removing just the first match would leave
    // a dangling pointer behind "between".
    twice.reset();
    EXPECT_EQ (layout.deletionsHeard, 1);
    ASSERT_EQ (layout.getItems().size(), 1) << "both places go";
    EXPECT_EQ (layout.getItems()[0], &between);
}

TEST (VerticalLayout, ItemsOutlivingTheLayoutForgetIt)
{
    // Both items are declared outside the inner block, so the layout goes first.
    TextBlock block (10);
    juce::Component plain;
    {
        Owner owner;
        owner.layout.addItem (&block);
        owner.layout.addItem (&plain);
        ASSERT_EQ (block.layout, &owner.layout);
    }
    EXPECT_EQ (block.layout, nullptr);
    block.heightChanged();  // would reach a deleted layout otherwise
    plain.setSize (10, 10); // and no listener is left behind
}
