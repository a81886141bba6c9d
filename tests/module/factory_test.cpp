// The module's exports and class factory, seen exactly as a host sees them.
#include <cstring>
#include <string>

#include "module_fixture.h"
#include "params/identifiers.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "host/hostobjects.h"

using namespace Steinberg;

namespace bass::moduletest {
namespace {

TEST_F(ModuleTest, ExportsTheHostEntryPoints) {
#ifdef _WIN32
  EXPECT_NE(module_->symbol("InitDll"), nullptr);
  EXPECT_NE(module_->symbol("ExitDll"), nullptr);
#else
  EXPECT_NE(module_->symbol("ModuleEntry"), nullptr);
  EXPECT_NE(module_->symbol("ModuleExit"), nullptr);
#endif
  EXPECT_NE(module_->symbol("GetPluginFactory"), nullptr);
  // Nothing of ours leaks out under a C++ name.
  EXPECT_EQ(module_->symbol("_ZN4bass9Processor14createInstanceEPv"), nullptr);
}

TEST_F(ModuleTest, FactoryInfo) {
  PFactoryInfo info{};
  ASSERT_EQ(factory_->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Vorn Audio");
  EXPECT_EQ(info.flags, 16);
  EXPECT_GT(std::strlen(info.url), 0u);
  EXPECT_GT(std::strlen(info.email), 0u);
}

TEST_F(ModuleTest, GetPluginFactoryReturnsTheSameObjectWithOneMoreReference) {
  // The fixture holds the one reference of the first call.
  EXPECT_EQ(factory_->addRef(), 2u);
  EXPECT_EQ(factory_->release(), 1u);

  IPluginFactory* second = module_->getPluginFactory();
  EXPECT_EQ(second, factory_.get());
  EXPECT_EQ(factory_->addRef(), 3u);
  EXPECT_EQ(factory_->release(), 2u);
  EXPECT_EQ(second->release(), 1u);

  // Once the host lets go of the last reference, the next call builds a working factory again.
  factory_ = static_cast<IPluginFactory*>(nullptr);
  IPtr<IPluginFactory> again = owned(module_->getPluginFactory());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->countClasses(), 2);
  EXPECT_EQ(again->addRef(), 2u);
  EXPECT_EQ(again->release(), 1u);
}

struct ExpectedClass {
  const uint32_t* uid;
  const char* category;
  const char* name;
  uint32 classFlags;
  const char* subCategories;
};

TEST_F(ModuleTest, DescribesProcessorThenController) {
  const ExpectedClass expected[] = {
      {kProcessorUid, "Audio Module Class", "Vorn Bass 1.0", 1, "Instrument|Synth"},
      {kControllerUid, "Component Controller Class", "Vorn Bass 1.0 Controller", 0, ""},
  };
  ASSERT_EQ(factory_->countClasses(), 2);
  FUnknownPtr<IPluginFactory2> factory2(factory_);
  FUnknownPtr<IPluginFactory3> factory3(factory_);
  ASSERT_TRUE(factory2);
  ASSERT_TRUE(factory3);

  for (int32 index = 0; index < 2; ++index) {
    SCOPED_TRACE("class " + std::to_string(index));
    const ExpectedClass& want = expected[index];
    const FUID cid(want.uid[0], want.uid[1], want.uid[2], want.uid[3]);

    PClassInfo info{};
    ASSERT_EQ(factory_->getClassInfo(index, &info), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(info.cid) == cid);
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info.category, want.category);
    EXPECT_STREQ(info.name, want.name);

    PClassInfo2 info2{};
    ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(info2.cid) == cid);
    EXPECT_EQ(info2.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info2.category, want.category);
    EXPECT_STREQ(info2.name, want.name);
    EXPECT_EQ(info2.classFlags, want.classFlags);
    EXPECT_STREQ(info2.subCategories, want.subCategories);
    EXPECT_STREQ(info2.vendor, "");
    EXPECT_STREQ(info2.version, VORNBASS_VERSION);
    EXPECT_STREQ(info2.sdkVersion, "VST 3.8.1");

    PClassInfoW infoW{};
    ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(infoW.cid) == cid);
    EXPECT_EQ(host::narrow(infoW.name), want.name);
    EXPECT_STREQ(infoW.subCategories, want.subCategories);
    EXPECT_EQ(host::narrow(infoW.version), VORNBASS_VERSION);
    EXPECT_EQ(host::narrow(infoW.sdkVersion), "VST 3.8.1");
  }
  PClassInfo beyond{};
  EXPECT_NE(factory_->getClassInfo(2, &beyond), kResultOk);
}

TEST_F(ModuleTest, CreatesIndependentInstancesAndRefusesUnknownClasses) {
  auto first = create<FUnknown>(kProcessorUid);
  auto second = create<FUnknown>(kProcessorUid);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(create<FUnknown>(kControllerUid));

  const uint32_t unknown[4] = {0x56425310, 0, 0, 0};
  EXPECT_FALSE(create<FUnknown>(unknown));
}

}  // namespace
}  // namespace bass::moduletest
