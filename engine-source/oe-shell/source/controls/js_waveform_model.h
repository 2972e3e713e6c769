#pragma once

#include <controls/control_model.h>
#include <controls/waveform_geometry.h>

#include <ui/clickable.h>
#include <ui/has_background.h>
#include <ui/has_bounds.h>
#include <ui/has_font.h>
#include <ui/has_margin.h>
#include <ui/ui_model_base.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/**
    The model of the waveform control (YAML type "waveform", script class "Waveform"): an overview
    of audio drawn as a row of columns, each spanning the lowest and the highest level of one slice
    of the audio around a centre line, with two optional draggable regions over it, the dragzone
    and the markers, each bounded by two handle pictures.

    The value is the overview as bytes: bytes 0 to 2 are a header that is not read, then one pair
    (low level, high level) per column, each a byte around 128. The value comes from a binding
    ("value&") or from the script's `value`, a Uint8Array; its columns are derived when it changes,
    at most one per pixel of the model's width at that time.

    Script side: the accessors of the appearance ("waveformColor", "gradientCenterColor",
    "gradientEndColor", "horizontalAxisColor", "waveformUnavailableText", "waveWidth",
    "wavesHorizontalSpacing", "verticalPadding", "fitHeight", "paintCenterLine",
    "drawUsingLegacy"), "value", and the two region objects "dragzone" and "markers". An options
    object names the spacing "waveHorizontalSpacing" (without the s); the accessor and the YAML key
    keep it ("waves_horizontal_spacing"). A drag of a region posts "dragzonePosition" or "markers"
    with {x, y, x2, y2}, the edges the drag stored; a position set by the script posts nothing.

    Threads: the script thread writes through the accessors and the readers, the binding thread
    through the property readers, the message thread through the drag step and the paint (which
    raises the spacing to the wave width). Every own field sits behind one lock, and readers take
    copies; the control hears of changes through notifyControl (at once on the message thread,
    posted from any other).
*/
class JSWaveformModel : public UiModelBase,
                        public HasBounds<JSWaveformModel>,
                        public HasBackground<JSWaveformModel>,
                        public HasMargin<JSWaveformModel>,
                        public HasFont<JSWaveformModel>,
                        public Clickable<JSWaveformModel>
{
public:
    /** The play edition's waveform takes no clicks. */
    using DrumEditionOnlyMixins = ControlPattern::MixinList<Clickable>;

    /** What the columns look like. */
    struct Appearance
    {
        std::string waveformColour = "FF90A4AE";
        std::string gradientCentreColour, gradientEndColour;
        std::string horizontalAxisColour = "FF90A4AE";
        std::string unavailableText;
        double waveWidth = 1.0;
        int spacing = 0;
        int verticalPadding = 0;
        bool fitHeight = false;
        bool paintCentreLine = false;
        bool drawUsingLegacy = true;
    };

    /** One region of handles (the dragzone or the markers). The markers have no overlay and
        never pan; their canResize starts true. */
    struct Region
    {
        bool enabled = false;
        WaveformGeometry::RegionEdges edges;
        std::string leftHandleImage, rightHandleImage;
        std::string backgroundColour = "00FFFFFF";
        std::string overlayColour = "00FFFFFF";
        int leftHandleWidth = 0, leftHandleHeight = 0, rightHandleWidth = 0, rightHandleHeight = 0;
        bool canResize = false;
        bool canPan = false;

        WaveformGeometry::RegionShape getShape() const noexcept
        {
            return {leftHandleWidth,   leftHandleHeight, rightHandleWidth,
                    rightHandleHeight, canResize,        canPan};
        }
    };

    /** The value as received and the columns derived from it. */
    struct Overview
    {
        std::vector<uint8_t> bytes;
        WaveformGeometry::Columns columns;
    };

    /** The control's side: told on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value was set or re-read. */
        virtual void valueChanged() = 0;
        /** The dragzone's edges were set by the script or a binding. */
        virtual void dragzonePositionChanged() = 0;
        /** The markers' edges were set by the script or a binding. */
        virtual void markersPositionChanged() = 0;
        /** Any other property changed. */
        virtual void appearanceChanged() = 0;
    };

    /** Makes a model with the defaults and its two region objects. Script thread. */
    JSWaveformModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    //==============================================================================
    /** The accessors of the class and the templates of the region objects. Script thread. */
    static void initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type);
    static void forgetOwnTemplates (v8::Isolate* isolate);

    /** Reads the own keys, then the base, bounds, background, font, margin and click readers and
        the bindings, stopping at the first reader that fails. A "value" sequence with an item that
        is not a one-character scalar is reported as a script error and leaves the value as it was;
        the rest is read. @returns false when a step failed or the value was refused */
    bool readFromYaml (const YAML::Node& node);

    /** Reads the options' own properties, then every mixin reader, the base and the bindings.
        Script thread. */
    void readFromJs (v8::Local<v8::Object> options);

    /** Registers the readers of each group whose bound keys the description holds. @returns true */
    bool registerBindings (const BoundKeys& boundKeys);

    //==============================================================================
    /** The property readers: re-read their group from the property table (the current values as
        defaults) and tell the control. The value reader derives the columns first. */
    void readAppearance();
    void readValue();
    void readDragzone();
    void readDragzonePosition();
    void readMarkers();
    void readMarkersPosition();

    //==============================================================================
    /** Stores new bytes and derives their columns at the model's current width. Any thread. */
    void setValue (std::vector<uint8_t> bytes);

    /** Stores the edges a drag gave and posts "dragzonePosition" (or "markers") with them to
        the script; the control is not told. Message thread. */
    void setDragzonePosition (const WaveformGeometry::RegionEdges& edges);
    void setMarkersPosition (const WaveformGeometry::RegionEdges& edges);

    /** The paint's rule: a spacing below the wave width becomes the wave width, in the model.
        @returns the spacing as it is now */
    int raiseSpacingToWaveWidth();

    //==============================================================================
    Appearance getAppearance() const;
    Overview getOverview() const;
    Region getDragzone() const;
    Region getMarkers() const;

    /** Copies of all four under one lock, for one paint. */
    struct Snapshot
    {
        Appearance appearance;
        Overview overview;
        Region dragzone, markers;
    };

    Snapshot getSnapshot() const;

    //==============================================================================
    void notifyValueChanged();
    void notifyDragzonePositionChanged();
    void notifyMarkersPositionChanged();
    void notifyAppearanceChanged();

    Listener* getWaveformListener() const noexcept { return waveformListener.load(); }
    void setWaveformListener (Listener* newListener) noexcept { waveformListener = newListener; }

    juce::Component* createControl() override;

private:
    static void getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    static void setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);
    /** The accessors of the two region objects; each object's template names its region. */
    template <bool isDragzone>
    static void getRegionProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    template <bool isDragzone>
    static void setRegionProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                   const v8::PropertyCallbackInfo<void>& info);

    void postPosition (const char* callbackName, const WaveformGeometry::RegionEdges& edges);
    /** Re-reads one region's look from the keys under prefix, keeping its edges; only the
        dragzone has an overlay and can pan. */
    void readRegion (const std::string& prefix, Region& region, bool isDragzone);
    /** Re-reads one region's edges from the keys under prefix. */
    void readRegionEdges (const std::string& prefix, Region& region);

    mutable std::mutex fieldsLock;
    Appearance appearance;
    Overview overview;
    Region dragzone;
    Region markers;

    std::atomic<Listener*> waveformListener{nullptr};

    /** Script thread only. */
    v8::Global<v8::Object> dragzoneObject, markersObject;

    JUCE_DECLARE_NON_COPYABLE (JSWaveformModel)
};
