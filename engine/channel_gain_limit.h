// The largest channel gain G that the gain rules give: 100 (+40 dB).
//
// On real speech recordings with ordinary settings (the defaults and each named settings set,
// with every speech model) the gain stays below 4.7 (+13.3 dB; tools/channel_gain_survey measures
// it on the evaluation's recordings), so the limit never acts on them. Absurd speech-model
// parameters (mu or n in the thousands and beyond) ask for far more: the limit keeps them from
// amplifying by more than this, and keeps the filter and the enhanced power fed back into the
// next frame's a-priori SNR finite.
#pragma once

constexpr double kMaxChannelGain = 100.0;
