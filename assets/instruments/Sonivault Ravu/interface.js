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

// The knobs: the demo's reset puts each back where the instrument starts it.
(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "volume_knob", value: 800}, {id: "pan_knob", value: 0}, {id: "tune_knob", value: 0});
})();
