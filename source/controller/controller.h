// bass::Controller: registers the parameters, shows their values as text, maps MIDI controllers,
// keeps the current preset's bookkeeping and saves it with the project.
#pragma once

#include <array>
#include <string>

#include "params/paramtable.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "presets/preset.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace bass {

using NormalizedValues = std::array<double, kNumParams>;

class Controller : public Steinberg::Vst::EditControllerEx1, public Steinberg::Vst::IMidiMapping {
 public:
  // Makes the editor's view for its controller; null where the build has no window for it.
  using ViewFactory = Steinberg::IPlugView* (*)(Controller& owner);

  // makeView: the editor the module links, or null for a controller without one, whose
  // createView answers null so that hosts show their own controls.
  explicit Controller(ViewFactory makeView = nullptr);

  // IPluginBase
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  // IEditController: state
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  // IEditController: parameters (index checked before the SDK's lookup). A value that is not
  // finite is refused with kInvalidArgument and leaves the parameter as it was; the rest are
  // clamped to 0..1.
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                   Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID tag,
                                                               Steinberg::Vst::ParamValue plainValue) SMTG_OVERRIDE;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
  // IUnitInfo (index checked before the SDK's lookup)
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE;
  // IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                            Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

  // Current preset and preset application.
  NormalizedValues snapshotValues();
  void applyValues(const NormalizedValues& values);
  void adoptPreset(const Preset& preset);
  bool applyPreset(const Preset& preset);
  void applyFactoryPreset(int index);
  int currentFactoryIndex();
  std::string currentPresetDisplayName();

  const std::string& presetName() const { return currentPresetName; }
  const NormalizedValues& presetValues() const { return currentPresetValues; }

  OBJ_METHODS(Controller, EditControllerEx1)
  DEFINE_INTERFACES
    DEF_INTERFACE(IMidiMapping)
  END_DEFINE_INTERFACES(EditControllerEx1)
  REFCOUNT_METHODS(EditControllerEx1)

 private:
  void clearCurrentPreset();
  // Takes a preset named by a saved controller state as the current one.
  void restoreCurrentPreset(const Preset& preset);

  ViewFactory makeView;
  std::string currentPresetName;
  NormalizedValues currentPresetValues;
  // Whether setComponentState asks the host to reread the values: not in hosts that reread them
  // on their own and hang on the request (see initialize).
  bool restartAfterStateLoad = true;
};

}  // namespace bass
