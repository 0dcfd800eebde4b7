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

#include "tests/xarphost/json_value.h"
#include "tests/xarphost/test_paths.h"
#include "xarphost/audio/audio_file.h"
#include "xarphost/audio/sndfile_library.h"
#include "xarphost/file_safety/temporary_output.h"
#include "xarphost/hosting/state_file.h"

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
  // The file's own channel count; "Num Channel" follows it and is no setting.
  EXPECT_THAT(five.out, Not(HasSubstr("Num Channel")));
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
  EXPECT_THAT(result.err, HasSubstr("2 done, 1 failed, 0 skipped"));
  EXPECT_THAT(result.out, HasSubstr("\"ok\": false"));
  AudioInfo info;
  ReadWav("clean/a.wav", info);
  EXPECT_EQ(3000, info.frames);
  ReadWav("clean/b.wav", info);
  EXPECT_EQ(2000, info.frames);
  EXPECT_FALSE(std::filesystem::exists(Path("clean/broken.wav")));

  EXPECT_EQ(2, Run("process a.wav a.wav --out-dir clean").exitCode);  // the outputs would collide
  EXPECT_EQ(2, Run("process a.wav --out-dir a.wav").exitCode);        // a file, not a folder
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

// A channel gain held at its +40 dB limit is said, with how often; ordinary settings never reach
// it.
TEST_F(CliTest, AGainHeldAtItsLimitIsWarnedAboutWithHowOften) {
  MakeWav("in.wav", 2, 24000);
  const Result limited =
      Run("process in.wav out.wav --set \"Speech Model=Super-Gaussian (user set)\" "
          "--set \"Super-Gaussian Exp Value (n)=1e308\" --json");
  ASSERT_EQ(0, limited.exitCode) << limited.err;
  EXPECT_THAT(limited.err, HasSubstr("warning: the channel gain was held at its limit of +40 dB "
                                     "in "));
  EXPECT_THAT(limited.out, HasSubstr("\"gainLimitedChannelFrames\": "));
  EXPECT_THAT(limited.out, Not(HasSubstr("\"gainLimitedChannelFrames\": 0,")));
  for (const char* arguments : {"", " --settings speech"}) {
    const Result ordinary = Run(std::string("process in.wav out.wav --json") + arguments);
    ASSERT_EQ(0, ordinary.exitCode) << ordinary.err;
    EXPECT_THAT(ordinary.err, Not(HasSubstr("held at its limit")));
    EXPECT_THAT(ordinary.out, HasSubstr("\"gainLimitedChannelFrames\": 0,"));
    EXPECT_THAT(ordinary.out, Not(HasSubstr("\"gainChannelFrames\": 0,")));
  }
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
  EXPECT_THAT(loaded.out, HasSubstr("\"1 alpha SNR\": 0.5,"));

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
  EXPECT_THAT(other.err, HasSubstr("the output's name must end in .wav"));
#if VOXCLEAN_HAVE_SNDFILE
  ASSERT_EQ(0, Run("process in.wav out.flac --format pcm24").exitCode);
  const Result back = Run("process out.flac back.wav --json");
  ASSERT_EQ(0, back.exitCode) << back.err;
  AudioInfo info;
  ReadWav("back.wav", info);
  EXPECT_EQ(3000, info.frames);
  EXPECT_EQ(SampleFormat::Pcm24, info.format);
  EXPECT_THAT(Run("process in.wav f.flac --format float").err, HasSubstr("holds pcm16 or pcm24"));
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
  EXPECT_THAT(result.out, HasSubstr("\"7 Gain Out [dB]\": -2,"));
  EXPECT_THAT(result.out, HasSubstr("\"9 Bias Comp Factor\": 1.3,"));
  EXPECT_THAT(result.out, HasSubstr("\"latencySamples\": 512"));

  const Result unknown = Run("process in.wav bad.wav --settings loud");
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_THAT(unknown.err, HasSubstr("unknown settings set 'loud' (known sets: speech, "
                                     "speech-strong)"));
  EXPECT_FALSE(std::filesystem::exists(Path("bad.wav")));
}

// ---- Batches of files and folders.

namespace {

#if VOXCLEAN_HAVE_SNDFILE
// A mono tone of 0.2 s at 16 kHz in a format of libsndfile's (MP3, Ogg Vorbis), as the
// recordings of a corpus come.
void MakeCompressed(const std::string& path, int format) {
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = Sndfile().open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(nullptr, file) << path;
  std::vector<double> samples(3200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3 * std::sin(0.05 * i);
  Sndfile().writefDouble(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  Sndfile().close(file);
}
#endif

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace

// A corpus of speaker/session folders in several formats, with files that are not audio, one
// that is audio by name only, a hidden file and a folder whose two files would give one output.
class BatchCliTest : public CliTest {
 protected:
  void MakeCorpus() {
    for (const char* folder : {"corpus/spk1/s1", "corpus/spk2", "clash"})
      std::filesystem::create_directories(Path(folder));
    MakeWav("corpus/top.wav", 2, 3000);
    MakeWav("corpus/spk1/s1/u1.wav", 1, 3200, 16000);
    MakeWav("corpus/.hidden.wav", 1, 1000, 16000);
    std::ofstream(Path("corpus/spk2/notes.txt")) << "transcripts\n";
    std::ofstream(Path("corpus/spk2/u5.m4a")) << "not a format xarphost reads\n";
    MakeWav("clash/take.wav", 1, 1000, 16000);
#if VOXCLEAN_HAVE_SNDFILE
    AudioInfo info;
    info.sampleRate = 16000;
    info.channels = 1;
    std::unique_ptr<AudioWriter> flac = OpenAudioWriter(Path("corpus/spk1/s1/u2.flac"), info);
    const std::vector<double> tone(3200, 0.25);
    flac->Write(tone.data(), 3200);
    flac->Commit();
    MakeCompressed(Path("corpus/spk2/u3.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    MakeCompressed(Path("corpus/spk2/u4.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    MakeCompressed(Path("clash/take.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
#else
    std::ofstream(Path("corpus/spk1/s1/u2.flac")) << "fLaC, which this build does not read";
    std::ofstream(Path("clash/take.flac")) << "fLaC";
#endif
  }
};

TEST_F(BatchCliTest, FoldersAreMirroredUnderTheOutputFolderInTheirFormats) {
  MakeCorpus();
  struct Case {
    const char* arguments;
    int exitCode;
    std::vector<const char*> written;
    std::vector<const char*> notWritten;
    std::vector<const char*> messages;
  };
  const std::vector<Case> cases = {
    // Without -r, the folder's own files; its subfolders are named.
    {"corpus --out-dir out",
     0,
     {"out/top.wav"},
     {"out/spk1", "out/spk2"},
     {"2 subfolder(s) not entered (-r takes them too)"}},
#if VOXCLEAN_HAVE_SNDFILE
    // The tree kept; WAV and FLAC stay as they are, MP3 and Ogg become WAV; the m4a fails
    // with the way out; notes, hidden files and the output folder itself are left alone.
    {"corpus -r --out-dir corpus/cleaned",
     1,
     {"corpus/cleaned/top.wav", "corpus/cleaned/spk1/s1/u1.wav", "corpus/cleaned/spk1/s1/u2.flac",
      "corpus/cleaned/spk2/u3.wav", "corpus/cleaned/spk2/u4.wav"},
     {"corpus/cleaned/.hidden.wav", "corpus/cleaned/spk2/notes.txt", "corpus/cleaned/spk2/u5.wav",
      "corpus/cleaned/cleaned"},
     {"u5.m4a': not a format that xarphost reads", "ffmpeg -i 'corpus/spk2/u5.m4a' -f wav - |",
      "1 file(s) that are not audio by their names left alone (.txt)",
      "5 done, 1 failed, 0 skipped"}},
    {"corpus/spk2 --out-dir out --out-format flac", 1, {"out/u3.flac", "out/u4.flac"}, {}, {}},
#else
    {"corpus -r --out-dir corpus/cleaned",
     1,
     {"corpus/cleaned/top.wav", "corpus/cleaned/spk1/s1/u1.wav"},
     {"corpus/cleaned/spk1/s1/u2.wav", "corpus/cleaned/spk1/s1/u2.flac", "corpus/cleaned/cleaned"},
     {"this build reads WAV only", "u2.flac", " -f wav - | xarphost process - OUT",
      "2 done, 2 failed, 0 skipped"}},
#endif
    // A file given by name goes into the folder under its name.
    {"corpus/spk1/s1/u1.wav --out-dir out", 0, {"out/u1.wav"}, {}, {}},
    // Two inputs that would give one output: refused before anything is written.
    {"clash --out-dir out", 2, {}, {"out/take.wav"}, {"are one file"}},
    {"corpus out.wav", 2, {}, {"out.wav"}, {"'corpus' is a folder: give --out-dir DIR"}},
    {"corpus", 2, {}, {}, {"'corpus' is a folder: give --out-dir DIR"}},
    {"clash/take.wav --out-dir clash/take.wav", 2, {}, {}, {"is a file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::filesystem::remove_all(Path("out"));
    const Result result = Run(std::string("process ") + c.arguments + " --settings speech");
    EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
    for (const char* file : c.written) EXPECT_TRUE(Exists(Path(file))) << file;
    for (const char* file : c.notWritten) EXPECT_FALSE(Exists(Path(file))) << file;
    for (const char* message : c.messages) EXPECT_THAT(result.err, HasSubstr(message));
  }
  // A second run does not take the first run's outputs, which lie inside the input folder.
  const Result again = Run("process corpus -r --out-dir corpus/cleaned");
  EXPECT_FALSE(Exists(Path("corpus/cleaned/cleaned")));
  EXPECT_THAT(again.err, Not(HasSubstr("cleaned/top.wav")));
#if VOXCLEAN_HAVE_SNDFILE
  // The decoded MP3 becomes float WAV (nothing of the effect's output lost), and float FLAC
  // the nearest FLAC holds.
  AudioInfo info;
  ReadWav("corpus/cleaned/spk2/u3.wav", info);
  EXPECT_EQ(SampleFormat::Float32, info.format);
  EXPECT_EQ(1, info.channels);
  EXPECT_EQ(16000, info.sampleRate);
#endif
}

// The summary of a batch with a failure, then of its rerun with --no-clobber: numbers are
// numbers, switches booleans, a failed or skipped file has its reason alone, and the totals
// add up.
TEST_F(BatchCliTest, TheJsonSummaryOfABatchWithFailures) {
  MakeWav("a.wav", 2, 3000);
  MakeWav("m.wav", 1, 2000, 16000);
  std::ofstream(Path("broken.wav")) << "RIFF....WAVE";
  const Result first =
      Run("process a.wav m.wav broken.wav --out-dir out --jobs 2 -q --json s.json");
  EXPECT_EQ(1, first.exitCode) << first.err;
  const JsonValue summary = ParseJson(Slurp(Path("s.json")));
  ASSERT_EQ(3u, summary["files"].array.size());
  const JsonValue& a = summary["files"].array[0];
  EXPECT_EQ("done", a["status"].string);
  EXPECT_EQ(JsonValue::Type::Number, a["sampleRate"].type);
  EXPECT_EQ(48000, a["sampleRate"].number);
  EXPECT_EQ(3000, a["frames"].number);
  EXPECT_EQ(JsonValue::Type::Number, a["durationSeconds"].type);
  const JsonValue& settings = a["settings"];
  EXPECT_EQ(JsonValue::Type::Number, settings["7 Gain Out [dB]"].type);
  EXPECT_EQ(JsonValue::Type::Boolean, settings["8 Bypass"].type);
  EXPECT_EQ(JsonValue::Type::String, settings["5 Speech Model"].type);
  ASSERT_EQ(3u, settings["26 HP Freq / Gain / Order"].array.size());
  EXPECT_EQ(6000, settings["26 HP Freq / Gain / Order"].array[0].number);
  EXPECT_FALSE(settings.Has("13 Num Channel"));
  EXPECT_EQ(1, summary["files"].array[1]["channels"].number);  // the mono file's own count
  const JsonValue& broken = summary["files"].array[2];
  EXPECT_EQ((std::vector<std::string>{"input", "output", "status", "ok", "error"}), broken.keys);
  EXPECT_EQ("failed", broken["status"].string);
  EXPECT_FALSE(broken["ok"].boolean);
  const JsonValue& totals = summary["totals"];
  EXPECT_EQ(3, totals["files"].number);
  EXPECT_EQ(2, totals["done"].number);
  EXPECT_EQ(1, totals["failed"].number);
  EXPECT_NEAR(3000.0 / 48000 + 2000.0 / 16000, totals["audioSeconds"].number, 1e-12);
  EXPECT_NEAR(2 * 3000.0 / 48000 + 2000.0 / 16000, totals["channelSeconds"].number, 1e-12);
  EXPECT_FALSE(summary["ok"].boolean);

  const Result rerun = Run("process a.wav m.wav broken.wav --out-dir out -n --json -");
  EXPECT_EQ(1, rerun.exitCode) << rerun.err;
  const JsonValue again = ParseJson(rerun.out);
  EXPECT_EQ("skipped", again["files"].array[0]["status"].string);
  EXPECT_EQ((std::vector<std::string>{"input", "output", "status", "ok", "reason"}),
            again["files"].array[1].keys);
  EXPECT_EQ(2, again["totals"]["skipped"].number);
  EXPECT_EQ(0, again["totals"]["done"].number);
  EXPECT_THAT(rerun.err, HasSubstr("0 done, 1 failed, 2 skipped"));

  // The summary cannot share standard output with the audio, nor be written over an input.
  EXPECT_EQ(2, Run("process a.wav - --json -").exitCode);
  EXPECT_THAT(Run("process a.wav b.wav --json a.wav").err, HasSubstr("not the audio file"));
  EXPECT_THAT(Run("process a.wav b.wav --json m.wav.json --json a.wav").err,
              HasSubstr("not the audio file"));
}

TEST_F(BatchCliTest, ExitCodesSayHowMuchWasDone) {
  MakeWav("a.wav", 2, 2000);
  MakeWav("b.wav", 2, 2000);
  std::ofstream(Path("broken.wav")) << "not audio";
  std::filesystem::create_directories(Path("empty"));
  struct Case {
    const char* arguments;
    int exitCode;
  };
  const Case cases[] = {
      {"a.wav b.wav --out-dir out", 0},         // all done
      {"a.wav b.wav --out-dir out -n", 0},      // all there already: nothing to do
      {"a.wav broken.wav --out-dir out2", 1},   // some failed
      {"broken.wav --out-dir out3", 2},         // none done
      {"broken.wav out4.wav", 2},               // the one file failed
      {"empty --out-dir out5", 2},              // nothing to do
      {"a.wav b.wav --out-dir out --frob", 2},  // a usage error
      {"a.wav b.wav broken.wav", 2},            // several files without --out-dir
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(c.exitCode, Run(std::string("process ") + c.arguments + " -q").exitCode);
  }
}

TEST_F(BatchCliTest, QuietPrintsErrorsOnlyAndABatchEchoesNoSettingsUnlessVerbose) {
  MakeWav("a.wav", 1, 2000, 16000);
  MakeWav("b.wav", 2, 2000);
  std::ofstream(Path("broken.wav")) << "not audio";
  const Result quietOne = Run("process a.wav one.wav --settings speech -q");
  EXPECT_EQ(0, quietOne.exitCode);
  EXPECT_EQ("", quietOne.err);
  const Result quietBatch =
      Run("process a.wav broken.wav b.wav --out-dir out --settings speech -q");
  EXPECT_EQ(1, quietBatch.exitCode);
  EXPECT_THAT(quietBatch.err, HasSubstr("broken.wav"));
  EXPECT_EQ(1, std::count(quietBatch.err.begin(), quietBatch.err.end(), '\n')) << quietBatch.err;

  // One file: the settings as the effect read them back, and its closing line.
  const Result one = Run("process a.wav one.wav --settings speech");
  EXPECT_THAT(one.err, HasSubstr("\"Internal FrameSize (pot2)\" (0) = 128, read back 128"));
  EXPECT_THAT(one.err, HasSubstr("processed"));
  // A batch: its summary, each distinct warning once, and the settings only with -v.
  const Result batch =
      Run("process a.wav b.wav --out-dir out --settings speech --set \"Gain Out [dB]=99\"");
  EXPECT_EQ(0, batch.exitCode) << batch.err;
  EXPECT_THAT(batch.err, Not(HasSubstr("read back")));
  EXPECT_THAT(batch.err, HasSubstr("2 done, 0 failed, 0 skipped"));
  const std::string warning = "was changed by the effect to 48";
  EXPECT_EQ(batch.err.find(warning), batch.err.rfind(warning)) << batch.err;
  EXPECT_NE(std::string::npos, batch.err.find(warning));
  const Result verbose = Run("process a.wav b.wav --out-dir out --settings speech -v");
  EXPECT_THAT(verbose.err,
              HasSubstr("a.wav:   \"Internal FrameSize (pot2)\" (0) = 128, read back 128"));
  EXPECT_THAT(verbose.err,
              HasSubstr("b.wav:   \"Internal FrameSize (pot2)\" (0) = 512, read back 512"));
  EXPECT_EQ(2, Run("process a.wav one.wav -q -v").exitCode);
}

// Mirrored trees whose folders differ only in case give one output where the output folder,
// still to be made, would ignore case (as its nearest existing folder does): refused there.
TEST_F(BatchCliTest, MirroredFoldersThatDifferOnlyInCaseCollideWhereCaseIsIgnored) {
  std::filesystem::create_directories(Path("d1/Spk"));
  std::filesystem::create_directories(Path("d2/spk"));
  MakeWav("d1/Spk/x.wav", 2, 3000);
  MakeWav("d2/spk/x.wav", 2, 2000);
  std::ofstream(Path("probe"));
  const bool ignoresCase = Exists(Path("PROBE"));
  std::filesystem::remove(Path("probe"));
  const Result result = Run("process d1 d2 -r --out-dir new/mirror -q");
  if (ignoresCase) {
    EXPECT_EQ(2, result.exitCode);
    EXPECT_THAT(result.err, HasSubstr("differ only in case"));
    EXPECT_FALSE(Exists(Path("new")));
  } else {
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(Exists(Path("new/mirror/Spk/x.wav")));
    EXPECT_TRUE(Exists(Path("new/mirror/spk/x.wav")));
  }
}

// --no-clobber holds at the moment the output is put in place too: a target that appeared
// meanwhile is kept, and the temporary removed.
TEST_F(BatchCliTest, AKeptTargetIsNeverReplaced) {
  std::ofstream(Path("target.wav")) << "the user's file";
  {
    TemporaryOutput temporary(Path("target.wav"), ExistingTarget::Keep);
    std::ofstream(temporary.path()) << "new audio";
    EXPECT_THROW(temporary.Commit(), TargetExists);
  }
  EXPECT_EQ("the user's file", Slurp(Path("target.wav")));
  TemporaryOutput fresh(Path("fresh.wav"), ExistingTarget::Keep);
  std::ofstream(fresh.path()) << "new audio";
  fresh.Commit();
  EXPECT_EQ("new audio", Slurp(Path("fresh.wav")));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(2u, files);  // no temporary left
}

#if !defined(_WIN32)
// On a terminal a batch shows a status line of files, audio, speed and time left, also with
// --jobs, and a single file's bar its speed.
TEST_F(BatchCliTest, ABatchOnATerminalShowsItsProgress) {
  MakeWav("long.wav", 2, 48000 * 20);
  MakeWav("b.wav", 2, 48000 * 10);
  const std::string command = Quoted(XarphostProgram()) +
                              " process long.wav b.wav --out-dir out --jobs 2 --settings speech";
  const Result batch = RunCommand("script -qec " + Quoted(command) + " /dev/null");
  ASSERT_EQ(0, batch.exitCode) << batch.out;
  EXPECT_THAT(batch.out, HasSubstr(" of 2 files, "));
  EXPECT_THAT(batch.out, HasSubstr(" channel-s"));
  EXPECT_THAT(batch.out, HasSubstr("2 done, 0 failed, 0 skipped"));
}
#endif

#if defined(_WIN32)
// The Windows command interpreter passes wildcards on as typed: xarphost expands them.
TEST_F(BatchCliTest, WildcardsAreExpandedOnWindows) {
  std::filesystem::create_directories(Path("sub"));
  MakeWav("a.wav", 2, 2000);
  MakeWav("b.wav", 2, 2000);
  MakeWav("sub/c1.wav", 2, 2000);
  MakeWav("sub/c22.wav", 2, 2000);
  const Result all = Run("process *.wav --out-dir out -q");
  EXPECT_EQ(0, all.exitCode) << all.err;
  EXPECT_TRUE(Exists(Path("out/a.wav")));
  EXPECT_TRUE(Exists(Path("out/b.wav")));
  const Result one = Run("process sub\\c?.wav --out-dir out2 -q");
  EXPECT_EQ(0, one.exitCode) << one.err;
  EXPECT_TRUE(Exists(Path("out2/c1.wav")));
  EXPECT_FALSE(Exists(Path("out2/c22.wav")));
  const Result none = Run("process *.flac --out-dir out3");
  EXPECT_EQ(2, none.exitCode);
  EXPECT_THAT(none.err, HasSubstr("no file matches '*.flac'"));
}
#endif
