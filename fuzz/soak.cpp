// Soak test: hours of audio through one effect of 64 channels, with random control changes,
// preset switches, saved-state round trips and resets between blocks. It checks that every
// output sample is finite, that the heap holds exactly as much as at the start once the start's
// settings are back (and reports the process's resident memory at start and end), and that the
// effect still denoises afterwards: on stationary noise it reduces the power as much as a new
// effect does.
//
//   voxclean_soak [--hours 2] [--channels 64] [--rate 48000] [--frame 1024] [--seed 1]
//
// Links the effect directly and counts every operator new and delete of the process.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "host/abi.h"
#include "host/kr_effect.h"

// ---- Heap accounting: every allocation carries its size in front of it.

namespace {

// Sum of the sizes callers asked for, without headers. Atomic because allocations may come from
// several threads.
std::atomic<int64_t> gLiveBytes{0};
// Sixteen bytes, though a size_t needs fewer, so that the pointer handed out keeps the 16-byte
// alignment malloc gives on 64-bit platforms.
constexpr size_t kHeader = 16;

// Stores the requested size at the block's start and returns the address just past the header.
// Returns null when malloc fails, and then leaves the count alone.
void* Allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  gLiveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(block) + kHeader;
}

// Steps back over the header to find the size and the address malloc returned. It must only get
// pointers from Allocate, as any other block has no header to read. Null is let through first
// because deleting a null pointer is legal.
void Free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  gLiveBytes -= static_cast<int64_t>(size);
  std::free(block);
}

}  // namespace

// The plain, array and nothrow forms are replaced together with their deletes, so that a block
// made with a header is also freed by code that knows of it.
void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms pass a failed allocation on as null instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
// The size given by the compiler is ignored; the header already holds the one that was counted.
void operator delete(void* p, size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}

namespace {

// ---- Options

struct Options {
  double hours = 2.0;
  int channels = 64;
  int rate = 48000;
  int frame = 1024;
  uint64_t seed = 1;
};

// Reads name and value pairs, leaving the defaults for names not given. An unknown name stops the
// parse.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--hours") {
      options.hours = std::atof(value);
    } else if (name == "--channels") {
      options.channels = std::atoi(value);
    } else if (name == "--rate") {
      options.rate = std::atoi(value);
    } else if (name == "--frame") {
      options.frame = std::atoi(value);
    } else if (name == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
    } else {
      return false;
    }
  }
  // An odd argc means that each name had a value: a lone "--hours" makes argc 2, which the loop
  // skips and this test refuses. Text that is no number reads as 0, which fails the checks on
  // hours, channels and frame. The power-of-two test works on bits: 1024 & 1023 is 0, while 1000 &
  // 999 is not.
  return argc % 2 == 1 && options.hours > 0 && options.channels >= 2 && options.channels <= 64 &&
         options.frame > 0 && (options.frame & (options.frame - 1)) == 0;
}

// The second field of statm is the resident size in pages, taken here as 4 KiB each: 25600 pages
// give 102400 KiB. Returns -1 when the file cannot be read.
long ResidentKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * 4 : -1;
}

// ---- Random numbers (xorshift64*)

struct Random {
  // Distinct seeds give distinct, never zero, states.
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
  }
  // Uses the top 53 bits, so the result can be 0 but stays below 1.
  double Uniform() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }  // 0..1
  double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Gives 0 to n - 1; n must be positive, as it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  uint64_t state;
};

// ---- The host

struct SoakHost {
  int32_t frameSize = 1024;
  int32_t sampleRate = 48000;
  // Blocks in the order the effect handed them over during a save.
  std::vector<std::vector<uint8_t>> saved;
  // Blocks still to be handed back, taken from the front so that loading follows the order of
  // saving.
  std::deque<std::vector<uint8_t>> toLoad;
};

// The callback gets no pointer of the host's own, so it finds the host here. Must be set before
// LoadEffect is given the callback.
SoakHost* gHost = nullptr;

int32_t XARP_STDCALL Callback(KREffect*, int32_t code, int32_t a, intptr_t b) {
  switch (code) {
    case HOST_GET_VALUE:
      // Any value other than the frame size is answered with the sample rate.
      return a == HOST_VALUE_FRAME_SIZE ? gHost->frameSize : gHost->sampleRate;
    case HOST_GET_SAMPLE_TYPE:
      return 1;
    // Here a is the size in bytes and b the address. The bytes are copied, so the block does not
    // depend on the effect's buffer after the call.
    case HOST_SAVE_BLOCK: {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(b);
      gHost->saved.emplace_back(p, p + a);
      return 0;
    }
    // Copies no more than the a bytes the effect has room for. A shorter block leaves the rest of
    // the buffer as it was, and an empty queue leaves all of it, with the same return value of 0.
    case HOST_LOAD_BLOCK:
      if (!gHost->toLoad.empty()) {
        const std::vector<uint8_t>& block = gHost->toLoad.front();
        std::memcpy(reinterpret_cast<void*>(b), block.data(),
                    std::min(block.size(), static_cast<size_t>(a)));
        gHost->toLoad.pop_front();
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Settings

// The controls read back and set again, in an order that keeps each: the speech model before
// the shape values it would fix.
enum class Form { kInt, kDouble, kTriple };

struct Control {
  int32_t id;
  Form form;
};

// Read and Restore both walk this table, and a snapshot's values are matched to ids by position
// alone. Control 15 is not listed because its larger value has a field of its own in Snapshot.
const Control kSettings[] = {
    {0, Form::kInt},     {1, Form::kDouble},  {5, Form::kInt},     {2, Form::kDouble},
    {3, Form::kDouble},  {4, Form::kInt},     {6, Form::kDouble},  {7, Form::kDouble},
    {8, Form::kInt},     {9, Form::kDouble},  {10, Form::kInt},    {11, Form::kDouble},
    {12, Form::kDouble}, {14, Form::kInt},    {17, Form::kInt},    {18, Form::kDouble},
    {19, Form::kInt},    {20, Form::kDouble}, {21, Form::kDouble}, {22, Form::kDouble},
    {24, Form::kInt},    {25, Form::kTriple}, {26, Form::kTriple},
};

// Everything the effect reads back, kept to be set again.
struct Snapshot {
  std::vector<std::vector<uint8_t>> values;  // in the order of kSettings
  std::vector<uint8_t> bands;                // control 15
};

size_t FormSize(Form form) {
  return form == Form::kInt ? 4 : form == Form::kDouble ? 8 : 24;
}

// The calls pass no size, so each buffer must already be as large as the control's form before the
// effect writes to it.
Snapshot Read(KREffect* effect) {
  Snapshot snapshot;
  for (const Control& control : kSettings) {
    std::vector<uint8_t> value(FormSize(control.form));
    effect->ops->GetControlValue(effect, control.id, value.data());
    snapshot.values.push_back(value);
  }
  // Thirty doubles of 8 bytes, the same layout that RandomChange sets for control 15.
  snapshot.bands.resize(240);
  effect->ops->GetControlValue(effect, 15, snapshot.bands.data());
  return snapshot;
}

// Takes a copy, which gives the effect writable buffers while the caller's snapshot stays const.
// The copy is gone on return, so it does not weigh on the heap count.
void Restore(KREffect* effect, Snapshot snapshot) {
  for (size_t i = 0; i < snapshot.values.size(); ++i) {
    effect->ops->SetControlValue(effect, kSettings[i].id, snapshot.values[i].data(), 0);
  }
  effect->ops->SetControlValue(effect, 15, snapshot.bands.data(), 0);
}

void SetInt(KREffect* effect, int32_t id, int32_t value) {
  effect->ops->SetControlValue(effect, id, &value, 0);
}

// The latest changes, printed when an output goes wrong.
struct ChangeLog {
  // A ring of fixed lines: logging takes nothing from the counted heap, however long the run.
  static constexpr int kSize = 48;
  char lines[kSize][96] = {};
  long count = 0;
  void Add(long block, const char* text) {
    // Once the ring is full the oldest line is overwritten: the 49th change lands in slot 0.
    // Longer text is cut to fit.
    std::snprintf(lines[count % kSize], sizeof lines[0], "block %ld: %s", block, text);
    ++count;
  }
  void Print() const {
    // Prints oldest first. With 50 changes it goes from 2 to 49, that is slots 2 to 47 and then 0
    // and 1.
    for (long i = count > kSize ? count - kSize : 0; i < count; ++i) {
      std::fprintf(stderr, "  %s\n", lines[i % kSize]);
    }
  }
};

ChangeLog gChanges;
// Set by the main loop before each change, so that Note can stamp its lines with the block.
long gBlock = 0;

void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
  char text[96];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  gChanges.Add(gBlock, text);
}

void SetIntNoted(KREffect* effect, int32_t id, int32_t value) {
  Note("set %d = %d", id, value);
  effect->ops->SetControlValue(effect, id, &value, 0);
}
void SetDoubleNoted(KREffect* effect, int32_t id, double value) {
  // Seventeen significant digits are enough to reproduce the double exactly from the log.
  Note("set %d = %.17g", id, value);
  effect->ops->SetControlValue(effect, id, &value, 0);
}

// One random change a user or the host could make between two blocks.
void RandomChange(KREffect* effect, Random& random, int frame) {
  static const int32_t kSmoothings[] = {96, 48, 24, 12, 3, 1, 100, 0};
  // The case numbers are not control ids: case 6 sets control 7, for example. Draw 23 falls to the
  // default, which sets control 6.
  switch (random.Below(24)) {
    case 0:
      SetIntNoted(effect, 0, 16 << random.Below(7));  // 16 .. 1024, limited by the host frame
      (void)frame;
      break;
    case 1:
      SetDoubleNoted(effect, 1, random.Uniform());
      break;
    case 2:
      SetDoubleNoted(effect, 2, random.Between(0.0, 4.0));
      break;
    case 3:
      SetDoubleNoted(effect, 3, random.Between(0.0, 2.0));
      break;
    case 4:
      SetIntNoted(effect, 4, 1 + random.Below(500));
      break;
    case 5:
      SetIntNoted(effect, 5, random.Below(5));
      break;
    case 6:
      SetDoubleNoted(effect, 7, random.Between(-48.0, 48.0));
      break;
    case 7:
      SetIntNoted(effect, 8, random.Below(2));
      break;
    case 8:
      SetDoubleNoted(effect, 9, random.Between(1.0, 50.0));
      break;
    case 9:
      SetIntNoted(effect, 10, random.Below(2));
      SetDoubleNoted(effect, 11, random.Uniform());
      break;
    case 10:
      SetDoubleNoted(effect, 12, random.Between(0.0, 100.0));
      break;
    case 11:
      SetIntNoted(effect, 14, kSmoothings[random.Below(8)]);
      SetIntNoted(effect, 19, kSmoothings[random.Below(8)]);
      break;
    case 12: {
      // Must hold 30 values, since the effect is given only the address.
      std::vector<double> bands(30);
      for (double& gain : bands) gain = random.Between(-48.0, 48.0);
      Note("set 15 = %g %g %g ...", bands[0], bands[1], bands[2]);
      effect->ops->SetControlValue(effect, 15, bands.data(), 0);
      SetIntNoted(effect, 17, random.Below(2));
      break;
    }
    case 13:
      SetDoubleNoted(effect, 18, random.Between(-200.0, 0.0));
      break;
    case 14:
      SetDoubleNoted(effect, 20, random.Uniform());
      SetDoubleNoted(effect, 21, random.Uniform());
      break;
    case 15:
      SetDoubleNoted(effect, 22, random.Between(0.0, 20.0));
      break;
    case 16:
      SetIntNoted(effect, 24, random.Below(3));
      break;
    case 17:
    // Two draws out of 24 lead here, shared evenly between controls 25 and 26.
    case 18: {
      // Values in braces are evaluated left to right, so a given seed always yields the same
      // triple.
      double triple[3] = {random.Between(1.0, 24000.0), random.Between(-48.0, 48.0),
                          static_cast<double>(1 + random.Below(10))};
      const int32_t id = random.Below(2) == 0 ? 25 : 26;
      Note("set %d = %.17g, %.17g, %g", id, triple[0], triple[1], triple[2]);
      effect->ops->SetControlValue(effect, id, triple, 0);
      break;
    }
    case 19:
      SetIntNoted(effect, 27 + random.Below(3), 1);
      break;
    case 20:
      SetIntNoted(effect, 23, 1);  // Algorithm Reset
      break;
    case 21: {
      // The host saves the project and loads it again.
      Note("save and load the state");
      // Without this, blocks of an earlier save would stay in front and be loaded in place of the
      // new ones.
      gHost->saved.clear();
      effect->ops->SaveState(effect);
      // The blocks are copied into the queue, which LoadState then empties through the callback;
      // anything left from an earlier load is replaced.
      gHost->toLoad.assign(gHost->saved.begin(), gHost->saved.end());
      effect->ops->LoadState(effect);
      break;
    }
    case 22:
      Note("ResetState");
      effect->ops->ResetState(effect);
      break;
    default:
      SetDoubleNoted(effect, 6, random.Uniform());
      break;
  }
}

// ---- Audio

// Per channel: stationary noise, with bursts of a tone and stretches of silence.
struct Source {
  // A placeholder seed; main gives each channel its own generator before use.
  Random random{7};
  double phase = 0.0;
  int burst = 0;    // samples left of the current tone burst
  int silence = 0;  // samples left of the current silence
  double toneLevel = 0.0, toneStep = 0.0;

  // Starts a new event only when the last one has run out, and at most once per call, so events
  // begin at block edges. Their counters carry over between calls: a burst of 5000 samples in
  // blocks of 1024 ends 904 samples into the fifth block.
  void Fill(double* samples, int n, double noiseLevel) {
    if (burst <= 0 && silence <= 0) {
      const int pick = random.Below(16);
      if (pick == 0) silence = random.Below(20000);
      // Of 16 draws, one gives silence, eight a burst and seven plain noise for this block.
      // Silence and a burst are never picked together.
      if (pick >= 8) {
        burst = random.Below(48000);
        toneLevel = random.Between(0.0, 20000.0);
        toneStep = random.Between(0.005, 0.3);
      }
    }
    for (int i = 0; i < n; ++i) {
      double x = 0.0;
      if (silence > 0) {
        --silence;
      } else {
        x = noiseLevel * (2.0 * random.Uniform() - 1.0);
        if (burst > 0) {
          --burst;
          // Radians per sample, so at 48000 Hz steps of 0.005 to 0.3 are tones of about 38 to 2292
          // Hz. The phase runs on from one burst to the next.
          phase += toneStep;
          x += toneLevel * std::sin(phase);
        }
      }
      samples[i] = x;
    }
  }
};

// Owns the sample buffers and the records and pointer lists that Process takes, with two more
// output pins than inputs. The pointers refer to this object's own vectors, so these must not be
// resized, and a copy would still point at the original.
struct Pins {
  Pins(int channels, int frame)
      : in(channels, std::vector<double>(frame)),
        out(channels + 2, std::vector<double>(frame)),
        inRecords(channels),
        outRecords(channels + 2) {
    for (int c = 0; c < channels; ++c) inRecords[c].samples = in[c].data();
    for (int c = 0; c < channels + 2; ++c) outRecords[c].samples = out[c].data();
    for (PinBuffer& record : inRecords) inPointers.push_back(&record);
    for (PinBuffer& record : outRecords) outPointers.push_back(&record);
  }
  std::vector<std::vector<double>> in, out;
  std::vector<PinBuffer> inRecords, outRecords;
  std::vector<PinBuffer*> inPointers, outPointers;
};

// Runs seconds of white noise through the effect; returns the output power over the last half
// relative to the input power, in dB.
double NoiseReductionDb(KREffect* effect, Pins& pins, int rate, double seconds) {
  const int frame = static_cast<int>(pins.in[0].size());
  const int channels = static_cast<int>(pins.in.size());
  const long blocks = static_cast<long>(seconds * rate / frame);
  // A fixed seed, so that the soaked and the new effect are measured on identical samples.
  Random random(99);
  double inPower = 0.0, outPower = 0.0;
  for (long block = 0; block < blocks; ++block) {
    for (int c = 0; c < channels; ++c) {
      for (double& x : pins.in[c]) x = 1000.0 * (2.0 * random.Uniform() - 1.0);
    }
    effect->ops->Process(effect, pins.inPointers.data(), pins.outPointers.data(), 0);
    // The first half only lets the effect settle. For 20 s at 48000 Hz in blocks of 1024, that is
    // 468 of 937 blocks.
    if (block < blocks / 2) continue;
    // Sums powers rather than comparing samples, so a delay through the effect does not count as a
    // difference. The two additional output pins are left out.
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frame; ++i) {
        inPower += pins.in[c][i] * pins.in[c][i];
        outPower += pins.out[c][i] * pins.out[c][i];
      }
    }
  }
  // Negative when the effect reduces the noise: a tenth of the power gives -10 dB.
  return 10.0 * std::log10(outPower / inPower);
}

// The soaked and the new effect are both set up by these same steps, which makes their later
// comparison fair. Returns null when loading fails; otherwise the caller must pass the effect to
// UnLoadEffect.
KREffect* CreateEffect(int channels) {
  KREffect* effect = LoadEffect(Callback, 0, 0);
  if (effect == nullptr) return nullptr;
  SetInt(effect, 13, channels);
  effect->ops->DefineControls(effect);
  effect->ops->ResetState(effect);
  return effect;
}

}  // namespace

// Warms the effect up, notes the memory in use, runs the long loop, restores the first settings,
// and then compares memory and noise reduction. Exits with 0 on a pass, 1 on a failure and 2 on
// bad arguments.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: voxclean_soak [--hours H] [--channels 2..64] [--rate HZ] "
                 "[--frame POWER_OF_TWO] [--seed N]\n");
    return 2;
  }
  SoakHost host;
  host.frameSize = options.frame;
  host.sampleRate = options.rate;
  gHost = &host;

  KREffect* effect = CreateEffect(options.channels);
  if (effect == nullptr) {
    std::fprintf(stderr, "LoadEffect failed\n");
    return 1;
  }
  Pins pins(options.channels, options.frame);
  std::vector<Source> sources(options.channels);
  // Seed 1 gives the channels 1000, 1001 and so on. With at most 64 channels, neighbouring seeds
  // do not overlap.
  for (int c = 0; c < options.channels; ++c) sources[c].random = Random(options.seed * 1000 + c);
  Random random(options.seed);
  // Read before any change, and before the heap is first measured, so its own memory counts
  // equally at start and end.
  const Snapshot defaults = Read(effect);

  // A little audio first, so that the allocator and the process have reached their working size.
  for (int block = 0; block < 200; ++block) {
    for (int c = 0; c < options.channels; ++c) {
      sources[c].Fill(pins.in[c].data(), options.frame, 300.0);
    }
    effect->ops->Process(effect, pins.inPointers.data(), pins.outPointers.data(), 0);
  }
  const int64_t liveStart = gLiveBytes.load();
  const long rssStart = ResidentKiB();

  const auto wallStart = std::chrono::steady_clock::now();
  // Two hours at 48000 Hz in blocks of 1024 make 337500 blocks.
  const long blocks = static_cast<long>(options.hours * 3600.0 * options.rate / options.frame);
  long changes = 0;
  for (long block = 0; block < blocks; ++block) {
    gBlock = block;
    // About one change a second of audio.
    if (random.Below(options.rate / options.frame) == 0) {
      RandomChange(effect, random, options.frame);
      ++changes;
    }
    // The product of two draws favours quiet levels: the range is 10 to 2010, but the mean is
    // about 510.
    const double noiseLevel = 10.0 + 2000.0 * random.Uniform() * random.Uniform();
    for (int c = 0; c < options.channels; ++c) {
      sources[c].Fill(pins.in[c].data(), options.frame, noiseLevel);
    }
    effect->ops->Process(effect, pins.inPointers.data(), pins.outPointers.data(), 0);
    for (int c = 0; c < options.channels + 2; ++c) {
      for (double y : pins.out[c]) {
        // Stops at the first bad sample, while the log still ends with the changes that led up to
        // it.
        if (!std::isfinite(y)) {
          std::fprintf(stderr, "FAIL: output %g on pin %d at block %ld; the latest changes:\n", y,
                       c, block);
          gChanges.Print();
          return 1;
        }
      }
    }
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  // The start's settings again, in a known preset, with a clean history.
  SetInt(effect, 27, 1);
  Restore(effect, defaults);
  effect->ops->ResetState(effect);
  host.saved.clear();
  // Clearing alone would keep the vector's capacity, which the heap count would still include.
  host.saved.shrink_to_fit();
  host.toLoad.clear();
  host.toLoad.shrink_to_fit();
  // Measured before the noise test and before a second effect exists, so that neither adds to the
  // result.
  const int64_t liveEnd = gLiveBytes.load();
  const long rssEnd = ResidentKiB();

  // Still denoising: as much as a new effect on the same noise.
  const double soakedDb = NoiseReductionDb(effect, pins, options.rate, 20.0);
  // Unloaded first, so the two effects are never held at once.
  UnLoadEffect(effect);
  KREffect* fresh = CreateEffect(options.channels);
  const double freshDb = NoiseReductionDb(fresh, pins, options.rate, 20.0);
  UnLoadEffect(fresh);

  std::printf("audio: %.3f h at %d Hz through %d channels (%ld blocks of %d, %ld changes)\n",
              options.hours, options.rate, options.channels, blocks, options.frame, changes);
  std::printf("wall time: %.1f s (%.0f x real time)\n", wallSeconds,
              options.hours * 3600.0 / wallSeconds);
  std::printf("resident memory: %ld KiB at start, %ld KiB at end\n", rssStart, rssEnd);
  std::printf("heap in use: %lld bytes at start, %lld bytes at end\n",
              static_cast<long long>(liveStart), static_cast<long long>(liveEnd));
  std::printf("noise power change: %.2f dB after the soak, %.2f dB for a new effect\n", soakedDb,
              freshDb);

  bool ok = true;
  // The match must be exact: a difference of a single byte in either direction fails.
  if (liveEnd != liveStart) {
    std::fprintf(stderr, "FAIL: the heap grew by %lld bytes\n",
                 static_cast<long long>(liveEnd - liveStart));
    ok = false;
  }
  // Resident memory gets 32 MiB of leeway, because an allocator may keep freed pages and does not
  // return to the same size.
  if (rssEnd > rssStart + 32 * 1024) {
    std::fprintf(stderr, "FAIL: resident memory grew by %ld KiB\n", rssEnd - rssStart);
    ok = false;
  }
  // Written as a negated comparison so that a NaN fails too. Against -12.0 dB for a new effect,
  // -12.6 passes and -13.5 fails, being more than 1 dB away.
  if (!(soakedDb < -3.0) || std::fabs(soakedDb - freshDb) > 1.0) {
    std::fprintf(stderr, "FAIL: the soaked effect no longer denoises like a new one\n");
    ok = false;
  }
  std::printf(ok ? "soak passed\n" : "soak FAILED\n");
  return ok ? 0 : 1;
}
