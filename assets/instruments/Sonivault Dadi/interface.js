// The script of Sonivault Dadi's demo window (interface.yaml). It keeps the scale the user gave the
// window with its resize corner, for the controls drawn at that scale.
var interfaceScale = 1;

(function () {
    const mainWindow = OndrelEngine.UI.getControlById("window");
    interfaceScale = mainWindow.uiScale;

    mainWindow.on("uiScale", function (scale) {
        interfaceScale = scale;
    });
})();

// The knobs and the slider: the demo's reset puts each back where the instrument starts it.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "pan_knob", value: 0}, {id: "tune_knob", value: 0}, {id: "volume_slider", value: 800});
})();
