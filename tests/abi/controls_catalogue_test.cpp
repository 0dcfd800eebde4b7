// The control panel as the host learns it from DefineControls: the sequence of registrations and
// every record byte for byte.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

// Sets just the two fields these tests vary; the rest keep what HostConfig gives them. The default
// frame of 1024 is a power of two, which keeps control 0 an integer control, as kPanel expects.
HostConfig Config(int32_t rate, int32_t frame = 1024) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  return config;
}

// What the host must receive for one control.
struct Expected {
  int32_t id;
  // Compared up to the last byte, so the trailing space in "PSD In Freq Smooth " counts.
  const char* label;
  int32_t valueType;
  int32_t valueSize;
  uint8_t enabled;
  // 0 for the four buttons in kPanel, 1 for the other controls.
  int32_t addArgument;
  int32_t infoKind;  // 0: no info record
};

// The registration order, at 48000 Hz with a host frame of 1024 and every default.
const Expected kPanel[] = {
    {29, "Preset C", VT_SWITCH, 4, 1, 0, INFO_BUTTON},
    {28, "Preset B", VT_SWITCH, 4, 1, 0, INFO_BUTTON},
    {27, "Preset A [Active]", VT_SWITCH, 4, 1, 0, INFO_BUTTON},
    {23, "Algorithm Reset", VT_SWITCH, 4, 1, 0, INFO_BUTTON},
    {7, "Gain Out [dB]", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {26, "HP Freq / Gain / Order", VT_DOUBLE3, 24, 1, 1, INFO_TRIPLE},
    {25, "LP Freq / Gain / Order", VT_DOUBLE3, 24, 1, 1, INFO_TRIPLE},
    {24, "Shelving Position", VT_INT, 4, 1, 1, INFO_LIST},
    {21, "Final IR Time Smooth", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {18, "Gain Funct Low Threshold [dB]", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {19, "Gain Funct Freq Smooth", VT_INT, 4, 1, 1, INFO_LIST},
    {20, "Gain Funct Time Smooth", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {12, "Kaiser Win Param", VT_DOUBLE, 8, 1, 1, 0},
    {3, "Super-Gaussian Exp Value (n)", VT_DOUBLE, 8, 0, 1, INFO_RANGE},
    {2, "Super-Gaussian Linear Val (mu)", VT_DOUBLE, 8, 0, 1, INFO_RANGE},
    {5, "Speech Model", VT_INT, 4, 1, 1, INFO_LIST},
    {14, "PSD In Freq Smooth ", VT_INT, 4, 1, 1, INFO_LIST},
    {9, "Bias Comp Factor", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {4, "PSD Est History Len (23 - 71)", VT_INT, 4, 1, 1, 0},
    {1, "alpha SNR", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {22, "Initial Transient [sec]", VT_DOUBLE, 8, 1, 1, INFO_RANGE},
    {0, "Internal FrameSize (pot2)", VT_INT, 4, 1, 1, 0},
    {13, "Num Channel", VT_INT, 4, 1, 1, INFO_RANGE},
    {8, "Bypass", VT_SWITCH, 4, 1, 1, INFO_TOGGLE},
};

// A record as the effect must build it: zero-filled, then the named fields.
ControlRecord ExpectedRecord(const Expected& expected) {
  ControlRecord record;
  // The comparison is a memcmp, so padding and the bytes behind the label's terminator must be
  // zero as well. The clearing has to come before the fields are set.
  std::memset(&record, 0, sizeof record);
  std::strcpy(record.label, expected.label);
  record.enabled = expected.enabled;
  record.valueType = expected.valueType;
  record.valueSize = expected.valueSize;
  record.controlId = expected.id;
  return record;
}

// The host keeps the record with its info address cleared; every other byte is compared.
void ExpectSameBytes(const ControlRecord& expected, const ControlRecord& actual) {
  // sizeof on a reference gives the size of the record it refers to, so the whole ControlRecord is
  // compared. A failure names the control but not the byte that differs.
  EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof expected))
      << "control " << expected.controlId;
}

TEST(ControlCatalogue, RegistersTheTwentyFourControlsInOrderByteForByte) {
  HostedEffect host(TestLibrary(), Config(48000));
  // Drops whatever was recorded while the effect was created, so that the count below covers
  // DefineControls alone.
  host.ClearCalls();
  host.DefineControls();
  // Nothing but the 24 registrations; the unregistered ids never appear.
  ASSERT_EQ(24u, host.calls().size());
  // Both counts are fatal checks because the loop indexes the two vectors and kPanel by the same i
  // up to 23.
  ASSERT_EQ(24u, host.controls().size());
  for (size_t i = 0; i < 24; ++i) {
    const Expected& expected = kPanel[i];
    const HostCall& call = host.calls()[i];
    SCOPED_TRACE(expected.label);
    EXPECT_EQ(HOST_ADD_CONTROL, call.code);
    EXPECT_EQ(expected.addArgument, call.a);
    // Looked up in the recorded call, since the registered copy has lost its info address. The
    // pointer is compared with null and not followed; the contents of the info records are the
    // subject of the tests below.
    EXPECT_EQ(expected.infoKind != 0, call.record.info != nullptr);
    const RegisteredControl& control = host.controls()[i];
    EXPECT_EQ(expected.addArgument, control.addArgument);
    EXPECT_EQ(expected.infoKind, control.infoKind);
    ExpectSameBytes(ExpectedRecord(expected), control.record);
  }
}

// The ten ids are the ones that kPanel marks INFO_RANGE. These are the limits told to the host;
// the limits applied to a value that is set are checked in the control change tests.
TEST(ControlCatalogue, RangesAreZeroFilledWithFlagOneAndTheirLimits) {
  struct Case {
    int32_t id;
    // The maximum comes first, so {18, 0, -200} reads as -200 up to 0. Control 13 is an integer
    // control, yet its limits are doubles too.
    double maximum, minimum;
  };
  const Case cases[] = {{7, 48, -48},    {21, 1, 0},  {18, 0, -200}, {20, 1, 0},  {3, DBL_MAX, 0},
                        {2, DBL_MAX, 0}, {9, 100, 1}, {1, 1, 0},     {22, 20, 0}, {13, 64, 2}};
  HostedEffect host(TestLibrary(), Config(48000));
  host.DefineControls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const RegisteredControl* control = host.FindControl(c.id);
    // Fatal, because the range is read through this pointer below.
    ASSERT_NE(nullptr, control);
    RangeInfo expected;
    // Clears padding too, which the memcmp at the end would otherwise see as random bytes.
    std::memset(&expected, 0, sizeof expected);
    expected.kind = INFO_RANGE;
    expected.size = sizeof expected;
    expected.flag = 1;
    expected.maximum = c.maximum;
    expected.minimum = c.minimum;
    EXPECT_EQ(0, std::memcmp(&expected, &control->range, sizeof expected));
  }
}

TEST(ControlCatalogue, ButtonsToggleAndTriplesAreZeroFilled) {
  HostedEffect host(TestLibrary(), Config(48000));
  host.DefineControls();
  // The caption is a text of its own, separate from the label in kPanel: control 27 is labelled
  // "Preset A [Active]" but captioned "Preset A", and control 23 is "Algorithm Reset" with the
  // caption "Reset".
  const std::pair<int32_t, const char*> buttons[] = {
      {29, "Preset C"}, {28, "Preset B"}, {27, "Preset A"}, {23, "Reset"}};
  for (const auto& [id, caption] : buttons) {
    ButtonInfo expected;
    // Cleared anew for each button, so that no characters of a longer caption remain behind a
    // shorter one, such as "Reset" after "Preset A".
    std::memset(&expected, 0, sizeof expected);
    expected.kind = INFO_BUTTON;
    expected.size = sizeof expected;
    std::strcpy(expected.caption, caption);
    expected.word = 80;
    EXPECT_EQ(0, std::memcmp(&expected, &host.FindControl(id)->button, sizeof expected)) << id;
  }

  ToggleInfo toggle;
  std::memset(&toggle, 0, sizeof toggle);
  toggle.kind = INFO_TOGGLE;
  toggle.size = sizeof toggle;
  std::strcpy(toggle.onText, "ON");
  std::strcpy(toggle.offText, "OFF");
  EXPECT_EQ(0, std::memcmp(&toggle, &host.FindControl(8)->toggle, sizeof toggle));

  TripleInfo triple;
  std::memset(&triple, 0, sizeof triple);
  triple.kind = INFO_TRIPLE;
  triple.size = sizeof triple;
  triple.byte = 2;
  triple.lastWord = 50;
  // One expected record serves both controls: the info record holds nothing that tells the
  // low-pass triple from the high-pass one.
  for (int32_t id : {25, 26}) {
    EXPECT_EQ(0, std::memcmp(&triple, &host.FindControl(id)->triple, sizeof triple)) << id;
  }
}

TEST(ControlCatalogue, ListEntriesCarryTheirTextsAndValues) {
  using Entries = std::vector<std::pair<std::string, int32_t>>;
  // Shared by controls 19 and 14, which must offer identical lists. The value is not the position
  // in the list: "96th Octave" comes first and carries 96, "None" comes last and carries 0.
  const Entries smoothing = {{"96th Octave", 96}, {"48th Octave", 48}, {"24th Octave", 24},
                             {"12th Octave", 12}, {"Third Octave", 3}, {"Ocatve", 1},
                             {"Bark Scale", 100}, {"None", 0}};
  const std::pair<int32_t, Entries> lists[] = {
      {24, {{"Up-Stream", 0}, {"Down-Stream", 1}, {"Bypass", 2}}},
      {19, smoothing},
      {14, smoothing},
      {5,
       {{"Super-Gaussian (user set)", 0},
        {"Super-Gaussian (Kullback)", 1},
        {"Super-Gaussian (Gamma Approx)", 2},
        {"Super-Gaussian (Laplace Approx)", 3},
        {"MAP Model (Rayleigh)", 4}}},
  };
  HostedEffect host(TestLibrary(), Config(48000));
  host.DefineControls();
  for (const auto& [id, entries] : lists) {
    SCOPED_TRACE(id);
    const RegisteredControl* control = host.FindControl(id);
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(INFO_LIST, control->list.kind);
    // The size is that of ListInfo itself and does not grow with the number of entries; that
    // number is in count.
    EXPECT_EQ(static_cast<int32_t>(sizeof(ListInfo)), control->list.size);
    EXPECT_EQ(static_cast<int32_t>(entries.size()), control->list.count);
    // The entries are copied into pairs so that one comparison covers their number, order, texts
    // and values.
    Entries actual;
    for (const RegisteredControl::Entry& entry : control->entries) {
      actual.emplace_back(entry.text, entry.value);
    }
    EXPECT_EQ(entries, actual);
  }
}

// The second number in the label is also the length the control starts with, for example 71 at
// 48000 Hz and 48 at 8000 Hz. The host frame stays at 1024 here, so the rate alone makes the
// difference.
TEST(ControlCatalogue, HistoryLabelAndDefaultFollowRateAndFrameSize) {
  struct Case {
    int32_t rate;
    const char* label;
    int32_t defaultLength;
  };
  const Case cases[] = {{48000, "PSD Est History Len (23 - 71)", 71},
                        {44100, "PSD Est History Len (22 - 66)", 66},
                        {8000, "PSD Est History Len (16 - 48)", 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The rate is given at construction, so each case needs an effect of its own.
    HostedEffect host(TestLibrary(), Config(c.rate));
    host.DefineControls();
    EXPECT_EQ(c.label, host.FindControl(4)->Label());
    EXPECT_EQ(c.defaultLength, host.GetInt(4));
  }
}

TEST(ControlCatalogue, FrameSizeControlIsATextWhileTheHostFrameIsNoPowerOfTwo) {
  // 480 lies between the powers of two 256 and 512. With 1024, the same control is an enabled
  // VT_INT of size 4.
  HostedEffect host(TestLibrary(), Config(48000, 480));
  host.DefineControls();
  const ControlRecord& record = host.FindControl(0)->record;
  EXPECT_EQ(VT_TEXT, record.valueType);
  // This is the size of the value, in the field where an integer has 4 and a double 8; it is not a
  // frame size.
  EXPECT_EQ(512, record.valueSize);
  EXPECT_EQ(0, record.enabled);
  EXPECT_STREQ("Internal FrameSize (pot2)", record.label);
}

// The enabled states at registration follow the settings of that moment; the preset labels do
// not follow the active preset.
TEST(ControlCatalogue, RegistrationFollowsTheCurrentSettings) {
  HostedEffect host(TestLibrary(), Config(48000));
  // Must come before DefineControls, which reads the settings as it builds the records. With the
  // default model, controls 2 and 3 are registered disabled, as kPanel shows.
  host.SetInt(5, 0);   // "Super-Gaussian (user set)"
  // Control 10 is not on the panel but still accepts a value, and this one disables control 9,
  // which kPanel has enabled.
  host.SetInt(10, 0);  // adaptive bias
  host.SetInt(28, 1);  // preset B active
  host.DefineControls();
  EXPECT_EQ(1, host.FindControl(2)->record.enabled);
  EXPECT_EQ(1, host.FindControl(3)->record.enabled);
  EXPECT_EQ(0, host.FindControl(9)->record.enabled);
  // Preset B was switched on above, yet the "[Active]" mark is still on preset A: these labels are
  // fixed texts.
  EXPECT_EQ("Preset A [Active]", host.FindControl(27)->Label());
  EXPECT_EQ("Preset B", host.FindControl(28)->Label());
}

}  // namespace
