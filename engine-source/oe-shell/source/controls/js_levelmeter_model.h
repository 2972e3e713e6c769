#pragma once

#include <controls/js_levelmeter_ballistics.h>

#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <string>

//==============================================================================
/**
    The model of a level meter (YAML type "levelmeter", script class "Levelmeter"): one or two
    levels of the value bound with "value&", drawn as bars with a falling peak marker, as a
    position line within a visible section, or as one frame of a filmstrip picture, on a linear
    or a logarithmic scale.

    "value&" bound to an instrument parameter takes the parameter's range as min and max; a meter
    without "value&" shows nothing. The settings (first group) show at the next poll; the look
    (colours, marker thickness, filmstrip: second group) reaches the control as a change.

    Threads: the script thread writes the values (accessors, readers), binding callbacks write them
    on whatever thread delivers the change and the message thread reads them while it polls and
    paints. The values therefore sit behind one lock and are handed out as copies.
*/
class JSLevelmeterModel : public UiModelBase,
                          public HasBounds<JSLevelmeterModel>,
                          public HasBackground<JSLevelmeterModel>
{
public:
    struct Values
    {
        bool peakHold = true;
        bool vertical = true;
        bool logScale = true;
        bool fillArea = true;
        bool inverted = false;
        bool stereo = false;
        bool positionIndicator = false;
        double rampUpFactor = 0.989;
        double rampDownFactor = 0.21714;
        double maxRampDownSpeed = 0.1;
        double minValue = 0.0;
        double maxValue = 0.0;
        std::string levelColor = "ff008000";
        std::string peakColor = "ffff0000";
        int indicatorThickness = 1;
        std::string filmstripPath;
        int filmstripCount = 0;
        int filmstripWidth = -1;
        int filmstripHeight = -1;
        bool filmstripVertical = true;
        double visibleSectionStart = 0.0;
        double visibleSectionEnd = 1.0;
        /** Whether the description gave the width or the height: a filmstrip keeps those. */
        bool widthGiven = false;
        bool heightGiven = false;

        /** What the bars of one paint need. */
        LevelmeterBarSettings barSettings() const;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The look changed: reload the filmstrip, re-parse the colours and repaint. Message
            thread. */
        virtual void appearanceChanged() = 0;
    };

    /** The script class's constructor callback makes it: the defaults, "type" and "id" only.
        Script thread. */
    JSLevelmeterModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    juce::Component* createControl() override;

    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** The own keys (a "filmstrip" map, or the flat "filmstrip.*" keys without one), then the
        base, the mixins and the bindings. A direction other than "vertical" or "horizontal" is
        reported and keeps the previous one; the reading goes on. */
    bool readFromYaml (const YAML::Node& node);
    void readFromJs (v8::Local<v8::Object> options);
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    Values getValues() const;

    /** The metered numbers: the bound value's numbers, none without "value&". Message thread. */
    std::vector<double> readLevels() const;

    /** Stores the filmstrip's derived direction and count. Message thread. */
    void setDerivedFilmstrip (bool vertical, int count);

    /** Brings a change of the look to the control: at once on the message thread (outside the
        play edition), else posted. Any thread. */
    void updateControl();

    Listener* getMeterListener() const noexcept { return meterListener.load(); }
    void setMeterListener (Listener* newListener) noexcept { meterListener = newListener; }

    static constexpr const char* directionError = "Error: Direction must either be 'vertical' or 'horizontal'";

private:
    void refreshBoundSettings();
    void refreshBoundAppearance();

    /** Stores one own script property; false for a direction that names none (reported). */
    bool storeJsValue (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);
    bool storeFilmstripValue (v8::Isolate* isolate, const std::string& name, v8::Local<v8::Value> value);

    /** Stores a script's direction text into the member; false, storing nothing, for a text that
        names no direction or that does not convert. */
    bool storeDirection (v8::Isolate* isolate, v8::Local<v8::Value> value, bool Values::*member);

    /** Stores an already converted value, under the lock. */
    template <typename T> void storeValue (T Values::*member, T converted)
    {
        const std::lock_guard<std::mutex> guard (valuesLock);
        values.*member = std::move (converted);
    }

    static void getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getFilmstripAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setFilmstripAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                      const v8::PropertyCallbackInfo<void>& info);

    mutable std::mutex valuesLock;
    Values values;

    /** The "value" entry of the property table while "value&" is bound; not owned. */
    std::atomic<UiProperty*> valueBinding{nullptr};
    std::atomic<Listener*> meterListener{nullptr};
    v8::Global<v8::Object> filmstripObject;

    JUCE_DECLARE_NON_COPYABLE (JSLevelmeterModel)
};
