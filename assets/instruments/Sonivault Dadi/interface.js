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
