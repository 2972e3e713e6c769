#include "sv_performed_edit_hand_over.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
using PerformedEdits = std::vector<std::unique_ptr<juce::UndoableAction>>;

/** An edit that has already been performed elsewhere: entering it must not perform it again. */
class AlreadyPerformedEdit : public juce::UndoableAction
{
public:
    explicit AlreadyPerformedEdit (std::unique_ptr<juce::UndoableAction> performedEdit)
        : edit (std::move (performedEdit))
    {
    }

    bool perform() override
    {
        if (std::exchange (enteredOnly, false))
            return true;

        return edit->perform();
    }

    bool undo() override { return edit->undo(); }

    int getSizeInUnits() override { return edit->getSizeInUnits(); }

private:
    std::unique_ptr<juce::UndoableAction> edit;
    bool enteredOnly = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlreadyPerformedEdit)
};
} // namespace

//==============================================================================
bool PerformedEditHandOver::Batch::perform (std::unique_ptr<juce::UndoableAction> edit)
{
    if (edit == nullptr || !edit->perform())
        return false;

    performed.push_back (std::move (edit));
    return true;
}

//==============================================================================
/** What a posted delivery holds on to: the undo manager while the hand-over lives. */
struct PerformedEditHandOver::Target
{
    explicit Target (juce::UndoManager& manager) : undoManager (&manager) {}

    /** Message thread. */
    static void deliver (std::shared_ptr<Target> target, std::shared_ptr<PerformedEdits> edits,
                         const juce::String& name)
    {
        // Without a message loop (or while it shuts down) the call is deleted with the edits.
        juce::MessageManager::callAsync ([target, edits, name] { target->enter (target, edits, name); });
    }

    void enter (const std::shared_ptr<Target>& self, const std::shared_ptr<PerformedEdits>& edits,
                const juce::String& name)
    {
        // Held while entering, so that a hand-over destroyed on another thread waits for this
        // short step rather than leaving a dangling undo manager behind.
        const std::lock_guard<std::mutex> guard (lock);

        if (undoManager == nullptr)
            return;

        // An undo or redo under way would refuse every edit (and lose it): enter them after it.
        if (undoManager->isPerformingUndoRedo())
        {
            deliver (self, edits, name);
            return;
        }

        undoManager->beginNewTransaction (name);

        for (auto& edit : *edits)
            undoManager->perform (new AlreadyPerformedEdit (std::move (edit))); // the manager owns it

        // Whatever the user does next is an undo step of its own.
        undoManager->beginNewTransaction();
    }

    std::mutex lock;
    juce::UndoManager* undoManager; // guarded by lock; null once the hand-over has gone
};

//==============================================================================
PerformedEditHandOver::PerformedEditHandOver (juce::UndoManager& undoManager)
    : target (std::make_shared<Target> (undoManager))
{
}

PerformedEditHandOver::~PerformedEditHandOver()
{
    const std::lock_guard<std::mutex> guard (target->lock);
    target->undoManager = nullptr;
}

void PerformedEditHandOver::handOver (Batch& batch, const juce::String& transactionName)
{
    if (batch.isEmpty())
        return;

    auto edits = std::make_shared<PerformedEdits> (std::move (batch.performed));
    batch.performed.clear();
    Target::deliver (target, std::move (edits), transactionName);
}
