#pragma once

// What the export settings window and the buy dialog tests share: a private option store, a
// session with prepared answers, and mouse events for moving the windows.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <auditionplayer/sv_export_settings_session.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace exportwindowstest
{
/** A session whose answers the test sets; it counts the purchases asked of it. */
class PreparedExportSession : public AuditionExportSession
{
public:
    int tracksInUse = 0;
    bool currentItem = false;
    int currentState = ItemActionManager::noItem;
    int currentPrice = -1;
    std::vector<CloudItemLite> toPurchase;

    int currentPurchases = 0;
    int trackPurchases = 0;

    /** Items that cost these points. */
    static std::vector<CloudItemLite> itemsCosting (const std::vector<int>& prices)
    {
        std::vector<CloudItemLite> items;

        for (auto price : prices)
        {
            CloudItemLite item;
            item.uuid = juce::Uuid();
            item.name = "item " + juce::String ((int)items.size());
            item.points = price;
            items.push_back (item);
        }

        return items;
    }

    /** Tells the listeners, as a real session does after a change. */
    void changed() { notifyExportSessionChanged(); }

    int countTracksInUse() const override { return tracksInUse; }
    bool hasCurrentItem() const override { return currentItem; }
    int getCurrentItemState() const override { return currentItem ? currentState : ItemActionManager::noItem; }
    int getCurrentItemPrice() const override { return currentItem ? currentPrice : -1; }
    std::vector<CloudItemLite> getItemsToPurchase() const override { return toPurchase; }

    bool purchaseCurrentItem() override
    {
        if (!currentItem)
            return false;

        ++currentPurchases;
        return true;
    }

    int purchaseItemsOnTracks() override
    {
        ++trackPurchases;
        return (int)toPurchase.size();
    }
};

/** An option store of its own in a temporary folder, with the default table's export values. */
struct PrivateOptions
{
    PrivateOptions()
    {
        using namespace SettingsKeys;
        store = std::make_unique<zel::AppOptions> (folder / "options.xml");
        store->setValue (libraryLocation, (folder / "Library").getFullPathName());
        store->setValue (export_preferred_setting, 1);
        store->setValue (export_hide_sv, false);
        store->setValue (export_show_sv_after, false);
        store->setValue (export_normalise, false);
        store->setValue (export_use_destination_folder, false);
        store->setValue (export_destination_folder, juce::String());
        store->setValue (export_window_x, -1.0);
        store->setValue (export_window_y, -1.0);
    }

    ~PrivateOptions() { svtest::deliverPendingMessages(); }

    juce::var operator[] (const juce::Identifier& key) const { return store->getValue (key); }

    svtest::TempFolder folder;
    std::unique_ptr<zel::AppOptions> store;
};

/** The work area of the display that holds r. */
inline juce::Rectangle<int> userAreaFor (juce::Rectangle<int> r)
{
    return juce::Desktop::getInstance().getDisplays().getDisplayForRect (r)->userArea;
}

/** Presses the window at a point, drags it by delta and lets go, as the mouse does. */
inline void dragWindowBy (juce::Component& window, juce::Point<int> pressAt, juce::Point<int> delta)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto time = juce::Time::getCurrentTime();
    const auto downScreen = window.localPointToGlobal (pressAt).toFloat();

    auto eventAt = [&] (juce::Point<float> screen, juce::ModifierKeys mods)
    {
        const auto local = window.getLocalPoint (nullptr, screen);
        return juce::MouseEvent (source, local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &window, &window, time,
                                 pressAt.toFloat(), time, 1, false);
    };

    const auto pressed = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
    source.setScreenPosition (downScreen);
    window.mouseDown (eventAt (downScreen, pressed));
    // A window on the desktop follows the live pointer, not the event's position: move it.
    if (!delta.isOrigin()) // a click that does not move brings no drag
    {
        source.setScreenPosition (downScreen + delta.toFloat());
        window.mouseDrag (eventAt (downScreen + delta.toFloat(), pressed));
    }

    window.mouseUp (eventAt (downScreen + delta.toFloat(), {}));
}

/** Saves a snapshot as a PNG in the test output folder and reads it back. */
inline juce::Image saveSnapshot (juce::Component& component, const juce::String& name)
{
    const auto shot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (shot, out))
            return {};
    }
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace exportwindowstest
