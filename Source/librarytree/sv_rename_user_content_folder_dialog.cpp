#include "sv_rename_user_content_folder_dialog.h"

#include <browser/sv_system_context.h>

#include <api/product_information_database.h>

SvRenameUserContentFolderDialog::SvRenameUserContentFolderDialog (const SystemContext& services,
                                                                  CloudItemSelectionProvider& selectionToUse)
    : SvTextEntryDialog (
          [context = &services] { return context->getLayoutHolder(); }, "RENAME FOLDER",
          "Enter a new folder name below. This will only change the name of the folder in your "
          "Sonivault library, not the name of the folder on your disk."),
      selection (&selectionToUse)
{
    setName ("SvRenameUserContentFolderDialog");

    const auto selected = selectionToUse.getSelectedItems (operationFlags);

    if (!selected.empty())
        folder = selected.front();

    std::function<juce::String (int)> productTitle;

    if (auto* products = services.productDatabase)
        productTitle = [products] (int productId)
        { return ProductInfo (productId, *products).getProductTitle(); };

    setProposedText (folder.getTitle (productTitle));
    onConfirm = [this] { startRename(); };
}

SvRenameUserContentFolderDialog::~SvRenameUserContentFolderDialog() = default;

void SvRenameUserContentFolderDialog::renameItem (const CloudItem& item, const juce::String& text)
{
    if (!item.isValid())
        return;

    // Blanks alone are no name: trimmed first, they give the folder its own name back instead of
    // an invisible one that could not be told apart in the library.
    item.setDisplayName (text.trim());
}

void SvRenameUserContentFolderDialog::startRename()
{
    if (selection == nullptr)
        return;

    // The text is taken now: the dialog may be gone by the time the operation reaches an item.
    const auto text = getText();
    selection->startItemsBackgroundOperation (
        [text] (CloudItem* item)
        {
            if (item != nullptr)
                renameItem (*item, text);
        },
        nullptr, operationFlags, -1);
}
