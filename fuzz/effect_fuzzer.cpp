// libFuzzer entry point: creates one effect through LoadEffect with the fuzzer's own host and
// drives it through its table of operations with a sequence of calls decoded from the input:
// control changes of every id with arbitrary values, steps, preset buttons, saved states,
// sample-rate and frame-size reports, resets, pin queries, and Process with arbitrary samples
// and missing pins. After every Process, every sample that Process must write (whole internal
// frames of every audio output while the engine is ready) is written, finite and within a bound
// derived from the channel-gain limit, the output gain, the shelving gains and the loudest
// input; every other sample is left as the host passed it.
//
// The input's first byte chooses the run's kind: ordinary, or long enough to reach steady state;
// and allocation failures: none, one chosen allocation of the effect, or that one and every
// later one (fuzz/allocation_failures.h), so that every allocation path of the effect runs.
//
// The values the host itself chooses (frame sizes, channel counts, the sample rate at creation)
// are kept within what a host could use, so that no input asks for more memory than the
// fuzzer's limit: the engine's history is C x D x K doubles.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/channel_gain_limit.h"
#include "fuzz/allocation_failures.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_signals.h"
#include "host/kr_effect.h"
#include "host/plug_in.h"
#include "xarphost/hosting/unwritten_sample.h"

namespace {

constexpr int kMaxOperations = 96;
// Samples of all channels that one input may push through Process; a long run gets enough for
// several seconds of a few channels, past the initial transient and a full noise history.
constexpr int64_t kSampleBudget = 1 << 17;
constexpr int64_t kLongSampleBudget = 1 << 20;
// Engine memory (chiefly the noise history) that the host's own choices may lead to.
constexpr double kMemoryBudget = 700.0 * (1 << 20);
constexpr int kMaxProcessFrame = 65536;
// Engine memory that the rebuilding calls of one input may allocate in all: a channel-count
// change that rebuilds 64 channels costs a few hundred megabytes each time.
constexpr double kRebuildBudget = 1024.0 * (1 << 20);
// The effect name field of GetEffectName and KRXARPDefProps.
constexpr size_t kNameSize = 12;

// ---- Values

double PickDouble(FuzzInput& data) {
  static const double kSpecial[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      DBL_MAX,
      -DBL_MAX,
      DBL_MIN,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      4.9e-310,
      0.0,
      -0.0,
      1e-300,
      1e300,
      -1e300,
      2147483648.0,
      -2147483649.0,
      1.0,
      -1.0,
      0.5,
      1e-7,
      48.0,
      -48.0,
      100.0,
      -200.0,
      20.0,
      24000.0,
      30000.0,
      10.5,
      7.6,
  };
  constexpr int kCount = sizeof kSpecial / sizeof kSpecial[0];
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return kSpecial[data.ConsumeIntegralInRange(0, kCount - 1)];
    case 1:
      return data.ConsumeFloatingPointInRange(-100.0, 100.0);
    case 2: {
      // Any magnitude, subnormals included.
      const double mantissa = data.ConsumeFloatingPointInRange(-1.0, 1.0);
      return std::ldexp(mantissa, data.ConsumeIntegralInRange(-1075, 1024));
    }
    default:
      return data.ConsumeRawDouble();
  }
}

int32_t PickInt(FuzzInput& data) {
  static const int32_t kSpecial[] = {
      INT_MIN, INT_MAX, -1,  0,   1,   2,   3,    4,     5,     7,    8,  15, 16,   17,    63, 64,
      65,      100,     255, 256, 500, 501, 1024, 16384, 32768, -256, 96, 12, 1000, 65536, 6,  9};
  constexpr int kCount = sizeof kSpecial / sizeof kSpecial[0];
  if (data.ConsumeBool()) return kSpecial[data.ConsumeIntegralInRange(0, kCount - 1)];
  return data.ConsumeIntegral<int32_t>();
}

int32_t PickRate(FuzzInput& data) {
  static const int32_t kRates[] = {8000,  11025,  16000, 22050, 32000, 44100, 48000,  88200,
                                   96000, 192000, 1,     2,     0,     -1,    -48000, 12345};
  constexpr int kCount = sizeof kRates / sizeof kRates[0];
  return kRates[data.ConsumeIntegralInRange(0, kCount - 1)];
}

int32_t PickFrameSize(FuzzInput& data) {
  static const int32_t kSizes[] = {1,    2,       8,       15,      16,    17,    32,   64,
                                   100,  128,     256,     384,     480,   512,   1000, 1024,
                                   2048, 4096,    8192,    16384,   32768, 65536, 0,    -1,
                                   -256, INT_MIN, INT_MAX, 1 << 20, 262145};
  constexpr int kCount = sizeof kSizes / sizeof kSizes[0];
  if (data.ConsumeIntegralInRange(0, 7) != 0) {
    return kSizes[data.ConsumeIntegralInRange(0, kCount - 1)];
  }
  return data.ConsumeIntegral<int32_t>();
}

// ---- Value sizes of the control ids

enum class ValueForm { kInt, kDouble, kTriple, kBands, kBandNames, kText, kNone };

ValueForm SetForm(int32_t id) {
  switch (id) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 9:
    case 11:
    case 12:
    case 18:
    case 20:
    case 21:
    case 22:
    case 30:  // the quiet level and the low bands' bias: set by id, never registered
    case 31:
    case 32:  // the gain limit's counts: read by id only
    case 33:
      return ValueForm::kDouble;
    case 25:
    case 26:
      return ValueForm::kTriple;
    case 15:
      return ValueForm::kBands;
    case 16:
      return ValueForm::kBandNames;
    default:
      return id >= 0 && id <= 29 ? ValueForm::kInt : ValueForm::kNone;
  }
}

size_t FormSize(ValueForm form) {
  switch (form) {
    case ValueForm::kInt:
      return 4;
    case ValueForm::kDouble:
      return 8;
    case ValueForm::kTriple:
      return 24;
    case ValueForm::kBands:
      return 240;
    case ValueForm::kBandNames:
      return 120;
    case ValueForm::kText:
      return kTextValueSize;
    case ValueForm::kNone:
      return 4;
  }
  return 4;
}

void FillValue(FuzzInput& data, ValueForm form, std::vector<uint8_t>& value) {
  switch (form) {
    case ValueForm::kDouble:
    case ValueForm::kTriple:
    case ValueForm::kBands: {
      const size_t count = value.size() / sizeof(double);
      // All bands alike, or each its own.
      const bool alike = form == ValueForm::kBands && data.ConsumeBool();
      const double first = PickDouble(data);
      for (size_t i = 0; i < count; ++i) {
        const double x = i == 0 || alike ? first : PickDouble(data);
        std::memcpy(value.data() + i * sizeof x, &x, sizeof x);
      }
      return;
    }
    default:
      for (size_t i = 0; i + 4 <= value.size(); i += 4) {
        const int32_t x = PickInt(data);
        std::memcpy(value.data() + i, &x, sizeof x);
      }
      return;
  }
}

// ---- The driver of one effect

// FUZZ_TRACE=1 in the environment prints every call, for reading a finding.
const bool kTrace = std::getenv("FUZZ_TRACE") != nullptr;

void Trace(const char* format, ...) {
  if (!kTrace) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

class Driver {
 public:
  Driver(FuzzInput& data, FuzzHost& host) : data_(data), host_(host) {}
  ~Driver() {
    ArmedAllocationFailures armed;
    if (effect_ != nullptr) UnLoadEffect(effect_);
  }

  bool Create() {
    // The run's kind: ordinary, or long enough to reach steady state (past the initial transient
    // and a full noise history); and whether and from which allocation allocations fail.
    const uint8_t kind = data_.ConsumeIntegral<uint8_t>();
    longRun_ = (kind & 1) != 0;
    const FailureMode failures = static_cast<FailureMode>(((kind >> 1) & 3) % 3);
    const uint32_t failAt =
        failures == FailureMode::kNone ? 0 : data_.ConsumeIntegralInRange<uint32_t>(1, 4096);
    PlanAllocationFailures(failures, failAt);
    host_.frameSize = data_.ConsumeBool() ? PickFrameSize(data_) : 1024;
    host_.sampleRate = data_.ConsumeBool() ? PickRate(data_) : 48000;
    host_.sampleType = data_.ConsumeIntegralInRange(0, 3);
    const int32_t arg1 = data_.ConsumeIntegral<int32_t>();
    const int32_t arg2 = data_.ConsumeIntegral<int32_t>();
    NoteFrameSize(host_.frameSize);
    // The history length at creation: the frames in 1.5 s at the internal frame size.
    const int32_t rate = host_.sampleRate;
    const int n = rate == 32000 ? 512 : rate == 44100 || rate == 48000 ? 1024 : 256;
    historyBound_ = std::max(500.0, std::ceil(1.5 * rate / n + 0.5));
    Trace("LoadEffect frame %d rate %d type %d", host_.frameSize, host_.sampleRate,
          host_.sampleType);
    {
      ArmedAllocationFailures armed;
      effect_ = LoadEffect(FuzzHostCallback, arg1, arg2);
    }
    return effect_ != nullptr;
  }

  void Run() {
    if (data_.ConsumeBool()) Call(&KREffectOps::DefineControls);
    if (data_.ConsumeBool()) ResetState();
    for (int i = 0; i < kMaxOperations && data_.remaining_bytes() > 0; ++i) Step();
    CheckSettings();
  }

 private:
  // One operation of the effect's table, with the allocation failures of the plan armed.
  template <typename Result, typename... Parameters, typename... Arguments>
  Result Call(Result (XARP_STDCALL* KREffectOps::*slot)(KREffect*, Parameters...),
              Arguments... arguments) {
    ArmedAllocationFailures armed;
    return (effect_->ops->*slot)(effect_, arguments...);
  }

  void Step() {
    switch (data_.ConsumeIntegralInRange(0, 15)) {
      case 0:
      case 1:
        SetControl(data_.ConsumeIntegralInRange(-2, 33));
        break;
      case 2:
        GetControl(data_.ConsumeIntegralInRange(-2, 33));
        break;
      case 3:
        StepControl();
        break;
      case 4: {
        std::vector<uint8_t> value(4);
        const int32_t pressed = data_.ConsumeBool() ? 1 : PickInt(data_);
        std::memcpy(value.data(), &pressed, sizeof pressed);
        const int32_t button = data_.ConsumeIntegralInRange(27, 29);
        if (!AffordRebuild(host_.channelCount)) break;
        Trace("preset button %d: %d", button, pressed);
        Call(&KREffectOps::SetControlValue, button, value.data(), 0);
        break;
      }
      case 5:
        Trace("SaveState");
        host_.saving.clear();
        Call(&KREffectOps::SaveState);
        host_.lastSave = host_.saving;
        break;
      case 6:
        LoadState();
        break;
      case 7: {
        const int32_t rate = data_.ConsumeBool() ? PickRate(data_) : PickInt(data_);
        const int32_t flag = data_.ConsumeBool() ? 1 : PickInt(data_);
        Trace("SampleRateChanged %d, %d", rate, flag);
        Call(&KREffectOps::SampleRateChanged, rate, flag);
        break;
      }
      case 8:
        FrameSizeChanged();
        break;
      case 9:
        ResetState();
        break;
      case 10:
        Call(&KREffectOps::DefineControls);
        break;
      case 11:
        Pins();
        break;
      case 12:
      case 13:
      case 14:
        Process();
        break;
      default:
        Other();
        break;
    }
  }

  // ---- Controls

  // Whether an operation that may rebuild the engine for count channels still fits the input's
  // budget; if so it is charged.
  bool AffordRebuild(int count) {
    const double bytes = EngineBytes(count, frameBound_);
    if (rebuildBytes_ + bytes > kRebuildBudget) return false;
    rebuildBytes_ += bytes;
    return true;
  }

  void SetControl(int32_t id) {
    const ValueForm form = SetForm(id);
    std::vector<uint8_t> value(FormSize(form));
    FillValue(data_, form, value);
    if (id == 13) LimitChannelCount(value);
    const bool null = data_.ConsumeIntegralInRange(0, 31) == 0;
    const bool rebuilds = id == 0 || id == 4 || id == 13 || id == 23 || (id >= 27 && id <= 29);
    if (rebuilds && !AffordRebuild(id == 13 ? 64 : host_.channelCount)) return;
    if (kTrace) {
      double d = 0.0;
      int32_t i = 0;
      std::memcpy(&i, value.data(), sizeof i);
      if (value.size() >= sizeof d) std::memcpy(&d, value.data(), sizeof d);
      Trace("SetControlValue %d: int %d double %g%s", id, i, d, null ? " (null)" : "");
    }
    Call(&KREffectOps::SetControlValue, id, null ? nullptr : value.data(), PickInt(data_));
  }

  void GetControl(int32_t id) {
    ValueForm form = SetForm(id);
    if (id == 0 && host_.control0ValueSize == kTextValueSize) form = ValueForm::kText;
    std::vector<uint8_t> value(FormSize(form));
    const bool null = data_.ConsumeIntegralInRange(0, 31) == 0;
    if (Call(&KREffectOps::GetControlValue, id, null ? nullptr : value.data()) != 1 || null) return;
    if (form == ValueForm::kText) {
      if (std::memchr(value.data(), 0, value.size()) == nullptr) __builtin_trap();
    }
    if (form == ValueForm::kDouble || form == ValueForm::kTriple || form == ValueForm::kBands) {
      CheckFinite(value);
    }
  }

  void StepControl() {
    const int32_t a = data_.ConsumeBool() ? 2 : PickInt(data_);
    const int32_t b = data_.ConsumeBool() ? 1 : PickInt(data_);
    const int32_t id =
        data_.ConsumeBool()
            ? std::array<int32_t, 4>{1, 7, 20, 21}[data_.ConsumeIntegralInRange(0, 3)]
            : data_.ConsumeIntegralInRange(-2, 31);
    std::vector<uint8_t> value(8);
    FillValue(data_, ValueForm::kDouble, value);
    const bool null = data_.ConsumeIntegralInRange(0, 31) == 0;
    const int32_t result =
        Call(&KREffectOps::StepControlValue, a, b, id, null ? nullptr : value.data());
    // The host sets the stepped value.
    if (result == 1 && !null && data_.ConsumeBool()) {
      Call(&KREffectOps::SetControlValue, id, value.data(), 0);
    }
  }

  // The host's choice of a channel count: within the memory budget for the sizes it allows.
  void LimitChannelCount(std::vector<uint8_t>& value) {
    int32_t count;
    std::memcpy(&count, value.data(), sizeof count);
    const int32_t limited = std::clamp(count, 2, 64);
    int32_t fitting = limited;
    while (fitting > 2 && EngineBytes(fitting, frameBound_) > kMemoryBudget) --fitting;
    if (fitting != limited) std::memcpy(value.data(), &fitting, sizeof fitting);
  }

  // ---- Saved state

  void LoadState() {
    host_.loadIndex = 0;
    host_.mutateBlock = -1;
    switch (data_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        host_.loadSource = LoadSource::kSaved;
        break;
      case 1: {
        // The saved blocks with one field replaced: an int or a double at any offset.
        host_.loadSource = LoadSource::kSaved;
        host_.mutateBlock = data_.ConsumeIntegralInRange(0, 4);
        host_.mutateOffset = data_.ConsumeIntegralInRange<size_t>(0, 159);
        if (data_.ConsumeBool()) {
          const double x = PickDouble(data_);
          std::memcpy(host_.mutateBytes, &x, sizeof x);
          host_.mutateLength = sizeof x;
        } else {
          const int32_t x = PickInt(data_);
          std::memcpy(host_.mutateBytes, &x, sizeof x);
          host_.mutateLength = sizeof x;
        }
        break;
      }
      case 2:
        host_.loadSource = LoadSource::kFuzzBytes;
        break;
      default:
        host_.loadSource = LoadSource::kNothing;
        break;
    }
    if (!AffordRebuild(host_.channelCount)) {
      host_.loadSource = LoadSource::kNothing;
      return;
    }
    Trace("LoadState source %d, changed block %d", static_cast<int>(host_.loadSource),
          host_.mutateBlock);
    Call(&KREffectOps::LoadState);
    host_.loadSource = LoadSource::kNothing;
  }

  // ---- Host reports

  void FrameSizeChanged() {
    const int32_t size = PickFrameSize(data_);
    const int32_t flag = data_.ConsumeIntegralInRange(0, 7) != 0 ? 1 : PickInt(data_);
    if (flag == 1) {
      // A host does not move to a frame size that its channels could not afford.
      const double bound = FrameBoundAfter(size);
      if (EngineBytes(host_.channelCount, bound) > kMemoryBudget) return;
      if (!AffordRebuild(host_.channelCount)) return;
      NoteFrameSize(size);
      host_.frameSize = size;
    }
    Trace("FrameSizeChanged %d, %d", size, flag);
    Call(&KREffectOps::FrameSizeChanged, size, flag);
  }

  // The largest internal frame size that a host frame of size allows (16384 at most).
  static double FrameBoundFor(int32_t size) {
    double n = 1024;
    while (n < 16384 && n < size) n *= 2;
    return n;
  }
  double FrameBoundAfter(int32_t size) const { return std::max(frameBound_, FrameBoundFor(size)); }
  void NoteFrameSize(int32_t size) { frameBound_ = FrameBoundAfter(size); }

  // Bytes of the engine's per-channel buffers for C channels at internal frame size n.
  double EngineBytes(int channels, double n) const {
    const double bins = n + 1;
    const double rows = historyBound_ + std::sqrt(historyBound_) + 2;
    return channels * (rows * bins + 16 * n) * sizeof(double);
  }

  void ResetState() {
    Trace("ResetState");
    host_.inRealTimeCall = true;
    Call(&KREffectOps::ResetState);
    host_.inRealTimeCall = false;
  }

  // ---- Pins

  void Pins() {
    const int32_t index =
        data_.ConsumeBool() ? data_.ConsumeIntegralInRange(-2, 70) : PickInt(data_);
    const int32_t direction =
        data_.ConsumeBool() ? data_.ConsumeIntegralInRange(0, 1) : PickInt(data_);
    if (data_.ConsumeBool()) {
      std::vector<char> name(32, '\x7f');
      Call(&KREffectOps::GetPinName, index, direction, data_.ConsumeBool() ? name.data() : nullptr);
    } else {
      auto format = std::make_unique<PinFormat>();
      Call(&KREffectOps::GetPinFormat, index, direction,
           data_.ConsumeBool() ? format.get() : nullptr);
    }
  }

  // ---- Audio

  void Process() {
    const int32_t frame = host_.frameSize;
    if (frame > kMaxProcessFrame) return;  // no host runs frames of this size
    const size_t n = frame > 0 ? static_cast<size_t>(frame) : 0;
    const int C = host_.channelCount;
    const int blocks = data_.ConsumeIntegralInRange(1, longRun_ ? 256 : 16);
    SignalSpec signal = PickSignal(data_);
    const int nullMode = data_.ConsumeIntegralInRange(0, 15);
    const uint64_t nullRecords = data_.ConsumeIntegral<uint64_t>();
    const uint64_t nullSamples = data_.ConsumeIntegral<uint64_t>();

    std::vector<std::vector<double>> inputs(C, std::vector<double>(n));
    std::vector<std::vector<double>> outputs(C + 2, std::vector<double>(n));
    std::vector<PinBuffer> inputRecords(C), outputRecords(C + 2);
    std::vector<PinBuffer*> inputPins(C), outputPins(C + 2);
    for (int c = 0; c < C + 2; ++c) {
      // With nullMode 1 some records are missing, with 2 some sample addresses.
      const bool noRecord = nullMode == 1 && ((nullRecords >> (c % 64)) & 1) != 0;
      const bool noSamples = nullMode == 2 && ((nullSamples >> (c % 64)) & 1) != 0;
      if (c < C) {
        inputRecords[c].samples = noSamples ? nullptr : inputs[c].data();
        inputPins[c] = noRecord ? nullptr : &inputRecords[c];
      }
      const bool outNoRecord = nullMode == 1 && ((nullRecords >> (63 - c % 64)) & 1) != 0;
      const bool outNoSamples = nullMode == 2 && ((nullSamples >> (63 - c % 64)) & 1) != 0;
      outputRecords[c].samples = outNoSamples ? nullptr : outputs[c].data();
      outputPins[c] = outNoRecord ? nullptr : &outputRecords[c];
    }
    PinBuffer* const* in = nullMode == 3 ? nullptr : inputPins.data();
    PinBuffer* const* out = nullMode == 4 ? nullptr : outputPins.data();

    Trace("Process %d blocks of %d, %d channels, signal %d level %g, missing pins %d", blocks,
          frame, C, signal.kind, signal.level, nullMode);
    for (int block = 0; block < blocks; ++block) {
      const int64_t budget = longRun_ ? kLongSampleBudget : kSampleBudget;
      if (samplesUsed_ + static_cast<int64_t>(n) * C > budget) return;
      samplesUsed_ += static_cast<int64_t>(n) * C;
      for (int c = 0; c < C; ++c) FillSignal(signal, c, inputs[c].data(), n);
      if (in != nullptr) {
        for (int c = 0; c < C; ++c)
          if (inputPins[c] != nullptr && inputPins[c]->samples != nullptr) NoteInput(inputs[c]);
      }
      for (std::vector<double>& output : outputs)
        std::fill(output.begin(), output.end(), UnwrittenSample());
      NoteSettings();
      const size_t written = SamplesWritten(n);
      host_.inRealTimeCall = true;
      Call(&KREffectOps::Process, in, out, 0);
      host_.inRealTimeCall = false;
      // Every sample of an audio output that the effect must write is written, finite and
      // within the bound; every other sample is as the host passed it.
      const double bound = OutputBound();
      for (size_t pin = 0; pin < outputs.size(); ++pin) {
        const bool present =
            out != nullptr && outputPins[pin] != nullptr && outputPins[pin]->samples != nullptr;
        const size_t expected = present && pin < static_cast<size_t>(C) ? written : 0;
        for (size_t i = 0; i < n; ++i) {
          const double y = outputs[pin][i];
          if (i >= expected) {
            if (IsUnwritten(y)) continue;
            std::fprintf(stderr,
                         "output written beyond what Process writes: pin %zu sample %zu "
                         "of block %d (%zu expected)\n",
                         pin, i, block, expected);
            __builtin_trap();
          }
          if (IsUnwritten(y)) {
            std::fprintf(stderr, "output left unwritten: pin %zu sample %zu of block %d\n", pin, i,
                         block);
            __builtin_trap();
          }
          if (std::isfinite(y) && std::fabs(y) <= bound) continue;
          std::fprintf(stderr, "output %g beyond the bound %g: pin %zu sample %zu of block %d\n", y,
                       bound, pin, i, block);
          __builtin_trap();
        }
      }
    }
  }

  // ---- What Process must write, and the bound of its output

  // Output samples that Process writes on each audio pin of n samples: whole internal frames
  // of the host frame while the engine is ready for a host frame that is a power of two.
  size_t SamplesWritten(size_t n) const {
    const PlugIn& effect = *static_cast<const PlugIn*>(effect_);
    const int32_t N = effect.engine.settings.internalFrameSize;
    if (!effect.frameSizeValid || !effect.engine.Ready() || N <= 0) return 0;
    const size_t frames = effect.hostFrameSize > 0 ? effect.hostFrameSize / N : 0;
    return std::min(n, frames * static_cast<size_t>(N));
  }

  void NoteInput(const std::vector<double>& samples) {
    const EngineSettings& settings = static_cast<const PlugIn*>(effect_)->engine.settings;
    // The effect limits its input to 1e6 of full scale and takes what is not finite for 0.
    const double limit = 1e6 * settings.sampleScale;
    for (double x : samples)
      if (std::isfinite(x)) inputPeak_ = std::max(inputPeak_, std::min(std::fabs(x), limit));
  }

  // The largest gain of every setting that can raise the output, as their running maxima: the
  // output of a block may still carry what the filters held from earlier settings.
  void NoteSettings() {
    const EngineSettings& settings = static_cast<const PlugIn*>(effect_)->engine.settings;
    // A shelving filter of g dB (a boost, or 1 when it is flat) may overshoot its gain on a
    // transient; taken ten times over.
    double shelves = 1.0;
    for (const ShelfSettings* shelf : {&settings.lpShelf, &settings.hpShelf})
      if (shelf->gainDb != 0.0)
        shelves *= 10.0 * std::pow(10.0, std::max(shelf->gainDb, 0.0) / 20.0);
    shelfGain_ = std::max(shelfGain_, shelves);
    double bands = 1.0;
    if (settings.bandWeightsOn != 0) {
      double loudest = 0.0;
      for (double db : settings.bandGainsDb) loudest = std::max(loudest, db);
      // Neighbouring band shapes overlap: four of them at most.
      bands = 4.0 * std::pow(10.0, loudest / 20.0);
    }
    bandGain_ = std::max(bandGain_, bands);
    frameBoundSeen_ = std::max(frameBoundSeen_, static_cast<double>(settings.internalFrameSize));
    outputGain_ = std::max(outputGain_, 1.1 * settings.outputGain);
  }

  // A channel gain of at most G per bin gives an impulse response of N taps whose absolute sum
  // is at most sqrt(N) G (its energy is at most G^2, and the taper and the smoothing over time
  // do not raise it); filtering a frame by it gives at most that times the frame's peak, and
  // two frames overlap in each output sample. The shelving filters act on the input or on the
  // output, and what they held counts on both sides when their position changes; twice over
  // for good measure.
  double OutputBound() const {
    const double filter = 2.0 * std::sqrt(frameBoundSeen_) * kMaxChannelGain * bandGain_;
    return 2.0 * inputPeak_ * shelfGain_ * shelfGain_ * filter * outputGain_;
  }

  // ---- The reserved and signalling slots

  void Other() {
    switch (data_.ConsumeIntegralInRange(0, 9)) {
      case 0: {
        std::vector<char> name(kNameSize);
        Call(&KREffectOps::GetEffectName, name.data());
        break;
      }
      case 1:
        Call(&KREffectOps::SetInputs, PickInt(data_), PickInt(data_));
        break;
      case 2:
        Call(&KREffectOps::SetOutputs, PickInt(data_), PickInt(data_));
        break;
      case 3:
        Call(&KREffectOps::SignalHost129);
        Call(&KREffectOps::SignalHost130);
        break;
      case 4:
        Call(&KREffectOps::Reserved4);
        Call(&KREffectOps::Reserved13);
        Call(&KREffectOps::Reserved14, PickInt(data_));
        break;
      case 5:
        Call(&KREffectOps::Reserved15, 1, 2, 3, 4, 5, 6, 7);
        Call(&KREffectOps::Reserved16, PickInt(data_), PickInt(data_));
        break;
      case 6:
        Call(&KREffectOps::Reserved21, 1, 2, 3);
        Call(&KREffectOps::Reserved22, 1, 2, 3);
        Call(&KREffectOps::Reserved23, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
        break;
      default: {
        // KRXARPDefProps needs no object.
        std::vector<char> name(kNameSize);
        int32_t value = 0;
        DefaultProps props{};
        KRXARPDefProps(name.data(), &value, data_.ConsumeBool() ? &props : nullptr);
        break;
      }
    }
  }

  // Every stored double setting reads back finite: nothing the host sent poisoned it.
  void CheckSettings() {
    for (int32_t id = 0; id <= 31; ++id) {
      const ValueForm form = SetForm(id);
      if (form != ValueForm::kDouble && form != ValueForm::kTriple && form != ValueForm::kBands) {
        continue;
      }
      std::vector<uint8_t> value(FormSize(form));
      if (Call(&KREffectOps::GetControlValue, id, value.data()) == 1) CheckFinite(value);
    }
  }

  static void CheckFinite(const std::vector<uint8_t>& value) {
    for (size_t i = 0; i + sizeof(double) <= value.size(); i += sizeof(double)) {
      double x;
      std::memcpy(&x, value.data() + i, sizeof x);
      if (!std::isfinite(x)) __builtin_trap();
    }
  }

  FuzzInput& data_;
  FuzzHost& host_;
  KREffect* effect_ = nullptr;
  double historyBound_ = 500;
  double frameBound_ = 1024;
  int64_t samplesUsed_ = 0;
  double rebuildBytes_ = 0;
  bool longRun_ = false;
  // Running maxima for the output bound.
  double inputPeak_ = 0.0;
  double shelfGain_ = 1.0;
  double bandGain_ = 1.0;
  double frameBoundSeen_ = 16.0;
  double outputGain_ = 1.0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzInput data(bytes, size);
  FuzzHost host;
  host.data = &data;
  gFuzzHost = &host;
  {
    Driver driver(data, host);
    if (driver.Create()) driver.Run();
  }
  gFuzzHost = nullptr;
  return 0;
}
