#include "parameterinput.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "params/labels.h"
#include "renderoptions.h"

namespace bass::render {

namespace {

// Stepped parameters with more steps show a range instead of their labels in messages.
constexpr int kMaxListedSteps = 24;

struct UnitForm {
  const char* text;
  double factor;  // to the parameter's own unit
};

struct UnitForms {
  const char* unit;
  std::vector<UnitForm> forms;
};

// The units a user may type for a parameter, by the unit it is measured in; the unit itself
// always counts.
const std::vector<UnitForms>& unitTable() {
  static const std::vector<UnitForms> table = {
      {"Hz", {{"Hz", 1.0}, {"kHz", 1000.0}, {"k", 1000.0}}},
      {"ms", {{"ms", 1.0}, {"s", 1000.0}}},
      {"% beat", {{"% beat", 1.0}, {"%", 1.0}}},
      {"cent", {{"cent", 1.0}, {"cents", 1.0}}},
      {"x", {{"x", 1.0}, {":1", 1.0}}},
  };
  return table;
}

std::vector<UnitForm> formsOf(const std::string& unit) {
  for (const UnitForms& entry : unitTable()) {
    if (unit == entry.unit) return entry.forms;
  }
  if (unit.empty()) return {};
  return {{unit.c_str(), 1.0}};
}

// Lower case with every blank removed, for comparing units.
std::string unitKey(const std::string& text) {
  std::string key;
  for (const char c : text) {
    if (c != ' ' && c != '\t') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// Lower case, blanks at the ends dropped and runs of blanks made one, for comparing names.
std::string nameKey(const std::string& text) {
  std::string key;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string rangeText(PluginInstance& plugin, const ParameterDescription& parameter) {
  if (parameter.stepCount > 0 && parameter.stepCount <= kMaxListedSteps) {
    std::string text = "one of";
    for (int step = 0; step <= parameter.stepCount; ++step)
      text += (step > 0 ? ", " : " ") + plugin.valueText(parameter.id, static_cast<double>(step) / parameter.stepCount);
    return text;
  }
  return "from " + plugin.valueText(parameter.id, 0.0) + " to " + plugin.valueText(parameter.id, 1.0);
}

bool resolveById(PluginInstance& plugin, const std::string& key, const std::string& text, ParameterSetting& setting,
                 std::string& error) {
  const ParameterDescription* parameter =
      key.size() <= 9 ? plugin.findParameter(static_cast<Steinberg::Vst::ParamID>(std::stoul(key))) : nullptr;
  if (parameter == nullptr) {
    error = "unknown parameter ID " + key;
    return false;
  }
  if (parameter->readOnly) {
    error = "parameter '" + parameter->title + "' is read-only";
    return false;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(value >= 0.0 && value <= 1.0)) {
    error = "bad value '" + text + "' for parameter " + key + " (" + parameter->title +
            "): expected a normalized value from 0 to 1";
    return false;
  }
  setting = {parameter->id, value};
  return true;
}

}  // namespace

QuantityReading readQuantity(const std::string& text, const std::string& title, const std::string& unit, double& value,
                             std::string& error) {
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t') ++start;
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(start, &end);
  if (end == start || errno == ERANGE || !std::isfinite(number)) return QuantityReading::kNoNumber;

  const std::string typed = unitKey(end);
  const std::vector<UnitForm> forms = formsOf(unit);
  double factor = typed.empty() ? 1.0 : 0.0;
  for (const UnitForm& form : forms) {
    if (typed == unitKey(form.text)) factor = form.factor;
  }
  if (factor == 0.0) {
    std::string accepted;
    for (size_t i = 0; i < forms.size(); ++i)
      accepted += (i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + std::string(forms[i].text);
    error = "unknown unit '" + trimBlanks(end) + "' for '" + title + "' (" +
            (forms.empty() ? std::string("it takes a number without a unit") : "give the value in " + accepted) + ")";
    return QuantityReading::kUnknownUnit;
  }
  value = number * factor;
  return QuantityReading::kRead;
}

std::string editorLabel(Steinberg::Vst::ParamID id) {
  return parameterLabel(id);
}

const ParameterDescription* findParameterByName(const std::vector<ParameterDescription>& parameters,
                                                const std::string& name) {
  const std::string wanted = nameKey(name);
  for (const ParameterDescription& parameter : parameters) {
    if (nameKey(parameter.title) == wanted) return &parameter;
  }
  for (const ParameterDescription& parameter : parameters) {
    const char* label = parameterLabel(parameter.id);
    if (*label != '\0' && nameKey(label) == wanted) return &parameter;
  }
  return nullptr;
}

bool resolveParameter(PluginInstance& plugin, const std::string& assignment, ParameterSetting& setting,
                      std::string& error, std::string& note) {
  note.clear();
  const size_t split = assignment.find('=');
  const std::string key = trimBlanks(assignment.substr(0, split));
  const std::string text = split == std::string::npos ? "" : trimBlanks(assignment.substr(split + 1));
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
    return resolveById(plugin, key, text, setting, error);

  const ParameterDescription* parameter = findParameterByName(plugin.parameters(), key);
  if (parameter == nullptr) {
    error = "unknown parameter '" + key + "' (vornbass-render --list-params lists the names and the editor's labels)";
    return false;
  }
  if (parameter->readOnly) {
    error = "parameter '" + parameter->title + "' is read-only";
    return false;
  }
  setting.id = parameter->id;

  // A step's own text first ("EXTERNAL SC", "12.00 st"), then a number.
  for (int step = 0; step <= parameter->stepCount && parameter->stepCount > 0; ++step) {
    const double normalized = static_cast<double>(step) / parameter->stepCount;
    if (nameKey(plugin.valueText(parameter->id, normalized)) == nameKey(text)) {
      setting.value = normalized;
      return true;
    }
  }
  double value = 0.0;
  switch (readQuantity(text, parameter->title, parameter->units, value, error)) {
    case QuantityReading::kRead:
      break;
    case QuantityReading::kNoNumber:
      error = "bad value '" + text + "' for '" + parameter->title + "' (" + rangeText(plugin, *parameter) + ")";
      return false;
    case QuantityReading::kUnknownUnit:
      return false;
  }
  const double lowest = plugin.toPlain(parameter->id, 0.0);
  const double highest = plugin.toPlain(parameter->id, 1.0);
  if (value < lowest || value > highest) {
    const double end = value < lowest ? 0.0 : 1.0;
    note = parameter->title + " = " + text + " is " + (value < lowest ? "below" : "above") + " its range (" +
           plugin.valueText(parameter->id, 0.0) + " to " + plugin.valueText(parameter->id, 1.0) + "); using " +
           plugin.valueText(parameter->id, end);
    setting.value = end;
    return true;
  }
  setting.value = plugin.toNormalized(parameter->id, value);
  return true;
}

}  // namespace bass::render
