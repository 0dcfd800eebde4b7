// xarphost process never writes over a file that the run reads or writes otherwise: every output
// and state file is checked against every input and against each other before any audio is
// processed, whatever the names, links, standard streams or letter case; and a program started
// with a standard descriptor closed writes its messages nowhere near its output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "tests/xarphost/test_recordings.h"
#include "xarphost/audio/audio_file.h"
#include "xarphost/file_safety/native_file.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string Slurp(const std::string& path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return "";
  std::string bytes;
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

struct Result {
  int exitCode = -1;
  std::string err;
};

class FileSafetyCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Runs xarphost in the scratch directory with arguments and shell redirections as given; its
  // standard error goes to a file outside the directory (so that it counts no file there).
  Result Run(const std::string& arguments, const std::string& redirections = "") const {
    const std::string err = directory_ + ".stderr";
#if defined(_WIN32)
    const std::string command = "cd /d " + Quoted(directory_) + " && " + Quoted(XarphostProgram()) +
                                " " + arguments + " 2>" + Quoted(err) + " " + redirections;
#else
    const std::string command = "cd " + Quoted(directory_) + " && " + Quoted(XarphostProgram()) +
                                " " + arguments + " 2>" + Quoted(err) + " " + redirections;
#endif
    Result result;
    result.exitCode = RunShellCommand(command);
    result.err = Slurp(err);
    return result;
  }

  void MakeWav(const std::string& name, int frames, double frequency) const {
    WriteStereoTone(Path(name), 16000, frames, 9000, frequency);
  }

  // Every file under the scratch directory, by its path there.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FilePath(directory_)))
      if (!entry.is_directory())
        files.push_back(
            std::filesystem::relative(entry.path(), FilePath(directory_)).generic_u8string());
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string directory_;
};

TEST_F(FileSafetyCliTest, NoOutputOrStateFileMayBeAnInputOrAnotherOutput) {
  MakeWav("take.wav", 3000, 0.05);
  std::filesystem::create_directory(Path("sub"));
  MakeWav("sub/take.wav", 2000, 0.07);
  std::filesystem::create_hard_link(Path("take.wav"), Path("hard-link.wav"));
  const std::string take = Slurp(Path("take.wav"));
  const std::string other = Slurp(Path("sub/take.wav"));
  const std::vector<std::string> before = Files();
  struct Case {
    const char* arguments;
    const char* redirections;
    const char* message;
  };
  const Case cases[] = {
      {"process take.wav c.wav --save-state take.wav", "",
       "the state file 'take.wav' of --save-state is the input file 'take.wav'"},
      {"process take.wav c.wav --save-state ./sub/../take.wav", "", "is the input file"},
      {"process take.wav hard-link.wav", "", "the output 'hard-link.wav' is the input file"},
      {"process - take.wav", "<take.wav", "the output 'take.wav' is standard input"},
      {"process take.wav -", ">>take.wav", "standard output is the input file 'take.wav'"},
      {"process take.wav --out-dir .", "", "is the input file 'take.wav'"},
      {"process take.wav sub/take.wav --out-dir sub", "",
       "(of 'take.wav') is the input file 'sub/take.wav'"},
      {"process take.wav c.wav --save-state c.wav", "",
       "the output 'c.wav' and the state file 'c.wav' of --save-state are one file"},
      {"process take.wav --out-dir out --save-state out/take.wav", "", "are one file"},
      {"process take.wav take.wav --out-dir sub", "", "are one file"},
      {"process take.wav c.wav --save-state \"\"", "", "--save-state needs a file name"},
      {"process take.wav c.wav --load-state \"\"", "", "--load-state needs a file name"},
  };
  std::filesystem::create_directory(Path("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Run(c.arguments, c.redirections);
    EXPECT_EQ(2, result.exitCode);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_TRUE(take == Slurp(Path("take.wav")));
    EXPECT_TRUE(other == Slurp(Path("sub/take.wav")));
    EXPECT_EQ(before, Files());
  }

  // Updating a project's state in place is no conflict: it is read whole before the run.
  ASSERT_EQ(0, Run("process take.wav c.wav --save-state p.state").exitCode);
  const Result update = Run("process take.wav c.wav --load-state p.state --save-state p.state");
  EXPECT_EQ(0, update.exitCode) << update.err;
}

// Two inputs of one name in different folders write one output name: refused where the output
// folder ignores case (Windows), two outputs, each with its own audio, where it does not.
TEST_F(FileSafetyCliTest, OutputNamesThatDifferOnlyInCaseCollideWhereTheFolderIgnoresCase) {
  std::filesystem::create_directories(Path("d1"));
  std::filesystem::create_directories(Path("d2"));
  std::filesystem::create_directories(Path("od"));
  MakeWav("d1/a.wav", 3000, 0.05);
  MakeWav("d2/A.WAV", 2000, 0.07);
  std::ofstream(Path("od/probe"));
  const bool ignoresCase = std::filesystem::exists(Path("od/PROBE"));
  std::filesystem::remove(Path("od/probe"));
#if defined(_WIN32)
  EXPECT_TRUE(ignoresCase);
#endif
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const Result result = Run(std::string("process d1/a.wav d2/A.WAV --out-dir od --jobs ") + jobs);
    if (ignoresCase) {
      EXPECT_EQ(2, result.exitCode);
      EXPECT_THAT(result.err, HasSubstr("differ only in case"));
      EXPECT_TRUE(std::filesystem::is_empty(Path("od")));
    } else {
      ASSERT_EQ(0, result.exitCode) << result.err;
      EXPECT_NE(Slurp(Path("od/a.wav")).size(), Slurp(Path("od/A.WAV")).size());
    }
  }
}

// Names beyond ASCII (on Windows beyond the narrow code page too) for inputs, outputs, state
// files and folders; a failed run leaves no temporary file under such a name either.
TEST_F(FileSafetyCliTest, NonAsciiNamesWorkEverywhere) {
  const std::string input = "Aufnahme-\u65e5\u672c-\u00e9.wav";
  const std::string output = "sortie-\u00fc\u2013\u03a9.wav";
  const std::string state = "\u00e9tat-\u4e2d.state";
  const std::string folder = "dossier-\u00f1-\u0416";
  MakeWav(input, 3000, 0.05);
  std::filesystem::create_directory(FilePath(Path(folder)));
  const Result single = Run("process " + Quoted(input) + " " + Quoted(output) + " --save-state " +
                            Quoted(state) + " --json");
  ASSERT_EQ(0, single.exitCode) << single.err;
  std::unique_ptr<AudioReader> reader = OpenWavReader(Path(output));
  EXPECT_EQ(3000, reader->info().frames);
  const Result loaded = Run("process " + Quoted(input) + " " + Quoted(folder + "/" + output) +
                            " --load-state " + Quoted(state));
  EXPECT_EQ(0, loaded.exitCode) << loaded.err;
  const Result batch =
      Run("process " + Quoted(input) + " " + Quoted(output) + " --out-dir " + Quoted(folder));
  EXPECT_EQ(0, batch.exitCode) << batch.err;
  EXPECT_TRUE(std::filesystem::exists(FilePath(Path(folder + "/" + input))));

  const std::string cut = "coup\u00e9-\u65e5.wav";
  const std::string whole = Slurp(Path(input));
  std::FILE* file = OpenFile(Path(cut), "wb");
  std::fwrite(whole.data(), 1, whole.size() - 100, file);
  std::fclose(file);
  const Result truncated = Run("process " + Quoted(cut) + " " + Quoted("r\u00e9sultat.wav"));
  EXPECT_EQ(2, truncated.exitCode);
  EXPECT_THAT(truncated.err, HasSubstr("truncated"));
  for (const std::string& name : Files()) EXPECT_THAT(name, Not(HasSubstr("partial")));
  EXPECT_FALSE(std::filesystem::exists(FilePath(Path("r\u00e9sultat.wav"))));
}

#if !defined(_WIN32)
// A name that is not UTF-8 (Latin-1, as old systems wrote them) is read and written as it is,
// and --json gives it as valid UTF-8, each such byte as \udcXX.
TEST_F(FileSafetyCliTest, NamesThatAreNotUtf8AreEscapedInTheJsonSummary) {
  MakeWav("caf\xe9.wav", 3000, 0.05);
  const Result result = Run("process caf\xe9.wav d\xe9j\xe0.wav --json", ">summary.json");
  ASSERT_EQ(0, result.exitCode) << result.err;
  EXPECT_TRUE(std::filesystem::exists(Path("d\xe9j\xe0.wav")));
  const std::string json = Slurp(Path("summary.json"));
  EXPECT_THAT(json, HasSubstr("\"input\": \"caf\\udce9.wav\""));
  EXPECT_THAT(json, HasSubstr("\"output\": \"d\\udce9j\\udce0.wav\""));
  for (const char c : json) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// With standard error closed, the output would take descriptor 2 and receive the messages; with
// standard input or output closed, "-" is refused, not read or written as the null device.
TEST_F(FileSafetyCliTest, ClosedStandardDescriptorsNeitherReceiveFilesNorPassForStreams) {
  MakeWav("take.wav", 3000, 0.05);
  // The note on the saved state comes while the output is open.
  const Result quiet = Run("process - c.wav --save-state s.state", "<take.wav 2>&-");
  ASSERT_EQ(0, quiet.exitCode);
  EXPECT_TRUE(Slurp(Path("take.wav")).size() == Slurp(Path("c.wav")).size());
  std::unique_ptr<AudioReader> reader = OpenWavReader(Path("c.wav"));
  EXPECT_EQ(3000, reader->info().frames);

  const Result noInput = Run("process - d.wav", "<&-");
  EXPECT_EQ(2, noInput.exitCode);
  EXPECT_THAT(noInput.err, HasSubstr("standard input, which is closed"));
  const Result noOutput = Run("process take.wav -", ">&-");
  EXPECT_EQ(2, noOutput.exitCode);
  EXPECT_THAT(noOutput.err, HasSubstr("standard output, which is closed"));
  EXPECT_FALSE(std::filesystem::exists(Path("d.wav")));
}
#endif

}  // namespace
