// Loading the built plug-in module and driving one instance of it the way a VST 3 host does:
// the module loaded and its factory taken (host/moduleloader.h); the processor and its
// controller created through the factory, initialized, the processor state handed to the
// controller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/hostobjects.h"
#include "host/moduleloader.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace bass::render {

// Where to look for the module, in the order tried.
struct ModuleSearch {
  std::string optionPath;       // --module; when set nothing else is tried
  std::string environmentPath;  // $VORNBASS_MODULE; when set nothing after it is tried
  std::string executableDir;    // the renderer's own folder
  std::string homeDir;          // $HOME
  std::vector<std::string> systemDirs;  // the system's VST 3 folders, where packages install it
};

// The bundle's binary for a bundle folder ("X.vst3/Contents/<arch>-linux/X.so"); any other path
// is returned unchanged.
std::string moduleBinaryPath(const std::string& path);

// Resolves the module file to load. On failure `error` says what was tried.
bool findModule(const ModuleSearch& search, std::string& modulePath, std::string& error);

// The folder of the running executable, or "" when it cannot be told.
std::string executableDirectory();

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the module at `path` and takes its factory; on failure `error` says why.
  bool load(const std::string& path, std::string& error);
  Steinberg::IPluginFactory* factory() const { return factory_.get(); }

 private:
  // The factory is released before the module's exit call and unload.
  std::unique_ptr<host::LoadedModule> module_;
  Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
};

struct ParameterDescription {
  Steinberg::Vst::ParamID id = 0;
  std::string title;
  std::string units;
  bool readOnly = false;
  int stepCount = 0;  // 0 continuous
  double defaultNormalized = 0.0;
};

class PluginInstance {
 public:
  PluginInstance() = default;
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // Creates and initializes the first audio module class of the factory and its controller,
  // then hands the processor's state to the controller.
  bool create(Steinberg::IPluginFactory* factory, std::string& error);

  const std::vector<ParameterDescription>& parameters() const { return parameters_; }
  const ParameterDescription* findParameter(Steinberg::Vst::ParamID id) const;
  // Titles are compared with ASCII case ignored.
  const ParameterDescription* findParameter(const std::string& title) const;
  std::string valueText(Steinberg::Vst::ParamID id, double normalized);
  // The controller's own conversions between normalized and plain values (the parameter's unit).
  double toPlain(Steinberg::Vst::ParamID id, double normalized);
  double toNormalized(Steinberg::Vst::ParamID id, double plain);
  // The controller's MIDI controller mapping for event bus 0.
  bool midiControllerParameter(int channel, int controllerNumber, Steinberg::Vst::ParamID& id);

  // Channel counts of the audio buses in one direction, from their arrangements.
  std::vector<int> audioBusChannels(Steinberg::Vst::BusDirection direction);

  // Setup and activation; `stop` undoes `start` and is also run by the destructor.
  // With `sidechain` the first audio input bus is activated too.
  bool start(double sampleRate, int maxBlockSize, std::string& error, bool sidechain = false);
  void stop();

  Steinberg::Vst::IAudioProcessor* processor() const { return processor_.get(); }
  Steinberg::Vst::IEditController* controller() const { return controller_.get(); }

 private:
  host::HostApplication host_{"vornbass-render"};
  Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  std::vector<ParameterDescription> parameters_;
};

}  // namespace bass::render
