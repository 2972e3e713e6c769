// The script of Sonivault Ravu's demo window (interface.yaml). It keeps the scale the user gave the
// window with its resize corner, for the controls drawn at that scale.
var interfaceScale = 1;

(function () {
    const mainWindow = OndrelEngine.UI.getControlById("window");
    interfaceScale = mainWindow.uiScale;

    mainWindow.on("uiScale", function (scale) {
        interfaceScale = scale;
    });
})();

// The waveform shows the overview of one of the demo instrument's samples, one column a pixel;
// the drag zone follows its handles: the script takes each dragged position back into the zone,
// which draws it there.
(function () {
    const waveform = OndrelEngine.UI.getControlById("demo_waveform");

    if (!waveform || typeof content === "undefined")
        return;

    const overview = content.getWaveformOverview(1, waveform.width, 0, 1, 0);

    if (overview)
        waveform.value = overview;

    waveform.on("dragzonePosition", function (position) {
        waveform.dragzone.x = position.x;
        waveform.dragzone.x2 = position.x2;
    });
})();

// The step rows edit the demo kit's pattern, the integer arrays "steps" and "levels" of one of the
// kit's scripts. A path names its parameter too, which the processor publishes only after this
// script ran: until then setting the path throws, and the rows try again a moment later.
(function () {
    const steps = OndrelEngine.UI.getControlById("demo_steps");
    const levels = OndrelEngine.UI.getControlById("demo_levels");

    if (!steps || !levels || typeof content === "undefined" || typeof content.getValueAtPath !== "function")
        return;

    let script = -1;

    for (let index = 0; index < 8 && script < 0; ++index) {
        const found = content.getValueAtPath("Scripts/" + index + "/levels");

        if (Array.isArray(found) && found.length === 16)
            script = index;
    }

    if (script < 0)
        return;

    let tries = 0;
    const connect = setInterval(function () {
        try {
            steps.paramPath = "Scripts/" + script + "/steps";
            levels.paramPath = "Scripts/" + script + "/levels";
            clearInterval(connect);
        } catch (e) {
            if (++tries >= 100)
                clearInterval(connect);
        }
    }, 10);
})();
