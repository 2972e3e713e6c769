/*
 * Feeds a list box with row components built from the last device scan, and re-reads that scan
 * through the device's queue. Reads and clears run as background operations and come back through
 * callAsync, so usage changes on the message thread only. A cleared slot is not edited in place:
 * the clear ends in refreshAllData(), which replaces the scan, removes the spinner and then
 * rebuilds the rows. Completions hold the model weakly and do nothing once it has gone.
 */
#include "sv_elektron_list_model.h"

#include "sv_elektron_list_rows.h"

#include <elektron/sv_elektron_device_manager.h>
#include <foundation/sv_notify.h>
#include <ui/sv_icon_glyphs.h>

ElektronDeviceListModel::ElektronDeviceListModel (SystemContext& contextToUse, bool isRamList,
                                                  std::function<void()> update,
                                                  std::function<void (bool)> spinner)
    : context (contextToUse), updateList (std::move (update)), showSpinner (std::move (spinner)),
      ramList (isRamList)
{
}

ElektronDeviceListModel::~ElektronDeviceListModel() = default;

int ElektronDeviceListModel::getNumRows()
{
    return (int)(ramList ? usage.ram.size() : usage.tracks.size());
}

// The list box also asks for rows past the last one to fill its visible area; these get a row
// component with no entry, which paints just its background. An existing component of the right
// type is reused with the new entry, so one row object can show different slots over time.
juce::Component* ElektronDeviceListModel::refreshComponentForRow (int rowNumber, bool,
                                                                  juce::Component* existingComponentToUpdate)
{
    // Clamped before the cast, since -1 as a size_t would be huge; the rowNumber >= 0 test below
    // still keeps row -1 from showing entry 0.
    const auto index = (size_t)juce::jmax (0, rowNumber);

    if (ramList)
    {
        std::optional<RamEntry> entry;

        if (rowNumber >= 0 && index < usage.ram.size())
            entry = usage.ram[index];

        if (auto* row = dynamic_cast<ElektronDeviceListRamRow*> (existingComponentToUpdate))
        {
            row->setEntry (std::move (entry));
            return row;
        }

        delete existingComponentToUpdate; // the list box hands over what it does not get back
        return new ElektronDeviceListRamRow (*this, context, std::move (entry));
    }

    std::optional<TrackEntry> entry;

    if (rowNumber >= 0 && index < usage.tracks.size())
        entry = usage.tracks[index];

    if (auto* row = dynamic_cast<ElektronDeviceListTrackRow*> (existingComponentToUpdate))
    {
        row->setEntry (std::move (entry));
        return row;
    }

    delete existingComponentToUpdate;
    return new ElektronDeviceListTrackRow (*this, context, std::move (entry));
}

void ElektronDeviceListModel::refreshAllData()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::WeakReference<ElektronDeviceListModel> weak (this);

    if (showSpinner)
        showSpinner (true);

    context.elektronDeviceManager->getDevice().addBackgroundOperation (
        [weak] (ElektronDevice& device, SvDebugLogger& log)
        {
            log.log ("ElektronDeviceListModel::refreshAllData()");
            auto scan = device.getSampleUsageInfo();
            juce::WeakReference<ElektronDevice> owner (&device);

            juce::MessageManager::callAsync (
                [weak, owner, scan = std::move (scan)]() mutable
                {
                    auto* model = weak.get();

                    if (model == nullptr)
                        return;

                    // Stored before updateList runs, because getNumRows() and the rebuilt rows
                    // read usage. The closure is mutable so that the scan can be moved out of it.
                    model->usage = std::move (scan);

                    // The device may have gone by now too; just its log line is then left out.
                    if (auto* logOwner = owner.get())
                        logOwner->getLogger().log (
                            " ElektronDeviceListModel::refreshAllData() refreshCompleted");

                    if (model->showSpinner)
                        model->showSpinner (false);

                    if (model->updateList)
                        model->updateList();
                });
        });
}

void ElektronDeviceListModel::setBusy (bool busy)
{
    if (showSpinner)
        showSpinner (busy);

    if (updateList)
        updateList();
}

void ElektronDeviceListModel::createAndShowPopupMenu (juce::Component& row,
                                                      const std::optional<RamEntry>& entry)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!entry.has_value())
        return;

    juce::PopupMenu::dismissAllActiveMenus();
    // Starts from an empty menu, so opening it for an empty slot after a filled one leaves no item
    // behind.
    popupMenu = juce::PopupMenu();

    if (entry->size != 0)
    {
        juce::PopupMenu::Item item ("Clear Sample");
        item.image = createIconGlyphDrawable (0xF00D, juce::Colours::white);
        // Copies of the context and the entry go along, as the click can come after the row shows
        // another slot or the model has gone.
        item.action =
            [context = context, slot = *entry, weak = juce::WeakReference<ElektronDeviceListModel> (this)]
        { clearSlot (context, slot, weak); };
        popupMenu.addItem (std::move (item));
    }

    if (popupMenu.getNumItems() > 0)
        popupMenu.showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (&row).withDeletionCheck (row));
}

void ElektronDeviceListModel::clearSlot (SystemContext context, RamEntry entry,
                                         juce::WeakReference<ElektronDeviceListModel> model)
{
    auto queueClear = [context, entry, model]
    {
        if (context.elektronDeviceManager == nullptr)
            return;

        context.elektronDeviceManager->getDevice().addBackgroundOperation (
            [slot = entry.slot, model] (ElektronDevice& device, SvDebugLogger& log)
            {
                log.log ("ElektronDeviceListModel::createAndShowPopupMenu() - clear sample");
                device.clearRamSlot (slot); // the refresh shows the slot's real state
                juce::MessageManager::callAsync (
                    [model]
                    {
                        if (auto* owner = model.get())
                            owner->refreshAllData();
                    });
            });
    };

    // An unused slot is cleared without asking. One in use needs an answer of 0, and without an
    // SvNotify instance it is left as it is.
    if (!entry.used)
    {
        queueClear();
        return;
    }

    if (auto* notify = SvNotify::getInstance())
        notify->askYesNo (0, "Sample In Use", "Sample in use. Are you sure?",
                          [queueClear] (SvNotify::ButtonResult answer)
                          {
                              if (answer == 0)
                                  queueClear();
                          });
}
