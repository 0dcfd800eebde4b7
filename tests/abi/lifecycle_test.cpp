// The three exports, construction and destruction, seen from the host through the loaded library.
#include <cmath>
#include <cstring>

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

// Follows the effect from the library's exports through construction to its operation table.
// HostConfig sets what the simulated host answers, HostedEffect loads an effect with those
// answers, and the log in calls() shows what the effect asked for or sent, in order. Several tests
// index that log by position, so the order of the construction calls is part of what they rely on.
// The remaining tests vary rate and frame size to see which internal sizes, control forms or load
// failures follow.
HostConfig Config(int32_t rate, int32_t frame = 1024, int32_t sampleType = 1) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  config.sampleType = sampleType;
  return config;
}

TEST(Exports, DefPropsWritesNameValueAndProps) {
  char name[16];
  std::memset(name, 'x', sizeof name);
  int32_t value = 0;
  DefaultProps props;
  // Setting the words to -1 first makes it visible that word 2 is skipped.
  for (int32_t& word : props.words) word = -1;
  TestLibrary().defProps(name, &value, &props);
  // The eight letters are followed by four zero bytes; memcmp checks that padding, where a string
  // comparison would stop at the first zero.
  EXPECT_EQ(0, std::memcmp(name, "VoxClean\0\0\0\0", 12));
  EXPECT_EQ('x', name[12]);  // exactly 12 bytes
  EXPECT_EQ(75, value);
  EXPECT_EQ(2, props.words[0]);
  EXPECT_EQ(2, props.words[1]);
  EXPECT_EQ(-1, props.words[2]);  // left alone
  EXPECT_EQ(7, props.words[3]);
  EXPECT_EQ(1, props.words[4]);
}

TEST(Exports, DefPropsWithoutPropsStillWritesNameAndValue) {
  char name[12] = {};
  int32_t value = 0;
  TestLibrary().defProps(name, &value, nullptr);
  EXPECT_STREQ("VoxClean", name);
  EXPECT_EQ(75, value);
}

TEST(Exports, UnLoadEffectOfNullReturnsOne) {
  EXPECT_EQ(1, TestLibrary().unloadEffect(nullptr));
}

TEST(Construction, CallsTheHostFiveTimesInOrder) {
  HostedEffect host(TestLibrary(), Config(48000, 1024, 1));
  const std::vector<HostCall>& calls = host.calls();
  // This must stop the test on failure, since the lines below index the log up to entry 4.
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ(HOST_GET_VALUE, calls[0].code);
  EXPECT_EQ(0, calls[0].a);
  EXPECT_EQ(1, calls[0].b);
  EXPECT_EQ(HOST_GET_VALUE, calls[1].code);
  EXPECT_EQ(1, calls[1].a);
  EXPECT_EQ(1, calls[1].b);
  EXPECT_EQ(HOST_UPDATE_CONTROL, calls[2].code);
  EXPECT_EQ(UPDATE_TYPE, calls[2].a);
  EXPECT_EQ(HOST_UPDATE_CONTROL, calls[3].code);
  EXPECT_EQ(UPDATE_ENABLED, calls[3].a);
  // Both updates carry a complete record of control 0, not just the field that their update code
  // names.
  for (int i : {2, 3}) {
    EXPECT_EQ(0, calls[i].record.controlId);
    EXPECT_EQ(1, calls[i].record.enabled);
    EXPECT_EQ(VT_INT, calls[i].record.valueType);
    EXPECT_EQ(4, calls[i].record.valueSize);
    EXPECT_EQ('\0', calls[i].record.label[0]);
    EXPECT_EQ(nullptr, calls[i].record.info);
  }
  EXPECT_EQ(HOST_GET_SAMPLE_TYPE, calls[4].code);
  EXPECT_EQ(1, calls[4].a);
  EXPECT_EQ(0, calls[4].b);
}

TEST(Construction, SetsTheHostMembers) {
  HostedEffect host(TestLibrary(), Config(48000));
  const KREffect* effect = host.effect();
  EXPECT_NE(nullptr, effect->ops);
  EXPECT_EQ(0, effect->flag);
  EXPECT_EQ(0, effect->reserved2[0]);
  EXPECT_EQ(0, effect->reserved2[1]);
  EXPECT_EQ(2, effect->lastWord);
}

TEST(OperationTable, DefaultSlotsAndTheSignalsToTheHost) {
  HostConfig config = Config(48000);
  // The two answers differ, so swapped slots would show in the returned values as well as in the
  // logged codes.
  config.signal129Answer = 129129;
  config.signal130Answer = 130130;
  HostedEffect host(TestLibrary(), config);
  KREffect* effect = host.effect();
  const KREffectOps* ops = effect->ops;
  host.ClearCalls();
  // SetInputs and SetOutputs send the signals, ignore a and b and hand the answers on.
  EXPECT_EQ(129129, host.SetInputs(7, 8));
  EXPECT_EQ(130130, host.SetOutputs(7, 8));
  EXPECT_EQ(129129, host.SignalHost129());
  EXPECT_EQ(130130, host.SignalHost130());
  ASSERT_EQ(4u, host.calls().size());
  const int32_t codes[] = {HOST_SIGNAL_129, HOST_SIGNAL_130, HOST_SIGNAL_129, HOST_SIGNAL_130};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(codes[i], host.calls()[i].code);
    EXPECT_EQ(0, host.calls()[i].a);
    EXPECT_EQ(0, host.calls()[i].b);
  }
  // The reserved slots keep their fixed results and call nothing.
  host.ClearCalls();
  // These slots are called straight through the table, with the effect as the explicit first
  // argument.
  ops->Reserved4(effect);
  EXPECT_EQ(0, ops->Reserved13(effect));
  EXPECT_EQ(0, ops->Reserved14(effect, 1));
  EXPECT_EQ(1, ops->Reserved15(effect, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(1, ops->Reserved16(effect, 1, 2));
  ops->Reserved21(effect, 1, 2, 3);
  EXPECT_EQ(0, ops->Reserved22(effect, 1, 2, 3));
  EXPECT_EQ(0, ops->Reserved23(effect, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  EXPECT_TRUE(host.calls().empty());
}

// The pin lengths report N, L and K; the history length and the high shelf read back once the
// controls exist, so this table checks what the host can see of the sizes.
struct RateCase {
  // In each row L is 2N and K is N + 1, for example 1024, 2048 and 1025, so the two pin lengths
  // also pin down N.
  int32_t rate, N, L, K;
};

// The size does not simply grow with the rate: 48000 gives 1024, but 96000 gives 256 again.
TEST(Construction, ChoosesTheInternalFrameSizeFromTheRate) {
  const RateCase cases[] = {{8000, 256, 512, 257},     {16000, 256, 512, 257},
                            {22050, 256, 512, 257},    {32000, 512, 1024, 513},
                            {44100, 1024, 2048, 1025}, {48000, 1024, 2048, 1025},
                            {96000, 256, 512, 257}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    // The host frame of 32768 is larger than every N in the table. A small host frame would pull N
    // down and hide the choice made from the rate.
    HostedEffect host(TestLibrary(), Config(c.rate, 32768));
    PinFormat format{};
    EXPECT_EQ(1, host.GetPinFormat(2, 1, &format));  // "G Funct (ch0)"
    EXPECT_EQ(c.K, format.length);
    EXPECT_EQ(1, host.GetPinFormat(3, 1, &format));  // "G IR (ch0)"
    EXPECT_EQ(c.L, format.length);
  }
}

TEST(Construction, FrameSizeCheckTellsTheHostTheFormOfControl0) {
  struct Case {
    int32_t size;
    bool powerOfTwo;
  };
  // Zero is the case to watch: the common test n & (n - 1) == 0 accepts it, yet it must count as
  // invalid. The large sizes lie just beside powers of two, such as 262145 = 2^18 + 1 and 2097151
  // = 2^21 - 1.
  const Case cases[] = {{1, true},       {256, true},      {1024, true},     {16384, true},
                        {0, false},      {-256, false},    {384, false},     {1000, false},
                        {262145, false}, {1048582, false}, {2097151, false}, {480, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HostedEffect host(TestLibrary(), Config(48000, c.size));
    // Entry 2 is the UPDATE_TYPE call of the construction sequence. An invalid size turns control
    // 0 into a disabled text of 512 bytes, the buffer size the host needs when it reads the
    // warning.
    const ControlRecord& type = host.calls()[2].record;
    EXPECT_EQ(c.powerOfTwo ? 1 : 0, type.enabled);
    EXPECT_EQ(c.powerOfTwo ? VT_INT : VT_TEXT, type.valueType);
    EXPECT_EQ(c.powerOfTwo ? 4 : 512, type.valueSize);
  }
}

// There are no value checks: the test passes when loading, resetting, defining controls and
// destruction finish for all 16 combinations. HostedEffect throws when loading fails, so each
// combination must also yield an effect.
TEST(Construction, SurvivesNonsensicalHostAnswers) {
  for (int32_t rate : {0, -48000, 1, 1000000}) {
    for (int32_t frame : {0, -1, 1, 1 << 30}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, frame " << frame);
      HostedEffect host(TestLibrary(), Config(rate, frame));
      host.ResetState();
      host.DefineControls();
    }
  }
}

// The failed load reaches the test as the runtime_error thrown by HostedEffect's constructor. The
// figure below follows from N = 256: 1.5 * 2147483647 / 256 is about 12.58 million.
TEST(Construction, LoadEffectReturnsNullWhenTheEngineCannotBeHad) {
  // 1.5 s of internal frames at this rate is 12.6 million frames of history per channel.
  EXPECT_THROW(HostedEffect(TestLibrary(), Config(2147483647)), std::runtime_error);
}

}  // namespace
