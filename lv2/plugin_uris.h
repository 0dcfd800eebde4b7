// The plug-ins of the LV2 bundle and the keys of the state they save.
//
// LV2 ports are fixed per plug-in, so there is one plug-in per channel count. The mono variant
// has one input and one output and feeds its signal to both channels of a 2-channel effect, as
// xarphost does with a mono file (the effect takes 2 to 64 channels); its output is the first
// channel's.
#pragma once

struct PluginVariant {
  const char* uri;
  const char* name;
  int audioPorts;      // audio inputs, and as many outputs
  int engineChannels;  // channels of the effect behind them
};

constexpr PluginVariant kVariants[] = {
    {"urn:voxclean:lv2:mono", "VoxClean (mono)", 1, 2},
    {"urn:voxclean:lv2:2ch", "VoxClean (2 channels)", 2, 2},
    {"urn:voxclean:lv2:4ch", "VoxClean (4 channels)", 4, 4},
    {"urn:voxclean:lv2:8ch", "VoxClean (8 channels)", 8, 8},
    {"urn:voxclean:lv2:16ch", "VoxClean (16 channels)", 16, 16},
};
constexpr int kVariantCount = static_cast<int>(sizeof kVariants / sizeof kVariants[0]);
constexpr int kMaxVariantChannels = 16;

#define VOXCLEAN_STATE_PREFIX "urn:voxclean:lv2:state#"
constexpr const char* kStateCleanPowerSmooth = VOXCLEAN_STATE_PREFIX "cleanPowerSmooth";
constexpr const char* kStateFixedBias = VOXCLEAN_STATE_PREFIX "fixedBias";
constexpr const char* kStateBiasSmooth = VOXCLEAN_STATE_PREFIX "biasSmooth";
constexpr const char* kStateBandGainsDb = VOXCLEAN_STATE_PREFIX "bandGainsDb";
constexpr const char* kStateBandWeightsOn = VOXCLEAN_STATE_PREFIX "bandWeightsOn";
constexpr const char* kStateQuietLevelDb = VOXCLEAN_STATE_PREFIX "quietLevelDb";
constexpr const char* kStateLowBandBias = VOXCLEAN_STATE_PREFIX "lowBandBias";
