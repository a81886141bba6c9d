// Checks an installed copy of the Windows module the way a host meets it after setup ran:
//   installed_module_check <module file> <factory preset folder> <version>
// The module's version resource names the product, maker and version; the module loads from
// the installed path and its factory reports the version; factory preset 33's file is in the
// preset folder, and the installed module takes it as a host loads it.
// Prints what it found and exits 1 when any check fails.
//   installed_module_check --hold <module file> <seconds>
// Plays a running host instead: keeps the module loaded for that long, having printed "holding".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/hostobjects.h"
#include "host/moduleloader.h"
#include "params/identifiers.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

using namespace Steinberg;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

std::wstring widen(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string narrowWide(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The version resource's strings, as Explorer's Details page reads them.
void checkVersionResource(const std::wstring& module, const std::string& version) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
  check(size > 0, "the module has a version resource");
  if (size == 0) return;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(module.c_str(), 0, size, data.data())) {
    check(false, "GetFileVersionInfoW reads it");
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed != nullptr) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%u.%u.%u", unsigned{HIWORD(fixed->dwFileVersionMS)},
                  unsigned{LOWORD(fixed->dwFileVersionMS)},
                  unsigned{HIWORD(fixed->dwFileVersionLS)});
    check(numbers == version, std::string("numeric file version ") + numbers);
  } else {
    check(false, "the resource has a fixed file version");
  }
  const struct {
    const wchar_t* name;
    std::string want;  // empty: any non-empty text
  } fields[] = {
      {L"FileVersion", version},      {L"ProductVersion", version}, {L"ProductName", bass::kPluginName},
      {L"CompanyName", bass::kVendorName}, {L"FileDescription", ""},
  };
  for (const auto& field : fields) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + field.name;
    wchar_t* text = nullptr;
    UINT length = 0;
    std::string value;
    if (VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) && text != nullptr) {
      value = narrowWide(text);
    }
    const bool ok = field.want.empty() ? !value.empty() : value == field.want;
    check(ok, narrowWide(field.name) + " \"" + value + "\"");
  }
}

// The preset file whose name starts with "33 - ", or an empty string.
std::wstring findPreset33(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\33 - *.vstpreset").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  FindClose(search);
  return folder + L"\\" + found.cFileName;
}

std::vector<char> readFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<char> streamBytes(MemoryStream& stream) {
  return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

template <class I>
IPtr<I> create(IPluginFactory* factory, const TUID cid) {
  void* obj = nullptr;
  if (factory->createInstance(cid, I::iid, &obj) != kResultOk) return nullptr;
  return owned(static_cast<I*>(obj));
}

// Loads preset 33's file into a processor and a controller of the installed module, as a host
// loads a .vstpreset: both take their states, and the processor then holds the file's sound.
void checkPreset33(IPluginFactory* factory, const std::wstring& presetPath) {
  const std::vector<char> bytes = readFile(presetPath);
  IPtr<MemoryStream> stream = owned(new MemoryStream(const_cast<char*>(bytes.data()), static_cast<TSize>(bytes.size())));
  Vst::PresetFile file(stream);
  if (!file.readChunkList()) {
    check(false, "preset 33's file is a VST 3 preset");
    return;
  }
  const Vst::PresetFile::Entry* componentEntry = file.getEntry(Vst::kComponentState);
  check(componentEntry != nullptr && file.getEntry(Vst::kControllerState) != nullptr,
        "preset 33's file carries a processor and a controller state");
  if (componentEntry == nullptr) return;

  bass::host::HostApplication hostApp("installed module check");
  const FUID processorId(bass::kProcessorUid[0], bass::kProcessorUid[1], bass::kProcessorUid[2], bass::kProcessorUid[3]);
  IPtr<Vst::IComponent> component = create<Vst::IComponent>(factory, processorId.toTUID());
  check(component && component->initialize(&hostApp) == kResultOk, "the processor is created and initialized");
  if (!component) return;
  TUID controllerId{};
  component->getControllerClassId(controllerId);
  IPtr<Vst::IEditController> controller = create<Vst::IEditController>(factory, controllerId);
  check(controller && controller->initialize(&hostApp) == kResultOk, "the controller is created and initialized");
  if (controller) {
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    const bool loaded = Vst::PresetFile::loadPreset(stream, processorId, component, controller);
    check(loaded, "the host's preset loader takes preset 33's file");
    IPtr<MemoryStream> state = owned(new MemoryStream());
    component->getState(state);
    const std::vector<char> expected(bytes.begin() + componentEntry->offset,
                                     bytes.begin() + componentEntry->offset + componentEntry->size);
    check(loaded && streamBytes(*state) == expected, "the processor holds preset 33's sound");
    controller->terminate();
  }
  component->terminate();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--hold") {
    bass::host::LoadedModule module(argv[2]);
    if (!module.loaded()) {
      std::fprintf(stderr, "%s\n", module.error().c_str());
      return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: installed_module_check <module file> <factory preset folder> <version>\n"
                 "       installed_module_check --hold <module file> <seconds>\n");
    return 2;
  }
  const std::string modulePath = argv[1];
  const std::wstring presetFolder = widen(argv[2]);
  const std::string version = argv[3];

  checkVersionResource(widen(modulePath), version);
  {
    bass::host::LoadedModule module(modulePath);
    check(module.loaded(), "the module loads from " + modulePath + (module.loaded() ? "" : ": " + module.error()));
    if (!module.loaded()) return 1;
    IPtr<IPluginFactory> factory = owned(module.getPluginFactory());
    FUnknownPtr<IPluginFactory2> factory2(factory);
    PClassInfo2 info{};
    const bool described = factory2 && factory2->getClassInfo2(0, &info) == kResultOk;
    check(described && version == info.version, std::string("the processor class reports version \"") + info.version + "\"");

    const std::wstring preset33 = findPreset33(presetFolder);
    check(!preset33.empty(), "factory preset 33's file is in " + std::string(argv[2]) +
                                 (preset33.empty() ? "" : ": " + narrowWide(preset33.substr(presetFolder.size() + 1))));
    if (!preset33.empty()) checkPreset33(factory, preset33);
  }
  std::printf("%s\n", failures == 0 ? "installed module: all checks passed" : "installed module: checks failed");
  return failures == 0 ? 0 : 1;
}
