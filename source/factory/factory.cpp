// The module's class factory: factory information, the two class descriptions and their
// create functions.
#include <cstring>

#include "controller/controller.h"
#include "editor/editor.h"
#include "params/identifiers.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "processor/processor.h"
#include "sdk/pluginfactory.h"

using namespace Steinberg;

namespace {

constexpr const char* kSdkVersion = "VST 3.8.1";
// The build passes the project's version.
constexpr const char* kClassVersion = VORNBASS_VERSION;

IPluginFactory* gFactory = nullptr;

// Forgets the module-wide pointer when the host releases the last reference.
class ModuleFactory : public CPluginFactory {
 public:
  using CPluginFactory::CPluginFactory;
  ~ModuleFactory() override { gFactory = nullptr; }
};

PClassInfo2 classInfo(const uint32_t (&uid)[4], const char* category, const char* name, int32 flags,
                      const char* subCategories) {
  const FUID cid(uid[0], uid[1], uid[2], uid[3]);
  return PClassInfo2(cid.toTUID(), PClassInfo::kManyInstances, category, name, flags, subCategories, "",
                     kClassVersion, kSdkVersion);
}

// The controller with this build's editor.
FUnknown* createController(void* /*context*/) {
  return static_cast<Vst::IEditController*>(new bass::Controller(&bass::createEditorView));
}

IPluginFactory* createFactory() {
  const PFactoryInfo info(bass::kVendorName, "https://vornaudio.example", "support@vornaudio.example",
                          PFactoryInfo::kUnicode);
  auto* factory = new ModuleFactory(info);
  const PClassInfo2 processor = classInfo(bass::kProcessorUid, kVstAudioEffectClass, bass::kPluginName,
                                          Vst::kDistributable, "Instrument|Synth");
  const PClassInfo2 controller =
      classInfo(bass::kControllerUid, kVstComponentControllerClass, "Vorn Bass 1.0 Controller", 0, "");
  factory->registerClass(&processor, &bass::Processor::createInstance);
  factory->registerClass(&controller, &createController);
  return factory;
}

}  // namespace

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
  try {
    if (gFactory == nullptr) {
      gFactory = createFactory();
      return gFactory;
    }
    gFactory->addRef();
    return gFactory;
  } catch (...) {
    return nullptr;
  }
}
