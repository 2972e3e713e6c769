// What the running browser reaches of its audition player: the File menu's recent sessions come
// from the player's loop editor session, and the main content's command chain runs on through
// the player to the loop editor, so the editing tools and "Zoom all" are enabled and performed.

#include "sample_browser_fixture.h"

#include <common/sv_test_support.h>
#include <editor/editor_session.h>
#include <editor_views/sv_loop_editor_component.h>
#include <shell/sv_menu_bar_model.h>
#include <sidebars/properties/sv_properties_viewport.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <sidebars/sv_sidebar_header.h>

#include <gtest/gtest.h>

namespace samplebrowsertest
{
namespace
{
// Looks through the top level of the menu only, for an item that has a submenu and exactly this
// text. The pointer it returns belongs to the menu passed in, so that menu must outlive its use;
// null means no such submenu.
const juce::PopupMenu* findAuditionReachSubMenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return it.getItem().subMenu.get();

    return nullptr;
}
} // namespace

TEST_F (SampleBrowserTest, TheFileMenusRecentSessionsAreThePlayersAndOpenThere)
{
    auto* session = browser->getAuditionPlayer().getEditorSession();
    ASSERT_NE (session, nullptr);
    ASSERT_NE (browser->getMenuBar(), nullptr);

    // Only the unique name is wanted here: a folder is created at that path. It ends up holding
    // session files, so the test deletes the whole tree itself at the end.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto kept = folder.getChildFile ("Night.take.svsession");
    const auto gone = folder.getChildFile ("Gone.svsession");
    ASSERT_TRUE (session->saveDocument (kept).wasOk());
    ASSERT_TRUE (session->saveDocument (gone).wasOk());
    session->addRecentSession (gone);
    session->addRecentSession (kept);
    // Deleted only after both sessions were added, so the list still holds an entry without a file
    // when the menu is built.
    ASSERT_TRUE (gone.deleteFile());

    // The missing session is pruned; the kept one is named up to its first full stop.
    const auto fileMenu = browser->getMenuBar()->getMenuForIndex (0, {});
    const auto* recent = findAuditionReachSubMenu (fileMenu, "Load Recent Session");
    ASSERT_NE (recent, nullptr);

    juce::StringArray texts;
    std::function<void()> openFirst;

    for (juce::PopupMenu::MenuItemIterator it (*recent); it.next();)
    {
        texts.add (it.getItem().text);

        // Keeps the action of the first entry alone, while every entry's text is collected, so a
        // surplus entry would show up in the comparison below.
        if (openFirst == nullptr)
            openFirst = it.getItem().action;
    }

    EXPECT_EQ (texts, juce::StringArray ("Night"));
    // The session's own list has shrunk from two entries to one, so the pruning is not merely a
    // matter of what the menu displays.
    EXPECT_EQ (session->getRecentSessions().getNumFiles(), 1);

    // Choosing the entry opens that file as the player's session.
    ASSERT_NE (openFirst, nullptr);
    openFirst();
    EXPECT_EQ (session->getFile(), kept);
    folder.deleteRecursively();
}

TEST_F (SampleBrowserTest, TheMainContentsCommandChainReachesTheLoopEditorsTools)
{
    auto& manager = content->getCommandManager();
    auto& editor = browser->getAuditionPlayer().getLoopEditor();
    // The search starts at the main content, not at the editor, so finding the editor below shows
    // that each link of the chain passes the command on.
    ASSERT_EQ (manager.getFirstCommandTarget (0), content.get());

    for (const auto command : {(int)LoopEditorComponent::splitToolCommand, (int)LoopEditorComponent::pencilToolCommand,
                               (int)LoopEditorComponent::zoomAllCommand})
    {
        SCOPED_TRACE (command);
        juce::ApplicationCommandInfo info (command);
        // The manager fills info from the target it finds, so the flags and the name checked below
        // are the editor's current ones.
        auto* target = manager.getTargetForCommand (command, info);
        ASSERT_EQ (target, &editor);
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
        EXPECT_TRUE (info.shortName.isNotEmpty());
    }

    // Invoked through the manager, as a tool button does, the command picks the tool.
    ASSERT_NE (editor.getCurrentTool(), LoopEditorComponent::splitToolCommand);
    // False asks for a synchronous call, which is why the tool can be checked on the next line
    // without running the message loop.
    EXPECT_TRUE (manager.invokeDirectly (LoopEditorComponent::splitToolCommand, false));
    EXPECT_EQ (editor.getCurrentTool(), LoopEditorComponent::splitToolCommand);
}

TEST_F (SampleBrowserTest, ATempoEditOfThePropertiesSidebarReloadsThePlayersSessionAndSavesOnlyASavedOne)
{
    using Properties = SidebarWithHeader<PropertiesSidebar, BaseSidebarHeader<PropertiesSidebar>>;
    auto* properties = dynamic_cast<Properties*> (browser->findSidebar ("Properties Editor"));
    ASSERT_NE (properties, nullptr);
    auto& inner = properties->getSidebar().getInner();
    // The test calls this callback itself in place of the frame, so it must already have been
    // connected.
    ASSERT_TRUE (inner.onItemsRetimed != nullptr);

    auto* session = browser->getAuditionPlayer().getEditorSession();
    ASSERT_NE (session, nullptr);
    auto* track = session->getTrack (0);
    ASSERT_NE (track, nullptr);

    const auto folder = addRootFolder ("Retimed", 0);
    const juce::Uuid uuid;
    ASSERT_TRUE (svtest::insertLibraryRow (database->getDb(), uuid, folder.getUuid(), "loop.wav", false, 0, 100.0));
    const auto item = CloudItem::forUuid (*database, uuid);
    session->setTrackSource (track, CloudItem::collectInfo (item));
    ASSERT_DOUBLE_EQ (session->getItemRecord (track).bpm, 100.0);

    // The unsaved pass has to come first: once the second pass has saved the session, it has a
    // file and could no longer stand for one never saved.
    for (const bool saved : {false, true})
    {
        SCOPED_TRACE (saved ? "saved session" : "unsaved session");
        const juce::TemporaryFile sessionFile (".svsession");

        if (saved)
        {
            ASSERT_EQ (session->save (sessionFile.getFile(), false), SvFileBasedDocument::savedOk);
        }

        const auto before = sessionFile.getFile().loadFileAsString();
        // Each pass needs a tempo that differs from the last, or a stale record would go
        // unnoticed: the track goes from 100 to 90, then from 90 to 128.
        const auto tempo = saved ? 128.0 : 90.0;
        ASSERT_TRUE (item.setAttribute ("bpm", juce::String (tempo)));

        // The frame reports the items whose tempo it wrote; the session takes their new records.
        inner.onItemsRetimed ({item});

        EXPECT_DOUBLE_EQ (session->getItemRecord (track).bpm, tempo);
        EXPECT_EQ (session->getFile(), saved ? sessionFile.getFile() : juce::File());

        if (saved)
        {
            const auto after = sessionFile.getFile().loadFileAsString();
            EXPECT_NE (after, before);
            EXPECT_TRUE (juce::XmlDocument::parse (after) != nullptr);
            // The opening quote ties the match to the start of a quoted value, so 128 and 128.0
            // both pass but 5128 does not. The text from before the edit must lack it, which shows
            // that this edit wrote the file.
            EXPECT_TRUE (after.contains ("\"128")) << after;
            EXPECT_FALSE (before.contains ("\"128")) << before;
        }
        else
        {
            EXPECT_FALSE (sessionFile.getFile().exists()) << "a session never saved stays unsaved";
        }
    }
}
} // namespace samplebrowsertest
