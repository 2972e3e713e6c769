#include "sv_edit_collection_dialog.h"

// Placeholder until the dialog is built: it shows nothing.
EditCollectionDialog::EditCollectionDialog (const SystemContext& servicesToUse, const juce::Uuid& collection, int)
    : juce::TopLevelWindow ("Edit Collection", true), services (servicesToUse), collectionId (collection)
{
}

EditCollectionDialog::~EditCollectionDialog() = default;
