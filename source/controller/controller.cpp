#include "controller/controller.h"

#include <cmath>
#include <cstring>

#include "params/identifiers.h"
#include "params/valuetext.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

namespace bass {

using namespace Steinberg;
using namespace Steinberg::Vst;

Controller::Controller(ViewFactory makeView) : makeView(makeView), currentPresetValues(defaultNormalizedValues()) {}

namespace {

int32 parameterFlags(uint32_t id) {
  if (id == kAllSoundsOff) return ParameterInfo::kIsHidden;
  if (id == kBypass) return ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
  if (isOutputParam(id)) return ParameterInfo::kIsReadOnly;
  return ParameterInfo::kCanAutomate;
}

// Ardour reads every value again after it has handed over a state, and Ardour 7 takes a restart
// request from inside that hand-over on a lock the hand-over itself holds, which hangs the host.
bool hostRereadsStateValues(FUnknown* context) {
  FUnknownPtr<IHostApplication> host(context);
  String128 name{};
  if (!host || host->getName(name) != kResultOk) return false;
  name[127] = 0;
  char ascii[128];
  UString(name, 128).toAscii(ascii, 128);
  return std::strncmp(ascii, "Ardour", 6) == 0;
}

}  // namespace

tresult PLUGIN_API Controller::initialize(FUnknown* context) {
  const tresult result = EditControllerEx1::initialize(context);
  if (result != kResultOk) return result;
  restartAfterStateLoad = !hostRereadsStateValues(context);

  String128 unitName;
  UString(unitName, 128).fromAscii(kPluginName);
  addUnit(new Unit(unitName, kRootUnitId, kNoParentUnitId, kNoProgramListId));

  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    const ParamSpec& row = kParamTable[id];
    String128 title;
    String128 units;
    UString(title, 128).fromAscii(row.name);
    UString(units, 128).fromAscii(row.unit);
    parameters.addParameter(title, units, row.stepCount, defaultNormalized(id), parameterFlags(id), id, kRootUnitId);
  }
  return kResultOk;
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= parameters.getParameterCount()) return kResultFalse;
  return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
  return EditControllerEx1::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value) {
  if (!std::isfinite(value)) return kInvalidArgument;
  return EditControllerEx1::setParamNormalized(tag, clampNormalized(value));
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  if (tag > static_cast<ParamID>(kNumParams - 1) || string == nullptr) return kResultFalse;
  UString(string, 128).fromAscii(formatParameterValue(tag, valueNormalized).c_str());
  return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  if (tag > static_cast<ParamID>(kNumParams - 1) || string == nullptr) return kResultFalse;
  char narrowed[128];
  UString(string, 128).toAscii(narrowed, 128);
  narrowed[127] = 0;
  double value = 0.0;
  if (!parseParameterValue(tag, narrowed, value)) return kResultFalse;
  valueNormalized = value;
  return kResultOk;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
  return toPlain(tag, valueNormalized);
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID tag, ParamValue plainValue) {
  return toNormalized(tag, plainValue);
}

IPlugView* PLUGIN_API Controller::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || makeView == nullptr) return nullptr;
  try {
    return makeView(*this);
  } catch (...) {
    return nullptr;
  }
}

tresult PLUGIN_API Controller::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiControllerNumber, ParamID& id) {
  if (busIndex != 0 || static_cast<uint16>(channel) > 15) return kResultFalse;
  switch (midiControllerNumber) {
    case kCtrlSustainOnOff: id = kSustainPedal; return kResultOk;
    case kCtrlAllSoundsOff:
    case kCtrlAllNotesOff: id = kAllSoundsOff; return kResultOk;
    case Steinberg::Vst::kPitchBend: id = bass::kPitchBend; return kResultOk;
    default: return kResultFalse;
  }
}

}  // namespace bass
