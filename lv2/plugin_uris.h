// The URIs of the LV2 plug-in: one plug-in per channel count (in the order of kVariantChannels),
// and the keys of the state it saves.
#pragma once

constexpr const char* kPluginUris[] = {"urn:voxclean:lv2:2ch", "urn:voxclean:lv2:4ch",
                                       "urn:voxclean:lv2:8ch", "urn:voxclean:lv2:16ch"};

#define VOXCLEAN_STATE_PREFIX "urn:voxclean:lv2:state#"
constexpr const char* kStateCleanPowerSmooth = VOXCLEAN_STATE_PREFIX "cleanPowerSmooth";
constexpr const char* kStateFixedBias = VOXCLEAN_STATE_PREFIX "fixedBias";
constexpr const char* kStateBiasSmooth = VOXCLEAN_STATE_PREFIX "biasSmooth";
constexpr const char* kStateBandGainsDb = VOXCLEAN_STATE_PREFIX "bandGainsDb";
constexpr const char* kStateBandWeightsOn = VOXCLEAN_STATE_PREFIX "bandWeightsOn";
constexpr const char* kStateQuietLevelDb = VOXCLEAN_STATE_PREFIX "quietLevelDb";
constexpr const char* kStateLowBandBias = VOXCLEAN_STATE_PREFIX "lowBandBias";
