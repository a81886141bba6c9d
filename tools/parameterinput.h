// What a user types for a parameter on the renderer's command line: its name (the title the
// plug-in registers, or the label the editor shows on its control) and its value (a step's label,
// or a number with a unit the parameter is measured in), turned into a normalized value.
#pragma once

#include <string>
#include <vector>

#include "pluginhost.h"
#include "render.h"

namespace bass::render {

enum class QuantityReading { kRead, kNoNumber, kUnknownUnit };

// The number at the start of `text` with an optional unit after it, converted into `unit`, the unit
// the parameter is measured in: for a parameter in Hz, "800", "800 Hz", "0.8 kHz" and "0.8k" are
// all 800; for one in ms, "0.25 s" is 250. Units are matched with ASCII case and blanks ignored.
// kUnknownUnit comes with a message in `error` that names `title` and the units it takes.
QuantityReading readQuantity(const std::string& text, const std::string& title, const std::string& unit, double& value,
                             std::string& error);

// The label of the editor's control for `id` ("PUMP SOURCE"), or "" when the editor has none.
std::string editorLabel(Steinberg::Vst::ParamID id);

// The parameter that `name` names, by its title or its editor label, with ASCII case, blanks at
// the ends and repeated blanks ignored; null when none does.
const ParameterDescription* findParameterByName(const std::vector<ParameterDescription>& parameters,
                                                const std::string& name);

// Reads "ID=VALUE" (a normalized value from 0 to 1) or "NAME=TEXT" into `setting`. A number
// outside the parameter's range is brought to its nearest end, and `note` then says so; `note` is
// empty otherwise. False with a message in `error`.
bool resolveParameter(PluginInstance& plugin, const std::string& assignment, ParameterSetting& setting,
                      std::string& error, std::string& note);

}  // namespace bass::render
