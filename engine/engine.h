// Engine: the signal path of one effect, with no host in it. It owns its settings, one record
// per channel, the state and buffers that the channels of a frame share, and their allocation,
// rebuilds and reset; Process denoises plain arrays of samples. It knows no binary interface,
// calls nobody and holds no text: a binding (host/ for Korvan) turns its host's requests into
// settings and calls below, and tells its host what changed.
//
// Sizes: N = settings.internalFrameSize, L = 2N, K = N + 1, C = settings.channelCount,
// D = settings.historyLength. Every buffer is created and released only by the allocation
// calls, all in one block of storage; an allocation that fails releases what it was building and
// leaves the engine not Ready(), and Process then does nothing until a later allocation succeeds.
//
// Real-time safety: Process and everything under it allocates nothing, takes no lock and keeps
// subnormal numbers out (flush-to-zero for its duration). Every other call may allocate and must
// not overlap Process on the same object. Separate engines share nothing (the block of storage
// that one releases may serve the next one built, cleared: dsp/zeroed_pages.h).
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/band_weights.h"
#include "dsp/real_fft.h"
#include "dsp/spectral_smoothing.h"
#include "dsp/zero_phase_inverse.h"
#include "dsp/zeroed_pages.h"
#include "engine/buffer_view.h"
#include "engine/channel_state.h"
#include "engine/engine_settings.h"

class Engine {
 public:
  // An engine with DefaultSettings(0) and nothing allocated; set `settings`, then Allocate().
  Engine();

  // ---- Allocation (engine/engine_state.cpp)
  // Every buffer for the current settings, then Reset(). False when storage cannot be had.
  // Before it (and after Release) the three size changes below only set their sizes, so that
  // sizes set before the allocation (by the controls, as after it) build the engine once.
  bool Allocate();
  void Release();
  // A new N (a power of two from kMinFrameSize to kMaxFrameSize): the N-sized buffers are built
  // again and every channel starts from its reset values; the output gain ramp and the shared
  // factors run on. Also sets L, K, the transient frames and restarts the frame count.
  bool Resize(int32_t frameSize);
  // A new C (kMinChannels..kMaxChannels): every channel record is new and the whole engine is
  // reset, with the shelving designs loaded into the new section states.
  bool SetChannelCount(int32_t count);
  // A new D: every channel's history is new and the frame count restarts.
  bool SetHistoryLength(int32_t length);
  // A new order of one shelf (settings.ShelfOf(shelf) already holds it, with its section count):
  // the section states of that shelf are built again for every channel.
  bool RebuildShelfSections(Shelf shelf);
  // A new sample rate: the Bark smoothing runs follow it.
  void SetSampleRate(int32_t rate);
  // The start of a stream: frame count, shared factors and every channel at their reset values.
  void Reset();
  bool Ready() const { return engineReady; }

  // ---- Settings that need more than the field (engine/engine_state.cpp)
  // Loads the current design of one shelf into every channel's section states.
  void DesignShelf(Shelf shelf);
  // The shelving changes place: no delay line carries signal from the other place.
  void ClearShelfDelays();
  // The Kaiser taper after a change of settings.kaiserParam, at full precision.
  void RebuildKaiserWindow();
  // The band weights after a change of settings.bandGainsDb.
  void RebuildBandWeights();
  // The low bands' bias factors after a change of settings.lowBandBias or of the sample rate.
  void RebuildLowBandBias();

  // ---- Block processing (engine/block_processing.cpp)
  // frames samples of every channel, a multiple of N (a remainder is left untouched). in[c] is
  // channel c's input (null: silence), out[c] its output (null: not written; the state still
  // advances). in and out may be the same arrays.
  void Process(const double* const* in, double* const* out, int frames);

  // ---- The stages of one internal frame, in the order Process runs them
  // engine/block_processing.cpp: one internal frame of every channel, samples from offset on.
  // Two neighbouring active channels share the passes of their spectral smoothings (each with
  // exactly its own values).
  void RunInternalFrame(int offset, const double* const* in, double* const* out);
  // The analysis frame of channel c and its spectrum: its activity class.
  int32_t FrameChannel(int c, const double* input);
  // The synthesis of channel c: its filter, the filtered frame and the overlap-add into output.
  void SynthesiseChannel(int c, double* output, double outputScale);
  // The same for the active channels c and c + 1, their filters made side by side.
  void SynthesisePair(int c, double* output, double* nextOutput, double outputScale);
  // From the filter in ir (its N taps in the zero-phase order of GainToImpulseResponse; the
  // middle half of ir is work space) to the output of channel c.
  void FilterChannel(int c, double* ir, double* output, double outputScale);
  // engine/noise_estimation.cpp: the noise power estimate of an active channel from its
  // spectrum; the channel's smoothedPsd holds the new smoothed power.
  void EstimateNoise(int c);
  // The same for the active channels c and c + 1, their frequency smoothings side by side.
  void EstimateNoisePair(int c);
  // The estimate of channel c from its power P and frequency-smoothed power smoothedP (which
  // may be P); P is then overwritten.
  void EstimateNoiseFrom(int c, double* P, const double* smoothedP);
  // engine/gain_rules.cpp
  // gamma, xi and the gain's root sqrt(xi / gamma) of channel c from its smoothedPsd, noisePsd
  // and cleanPower; adds xi and sqrt(xi gamma) into prioriSnrSum and rootSnrSum, which the
  // frame's first active channel starts (firstActive).
  void ComputeSnrs(int c, bool firstActive);
  // The frame's amplitude factor A (commonAmplitude) from the sums.
  void ComputeCommonAmplitude();
  // G = sqrt(xi / gamma) A of channel c (its gainRoot times A) into G[0..N], at most
  // kMaxChannelGain; counts the channel-frame, and whether the limit acted in it.
  void ComputeChannelGain(int c, double* G);
  // The decision-directed memory of channel c from its filtered spectrum Y (Pack, L values).
  void UpdateCleanPower(int c, const double* Y);
  // engine/gain_to_filter.cpp: from the gain G in ir[0..N] to the channel's smoothed impulse
  // response, its N taps in irState and, in the zero-phase order (lags 0 .. N/2-1, then lags
  // -N/2 .. -1 at the end), in ir[0..N/2-1] and ir[3N/2..L-1].
  void GainToImpulseResponse(int c, double* ir);
  // The same for channels c and c + 1, their frequency smoothings side by side.
  void GainToImpulseResponsePair(int c, double* ir, double* nextIr);
  // Channel c's last filter, its irState, into ir in the same zero-phase order.
  void LastFilter(int c, double* ir);
  // The part after the frequency smoothing: Gf is the smoothed floored gain, ir holds the
  // floored gain.
  void SmoothedGainToImpulseResponse(int c, double* ir, const double* Gf);

  // ---- Settings and state. Public so that a binding's controls and the tests can reach every
  // field by the name the stages use.
  EngineSettings settings;

  // The third-octave tables of the band weights (constant).
  double bandCentreFreqs[kBandCount] = {};
  int32_t bandNominalFreqs[kBandCount] = {};

  // Frame-shared scalar state.
  int64_t frameCounter = 0;  // wide, so that weeks of frames cannot overflow it
  double initialSmoothing = 0.0;
  double smoothingCorrection = 1.0;
  double adaptiveBias = 1.0;
  double outputGainCurrent = 1.0;
  int32_t unityFirstFrame = 1;
  bool engineReady = false;  // every buffer below exists for the current sizes
  bool allocated = false;    // Allocate has been called (and Release has not since)
  // How often the channel gain's limit acted: of the channel-frames whose gain was computed (each
  // active channel in each frame), those in which it held some bin at kMaxChannelGain. They
  // count from the engine's construction on, through every reset and rebuild, so that a reader
  // takes the difference over what it ran.
  int64_t gainChannelFrames = 0;
  int64_t limitedChannelFrames = 0;

  // Frame-shared buffers.
  RealFft fftPlan;                    // length L, with its own work area
  ZeroPhaseInverse zeroPhaseInverse;  // the gain's response, length L, with its own work area
  BufferView bandWeights;             // K
  BufferView lowBandBias;             // K: the bias factor of each bin (lowBandBins used)
  int lowBandBins = 0;                // bins whose factor may differ from 1
  BufferView kaiserWindow;            // N
  BufferView frameWindow;             // L: square-root Hann
  BufferView periodogram;             // K: power spectrum, then its smoothed version
  BufferView smoothingOutput;         // K: destination of the frequency smoothing
  BufferView scratch1;                // K: working values within one stage
  BufferView scratch2;                // K: working values within the noise estimate
  BufferView prioriSnrSum;            // K: sum of xi over the frame's active channels
  BufferView rootSnrSum;              // K: sum of sqrt(xi gamma) over the frame's active channels
  BufferView irBuffer;                // L: gain, then impulse response, then filter spectrum
  BufferView commonAmplitude;         // K: amplitude factor A of the frame
  BufferView outputFrame;             // L: filtered spectrum, then output frame
  // The same work arrays for the second channel of a pair.
  BufferView secondPeriodogram;      // K
  BufferView secondSmoothingOutput;  // K
  BufferView secondScratch1;         // K
  BufferView secondIrBuffer;         // L
  // The runs of the power's and the gain's frequency smoothing, laid out for their selectors
  // (room reserved at the build, laid out again in Process when a selector changes).
  SmoothingRuns psdRuns, gainRuns;

  std::vector<ChannelState> channels;  // C
  // Every BufferView above and in the channels, and every channel's psdHistory, in one block
  // (BuildStorage): the engine's state is faulted in at once, in huge pages where the system
  // has them, and Process never takes a page fault for a first write.
  ZeroedPages storage;

  // ---- The allocation steps (engine/engine_state.cpp), for the calls above and the tests.
  bool AllocateEngine();  // the transforms, then AllocateChannelBuffers, then the windows
  void ReleaseEngine();
  bool AllocateChannels();  // the channel records with their section states and buffers
  void ReleaseChannels();
  bool AllocateChannelBuffers();  // the missing buffers, shared and per channel, and the histories
  bool AllocateHistory();         // the same: all in one new block (BuildStorage)
  void ReleaseHistory();
  bool CreateFilterStates(Shelf shelf);
  void DestroyFilterStates(Shelf shelf);
  // Puts channel c into its reset values (the per-channel step of Reset).
  void ResetChannel(int c);

 private:
  // Whether every buffer exists for the current sizes.
  bool EngineComplete() const;
  // ReleaseEngine but for the block, which the next layout may take again.
  void ReleaseEngineBuffers();
  // Every channel's N-sized buffers and history; the records stay.
  void ReleaseChannelBuffers();
  // Lays out every buffer and history for the current sizes, in the block held where it serves
  // again, else in a new one: the buffers that exist keep their values, the missing ones take
  // their initial values, the histories are all 0. Returns false, with the histories released and
  // the other buffers as they were, where the block cannot be had or the histories would be
  // absurdly large.
  bool BuildStorage();
  // visit(buffer, length, initial value) for every frame-shared buffer, and for every buffer of
  // one channel, in the order of the block.
  template <typename Visit>
  void ForEachSharedBuffer(Visit visit);
  template <typename Visit>
  void ForEachChannelBuffer(ChannelState& channel, Visit visit);
};
