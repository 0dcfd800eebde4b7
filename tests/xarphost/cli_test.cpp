// The xarphost program end to end: each command run as a user runs it, its exit code, what it
// prints and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "xarphost/audio_file.h"
#include "xarphost/state_file.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Runs xarphost with arguments (already quoted for the shell), in the scratch directory.
  Result Run(const std::string& arguments, const std::string& input = "") {
    return RunCommand(Quoted(XarphostProgram()) + " " + arguments, input);
  }

  // Runs a shell command line in the scratch directory.
  Result RunCommand(const std::string& commandLine, const std::string& input = "") {
    const std::string out = Path("stdout.txt");
    const std::string err = Path("stderr.txt");
#if defined(_WIN32)
    const std::string changeDirectory = "cd /d ";
#else
    const std::string changeDirectory = "cd ";
#endif
    std::string command = changeDirectory + Quoted(directory_) + " && " + commandLine + " >" +
                          Quoted(out) + " 2>" + Quoted(err);
    if (!input.empty()) command += " <" + Quoted(input);
    Result result;
    const int status = std::system(command.c_str());
#if !defined(_WIN32)
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    result.exitCode = status;
#endif
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
  }

  // A stereo (or other) tone of frames frames, written with the built-in writer.
  std::vector<double> MakeWav(const std::string& name, int channels, int frames,
                              int32_t rate = 48000, SampleFormat format = SampleFormat::Pcm16) {
    AudioInfo info;
    info.sampleRate = rate;
    info.channels = channels;
    info.frames = frames;
    info.format = format;
    std::vector<double> samples(static_cast<size_t>(channels) * frames);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c)
        samples[static_cast<size_t>(i) * channels + c] =
            std::round(16000 * std::sin(0.03 * i * (c + 1))) / 32768;
    std::unique_ptr<AudioWriter> writer = OpenWavWriter(Path(name), info);
    writer->Write(samples.data(), frames);
    writer->Commit();
    return samples;
  }

  std::vector<double> ReadWav(const std::string& name, AudioInfo& info) {
    std::unique_ptr<AudioReader> reader = OpenWavReader(Path(name));
    info = reader->info();
    std::vector<double> samples(static_cast<size_t>(info.frames) * info.channels);
    EXPECT_EQ(info.frames, reader->Read(samples.data(), info.frames));
    return samples;
  }

  std::string directory_;
};

// With the enhancement and the shelving bypassed and no output gain, the effect passes its input
// on, one internal frame late.
const char kPassThrough[] =
    " --set Bypass=on --set \"Shelving Position=Bypass\" --set \"Gain Out [dB]=0\"";

}  // namespace

TEST_F(CliTest, InfoShowsTheDefaultPropertiesAndTheControlPanel) {
  const Result result = Run("info");
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_THAT(result.out, HasSubstr("name \"VoxClean\", value 75, props 2, 2, 7, 1"));
  EXPECT_THAT(result.out, HasSubstr("Controls (24)"));
  EXPECT_THAT(result.out, HasSubstr("\"Num Channel\""));
  EXPECT_THAT(result.out, HasSubstr("MAP Model (Rayleigh)"));
  EXPECT_THAT(result.out, HasSubstr("\"PSD Est History Len (23 - 71)\""));

  const Result atRate = Run("info --rate 8000 --frame 480");
  EXPECT_EQ(0, atRate.exitCode) << atRate.err;
  EXPECT_THAT(atRate.out, HasSubstr("\"PSD Est History Len (16 - 48)\""));
  EXPECT_THAT(atRate.out, HasSubstr("WARNING: Korvan FrameSize must be pot 2!!"));
}

TEST_F(CliTest, InfoErrorsGoToStandardErrorWithExitCodeTwo) {
  std::ofstream(Path("notes.txt")) << "not a library\n";
  const Result notLibrary = Run("info notes.txt");
  EXPECT_EQ(2, notLibrary.exitCode);
  EXPECT_THAT(notLibrary.err, HasSubstr("notes.txt"));
  EXPECT_EQ("", notLibrary.out);
  EXPECT_EQ(2, Run("info --rate").exitCode);
  EXPECT_EQ(2, Run("info --frame many").exitCode);
  EXPECT_EQ(2, Run("frobnicate").exitCode);
}

TEST_F(CliTest, AlignedOutputLinesUpWithTheInputSampleForSample) {
  const std::vector<double> input = MakeWav("in.wav", 2, 10000);  // not a whole host frame
  const Result result = Run("process in.wav out.wav --align" + std::string(kPassThrough));
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr("set 8 \"Bypass\" = on"));
  EXPECT_THAT(result.err, HasSubstr("x real time"));
  EXPECT_EQ("", result.out);
  AudioInfo info;
  const std::vector<double> output = ReadWav("out.wav", info);
  EXPECT_EQ(10000, info.frames);
  EXPECT_EQ(2, info.channels);
  EXPECT_EQ(48000, info.sampleRate);
  EXPECT_EQ(SampleFormat::Pcm16, info.format);
  // From the third internal frame on (the first ones fade in), the tail included.
  for (size_t i = 2 * 2 * 1024; i < input.size(); ++i)
    ASSERT_NEAR(input[i], output[i], 1.0 / 32768) << i;
}

// A host frame shorter than the internal frame brings the internal frame down to it, since the
// effect would otherwise output nothing; the latency is then the host frame.
TEST_F(CliTest, UnalignedOutputKeepsTheLengthAndCarriesTheLatency) {
  const std::vector<double> input = MakeWav("in.wav", 2, 6000);
  const Result result =
      Run("process in.wav out.wav --frame 256 --format float --json" + std::string(kPassThrough));
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr("internal frame set to 256"));
  EXPECT_THAT(result.out, HasSubstr("\"latencySamples\": 256"));
  AudioInfo info;
  const std::vector<double> output = ReadWav("out.wav", info);
  EXPECT_EQ(6000, info.frames);
  EXPECT_EQ(SampleFormat::Float32, info.format);
  for (size_t i = 3 * 2 * 256; i < input.size(); ++i)
    ASSERT_NEAR(input[i - 2 * 256], output[i], 1e-6) << i;
}

TEST_F(CliTest, MonoAndMultichannelFilesKeepTheirChannels) {
  MakeWav("mono.wav", 1, 3000, 16000);
  const Result mono = Run("process mono.wav mono-out.wav --align");
  ASSERT_EQ(0, mono.exitCode) << mono.err;
  EXPECT_THAT(mono.err, HasSubstr("mono"));
  AudioInfo info;
  ReadWav("mono-out.wav", info);
  EXPECT_EQ(1, info.channels);
  EXPECT_EQ(3000, info.frames);

  MakeWav("five.wav", 5, 3000, 44100, SampleFormat::Pcm24);
  const Result five = Run("process five.wav five-out.wav --json");
  ASSERT_EQ(0, five.exitCode) << five.err;
  EXPECT_THAT(five.out, HasSubstr("\"13 Num Channel\": \"5\""));
  EXPECT_THAT(five.out, HasSubstr("\"channels\": 5"));
  EXPECT_THAT(five.out, HasSubstr("\"sampleRate\": 44100"));
  ReadWav("five-out.wav", info);
  EXPECT_EQ(5, info.channels);
  EXPECT_EQ(SampleFormat::Pcm24, info.format);
}

// The summary's keys for the controls stay the same whatever the rate and frame size: the id
// and the label without its variable range of numbers or trailing blanks.
TEST_F(CliTest, JsonKeysOfTheControlsAreTheSameAtEveryRate) {
  MakeWav("slow.wav", 2, 3000, 8000);
  MakeWav("fast.wav", 2, 3000, 96000);
  for (const char* file : {"slow.wav", "fast.wav"}) {
    SCOPED_TRACE(file);
    const Result result = Run(std::string("process ") + file + " out.wav --json");
    ASSERT_EQ(0, result.exitCode) << result.err;
    for (const char* key : {"\"4 PSD Est History Len\": ", "\"14 PSD In Freq Smooth\": ",
                            "\"0 Internal FrameSize (pot2)\": ", "\"7 Gain Out [dB]\": ",
                            "\"3 Super-Gaussian Exp Value (n)\": "})
      EXPECT_THAT(result.out, HasSubstr(key));
    EXPECT_THAT(result.out, Not(HasSubstr("History Len (")));
  }
}

#if !defined(_WIN32)
// On a terminal, a run with nothing but the defaults prints one line that points to the set for
// speech; a run that chose anything, or whose messages go to a file, does not.
TEST_F(CliTest, ARunWithOnlyTheDefaultsOnATerminalPointsToTheSpeechSettings) {
  MakeWav("in.wav", 2, 3000);
  const std::string hint = "for speech recordings use --settings speech";
  // script(1) runs the command on a pseudo-terminal and copies what it shows to its output.
  const auto onTerminal = [&](const std::string& options) {
    const std::string command = Quoted(XarphostProgram()) + " process in.wav out.wav" + options;
    return RunCommand("script -qec " + Quoted(command) + " /dev/null");
  };
  const Result defaults = onTerminal("");
  ASSERT_EQ(0, defaults.exitCode) << defaults.out << defaults.err;
  EXPECT_THAT(defaults.out, HasSubstr(hint));
  for (const char* options : {" --settings speech", " --set 7=0", " --preset B"}) {
    SCOPED_TRACE(options);
    const Result chosen = onTerminal(options);
    ASSERT_EQ(0, chosen.exitCode) << chosen.out << chosen.err;
    EXPECT_THAT(chosen.out, Not(HasSubstr(hint)));
  }
  const Result file = Run("process in.wav out.wav");
  ASSERT_EQ(0, file.exitCode) << file.err;
  EXPECT_THAT(file.err, Not(HasSubstr(hint)));
}
#endif

TEST_F(CliTest, TooManyChannelsAreRefusedClearly) {
  MakeWav("many.wav", 65, 100);
  const Result result = Run("process many.wav out.wav");
  EXPECT_EQ(2, result.exitCode);
  EXPECT_THAT(result.err, HasSubstr("65 channels"));
  EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
}

TEST_F(CliTest, BadOptionsAndSettingsStopBeforeAnyOutputIsWritten) {
  MakeWav("in.wav", 2, 2000);
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--frame 1000", "power of two"},
      {"--set \"Volume=3\"", "no control is labelled \"Volume\""},
      {"--set 99=1", "no control with id 99"},
      {"--set \"Gain=3\"", "ambiguous"},
      {"--set \"alpha SNR=high\"", "a finite number"},
      {"--set \"Speech Model=Gauss\"", "it may be"},
      {"--set \"Speech Model=Normal\"", "one of"},
      {"--set Bypass", "ID=VALUE"},
      {"--set \"Num Channel=4\"", "follows the channel count"},
      {"--preset D", "A, B or C"},
      {"--format pcm12", "pcm16, pcm24, pcm32, float, pcm8, ulaw or alaw"},
      {"--load-state missing.state", "missing.state"},
      {"--bogus", "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Run(std::string("process in.wav out.wav ") + c.arguments);
    EXPECT_EQ(2, result.exitCode);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(directory_),
                               std::filesystem::directory_iterator()) -
                     2);  // in.wav beside the captured stdout and stderr
  }
}

TEST_F(CliTest, TheInputIsNeverOverwrittenAndAFailedRunLeavesNothing) {
  MakeWav("in.wav", 2, 2000);
  const std::string before = Slurp(Path("in.wav"));
  const Result same = Run("process in.wav ./in.wav");
  EXPECT_EQ(2, same.exitCode);
  EXPECT_THAT(same.err, HasSubstr("is the input file"));
  EXPECT_TRUE(before == Slurp(Path("in.wav")));

  // A truncated input fails part-way; the old output stays as it was, with nothing beside it.
  std::string cut = before.substr(0, before.size() - 100);
  std::ofstream(Path("cut.wav"), std::ios::binary) << cut;
  std::ofstream(Path("out.wav")) << "previous result";
  const Result truncated = Run("process cut.wav out.wav");
  EXPECT_EQ(2, truncated.exitCode);
  EXPECT_THAT(truncated.err, HasSubstr("truncated"));
  EXPECT_EQ("previous result", Slurp(Path("out.wav")));
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("partial")));
}

TEST_F(CliTest, ABatchReportsAFailedFileAndFinishesTheOthers) {
  MakeWav("a.wav", 2, 3000);
  MakeWav("b.wav", 1, 2000, 8000);
  std::ofstream(Path("broken.wav")) << "RIFF....WAVE";
  std::filesystem::create_directory(Path("clean"));
  const Result result = Run("process a.wav broken.wav b.wav --out-dir clean --jobs 3 --json");
  EXPECT_EQ(1, result.exitCode);
  EXPECT_THAT(result.err, HasSubstr("broken.wav"));
  EXPECT_THAT(result.err, HasSubstr("1 of 3 files failed"));
  EXPECT_THAT(result.out, HasSubstr("\"ok\": false"));
  AudioInfo info;
  ReadWav("clean/a.wav", info);
  EXPECT_EQ(3000, info.frames);
  ReadWav("clean/b.wav", info);
  EXPECT_EQ(2000, info.frames);
  EXPECT_FALSE(std::filesystem::exists(Path("clean/broken.wav")));

  EXPECT_EQ(2, Run("process a.wav a.wav --out-dir clean").exitCode);  // the outputs would collide
  EXPECT_EQ(2, Run("process a.wav --out-dir nowhere").exitCode);
}

TEST_F(CliTest, PipesCarryWavStreamsAndTheMessagesGoToStandardError) {
  const std::vector<double> input = MakeWav("in.wav", 2, 5000);
  const Result result = Run("process - - --align" + std::string(kPassThrough), Path("in.wav"));
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr("standard output"));
  std::ofstream(Path("piped.wav"), std::ios::binary) << result.out;
  AudioInfo info;
  const std::vector<double> output = ReadWav("piped.wav", info);
  EXPECT_EQ(5000, info.frames);
  for (size_t i = 2 * 2 * 1024; i < input.size(); ++i)
    ASSERT_NEAR(input[i], output[i], 1.0 / 32768) << i;
}

// An effect that cannot build its engine (here its noise history at 768 kHz with an internal
// frame of 16384 is beyond what it takes) writes nothing in Process: the run fails, names the
// sizes, writes no file, and the summary does not say ok.
TEST_F(CliTest, AnEngineThatCannotBeBuiltFailsWithItsSizesInsteadOfWritingSilence) {
  MakeWav("fast.wav", 2, 20000, 768000);
  const Result result = Run("process fast.wav out.wav --frame 16384 --set 0=16384 --json");
  EXPECT_EQ(2, result.exitCode);
  EXPECT_THAT(result.err, HasSubstr("could not build its engine for 2 channels at an internal "
                                    "frame of 16384 samples with a noise history of 4501 frames"));
  EXPECT_THAT(result.err, HasSubstr("590 MB per channel): beyond the effect's limit of 537 MB "
                                    "per channel"));
  EXPECT_THAT(result.out, HasSubstr("\"ok\": false"));
  EXPECT_THAT(result.out, Not(HasSubstr("\"ok\": true")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  // A history it can take at that frame processes.
  const Result fits = Run("process fast.wav out.wav --frame 16384 --set 0=16384 --set 4=20 --json");
  EXPECT_EQ(0, fits.exitCode) << fits.err;
  EXPECT_THAT(fits.out, HasSubstr("\"ok\": true"));
}

// An internal frame asked for beyond the host frame raises the host frame to fit (by --set or
// by a named set), instead of being limited to it; a value that the effect changes is warned
// about, and the run goes on.
TEST_F(CliTest, AnInternalFrameAskedForRaisesTheHostFrameAndChangedValuesAreWarnedAbout) {
  MakeWav("in.wav", 2, 9000);
  const Result raised =
      Run("process in.wav out.wav --set \"Internal FrameSize (pot2)=4096\" --align --json");
  ASSERT_EQ(0, raised.exitCode) << raised.err;
  EXPECT_THAT(raised.err, HasSubstr("host frame raised from 1024 to 4096 samples to fit the "
                                    "internal frame of 4096 asked for"));
  EXPECT_THAT(raised.err, HasSubstr("set 0 \"Internal FrameSize (pot2)\" = 4096"));
  EXPECT_THAT(raised.err, Not(HasSubstr("warning")));
  EXPECT_THAT(raised.out, HasSubstr("\"latencySamples\": 4096"));
  AudioInfo info;
  ReadWav("out.wav", info);
  EXPECT_EQ(9000, info.frames);

  const Result set = Run("process in.wav out.wav --frame 256 --settings speech");
  ASSERT_EQ(0, set.exitCode) << set.err;
  EXPECT_THAT(set.err, HasSubstr("host frame raised from 256 to 512"));
  EXPECT_THAT(set.err, HasSubstr("= 512, read back 512"));
  EXPECT_THAT(set.err, Not(HasSubstr("warning")));

  const Result clamped =
      Run("process in.wav out.wav --set \"Gain Out [dB]=99\" --set \"Bias Comp Factor=80\"");
  ASSERT_EQ(0, clamped.exitCode) << clamped.err;
  EXPECT_THAT(clamped.err, HasSubstr("warning: \"Gain Out [dB]\" 99 was changed by the effect "
                                     "to 48: outside its range -48 .. 48"));
  EXPECT_THAT(clamped.err, HasSubstr("warning: \"Bias Comp Factor\" 80 was changed by the "
                                     "effect to 50"));
}

TEST_F(CliTest, StateIsSavedWithThePresetsAndLoadedBack) {
  MakeWav("in.wav", 2, 2000);
  const Result saved =
      Run("process in.wav out.wav --preset B --set \"alpha SNR=0.5\" --save-state project.state");
  ASSERT_EQ(0, saved.exitCode) << saved.err;
  const Result shown = Run("state project.state");
  ASSERT_EQ(0, shown.exitCode) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("Active preset B"));
  EXPECT_THAT(shown.out, HasSubstr("alpha SNR 0.5"));

  const Result loaded = Run("process in.wav again.wav --load-state project.state --json");
  ASSERT_EQ(0, loaded.exitCode) << loaded.err;
  EXPECT_THAT(loaded.out, HasSubstr("\"1 alpha SNR\": \"0.5\""));

  std::ofstream(Path("junk.state")) << "junk";
  const Result junk = Run("state junk.state");
  EXPECT_EQ(2, junk.exitCode);
  EXPECT_THAT(junk.err, HasSubstr("junk.state"));
}

// A state file whose blocks are not the five that VoxClean saves is refused by --load-state as by
// xarphost state, with the same message, before any output is written.
TEST_F(CliTest, StateFilesOfOtherBlocksAreRefusedByBothCommands) {
  MakeWav("in.wav", 2, 2000);
  using Blocks = std::vector<std::vector<uint8_t>>;
  const std::vector<uint8_t> word(4), record(160);
  const Blocks cases[] = {
      {},
      {{1, 2, 3}},
      {word, record, record, record},
      {word, record, record, record, std::vector<uint8_t>(8)},
      {word, record, record, record, word, word},
  };
  for (const Blocks& blocks : cases) {
    SCOPED_TRACE(blocks.size());
    WriteStateFile(Path("other.state"), blocks);
    const Result shown = Run("state other.state");
    const Result loaded = Run("process in.wav out.wav --load-state other.state");
    const std::string message =
        "'other.state' is not a VoxClean state: expected five blocks of 4, 160, 160, 160 and 4 "
        "bytes";
    EXPECT_EQ(2, shown.exitCode);
    EXPECT_THAT(shown.err, HasSubstr(message));
    EXPECT_EQ(2, loaded.exitCode);
    EXPECT_EQ(shown.err.substr(shown.err.find(':')), loaded.err.substr(loaded.err.find(':')));
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
    std::filesystem::remove(Path("out.wav"));
  }
}

TEST_F(CliTest, OutputNamesChooseTheContainer) {
  MakeWav("in.wav", 2, 3000, 44100);
  const Result other = Run("process in.wav out.aiff");
  EXPECT_EQ(2, other.exitCode);
  EXPECT_THAT(other.err, HasSubstr("must end in .wav or .flac"));
#if VOXCLEAN_HAVE_SNDFILE
  ASSERT_EQ(0, Run("process in.wav out.flac --format pcm24").exitCode);
  const Result back = Run("process out.flac back.wav --json");
  ASSERT_EQ(0, back.exitCode) << back.err;
  AudioInfo info;
  ReadWav("back.wav", info);
  EXPECT_EQ(3000, info.frames);
  EXPECT_EQ(SampleFormat::Pcm24, info.format);
  EXPECT_THAT(Run("process in.wav f.flac --format float").err, HasSubstr("FLAC holds"));
#else
  EXPECT_THAT(Run("process in.wav out.flac").err, HasSubstr("WAV files only"));
#endif
}

// A named settings set is applied before the --set options, which then change single controls;
// an unknown name stops the run, naming the known sets, before any output is written.
TEST_F(CliTest, SettingsSetsAreListedAndAppliedBeforeTheSetOptions) {
  const Result list = Run("settings");
  EXPECT_EQ(0, list.exitCode) << list.err;
  EXPECT_THAT(list.out, HasSubstr("\nspeech: "));
  EXPECT_THAT(list.out, HasSubstr("\nspeech-strong: "));

  MakeWav("in.wav", 2, 6000);
  const Result result =
      Run("process in.wav out.wav --settings speech --set \"Gain Out [dB]=-2\" --json");
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr("settings speech:"));
  EXPECT_THAT(result.out, HasSubstr("\"7 Gain Out [dB]\": \"-2\""));
  EXPECT_THAT(result.out, HasSubstr("\"9 Bias Comp Factor\": \"1.4\""));
  EXPECT_THAT(result.out, HasSubstr("\"latencySamples\": 512"));

  const Result unknown = Run("process in.wav bad.wav --settings loud");
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_THAT(unknown.err, HasSubstr("unknown settings set 'loud' (known sets: speech, "
                                     "speech-strong)"));
  EXPECT_FALSE(std::filesystem::exists(Path("bad.wav")));
}
