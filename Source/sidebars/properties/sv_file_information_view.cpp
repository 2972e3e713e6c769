/*
 * Computes the three values of the file information panel on pool threads and draws them as rows.
 * The panel hands its items to each row; a row's setItems starts a Job with a copy of them, the
 * job's run calls the row's value function, and finished passes the text to deliver. Generation
 * and stop flag tie a job to the selection it was started for, and a row shows a value only after
 * deliver has accepted it. The value functions are static and work only on their arguments, which
 * is what lets them run away from the message thread.
 */
#include "sv_file_information_view.h"

#include "sv_properties_header_painting.h"

#include <database/cloud_item_selections.h>
#include <database/local_sample_database.h>
#include <ui/sv_icon_glyphs.h>

#include <cmath>
#include <set>

//==============================================================================
FileInfoComponent::Job::Job (SvThreadPool& poolToRunOn, FileInfoComponent& row, std::vector<CloudItem> itemsToUse,
                             ValueFunction function, juce::int64 generationToDeliver,
                             std::shared_ptr<std::atomic<bool>> stopFlag)
    : SvThreadPool::Job<juce::Component> (poolToRunOn, &row, "job"), items (std::move (itemsToUse)),
      valueFunction (std::move (function)), generation (generationToDeliver), stopRequested (std::move (stopFlag))
{
}

juce::ThreadPoolJob::JobStatus FileInfoComponent::Job::run()
{
    if (valueFunction != nullptr)
    {
        // Either source ends the work: the flag set by the row when the selection changes or the
        // row is destroyed, or the pool's own exit request. The value function sees both through
        // one test.
        const StopTest stopTest = [this] { return stopRequested->load() || shouldExit(); };
        result = valueFunction (items, stopTest);
    }

    return jobHasFinished;
}

void FileInfoComponent::Job::finished (juce::Component& rowComponent)
{
    // The pool's job type knows its owner only as a plain Component, so the row type has to be
    // recovered before deliver can be called.
    if (auto* row = dynamic_cast<FileInfoComponent*> (&rowComponent))
        row->deliver (generation, result);
}

//==============================================================================
FileInfoComponent::FileInfoComponent (const SystemContext* servicesToUse, const juce::String& labelToShow,
                                      ValueFunction function, int commandId, const juce::String& buttonText,
                                      ItemsTest buttonTest, int iconToDraw, ItemsTest iconTest)
    : services (servicesToUse), label (labelToShow), buttonVisibleWhen (std::move (buttonTest)),
      valueFunction (std::move (function)), icon (iconToDraw), iconShownWhen (std::move (iconTest))
{
    if (buttonText.isNotEmpty())
    {
        button = std::make_unique<RunCommandOnSelectionButton> (services, buttonText, commandId,
                                                                juce::Justification::centredLeft);
        addAndMakeVisible (*button);

        // Hidden until setItems runs the test on real items; a button without a test stays visible
        // for every selection.
        if (buttonVisibleWhen != nullptr)
            button->setVisible (false);
    }
}

FileInfoComponent::~FileInfoComponent()
{
    // A running job works on its own copies; it is only told to stop, never waited for.
    if (stopCurrentJob != nullptr)
        stopCurrentJob->store (true);
}

void FileInfoComponent::setItems (std::vector<CloudItem> newItems)
{
    auto* pool = services != nullptr ? services->threadPool : nullptr;

    // Waiting here for a job over a large folder would freeze the window: the old job is asked to
    // stop, and what it may still deliver is recognised by its generation and dropped.
    if (stopCurrentJob != nullptr)
        stopCurrentJob->store (true);

    // Each job gets a flag of its own. Setting the old flag back to false would let the superseded
    // job carry on, since it shares that object.
    stopCurrentJob = std::make_shared<std::atomic<bool>> (false);
    items = std::move (newItems);
    calculated = false;
    // Must be raised before the job is built, because the job stores this number and deliver
    // compares it. Without a usable pool no job starts and the row stays at "calculating...".
    ++generation;

    if (pool != nullptr && !pool->isShutdown)
        pool->addJob (std::make_unique<Job> (*pool, *this, items, valueFunction, generation, stopCurrentJob));

    updateButton();
    resized();
    repaint();
}

void FileInfoComponent::deliver (juce::int64 jobGeneration, const juce::String& result)
{
    // If setItems has moved on to generation 5, a result from generation 4 is ignored. An empty
    // text is ignored too, so a value function that returns one leaves the row at "calculating..."
    // with no icon.
    if (jobGeneration != generation || result.isEmpty())
        return;

    valueText = result;
    calculated = true;
    // The test is run again here because what it reads, such as the download state, may have
    // changed since setItems.
    updateButton();
    repaint();
}

void FileInfoComponent::updateButton()
{
    if (button != nullptr && buttonVisibleWhen != nullptr)
        button->setVisible (buttonVisibleWhen (items));
}

bool FileInfoComponent::isIconShown() const
{
    return calculated && icon != 0 && (iconShownWhen == nullptr || iconShownWhen (items));
}

void FileInfoComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // The upper half holds label and value, the lower half is left for the button: a 44 pixel row
    // draws its panel 22 high.
    const auto t = getHeight() / 2;

    g.fillAll (SvColours::sidebarBgAlt);
    g.setColour (SvColours::propertiesSidebarItemBg);
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, w, t).toFloat(), 4.0f);

    g.setFont (PropertiesPainting::headingFont ("Semibold", 14.0f));
    g.setColour (SvColours::propertiesSidebarItemText);
    g.drawText (label, 7, 0, juce::jmax (w / 2 - 7, 0), t, juce::Justification::centredLeft, true);

    const juce::Colour valueColour (0xffa1adba);
    g.setColour (valueColour);
    // With w = 200 the band starts at 100 and is 93 wide. An icon takes 20 from the right and a
    // gap 7 more, leaving 66 for the text.
    juce::Rectangle<int> band (w / 2, 0, juce::jmax (w - w / 2 - 7, 0), t);

    if (isIconShown())
    {
        const auto iconWidth = juce::jmin (band.getWidth(), 20);
        drawIconFontGlyphAtSize (g, icon, band.removeFromRight (iconWidth).toFloat(), valueColour);
        band.removeFromRight (juce::jmin (band.getWidth(), 7));
        g.setColour (valueColour);
    }

    g.drawText (getShownText(), band, juce::Justification::centredRight, true);
}

void FileInfoComponent::resized()
{
    if (button != nullptr)
    {
        const auto h = getHeight();
        // For h = 44 the button starts at 22 and is 15 high, which keeps 7 pixels free below it.
        button->setBounds (0, h - h / 2, getWidth(), juce::jmax (h / 2 - 7, 0));
    }
}

//==============================================================================
namespace
{
juce::String fileInfoCountText (const std::vector<CloudItem>& items)
{
    if (items.empty())
        return "no item selected";

    return juce::String ((int)items.size()) + " items";
}
} // namespace

bool FileInformationComponent::isOneDownloadedItem (const std::vector<CloudItem>& items)
{
    return items.size() == 1 && items.front().getLocalFileState() == 1;
}

juce::String FileInformationComponent::filePathText (const std::vector<CloudItem>& items, const StopTest&)
{
    if (items.size() != 1)
        return fileInfoCountText (items);

    const auto& item = items.front();

    // The empty text is dropped by deliver, so such an item never gets a value in this row.
    if (!item.isValid() || !item.isInMainDatabase())
        return {};

    // The name is the file's own: a backslash in a name on this system is part of the name.
    return item.getFile().getFileName();
}

juce::String FileInformationComponent::downloadStateText (const std::vector<CloudItem>& items, const StopTest&)
{
    if (items.size() != 1)
        return fileInfoCountText (items);

    const auto& item = items.front();
    // Refreshed before the switch so that the state is read after the update, not from before it.
    item.refresh();

    switch (item.getLocalFileState())
    {
        case 0: return "not downloaded";
        case 1: return "downloaded";
        case 2: return "downloading...";
        case 3: return "ERROR";
        default: return {};
    }
}

juce::String FileInformationComponent::fileSizeText (const std::vector<CloudItem>& selection,
                                                     const StopTest& shouldStop)
{
    // The test is called without a null check, so callers must pass a callable one; an empty
    // std::function would throw here.
    if (shouldStop())
        return {};

    if (selection.empty())
        return "no item selected";

    auto files = selection;
    expandFoldersToFiles (files, [&shouldStop] { return shouldStop(); });

    // An expansion that was told to stop may have left the list incomplete, so no total is built
    // from it.
    if (shouldStop())
        return {};

    std::set<juce::Uuid> seen;
    juce::int64 total = 0;

    for (const auto& item : files)
    {
        if (shouldStop())
            return {};

        // A file selected both by itself and through its folder is in the list twice; the set of
        // ids makes it count once.
        if (!seen.insert (item.getUuid()).second)
            continue;

        total += item.getFileSize();
    }

    if (shouldStop())
        return {};

    const auto text = formatSize (total);

    if (selection.size() == 1)
        return text;

    // The count is that of the selected entries, not of the files found in folders: two folders
    // with 50 files each give "(2 items)".
    return text + " (" + juce::String ((int)selection.size()) + " items)";
}

juce::String FileInformationComponent::formatSize (juce::int64 bytes)
{
    // Zero has no logarithm, so it has to leave before the calculation below.
    if (bytes == 0)
        return "0";

    // Converting to double before taking the absolute value avoids overflow for the lowest 64-bit
    // number; the sign is put back in the last line.
    const auto magnitude = std::abs ((double)bytes);
    // The power picks the unit and is capped at 4, the last entry of units. For 1536 bytes it is 1
    // and x is 1.5, which rounds to 2 and gives "2Kb".
    const auto power = juce::jmin ((int)std::floor (std::log (magnitude) / std::log (1024.0)), 4);
    const auto x = magnitude / std::pow (1024.0, power);

    const auto digitScale = std::pow (10.0, std::floor (std::log10 (x)));
    const auto rounded = std::round (x / digitScale) * digitScale;
    const auto decimals = juce::jmax (0, 1 - (int)std::ceil (std::log10 (x)));

    static const char* const units[] = {"", "Kb", "Mb", "Gb", "Tb"};
    return juce::String (bytes < 0 ? "-" : "") + juce::String (rounded, decimals) + units[power];
}

//==============================================================================
FileInformationComponent::FileInformationComponent (const SystemContext& servicesToUse)
    : services (&servicesToUse),
      pathRow (services, "File path", filePathText, revealCommand, "Reveal in Finder", isOneDownloadedItem),
      downloadRow (services, "Download Status", downloadStateText, deleteCommand, "Delete", isOneDownloadedItem,
                   downloadedIcon, isOneDownloadedItem),
      sizeRow (services, "File Size", fileSizeText)
{
    addAndMakeVisible (pathRow);
    addAndMakeVisible (downloadRow);
    addAndMakeVisible (sizeRow);
    setItems ({});
}

FileInformationComponent::~FileInformationComponent() = default;

void FileInformationComponent::setItems (std::vector<CloudItem> newItems)
{
    items = std::move (newItems);
    pathRow.setItems (items);
    downloadRow.setItems (items);
    sizeRow.setItems (items);
}

void FileInformationComponent::paint (juce::Graphics& g)
{
    PropertiesPainting::fillRoundedPanel (g, getLocalBounds(), SvColours::sidebarBg, SvColours::sidebarBgAlt);
    PropertiesPainting::drawPanelTitle (g, "File Information", getWidth(), getHeight(), margin, headerHeight);
}

void FileInformationComponent::resized()
{
    auto y = juce::jmin (juce::jmax (getHeight(), 0), headerHeight);
    const auto width = juce::jmax (getWidth() - 2 * margin, 0);

    for (auto* row : {&pathRow, &downloadRow, &sizeRow})
    {
        // Rows lower down shrink first. At a height of 100 they start at 34 and get 44, 22 and 0
        // pixels; all three fit from 166 on.
        const auto h = juce::jmax (0, juce::jmin (getHeight() - y, rowHeight));
        row->setBounds (margin, y, width, h);
        y += h;
    }
}
