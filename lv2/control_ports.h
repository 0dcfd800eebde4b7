// The control ports of the LV2 plug-in: one for every setting a user can change on the effect's
// panel, in the panel's order, each naming the control it drives. The preset buttons have no
// port (LV2 presets stand for them) and neither has "Num Channel" (each plug-in variant has a
// fixed channel count). Symbols, labels, ranges, list entries and defaults come from the control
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
};

constexpr ControlPort kControlPorts[] = {
    {23, PortKind::Trigger},   {7, PortKind::Number},      {26, PortKind::ShelfFrequency},
    {26, PortKind::ShelfGain}, {26, PortKind::ShelfOrder}, {25, PortKind::ShelfFrequency},
    {25, PortKind::ShelfGain}, {25, PortKind::ShelfOrder}, {24, PortKind::List},
    {21, PortKind::Number},    {18, PortKind::Number},     {19, PortKind::List},
    {20, PortKind::Number},    {12, PortKind::Number},     {3, PortKind::Number},
    {2, PortKind::Number},     {5, PortKind::List},        {14, PortKind::List},
    {9, PortKind::Number},     {4, PortKind::History},     {1, PortKind::Number},
    {22, PortKind::Number},    {0, PortKind::FrameSize},   {8, PortKind::Toggle},
};

// "Algorithm Reset", the one trigger.
constexpr int kResetPort = 0;
static_assert(kControlPorts[kResetPort].kind == PortKind::Trigger);

constexpr int kControlPortCount = static_cast<int>(sizeof kControlPorts / sizeof kControlPorts[0]);
constexpr uint32_t kLatencyPort = kControlPortCount;
constexpr uint32_t kFirstAudioPort = kLatencyPort + 1;

// Which value of its control's triple a shelving port carries (0 frequency, 1 gain, 2 order);
// -1 for the other ports.
int PortComponent(const ControlPort& port);
// The port's symbol: its control's, or for a shelving value the symbol of that value.
const char* PortSymbol(const ControlPort& port);
// The index of the port of that symbol, or -1.
int FindControlPort(const char* symbol);

// Whether a change of this port rebuilds buffers (frame size, history, shelving order) or runs
// "Algorithm Reset": such changes are made on a new effect off the audio thread.
bool PortRebuilds(const ControlPort& port);
