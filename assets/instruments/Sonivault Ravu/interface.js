// The script of Sonivault Ravu's demo window (interface.yaml), run after what the demo windows share
// (assets/instruments/demo_window.js, which the build puts in front of it). The waveform shows the
// overview of the instrument's sample at index 1.
showDemoWaveform(1);

// The knobs: the demo's reset puts each back where the instrument starts it.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "volume_knob", value: 800}, {id: "pan_knob", value: 0}, {id: "tune_knob", value: 0});
})();

// The slice editor over the demo loop: a slice on each of the loop's eight steps, a lane with a
// value per slice (its tooltip shows the value being drawn), two markers shading what lies before
// the first and after the last, and a grid of bars and beats. After every edit the slice points
// go to the loop's zone, which plays them.
(function () {
    const editor = OndrelEngine.UI.getControlById("demo_slice_editor");

    if (!editor)
        return;

    const loopZone = "Groups/0/Zones/5/Slices";
    const steps = 8;
    const stepLength = editor.audioLengthInSamples / steps;

    editor.grid.addMeasure({fractionOfBar: 1.0, tickWidth: 2, tickHeight: 12, tickColor: "FFF2E6D8",
                            font: {name: "Arial", size: 10, color: "FFF2E6D8"}});
    editor.grid.addMeasure({fractionOfBar: 0.25, tickWidth: 1, tickHeight: 6, tickColor: "FF8A8D96",
                            font: {name: "Arial", size: 10, color: "FF8A8D96"}});

    const lane = editor.addModulation({visible: true, active: true, color: "FF3A6EA5", resolution: 0.1,
                                       centerLine: {visible: false},
                                       tooltip: {enabled: true, width: 40, height: 18, backgroundColor: "FF2A2C33",
                                                 font: {name: "Arial", size: 11, color: "FFF2E6D8"}}});

    for (let i = 0; i < steps; ++i)
        editor.addSlice(i * stepLength);

    lane.setValues(new Float64Array([0.2, 0.5, 0.8, 0.4, 0.9, 0.3, 0.6, 0.7]));

    const markerStyle = function () {
        const style = {y: 0, width: 2, height: 158, color: "FFFFFFFF"};
        return {normal: style, hover: style, selected: style};
    };

    editor.addMarker({value: Math.floor(stepLength / 2), overlayColorLeft: "80000000", styles: markerStyle()});
    editor.addMarker({value: Math.floor(editor.audioLengthInSamples - stepLength / 2), overlayColorRight: "80000000",
                      styles: markerStyle()});

    const handOver = function () {
        if (typeof content !== "undefined")
            content.setValueAtPath(loopZone, Array.from(editor.getSlicesForZoneModule()));
    };

    editor.on("sliceAdded", handOver);
    editor.on("sliceChanged", handOver);
    editor.on("slicesRemoved", handOver);
    editor.on("modulationChanged", function (modulation, slice, value) {
        modulation.tooltip.text = value.toFixed(1);
    });

    handOver();
})();
