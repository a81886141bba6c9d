// Identifiers shared by the module, the processor, the controller and the state streams.
#pragma once

#include <cstdint>

namespace bass {

// Class IDs in the SDK's four-word form; the first word is also the processor state magic.
constexpr uint32_t kProcessorUid[4] = {0x56425310, 0xA74B4CF3, 0xB45923A8, 0x70B51001};
constexpr uint32_t kControllerUid[4] = {0x56425310, 0xC29B473D, 0xA6514F9C, 0x70B51002};

constexpr uint32_t kStateMagic = 0x56425310;
constexpr int32_t kStateVersion = 1;
constexpr uint32_t kControllerStateMagic = 0x56424310;
constexpr int32_t kControllerStateVersion = 1;

constexpr const char* kPluginName = "Vorn Bass 1.0";
constexpr const char* kVendorName = "Vorn Audio";

}  // namespace bass
