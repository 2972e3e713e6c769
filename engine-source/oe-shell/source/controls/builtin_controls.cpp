#include <controls/builtin_controls.h>
#include <controls/js_midi_keyboard_model.h>

#include <controls/control_model.h>
#include <controls/js_combo_box_model.h>
#include <controls/js_knob_model.h>
#include <controls/js_label_model.h>
#include <controls/js_midi_keyboard_model.h>
#include <controls/js_text_box_model.h>
#include <controls/js_pad_model.h>
#include <controls/js_trigger_model.h>
#include <controls/js_waveform_model.h>

#include <ui/js_ui_wrapper.h>

#include <mutex>

namespace OndrelControls
{
void registerBuiltInControls()
{
    // Explicit calls rather than static initialisers in each control's file: the linker drops an
    // object file of a static library that nothing refers to, initialisers and all.
    static std::once_flag registered;
    std::call_once (registered,
                    []
                    {
                        // One line a control class, in any order (the registry keeps its own).
                        ControlPattern::ControlClass<JSWaveformModel>::registerClass ({"waveform"}, "Waveform");
                        ControlPattern::ControlClass<JSMIDIKeyboardModel>::registerClass ({"midi_keyboard"},
                                                                                          "MidiKeyboard");
                        ControlPattern::ControlClass<JSTextBoxModel>::registerClass ({"text_box"}, "TextBox");
                        JSKnobModel::registerClass();
                        ControlPattern::ControlClass<JSTriggerModel>::registerClass ({"trigger"}, "Trigger");
                        ControlPattern::ControlClass<JSPadModel>::registerClass ({"pad"}, "Pad");
                        ControlPattern::ControlClass<JSLabelModel>::registerClass ({"label"}, "Label");
                        ControlPattern::ControlClass<JSComboBoxModel>::registerClass ({"combobox"}, "ComboBox");
                    });
}

void installInScriptHost()
{
    registerBuiltInControls();
    JSUiWrapper::installInScriptHost();
}
} // namespace OndrelControls
