#pragma once

#include <controls/control_model.h>

#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

/**
    The model of the step editor (YAML type "step_editor", script class "StepEditor"): a row of
    steps over a window of an integer array that lives in the instrument, each step on (its value
    above "min") or off. The control switches steps with the mouse and writes the array back.

    The array is found by "param_path", a value path in the first instrument
    ("Scripts/0/steps"); its last part must also name an instrument parameter, whose range becomes
    "min" and "max". The window runs from "start_index" to "end_index" ("end_index" -1 means to
    the end of the array; the first load replaces it). "div_size" above 0 widens the gap before
    every fourth step to that size. The step geometry and colours sit on the script's `step`
    object and in YAML under a "step" map or as flat "step." keys.

    Instrument values are read and written on the script thread only, as the engine edits values
    by path there: a refresh asked for anywhere else is posted there first, and an error found
    then (a path whose parameter does not exist) goes to the script's uncaught-error callback
    instead of being thrown into the script engine from another thread.

    Threads: the script thread writes through the accessors, the readers and the loads, the
    binding thread through the property readers, the message thread through the control's
    clicks. Every own field sits behind one lock and readers take copies; the control hears of
    every change through a posted call, also from the message thread.
*/
class JSStepEditorModel : public UiModelBase,
                          public HasBounds<JSStepEditorModel>,
                          public HasBackground<JSStepEditorModel>,
                          public Clickable<JSStepEditorModel>
{
public:
    /** The most steps a row shows and loads: an end index far past the start must not make the
        model copy, or the control lay out, millions of steps. */
    static constexpr int maxSteps = 4096;

    /** The geometry and colours of the steps (the script's `step` object). */
    struct Step
    {
        int x = 0, y = 0, width = 0, height = 0;
        int cornerRadius = 0, borderSizeX = 0, borderSizeY = 0, incrementHeight = 0;
        bool markDefault = false;
        std::string onColour = "FFFFFF", offColour = "000000";
        std::string backgroundColour = "000000", activeColour = "000000";
    };

    /** Everything the model holds of its own. */
    struct Settings
    {
        std::vector<double> values;
        double minimum = 0.0, maximum = 127.0;
        int divSize = 0, startIndex = 0, endIndex = -1, playHeadPosition = 0;
        std::string parameterPath;
        Step step;

        /** The number of steps the row shows: end index minus start index, or the number of
            values while the end index is -1; never negative, at most maxSteps. */
        int getStepCount() const noexcept;
    };

    /** The control's side: told on the message thread, always through a posted call. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The colours (or anything only painted) changed. */
        virtual void coloursChanged() {}
        /** The geometry, the range or the values changed. */
        virtual void stepsChanged() {}
        /** The play head moved. */
        virtual void playHeadChanged() {}
    };

    /** How a load reports a parameter that does not exist. */
    enum class ErrorRoute
    {
        /** Thrown into the script when the running native call returns. */
        raised,
        /** Handed to the script's uncaught-error callback: for loads no script call waits for. */
        reported
    };

    JSStepEditorModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads the own keys, flattens the node, then the base, bounds, background and click
        readers, the bindings and the load, stopping at the first that fails. */
    bool readFromYaml (const YAML::Node& node);

    /** Reads the options' own properties, then the mixins, the base, the bindings and the load. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Registers the play head, layout and appearance groups whose bound keys the description
        holds. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** The property readers: each re-reads its whole group (the current values as defaults) and
        tells the control. The layout reader takes the range of a "value" bound to an instrument
        parameter before "min" and "max", and asks for a load of the values. */
    void readLayout();
    void readAppearance();
    void readPlayHead();

    //==============================================================================
    /** Takes the range from the parameter that the path's last part names (lower-cased).
        @returns false, without a message, for an empty path; false with the error for a name
                 that names no parameter. Script thread. */
    bool resolveParameterRange (ErrorRoute route);

    /** Replaces the values by the window of the instrument array at the path (elements past the
        array load as 0), after resolveParameterRange; an end index of -1 becomes start index +
        the array's length. @returns whether values were loaded. Script thread. */
    bool loadValues (ErrorRoute route);

    /** Writes the values into the array at the path: each rounded to the nearest integer (ties
        to even) at start index + its position; a negative index is skipped, one past the array
        appends. Nothing without an instrument or when the path leads to no integer row.
        Script thread. */
    void writeValues();

    /** Stores one step's value from the control and posts the write of all values to the
        script thread. An index outside the values changes nothing. Message thread. */
    void setStepValue (int index, double value);

    //==============================================================================
    Settings getSettings() const;

    /** Sets an end index of -1 to start index + the number of values. @returns the settings as
        they are then. */
    Settings settleEndIndex();

    //==============================================================================
    /** Posts the load to the script thread, then the control's stepsChanged. Any thread. */
    void notifyStepsChanged();
    /** Loads at once (errors raised into the running call), then posts stepsChanged. Script
        thread, inside a native call. */
    void refreshFromScript();
    void notifyColoursChanged();
    void notifyPlayHeadChanged();

    Listener* getStepListener() const noexcept { return stepListener.load(); }
    void setStepListener (Listener* newListener) noexcept { stepListener = newListener; }

    juce::Component* createControl() override;

    /** Changes the fields under their lock (changeFields (Settings&)); the caller tells the
        control. Any thread. */
    template <typename Change> void change (Change&& changeFields)
    {
        const std::lock_guard<std::mutex> guard (fieldsLock);
        changeFields (settings);
    }

protected:
    /** Tells the control, always through a posted call. */
    void postToListener (void (Listener::*slot)());

private:
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    static void getStepProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setStepProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                 const v8::PropertyCallbackInfo<void>& info);

    void reportError (const std::string& message, ErrorRoute route) const;

    mutable std::mutex fieldsLock;
    Settings settings;

    std::atomic<Listener*> stepListener{nullptr};

    /** Script thread only. */
    v8::Global<v8::Object> stepObject;

    JUCE_DECLARE_NON_COPYABLE (JSStepEditorModel)
};
