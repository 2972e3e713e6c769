/*
 * Turns a mouse drag of result items into a buy window, a download overlay or an operating system
 * file drag. The caller picks the entry point; price and ownership are not checked here.
 * downloadWhileDragging creates the overlay and continueDrag passes later drag events on to it,
 * doing nothing while there is none. Both windows are held by unique_ptr, so resetting one deletes
 * it.
 */
#include "mouse_drag_export_handler.h"

#include "sv_drag_export_window_buy.h"
#include "sv_real_time_downloader.h"

#include <foundation/sv_log_event.h>

MouseDragExportHandler::MouseDragExportHandler (const Context& contextToUse, juce::Component& ownerToUse)
    : SvDebugLogger ("MouseDragExportHandler"), context (contextToUse), owner (ownerToUse)
{
}

MouseDragExportHandler::~MouseDragExportHandler()
{
    buyWindow.reset();
    downloader.reset();
}

//==============================================================================
void MouseDragExportHandler::askToBuy (const std::vector<CloudItemLite>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    buyWindow.reset();

    // The window reports asynchronously and never deletes itself; the handler that owns it
    // deletes it here, whichever way the user chose.
    buyWindow = std::make_unique<DragExportWindowBuy> (
        context, items, [this] (bool) { buyWindow.reset(); }, owner.getTopLevelComponent(), juce::String());

    LogEvent ({}, Criticality::info, "User warned about buying before exporting", __FILE__, __LINE__).post();
}

void MouseDragExportHandler::downloadWhileDragging (const CloudItem& item)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (item.isDirectory())
        return;

    // Runs before the old overlay is reset, so a refused call leaves an earlier overlay in place,
    // as the folder check above does.
    if (context.api == nullptr || context.database == nullptr || context.messageBus == nullptr)
    {
        // Without the services the download cannot run; the drag then simply drops nothing.
        jassertfalse;
        log ("MouseDragExportHandler: cannot download while dragging without the web service, library and "
             "bus");
        return;
    }

    log ("MouseDragExportHandler: creating RealTimeDownloader to perform download while dragging");

    // The old overlay goes first, so its downloader thread has stopped before a new one starts.
    downloader.reset();
    // The overlay receives the address of the handler's own context, which stays valid because the
    // destructor deletes the overlay first.
    downloader = std::make_unique<RealTimeDownloader> (&context, item, *this, *this);
    owner.addAndMakeVisible (*downloader);

    log ("RealTimeDownloader: startDrag");
    downloader->getDownloader().addItem (item);
    // An owner of 1000 × 600 places the overlay at x 300, y 230. An owner narrower than 400 gives
    // a negative x, so the overlay extends past both sides equally.
    downloader->setBounds ((owner.getWidth() - 400) / 2, (owner.getHeight() - 140) / 2, 400, 140);
}

void MouseDragExportHandler::continueDrag()
{
    log ("MouseDragExportHandler::continueDrag");

    if (downloader != nullptr)
        downloader->continueDrag();
}

bool MouseDragExportHandler::performExternalDragDropOfFiles (const std::vector<CloudItem>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    log ("Entering performExternalDragDropOfFiles");

    if (items.empty())
        return false;

    juce::StringArray files;

    for (const auto& item : items)
    {
        const auto file = item.getFile();

        // The first item without a file ends the whole call: if the second of three is missing,
        // the third is not looked at and nothing is dragged.
        if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        {
            log ("performExternalDragDropOfFiles: no file on disk for " + item.getName() +
                 ", nothing dragged");
            return false;
        }

        files.add (file.getFullPathName());
    }

    return startFileDrag (files);
}

bool MouseDragExportHandler::startFileDrag (const juce::StringArray& files)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &owner, nullptr);
}
