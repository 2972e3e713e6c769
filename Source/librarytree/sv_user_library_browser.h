#pragma once

#include "sv_background_download.h"
#include "sv_cloud_item_tree.h"
#include "sv_tag_clipboard.h"
#include "sv_tree_filter_toolbar.h"

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <import_formats/sv_maschine_file_decoder.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ViewStack;

//==============================================================================
/** The component that holds the library tree on the library page; the tree fills it, with its
    filter toolbar laid out over its top.
*/
class SearchableTreeView : public juce::Component, public ApplicationCommands
{
public:
    SearchableTreeView (const SystemContext& services, PageSearchContext* displayContext);
    ~SearchableTreeView() override;

    CloudItemTree& getTree() noexcept { return tree; }
    const CloudItemTree& getTree() const noexcept { return tree; }
    CloudItemTreeFilterToolbar& getFilterToolbar() noexcept { return *filterToolbar; }

    /** The tree. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return &tree; }

    /** @internal */
    void resized() override;

private:
    CloudItemTree tree;
    std::unique_ptr<CloudItemTreeFilterToolbar> filterToolbar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchableTreeView)
};

//==============================================================================
/**
    The library page of the browser's page stack: the library tree, under the title "Library",
    with the page's commands.

    Delete and Backspace run the browser's "Remove from storage" (command 124) on the selection.
    "Copy tags" and "Paste tags" copy the tags of the selected items and paste them onto others;
    "Download in background" (command 5002) queues the selection's missing files for download;
    "Convert mxgrp to svdk" (command 125) is offered only to accounts with beta features at the
    time the page is built. Bus message 37 (the library's content changed) refreshes and re-sorts
    the whole tree.

    Commands reach the page first, then the tree view, the tree, and the tree's next target.

    Message thread only.
*/
class UserLibraryBrowser : public ViewStackLayer, public ApplicationCommands, public juce::Component
{
public:
    /** Bus message 37: the library's content changed. */
    using LibraryChangedMessage = SimpleMessageManager::MessageNoContent<37>;

    /** Command ids. */
    enum CommandIds
    {
        removeFromStorageCommand = 124,
        convertGroupsCommand = 125,
        downloadInBackgroundCommand = 5002,
        copyTagsCommand = 5303,
        pasteTagsCommand = 5304
    };

    /** The page's icon in the page stack's tab. */
    static constexpr int tabIcon = -926;

    /** @param services         copied; command manager, bus, account information, database,
                                server queue and the browser's background operations (without
                                these the tag commands do nothing)
        @param displayContext   the browser's results display context; may be null
        @param viewStack        the stack that shows the page; may be null
    */
    UserLibraryBrowser (const SystemContext& services, PageSearchContext* displayContext, ViewStack* viewStack);
    ~UserLibraryBrowser() override;

    CloudItemTree& getTree() noexcept { return treeView.getTree(); }
    SearchableTreeView& getTreeView() noexcept { return treeView; }
    MaschineFileDecoder& getKitConverter() noexcept { return kitConverter; }

    /** Converts the group files among the selected items into drum kits, as an operation over
        the selection with its progress bar (the "Convert mxgrp to svdk" command).
    */
    void convertSelectedGroups();

    /** Switches the tree between the plain and the double-pane layout (folders on the left, the
        selected folders' contents on the right); the choice is kept in "user_library_dual_view"
        and taken up by the next page. The filter toolbar's double-pane button calls it.
    */
    void setDoublePaneView (bool shouldShowDoublePane) { getTree().setDoublePaneView (shouldShowDoublePane); }
    bool isDoublePaneView() const noexcept { return treeView.getTree().isDoublePaneView(); }

    /** What "Download in background" (command 5002) hands the tree's selection to. */
    BackgroundDownloadBatcher& getDownloadBatcher() noexcept { return downloadBatcher; }

    /** The copy and paste of tags, over the browser's background operations; null when the page
        was made without them.
    */
    TagClipboard* getTagClipboard() noexcept { return tagClipboard.get(); }

    //==============================================================================
    PageSearchContext* getFilterSource() override { return &getTree().getDisplayContext(); }
    juce::String getTitle() override { return "Library"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    bool getLayoutHint() override { return true; }
    CloudItemSelectionProvider* getSelectionProvider() override { return &getTree(); }
    void addToWorkspace (WorkspaceData&) override {} // always there: nothing to restore
    bool allowsAuditionPlayer() override { return true; }
    int getTabIcon() override { return tabIcon; }
    bool isTabFixed() override { return true; }

    //==============================================================================
    /** The tree view. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return &treeView; }

    /** Delete and Backspace run command 124 asynchronously; other keys are not used. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** @internal */
    void resized() override;

private:
    SystemContext services;
    PageSearchContext* displayContext = nullptr;
    ViewStack* viewStack = nullptr;
    SearchableTreeView treeView;
    std::unique_ptr<SimpleHandlerNoContent<LibraryChangedMessage>> libraryChangedHandler;
    std::unique_ptr<TagClipboard> tagClipboard;
    MaschineFileDecoder kitConverter;
    BackgroundDownloadBatcher downloadBatcher{services};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserLibraryBrowser)
};
