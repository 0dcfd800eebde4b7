// Where xarphost process puts its output, and what it leaves of what was there: standard output
// is written where it stands (after what it already holds, or at its end when appended to); a
// FIFO or a device is written into as a stream and stays what it is; a symbolic link writes its
// target and stays a link; a file replaced keeps its permissions; and names up to the file
// system's longest work, with a clear error beyond.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "tests/xarphost/test_recordings.h"
#include "xarphost/audio/audio_file.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Result {
  int exitCode = -1;
  std::string err;
};

// Every sample of a WAV file, or none when it does not read.
std::vector<double> Samples(const std::string& path) {
  try {
    std::unique_ptr<AudioReader> reader = OpenWavReader(path);
    std::vector<double> all, block(4096 * reader->info().channels);
    for (int64_t got; (got = reader->Read(block.data(), 4096)) > 0;)
      all.insert(all.end(), block.begin(), block.begin() + got * reader->info().channels);
    return all;
  } catch (const std::runtime_error&) {
    return {};
  }
}

class OutputTargetsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    MakeTake("take.wav", 3000);
    MakeTake("short.wav", 2000);
    // What a plain run writes, from the file and from a stream (whose length is not known
    // before it ends); and the shorter take, whose header differs, from a stream.
    EXPECT_EQ(0, Shell("XARPHOST process take.wav reference.wav && "
                       "XARPHOST process - streamed.wav < take.wav && "
                       "XARPHOST process - short-streamed.wav < short.wav")
                     .exitCode);
    reference_ = Slurp(Path("reference.wav"));
    streamed_ = Slurp(Path("streamed.wav"));
    short_ = Slurp(Path("short-streamed.wav"));
  }

  void MakeTake(const std::string& name, int frames) const {
    WriteStereoTone(Path(name), 16000, frames, 9000, 0.05);
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Runs a shell command line in the scratch directory, xarphost's path in place of XARPHOST;
  // its standard error goes to a file beside the directory.
  Result Shell(std::string line) const {
    for (size_t at; (at = line.find("XARPHOST")) != std::string::npos;)
      line.replace(at, 8, Quoted(XarphostProgram()));
    const std::string err = directory_ + ".stderr";
    Result result;
    result.exitCode =
        RunShellCommand("cd " + Quoted(directory_) + " && (" + line + ") 2>" + Quoted(err));
    result.err = Slurp(err);
    return result;
  }

  // The temporaries left anywhere under the scratch directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory_))
      if (entry.path().filename().string().find(".partial-") != std::string::npos)
        found.push_back(entry.path().string());
    return found;
  }

  std::string directory_;
  std::string reference_;
  std::string streamed_;
  std::string short_;  // a 2000-frame take streamed
};

TEST_F(OutputTargetsCliTest, StandardOutputIsWrittenWhereItStandsAndNeverBefore) {
  const std::string preamble = "preamble\n";
  struct Case {
    const char* command;
    std::string before;    // what the file holds before the first output
    std::string expected;  // the whole file afterwards; empty: see streamedForm
    bool streamedForm;     // appended from a stream: the sizes stay unknown, the samples read
  };
  const Case cases[] = {
      {"{ printf 'preamble\\n'; XARPHOST process take.wav -; } > f", "", preamble + reference_,
       false},
      {"{ printf 'preamble\\n'; XARPHOST process - - < take.wav; } > f", "", preamble + streamed_,
       false},
      {"{ XARPHOST process take.wav -; XARPHOST process - - < short.wav; } > f", "",
       reference_ + short_, false},
      {"{ XARPHOST process - - < take.wav; XARPHOST process - - < short.wav; } > f", "",
       streamed_ + short_, false},
      {"XARPHOST process take.wav - >> f", preamble, preamble + reference_, false},
      {"XARPHOST process - - < take.wav >> f", preamble, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::ofstream(Path("f"), std::ios::binary) << c.before;
    const Result result = Shell(c.command);
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::string written = Slurp(Path("f"));
    if (!c.streamedForm) {
      EXPECT_TRUE(written == c.expected) << written.size() << " bytes, not " << c.expected.size();
      continue;
    }
    ASSERT_EQ(preamble, written.substr(0, preamble.size()));
    std::ofstream(Path("tail.wav"), std::ios::binary) << written.substr(preamble.size());
    EXPECT_EQ(Samples(Path("streamed.wav")), Samples(Path("tail.wav")));
    EXPECT_EQ(streamed_.size(), written.size() - preamble.size());
  }
}

// A FIFO's reader gets the whole output, a device stays a device, a link stays a link and its
// target (here or in another folder, existing or not yet) gets the output, written beside it.
TEST_F(OutputTargetsCliTest, FifosAndDevicesAreStreamedIntoAndLinksWrittenThrough) {
  fs::create_directory(Path("real"));
  struct Case {
    const char* setup;
    const char* command;
    const char* result;  // the file that must hold the output
    fs::file_type kind;  // what the output's name must still be
    const char* name;
  };
  const Case cases[] = {
      {"mkfifo out.wav && (timeout 20 cat out.wav > got.wav &)",
       "XARPHOST process take.wav out.wav; sleep 0.2", "got.wav", fs::file_type::fifo, "out.wav"},
      {"ln -s /dev/null null.wav", "XARPHOST process take.wav null.wav", "", fs::file_type::symlink,
       "null.wav"},
      {"echo old > real/target.wav && ln -s real/target.wav link.wav",
       "XARPHOST process take.wav link.wav", "real/target.wav", fs::file_type::symlink, "link.wav"},
      {"ln -s ../real/chained.wav real/hop.wav && ln -s real/hop.wav chain.wav",
       "XARPHOST process take.wav chain.wav", "real/chained.wav", fs::file_type::symlink,
       "chain.wav"},
      {"ln -s real/new.wav dangling.wav", "XARPHOST process take.wav dangling.wav", "real/new.wav",
       fs::file_type::symlink, "dangling.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(0, Shell(c.setup).exitCode);
    const Result result = Shell(c.command);
    ASSERT_EQ(0, result.exitCode) << result.err;
    if (*c.result != '\0') {
      // The FIFO's reader may still be copying the last bytes.
      for (int wait = 0; wait < 100 && Slurp(Path(c.result)).size() < reference_.size(); ++wait)
        usleep(50000);
      EXPECT_TRUE(Slurp(Path(c.result)) == reference_);
    }
    EXPECT_EQ(c.kind, fs::symlink_status(Path(c.name)).type());
    EXPECT_THAT(Temporaries(), IsEmpty());
  }
  EXPECT_EQ(fs::file_type::character, fs::status("/dev/null").type());

  // FLAC cannot be streamed: refused, and the FIFO stays.
  ASSERT_EQ(0, Shell("mkfifo out.flac").exitCode);
  EXPECT_EQ(2, Shell("XARPHOST process take.wav out.flac").exitCode);
  EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(Path("out.flac")).type());

  // A device node of the test's own, where the test may make one.
  if (geteuid() == 0 && Shell("mknod device.wav c 1 3").exitCode == 0) {
    EXPECT_EQ(0, Shell("XARPHOST process take.wav device.wav").exitCode);
    EXPECT_EQ(fs::file_type::character, fs::symlink_status(Path("device.wav")).type());
  }

  // The state file and the JSON summary likewise, through FIFOs and through a link.
  ASSERT_EQ(0, Shell("mkfifo s.fifo && (timeout 20 cat s.fifo > got.state &)").exitCode);
  ASSERT_EQ(0, Shell("mkfifo j.fifo && (timeout 20 cat j.fifo > got.json &)").exitCode);
  ASSERT_EQ(0, Shell("ln -s real/s.state s-link.state").exitCode);
  const Result saved = Shell(
      "XARPHOST process take.wav a.wav --save-state s.fifo --json j.fifo && "
      "XARPHOST process take.wav b.wav --save-state s-link.state && sleep 0.2");
  ASSERT_EQ(0, saved.exitCode) << saved.err;
  EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(Path("s.fifo")).type());
  EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(Path("j.fifo")).type());
  EXPECT_THAT(Slurp(Path("got.json")), HasSubstr("\"files\""));
  EXPECT_EQ(fs::file_type::symlink, fs::symlink_status(Path("s-link.state")).type());
  EXPECT_EQ(528u, Slurp(Path("got.state")).size());
  EXPECT_TRUE(Slurp(Path("got.state")) == Slurp(Path("real/s.state")));
  EXPECT_EQ(0, Shell("XARPHOST state got.state > /dev/null").exitCode);
}

TEST_F(OutputTargetsCliTest, AReplacedFileKeepsItsPermissions) {
  fs::create_directory(Path("real"));
  ASSERT_EQ(0, Shell("ln -s real/target.wav link.wav && touch real/target.wav").exitCode);
  struct Case {
    const char* name;  // the file replaced
    const char* command;
    mode_t mode;
  };
  const Case cases[] = {
      {"out.wav", "XARPHOST process take.wav out.wav", 0600},
      {"out.wav", "XARPHOST process take.wav out.wav", 0640},
      {"out.wav", "XARPHOST process take.wav out.wav", 0444},
      {"out.wav", "XARPHOST process take.wav out.wav", 0755},
      {"real/target.wav", "XARPHOST process take.wav link.wav", 0620},
      {"s.state", "XARPHOST process take.wav out.wav --save-state s.state", 0600},
  };
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << c.command << ", mode " << std::oct << c.mode;
    SCOPED_TRACE(trace.str());
    std::ofstream(Path(c.name)) << "old";
    ASSERT_EQ(0, chmod(Path(c.name).c_str(), c.mode));
    const Result result = Shell(c.command);
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE("old", Slurp(Path(c.name)));
    struct stat status;
    ASSERT_EQ(0, stat(Path(c.name).c_str(), &status));
    EXPECT_EQ(c.mode, status.st_mode & 07777);
  }
  // A new file takes the permissions the process's file mode mask leaves.
  const Result fresh = Shell("umask 027 && XARPHOST process take.wav fresh.wav");
  ASSERT_EQ(0, fresh.exitCode) << fresh.err;
  struct stat status;
  ASSERT_EQ(0, stat(Path("fresh.wav").c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 07777);
}

// The temporary beside an output has a name of bounded length, so that every output name the
// file system takes can be written; a longer one is refused, naming it, before any audio.
TEST_F(OutputTargetsCliTest, OutputNamesUpToTheFileSystemsLongestWork) {
  const long longest = pathconf(directory_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(longest, 255);
  for (const size_t length : std::vector<size_t>{200, 236, 250, static_cast<size_t>(longest)}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'o') + ".wav";
    const std::string state = std::string(length - 6, 's') + ".state";
    // Multi-byte characters where the temporary's name is cut.
    std::string accented = "a";
    for (int i = 0; i < 65; ++i) accented += "\u00e9";
    accented += std::string(length - accented.size() - 4, 'a') + ".wav";
    ASSERT_EQ(length, accented.size());
    const Result result = Shell("XARPHOST process take.wav " + name + " --save-state " + state +
                                " && XARPHOST process take.wav " + accented);
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_TRUE(Slurp(Path(name)) == reference_);
    EXPECT_TRUE(Slurp(Path(accented)) == reference_);
    EXPECT_TRUE(fs::exists(Path(state)));
    fs::remove(Path(name));
    fs::remove(Path(accented));
    fs::remove(Path(state));
  }
  const std::string tooLong = std::string(longest - 3, 'x') + ".wav";
  const Result refused = Shell("XARPHOST process take.wav " + tooLong);
  EXPECT_EQ(2, refused.exitCode);
  EXPECT_THAT(refused.err, HasSubstr("'" + tooLong + "'"));
  EXPECT_THAT(refused.err, HasSubstr("longer than the " + std::to_string(longest) + " bytes"));
  EXPECT_THAT(refused.err, Not(HasSubstr("partial")));
  EXPECT_THAT(Temporaries(), IsEmpty());
}

}  // namespace

#endif
