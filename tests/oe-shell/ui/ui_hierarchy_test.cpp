/*
 * Checks how controls are built, placed and deleted for a tree of UI models, using a plain JUCE
 * component as the editor and no script. Each test appends models below window, has UiHierarchy or
 * the wrapper's notifications act on them, and compares ids, parent components and the number of
 * living controls. Models and wrapper are tied together by one isolate, which serves as their key.
 * Notices asked for with appendChild arrive as posted messages, so a test must deliver those
 * before it looks. The tree is taken down from the controls to the wrapper, because controls refer
 * to their models.
 */
#include "ui_test_models.h"

#include <ui/js_ui_wrapper.h>
#include <ui/ui_hierarchy.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

using namespace oeuitest;

namespace
{
/** A window as the plug-in editor gives it: a plain component that the window model has as its
    control, with the models below it. */
class UiHierarchyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setVisible (true);
        makeTree();
    }

    void TearDown() override
    {
        // Tasks that a test left in the queue run here while the models and the wrapper still
        // exist; after dropTree they would meet a tree that is gone.
        svtest::deliverPendingMessages();
        dropTree();
        EXPECT_EQ (TestControl::numAlive, 0);
    }

    void makeTree()
    {
        // The wrapper comes first, then the window with the editor as its control, and last the
        // registration that ties the two together. The table tests call this again after dropTree,
        // so each row starts with fresh models and counters.
        wrapper = &JSUiWrapper::createFor (isolate);
        window = &models.make (isolate, "windowproxy", "window");
        window->setControl (&editor);
        JSUiWrapper::registerModel (isolate, *window);
    }

    void dropTree()
    {
        // Controls go while their models still live. The editor belongs to the fixture, so the
        // window merely lets go of it. Once the pool is cleared, window and wrapper keep stale
        // addresses and must not be used until makeTree sets them again.
        deleteControlsBelow (editor);
        window->setControl (nullptr);
        models.clear();
        JSUiWrapper::tearDown (isolate);
    }

    static void deleteControlsBelow (juce::Component& component)
    {
        // Counts down because each deletion shortens the child list: with three children the
        // indexes 2, 1 and 0 stay valid, while counting up would skip some. Children that are no
        // model's listener are left alone.
        for (int index = component.getNumChildComponents(); --index >= 0;)
            if (dynamic_cast<UiModelBase::Listener*> (component.getChildComponent (index)) != nullptr)
                UiHierarchy::deleteControl (component.getChildComponent (index));
    }

    // Appends without notice, so no control appears until the test asks for one itself.
    TestModel& child (UiModelBase& parent, const std::string& id, bool scrolls = false)
    {
        auto& made = models.make (isolate, "test", id, scrolls);
        parent.appendChild (&made, false);
        return made;
    }

    v8::Isolate* const isolate = fakeIsolate (0);
    JSUiWrapper* wrapper = nullptr;
    juce::Component editor;
    ModelPool models;
    // Points into models, which owns it.
    TestModel* window = nullptr;
};

std::vector<std::string> idsOfControlsIn (juce::Component& component)
{
    std::vector<std::string> ids;

    // Follows JUCE's child order, from back to front, and looks at direct children alone. Children
    // of another type, such as a control's own part, are left out.
    for (auto* childComponent : component.getChildren())
        if (auto* control = dynamic_cast<TestControl*> (childComponent))
            ids.push_back (control->model.getId());

    return ids;
}
} // namespace

TEST_F (UiHierarchyTest, AttachControlBuildsOnlyBelowAVisibleParent)
{
    struct Case
    {
        const char* name;
        // The rows below the first each change one of these conditions. parentVisible concerns the
        // parent model, not the component that receives the control.
        bool modelVisible, hasParent, parentVisible, hadControl;
        bool expectedResult;
        // Kept apart from the result because a model that already has a control gives true with
        // nothing built.
        int expectedBuilt;
    };

    const Case cases[] = {
        {"visible below a visible parent", true, true, true, false, true, 1},
        {"invisible model", false, true, true, false, false, 0},
        {"detached model", true, false, true, false, false, 0},
        {"invisible parent", true, true, false, false, false, 0},
        {"already has a control", true, true, true, true, true, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& parent = child (*window, "parent");
        // The detached model comes straight from the pool and has no parent, although a parent
        // model exists beside it.
        auto& model = c.hasParent ? child (parent, "model") : models.make (isolate, "test", "model");
        juce::Component existingControl;

        parent.setVisible (c.parentVisible);
        model.setVisible (c.modelVisible);

        if (c.hadControl)
            model.setControl (&existingControl);

        // The parent model has no control of its own here: the new control goes into the component
        // passed in, and the parent is asked for its visibility.
        EXPECT_EQ (UiHierarchy::attachControl (editor, model, 0), c.expectedResult);
        EXPECT_EQ (model.numControlsBuilt, c.expectedBuilt);

        if (c.expectedBuilt > 0)
        {
            EXPECT_EQ (model.getControl()->getParentComponent(), &editor);
        }

        if (c.hadControl)
        {
            EXPECT_EQ (model.getControl(), &existingControl);
            // existingControl ends with this round of the loop, so the model must let go of it
            // first.
            model.setControl (nullptr);
        }

        dropTree();
        makeTree();
    }
}

TEST_F (UiHierarchyTest, AttachControlPutsTheControlAtItsZOrderIndexOrLast)
{
    struct Case
    {
        int index;
        std::vector<std::string> expectedOrder;
    };

    // With a and b in place, index 1 gives a, new, b. An index past the end, such as 99, and -1
    // both mean last.
    const Case cases[] = {
        {0, {"new", "a", "b"}},  {1, {"a", "new", "b"}},  {2, {"a", "b", "new"}},
        {99, {"a", "b", "new"}}, {-1, {"a", "b", "new"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto& a = child (*window, "a");
        auto& b = child (*window, "b");
        // The model is last among its siblings in every row, so a control at the front for index 0
        // shows that the index decides and not the model's place.
        auto& added = child (*window, "new");
        ASSERT_TRUE (UiHierarchy::attachControl (editor, a, 0));
        ASSERT_TRUE (UiHierarchy::attachControl (editor, b, 1));

        ASSERT_TRUE (UiHierarchy::attachControl (editor, added, c.index));
        EXPECT_EQ (idsOfControlsIn (editor), c.expectedOrder);

        dropTree();
        makeTree();
    }
}

TEST_F (UiHierarchyTest, ControlsBelowAScrollViewGoIntoItsContent)
{
    auto& scroller = child (*window, "scroller", true);
    auto& inner = child (scroller, "inner");

    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));

    auto* scrollControl = dynamic_cast<TestScrollControl*> (scroller.getControl());
    ASSERT_NE (scrollControl, nullptr);
    // The scroll control itself is the parent of its content, and the content is the parent of
    // inner's control. That is why the search through the scroll control's direct children finds
    // no id.
    EXPECT_EQ (inner.getControl()->getParentComponent(), &scrollControl->content);
    EXPECT_EQ (idsOfControlsIn (scrollControl->content), std::vector<std::string> ({"inner"}));
    EXPECT_TRUE (idsOfControlsIn (*scrollControl).empty());

    // Deleting the scroll view's control deletes the controls in its content too.
    UiHierarchy::deleteControl (scrollControl);
    EXPECT_EQ (scroller.getControl(), nullptr);
    EXPECT_EQ (inner.getControl(), nullptr);
    EXPECT_EQ (TestControl::numAlive, 0);
}

TEST_F (UiHierarchyTest, ApplyToChildrenBuildsTheControlsOfVisibleModelsOnly)
{
    auto& first = child (*window, "first");
    auto& hidden = child (*window, "hidden");
    auto& last = child (*window, "last");
    auto& belowFirst = child (first, "belowFirst");
    auto& belowHidden = child (hidden, "belowHidden");
    auto& hiddenBelowLast = child (last, "hiddenBelowLast");
    // Three positions are covered: a hidden model, a visible one below it, and a hidden one below
    // a visible parent.
    hidden.setVisible (false);
    hiddenBelowLast.setVisible (false);

    // Skipping invisible children is no failure, so the result is still true.
    EXPECT_TRUE (UiHierarchy::applyToChildren (*window, editor));

    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"first", "last"}));
    EXPECT_EQ (belowFirst.getControl()->getParentComponent(), first.getControl());
    EXPECT_EQ (hidden.getControl(), nullptr);
    // belowHidden is visible itself, but the pass does not go below a model that got no control.
    EXPECT_EQ (belowHidden.getControl(), nullptr);
    EXPECT_EQ (hiddenBelowLast.getControl(), nullptr);

    // A second pass finds every control in place and builds none.
    EXPECT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    // One build for each of the three models makes 3; rebuilding on the second pass would make 6.
    EXPECT_EQ (first.numControlsBuilt + last.numControlsBuilt + belowFirst.numControlsBuilt, 3);
}

TEST_F (UiHierarchyTest, ApplyToChildrenFailsBelowAnInvisibleModel)
{
    auto& hidden = child (*window, "hidden");
    auto& below = child (hidden, "below");
    juce::Component someControl;
    hidden.setVisible (false);

    // The model whose children are asked for is itself invisible, so a usable component does not
    // help.
    EXPECT_FALSE (UiHierarchy::applyToChildren (hidden, someControl));
    EXPECT_EQ (below.getControl(), nullptr);
}

TEST_F (UiHierarchyTest, ApplyToChildrenGoesOverTheChildrenAsTheyWereWhenItStarted)
{
    auto& first = child (*window, "first");
    child (*window, "second");
    TestModel* appendedMeanwhile = nullptr;

    // Building a control changes the list it is built from: the new child waits for its own
    // notification, and the models that were there are all attached.
    first.onCreateControl = [&]
    {
        // The check keeps this to one extra child, however often the control is built.
        if (appendedMeanwhile == nullptr)
            appendedMeanwhile = &child (*window, "appendedMeanwhile");
    };

    EXPECT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"first", "second"}));
    ASSERT_NE (appendedMeanwhile, nullptr);
    EXPECT_EQ (appendedMeanwhile->getControl(), nullptr);
}

TEST_F (UiHierarchyTest, DeletingAControlDeletesTheControlsBelowItButNotItsOwnParts)
{
    auto& outer = child (*window, "outer");
    auto& middle = child (outer, "middle");
    child (middle, "inner");
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    // outer, middle and inner count 3; the controls' own parts are child components that this
    // count leaves out.
    ASSERT_EQ (TestControl::numAlive, 3);

    auto* outerControl = dynamic_cast<TestControl*> (outer.getControl());
    ASSERT_NE (outerControl, nullptr);
    ASSERT_EQ (outerControl->getNumChildComponents(), 2); // its own part and middle's control

    // outerControl dangles from here on, so the checks below go through the count, the editor and
    // the models.
    UiHierarchy::deleteControl (outerControl);

    EXPECT_EQ (TestControl::numAlive, 0);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    EXPECT_EQ (middle.getControl(), nullptr);
}

//==============================================================================
TEST_F (UiHierarchyTest, ChildAddedBuildsTheChildsControlsLast)
{
    child (*window, "existing");
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    auto& added = child (*window, "added");
    auto& below = child (added, "below");

    // Without a parent control there is nowhere to put the child's control, so the call leaves the
    // model as it is.
    wrapper->childAdded (nullptr, &added);
    EXPECT_EQ (added.getControl(), nullptr);

    wrapper->childAdded (&editor, &added);
    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"existing", "added"}));
    EXPECT_EQ (below.getControl()->getParentComponent(), added.getControl());
}

TEST_F (UiHierarchyTest, AppendingWithNoticeBuildsTheControlOnTheMessageThread)
{
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    auto& shown = models.make (isolate, "test", "shown");
    auto& hidden = models.make (isolate, "test", "hidden");
    // Appended without notice, it stays without a control although it is visible, which shows that
    // the posted notice is what builds one.
    auto& quiet = models.make (isolate, "test", "quiet");
    hidden.setVisible (false);

    window->appendChild (&shown, true);
    window->appendChild (&hidden, true);
    window->appendChild (&quiet, false);
    EXPECT_EQ (shown.getControl(), nullptr); // not before the posted task runs

    svtest::deliverPendingMessages();
    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"shown"}));
}

TEST_F (UiHierarchyTest, ANoticeAfterTheTearDownBuildsNothing)
{
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    auto& late = models.make (isolate, "test", "late");
    window->appendChild (&late, true);

    // The notice is still queued at this point and must find no wrapper to act through. The
    // fixture's TearDown calls this a second time, so tearing down an isolate twice has to work.
    JSUiWrapper::tearDown (isolate);
    svtest::deliverPendingMessages();

    EXPECT_EQ (late.getControl(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (UiHierarchyTest, HidingAndShowingAModelDeletesAndRebuildsItsControlInPlace)
{
    child (*window, "a");
    auto& toggled = child (*window, "toggled");
    child (*window, "c");
    child (toggled, "below");
    auto& hiddenSibling = child (*window, "hiddenSibling");
    hiddenSibling.setVisible (false);
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));
    // a, toggled, c and below make 4; hiddenSibling has no control.
    ASSERT_EQ (TestControl::numAlive, 4);

    // Setting the flag on the model does not touch the control here; the call to the wrapper does,
    // and takes below's control along, leaving 2.
    toggled.setVisible (false);
    wrapper->childVisibilityChanged (&toggled);
    EXPECT_EQ (toggled.getControl(), nullptr);
    EXPECT_EQ (TestControl::numAlive, 2);
    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"a", "c"}));

    // Back at its place among the visible siblings, with the controls below it.
    toggled.setVisible (true);
    wrapper->childVisibilityChanged (&toggled);
    EXPECT_EQ (idsOfControlsIn (editor), std::vector<std::string> ({"a", "toggled", "c"}));
    EXPECT_EQ (TestControl::numAlive, 4);

    // A model whose parent has no control waits for it.
    toggled.setVisible (false);
    wrapper->childVisibilityChanged (&toggled);
    // toggled lost its control above and is made visible again without a notice, so orphan has a
    // visible parent that has no control to hold it.
    auto& orphan = child (toggled, "orphan");
    toggled.setVisible (true);
    wrapper->childVisibilityChanged (&orphan);
    EXPECT_EQ (orphan.getControl(), nullptr);
}

TEST_F (UiHierarchyTest, ChildRemovedDeletesTheControlOnlyWithBothGiven)
{
    auto& removed = child (*window, "removed");
    child (removed, "below");
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));

    // Each call lacks one of the two arguments, and both controls must survive.
    wrapper->childRemoved (nullptr, removed.getControl());
    wrapper->childRemoved (window, nullptr);
    EXPECT_EQ (TestControl::numAlive, 2);

    wrapper->childRemoved (window, removed.getControl());
    EXPECT_EQ (TestControl::numAlive, 0);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
