#pragma once

// A page stack with what the browser gives it: a command registry, a message bus, an options
// store of its own, an overlay slot that records the sources it is handed, and a main window
// whose width the test sets.

#include <browser/sv_view_stack.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <ui/application_commands.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace svtest
{
/** Counts the bus messages of the numbers it is registered for. */
class BusCounter : public SimpleMessageManager::Handler
{
public:
    BusCounter (SimpleMessageManager& busToWatch, std::initializer_list<int> ids) : bus (busToWatch)
    {
        for (auto id : ids)
            bus.registerHandler (id, this);
    }

    ~BusCounter() override { bus.removeHandler (this); }

    void handle (int id, SimpleMessageManager::MessageBase*) override
    {
        ++counts[id];
        order.add (juce::String (id));
    }

    /** Delivers what is pending, then forgets every count. */
    void reset()
    {
        deliverPendingMessages();
        counts.clear();
        order.clear();
    }

    /** The messages delivered since the last reset, in order ("7 7 42"). */
    juce::String delivered()
    {
        deliverPendingMessages();
        return order.joinIntoString (" ");
    }

    std::map<int, int> counts;
    juce::StringArray order;

private:
    SimpleMessageManager& bus;
};

struct ViewStackHarness
{
    ViewStackHarness()
    {
        mainWindow.setSize (1200, 800);
        stack.setBounds (0, 0, 800, 600);
    }

    SystemContext makeServices()
    {
        SystemContext context;
        context.messageManager = &bus;
        context.appOptions = &options;
        context.mainContentComponent = &mainWindow;
        return context;
    }

    TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    SimpleMessageManager bus;
    juce::Component mainWindow; // its own top-level component; its width decides the sidebar rule
    juce::Component browser;
    LayoutHolder layoutHolder{browser, {}};
    const SystemContext services = makeServices();
    juce::StringArray playerRequests;
    ViewStack stack{services, layoutHolder, commands,
                    [this] (bool allowed, bool fromPage)
                    { playerRequests.add (juce::String (allowed ? "show" : "hide") + (fromPage ? " page" : "")); }};
};
} // namespace svtest
