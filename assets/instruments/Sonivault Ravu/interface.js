// The script of Sonivault Ravu's demo window (interface.yaml), run after what the demo windows share
// (assets/instruments/demo_window.js, which the build puts in front of it). The waveform shows the
// overview of the instrument's sample at index 1.
showDemoWaveform(1);

// The knobs: the demo's reset puts the kit's volume, pan and tune back where the instrument
// starts them.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "volume"}, {parameter: "pan"}, {parameter: "tune"});
})();

// The slice editor over the demo loop: a slice on each of the loop's eight steps, a lane with a
// value per slice (its tooltip shows the value being drawn), two markers shading what lies before
// the first and after the last, and a grid of bars and beats. After every edit the slice points
// go to the loop's zone, which plays them, and to the kit script's array "slices", which the
// host's project keeps: the editor starts from what that array holds, and takes it up again when
// the host restores a project into the running instrument.
(function () {
    const editor = OndrelEngine.UI.getControlById("demo_slice_editor");

    if (!editor)
        return;

    const loopZone = "Groups/0/Zones/5/Slices";
    const keptSlices = "Scripts/2/slices";
    const keptLength = 128;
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

    // The kept points: their count, the slices' starts, and the end of the last (no slice of its
    // own). False, and the editor left as it is, while nothing is kept.
    const takeKeptSlices = function () {
        const kept = typeof content !== "undefined" ? content.getValueAtPath(keptSlices) : undefined;
        const count = Array.isArray(kept) ? kept[0] : 0;

        if (!(count > 0))
            return false;

        editor.clearSlices();

        for (let i = 1; i <= count && i < kept.length; ++i) {
            if (kept[i] < editor.audioLengthInSamples)
                editor.addSlice(kept[i]);
        }

        return true;
    };

    if (!takeKeptSlices()) {
        for (let i = 0; i < steps; ++i)
            editor.addSlice(i * stepLength);
    }

    lane.setValues(new Float64Array([0.2, 0.5, 0.8, 0.4, 0.9, 0.3, 0.6, 0.7]));

    const markerStyle = function () {
        const style = {y: 0, width: 2, height: 158, color: "FFFFFFFF"};
        return {normal: style, hover: style, selected: style};
    };

    editor.addMarker({value: Math.floor(stepLength / 2), overlayColorLeft: "80000000", styles: markerStyle()});
    editor.addMarker({value: Math.floor(editor.audioLengthInSamples - stepLength / 2), overlayColorRight: "80000000",
                      styles: markerStyle()});

    const handOver = function () {
        if (typeof content === "undefined")
            return;

        const points = Array.from(editor.getSlicesForZoneModule());
        content.setValueAtPath(loopZone, points);

        const kept = points.slice(0, keptLength);

        while (kept.length < keptLength)
            kept.push(0);

        content.setValueAtPath(keptSlices, kept);
    };

    editor.on("sliceAdded", handOver);
    editor.on("sliceChanged", handOver);
    editor.on("slicesRemoved", handOver);
    editor.on("modulationChanged", function (modulation, slice, value) {
        modulation.tooltip.text = value.toFixed(1);
    });

    handOver();

    // A project the host restores sets the kit's arrays after this script has run: the slices and
    // both step rows show (and the zone plays) what it holds.
    const restored = {};

    _registerTriggerFunction(restored, "plugin", "stateRestored", function () {
        takeKeptSlices();
        handOver();

        ["demo_steps", "demo_levels"].forEach(function (id) {
            const row = OndrelEngine.UI.getControlById(id);

            if (row)
                row.paramPath = row.paramPath;
        });
    });
})();
