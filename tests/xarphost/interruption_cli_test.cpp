// xarphost process stopped by a signal at any point: while it waits on an idle pipe or FIFO, and
// while it writes its output. It must end as the signal ends a program (the shell's 130, 143 and
// 129), leave no temporary file, and keep a signal ignored that it was started with ignored. A
// later run removes the temporaries that ended runs of this machine left, and no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/xarphost/test_paths.h"
#include "tests/xarphost/test_recordings.h"
#include "xarphost/audio/audio_file.h"

namespace {

class InterruptionCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = ScratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Starts xarphost in the scratch directory with arguments, standard input from stdinFd (or
  // the null device), messages to stderr.txt, and ignored as the only signal it starts with
  // ignored (0 for none).
  pid_t Start(const std::vector<std::string>& arguments, int stdinFd = -1, int ignored = 0) {
    const std::string program = XarphostProgram();
    const std::string err = Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(directory_.c_str()) != 0) _exit(99);
      const int input = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
      dup2(input, 0);
      const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errors, 2);
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
      if (ignored != 0) std::signal(ignored, SIG_IGN);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(98);
    }
    return pid;
  }

  // How the program ended, as the shell reports it: the exit code, or 128 + the signal.
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }

  static bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
  }

  // The names in the scratch directory that hold "partial".
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".partial-") != std::string::npos) found.push_back(name);
    }
    return found;
  }

  void MakeWav(const std::string& name, int frames) const {
    WriteStereoTone(Path(name), 48000, frames, 0.3 * 32768, 0.02);
  }

  std::string directory_;
};

void Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST_F(InterruptionCliTest, SignalsEndTheRunAtAnyPointAndLeaveNoTemporaryFile) {
  // The first half of a recording, fed through a pipe that then stays open: the run has written
  // part of its output and waits for the rest, however fast the machine is.
  MakeWav("take.wav", 48000 * 4);
  std::ifstream take(Path("take.wav"), std::ios::binary);
  std::vector<char> firstHalf(48000 * 2 * 2 * 2);
  take.read(firstHalf.data(), static_cast<std::streamsize>(firstHalf.size()));
  ASSERT_TRUE(take);
  ASSERT_EQ(0, mkfifo(Path("idle.fifo").c_str(), 0600));
  std::signal(SIGPIPE, SIG_IGN);  // a run that failed early must not end the test
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // Standard input a pipe that stays open and empty.
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    const pid_t onPipe = Start({"process", "-", "out.wav"}, pipeEnds[0]);
    close(pipeEnds[0]);
    // A FIFO whose writer (this test) never writes.
    const int writer = open(Path("idle.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const pid_t onFifo = Start({"process", "idle.fifo", "fifo-out.wav"});
    // A recording stopped while its output is being written.
    int feedEnds[2];
    ASSERT_EQ(0, pipe(feedEnds));
    fcntl(feedEnds[1], F_SETFD, FD_CLOEXEC);
    const pid_t writing = Start({"process", "-", "take-out.wav"}, feedEnds[0]);
    close(feedEnds[0]);
    // Returns once the run has taken all but what the pipe holds.
    for (size_t done = 0; done < firstHalf.size();) {
      const ssize_t n = write(feedEnds[1], firstHalf.data() + done, firstHalf.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    for (int i = 0; i < 500 && Temporaries().size() < 1; ++i) Pause(10);
    Pause(100);
    ASSERT_TRUE(Running(onPipe) && Running(onFifo) && Running(writing));
    EXPECT_FALSE(Temporaries().empty());
    for (pid_t pid : {onPipe, onFifo, writing}) kill(pid, signal);
    for (pid_t pid : {onPipe, onFifo, writing}) EXPECT_EQ(128 + signal, Wait(pid));
    close(pipeEnds[1]);
    close(feedEnds[1]);
    close(writer);
    EXPECT_THAT(Temporaries(), ::testing::IsEmpty());
    for (const char* output : {"out.wav", "fifo-out.wav", "take-out.wav"})
      EXPECT_FALSE(std::filesystem::exists(Path(output)));
  }
}

// Started under nohup, a closed terminal does not stop the run.
TEST_F(InterruptionCliTest, ASignalIgnoredAtTheStartStaysIgnored) {
  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));
  fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
  const pid_t pid = Start({"process", "-", "out.wav"}, pipeEnds[0], SIGHUP);
  close(pipeEnds[0]);
  Pause(300);
  kill(pid, SIGHUP);
  Pause(300);
  EXPECT_TRUE(Running(pid));
  kill(pid, SIGTERM);
  EXPECT_EQ(128 + SIGTERM, Wait(pid));
  close(pipeEnds[1]);
}

TEST_F(InterruptionCliTest, ALaterRunRemovesTheTemporariesOfEndedRunsOfThisMachineOnly) {
  MakeWav("in.wav", 4800);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  Wait(ended);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string stale =
      ".out.wav.partial-" + std::string(host) + "-" + std::to_string(ended) + "-0";
  const std::string live =
      ".out.wav.partial-" + std::string(host) + "-" + std::to_string(getpid()) + "-0";
  const std::string elsewhere =
      ".out.wav.partial-some-other-machine-" + std::to_string(ended) + "-0";
  for (const std::string& name : {stale, live, elsewhere}) std::ofstream(Path(name)) << "part";
  EXPECT_EQ(0, Wait(Start({"process", "in.wav", "out.wav"})));
  EXPECT_FALSE(std::filesystem::exists(Path(stale)));
  EXPECT_TRUE(std::filesystem::exists(Path(live)));
  EXPECT_TRUE(std::filesystem::exists(Path(elsewhere)));
  EXPECT_TRUE(std::filesystem::exists(Path("out.wav")));
}

}  // namespace

#endif
