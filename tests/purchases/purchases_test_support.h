#pragma once

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"

#include <purchases/sv_purchase_action_manager.h>

#include <atomic>
#include <vector>

namespace purchasetest
{
/** Records every question like RecordingNotify, and answers the three-button ones with a
    chosen index, so no answer opens a web browser.
*/
class AnsweringNotify : public svtest::RecordingNotify
{
public:
    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String& b1, const juce::String& b2, const juce::String& b3,
                                         int width, ResultCallback onResult, int) override
    {
        shown.push_back ({-1, 0, title, message, width});
        buttons.push_back ({b1, b2, b3});
        onResult ((ButtonResult)buttonAnswer);
        return nullptr;
    }

    int buttonAnswer = 2; // "CANCEL" of the pack question; none of a list's
    std::vector<juce::StringArray> buttons;
};

/** What the manager told its listener, in order: "started", "finished ok" or "finished failed". */
class RecordingListener : public PurchaseActionManager::Listener
{
public:
    void purchaseStarted (const juce::Uuid& id) override { events.push_back ({id, "started"}); }
    void purchaseFinished (const juce::Uuid& id, bool ok) override
    {
        events.push_back ({id, ok ? "finished ok" : "finished failed"});
    }
    void packPriceReceived (const PriceRequest& request, bool) override { prices.push_back (request); }
    void purchaseQueueUpdated() override { ++queueUpdates; }

    bool finished (const juce::Uuid& id) const
    {
        for (auto& e : events)
            if (e.first == id && e.second.startsWith ("finished"))
                return true;

        return false;
    }

    juce::String last (const juce::Uuid& id) const
    {
        juce::String text;

        for (auto& e : events)
            if (e.first == id)
                text = e.second;

        return text;
    }

    std::vector<std::pair<juce::Uuid, juce::String>> events;
    std::vector<PriceRequest> prices;
    int queueUpdates = 0;
};
} // namespace purchasetest
