#include "sdk/pluginfactory.h"

#include <cstring>

#include "pluginterfaces/base/ustring.h"

namespace Steinberg {

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) { FUNKNOWN_CTOR }

CPluginFactory::~CPluginFactory() {
  if (hostContext) hostContext->release();
  FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT(CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj) {
  QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
  QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
  QUERY_INTERFACE(_iid, obj, IPluginFactory3::iid, IPluginFactory3)
  QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
  *obj = nullptr;
  return kNoInterface;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context) {
  if (info == nullptr || createFunc == nullptr) return false;
  ClassEntry entry{};
  entry.info2 = *info;
  std::memcpy(entry.infoW.cid, info->cid, sizeof(TUID));
  entry.infoW.cardinality = info->cardinality;
  std::memcpy(entry.infoW.category, info->category, sizeof entry.infoW.category);
  UString(entry.infoW.name, PClassInfo::kNameSize).fromAscii(info->name);
  entry.infoW.classFlags = info->classFlags;
  std::memcpy(entry.infoW.subCategories, info->subCategories, sizeof entry.infoW.subCategories);
  UString(entry.infoW.vendor, PClassInfo2::kVendorSize).fromAscii(info->vendor);
  UString(entry.infoW.version, PClassInfo2::kVersionSize).fromAscii(info->version);
  UString(entry.infoW.sdkVersion, PClassInfo2::kVersionSize).fromAscii(info->sdkVersion);
  entry.createFunc = createFunc;
  entry.context = context;
  classes.push_back(entry);
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
  for (const ClassEntry& entry : classes) {
    if (FUnknownPrivate::iidEqual(entry.info2.cid, cid.toTUID())) return true;
  }
  return false;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = factoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (info == nullptr || index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& source = classes[static_cast<size_t>(index)].info2;
  std::memcpy(info->cid, source.cid, sizeof(TUID));
  info->cardinality = source.cardinality;
  std::memcpy(info->category, source.category, sizeof info->category);
  std::memcpy(info->name, source.name, sizeof info->name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (info == nullptr || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = classes[static_cast<size_t>(index)].info2;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (info == nullptr || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = classes[static_cast<size_t>(index)].infoW;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || _iid == nullptr) return kInvalidArgument;
  for (const ClassEntry& entry : classes) {
    if (!FUnknownPrivate::iidEqual(entry.info2.cid, cid)) continue;
    FUnknown* instance = nullptr;
    try {
      instance = entry.createFunc(entry.context);
    } catch (...) {
      instance = nullptr;
    }
    if (instance == nullptr) return kOutOfMemory;
    const tresult result = instance->queryInterface(_iid, obj);
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
  if (hostContext) hostContext->release();
  hostContext = context;
  if (hostContext) hostContext->addRef();
  return kResultOk;
}

}  // namespace Steinberg
