// Pictures of the double-pane layout's folder menu and of the dropped-folder question, as the
// user sees them, saved for a person to look at.

#include "tree_main_library_fixture.h"

#include <common/sv_message_pump.h>
#include <foundation/sv_notify.h>
#include <librarytree/sv_tree_drops.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_notify_windows.h>

#include <gtest/gtest.h>

namespace
{
// Returns void because the ASSERT macros leave a function with a plain return. A failure is
// recorded and ends this function only; the calling test carries on.
void saveTreePicture (const juce::Image& picture, const juce::String& name)
{
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory().wasOk());
    const auto file = outputFolder.getChildFile (name);
    // A juce::FileOutputStream appends to an existing file, so without this a second run would
    // write its PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}

/** How many pixels differ clearly from the picture's top-left pixel (the background). */
int countInk (const juce::Image& picture)
{
    // The sample comes from the middle column, two pixels below the top edge, so that spot must be
    // free of text and borders.
    const auto background = picture.getPixelAt (picture.getWidth() / 2, 2);
    int count = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto pixel = picture.getPixelAt (x, y);

            // Brightness runs from 0 to 1. On a background of 0.2 a pixel of 0.6 counts, one of
            // 0.4 does not, and a mere change of hue at equal brightness is ignored.
            if (std::abs (pixel.getBrightness() - background.getBrightness()) > 0.3f)
                ++count;
        }

    return count;
}

/** Keeps the drop question's request instead of showing it. */
struct KeptQuestion : SvNotify
{
    // The object is the global instance for as long as it lives, so it must exist before the drop.
    // The destructor sets null instead of restoring an earlier instance, so two must not overlap.
    KeptQuestion() { SvNotify::setInstance (this); }
    ~KeptQuestion() override { SvNotify::setInstance (nullptr); }

    // The other kinds of message are swallowed without a count or a callback, so a question asked
    // through one of them would leave numAsked at 0.
    void notify (int, int, const juce::String&, const juce::String&, int) override {}
    void askOkCancel (int, const juce::String&, const juce::String&, ResultCallback) override {}
    void askYesNo (int, const juce::String&, const juce::String&, ResultCallback) override {}
    void askTwoButtons (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                        ResultCallback) override
    {
    }

    SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                         const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3, int width,
                                         ResultCallback, int layout) override
    {
        // The callback is dropped, so the drop gets no answer and goes no further than asking. The
        // request is stored whole, so that a window can be built from it later.
        request = NotifyRequest (errorCode, kindInformation, title, message, button1, button2, button3, width,
                                 layout);
        request.normalise();
        ++numAsked;
        return nullptr;
    }

    NotifyRequest request;
    int numAsked = 0;
};

class TreeMenusScreenshot : public svtest::MainLibraryTreeFixture
{
};

TEST_F (TreeMenusScreenshot, FolderMenuOfAUserContentRootInTheDoublePaneLayout)
{
    addRootOnDisk ("My Samples");
    makeView();
    tree->setDoublePaneView (true);
    tree->addToDesktop (0);
    tree->setVisible (true);

    auto* row = itemNamed ("My Samples");
    ASSERT_NE (row, nullptr);
    row->setSelected (true, true);

    tree->buildFolderMenu (row->getItem())
        .showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (21).withTargetScreenArea (
            tree->getScreenBounds().withSize (1, 1)));

    // Becomes null by itself if the menu window is deleted, so the check after the wait cannot
    // meet a dangling pointer.
    juce::Component::SafePointer<juce::Component> menuWindow;
    svtest::pumpMessagesUntil (
        [&]
        {
            // An open menu is a desktop window of its own, so it is found as a showing component
            // other than the tree.
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = juce::Desktop::getInstance().getComponent (i);
                    c != tree.get() && c->isShowing())
                    menuWindow = c;

            return menuWindow != nullptr;
        });

    ASSERT_NE (menuWindow.getComponent(), nullptr);
    const auto picture = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
    // The picture is taken before this call, as the window goes away with it. Delivering the
    // messages lets the menu finish closing before the tree leaves the desktop.
    juce::PopupMenu::dismissAllActiveMenus();
    svtest::deliverPendingMessages();
    tree->removeFromDesktop();

    saveTreePicture (picture, "library_tree_folder_menu.png");

    // Seven entries of 21 pixels and a separator, with their texts drawn.
    EXPECT_GE (picture.getHeight(), 7 * 21);
    EXPECT_GT (countInk (picture), 500);
}

TEST_F (TreeMenusScreenshot, DroppedFolderQuestion)
{
    addRootOnDisk ("My Samples");
    makeView();
    KeptQuestion question;

    const auto a = disk / "Kit A", b = disk / "Kit B";
    ASSERT_TRUE (a.createDirectory().wasOk());
    ASSERT_TRUE (b.createDirectory().wasOk());
    tree->handleDrop (mainItem ("My Samples"), {{juce::Uuid::null(), a.getFullPathName(), true},
                                                {juce::Uuid::null(), b.getFullPathName(), true}});
    // Two folders dropped together must lead to one question, not one for each.
    ASSERT_EQ (question.numAsked, 1);

    auto window = SvNotifyWindows::createWindow (question.request);
    ASSERT_NE (window, nullptr);
    window->setSize (TreeDropTexts::droppedFolderWidth, window->getDesiredHeight());
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    saveTreePicture (picture, "library_tree_drop_question.png");

    // The number is written out instead of using droppedFolderWidth, so a change of that constant
    // shows up here.
    EXPECT_EQ (picture.getWidth(), 650);
    EXPECT_GT (countInk (picture), 500);
}
} // namespace
