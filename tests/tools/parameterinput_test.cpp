// What a user types for --param: numbers with the units a user writes, names by title or by the
// editor's label, values outside a range brought into it with a note, and the messages for the
// rest; resolved against the built module's controller.
#include <gtest/gtest.h>

#include <string>

#include "params/identifiers.h"
#include "params/labels.h"
#include "params/paramtable.h"
#include "parameterinput.h"
#include "pluginhost.h"

namespace bass::render {
namespace {

TEST(ReadQuantity, TakesTheUnitsAUserTypesForTheParametersUnit) {
  const struct {
    const char* text;
    const char* unit;
    QuantityReading reading;
    double value;          // when read
    const char* message;   // part of the message for an unknown unit
  } cases[] = {
      {"800", "Hz", QuantityReading::kRead, 800.0, ""},
      {"800 Hz", "Hz", QuantityReading::kRead, 800.0, ""},
      {"0.8 kHz", "Hz", QuantityReading::kRead, 800.0, ""},
      {"0.8khz", "Hz", QuantityReading::kRead, 800.0, ""},
      {"1.5k", "Hz", QuantityReading::kRead, 1500.0, ""},
      {"250ms", "ms", QuantityReading::kRead, 250.0, ""},
      {"0.25 s", "ms", QuantityReading::kRead, 250.0, ""},
      {"-6 dB", "dB", QuantityReading::kRead, -6.0, ""},
      {"-6 DB", "dB", QuantityReading::kRead, -6.0, ""},
      {"40 %", "%", QuantityReading::kRead, 40.0, ""},
      {"40%", "% beat", QuantityReading::kRead, 40.0, ""},
      {"40 %beat", "% beat", QuantityReading::kRead, 40.0, ""},
      {"-12 st", "st", QuantityReading::kRead, -12.0, ""},
      {"12 cents", "cent", QuantityReading::kRead, 12.0, ""},
      {"4:1", "x", QuantityReading::kRead, 4.0, ""},
      {"1.6", "", QuantityReading::kRead, 1.6, ""},
      {"0.8 kHz", "ms", QuantityReading::kUnknownUnit, 0.0, "unknown unit 'kHz' for 'Test' (give the value in ms or s)"},
      {"5 s", "Hz", QuantityReading::kUnknownUnit, 0.0, "(give the value in Hz, kHz or k)"},
      {"3 cent", "st", QuantityReading::kUnknownUnit, 0.0, "(give the value in st)"},
      {"2 dB", "", QuantityReading::kUnknownUnit, 0.0, "(it takes a number without a unit)"},
      {"1e", "dB", QuantityReading::kUnknownUnit, 0.0, "unknown unit 'e'"},
      {"loud", "dB", QuantityReading::kNoNumber, 0.0, ""},
      {"", "dB", QuantityReading::kNoNumber, 0.0, ""},
      {"inf", "dB", QuantityReading::kNoNumber, 0.0, ""},
      {"nan Hz", "Hz", QuantityReading::kNoNumber, 0.0, ""},
      {"1e999", "Hz", QuantityReading::kNoNumber, 0.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in '" + c.unit + "'");
    double value = -1.0;
    std::string error;
    EXPECT_EQ(readQuantity(c.text, "Test", c.unit, value, error), c.reading);
    if (c.reading == QuantityReading::kRead) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

class ParameterInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module.load(VORNBASS_MODULE_PATH, error)) << error;
    ASSERT_TRUE(plugin.create(module.factory(), error)) << error;
  }

  PluginModule module;
  PluginInstance plugin;
};

TEST_F(ParameterInputTest, NamesAndValuesAsAUserTypesThem) {
  const struct {
    const char* assignment;
    uint32_t id;
    double plain;        // expected, in the parameter's unit
    const char* note;    // part of the note, "" for none
  } cases[] = {
      {"Filter cutoff = 0.8 kHz", kFilterCutoff, 800.0, ""},
      {"filter CUTOFF=800", kFilterCutoff, 800.0, ""},
      {"CUTOFF = 1.2k", kFilterCutoff, 1200.0, ""},
      {"Filter cutoff = 20 kHz", kFilterCutoff, 18000.0,
       "Filter cutoff = 20 kHz is above its range (30.00 Hz to 18000.00 Hz); using 18000.00 Hz"},
      {"Filter cutoff = 5", kFilterCutoff, 30.0, "is below its range"},
      {"SC RELEASE = 0.06 s", kSidechainRelease, 60.0, ""},
      {"PUMP SOURCE = external sc", kPumpMode, 2.0, ""},
      {"  pump   source = EXTERNAL SC", kPumpMode, 2.0, ""},
      {"AUTO GAIN = off", kDriveCompensation, 0.0, ""},
      {"MORPH CUTOFF = -2 oct", kTransformCutoff, -2.0, ""},
      {"Osc A tune = 12.00 st", kOscATune, 12.0, ""},
      {"OSC A TUNE = -7", kOscATune, -7.0, ""},
      {"Osc A tune = 30 st", kOscATune, 24.0, "using 24.00 st"},
      {"Filter mode = 2", kFilterMode, 2.0, ""},
      {"Output = -60 dB", kOutput, -36.0, "is below its range (-36.00 dB to 6.00 dB); using -36.00 dB"},
      {"19=0.5", kFilterCutoff, toPlain(kFilterCutoff, 0.5), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    ParameterSetting setting;
    std::string error;
    std::string note;
    ASSERT_TRUE(resolveParameter(plugin, c.assignment, setting, error, note)) << error;
    EXPECT_EQ(setting.id, c.id);
    EXPECT_NEAR(toPlain(c.id, setting.value), c.plain, 1e-9 * (1.0 + std::fabs(c.plain)));
    if (*c.note == '\0') {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
  }
}

TEST_F(ParameterInputTest, RefusesUnknownNamesUnitsAndValuesWithAMessage) {
  const struct {
    const char* assignment;
    const char* message;
  } cases[] = {
      {"Flux capacitor = 1", "unknown parameter 'Flux capacitor' (vornbass-render --list-params lists the names"},
      {"Sub attack = 0.8 kHz", "unknown unit 'kHz' for 'Sub attack' (give the value in ms or s)"},
      {"PUMP CURVE = 2 dB", "unknown unit 'dB' for 'Pump curve' (it takes a number without a unit)"},
      {"Filter mode = bogus", "bad value 'bogus' for 'Filter mode' (one of LOW-PASS, BAND-PASS, HIGH-PASS)"},
      {"Filter cutoff = loud", "bad value 'loud' for 'Filter cutoff' (from 30.00 Hz to 18000.00 Hz)"},
      {"Output meter = 50", "parameter 'Output meter' is read-only"},
      {"83=0.5", "parameter 'Output meter' is read-only"},
      {"96=0.5", "unknown parameter ID 96"},
      {"19=1.5", "bad value '1.5' for parameter 19 (Filter cutoff): expected a normalized value from 0 to 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    ParameterSetting setting;
    std::string error;
    std::string note;
    EXPECT_FALSE(resolveParameter(plugin, c.assignment, setting, error, note));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(ParameterInputTest, EveryEditorLabelNamesItsOwnControlsParameter) {
  // A label that were also another parameter's title would set that parameter instead.
  for (uint32_t id = 0; id < static_cast<uint32_t>(kNumParams); ++id) {
    const char* label = parameterLabel(id);
    if (*label == '\0') continue;
    SCOPED_TRACE(label);
    const ParameterDescription* found = findParameterByName(plugin.parameters(), label);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, id);
    EXPECT_EQ(editorLabel(id), label);
  }
}

}  // namespace
}  // namespace bass::render
