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

// A pan as a musician reads it: "C" in the middle, otherwise how far to the side out of 100 and
// which side ("30 L", "100 R"), from the instrument's value (-1000 full left to 1000 full right).
function demoPanText(value) {
    const amount = Math.round(value / 10);
    return amount === 0 ? "C" : Math.abs(amount) + (amount < 0 ? " L" : " R");
}

// The label labelId shows the instrument's pan, bound to the knob knobId, as demoPanText writes it:
// when the window opens and whenever the knob's value changes (the user's turn, the host's
// automation, a restored project or the window's reset).
function showDemoPan(knobId, labelId) {
    const knob = OndrelEngine.UI.getControlById(knobId);
    const label = OndrelEngine.UI.getControlById(labelId);
    const parameters = typeof content !== "undefined" ? content.parameters : [];
    const pan = parameters.find(function (p) { return p.key === "pan"; });

    if (!knob || !label || !pan)
        return;

    const show = function () { label.text = demoPanText(pan.value); };
    show();
    knob.on("value", show);
}

// The Reset button's action, over what demoDefaults lists. An instrument value ({parameter: key})
// goes back to the default its script declares, written into the instrument: the sound changes,
// the host hears the value, and every control bound to it shows it. A control of the window's own,
// bound to no instrument value ({id, value}), shows its value again (a control's value assigned by
// the script only shows, so it is no way to reset an instrument value); a step of the window's own
// ({run}), such as keeping what a control shows again, runs in its turn.
(function () {
    const demo = {};

    _registerTriggerFunction(demo, "demo", "reset", function () {
        const parameters = typeof content !== "undefined" ? content.parameters : [];

        (globalThis.demoDefaults || []).forEach(function (entry) {
            if (entry.run !== undefined) {
                entry.run();
                return;
            }

            if (entry.parameter !== undefined) {
                const parameter = parameters.find(function (p) { return p.key === entry.parameter; });

                if (parameter)
                    parameter.value = parameter.defaultValue;

                return;
            }

            const control = OndrelEngine.UI.getControlById(entry.id);

            if (control)
                control.value = entry.value;
        });
    });
})();

// The toggles and the combo box: the demo's reset puts the instrument's dynamics (medium), its mute
// switch (off) and its kit (the first) back, and with them the toggles, the dynamics' rows and the
// combo box that show them.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "dynamics"}, {parameter: "mute"}, {parameter: "kit"});
})();
