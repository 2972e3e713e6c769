/*
 * Turns a mouse drag over library items into a drag of their files to another program.
 * handleDrag() waits for the pointer to travel far enough, then startDrag() runs once for the
 * gesture and takes one of three routes: a purchase window for items outside the main database, a
 * download overlay for a single item that is not on disk, or the system's file drag. mouseUp()
 * ends the gesture. Two flags link these calls: startedDragging marks a running gesture, and
 * suppressDragInHints blocks a second system drag until the first is over.
 */
#include "mouse_drag_export_handler.h"

#include "sv_drag_export_window_buy.h"
#include "sv_real_time_downloader.h"

#include <api/sv_api.h>
#include <audition/sv_item_reference.h>
#include <audition/sv_remote_player_interfaces.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_rounding.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
// An item without a path, or with a folder at its path, does not count as on disk.
bool isOnDiskAsFile (const CloudItem& item)
{
    const auto file = item.getFile();
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

// Without an options store each option reads as off, so the window is neither hidden nor restored.
bool readExportOption (const juce::Identifier& key)
{
    auto* options = zel::getAppOptions();
    return options != nullptr && (bool)options->getValue (key);
}
} // namespace

//==============================================================================
MouseDragExportHandler::MouseDragExportHandler (const SystemContext& context, juce::Component* ownerToUse)
    : SvDebugLogger ("MouseDragExportHandler"), services (context), owner (ownerToUse)
{
    // The owner is a precondition: later steps use it without asking whether it is there.
    jassert (owner != nullptr);
}

MouseDragExportHandler::~MouseDragExportHandler()
{
    // The window's callback captures this handler and the overlay is given references to it, so
    // both go while the handler is still whole.
    buyWindow.reset();
    downloader.reset();
}

//==============================================================================
void MouseDragExportHandler::handleDrag (const std::vector<CloudItem>& items, const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Every drag event passes here, so the line is only built when it is written.
    if (isWritingToFile())
        log (juce::String ("MouseDragExportHandler::handleDrag: ") + "items: " + juce::String ((int)items.size()) +
             " downloader: " + (downloader != nullptr ? "created" : "nullptr") +
             " startedDragging: " + (startedDragging ? "true" : "false"));

    if (items.empty())
        return;

    // After the threshold, further events go only to the overlay, and the items passed with them
    // are not looked at.
    if (startedDragging)
    {
        continueDrag();
        return;
    }

    // The straight distance from the press counts: 3 pixels across and 4 down make 5.
    const auto distance = event.mouseDownPosition.getDistanceFrom (event.position);

    if (roundHalfToEvenInt ((double)distance) >= dragThreshold)
    {
        // Set before startDrag(), so a drag event arriving while the system drag runs continues
        // this gesture instead of starting another. startExternalDrag() also reads the flag
        // afterwards.
        startedDragging = true;
        startDrag (items);
    }
}

void MouseDragExportHandler::continueDrag()
{
    log ("MouseDragExportHandler::continueDrag");

    // There is an overlay only on the download route; on the other two this does nothing.
    if (downloader != nullptr)
        downloader->continueDrag();
}

void MouseDragExportHandler::mouseUp (const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_THREAD

    log ("MouseDragExportHandler: MouseUp");

    // A plain click never passed the threshold and skips all of this.
    if (startedDragging)
    {
        log ("MouseDragExportHandler: MouseUp: finishing drag");

        // The overlay is only hidden here; the next startDrag() or the destructor destroys it.
        if (downloader != nullptr)
            downloader->setVisible (false);

        startedDragging = false;

        // Whatever was previewing while the user dragged stops with the gesture.
        if (auto* renderThread = services.getEditorRenderThread())
            renderThread->pause();

        owner->repaint();
    }

    // While the system drag runs, startExternalDrag() is still on the stack and decides about this
    // flag itself once the drag returns.
    if (suppressDragInHints && !performingExternalDrag)
        suppressDragInHints = false;
}

//==============================================================================
void MouseDragExportHandler::startDrag (const std::vector<CloudItem>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    downloader.reset();
    // What the previous gesture left open is removed before a new route is chosen.
    buyWindow.reset();

    log ("MouseDragExportHandler: startDrag");

    std::vector<CloudItem> resolved;
    resolved.reserve (items.size());

    // The checks below work on the items as resolved through the local database, not on the ones
    // handed in.
    for (const auto& item : items)
        resolved.push_back (item.resolve (services.localDatabase));

    std::vector<ItemReference> unowned;

    for (const auto& item : resolved)
        if (!item.isValid() || !item.isInMainDatabase())
            unowned.push_back (ItemReference::forItem (item));

    // One item outside the main database stops the whole drag: of three items with one unowned,
    // the window lists that one and nothing is dragged. startedDragging stays true until the
    // button is released, so further movement does not open the window again.
    if (!unowned.empty())
    {
        // The window deletes itself through its owner, whatever the user chose.
        buyWindow = std::make_unique<DragExportWindowBuy> (
            services, unowned, [this] (bool) { buyWindow.reset(); }, owner->getTopLevelComponent(),
            juce::String());

        LogEvent ({}, Criticality::info, "User warned about buying before exporting", __FILE__, __LINE__).post();
        return;
    }

    // Passing false leaves out the check for a local file, so an empty refusal means the missing
    // file is the only obstacle. A folder is refused here and goes on to startExternalDrag(),
    // which logs the reason.
    if (resolved.size() == 1 && !isOnDiskAsFile (resolved.front())
        && getExportRefusal (resolved.front(), false).isEmpty())
    {
        downloadWhileDragging (resolved.front());
        return;
    }

    log ("MouseDragExportHandler: performExternalDragDropOfFiles; (final step) multiple files count = " +
         juce::String ((int)resolved.size()));
    startExternalDrag (resolved);
}

// An empty string means the item may be exported. The first failing check gives the reason, so an
// unowned folder is reported as unowned, not as a folder.
juce::String MouseDragExportHandler::getExportRefusal (const CloudItem& item, bool requireLocalFile) const
{
    if (!item.isValid() || !item.isInMainDatabase())
        return "You do not own this item " + item.getName();

    if (item.isDirectory())
        return "Directories cannot be exported.";

    // A pipe, a socket or a device under the item's name: the program it is dropped on would
    // read it, and could wait on it for ever.
    if (const auto file = item.getFile(); file.getFullPathName().isNotEmpty() && file.exists())
        if (const auto regular = checkRegularFile (file); regular.failed())
            return item.getName() + " cannot be exported: " + regular.getErrorMessage();

    // The download route handles one item only, so in a larger selection each file has to be on
    // disk already.
    if (requireLocalFile && !isOnDiskAsFile (item))
        return "When dragging more than one file you need to download them first. " + item.getName();

    return {};
}

void MouseDragExportHandler::startExternalDrag (const std::vector<CloudItem>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (suppressDragInHints)
        return;

    juce::StringArray files;

    for (const auto& item : items)
    {
        // Here a local file is required, since the system drag passes paths and can only offer
        // files that exist.
        const auto refusal = getExportRefusal (item, true);

        if (refusal.isNotEmpty())
        {
            // No partial drag: the user would drop less than they picked.
            logError (refusal);
            return;
        }

        files.add (item.getFile().getFullPathName());

        LogEvent event ({}, Criticality::info, "export_item", __FILE__, __LINE__);
        event.withAdditionalData ("drag").withFilename (item.getName());
        event.properties.set ("uuid", item.getUuid().toDashedString());
        event.properties.set ("product_id", juce::String (item.getProductId()));
        event.post();
    }

    // An empty list only comes from an empty selection; the system drag would refuse it anyway.
    if (files.isEmpty())
        return;

    // Both flags are set before the drag begins: a mouseUp() arriving during it sees
    // performingExternalDrag and leaves the suppression on.
    performingExternalDrag = true;
    suppressDragInHints = true;
    log ("suppressDragInHints: True");
    log ("Entering performExternalDragDropOfFiles");

    hideWindowForExport (owner);

    // The callback may run after this method has returned. It captures only this pointer, which
    // turns null if the owner is deleted, and not the handler.
    juce::Component::SafePointer<juce::Component> watchedOwner (owner);
    performFileDrag (files,
                     [watchedOwner]
                     {
                         if (watchedOwner != nullptr)
                             showWindowAfterExport (watchedOwner.getComponent());
                     });

    performingExternalDrag = false;

    // If mouseUp() came during the drag, the gesture is already over and the suppression is lifted
    // here. Otherwise it stays on until the mouseUp() still to come, so the same gesture cannot
    // start a second system drag.
    if (startedDragging)
    {
        log ("Passed performExternalDragDropOfFiles started dragging true (mac mode)");
    }
    else
    {
        log ("Passed performExternalDragDropOfFiles started dragging false (pc mode)");
        suppressDragInHints = false;
    }
}

void MouseDragExportHandler::downloadWhileDragging (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (item.isDirectory())
        return;

    // The gesture stays marked as started, so this is not tried again on each movement.
    if (services.apiClient == nullptr || services.localDatabase == nullptr || services.messageManager == nullptr)
    {
        // Without the services the download cannot run; the drag then simply drops nothing.
        log ("MouseDragExportHandler: cannot download while dragging without the web service, library and "
             "bus");
        return;
    }

    log ("MouseDragExportHandler: creating RealTimeDownloader to perform download while dragging");

    // The old overlay goes first, so its downloader thread has stopped before a new one starts.
    downloader.reset();
    downloader = std::make_unique<RealTimeDownloader> (&services, item, *this, *this);
    owner->addAndMakeVisible (*downloader);

    log ("RealTimeDownloader: startDrag");
    downloader->getDownloader().addItem (item);
    // Centres the overlay of 400 by 140: in an owner of 1000 by 600 it sits at 300, 230. In a
    // narrower owner x turns negative and it overhangs equally on both sides.
    downloader->setBounds ((owner->getWidth() - 400) / 2, (owner->getHeight() - 140) / 2, 400, 140);
}

//==============================================================================
void MouseDragExportHandler::hideWindowForExport (juce::Component* component)
{
    if (component == nullptr || !readExportOption (SettingsKeys::export_hide_sv))
        return;

    // The whole top-level window is minimised, not just the component. A component that is not on
    // the desktop has no peer, and nothing happens.
    if (auto* peer = component->getTopLevelComponent()->getPeer())
        peer->setMinimised (true);
}

void MouseDragExportHandler::showWindowAfterExport (juce::Component* component)
{
    // This option is separate from the hiding one: with hiding on and this off, the window stays
    // minimised after the drag.
    if (component == nullptr || !readExportOption (SettingsKeys::export_show_sv_after))
        return;

    if (auto* peer = component->getTopLevelComponent()->getPeer())
        if (peer->isMinimised())
            peer->setMinimised (false);
}

void MouseDragExportHandler::performFileDrag (const juce::StringArray& files, std::function<void()> onFinished)
{
    // The false argument tells the drop target that it may not move the files, so the library
    // keeps its own.
    juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, owner, std::move (onFinished));
}
