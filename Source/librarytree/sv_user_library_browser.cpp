#include "sv_user_library_browser.h"

#include "sv_double_pane.h"

#include <foundation/sv_log_event.h>
#include <sync/sv_account_information.h>
#include <sync/sv_sync_ids.h>
#include <ui/sv_icon_glyphs.h>

//==============================================================================
SearchableTreeView::SearchableTreeView (const SystemContext& services, PageSearchContext* displayContext)
    : ApplicationCommands (*services.commandManager, "SONIVAULT"), tree (services, displayContext)
{
    addAndMakeVisible (tree);
    filterToolbar = std::make_unique<CloudItemTreeFilterToolbar> (services, displayContext, tree);
    tree.setFilterToolbar (filterToolbar.get());

    filterToolbar->setDoublePane = [this] (bool shouldBeDoublePane)
    {
        tree.setDoublePaneView (shouldBeDoublePane);
        tree.resized();
        filterToolbar->resized();
        filterToolbar->repaint();
    };

    filterToolbar->getPaneSplit = [this]
    {
        if (auto* column = tree.getResultsColumn())
            return column->getBarPosition (tree.getWidth());

        return tree.getWidth() / 2;
    };
}

SearchableTreeView::~SearchableTreeView()
{
    tree.setFilterToolbar (nullptr);
    filterToolbar.reset();
}

void SearchableTreeView::resized()
{
    tree.setBounds (getLocalBounds());
}

//==============================================================================
UserLibraryBrowser::UserLibraryBrowser (const SystemContext& servicesToUse, PageSearchContext* displayContextToUse,
                                        ViewStack* viewStackToUse)
    : ApplicationCommands (*servicesToUse.commandManager, "SONIVAULT"),
      services (servicesToUse),
      displayContext (displayContextToUse),
      viewStack (viewStackToUse),
      treeView (servicesToUse, displayContextToUse)
{
    if (services.messageManager != nullptr)
        libraryChangedHandler = std::make_unique<SimpleHandlerNoContent<LibraryChangedMessage>> (
            *services.messageManager, [this] { getTree().refreshAll(); });

    setName ("UserLibraryBrowser");

    // The tree's selection starts its operations with the same manager, so the pasted tags join
    // the history the browser's undo reads.
    if (services.itemOperations != nullptr)
        tagClipboard = std::make_unique<TagClipboard> (services.serverQueue, *services.itemOperations,
                                                       services.messageManager);

    const auto makeIcon = [] (juce::juce_wchar codePoint)
    { return createIconGlyphDrawable (codePoint, juce::Colour (commandIconLightGrey)); };

    addOwnerCommands (*this, CommandOwner::libraryBrowser,
                      {{copyTagsCommand,
                        [this]
                        {
                            if (tagClipboard != nullptr)
                                tagClipboard->copyTags (getTree());
                        }},
                       {pasteTagsCommand,
                        [this]
                        {
                            if (tagClipboard != nullptr)
                                tagClipboard->pasteTags (getTree());
                        }}},
                      makeIcon);

    // The browser's own entry for the same command, answered here with the tree's selection.
    for (const auto& command : getOwnerCommands (CommandOwner::sampleBrowser))
        if (command.commandID == downloadInBackgroundCommand)
            addCommand (command.commandID, command.shortName, makeIcon (command.iconCodePoint),
                        [this] { downloadBatcher.startItemsBackgroundOperationForList (getTree().getSelectedItems (0)); },
                        command.keyCode, command.modifiers, command.category, command.description);

    // Decided once: an account that gains beta features later does not add it to this page.
    const auto* account = services.accountInformation;

    if (account != nullptr && account->getProperty (SyncIds::beta_features).toString() == "true")
        addOwnerCommands (*this, CommandOwner::userLibraryBrowser,
                          {{convertGroupsCommand, [this] { convertSelectedGroups(); }}}, makeIcon);

    addAndMakeVisible (treeView);
}

UserLibraryBrowser::~UserLibraryBrowser()
{
    libraryChangedHandler.reset();
    tagClipboard.reset();
}

bool UserLibraryBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        if (services.commandManager != nullptr)
            services.commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (removeFromStorageCommand),
                                             true);

        return true;
    }

    return false;
}

void UserLibraryBrowser::convertSelectedGroups()
{
    kitConverter.convertSelection ([this] (std::function<void (CloudItem*)> perItem, std::function<void()> onComplete)
    {
        return getTree().startOperationOnSelection ({{}, std::move (perItem), {}, std::move (onComplete)},
                                                    SvItemsBackgroundOperation::callerFlag);
    });
}

void UserLibraryBrowser::resized()
{
    treeView.setBounds (getLocalBounds());
}
