#include "sv_items_background_operation.h"

#include "sv_colour_scheme.h"

#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_utilities.h>

#include <tuple>

namespace
{
constexpr int progressTickMs = 100;
} // namespace

//==============================================================================
SvProgressBarTask::SvProgressBarTask (LocalSampleDatabase& databaseToUse, Work workToRun,
                                      std::function<void()> completionToCall)
    : juce::Thread ("sv progress bar task"), database (databaseToUse), work (std::move (workToRun)),
      completion (std::move (completionToCall))
{
    progressBar.setPercentageDisplay (false);
    addChildComponent (progressBar);
    addChildComponent (cancelButton);
    cancelButton.onClick = [this] { cancel(); };

    startThread();
    startTimer (progressTickMs);
}

SvProgressBarTask::~SvProgressBarTask()
{
    stopTimer();
    cancelRequested = true;
    stopThreadOrCrash (*this);
}

void SvProgressBarTask::cancel()
{
    cancelRequested = true;
    cancelButton.setVisible (false);
}

void SvProgressBarTask::run()
{
    const ConnectionRetirer retirer (database.getDb());

    try
    {
        work (*this);
    }
    catch (const std::exception& e)
    {
        SV_LOG_EVENT ({}, Criticality::error, e.what()).post();
    }

    finished = true;
}

void SvProgressBarTask::timerCallback()
{
    if (finished)
    {
        stopTimer();

        // The completion may delete this overlay (its owner's operation ends): nothing after it.
        if (completion)
            completion();

        return;
    }

    // The panel changes only as it appears; the bar repaints itself as the progress moves.
    if (--revealCountdown == 0)
    {
        progressBar.setVisible (true);
        cancelButton.setVisible (!cancelRequested);
        repaint();
    }
}

void SvProgressBarTask::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void SvProgressBarTask::resized()
{
    panelArea = {(getWidth() - 320) / 2, (getHeight() - 130) / 2, 320, 130};
    textArea = {panelArea.getX() + 10, panelArea.getY() + 10, 300, 20};
    progressBar.setBounds (panelArea.getX() + 10, panelArea.getY() + 60, 300, 10);
    cancelButton.setBounds (panelArea.getX() + 210, panelArea.getY() + 90, 100, 30);
}

void SvProgressBarTask::paint (juce::Graphics& g)
{
    if (revealCountdown > 0)
        return;

    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (panelArea.toFloat(), 6.0f);
    g.setColour (SvColours::dialogTextHeading);
    g.setFont (16.0f);
    g.drawText ("Working on it...", textArea, juce::Justification::topLeft, true);
}

//==============================================================================
SvItemsBackgroundOperationManager::SvItemsBackgroundOperationManager (LocalSampleDatabase& databaseToUse,
                                                                      juce::Component& parentToCover)
    : database (databaseToUse), parent (parentToCover)
{
}

SvItemsBackgroundOperationManager::~SvItemsBackgroundOperationManager() = default;

bool SvItemsBackgroundOperationManager::startOperation (SvItemsBackgroundOperation::Callbacks callbacks,
                                                        int flags, std::vector<CloudItem> items, int limit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (task != nullptr)
    {
        SV_LOG_EVENT ({}, Criticality::error, "operation already in progress").post();
        return false;
    }

    if (items.size() <= confirmationThreshold)
    {
        launch (std::move (callbacks), flags, std::move (items), limit);
        return true;
    }

    auto* notify = SvNotify::getInstance();

    if (notify == nullptr)
        return false;

    // A large change is confirmed first; the operation starts when the answer comes, provided
    // the manager still exists and no other operation has started in the meantime.
    const auto count = (int)items.size();
    auto pending = std::make_shared<std::tuple<SvItemsBackgroundOperation::Callbacks, std::vector<CloudItem>>> (
        std::move (callbacks), std::move (items));

    notify->askYesNo (0, "Lots of items selected", "This will affect " + juce::String (count) + " items. Continue?",
                      [weakThis = juce::WeakReference<SvItemsBackgroundOperationManager> (this), pending, flags,
                       limit] (SvNotify::ButtonResult answer)
                      {
                          if (answer != SvNotify::firstButton || weakThis == nullptr)
                              return;

                          if (weakThis->task != nullptr)
                          {
                              SV_LOG_EVENT ({}, Criticality::error, "operation already in progress").post();
                              return;
                          }

                          weakThis->launch (std::move (std::get<0> (*pending)), flags,
                                            std::move (std::get<1> (*pending)), limit);
                      });
    return true;
}

void SvItemsBackgroundOperationManager::launch (SvItemsBackgroundOperation::Callbacks callbacks, int flags,
                                                std::vector<CloudItem> items, int limit)
{
    const auto usesTransaction = (flags & SvItemsBackgroundOperation::noTransaction) == 0;
    auto shared = std::make_shared<SvItemsBackgroundOperation::Callbacks> (std::move (callbacks));

    auto walk =
        [this, shared, usesTransaction, limit, items = std::move (items)] (SvProgressBarTask& progress)
    {
        auto& db = database.getDb();

        // Every item's change joins one transaction: one commit instead of one per item.
        const auto began = usesTransaction && db.beginTransaction();

        if (shared->onStart)
            shared->onStart();

        if (shared->perItem)
        {
            int processed = 0;

            for (auto item : items)
            {
                if (progress.isCancelRequested() || (limit != -1 && processed >= limit))
                    break;

                shared->perItem (&item);
                progress.setProgress (++processed / (double)items.size());
            }
        }

        if (shared->onFinish)
            shared->onFinish();

        if (began)
            db.endTransaction (false);
    };

    auto complete = [weakThis = juce::WeakReference<SvItemsBackgroundOperationManager> (this), shared]
    {
        if (shared->onComplete)
            shared->onComplete();

        // The overlay is running this very callback: it is deleted once the call has returned.
        juce::MessageManager::callAsync (
            [weakThis]
            {
                if (weakThis != nullptr)
                    weakThis->task.reset();
            });
    };

    task = std::make_unique<SvProgressBarTask> (database, std::move (walk), std::move (complete));
    parent.addAndMakeVisible (*task);
    task->setBounds (parent.getLocalBounds());
}
