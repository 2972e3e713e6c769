// The pointing box of the hints: where it goes beside its target, that it moves with the target,
// and that only its content closes it.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <help/sv_help_box.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
/** The content of a test box: a panel that can close its box. */
struct HelpBoxTestContent : public juce::Component
{
    // The size is set here, before the content is handed over, because the box takes its own size
    // from it: a content of 400 x 200 gives a box of 434 x 234.
    HelpBoxTestContent (int w, int h, bool* deletedFlag) : deleted (deletedFlag) { setSize (w, h); }
    ~HelpBoxTestContent() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    // Not owned. It points at the fixture's contentDeleted, so the fixture has to outlive the
    // content, which writes through it when it dies.
    bool* deleted;
};

// Puts a real window on the desktop with two buttons: the target the box points at, and one in the
// bottom left corner that counts the clicks reaching it. The second must stay clear of the box, or
// a missing click would prove nothing.
class HelpBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.setBounds (50, 50, 1000, 800);
        parent.addAndMakeVisible (target);
        // The middle of the bottom edge is at (500, 136), from which the tests derive their box
        // positions.
        target.setBounds (480, 100, 40, 36);
        parent.addAndMakeVisible (behind);
        behind.setBounds (0, 700, 200, 100);
        behind.onClick = [this] { ++clicksBehind; };
        // Gives the parent the peer that clickAt() sends its events through.
        parent.addToDesktop (0);
        parent.setVisible (true);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return target.isShowing(); }));
    }

    void TearDown() override
    {
        // Hidden, an open box leaves its modal state; taking the window off the desktop alone
        // does not tell it.
        parent.setVisible (false);
        parent.removeFromDesktop();

        // The box and its content are deleted a moment after the box leaves its modal state.
        if (launched)
        {
            // Must finish before the fixture goes, since the content's destructor still writes to
            // contentDeleted. When a test has already dismissed the box, the condition holds at
            // once.
            EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return contentDeleted; }));
        }
    }

    // The returned reference is good only while the box is open: the box is deleted on its own
    // soon after it leaves its modal state. The fraction of the target is left at its default,
    // which gives the middle.
    HelpBox& launch (int w = 400, int h = 200)
    {
        HelpBoxTarget where;
        where.component = &target;
        launched = true;
        return HelpBox::launchAsynchronously (std::make_unique<HelpBoxTestContent> (w, h, &contentDeleted), where,
                                              parent);
    }

    /** A press and release of the left button at a point of the parent, as the window system
        sends it.
    */
    void clickAt (juce::Point<int> point)
    {
        // Going through the peer puts the click through the same modal checks as a real one;
        // calling a button's mouse methods directly would bypass them. The point needs no
        // conversion, as the parent itself is the desktop window.
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = point.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent (Source::InputSourceType::mouse, position,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), Source::defaultPressure,
                                Source::defaultOrientation, time);
        // No button held any more means the release; the later time keeps the two events in order.
        peer->handleMouseEvent (Source::InputSourceType::mouse, position, juce::ModifierKeys(),
                                Source::defaultPressure, Source::defaultOrientation, time + 10);
    }

    // Declared before the buttons, so it is destroyed after them and each can still leave its
    // parent.
    juce::Component parent;
    juce::TextButton target{"TARGET"}, behind{"BEHIND"};
    int clicksBehind = 0;
    bool contentDeleted = false, launched = false;
};
} // namespace

//==============================================================================
TEST (HelpBoxPlacement, TheNearestSideWinsAndATieGoesToTheEarlierSide)
{
    // Content 400 x 200: the box is 434 x 234 (a border of 17 all round), hw 217, hh 117; the
    // centre sits 116 from the arrow's point on the sides below and above, 216 on the others,
    // and a side with no room at all adds 1000.
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const struct
    {
        const char* what;
        juce::Rectangle<int> target, available;
        int candidate;
        juce::Point<float> tip;
        juce::Point<int> topLeft;
        // In the order of the candidates: below, right, left, above. Each is the distance from the
        // arrow's point to the box's centre after the centre was pushed inside the area. For the
        // target near the bottom, the centre to its right moves up from 718 to 683, so the score
        // is the root of 216² + 35², 218.82. Below it, the centre moves from 852 to 683, 53 from
        // the point at 736, and with the 1000 that makes 1053.
        float scores[4];
    } cases[] = {
        {"room everywhere: below, which ties with above", {500, 400, 1, 36}, screen, 0, {500, 436}, {283, 435},
         {116, 216, 216, 116}},
        {"near the top: below", {500, 100, 1, 36}, screen, 0, {500, 136}, {283, 135}, {116, 216, 216, 1017}},
        {"near the bottom: above", {500, 700, 1, 36}, screen, 3, {500, 700}, {283, 467}, {1053, 218.82f, 218.82f, 116}},
        {"at the left edge: right", {5, 100, 1, 36}, screen, 1, {6, 118}, {5, 1}, {1241.66f, 216, 1212, 1212.68f}},
        {"in a small area's corner: above, pushed inside", {100, 300, 1, 36}, {0, 0, 700, 400}, 3, {100, 300}, {0, 67},
         {1128.44f, 218.82f, 1122.12f, 164.76f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placement = HelpBox::computePlacement (400, 200, c.target, c.available);
        EXPECT_EQ (placement.candidate, c.candidate);
        EXPECT_EQ (placement.targetPoint, c.tip);
        EXPECT_EQ (placement.bounds, juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, 434, 234));

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (placement.scores[(size_t)i], c.scores[i], 0.5f) << "side " << i;
    }
}

// The strip is one pixel wide, as high as the target, and given in the parent's coordinates. The
// holder in between adds its offset: the target starts at 100 + 20 = 120 and 50 + 30 = 80, so the
// fraction 0.25 gives x = 120 + 0.25 * 80 = 140. Nothing is visible here, so the result can't
// depend on showing.
TEST (HelpBoxPlacement, TheTargetStripSitsAtTheFractionOfTheTarget)
{
    juce::Component parent, holder, target;
    parent.setBounds (0, 0, 500, 500);
    parent.addChildComponent (holder);
    holder.setBounds (100, 50, 300, 300);
    holder.addChildComponent (target);
    target.setBounds (20, 30, 80, 40);

    const struct
    {
        float fraction;
        juce::Rectangle<int> area;
    } cases[] = {{0.5f, {160, 80, 1, 40}}, {0.0f, {120, 80, 1, 40}}, {1.0f, {200, 80, 1, 40}}, {0.25f, {140, 80, 1, 40}}};

    for (const auto& c : cases)
    {
        HelpBoxTarget where;
        where.fraction = c.fraction;
        where.component = &target;
        EXPECT_EQ (where.getAreaIn (&parent), c.area) << c.fraction;
    }

    // Without a component there is nothing to point at, and the area is empty.
    HelpBoxTarget gone;
    EXPECT_TRUE (gone.getAreaIn (&parent).isEmpty());
}

//==============================================================================
TEST_F (HelpBoxTest, ItPointsAtTheTargetAndFollowsItWhileItMoves)
{
    auto& box = launch();
    EXPECT_EQ (box.getParentComponent(), &parent);
    EXPECT_TRUE (box.isCurrentlyModal());
    EXPECT_EQ (box.getTargetPoint(), juce::Point<float> (500.0f, 136.0f)) << "the middle of the bottom edge";
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (283, 135, 434, 234));
    EXPECT_EQ (box.getContent().getPosition(), juce::Point<int> (17, 17));

    // No messages are pumped before the checks, so the box has to follow within the call that
    // moves the target. The new middle is 380 + 20 = 400, and the left edge 400 - 217 = 183.
    target.setTopLeftPosition (380, 200);
    EXPECT_EQ (box.getTargetPoint(), juce::Point<float> (400.0f, 236.0f));
    EXPECT_EQ (box.getBounds().getPosition(), juce::Point<int> (183, 235));

    // Moved to the bottom, it flips above the target.
    target.setTopLeftPosition (380, 740);
    // The point is now the target's top edge. The centre sits at 740 - 116 = 624 and the box ends
    // at 741; its transparent border may reach a little over the target.
    EXPECT_EQ (box.getTargetPoint(), juce::Point<float> (400.0f, 740.0f));
    EXPECT_LT (box.getBottom(), 740 + 17);

    // A hidden target leaves the box where it was.
    const auto before = box.getBounds();
    target.setVisible (false);
    EXPECT_EQ (box.getBounds(), before);
    EXPECT_TRUE (box.isVisible());
}

TEST_F (HelpBoxTest, AClickOutsideOrEscapeOnlyFlashesIt)
{
    auto& box = launch();
    const auto outlineBounds = box.getOutline().getBounds();

    const struct
    {
        const char* what;
        std::function<void()> attempt;
    } cases[] = {
        {"a click elsewhere in the window", [this] { clickAt (behind.getBounds().getCentre()); }},
        {"a click in the box's corner, outside the bubble", [this, &box] { clickAt (box.getPosition() + juce::Point<int> (2, 2)); }},
        {"Escape", [&box] { EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }},
    };

    // The corner belongs to the transparent border, so the click there goes to the window
    // underneath and is stopped by the modal state alone.
    EXPECT_FALSE (box.hitTest (2, 2));
    EXPECT_TRUE (box.hitTest ((int)outlineBounds.getCentreX(), (int)outlineBounds.getCentreY())) << "the bubble, in the box's own coordinates";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.attempt();
        EXPECT_EQ (box.getFlashCount(), 6);
        // Waiting for zero lets the next case show that its own attempt started the flashing.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&box] { return box.getFlashCount() == 0; }));
        // A closing that had been posted would be carried out here, before the checks that the box
        // is still open.
        svtest::deliverPendingMessages();
        EXPECT_TRUE (box.isVisible());
        EXPECT_TRUE (box.isCurrentlyModal());
        EXPECT_FALSE (contentDeleted);
    }

    EXPECT_EQ (clicksBehind, 0) << "the box keeps the click from the window behind";
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('a'))) << "other keys are not taken";
}

TEST_F (HelpBoxTest, TheFlashingOutlineAlternatesColours)
{
    auto& box = launch();
    // Renders the box into an image and reads the left edge of the outline at half height. The
    // arrow is on the top edge here, as the box is below its target, so that spot is plain
    // outline.
    const auto edgePixel = [&box]
    {
        const auto image = box.createComponentSnapshot (box.getLocalBounds(), false, 1.0f);
        const auto outline = box.getOutline().getBounds().toNearestInt();
        return image.getPixelAt (outline.getX(), outline.getCentreY());
    };

    const auto still = edgePixel();
    // Alpha is left out of the comparison because the edge may cover its pixel only partly.
    EXPECT_TRUE (still.withAlpha (1.0f) == SvColours::dialogBorder.withAlpha (1.0f)) << still.toDisplayString (true);

    box.inputAttemptWhenModal(); // 6: even, the contrasting colour
    // Read without pumping messages, so the count can't have moved on from 6.
    EXPECT_FALSE (edgePixel().withAlpha (1.0f) == still.withAlpha (1.0f));
}

TEST_F (HelpBoxTest, DismissClosesItSoonAfterAndDeletesTheContent)
{
    auto& box = launch();
    box.dismiss();
    EXPECT_FALSE (contentDeleted) << "not from inside the call";

    // From here on the box reference is dangling, and only the parent and the modal manager are
    // asked.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return contentDeleted; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (parent.getNumChildComponents(), 2) << "only the target and the button behind";

    clickAt (behind.getBounds().getCentre());
    EXPECT_EQ (clicksBehind, 1) << "the window takes clicks again";
}
