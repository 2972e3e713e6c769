// The script of Sonivault Ravu's demo window (interface.yaml), run after what the demo windows share
// (assets/instruments/demo_window.js, which the build puts in front of it). The waveform shows the
// sample of the kit's first zone (zone id 1: Kick 2, the pad of 35), its drag zone the part of it
// that the pad plays, kept in the waveform script's array "trim".
showDemoWaveform(1, "Groups/0/Zones/0", "Scripts/5/trim");

// The knobs: the pan's label shows its side; the demo's reset puts the kit's volume, pan and tune
// back where the instrument starts them.
showDemoPan("pan_knob", "pan_value");

(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "volume"}, {parameter: "pan"}, {parameter: "tune"});
})();

// The pattern's switch and pad: the demo's reset stops the pattern and gives it its first pad
// again (Kick 1).
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "play_pattern"}, {parameter: "pattern_pad"});
})();

// The slice editor over the demo loop: a slice on each of the loop's eight steps, a lane with a
// value per slice, the slice's level (1 as sampled, 0 silent; its tooltip shows the level being
// drawn in dB), two markers shading what lies before the first and after the last, and a grid of
// bars and beats. After every edit the slice points go to the loop's zone, whose slices the kit
// script plays from their keys and its pad, and to the kit script's array "slices", and after
// every edit the lane's values go to its array "lanes", which gives each slice its level; the
// host's project keeps both: the editor starts from what they hold, and takes them up again when
// the host restores a project into the running instrument.
(function () {
    const editor = OndrelEngine.UI.getControlById("demo_slice_editor");

    if (!editor)
        return;

    const loopZone = "Groups/0/Zones/5/Slices";
    const keptSlices = "Scripts/3/slices";
    const keptLanes = "Scripts/3/lanes";
    const keptLength = 128;
    const laneScale = 1000;
    const steps = 8;
    const stepLength = editor.audioLengthInSamples / steps;

    editor.grid.addMeasure({fractionOfBar: 1.0, tickWidth: 2, tickHeight: 12, tickColor: "FFF2E6D8",
                            font: {name: "Arial", size: 10, color: "FFF2E6D8"}});
    editor.grid.addMeasure({fractionOfBar: 0.25, tickWidth: 1, tickHeight: 6, tickColor: "FF8A8D96",
                            font: {name: "Arial", size: 10, color: "FF8A8D96"}});

    const lane = editor.addModulation({visible: true, active: true, color: "FF3A6EA5", resolution: 0.1,
                                       centerLine: {visible: false},
                                       tooltip: {enabled: true, width: 64, height: 18, backgroundColor: "FF2A2C33",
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

    // The kept lane values: their count, then each slice's value in thousandths. False, and the
    // lane left as it is, while nothing is kept or what is kept is not one value for each slice.
    const takeKeptLanes = function () {
        const kept = typeof content !== "undefined" ? content.getValueAtPath(keptLanes) : undefined;
        const count = Array.isArray(kept) ? kept[0] : 0;

        if (!(count > 0) || count !== lane.values.length || count >= kept.length)
            return false;

        lane.setValues(new Float64Array(kept.slice(1, count + 1).map(function (v) { return v / laneScale; })));
        return true;
    };

    // Without kept values that fit the slices, the lane's own pattern, repeated over as many
    // slices as there are: at the start, and when the host restores a project without them.
    const takeKeptLanesOrPattern = function () {
        if (takeKeptLanes())
            return;

        const pattern = [0.2, 0.5, 0.8, 0.4, 0.9, 0.3, 0.6, 0.7];
        lane.setValues(new Float64Array(lane.values.length).map(function (v, i) { return pattern[i % pattern.length]; }));
    };

    takeKeptLanesOrPattern();

    const markerStyle = function () {
        const style = {y: 0, width: 2, height: 158, color: "FFFFFFFF"};
        return {normal: style, hover: style, selected: style};
    };

    editor.addMarker({value: Math.floor(stepLength / 2), overlayColorLeft: "80000000", styles: markerStyle()});
    editor.addMarker({value: Math.floor(editor.audioLengthInSamples - stepLength / 2), overlayColorRight: "80000000",
                      styles: markerStyle()});

    // An array of the kept length: the numbers, then 0.
    const keptArray = function (numbers) {
        const kept = numbers.slice(0, keptLength);

        while (kept.length < keptLength)
            kept.push(0);

        return kept;
    };

    const handOverLanes = function () {
        if (typeof content === "undefined")
            return;

        const values = Array.from(lane.values).map(function (v) { return Math.round(v * laneScale); });
        content.setValueAtPath(keptLanes, keptArray([values.length].concat(values)));
    };

    const handOver = function () {
        if (typeof content === "undefined")
            return;

        const points = Array.from(editor.getSlicesForZoneModule());
        content.setValueAtPath(loopZone, points);
        content.setValueAtPath(keptSlices, keptArray(points));
        handOverLanes();
    };

    editor.on("sliceAdded", handOver);
    editor.on("sliceChanged", handOver);
    editor.on("slicesRemoved", handOver);
    editor.on("modulationChanged", function (modulation, slice, value) {
        modulation.tooltip.text = value > 0 ? (20 * Math.log10(value)).toFixed(1) + " dB" : "Off";
        handOverLanes();
    });

    handOver();

    // A project the host restores sets the kit's arrays after this script has run: the slices, the
    // lane and both step rows show (and the zone plays) what it holds.
    demoOnStateRestored(function () {
        takeKeptSlices();
        takeKeptLanesOrPattern();
        handOver();

        ["demo_steps", "demo_levels"].forEach(function (id) {
            const row = OndrelEngine.UI.getControlById(id);

            if (row)
                row.paramPath = row.paramPath;
        });
    });
})();
