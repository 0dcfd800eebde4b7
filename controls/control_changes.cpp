// SetControlValue: the reaction to a control change from the host, for every control id.
//
// Common rule: the incoming value, before any limiting, is compared with the stored one; an equal
// value changes and sends nothing. A changed value is limited, stored, its derived fields and
// engine parts are brought up to date, and the host is told with HOST_CONTROL_CHANGED.
// Values that no clamp can make sound (NaN, infinities, a null address) change nothing at all.
#include <algorithm>
#include <cmath>

#include "controls/control_fields.h"
#include "controls/control_values.h"
#include "controls/shelving_update.h"
#include "dsp/kaiser_window.h"
#include "engine/int_conversion.h"
#include "host/plug_in.h"

namespace {

// The fields that follow a double control.
void UpdateDerived(PlugIn& effect, int32_t id) {
  switch (id) {
    case 7:
      effect.outputGain = std::pow(10.0, effect.outputGainDb / 20.0);
      break;
    case 12:
      // Here the parameter is used at full precision (the engine's allocation rounds it).
      if (effect.kaiserWindow.size() == static_cast<size_t>(effect.internalFrameSize)) {
        std::fill(effect.kaiserWindow.begin(), effect.kaiserWindow.end(), 1.0);
        ApplyKaiserWindow(effect.kaiserWindow.data(), effect.internalFrameSize, effect.kaiserParam);
      }
      break;
    case 18:
      effect.lowThreshold = std::pow(10.0, effect.lowThresholdDb / 20.0);
      break;
    case 22:
      effect.transientFrames = TruncateToInt32(
          std::floor(effect.transientSeconds * effect.sampleRate / effect.internalFrameSize));
      break;
    default:
      break;
  }
}

void SetDouble(PlugIn& effect, const DoubleField& control, double value) {
  if (!std::isfinite(value)) return;
  double& field = effect.*control.field;
  if (value == field) return;
  field = std::clamp(value, control.minimum, control.maximum);
  UpdateDerived(effect, control.id);
  effect.NotifyControlChanged(control.id);
}

void SetDouble(PlugIn& effect, int32_t id, double value) {
  SetDouble(effect, *FindDoubleField(id), value);
}

void SetHistoryLength(PlugIn& effect, int32_t value) {
  if (value == effect.historyLength) return;
  // The release still sees the old length, the allocation the new one.
  effect.ReleaseHistory();
  effect.historyLength = std::clamp(value, kMinHistory, kMaxHistory);
  effect.frameCounter = 0;
  effect.AllocateHistory();
  effect.NotifyControlChanged(4);
}

// The shape values that a speech model fixes; the user-set and Rayleigh models fix none.
struct ModelShape {
  bool fixed;
  double sgLinear, sgExponent;
};

void SetSpeechModel(PlugIn& effect, int32_t model) {
  if (model == effect.speechModel) return;
  effect.speechModel = model;
  const ModelShape kShapes[] = {{false, 0.0, 0.0},
                                {true, 1.74, 0.126},
                                {true, 1.5, 0.01},
                                {true, 2.5, 1.0},
                                {false, 0.0, 0.0}};
  if (model >= MODEL_SG_USER && model <= MODEL_MAP_RAYLEIGH && kShapes[model].fixed) {
    SetDouble(effect, 2, kShapes[model].sgLinear);
    SetDouble(effect, 3, kShapes[model].sgExponent);
  }
  const bool userShape = model == MODEL_SG_USER;
  effect.UpdateControlEnabled(2, userShape);
  effect.UpdateControlEnabled(3, userShape);
  effect.NotifyControlChanged(5);
}

void SetFixedBias(PlugIn& effect, int32_t value) {
  if (value == effect.fixedBias) return;
  effect.fixedBias = value;
  effect.NotifyControlChanged(10);
  effect.UpdateControlEnabled(9, effect.fixedBias == 1);
  effect.UpdateControlEnabled(11, effect.fixedBias != 1);
}

void SetChannelCount(PlugIn& effect, int32_t value) {
  if (value == effect.channelCount) return;
  // The release still sees the old count, the allocation the new one.
  effect.ReleaseChannels();
  effect.channelCount = std::clamp(value, kMinChannels, kMaxChannels);
  if (effect.AllocateChannels()) {
    // The rebuilt channels hold their allocation values, among them a zero noise estimate that
    // the next active frame would divide by (0/0, a NaN kept in the history, which a reset does
    // not clear), and a new, zero history that a running frame count would search in full,
    // leaving the noise estimate at its floor for seconds. Every channel is new, so the whole
    // engine is reset here, and the next block is sound whether or not the host restarts the
    // effect after the new pin counts.
    effect.ResetState();
    // The new section states are identity sections: load the shelving designs into them, or the
    // shelving settings would silently stop acting.
    effect.DesignShelf(Shelf::Low);
    effect.DesignShelf(Shelf::High);
  }
  effect.NotifyControlChanged(13);
  char ioInfo[kIoInfoSize] = {};
  const intptr_t buffer = reinterpret_cast<intptr_t>(ioInfo);
  effect.CallHost(HOST_GET_IO_INFO, 0, buffer);
  effect.CallHost(HOST_SET_INPUTS, effect.channelCount, buffer);
  effect.CallHost(HOST_SET_OUTPUTS, effect.channelCount, buffer);
}

// Values of "Shelving Position" and the two smoothing lists are stored as they come.
void SetStoredInt(PlugIn& effect, int32_t id, int32_t& field, int32_t value) {
  if (value == field) return;
  field = value;
  effect.NotifyControlChanged(id);
}

void SetShelvingPosition(PlugIn& effect, int32_t value) {
  if (value == effect.shelvingPosition) return;
  effect.shelvingPosition = value;
  // The filters change place: no delay line carries signal from the other place.
  for (ShelvingParams* shelf : {&effect.lpShelf, &effect.hpShelf}) {
    for (SectionStates* states : {&shelf->upStream, &shelf->downStream}) {
      for (std::vector<IirSection>& channel : *states) {
        for (IirSection& section : channel) section.ClearDelay();
      }
    }
  }
  effect.NotifyControlChanged(24);
}

void SetBandGains(PlugIn& effect, void* value) {
  if (!AllFinite(value, kBandCount)) return;
  bool changed = false;
  for (int band = 0; band < kBandCount; ++band) {
    const double gain = ReadDouble(value, band);
    if (gain == effect.bandGainsDb[band]) continue;
    const double limited = std::clamp(gain, -48.0, 48.0);
    WriteDouble(value, limited, band);
    effect.bandGainsDb[band] = limited;
    changed = true;
  }
  if (!changed) return;
  if (effect.bandWeights.size() == static_cast<size_t>(effect.binCount)) {
    BuildBandWeights(effect.bandGainsDb, effect.bandCentreFreqs, effect.binCount, effect.sampleRate,
                     effect.bandWeights.data());
  }
  effect.NotifyControlChanged(15);
}

void SetShelf(PlugIn& effect, Shelf shelf, int32_t id, void* value) {
  if (!AllFinite(value, 3)) return;
  double triple[3] = {ReadDouble(value, 0), ReadDouble(value, 1), ReadDouble(value, 2)};
  const bool changed = UpdateShelf(effect, shelf, triple);
  // The limited components go back into the caller's value.
  for (int i = 0; i < 3; ++i) WriteDouble(value, triple[i], i);
  if (changed) effect.NotifyControlChanged(id);
}

bool IsHandled(int32_t id) {
  return id >= 0 && id <= 29 && id != 16;
}

}  // namespace

int32_t PlugIn::SetControlValue(int32_t id, void* value) {
  if (!IsHandled(id)) return id;
  if (value == nullptr) return 0;
  if (const DoubleField* control = FindDoubleField(id)) {
    SetDouble(*this, *control, ReadDouble(value));
    return 0;
  }
  switch (id) {
    case 0:
      return ResizeEngine(ReadInt(value));
    case 4:
      SetHistoryLength(*this, ReadInt(value));
      return 0;
    case 5:
      SetSpeechModel(*this, ReadInt(value));
      return 0;
    case 8: {
      bypass = ReadInt(value);
      const int32_t answer = NotifyControlChangedResult(8);
      if (bypass == 0) unityFirstFrame = 1;
      return answer;
    }
    case 10:
      SetFixedBias(*this, ReadInt(value));
      return 0;
    case 13:
      SetChannelCount(*this, ReadInt(value));
      return 0;
    case 14:
      SetStoredInt(*this, 14, psdSmoothing, ReadInt(value));
      return 0;
    case 15:
      SetBandGains(*this, value);
      return 0;
    case 17:
      bandWeightsOn = ReadInt(value);
      return NotifyControlChangedResult(17);
    case 19:
      SetStoredInt(*this, 19, gainSmoothing, ReadInt(value));
      return 0;
    case 23:
      if (ReadInt(value) == 0) return id;
      return AlgorithmReset();
    case 24:
      SetShelvingPosition(*this, ReadInt(value));
      return 0;
    case 25:
      SetShelf(*this, Shelf::Low, 25, value);
      return 0;
    case 26:
      SetShelf(*this, Shelf::High, 26, value);
      return 0;
    case 27:
    case 28:
    case 29:
      if (ReadInt(value) == 0) return id;
      SelectPreset(id - 27);
      return 0;
    default:
      return id;
  }
}
