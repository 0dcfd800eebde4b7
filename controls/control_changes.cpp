// SetValue: the reaction to a control change, for every control id. A changed value is limited,
// stored, its derived settings and engine parts are brought up to date, and the change is
// reported to the binding.
#include <algorithm>
#include <cmath>

#include "controls/control_values.h"
#include "controls/controls.h"
#include "engine/int_conversion.h"

namespace {

// The shape values that a speech model fixes; the user-set and Rayleigh models fix none.
struct ModelShape {
  // False leaves the stored shape values as they are; the two numbers of such a row are not read.
  bool fixed;
  double sgLinear, sgExponent;
};

// Id 16, the bands' nominal frequencies, and the counts 32 and 33 can be read but not set, so
// SetValue hands these ids back.
bool TakesValue(int32_t id) {
  return id >= 0 && id <= 31 && id != 16;
}

}  // namespace

Controls::Controls(Engine& engine, ControlObserver& observer)
    : engine_(engine), observer_(observer) {
  for (PresetRecord& preset : presets) preset.empty = 1;
}

// Runs after the field is stored and before the report, so an observer that reads the engine finds
// the derived value in step. Decibels become amplitude factors by 10^(dB/20): 20 dB gives 10 and
// -20 dB gives 0.1. An id without a case needs no update here.
void Controls::UpdateDerived(int32_t id) {
  EngineSettings& s = engine_.settings;
  switch (id) {
    case 7:
      s.outputGain = std::pow(10.0, s.outputGainDb / 20.0);
      break;
    case 12:
      engine_.RebuildKaiserWindow();
      break;
    case 18:
      s.lowThreshold = std::pow(10.0, s.lowThresholdDb / 20.0);
      break;
    case 22:
      s.transientFrames = TransientFrames(s);
      break;
    case 30:
      s.quietLevel = std::pow(10.0, s.quietLevelDb / 20.0);
      break;
    case 31:
      engine_.RebuildLowBandBias();
      break;
    default:
      break;
  }
}

// The comparison uses the value before clamping. With 48 stored and an upper limit of 48, a
// request for 60 differs, is limited to 48 again and is still reported, so the binding can go back
// to showing the stored value.
void Controls::SetDouble(const ControlInfo& control, double value) {
  if (!std::isfinite(value)) return;
  double& field = engine_.settings.*control.doubleField;
  if (value == field) return;
  field = std::clamp(value, control.lowest, control.highest);
  UpdateDerived(control.id);
  observer_.ValueChanged(control.id);
}

// The id must be that of a one-double control, since its catalogue entry and field pointer are
// used directly.
void Controls::SetDouble(int32_t id, double value) {
  SetDouble(*FindControl(id), value);
}

// Passes a local copy by address through SetValue, so the change takes the same handler and report
// as one from the binding; the answer is dropped.
void Controls::SetInt(int32_t id, int32_t value) {
  SetValue(id, &value);
}

void Controls::SetHistoryLength(int32_t value) {
  if (value == engine_.settings.historyLength) return;
  engine_.SetHistoryLength(std::clamp(value, kMinHistory, kMaxHistory));
  observer_.ValueChanged(4);
}

// Choosing the model already stored returns at once and does not put its shape values back.
// Otherwise the reports keep one order: 2 and 3 if their values changed, then their enabled state,
// then 5.
void Controls::SetSpeechModel(int32_t model) {
  EngineSettings& s = engine_.settings;
  if (model == s.speechModel) return;
  s.speechModel = model;
  const ModelShape kShapes[] = {{false, 0.0, 0.0},
                                {true, 1.74, 0.126},
                                {true, 1.5, 0.01},
                                {true, 2.5, 1.0},
                                {false, 0.0, 0.0}};
  // The table is indexed by model number, so its rows must keep the order of the models. Model 2,
  // for instance, sets 1.5 and 0.01 through SetDouble, which limits and reports them.
  if (model >= MODEL_SG_USER && model <= MODEL_MAP_RAYLEIGH && kShapes[model].fixed) {
    SetDouble(2, kShapes[model].sgLinear);
    SetDouble(3, kShapes[model].sgExponent);
  }
  const bool userShape = model == MODEL_SG_USER;
  observer_.EnabledChanged(2, userShape);
  observer_.EnabledChanged(3, userShape);
  observer_.ValueChanged(5);
}

// Only 1 counts as fixed: a stored 0 or 2 alike disables control 9 and enables 11. Enabled applies
// the same test, so the two must change together.
void Controls::SetFixedBias(int32_t value) {
  EngineSettings& s = engine_.settings;
  if (value == s.fixedBias) return;
  s.fixedBias = value;
  observer_.ValueChanged(10);
  observer_.EnabledChanged(9, s.fixedBias == 1);
  observer_.EnabledChanged(11, s.fixedBias != 1);
}

void Controls::SetChannelCount(int32_t value) {
  if (value == engine_.settings.channelCount) return;
  engine_.SetChannelCount(std::clamp(value, kMinChannels, kMaxChannels));
  observer_.ValueChanged(13);
  // Read from the settings after the engine has taken the count, so the binding hears the stored
  // number and not the request.
  observer_.ChannelCountChanged(engine_.settings.channelCount);
}

// Values of "Shelving Position" and the two smoothing lists are stored as they come.
void Controls::SetStoredInt(int32_t id, int32_t& field, int32_t value) {
  if (value == field) return;
  field = value;
  observer_.ValueChanged(id);
}

void Controls::SetShelvingPosition(int32_t value) {
  if (value == engine_.settings.shelvingPosition) return;
  engine_.settings.shelvingPosition = value;
  // What the shelf filters hold from the old position must not run on into the new one.
  engine_.ClearShelfDelays();
  observer_.ValueChanged(24);
}

// One NaN or infinity rejects the whole set before anything is stored. Limited gains go back into
// the caller's buffer, which must therefore be writable.
void Controls::SetBandGains(void* value) {
  if (!AllFinite(value, kBandCount)) return;
  double* gains = engine_.settings.bandGainsDb;
  const ControlInfo& bands = *FindControl(15);
  bool changed = false;
  for (int band = 0; band < kBandCount; ++band) {
    const double gain = ReadDouble(value, band);
    if (gain == gains[band]) continue;
    const double limited = std::clamp(gain, bands.lowest, bands.highest);
    WriteDouble(value, limited, band);
    gains[band] = limited;
    changed = true;
  }
  if (!changed) return;
  // Done once after the loop, however many bands changed, and before the report.
  engine_.RebuildBandWeights();
  observer_.ValueChanged(15);
}

// UpdateShelf works on a local copy because the caller's buffer may be unaligned. The write-back
// happens even when nothing changed, the report only on a change.
void Controls::SetShelf(Shelf shelf, int32_t id, void* value) {
  if (!AllFinite(value, 3)) return;
  double triple[3] = {ReadDouble(value, 0), ReadDouble(value, 1), ReadDouble(value, 2)};
  const bool changed = UpdateShelf(shelf, triple);
  // The limited components go back into the caller's value.
  for (int i = 0; i < 3; ++i) WriteDouble(value, triple[i], i);
  if (changed) observer_.ValueChanged(id);
}

int32_t Controls::SetValue(int32_t id, void* value) {
  // This test comes before the null test: id 16 with a null address gives 16, while id 5 with one
  // gives 0.
  if (!TakesValue(id)) return id;
  if (value == nullptr) return 0;
  const ControlInfo* control = FindControl(id);
  // Controls with a double field end here, so the switch needs cases only for the other forms.
  if (control != nullptr && control->doubleField != nullptr) {
    SetDouble(*control, ReadDouble(value));
    return 0;
  }
  EngineSettings& s = engine_.settings;
  switch (id) {
    case 0:
      return SetFrameSize(ReadInt(value));
    case 4:
      SetHistoryLength(ReadInt(value));
      return 0;
    case 5:
      SetSpeechModel(ReadInt(value));
      return 0;
    case 8: {
      // Stored first, so the observer sees the new state while it forms its answer. There is no
      // comparison with the old value: the same value set twice is reported twice.
      s.bypass = ReadInt(value);
      const int32_t answer = observer_.ValueChanged(8);
      // Leaving bypass, the first frame is passed at unity gain.
      if (s.bypass == 0) engine_.unityFirstFrame = 1;
      return answer;
    }
    case 10:
      SetFixedBias(ReadInt(value));
      return 0;
    case 13:
      SetChannelCount(ReadInt(value));
      return 0;
    case 14:
      SetStoredInt(14, s.psdSmoothing, ReadInt(value));
      return 0;
    case 15:
      SetBandGains(value);
      return 0;
    case 17:
      s.bandWeightsOn = ReadInt(value);
      return observer_.ValueChanged(17);
    case 19:
      SetStoredInt(19, s.gainSmoothing, ReadInt(value));
      return 0;
    case 23:
      // A button acts on any value but 0; for 0 nothing happens and the id is handed back.
      if (ReadInt(value) == 0) return id;
      return AlgorithmReset();
    case 24:
      SetShelvingPosition(ReadInt(value));
      return 0;
    case 25:
      SetShelf(Shelf::Low, 25, value);
      return 0;
    case 26:
      SetShelf(Shelf::High, 26, value);
      return 0;
    case 27:
    case 28:
    case 29:
      if (ReadInt(value) == 0) return id;
      // Ids 27, 28 and 29 become preset indexes 0, 1 and 2.
      SelectPreset(id - 27);
      return 0;
    default:
      return id;
  }
}

// Doubles pass straight on, as SetDouble rejects non-finite values itself. Integers are checked
// before conversion: 2.7 is set as 2, and NaN changes nothing and gives 0. Triples and bands do
// not fit one number and return id.
int32_t Controls::SetNumber(int32_t id, double value) {
  const ControlInfo* control = FindControl(id);
  if (control == nullptr) return id;
  if (control->form == ValueForm::Double) return SetValue(id, &value);
  if (control->form != ValueForm::Int && control->form != ValueForm::Switch) return id;
  if (!std::isfinite(value)) return 0;
  int32_t number = TruncateToInt32(value);
  return SetValue(id, &number);
}
