// The recording host: its answers to each code, the copies it keeps, and the routing of each
// effect's callbacks to its own HostedEffect.
#include "xarphost/hosting/hosted_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "xarphost/hosting/plugin_library.h"

namespace {

// The library is loaded on the first call and then shared by the tests here. Initialising a
// function-local static is thread-safe, which the threaded test at the end relies on: its eight
// threads may call this at the same moment.
const PluginLibrary& Library() {
  static const PluginLibrary library(DefaultPluginPath());
  return library;
}

// The callback's last argument is an integer that carries a pointer for the codes that pass data,
// so a test hands its buffers over in that form. The buffer must live until Answer returns.
intptr_t Address(const void* p) {
  return reinterpret_cast<intptr_t>(p);
}

}  // namespace

TEST(HostedEffect, AnswersTheValueCodesFromItsConfiguration) {
  HostConfig config;
  config.frameSize = 512;
  config.sampleRate = 16000;
  config.sampleType = kSampleType32Bit;
  config.signal129Answer = 7;
  config.signal130Answer = -3;
  config.controlChangedAnswer = 11;
  HostedEffect host(Library(), config);
  // The constructor has already logged calls of its own. Clearing them makes the indexes below
  // count from the first Answer: the four value and type queries take 0 to 3, signal 129 takes 4,
  // and the unknown code 999 takes 7.
  host.ClearCalls();
  EXPECT_EQ(512, host.Answer(HOST_GET_VALUE, HOST_VALUE_FRAME_SIZE, 1));
  EXPECT_EQ(16000, host.Answer(HOST_GET_VALUE, HOST_VALUE_SAMPLE_RATE, 1));
  // A value selector the host does not know gets 0, just as the unknown code 999 does further
  // down.
  EXPECT_EQ(0, host.Answer(HOST_GET_VALUE, 5, 1));
  EXPECT_EQ(kSampleType32Bit, host.Answer(HOST_GET_SAMPLE_TYPE, 1, 0));
  EXPECT_EQ(7, host.SignalHost129());
  EXPECT_EQ(-3, host.SignalHost130());
  EXPECT_EQ(11, host.Answer(HOST_CONTROL_CHANGED, 4, 0));
  EXPECT_EQ(0, host.Answer(999, 1, 2));
  ASSERT_EQ(8u, host.calls().size());
  EXPECT_EQ(HOST_SIGNAL_129, host.calls()[4].code);
  EXPECT_EQ(999, host.calls()[7].code);
}

TEST(HostedEffect, ConstructionCallsAreRecordedWithTheirArguments) {
  HostedEffect host(Library(), HostConfig{});
  // An ASSERT, because the lines below index into the log and must not run when it is too short.
  ASSERT_GE(host.calls().size(), 3u);
  EXPECT_EQ(HOST_GET_VALUE, host.calls()[0].code);
  EXPECT_EQ(HOST_VALUE_FRAME_SIZE, host.calls()[0].a);
  EXPECT_EQ(1, host.calls()[0].b);
  EXPECT_EQ(HOST_GET_VALUE, host.calls()[1].code);
  EXPECT_EQ(HOST_VALUE_SAMPLE_RATE, host.calls()[1].a);
}

// A host that does not record the calls answers, registers and keeps blocks as one that does.
TEST(HostedEffect, WithoutTheLogEverythingButTheLogIsKept) {
  HostConfig config;
  config.recordCalls = false;
  config.sampleRate = 16000;
  HostedEffect host(Library(), config);
  host.DefineControls();
  // The comparison host keeps the default configuration, so it shows what the log would hold, and
  // its control count is the one that the silent host must match.
  HostedEffect recording(Library(), HostConfig{});
  recording.DefineControls();
  EXPECT_TRUE(host.calls().empty());
  EXPECT_FALSE(recording.calls().empty());
  EXPECT_EQ(recording.controls().size(), host.controls().size());
  EXPECT_EQ(16000, host.Answer(HOST_GET_VALUE, HOST_VALUE_SAMPLE_RATE, 1));
  const uint8_t block[2] = {9, 8};
  // Saved blocks are kept apart from the log, so the bytes must arrive even though no call is
  // recorded.
  host.Answer(HOST_SAVE_BLOCK, 2, Address(block));
  ASSERT_EQ(1u, host.savedBlocks.size());
  EXPECT_EQ((std::vector<uint8_t>{9, 8}), host.savedBlocks[0]);
  EXPECT_TRUE(host.calls().empty());
}

TEST(HostedEffect, SaveBlocksAreKeptInOrderAndLoadBlocksHandedOutFrontFirst) {
  HostedEffect host(Library(), HostConfig{});
  const uint8_t first[3] = {1, 2, 3};
  const uint8_t second[2] = {9, 8};
  host.Answer(HOST_SAVE_BLOCK, 3, Address(first));
  host.Answer(HOST_SAVE_BLOCK, 2, Address(second));
  ASSERT_EQ(2u, host.savedBlocks.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), host.savedBlocks[0]);
  EXPECT_EQ((std::vector<uint8_t>{9, 8}), host.savedBlocks[1]);
  EXPECT_EQ((std::vector<uint8_t>{9, 8}), host.calls().back().payload);

  // A longer block is cut to the size asked for; an empty block (a state file may hold one)
  // and none left leave the destination alone.
  host.loadBlocks = {{5, 6, 7, 8}, {}, {4}};
  // The 0xAA filler shows which bytes a load writes and which it leaves alone.
  uint8_t destination[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // Two bytes are asked of the four-byte block, so 5 and 6 are copied. The rest, 7 and 8, is
  // dropped with the block and not kept for the next load.
  host.Answer(HOST_LOAD_BLOCK, 2, Address(destination));
  EXPECT_EQ(5, destination[0]);
  EXPECT_EQ(6, destination[1]);
  EXPECT_EQ(0xAA, destination[2]);
  // The empty block is used up by this call although it writes nothing; otherwise the next load
  // could not reach the block that holds 4.
  host.Answer(HOST_LOAD_BLOCK, 4, Address(destination));
  EXPECT_EQ(5, destination[0]);
  EXPECT_EQ(0xAA, destination[2]);
  EXPECT_TRUE(host.calls().back().payload.empty());
  // The block is shorter than the request, so only its single byte is copied: destination[0]
  // becomes 4 and destination[1] keeps the 6 of the first load.
  host.Answer(HOST_LOAD_BLOCK, 4, Address(destination));
  EXPECT_EQ(4, destination[0]);
  EXPECT_EQ(6, destination[1]);
  const uint8_t before[4] = {destination[0], destination[1], destination[2], destination[3]};
  host.Answer(HOST_LOAD_BLOCK, 4, Address(destination));
  EXPECT_EQ(0, std::memcmp(before, destination, sizeof before));
  EXPECT_TRUE(host.calls().back().payload.empty());
}

TEST(HostedEffect, IoInfoBuffersAreCopied) {
  HostedEffect host(Library(), HostConfig{});
  uint8_t buffer[kIoInfoSize] = {};
  buffer[59] = 42;
  host.Answer(HOST_SET_INPUTS, 3, Address(buffer));
  ASSERT_EQ(static_cast<size_t>(kIoInfoSize), host.calls().back().payload.size());
  EXPECT_EQ(42, host.calls().back().payload[59]);
  EXPECT_EQ(3, host.calls().back().a);
}

// The effect's records are scratch storage that it reuses: the host keeps its own copies of the
// record, the info record and every list entry, and applies later updates to them.
TEST(HostedEffect, KeepsCopiesOfRegisteredControlsAndAppliesUpdates) {
  HostedEffect host(Library(), HostConfig{});
  int32_t values[2] = {10, 20};
  ListEntry entries[2] = {};
  std::strcpy(entries[0].text, "first");
  entries[0].value = &values[0];
  std::strcpy(entries[1].text, "second");
  entries[1].value = &values[1];
  // The info record points at the entries, and each entry points at its value, so a full copy has
  // to follow two levels of pointers.
  ListInfo list{INFO_LIST, sizeof(ListInfo), 2, entries};
  ControlRecord record{};
  std::strcpy(record.label, "Chooser");
  record.enabled = 1;
  record.valueType = VT_INT;
  record.valueSize = 4;
  record.controlId = 77;
  record.info = &list;
  host.Answer(HOST_ADD_CONTROL, 1, Address(&record));
  // Everything the host was given is now overwritten. Had it kept a pointer, the label and texts
  // would read empty and the first entry's value would be -1 instead of 10.
  std::memset(&record, 0, sizeof record);
  std::memset(entries, 0, sizeof entries);
  values[0] = -1;

  // The pointer is fetched once and read again after the updates, so they must change the
  // registered control in place and not replace it with another object.
  const RegisteredControl* control = host.FindControl(77);
  ASSERT_NE(nullptr, control);
  EXPECT_EQ("Chooser", control->Label());
  EXPECT_EQ(INFO_LIST, control->infoKind);
  // The info pointer led into the effect's scratch storage, so the stored record holds null there;
  // the contents are found in infoKind and entries.
  EXPECT_EQ(nullptr, control->record.info);
  ASSERT_EQ(2u, control->entries.size());
  EXPECT_EQ("first", control->entries[0].text);
  EXPECT_EQ(10, control->entries[0].value);
  EXPECT_EQ("second", control->entries[1].text);
  EXPECT_EQ(20, control->entries[1].value);

  // One update record is reused for three updates, each naming the field to apply. UPDATE_TYPE
  // takes the value type and the value size together.
  ControlRecord update{};
  update.controlId = 77;
  std::strcpy(update.label, "Renamed");
  host.Answer(HOST_UPDATE_CONTROL, UPDATE_LABEL, Address(&update));
  update.enabled = 0;
  host.Answer(HOST_UPDATE_CONTROL, UPDATE_ENABLED, Address(&update));
  update.valueType = VT_TEXT;
  update.valueSize = kTextValueSize;
  host.Answer(HOST_UPDATE_CONTROL, UPDATE_TYPE, Address(&update));
  EXPECT_EQ("Renamed", control->Label());
  EXPECT_EQ(0, control->record.enabled);
  EXPECT_EQ(VT_TEXT, control->record.valueType);
  EXPECT_EQ(kTextValueSize, control->record.valueSize);
  // The log keeps the raw bytes of the record as payload, and beside them a typed copy that can be
  // read by field.
  EXPECT_EQ(static_cast<size_t>(sizeof(ControlRecord)), host.calls().back().payload.size());
  EXPECT_EQ(77, host.calls().back().record.controlId);
}

TEST(HostedEffect, DefineControlsRegistersThePanelWithItsInfoRecords) {
  HostedEffect host(Library(), HostConfig{});
  host.DefineControls();
  ASSERT_EQ(24u, host.controls().size());
  const RegisteredControl* channels = host.FindControl(13);
  ASSERT_NE(nullptr, channels);
  EXPECT_EQ(INFO_RANGE, channels->infoKind);
  EXPECT_EQ(64.0, channels->range.maximum);
  EXPECT_EQ(2.0, channels->range.minimum);
  const RegisteredControl* model = host.FindControl(5);
  ASSERT_NE(nullptr, model);
  ASSERT_EQ(5u, model->entries.size());
  EXPECT_EQ("MAP Model (Rayleigh)", model->entries[4].text);
  EXPECT_EQ(4, model->entries[4].value);
  const RegisteredControl* bypass = host.FindControl(8);
  ASSERT_NE(nullptr, bypass);
  EXPECT_STREQ("ON", bypass->toggle.onText);
  // An id that was not registered yields null, so callers must check the result before they use
  // it.
  EXPECT_EQ(nullptr, host.FindControl(6));
}

// Each effect's callbacks reach its own host, also while others run on other threads.
TEST(HostedEffect, SeveralEffectsOnSeveralThreadsGetTheirOwnCallbacks) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vectors are not resized meanwhile, so no lock
  // is needed. The main thread reads them after the joins.
  std::vector<int32_t> announced(kThreads, 0);
  std::vector<size_t> registered(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, since the loop changes t while the threads run.
    threads.emplace_back([t, &announced, &registered]() {
      HostedEffect host(Library(), HostConfig{});
      host.DefineControls();
      // Drops the calls made during construction and DefineControls, so that the scan below sees
      // only those that setting the control causes.
      host.ClearCalls();
      for (int repeat = 0; repeat < 20; ++repeat) {
        // Odd repeats first set one more than the thread's own number, which forces a real change,
        // and the next line sets it back. Thread 3 goes 5, 5, 6, 5 and so on, ending at 5. Its 6
        // is also the resting value of thread 4, and the highest value used, 10, lies inside the
        // control's range of 2 to 64.
        host.SetInt(13, 2 + t + repeat % 2);
        host.SetInt(13, 2 + t);
      }
      registered[t] = host.controls().size();
      // A later call overwrites an earlier one, so the last announced output count remains, which
      // must be 2 + t.
      for (const HostCall& call : host.calls())
        if (call.code == HOST_SET_OUTPUTS) announced[t] = call.a;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(2 + t, announced[t]);
    EXPECT_EQ(24u, registered[t]);
  }
}
