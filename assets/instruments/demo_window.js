// What the demo windows' scripts share. The build puts this in front of each demo instrument's
// own interface.js (assets/instruments/<product>/interface.js), and the joined script is the
// interface.js beside the content. It keeps the scale the user gave the window with its resize
// corner, for the controls drawn at that scale, and sets up the controls every demo window has
// alike; showDemoWaveform is for the product's script to call with the zone whose sample it
// shows.
var interfaceScale = 1;

(function () {
    const mainWindow = OndrelEngine.UI.getControlById("window");
    interfaceScale = mainWindow.uiScale;

    mainWindow.on("uiScale", function (scale) {
        interfaceScale = scale;
    });
})();

// What the window does when the host restores a project into the running instrument: the host
// calls one function for it (a second registration would take the first one's place), so each part
// of the window adds its step here, and the steps run in the order they were added.
function demoOnStateRestored(step) {
    const steps = globalThis.demoStateRestoredSteps = globalThis.demoStateRestoredSteps || [];

    if (steps.length === 0) {
        _registerTriggerFunction({}, "plugin", "stateRestored", function () {
            steps.forEach(function (each) { each(); });
        });
    }

    steps.push(step);
}

// The waveform shows the overview of the sample of the zone zoneId (its value path zonePath, as
// "Groups/0/Zones/0"), one column a pixel, and its drag zone shows the part of the sample that
// the zone plays: a drag of a handle sets the zone's start or its end there, a drag of the drag
// zone's body moves both. The part goes to the script array at keptTrim (the first frame and the
// frame after the last), which the host's project keeps: a project the host restores puts it back
// into the zone and the drag zone. The demo's reset gives the zone its whole sample again.
// Returns the view, for a window's script that gives the zone another sample: drawOverview() draws
// the zone's sample (false while the engine has no overview of it), playWhole() plays it whole
// and keeps that, takeKept() plays the kept part.
function showDemoWaveform(zoneId, zonePath, keptTrim) {
    const waveform = OndrelEngine.UI.getControlById("demo_waveform");

    if (!waveform || typeof content === "undefined")
        return null;

    const width = waveform.width;
    const frames = function () {
        const length = content.getValueAtPath(zonePath + "/Length");
        return length > 0 ? length : 0;
    };

    // The overview, when the engine has one: a content's sample keeps its own, a file's is there
    // once the instrument holds all of it (Sonivault Dadi's dropped file, when it is short).
    const drawOverview = function () {
        const overview = content.getWaveformOverview(zoneId, width, 0, 1, 0);

        if (overview)
            waveform.value = overview;

        return !!overview;
    };

    // The part in frames into the zone (the end first: the start stays below it) and into the
    // drag zone, in pixels.
    const play = function (start, end) {
        const length = frames();
        content.setValueAtPath(zonePath + "/End", end);
        content.setValueAtPath(zonePath + "/Start", start);
        content.setValueAtPath(zonePath + "/End", end);
        waveform.dragzone.x = length > 0 ? Math.round(start / length * width) : 0;
        waveform.dragzone.x2 = length > 0 ? Math.round(end / length * width) : width;
    };

    // The kept part, or the whole sample while none is kept that fits in it.
    const takeKept = function () {
        const kept = content.getValueAtPath(keptTrim);
        const length = frames();
        const fits = Array.isArray(kept) && kept[0] >= 0 && kept[1] > kept[0] && kept[1] <= length;
        play(fits ? kept[0] : 0, fits ? kept[1] : length);
    };

    const playWhole = function () {
        content.setValueAtPath(keptTrim, [0, 0]);
        takeKept();
    };

    waveform.on("dragzonePosition", function (position) {
        const length = frames();
        const x = Math.max(0, Math.min(width - 1, Math.round(position.x)));
        const x2 = Math.max(x + 1, Math.min(width, Math.round(position.x2)));
        const start = Math.round(x / width * length);
        const end = Math.max(start + 1, Math.round(x2 / width * length));
        play(start, end);
        content.setValueAtPath(keptTrim, [start, end]);
    });

    drawOverview();
    takeKept();

    demoOnStateRestored(takeKept);
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push({run: playWhole});

    return {drawOverview: drawOverview, playWhole: playWhole, takeKept: takeKept};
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
