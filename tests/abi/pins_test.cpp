// Pin names and formats, and the host's sample-rate and frame-size reports.
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

// Checks how the effect describes its pins and how it reacts when the host reports a new rate or
// frame size. Pin lengths serve as the window on internal state: audio pins show the host frame,
// and the diagnostic pins show sizes derived from the internal frame N. The change reports are
// checked through the call log, which must be cleared first to separate their calls from those of
// construction. In the last test the reports build on each other, so their order matters.
HostConfig Config(int32_t rate, int32_t frame) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  return config;
}

// The buffer starts as "untouched", so a call that writes no name is recognised by that text
// coming back.
std::string PinName(HostedEffect& host, int32_t index, int32_t direction, uint8_t* result) {
  char name[64];
  std::memset(name, 0, sizeof name);
  std::strcpy(name, "untouched");
  *result = host.GetPinName(index, direction, name);
  return name;
}

TEST(Pins, NamesAndFormatsFollowTheChannelCount) {
  HostedEffect host(TestLibrary(), Config(48000, 1024));
  // The result belongs to GetPinFormat alone; GetPinName returns 1 in every row, even for a pin or
  // direction that does not exist. A code and length of -7 stand for the values filled in before
  // the call, so they mean that nothing was written.
  struct Case {
    int32_t index, direction;
    const char* name;
    int32_t result, code, length;
  };
  const Case cases[] = {
      {0, 0, "In[0]", 0, PIN_FORMAT_AUDIO, 1024},
      {7, 0, "In[7]", 0, PIN_FORMAT_AUDIO, 1024},  // any input index
      {0, 1, "Out[0]", 1, PIN_FORMAT_AUDIO, 1024},
      {1, 1, "Out[1]", 1, PIN_FORMAT_AUDIO, 1024},
      {2, 1, "G Funct (ch0)", 1, PIN_FORMAT_DIAGNOSTIC, 1025},
      {3, 1, "G IR (ch0)", 1, PIN_FORMAT_DIAGNOSTIC, 2048},
      {4, 1, "untouched", 1, -7, -7},  // beyond the pins: nothing written
      {0, 2, "untouched", -1, -7, -7},  // no such direction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << "/" << c.direction);
    uint8_t named = 0;
    EXPECT_EQ(c.name, PinName(host, c.index, c.direction, &named));
    EXPECT_EQ(1, named);
    PinFormat format;
    format.reserved0 = 99;
    format.formatCode = format.length = format.lengthAgain = -7;
    format.flag = 5;
    EXPECT_EQ(c.result, host.GetPinFormat(c.index, c.direction, &format));
    EXPECT_EQ(99, format.reserved0);
    EXPECT_EQ(c.code, format.formatCode);
    EXPECT_EQ(c.length, format.length);
    EXPECT_EQ(c.length, format.lengthAgain);
    // A written format clears the flag to 0, while an unwritten one keeps the 5 set above.
    EXPECT_EQ(c.code == -7 ? 5 : 0, format.flag);
  }
  EXPECT_TRUE(host.calls().size() == 5u);  // pins never call the host
}

TEST(Pins, EffectNameIsTwelveBytes) {
  HostedEffect host(TestLibrary(), Config(48000, 1024));
  char name[16];
  std::memset(name, 'x', sizeof name);
  host.GetEffectName(name);
  // Thirteen bytes are compared: the 12 of the padded name and the 'x' after them, which must
  // survive.
  EXPECT_EQ(0, std::memcmp(name, "VoxClean\0\0\0\0x", 13));
}

TEST(Reports, SampleRateChangeRelabelsTheHistoryControl) {
  HostedEffect host(TestLibrary(), Config(48000, 1024));
  host.ClearCalls();
  host.SampleRateChanged(44100, 1);
  ASSERT_EQ(1u, host.calls().size());
  const HostCall& call = host.calls()[0];
  EXPECT_EQ(HOST_UPDATE_CONTROL, call.code);
  EXPECT_EQ(UPDATE_LABEL, call.a);
  EXPECT_EQ(4, call.record.controlId);
  // The upper bound agrees with ceil(1.5 * 44100 / 1024 + 0.5): 64.6 + 0.5 = 65.1, rounded up to
  // 66.
  EXPECT_STREQ("PSD Est History Len (22 - 66)", call.record.label);
  host.SampleRateChanged(44100, 1);  // the same rate again
  host.SampleRateChanged(32000, 0);  // any flag but 1
  // The log was not cleared since the first report, so a count still at 1 shows that both later
  // reports were ignored.
  EXPECT_EQ(1u, host.calls().size());
}

TEST(Reports, FrameSizeChangesFollowTheHostFrame) {
  HostedEffect host(TestLibrary(), Config(48000, 1024));
  PinFormat format{};
  const auto internalFrame = [&] {
    host.GetPinFormat(3, 1, &format);  // "G IR (ch0)" has length 2N
    return format.length / 2;
  };

  host.ClearCalls();
  host.FrameSizeChanged(512, 1);  // smaller than N: N follows
  EXPECT_EQ(512, internalFrame());
  // Other calls may come between the two updates and the closing notification, so only both ends
  // of the log are checked.
  ASSERT_GE(host.calls().size(), 2u);
  EXPECT_EQ(UPDATE_TYPE, host.calls()[0].a);
  EXPECT_EQ(UPDATE_ENABLED, host.calls()[1].a);
  EXPECT_EQ(HOST_CONTROL_CHANGED, host.calls().back().code);
  EXPECT_EQ(0, host.calls().back().a);

  host.FrameSizeChanged(2048, 1);  // larger: four internal frames per host frame
  // N does not grow back with the host frame; it stays at 512, and 2048 / 512 gives the four
  // internal frames.
  EXPECT_EQ(512, internalFrame());
  host.GetPinFormat(0, 0, &format);
  EXPECT_EQ(2048, format.length);

  host.ClearCalls();
  host.FrameSizeChanged(1000, 1);  // not a power of two: control 0 becomes a text
  EXPECT_EQ(512, internalFrame());
  // Exactly two calls: as N keeps its value, no HOST_CONTROL_CHANGED follows this time.
  ASSERT_EQ(2u, host.calls().size());
  EXPECT_EQ(VT_TEXT, host.calls()[0].record.valueType);
  EXPECT_EQ(0, host.calls()[1].record.enabled);

  host.ClearCalls();
  host.FrameSizeChanged(1000, 1);  // unchanged
  host.FrameSizeChanged(256, 0);   // flag other than 1
  EXPECT_TRUE(host.calls().empty());

  host.FrameSizeChanged(8, 1);  // below the smallest internal frame
  // N stops at 16 even though the host frame is 8, so N can be larger than the host frame.
  EXPECT_EQ(16, internalFrame());
}

}  // namespace
