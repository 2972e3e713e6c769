#include <ui/sv_layout_holder.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A browser as far as the overlay slot goes: it lays the overlay over itself. */
class Browser : public juce::Component
{
public:
    Browser() { setSize (1200, 800); }

    void resized() override
    {
        ++layouts;

        if (auto* overlay = holder.getOverlay())
            overlay->setBounds (getLocalBounds());
    }

    int layouts = 0;
    LayoutHolder holder{*this, [this] { resized(); }};
};
} // namespace

TEST (LayoutHolder, ShowsOneOverlayOverTheBrowserAndForgetsItWhenHidden)
{
    Browser browser;
    juce::Component first ("sort notice"), second ("rename dialog");

    const int layoutsBefore = browser.layouts;
    browser.holder.showOverlay (&first);
    EXPECT_EQ (browser.holder.getOverlay(), &first);
    EXPECT_EQ (browser.holder.getOverlayName(), "sort notice");
    EXPECT_EQ (first.getParentComponent(), &browser);
    EXPECT_TRUE (first.isVisible());
    EXPECT_EQ (browser.layouts, layoutsBefore + 1);
    EXPECT_EQ (first.getBounds(), browser.getLocalBounds()) << "laid out at once";

    // A second overlay takes the slot and the first one is hidden.
    browser.holder.showOverlay (&second);
    EXPECT_EQ (browser.holder.getOverlay(), &second);
    EXPECT_EQ (browser.holder.getOverlayName(), "rename dialog");
    EXPECT_FALSE (first.isVisible());
    EXPECT_EQ (browser.getIndexOfChildComponent (&second), browser.getNumChildComponents() - 1);

    // Showing the first again puts it back on top.
    browser.holder.showOverlay (&first);
    EXPECT_TRUE (first.isVisible());
    EXPECT_EQ (browser.getIndexOfChildComponent (&first), browser.getNumChildComponents() - 1);

    browser.holder.removeOverlay();
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);
    EXPECT_FALSE (first.isVisible());
    EXPECT_EQ (first.getParentComponent(), &browser) << "the owner deletes it, not the holder";

    // Nothing to hide, nothing to show: no effect.
    const int layouts = browser.layouts;
    browser.holder.removeOverlay();
    browser.holder.showOverlay (nullptr);
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);
    EXPECT_EQ (browser.layouts, layouts);
}

TEST (LayoutHolder, AnOverlayDeletedByItsOwnerLeavesTheSlotEmpty)
{
    Browser browser;
    auto overlay = std::make_unique<juce::Component> ("notice");
    browser.holder.showOverlay (overlay.get());

    overlay.reset();
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);
    EXPECT_EQ (browser.getNumChildComponents(), 0);

    browser.holder.removeOverlay(); // must not touch the deleted component
    browser.setSize (800, 600);   // nor must laying out
    EXPECT_EQ (browser.holder.getOverlay(), nullptr);
}
