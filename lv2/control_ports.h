// The control ports of the LV2 plug-in: one for every setting a user can change on the effect's
// panel, in the panel's order, each naming the control it drives. The preset buttons have no
// port (LV2 presets stand for them) and neither has "Num Channel" (each plug-in variant has a
// fixed channel count). Labels, ranges, list entries and defaults come from the control
// catalogue; lv2/ttl_generator.cpp writes them into the plug-in's description.
//
// Port indices: the control ports first (kControlPortCount), then the latency output, then the
// audio inputs and the audio outputs, one per channel.
#pragma once

#include <cstdint>

enum class PortKind {
  Number,          // a double control
  List,            // an int control chosen from list entries
  Toggle,          // an on/off switch
  Trigger,         // a push button: a rising value presses it
  ShelfFrequency,  // the first value of a shelving triple, in Hz
  ShelfGain,       // the second, in dB
  ShelfOrder,      // the third
  FrameSize,       // "Internal FrameSize (pot2)": a power of two, or a by-rate choice (<= 0)
  History,         // "PSD Est History Len": frames, or a by-rate choice (<= 0)
};

struct ControlPort {
  int32_t controlId;
  PortKind kind;
  const char* symbol;
};

constexpr ControlPort kControlPorts[] = {
    {23, PortKind::Trigger, "algorithm_reset"},
    {7, PortKind::Number, "gain_out_db"},
    {26, PortKind::ShelfFrequency, "hp_freq"},
    {26, PortKind::ShelfGain, "hp_gain"},
    {26, PortKind::ShelfOrder, "hp_order"},
    {25, PortKind::ShelfFrequency, "lp_freq"},
    {25, PortKind::ShelfGain, "lp_gain"},
    {25, PortKind::ShelfOrder, "lp_order"},
    {24, PortKind::List, "shelving_position"},
    {21, PortKind::Number, "final_ir_time_smooth"},
    {18, PortKind::Number, "gain_funct_low_threshold_db"},
    {19, PortKind::List, "gain_funct_freq_smooth"},
    {20, PortKind::Number, "gain_funct_time_smooth"},
    {12, PortKind::Number, "kaiser_win_param"},
    {3, PortKind::Number, "super_gaussian_exp_value_n"},
    {2, PortKind::Number, "super_gaussian_linear_val_mu"},
    {5, PortKind::List, "speech_model"},
    {14, PortKind::List, "psd_in_freq_smooth"},
    {9, PortKind::Number, "bias_comp_factor"},
    {4, PortKind::History, "psd_est_history_len"},
    {1, PortKind::Number, "alpha_snr"},
    {22, PortKind::Number, "initial_transient_sec"},
    {0, PortKind::FrameSize, "internal_framesize_pot2"},
    {8, PortKind::Toggle, "bypass"},
};

// "Algorithm Reset", the one trigger.
constexpr int kResetPort = 0;
static_assert(kControlPorts[kResetPort].kind == PortKind::Trigger);

constexpr int kControlPortCount = static_cast<int>(sizeof kControlPorts / sizeof kControlPorts[0]);
constexpr uint32_t kLatencyPort = kControlPortCount;
constexpr uint32_t kFirstAudioPort = kLatencyPort + 1;

// The channel counts of the plug-in variants, one plug-in each.
constexpr int kVariantChannels[] = {2, 4, 8, 16};

// The index of the port of that symbol, or -1.
int FindControlPort(const char* symbol);

// Whether a change of this port rebuilds buffers (frame size, history, shelving order) or runs
// "Algorithm Reset": such changes are made on a new effect off the audio thread.
bool PortRebuilds(const ControlPort& port);
