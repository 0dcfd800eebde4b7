// PlugIn: the one effect class of the library. It owns every setting, preset, buffer and filter
// state of one effect instance; nothing is shared between objects.
//
// The member functions are grouped by the subsystem that defines them:
//   host/plug_in.cpp            construction, destruction, the frame-size check, host calls
//   host/pins.cpp               effect name, pins, sample-rate and frame-size reports
//   controls/control_catalogue.cpp   DefineControls, RefreshHistoryLabel
//   controls/control_changes.cpp     SetControlValue, GetControlValue, StepControlValue, reset
//   controls/presets.cpp             presets and the saved state
//   engine/engine_state.cpp          allocation, release, resize and reset of the engine
//   engine/block_processing.cpp      Process and its analysis and synthesis passes
//   engine/noise_estimation.cpp      the noise power estimate of an active channel
//   engine/gain_rules.cpp            SNRs, the common amplitude factor and the channel gain
//   engine/gain_to_filter.cpp        gain smoothing and the channel's impulse response
//
// Real-time safety: Process and everything under it allocates nothing, takes no lock and never
// calls the host. Every other operation may allocate and call the host, and must not overlap
// Process on the same object.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/preset_record.h"
#include "dsp/band_weights.h"
#include "dsp/iir_section.h"
#include "dsp/real_fft.h"
#include "dsp/spectral_smoothing.h"
#include "engine/psd_history.h"
#include "host/kr_effect.h"

// Section states of one shelving filter, indexed [channel][section].
using SectionStates = std::vector<std::vector<IirSection>>;

// One shelving filter: its settings and, for every channel, its section states.
struct ShelvingParams {
  double frequency = 0.0;  // Hz
  double gainDb = 0.0;
  int32_t order = 4;
  int32_t sectionCount = 2;  // ceil(order / 2)
  int32_t oddOrder = 0;      // order mod 2: the last section is first order
  SectionStates upStream;    // used when the shelving acts on the input
  SectionStates downStream;  // used when it acts on the output
};

enum class Shelf { Low, High };

// Values of "Shelving Position".
enum : int32_t { SHELVING_UP_STREAM = 0, SHELVING_DOWN_STREAM = 1, SHELVING_BYPASS = 2 };

// Values of "Speech Model".
enum : int32_t {
  MODEL_SG_USER = 0,
  MODEL_SG_KULLBACK = 1,
  MODEL_SG_GAMMA = 2,
  MODEL_SG_LAPLACE = 3,
  MODEL_MAP_RAYLEIGH = 4
};

// Activity classes of a channel's frame.
enum : int32_t { ACTIVITY_SILENT = 0, ACTIVITY_QUIET = 1, ACTIVITY_ACTIVE = 2 };

// The per-channel buffers whose lengths depend on N (L = 2N, K = N + 1) and D.
struct ChannelBuffers {
  std::vector<double> analysisFrame;  // L: the current analysis frame, then its spectrum X
  std::vector<double> previousHalf;   // N: the last N input samples after scaling and shelving
  std::vector<double> noisePsd;       // K: noise power estimate lambda
  std::vector<double> smoothedPsd;    // K: recursively smoothed power
  PsdHistory psdHistory;              // K x D: the last D smoothed powers per bin
  std::vector<double> prioriSnr;      // K: a-priori SNR xi
  std::vector<double> posterioriSnr;  // K: a-posteriori SNR gamma
  std::vector<double> cleanPower;     // K: smoothed power of the last enhanced spectrum
  std::vector<double> smoothedGain;   // K: time-smoothed spectral gain
  std::vector<double> overlapTail;    // N: second half of the previous output frame
  std::vector<double> irState;        // N: time-smoothed impulse response of the filter
};

constexpr int kMinFrameSize = 16;
constexpr int kMaxFrameSize = 16384;
constexpr int kMinChannels = 2;
constexpr int kMaxChannels = 64;
constexpr int kMinHistory = 1;
constexpr int kMaxHistory = 500;
constexpr int kEffectNameSize = 12;

class PlugIn : public KREffect {
 public:
  // Obtains storage and constructs an effect; null when storage or the engine cannot be had.
  static PlugIn* Create(HostCallback callback, int32_t hostArg1, int32_t hostArg2);
  // Runs the destructor; frees the storage when bit 0 of flags is set.
  void* Destroy(int32_t flags);

  // ---- host/plug_in.cpp
  int32_t CallHost(int32_t code, int32_t a, intptr_t b);
  bool CheckFrameSize(int32_t size);
  void NotifyControlChanged(int32_t id);  // HOST_CONTROL_CHANGED, returns nothing
  int32_t NotifyControlChangedResult(int32_t id);
  // HOST_UPDATE_CONTROL with a zero-filled record that names the control and carries the field.
  void UpdateControlLabel(int32_t id, const char* label);
  void UpdateControlEnabled(int32_t id, bool enabled);

  // ---- host/pins.cpp
  void GetEffectName(char* name);
  uint8_t GetPinName(int32_t index, int32_t direction, char* name);
  int32_t GetPinFormat(int32_t index, int32_t direction, PinFormat* format);
  void SampleRateChanged(int32_t rate, int32_t flag);
  void FrameSizeChanged(int32_t size, int32_t flag);

  // ---- controls/control_catalogue.cpp
  void DefineControls();
  void RefreshHistoryLabel();

  // ---- controls/control_changes.cpp
  int32_t SetControlValue(int32_t id, void* value);
  int32_t GetControlValue(int32_t id, void* value);
  int32_t StepControlValue(int32_t a, int32_t b, int32_t id, void* value);
  int32_t AlgorithmReset();
  // Loads the current design of one shelving filter into every channel's section states.
  void DesignShelf(Shelf shelf);

  // ---- controls/presets.cpp
  void SelectPreset(int32_t index);
  void StorePreset(int32_t index);
  void ApplyPreset(int32_t index);
  void SaveState();
  void LoadState();

  // ---- engine/engine_state.cpp
  // Each returns false when an allocation failed; the engine is then released and Process
  // does nothing until a later allocation succeeds.
  bool AllocateEngine();
  void ReleaseEngine();
  int32_t ResizeEngine(int32_t requested);
  void ResetState();
  bool AllocateChannels();
  void ReleaseChannels();
  bool AllocateChannelBuffers();
  bool AllocateHistory();
  void ReleaseHistory();
  bool CreateFilterStates(Shelf shelf);
  void DestroyFilterStates(Shelf shelf);
  // Puts channel c into its reset values (the per-channel step of ResetState).
  void ResetChannel(int c);
  ShelvingParams& ShelfParams(Shelf shelf) { return shelf == Shelf::Low ? lpShelf : hpShelf; }

  // ---- engine/block_processing.cpp
  int32_t Process(PinBuffer* const* inputs, PinBuffer* const* outputs);

  // ---- engine/noise_estimation.cpp
  void EstimateNoise(int c);

  // ---- engine/gain_rules.cpp
  void ComputeSnrs(int c);         // a-posteriori and a-priori SNR, and the channel sums
  void ComputeCommonAmplitude();   // the frame's amplitude factor A from the sums
  void ComputeChannelGain(int c);  // G = sqrt(xi / gamma) A, into irBuffer[0..N]
  void UpdateCleanPower(int c);    // the decision-directed memory from outputFrame

  // ---- engine/gain_to_filter.cpp
  void GainToImpulseResponse(int c);  // from G in irBuffer to the smoothed response in irBuffer

  // ---- Host binding fields
  int32_t hostFrameSize = 0;
  int32_t sampleRate = 0;
  bool frameSizeValid = false;
  int32_t internalFrameSize = 256;  // N
  int32_t fftLength = 512;          // L = 2N
  int32_t binCount = 257;           // K = N + 1
  int32_t channelCount = kMinChannels;
  int32_t historyLength = 1;  // D
  int32_t transientFrames = 0;
  double sampleScale = 32768.0;
  double inputScale = 1.0 / 32768.0;

  // ---- Value tables of the list controls (constant for the object's life)
  int32_t speechModelValues[5] = {};
  int32_t smoothingValues[8] = {};
  int32_t shelvingPositionValues[3] = {};

  // ---- Running settings, one per control
  double alphaSnr = 0.97;                   // 1 "alpha SNR"
  double sgLinear = 1.74;                   // 2 "Super-Gaussian Linear Val (mu)"
  double sgExponent = 0.126;                // 3 "Super-Gaussian Exp Value (n)"
  int32_t speechModel = MODEL_SG_KULLBACK;  // 5 "Speech Model"
  double cleanPowerSmooth = 0.0;            // 6
  double outputGainDb = 6.0;                // 7 "Gain Out [dB]"
  double outputGain = 1.9952623149688795;
  int32_t bypass = 0;                         // 8 "Bypass"
  double biasFactor = 10.0;                   // 9 "Bias Comp Factor"
  int32_t fixedBias = 1;                      // 10
  double biasSmooth = 0.7;                    // 11
  double kaiserParam = 64.0;                  // 12 "Kaiser Win Param"
  int32_t psdSmoothing = 100;                 // 14 "PSD In Freq Smooth "
  double bandGainsDb[kBandCount] = {};        // 15
  int32_t bandNominalFreqs[kBandCount] = {};  // 16 (read only)
  double bandCentreFreqs[kBandCount] = {};
  int32_t bandWeightsOn = 0;      // 17
  double lowThresholdDb = -30.0;  // 18 "Gain Funct Low Threshold [dB]"
  double lowThreshold = 0.031622776601683794;
  int32_t gainSmoothing = 100;                    // 19 "Gain Funct Freq Smooth"
  double gainTimeSmooth = 0.99;                   // 20 "Gain Funct Time Smooth"
  double irTimeSmooth = 0.0;                      // 21 "Final IR Time Smooth"
  double transientSeconds = 1.0;                  // 22 "Initial Transient [sec]"
  int32_t shelvingPosition = SHELVING_UP_STREAM;  // 24 "Shelving Position"
  ShelvingParams lpShelf;                         // 25 "LP Freq / Gain / Order"
  ShelvingParams hpShelf;                         // 26 "HP Freq / Gain / Order"

  // ---- Presets
  PresetRecord presets[3] = {};
  int32_t activePreset = 0;

  // ---- Scalar engine state
  int64_t frameCounter = 0;  // wide, so that weeks of frames cannot overflow it
  double initialSmoothing = 0.0;
  double smoothingCorrection = 1.0;
  double adaptiveBias = 1.0;
  double outputGainCurrent = 1.0;
  int32_t unityFirstFrame = 1;
  bool engineReady = false;  // every buffer below exists for the current sizes

  // ---- Shared engine buffers
  RealFft fftPlan;                      // length L, with its own work area
  std::vector<double> bandWeights;      // K
  std::vector<double> kaiserWindow;     // N
  std::vector<double> frameWindow;      // L: square-root Hann
  std::vector<double> periodogram;      // K: power spectrum, then its smoothed version
  std::vector<double> smoothingOutput;  // K: destination of the smoothing, then a copy of P-bar
  std::vector<double> scratch1;         // K: working values of the noise estimate and gain stages
  std::vector<double> scratch2;         // K: working values of the noise estimate
  std::vector<double> prioriSnrSum;     // K: sum of xi over the frame's active channels
  std::vector<double> rootSnrSum;       // K: sum of sqrt(xi gamma) over the frame's active channels
  std::vector<double> irBuffer;         // L: gain, then impulse response, then filter spectrum
  std::vector<double> commonAmplitude;  // K: amplitude factor A of the frame
  std::vector<double> outputFrame;      // L: filtered spectrum, then output frame
  std::vector<double> advanceFactors;   // L: Pack spectrum of a circular advance by N/2
  BarkRuns barkRuns;  // K runs of the Bark smoothing at L and the sample rate (set-up only)

  // ---- Per-channel buffers: N group and channel-count group
  std::vector<ChannelBuffers> channels;  // C
  std::vector<int32_t> activity;         // C
  std::vector<int32_t> restartFade;      // C

 private:
  PlugIn(HostCallback callback, int32_t hostArg1, int32_t hostArg2);
  ~PlugIn();

  // ---- engine/block_processing.cpp
  void RunInternalFrame(int m, PinBuffer* const* inputs, PinBuffer* const* outputs);
  // The analysis pass of one channel; returns its activity class.
  int32_t AnalyseChannel(int c, const double* input);
  void SynthesiseChannel(int c, double* output, double outputScale);
  // Whether every buffer exists for the current sizes.
  bool EngineComplete() const;
};

// The operation table of PlugIn.
extern const KREffectOps kPlugInOps;
