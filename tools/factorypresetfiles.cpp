#include "factorypresetfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "presets/factorypresets.h"
#include "presets/presetfiles.h"

namespace bass::render {

FactoryPresetName splitFactoryPresetName(const std::string& name) {
  FactoryPresetName parts;
  const std::string separator = " / ";
  const size_t first = name.find(separator);
  const size_t last = name.rfind(separator);
  if (first == std::string::npos || first == last) {
    parts.title = name;
    return parts;
  }
  parts.number = std::atoi(name.substr(0, first).c_str());
  parts.style = name.substr(first + separator.size(), last - first - separator.size());
  parts.title = name.substr(last + separator.size());
  return parts;
}

namespace {

std::string folded(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::string result = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int findFactoryPreset(const std::string& name, std::vector<std::string>& closest) {
  closest.clear();
  const std::string wanted = folded(name);
  const std::vector<Preset>& presets = factoryPresets();
  std::vector<std::pair<size_t, int>> distances;
  for (size_t i = 0; i < presets.size(); ++i) {
    const std::string title = folded(splitFactoryPresetName(presets[i].name).title);
    if (wanted == folded(presets[i].name) || wanted == title || wanted == folded(presetFileStem(presets[i].name)))
      return static_cast<int>(i);
    distances.push_back({std::min(editDistance(wanted, title), editDistance(wanted, folded(presets[i].name))),
                         static_cast<int>(i)});
  }
  std::stable_sort(distances.begin(), distances.end());
  for (size_t i = 0; i < distances.size() && i < 3; ++i)
    closest.push_back(presets[static_cast<size_t>(distances[i].second)].name);
  return -1;
}

std::string factoryPresetTable() {
  std::string table = "| # | Style | Preset |\n|---:|---|---|\n";
  for (const Preset& preset : factoryPresets()) {
    const FactoryPresetName parts = splitFactoryPresetName(preset.name);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", parts.number);
    table += std::string("| ") + number + " | " + parts.style + " | " + parts.title + " |\n";
  }
  return table;
}

}  // namespace bass::render
