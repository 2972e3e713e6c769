// What the demo windows' scripts share. The build puts this in front of each demo instrument's
// own interface.js (assets/instruments/<product>/interface.js), and the joined script is the
// interface.js beside the content. It keeps the scale the user gave the window with its resize
// corner, for the controls drawn at that scale, and sets up the controls every demo window has
// alike; showDemoWaveform is for the product's script to call with the sample it shows.
var interfaceScale = 1;

(function () {
    const mainWindow = OndrelEngine.UI.getControlById("window");
    interfaceScale = mainWindow.uiScale;

    mainWindow.on("uiScale", function (scale) {
        interfaceScale = scale;
    });
})();

// The waveform shows the overview of the demo instrument's sample at sampleIndex, one column a
// pixel; the drag zone follows its handles: the script takes each dragged position back into the
// zone, which draws it there.
function showDemoWaveform(sampleIndex) {
    const waveform = OndrelEngine.UI.getControlById("demo_waveform");

    if (!waveform || typeof content === "undefined")
        return;

    const overview = content.getWaveformOverview(sampleIndex, waveform.width, 0, 1, 0);

    if (overview)
        waveform.value = overview;

    waveform.on("dragzonePosition", function (position) {
        waveform.dragzone.x = position.x;
        waveform.dragzone.x2 = position.x2;
    });
}

// The Reset button's action: every control listed in demoDefaults ({id, value}) gets its value back.
(function () {
    const demo = {};

    _registerTriggerFunction(demo, "demo", "reset", function () {
        (globalThis.demoDefaults || []).forEach(function (entry) {
            const control = OndrelEngine.UI.getControlById(entry.id);

            if (control)
                control.value = entry.value;
        });
    });
})();

// The toggles: the demo's reset shows the instrument's dynamics at medium and the mute switch off.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "dynamics_soft_toggle", value: false}, {id: "dynamics_medium_toggle", value: true}, {id: "dynamics_hard_toggle", value: false},
        {id: "mute_toggle", value: false});
})();

// The combo box: each choice the user makes is printed with the item's text; the demo's reset
// chooses the first kit again.
(function () {
    const combo = OndrelEngine.UI.getControlById("demo_combo");

    if (!combo)
        return;

    combo.on("value", function (index) {
        console.log("Combo box choice: " + (index >= 0 ? combo.items[index] : "none"));
    });

    (globalThis.demoDefaults = globalThis.demoDefaults || []).push({id: "demo_combo", value: 1});
})();
