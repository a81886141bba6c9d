#include "pluginhost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

namespace bass::render {

namespace {

constexpr const char* kBundleName = "VornBass_1_0.vst3";

#if defined(__x86_64__)
constexpr const char* kArchitectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* kArchitectureFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* kArchitectureFolder = "i386-linux";
#else
constexpr const char* kArchitectureFolder = "unknown-linux";
#endif

bool isFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string fromString128(const String128 text) {
  char narrow[129] = {};
  UString(const_cast<char16*>(text), 128).toAscii(narrow, 128);
  return narrow;
}

// Looks for `path` as given and as a bundle; true with the binary's path when one exists.
bool tryCandidate(const std::string& path, std::string& modulePath) {
  const std::string binary = moduleBinaryPath(path);
  if (!isFile(binary)) return false;
  modulePath = binary;
  return true;
}

}  // namespace

std::string moduleBinaryPath(const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return path;
  fs::path bundle(path);
  if (!bundle.has_filename()) bundle = bundle.parent_path();  // a trailing slash
  const std::string stem = bundle.stem().string();
  return (bundle / "Contents" / kArchitectureFolder / (stem + ".so")).string();
}

bool findModule(const ModuleSearch& search, std::string& modulePath, std::string& error) {
  error.clear();
  if (!search.optionPath.empty()) {
    if (tryCandidate(search.optionPath, modulePath)) return true;
    error = "no plug-in module at " + search.optionPath + " (given with --module)";
    return false;
  }
  if (!search.environmentPath.empty()) {
    if (tryCandidate(search.environmentPath, modulePath)) return true;
    error = "no plug-in module at " + search.environmentPath + " (given in VORNBASS_MODULE)";
    return false;
  }
  std::vector<std::string> candidates;
  if (!search.executableDir.empty()) {
    const fs::path exe(search.executableDir);
    candidates.push_back((exe.parent_path() / kBundleName).string());  // build/tools -> build/
    candidates.push_back((exe / kBundleName).string());
  }
  if (!search.homeDir.empty()) candidates.push_back((fs::path(search.homeDir) / ".vst3" / kBundleName).string());
  for (const std::string& dir : search.systemDirs) candidates.push_back((fs::path(dir) / kBundleName).string());
  for (const std::string& candidate : candidates) {
    if (tryCandidate(candidate, modulePath)) return true;
  }
  error = "the plug-in module was not found; looked in:";
  for (const std::string& candidate : candidates) error += "\n  " + candidate;
  error += "\nbuild it first, or name it with --module PATH or VORNBASS_MODULE";
  return false;
}

std::string executableDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

PluginModule::~PluginModule() {
  factory_.reset();
  module_.reset();
}

bool PluginModule::load(const std::string& path, std::string& error) {
  factory_.reset();
  module_ = std::make_unique<host::LoadedModule>(path);
  if (!module_->loaded()) {
    error = module_->error();
    return false;
  }
  // The renderer loads one module per run: it stays mapped until the process ends (its exit
  // call still comes first). The libraries it brings keep allocations for the life of the
  // process (cairo's pixman does), and unmapping them would take away the only pointers to them.
  dlopen(module_->loaderPath().c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  factory_ = owned(module_->getPluginFactory());
  if (!factory_) {
    error = path + ": GetPluginFactory returned no factory";
    return false;
  }
  return true;
}

PluginInstance::~PluginInstance() {
  stop();
  if (controllerInitialized_) controller_->terminate();
  if (componentInitialized_) component_->terminate();
  controller_.reset();
  processor_.reset();
  component_.reset();
}

bool PluginInstance::create(IPluginFactory* factory, std::string& error) {
  // The first audio module class, and through it the controller class.
  TUID componentId{};
  bool found = false;
  for (int32 i = 0; i < factory->countClasses() && !found; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk) continue;
    if (std::string(info.category) == kVstAudioEffectClass) {
      std::copy(std::begin(info.cid), std::end(info.cid), std::begin(componentId));
      found = true;
    }
  }
  if (!found) {
    error = "the module's factory offers no audio module class";
    return false;
  }
  IComponent* component = nullptr;
  if (factory->createInstance(componentId, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk ||
      component == nullptr) {
    error = "the factory could not create the processor";
    return false;
  }
  component_ = owned(component);
  if (component_->initialize(&host_) != kResultOk) {
    error = "the processor's initialize failed";
    return false;
  }
  componentInitialized_ = true;
  processor_ = FUnknownPtr<IAudioProcessor>(component_);
  if (!processor_) {
    error = "the processor offers no IAudioProcessor";
    return false;
  }

  // A component may be its own controller; otherwise the factory makes the one it names.
  controller_ = FUnknownPtr<IEditController>(component_);
  if (!controller_) {
    TUID controllerId{};
    IEditController* controller = nullptr;
    if (component_->getControllerClassId(controllerId) != kResultOk ||
        factory->createInstance(controllerId, IEditController::iid, reinterpret_cast<void**>(&controller)) !=
            kResultOk ||
        controller == nullptr) {
      error = "the factory could not create the controller";
      return false;
    }
    controller_ = owned(controller);
    if (controller_->initialize(&host_) != kResultOk) {
      error = "the controller's initialize failed";
      return false;
    }
    controllerInitialized_ = true;
  }

  // The controller learns the processor's values from its state, as when a project opens.
  IPtr<MemoryStream> state = owned(new MemoryStream());
  if (component_->getState(state) == kResultOk) {
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    controller_->setComponentState(state);
  }

  const int32 count = controller_->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    if (controller_->getParameterInfo(i, info) != kResultOk) continue;
    parameters_.push_back(
        {info.id, fromString128(info.title), fromString128(info.units), (info.flags & ParameterInfo::kIsReadOnly) != 0,
         info.stepCount, info.defaultNormalizedValue});
  }
  return true;
}

const ParameterDescription* PluginInstance::findParameter(ParamID id) const {
  for (const ParameterDescription& parameter : parameters_) {
    if (parameter.id == id) return &parameter;
  }
  return nullptr;
}

const ParameterDescription* PluginInstance::findParameter(const std::string& title) const {
  const std::string wanted = lowerAscii(title);
  for (const ParameterDescription& parameter : parameters_) {
    if (lowerAscii(parameter.title) == wanted) return &parameter;
  }
  return nullptr;
}

std::string PluginInstance::valueText(ParamID id, double normalized) {
  String128 wide{};
  if (controller_->getParamStringByValue(id, normalized, wide) != kResultOk) return std::string();
  return fromString128(wide);
}

double PluginInstance::toPlain(ParamID id, double normalized) {
  return controller_->normalizedParamToPlain(id, normalized);
}

double PluginInstance::toNormalized(ParamID id, double plain) {
  return controller_->plainParamToNormalized(id, plain);
}

bool PluginInstance::midiControllerParameter(int channel, int controllerNumber, ParamID& id) {
  FUnknownPtr<IMidiMapping> mapping(controller_);
  if (!mapping) return false;
  return mapping->getMidiControllerAssignment(0, static_cast<int16>(channel), static_cast<CtrlNumber>(controllerNumber),
                                              id) == kResultOk;
}

std::vector<int> PluginInstance::audioBusChannels(BusDirection direction) {
  std::vector<int> channels;
  const int32 count = component_->getBusCount(kAudio, direction);
  for (int32 i = 0; i < count; ++i) {
    SpeakerArrangement arrangement = 0;
    processor_->getBusArrangement(direction, i, arrangement);
    channels.push_back(SpeakerArr::getChannelCount(arrangement));
  }
  return channels;
}

bool PluginInstance::start(double sampleRate, int maxBlockSize, std::string& error, bool sidechain) {
  if (processor_->canProcessSampleSize(kSample32) != kResultTrue) {
    error = "the plug-in cannot process 32-bit float samples";
    return false;
  }
  ProcessSetup setup{kOffline, kSample32, maxBlockSize, sampleRate};
  if (processor_->setupProcessing(setup) != kResultOk) {
    error = "the plug-in refused a sample rate of " + std::to_string(static_cast<long long>(sampleRate)) +
            " Hz with blocks of " + std::to_string(maxBlockSize);
    return false;
  }
  // The main output and the note input are used; the sidechain input when there is a signal.
  component_->activateBus(kAudio, kOutput, 0, true);
  if (sidechain && component_->getBusCount(kAudio, kInput) > 0 &&
      component_->activateBus(kAudio, kInput, 0, true) != kResultOk) {
    error = "the plug-in refused to activate its sidechain input";
    return false;
  }
  if (component_->getBusCount(kEvent, kInput) > 0) component_->activateBus(kEvent, kInput, 0, true);
  if (component_->setActive(true) != kResultOk) {
    error = "the plug-in could not be activated";
    return false;
  }
  active_ = true;
  // Hosts call setProcessing even though a component may answer kNotImplemented.
  processor_->setProcessing(true);
  processing_ = true;
  return true;
}

void PluginInstance::stop() {
  if (processing_) processor_->setProcessing(false);
  processing_ = false;
  if (active_) component_->setActive(false);
  active_ = false;
}

}  // namespace bass::render
