// Controls: the effect's controls over one Engine, for any binding. A change by id goes through
// the control's handler (limits, derived settings, the engine rebuild it needs) and is reported
// to the binding through a ControlObserver; "Algorithm Reset", the three presets and the saved
// state are built on the same handlers. Values are passed by address in the form the catalogue
// gives (controls/control_catalogue.h); SetNumber and Number serve bindings that hold one number
// per control.
//
// Common rule of a change: the incoming value, before any limiting, is compared with the stored
// one; an equal value changes and reports nothing. Values that no clamp can make sound (NaN,
// infinities, a null address) change nothing at all.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/control_catalogue.h"
#include "controls/control_observer.h"
#include "controls/preset_record.h"
#include "engine/engine.h"

constexpr int kPresetCount = 3;

class Controls {
 public:
  // Three empty presets, A active.
  Controls(Engine& engine, ControlObserver& observer);
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;

  // ---- The binding's frame (set by the binding)
  // The largest internal frame size the binding's blocks allow (Korvan: its host frame size).
  int32_t maxFrameSize = kMaxFrameSize;
  // Whether the binding's frame size is usable: the frame size control is enabled only then.
  bool frameSizeValid = true;

  // ---- Changes and values by id (controls/control_changes.cpp, control_readback.cpp,
  // control_steps.cpp)
  // Sets control id from the value at value (limited values of a triple or the band gains are
  // written back there). Returns id for an id that takes no value, else 0 or the binding's
  // answer where a control hands it on (see ControlObserver::ValueChanged).
  int32_t SetValue(int32_t id, void* value);
  // Writes the current value of control id; 1 when it has one, 0 for a push button or an
  // unknown id.
  int32_t GetValue(int32_t id, void* value) const;
  // The fine step of four continuous controls: the sign of the double at value gives the
  // direction and the stepped value is written back for the binding to set. 1 when id steps.
  int32_t StepValue(int32_t id, void* value);
  // One number: a one-double or one-integer control (an integer control takes the number
  // truncated), or a push button (pressed when the number is not 0).
  int32_t SetNumber(int32_t id, double value);
  // The number of a one-double or one-integer control; NaN for any other.
  double Number(int32_t id) const;
  // Whether control id is enabled under the current settings.
  bool Enabled(int32_t id) const;
  // The label of control id as it stands now (the history length's follows the sizes).
  std::string Label(int32_t id) const;

  // ---- Operations behind controls
  // A new internal frame size: the request is limited to kMinFrameSize..maxFrameSize (and
  // kMaxFrameSize), rounded up to a power of two and the engine resized. Returns 0.
  int32_t SetFrameSize(int32_t requested);
  // A new sample rate from the binding: the engine follows it and the history label changes.
  void SetSampleRate(int32_t rate);
  // The fixed values of "Algorithm Reset" through each control's handler, then an engine reset.
  int32_t AlgorithmReset();

  // ---- Presets and saved state (controls/presets.cpp)
  void SelectPreset(int32_t index);
  void StorePreset(int32_t index);
  void ApplyPreset(int32_t index);
  // Five blocks: the history length, the three preset records and the active index.
  void SaveState(StateBlocks& blocks);
  void LoadState(StateBlocks& blocks);
  // The same blocks one after another as bytes, for bindings that keep the state as one blob.
  std::vector<uint8_t> SaveStateBytes();
  void LoadStateBytes(const std::vector<uint8_t>& bytes);

  PresetRecord presets[kPresetCount] = {};
  int32_t activePreset = 0;

 private:
  void SetDouble(const ControlInfo& control, double value);
  void SetDouble(int32_t id, double value);
  void SetInt(int32_t id, int32_t value);
  void SetHistoryLength(int32_t value);
  void SetSpeechModel(int32_t model);
  void SetFixedBias(int32_t value);
  void SetChannelCount(int32_t value);
  void SetStoredInt(int32_t id, int32_t& field, int32_t value);
  void SetShelvingPosition(int32_t value);
  void SetBandGains(void* value);
  void SetShelf(Shelf shelf, int32_t id, void* value);
  // Limits the triple in place, stores what changed and redesigns the shelf; true when a
  // component changed.
  bool UpdateShelf(Shelf shelf, double value[3]);
  void UpdateDerived(int32_t id);
  void ShowPresetLabel(int32_t index, bool active);

  Engine& engine_;
  ControlObserver& observer_;
};
