// voxclean._voxclean: the compiled part of the Python package. The control catalogue and the
// named settings sets as Python data, and Effect, the engine and its controls over numpy arrays
// (python/native/array_effect.h). Names, checks, layouts, warnings and errors are the Python
// side's (python/voxclean); this module trusts what it is handed only as far as memory safety
// goes: it checks array shapes, types and ids itself.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "array_effect.h"
#include "binding/controls_target.h"
#include "binding/settings_application.h"
#include "binding/settings_sets.h"
#include "controls/control_catalogue.h"
#include "controls/control_ids.h"
#include "engine/engine_settings.h"

namespace py = pybind11;

namespace {

// Raised when a second call reaches an Effect while one runs.
class BusyError : public std::runtime_error {
 public:
  BusyError() : std::runtime_error("the effect is in use by another thread") {}
};

// The switch has no default, so a form without a case falls through to the empty string after it.
// A new ValueForm needs its name here and its own handling in SetValue and GetValue, which switch
// over the same values.
const char* FormName(ValueForm form) {
  switch (form) {
    case ValueForm::Int:
      return "int";
    case ValueForm::Double:
      return "double";
    case ValueForm::Switch:
      return "switch";
    case ValueForm::Triple:
      return "triple";
    case ValueForm::Bands:
      return "bands";
    case ValueForm::BandInts:
      return "band_ints";
    case ValueForm::Count:
      return "count";
  }
  return "";
}

const char* PresentationName(Presentation presentation) {
  switch (presentation) {
    case Presentation::Hidden:
      return "hidden";
    case Presentation::Plain:
      return "plain";
    case Presentation::Range:
      return "range";
    case Presentation::Button:
      return "button";
    case Presentation::Toggle:
      return "toggle";
    case Presentation::Triple:
      return "triple";
    case Presentation::List:
      return "list";
  }
  return "";
}

const char* EnabledName(EnabledRule rule) {
  switch (rule) {
    case EnabledRule::Always:
      return "always";
    case EnabledRule::UserSpeechModel:
      return "user_speech_model";
    case EnabledRule::FixedBias:
      return "fixed_bias";
    case EnabledRule::AdaptiveBias:
      return "adaptive_bias";
    case EnabledRule::FrameSizeValid:
      return "frame_size_valid";
  }
  return "";
}

// A null text becomes None, so Python can tell a missing text from an empty one. Both arms are
// wrapped as py::object because the conditional operator needs one common type.
py::object Text(const char* text) {
  return text != nullptr ? py::object(py::str(text)) : py::object(py::none());
}

py::dict ControlData(const ControlInfo& info, bool shown) {
  py::dict d;
  d["id"] = info.id;
  d["label"] = Text(info.label);
  d["symbol"] = info.symbol;
  d["form"] = FormName(info.form);
  d["presentation"] = PresentationName(info.presentation);
  d["enabled"] = EnabledName(info.enabled);
  d["shown"] = shown;
  d["shown_range"] = py::make_tuple(info.shownMinimum, info.shownMaximum);
  d["limits"] = py::make_tuple(info.lowest, info.highest);
  d["text1"] = Text(info.text1);
  d["text2"] = Text(info.text2);
  py::list entries;
  // The null test comes before the count in the condition, so a control without entries skips the
  // loop and gets an empty list, not None.
  for (int e = 0; info.entries != nullptr && e < info.entries->count; ++e)
    entries.append(py::make_tuple(info.entries->texts[e], info.entries->values[e]));
  d["entries"] = entries;
  py::list components;
  // Components are either absent (null, giving an empty list) or exactly three, one for each value
  // of a triple.
  for (int k = 0; info.components != nullptr && k < 3; ++k)
    components.append(py::make_tuple(info.components[k].symbol, info.components[k].rebuilds));
  d["components"] = components;
  d["in_presets"] = info.inPresets;
  d["rebuilds"] = info.rebuilds;
  return d;
}

py::list Catalogue() {
  py::list controls;
  for (int i = 0; i < ShownControlCount(); ++i) controls.append(ControlData(ShownControl(i), true));
  for (int i = 0; i < HiddenControlCount(); ++i)
    controls.append(ControlData(HiddenControl(i), false));
  return controls;
}

// Turns an unknown id into a KeyError before the id reaches the engine's controls. The functions
// below look up ids through this, so the reference they get belongs to a catalogued control.
const ControlInfo& Control(int32_t id) {
  const ControlInfo* info = FindControl(id);
  if (info == nullptr) throw py::key_error("no control with id " + std::to_string(id));
  return *info;
}

py::list Sets() {
  py::list sets;
  for (const SettingsSet& set : SettingsSets()) {
    py::dict d;
    d["name"] = set.name;
    d["description"] = set.description;
    py::dict sizes;
    // The sample rate is the key of the dict, so if a set listed one rate twice, the later frame
    // size would replace the earlier.
    for (const FrameSizeAtRate& size : set.frameSizes)
      sizes[py::int_(size.sampleRate)] = size.frameSize;
    d["frame_sizes"] = sizes;
    d["history_seconds"] = set.historySeconds;
    py::list values;
    for (const SettingValue& value : set.values)
      values.append(py::make_tuple(value.controlId, value.value));
    d["values"] = values;
    d["changes"] = set.changes;
    // Handed out as data because an Effect does not remember it: a caller who wants the set's
    // lead-in has to pass this value to whole() as lead_in_seconds.
    d["lead_in_seconds"] = set.leadInSeconds;
    sets.append(d);
  }
  return sets;
}

// One call on an Effect at a time.
class Claim {
 public:
  explicit Claim(ArrayEffect& effect) : effect_(effect) {
    // When the claim fails the constructor throws, so the destructor does not run for this object.
    // That matters: a Release here would free the claim that the other, still running call holds.
    if (!effect_.Claim()) throw BusyError();
  }
  // Runs on every way out of the call, exceptions included, so a failed check or allocation does
  // not leave the effect busy for good.
  ~Claim() { effect_.Release(); }
  // A copy would release the same claim a second time, possibly while a later call holds it.
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

 private:
  ArrayEffect& effect_;
};

// Checks a numpy array and describes it as a SampleArray without copying. The result borrows the
// array's memory, so the array has to outlive it; the bindings below ensure this by using it only
// while their arguments are alive.
SampleArray ArrayOf(const py::array& array, int channels, bool output) {
  // The dimension count is tested first, so shape(1) is not asked of an array that has no second
  // dimension.
  if (array.ndim() != 2 || array.shape(1) != channels)
    throw std::invalid_argument("expected an array of (frames, " + std::to_string(channels) +
                                ") samples");
  // The dtype's equivalence, which counts the byte order (not its identity).
  const bool isFloat = py::isinstance<py::array_t<float>>(array);
  // isinstance tests the dtype and converts nothing, so integers or half floats are refused. A
  // silent conversion would make a copy, and output written to a copy would not reach the caller's
  // array.
  if (!isFloat && !py::isinstance<py::array_t<double>>(array))
    throw std::invalid_argument("expected float32 or float64 samples in native byte order");
  if (output && !array.writeable()) throw std::invalid_argument("the output is not writeable");
  SampleArray samples;
  // The const is cast away because one struct serves inputs and outputs. It holds for inputs
  // because Gather only reads through the pointer, and for outputs because the writeable check has
  // passed.
  samples.data = static_cast<char*>(const_cast<void*>(array.data()));
  // numpy gives strides in bytes, as SampleArray expects. A packed float32 stereo array has
  // strides 8 and 4, so frame 3 of channel 1 lies at 3 * 8 + 4 = 28 bytes. A reversed view has a
  // negative frame stride and its data pointer at the last stored frame.
  samples.frameStride = array.strides(0);
  samples.channelStride = array.strides(1);
  samples.frames = array.shape(0);
  samples.channels = channels;
  samples.isFloat = isFloat;
  return samples;
}

// The control's form decides the C++ type the Python value is cast to. A failed cast or a wrong
// length throws before Controls::SetValue is called, so the control keeps its old value. The
// caller holds the Claim.
void SetValue(ArrayEffect& effect, int32_t id, const py::object& value) {
  const ControlInfo& info = Control(id);
  Controls& controls = effect.controls();
  switch (info.form) {
    case ValueForm::Double: {
      double number = value.cast<double>();
      controls.SetValue(id, &number);
      return;
    }
    case ValueForm::Int:
    case ValueForm::Switch: {
      // The cast refuses a Python float and an integer outside 32 bits instead of truncating them.
      int32_t number = value.cast<int32_t>();
      controls.SetValue(id, &number);
      return;
    }
    case ValueForm::Triple:
    case ValueForm::Bands: {
      std::vector<double> numbers = value.cast<std::vector<double>>();
      const size_t expected = info.form == ValueForm::Triple ? 3 : kBandCount;
      // Controls::SetValue gets a bare pointer with no length, so a shorter list has to be stopped
      // here or it would be read past its end.
      if (numbers.size() != expected)
        throw std::invalid_argument("expected " + std::to_string(expected) + " numbers");
      controls.SetValue(id, numbers.data());
      return;
    }
    case ValueForm::BandInts:
    case ValueForm::Count:
      break;
  }
  throw std::invalid_argument("control " + std::to_string(id) + " is read only");
}

py::object GetValue(const ArrayEffect& effect, int32_t id) {
  const ControlInfo& info = Control(id);
  const Controls& controls = effect.stream().controls();
  switch (info.form) {
    case ValueForm::Double:
    case ValueForm::Count: {
      // A count is read through a double like a Double control, so Python receives it as a float.
      double number = 0;
      controls.GetValue(id, &number);
      return py::float_(number);
    }
    case ValueForm::Int:
    case ValueForm::Switch: {
      int32_t number = 0;
      if (controls.GetValue(id, &number) == 0) return py::none();  // a push button
      return py::int_(number);
    }
    case ValueForm::Triple:
    case ValueForm::Bands: {
      // Sized before the call because GetValue writes through a bare pointer: three numbers for a
      // triple, else one per band.
      std::vector<double> numbers(info.form == ValueForm::Triple ? 3 : kBandCount);
      controls.GetValue(id, numbers.data());
      // The cast of a vector gives a list; the tuple made from it cannot be changed by a caller
      // who might expect that to change the control.
      return py::tuple(py::cast(numbers));
    }
    case ValueForm::BandInts: {
      std::vector<int32_t> numbers(kBandCount);
      controls.GetValue(id, numbers.data());
      return py::tuple(py::cast(numbers));
    }
  }
  return py::none();
}

const SettingsSet& NamedSet(const std::string& name) {
  const SettingsSet* set = FindSettingsSet(name);
  if (set == nullptr) throw py::key_error(UnknownSettingsSetMessage(name));
  return *set;
}

py::list AppliedList(const std::vector<AppliedValue>& values) {
  py::list applied;
  for (const AppliedValue& value : values)
    applied.append(py::make_tuple(value.controlId, value.asked, value.readBack));
  return applied;
}

py::list ApplySet(ArrayEffect& effect, const std::string& name) {
  ControlsTarget target(effect.controls());
  // An unknown name throws while the arguments are evaluated, so before any value of a set is
  // applied. Unlike the constructor, this path does not itself allocate or start the stream.
  return AppliedList(ApplySettingsSet(target, NamedSet(name), effect.sampleRate()));
}

// CPU time of the calling thread, so time spent waiting or descheduled is not counted. Only the
// difference of two readings on the same thread is meaningful. Example: 2 s and 500000000 ns give
// 2.5.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// For the benchmark: Engine::Process alone over the recording (channels first, doubles), in
// place, from a new stream, whole frames; the thread's CPU seconds it took.
double EngineOnlySeconds(ArrayEffect& effect, py::array_t<double, py::array::c_style> samples) {
  Claim claim(effect);
  // The rows are the effect's channels, not the recording's: the constructor asks for at least
  // two, so an Effect made for a mono recording needs two rows here.
  if (samples.ndim() != 2 || samples.shape(0) != effect.stream().channels())
    throw std::invalid_argument("expected (effect channels, frames) doubles");
  // Comes before the frame size is read, since a new stream takes up the settings made so far and
  // the size may be one of them.
  effect.Start();
  Engine& engine = effect.stream().engine();
  // Integer division rounds down to whole internal frames: 100000 samples at a frame size of 4096
  // give 24 * 4096 = 98304. The remaining samples are neither processed nor changed.
  const int frames = static_cast<int>(samples.shape(1)) / engine.settings.internalFrameSize *
                     engine.settings.internalFrameSize;
  std::vector<double*> channels;
  // The c_style layout keeps each row contiguous, so the address of its first sample is enough for
  // the engine. The pointers are gathered while the GIL is still held.
  for (py::ssize_t c = 0; c < samples.shape(0); ++c) channels.push_back(samples.mutable_data(c, 0));
  py::gil_scoped_release release;
  // The clock starts after the new stream and the pointers are set up, so neither is part of the
  // measured time.
  const double start = ThreadSeconds();
  engine.Process(channels.data(), channels.data(), frames);
  return ThreadSeconds() - start;
}

}  // namespace

PYBIND11_MODULE(_voxclean, m) {
  m.doc() = "The compiled part of voxclean: the effect's engine and controls over numpy arrays.";
  // In Python BusyError derives from RuntimeError, so a handler for RuntimeError catches it too.
  py::register_exception<BusyError>(m, "BusyError", PyExc_RuntimeError);

  m.def("catalogue", &Catalogue, "Every control of the effect, as dicts, shown ones first.");
  m.def(
      "limits",
      [](int32_t id, int component, int32_t sampleRate) {
        const ValueLimits limits = LimitsOf(Control(id), component, sampleRate);
        return py::make_tuple(limits.lowest, limits.highest);
      },
      py::arg("id"), py::arg("component"), py::arg("sample_rate"),
      "The limits a change of the control (component: a triple's value, else -1) is held to.");
  m.def("history_label", &HistoryLabel, py::arg("sample_rate"), py::arg("frame_size"),
        "The label of the history length control at the rate and frame size.");
  m.def("settings_sets", &Sets, "The named settings sets, as dicts.");
  m.def("initial_frame_size", &InitialFrameSize, py::arg("sample_rate"),
        "The internal frame size the effect chooses for the rate.");
  m.def("default_value", [](int32_t sampleRate, int32_t id) {
    // A throwaway effect without a set, so the value read is the effect's own default at this
    // rate. Each call builds a complete effect, storage included. No Claim is needed because no
    // other thread can reach it.
    ArrayEffect effect(sampleRate, 2);
    return GetValue(effect, id);
  });
  m.attr("MIN_FRAME_SIZE") = kMinFrameSize;
  m.attr("MAX_FRAME_SIZE") = kMaxFrameSize;
  m.attr("MAX_CHANNELS") = kMaxChannels;
  m.attr("FRAME_SIZE_CONTROL") = kFrameSizeControl;
  m.attr("HISTORY_CONTROL") = kHistoryControl;

  py::class_<ArrayEffect>(m, "Effect",
                          "The effect at a sample rate for a recording's channels (1 to 64).")
      .def(py::init([](int32_t sampleRate, int channels, const std::string& settings) {
             // pybind11 takes ownership of the new object. The set is used only while the
             // constructor runs, and the effect keeps no pointer to it. An unknown name raises
             // KeyError through NamedSet.
             return new ArrayEffect(sampleRate, channels,
                                    settings.empty() ? nullptr : &NamedSet(settings));
           }),
           py::arg("sample_rate"), py::arg("channels"), py::arg("settings") = "",
           "The effect with the named set applied (\"\": the effect's own defaults), built once "
           "at the set's sizes.")
      .def_property_readonly(
          "applied", [](const ArrayEffect& e) { return AppliedList(e.applied()); },
          "What the set of the constructor applied: (id, asked, read back).")
      .def_property_readonly("sample_rate", &ArrayEffect::sampleRate)
      .def_property_readonly("channels", &ArrayEffect::channels)
      .def_property_readonly("frame_size",
                             [](const ArrayEffect& e) { return e.stream().FrameSize(); })
      .def_property_readonly("latency", [](const ArrayEffect& e) { return e.stream().Latency(); })
      .def_property_readonly("started", [](const ArrayEffect& e) { return e.stream().Started(); })
      .def_property_readonly("position", [](const ArrayEffect& e) { return e.stream().Position(); })
      .def_property_readonly(
          "engine_frame_size",
          [](const ArrayEffect& e) { return e.stream().engine().settings.internalFrameSize; })
      .def("start",
           [](ArrayEffect& e) {
             Claim claim(e);
             e.Start();
           })
      .def("apply_settings_set",
           [](ArrayEffect& e, const std::string& name) {
             Claim claim(e);
             return ApplySet(e, name);
           })
      .def("set_value",
           [](ArrayEffect& e, int32_t id, const py::object& value) {
             Claim claim(e);
             SetValue(e, id, value);
           })
      .def("get_value",
           [](ArrayEffect& e, int32_t id) {
             // Reads claim the effect too, because stream, flush and whole run without the GIL and
             // another Python thread could otherwise read the controls in the middle of a run.
             Claim claim(e);
             return GetValue(e, id);
           })
      .def("enabled",
           [](ArrayEffect& e, int32_t id) {
             Claim claim(e);
             // The lookup through Control is there for its check: an unknown id raises KeyError
             // before Enabled sees it.
             return e.controls().Enabled(Control(id).id);
           })
      .def("label",
           [](ArrayEffect& e, int32_t id) {
             Claim claim(e);
             return e.controls().Label(Control(id).id);
           })
      .def("stream",
           [](ArrayEffect& e, const py::array& in, const py::array& out) {
             Claim claim(e);
             const SampleArray input = ArrayOf(in, e.channels(), false);
             const SampleArray output = ArrayOf(out, e.channels(), true);
             // Stream takes its length from the input alone and writes that many frames, so a
             // shorter output would be written past its end.
             if (input.frames != output.frames)
               throw std::invalid_argument("the output has another length");
             // Stream does not start a stream itself, unlike Whole, so the caller must have called
             // start first.
             if (!e.stream().Started()) throw std::runtime_error("no stream started");
             // No Python object may be touched from here on. The arguments keep both arrays alive
             // meanwhile. Being declared last, this is destroyed first, so the GIL is held again
             // before the claim is released and the count becomes a Python integer.
             py::gil_scoped_release release;
             return e.Stream(input, output);
           })
      .def("flush",
           [](ArrayEffect& e, const py::array& out) {
             Claim claim(e);
             // The length of this array decides how much silence is run. Flush then starts a new
             // stream, so with fewer than latency frames the rest of the tail is lost.
             const SampleArray output = ArrayOf(out, e.channels(), true);
             if (!e.stream().Started()) throw std::runtime_error("no stream started");
             py::gil_scoped_release release;
             e.Flush(output);
           })
      .def(
          "whole",
          [](ArrayEffect& e, const py::array& in, const py::array& out, double leadInSeconds) {
            Claim claim(e);
            const SampleArray input = ArrayOf(in, e.channels(), false);
            const SampleArray output = ArrayOf(out, e.channels(), true);
            if (input.frames != output.frames)
              throw std::invalid_argument("the output has another length");
            py::gil_scoped_release release;
            // There is no check for a started stream because Whole starts a new one, which also
            // drops whatever an earlier stream still held.
            return e.Whole(input, output, leadInSeconds);
          },
          py::arg("in"), py::arg("out"), py::arg("lead_in_seconds") = 0.0)
      .def("noise_estimate",
           [](ArrayEffect& e) {
             Claim claim(e);
             const int K = e.stream().engine().settings.binCount;
             // One row per recording channel, so a mono recording gets one row although the engine
             // runs two. The new array is row-major, matching noise[c * K + k]: with K = 2049, bin
             // 3 of channel 1 is element 2052. Its memory starts uninitialised, but NoiseEstimate
             // fills all of it, with zeros when the engine is not ready.
             py::array_t<double> noise({e.channels(), K});
             e.NoiseEstimate(noise.mutable_data());
             return noise;
           })
      .def("_engine_only_seconds", &EngineOnlySeconds);
}
