// --set: finding a control by id, label or prefix, and the value forms, against the panel that
// the effect library registers.
#include "xarphost/hosting/control_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "xarphost/hosting/hosted_effect.h"
#include "xarphost/hosting/plugin_library.h"

using ::testing::HasSubstr;

namespace {

// The function-local static is built on the first call and reused by every later one, so all tests
// share one PluginLibrary, and it outlives the hosts that the tests build on it.
const PluginLibrary& Library() {
  static const PluginLibrary library(DefaultPluginPath());
  return library;
}

class ControlSettingTest : public ::testing::Test {
 protected:
  // Each test gets its own host. DefineControls must run before a test body does, because both the
  // name lookup and FindControl work on the panel it registers.
  ControlSettingTest() : host_(Library(), HostConfig{}) { host_.DefineControls(); }

  int32_t FoundId(const std::string& name) {
    return FindSettingControl(host_.controls(), name).record.controlId;
  }
  // Returns the text of the refusal, or an empty string when the lookup succeeds, so a HasSubstr
  // check fails if a bad name is accepted. An exception of another type is not caught and fails
  // the test.
  std::string FindError(const std::string& name) {
    try {
      FindSettingControl(host_.controls(), name);
    } catch (const std::invalid_argument& error) {
      return error.what();
    }
    return "";
  }
  // The id must belong to a registered control, since the result of FindControl is dereferenced
  // directly. Encoding only yields bytes; nothing is applied to host_.
  std::vector<uint8_t> Encode(int32_t id, const std::string& text) {
    return EncodeSettingValue(*host_.FindControl(id), text);
  }
  std::string EncodeError(int32_t id, const std::string& text) {
    try {
      Encode(id, text);
    } catch (const std::invalid_argument& error) {
      return error.what();
    }
    return "";
  }

  HostedEffect host_;
};

// Expects exactly four bytes, so each use also checks that a list, switch or button value is
// encoded as a single int32_t.
int32_t AsInt(const std::vector<uint8_t>& bytes) {
  int32_t value = 0;
  EXPECT_EQ(sizeof value, bytes.size());
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// The index counts doubles, not bytes: index 2 reads bytes 16 to 23 of a 24-byte triple. The size
// check is therefore a lower bound, and values after the one read are allowed.
double AsDouble(const std::vector<uint8_t>& bytes, size_t index = 0) {
  double value = 0;
  EXPECT_LE((index + 1) * sizeof value, bytes.size());
  std::memcpy(&value, bytes.data() + index * sizeof value, sizeof value);
  return value;
}

}  // namespace

TEST(ParseControlSetting, SplitsAtTheFirstEqualsSign) {
  const ControlSetting setting = ParseControlSetting("HP Freq / Gain / Order=100,3,2");
  EXPECT_EQ("HP Freq / Gain / Order", setting.name);
  EXPECT_EQ("100,3,2", setting.value);
  // In turn: no equals sign, no name, no value, and nothing at all.
  for (const char* bad : {"Bypass", "=on", "Bypass=", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseControlSetting(bad), std::invalid_argument);
  }
}

TEST_F(ControlSettingTest, FindsControlsByIdLabelAndUnambiguousPrefix) {
  EXPECT_EQ(7, FoundId("7"));
  EXPECT_EQ(7, FoundId("Gain Out [dB]"));
  // A prefix matches whatever its letter case: "gain out" begins "Gain Out [dB]".
  EXPECT_EQ(7, FoundId("gain out"));
  EXPECT_EQ(14, FoundId("PSD In Freq Smooth"));  // the registered label has a trailing blank
  EXPECT_EQ(4, FoundId("PSD Est History Len"));  // the label carries numbers after this
  EXPECT_EQ(27, FoundId("Preset A"));
  EXPECT_EQ(8, FoundId("Bypass"));
  EXPECT_EQ(24, FoundId("Shelving"));
}

TEST_F(ControlSettingTest, UnknownAndAmbiguousNamesAreRefusedWithTheCandidates) {
  // A number that matches no control is reported as an unknown id, not as an unknown label.
  EXPECT_THAT(FindError("99"), HasSubstr("no control with id 99"));
  EXPECT_THAT(FindError("6"), HasSubstr("no control with id 6"));  // accepted, never registered
  EXPECT_THAT(FindError("Volume"), HasSubstr("no control is labelled \"Volume\""));
  // Two labels begin with "Super", so the message has to quote both in full for the user to pick
  // one.
  const std::string ambiguous = FindError("Super");
  EXPECT_THAT(ambiguous, HasSubstr("ambiguous"));
  EXPECT_THAT(ambiguous, HasSubstr("\"Super-Gaussian Exp Value (n)\""));
  EXPECT_THAT(ambiguous, HasSubstr("\"Super-Gaussian Linear Val (mu)\""));
}

TEST_F(ControlSettingTest, EncodesEveryValueForm) {
  EXPECT_EQ(30, AsInt(Encode(4, "30")));
  EXPECT_EQ(-3.5, AsDouble(Encode(7, "-3.5")));
  EXPECT_EQ(1e-3, AsDouble(Encode(1, "1e-3")));
  // Lists: by entry text, prefix, a part found in one entry only, or the entry's value.
  EXPECT_EQ(4, AsInt(Encode(5, "MAP Model (Rayleigh)")));
  EXPECT_EQ(4, AsInt(Encode(5, "map")));
  // No entry begins with "Laplace"; it is found inside "Super-Gaussian (Laplace Approx)", whose
  // value is 3.
  EXPECT_EQ(3, AsInt(Encode(5, "Laplace")));
  EXPECT_EQ(2, AsInt(Encode(5, "2")));
  EXPECT_EQ(3, AsInt(Encode(19, "Third Octave")));
  EXPECT_EQ(100, AsInt(Encode(19, "100")));
  // An exact value or text wins over the start of another entry's text: 1 is "Ocatve", not
  // "12th Octave"; 12 is "12th Octave", not a start of nothing else.
  EXPECT_EQ(1, AsInt(Encode(19, "1")));
  EXPECT_EQ(12, AsInt(Encode(19, "12")));
  EXPECT_EQ(1, AsInt(Encode(19, "ocatve")));
  // The entry the effect labels "Ocatve" is taken under its usual spelling too, and the list of
  // candidates shows both.
  EXPECT_EQ(1, AsInt(Encode(19, "Octave")));
  EXPECT_THAT(EncodeError(19, "5"), HasSubstr("\"Ocatve\" (or \"Octave\") (1)"));
  EXPECT_EQ(96, AsInt(Encode(19, "96")));
  // "96th" is no entry's value, so this one is found by the start of "96th Octave", while "96"
  // above is the value itself.
  EXPECT_EQ(96, AsInt(Encode(19, "96th")));
  EXPECT_EQ(1, AsInt(Encode(24, "down")));
  EXPECT_EQ(1, AsInt(Encode(8, "on")));
  EXPECT_EQ(0, AsInt(Encode(8, "OFF")));
  EXPECT_EQ(1, AsInt(Encode(28, "1")));
  // Blanks after the commas are accepted. Three doubles of 8 bytes make 24, and the ASSERT stops
  // the test before AsDouble could read past a shorter result.
  const std::vector<uint8_t> triple = Encode(26, "4000, -6, 3");
  ASSERT_EQ(24u, triple.size());
  EXPECT_EQ(4000.0, AsDouble(triple, 0));
  EXPECT_EQ(-6.0, AsDouble(triple, 1));
  EXPECT_EQ(3.0, AsDouble(triple, 2));
}

TEST_F(ControlSettingTest, MalformedValuesSayWhatTheControlTakes) {
  struct Case {
    int32_t id;
    const char* text;
    const char* expected;
  };
  // 9999999999 is above the int32_t maximum of 2147483647 and must be refused, not wrapped.
  // "Gaussian" fits several entries, so the message lists what it may be, while "7" fits none and
  // gets the whole choice. "Oct" is refused although the alternative spelling "Octave" begins with
  // it, because "96th Octave" contains it too.
  const Case cases[] = {
      {4, "30.5", "an integer"},
      {4, "9999999999", "an integer"},
      {4, "", "an integer"},
      {7, "loud", "a finite number"},
      {7, "nan", "a finite number"},
      {7, "inf", "a finite number"},
      {7, "3dB", "a finite number"},
      {5, "Gaussian", "it may be \"Super-Gaussian (user set)\" (0)"},
      {5, "7", "one of"},
      {19, "Oct", "it may be \"96th Octave\" (96)"},
      {19, "5", "one of"},
      {8, "maybe", "on or off"},
      {26, "4000,-6", "frequency,gain,order"},
      {26, "4000,-6,3,1", "frequency,gain,order"},
      {26, "4000,,3", "frequency,gain,order"},
      {25, "a,b,c", "frequency,gain,order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
    const std::string error = EncodeError(c.id, c.text);
    EXPECT_THAT(error, HasSubstr(c.expected));
    // The message must also name the control, so that a user who gives several settings can tell
    // which one failed.
    EXPECT_THAT(error, HasSubstr(host_.FindControl(c.id)->Label()));
  }
}

TEST(ControlSetting, TheFrameSizeWarningTextCannotBeSet) {
  HostConfig config;
  config.frameSize = 480;  // no power of two: control 0 becomes a text
  HostedEffect host(Library(), config);
  host.DefineControls();
  // With the default configuration of the other tests, control 0 takes a number; here it holds a
  // text, so even a plain "512" is refused.
  EXPECT_THROW(EncodeSettingValue(*host.FindControl(0), "512"), std::invalid_argument);
}

TEST_F(ControlSettingTest, AppliesInOrderAndEchoesTheValueReadBack) {
  // Results come back in the order of the requests, so settings[0] to settings[2] are alpha,
  // Speech Model and HP.
  const std::vector<ResolvedSetting> settings = ResolveSettings(
      host_.controls(), {{"alpha", "0.5"}, {"Speech Model", "Laplace"}, {"HP", "3000,0,4"}});
  EXPECT_EQ("set 1 \"alpha SNR\" = 0.5", ApplySetting(host_, settings[0]).echo);
  const AppliedSetting model = ApplySetting(host_, settings[1]);
  // The echo gives the full text of the chosen entry, not the "Laplace" that was asked for.
  EXPECT_EQ("set 5 \"Speech Model\" = Super-Gaussian (Laplace Approx)", model.echo);
  EXPECT_EQ("", model.warning);
  EXPECT_EQ("set 26 \"HP Freq / Gain / Order\" = 3000,0,4", ApplySetting(host_, settings[2]).echo);
  const ResolvedSetting press = ResolveSettings(host_.controls(), {{"Preset B", "on"}}).front();
  const AppliedSetting pressed = ApplySetting(host_, press);
  // For a button the echo says "pressed" in place of a value.
  EXPECT_EQ("set 28 \"Preset B [Active]\" = pressed", pressed.echo);
  EXPECT_EQ("", pressed.warning);
}

// Every value that the effect takes otherwise than asked is warned about, with the reason.
TEST_F(ControlSettingTest, ValuesThatTheEffectChangesAreWarnedAboutWithTheReason) {
  struct Case {
    const char* name;
    const char* value;
    const char* echo;
    const char* warning;
  };
  // 99 lies outside the range -48 .. 48, but 80 lies inside the 1 .. 100 that the panel shows and
  // still comes back as 50, so the two need different reasons. The numbers in the label of control
  // 4 are not its limits: 600 becomes 500, not 71.
  const Case cases[] = {
      {"Gain Out [dB]", "99", "set 7 \"Gain Out [dB]\" = 48",
       "warning: \"Gain Out [dB]\" 99 was changed by the effect to 48: outside its range -48 .. "
       "48"},
      {"alpha", "1.5", "set 1 \"alpha SNR\" = 1", "outside its range 0 .. 1"},
      {"Bias Comp Factor", "80", "set 9 \"Bias Comp Factor\" = 50",
       "80 was changed by the effect to 50: the effect's own limits are narrower than the range 1 "
       ".. 100 that its panel shows"},
      {"HP", "30000,0,4", "set 26 \"HP Freq / Gain / Order\" = 23999,0,4",
       "30000,0,4 was changed by the effect to 23999,0,4: the effect limits the frequency"},
      {"4", "600", "set 4 \"PSD Est History Len (23 - 71)\" = 500",
       "600 was changed by the effect to 500: it is beyond the effect's own limits"},
      {"0", "1000", "set 0 \"Internal FrameSize (pot2)\" = 1024",
       "1000 was changed by the effect to 1024: the internal frame is a power of two"},
  };
  // All cases share host_, so each setting is resolved against the panel as the earlier cases left
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedSetting setting = ResolveSettings(host_.controls(), {{c.name, c.value}}).front();
    const AppliedSetting applied = ApplySetting(host_, setting);
    EXPECT_EQ(c.echo, applied.echo);
    EXPECT_THAT(applied.warning, HasSubstr(c.warning));
  }
}

TEST_F(ControlSettingTest, OneBadSettingStopsThemAllBeforeAnyIsApplied) {
  // Drops the calls recorded so far, so that the check below sees only what resolving causes.
  host_.ClearCalls();
  // The valid setting comes first: if settings were applied while being resolved, alpha would
  // already be 0.5 when "sometimes" is refused.
  EXPECT_THROW(ResolveSettings(host_.controls(), {{"alpha", "0.5"}, {"Bypass", "sometimes"}}),
               std::invalid_argument);
  EXPECT_TRUE(host_.calls().empty());
  // 0.97 is what alpha holds in an untouched host, and it differs from the 0.5 requested, so a
  // setting applied too early would show.
  EXPECT_EQ(0.97, host_.GetDouble(1));
}
