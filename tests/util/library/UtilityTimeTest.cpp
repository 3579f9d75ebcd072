// Time stamps across the 08:00 origin under two zones, the time texts, and the number members:
// the generator's sequence from a seed, the fast inverse square root at its edges, the leading
// digit, and the angle helpers.
#include "util/library/Utility_Time.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <numbers>
#include <optional>

#include "engine/ui/Graphic.h"
#include "files/Utility_Archive.h"
#include "tests/support/EngineTest.h"
#include "tests/support/MathExpect.h"
#include "util/library/Utility_Numbers.h"
#include "util/library/Utility_Scene.h"

namespace skiff::test {
namespace {

namespace U = Utility;

// Sets TZ for one test and puts the previous value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The value is copied into a string at once, because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    // A variable that was not set is removed again, which is not the same as setting it to an
    // empty text. TZ belongs to the whole process, so two scopes must not overlap on different
    // threads.
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

U::DateTime At(double unixSeconds) {
  return U::DateTime(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(unixSeconds)));
}

TEST(UtilityTime, TimestampsFromTheOrigin) {
  EXPECT_EQ(U::s_StartTime.time_since_epoch(), std::chrono::hours(8));
  EXPECT_EQ(U::UnixTimestampToDateTime(0), At(8 * 3600));
  EXPECT_EQ(U::UnixTimestampToDateTime(4294967295u), At(8 * 3600 + 4294967295.0));
}

TEST(UtilityTime, CountsAcrossTheOriginInEachZone) {
  // The count is the time minus the origin, cut toward zero and then wrapped to 32 bits: half a
  // second before the origin gives 0, a whole second gives 2^32 - 1. In Shanghai 08:00 lies 28800
  // seconds before the moved origin, hence 2^32 - 28800.
  struct Case {
    const char* zone;
    double unixSeconds;  // the time's fields read as universal time
    std::uint32_t count;
  } cases[] = {
      {"UTC", 8 * 3600, 0},
      {"UTC", 8 * 3600 + 1.7, 1},          // truncated
      {"UTC", 8 * 3600 - 0.5, 0},          // toward zero
      {"UTC", 8 * 3600 - 1, 4294967295u},  // a negative count wraps
      {"UTC", 1700000000, 1700000000 - 28800},
      // The origin moves to local time, 16:00 in Shanghai: eight hours less.
      {"Asia/Shanghai", 16 * 3600, 0},
      {"Asia/Shanghai", 8 * 3600, 4294967295u - 28800 + 1},
      {"Asia/Shanghai", 16 * 3600 + 59, 59},
      {"Asia/Shanghai", 1700000000, 1700000000 - 57600},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, the scope restores TZ before the next case sets its own.
    ZoneScope zone(c.zone);
    EXPECT_EQ(U::DateTimeToUnixTimestamp(At(c.unixSeconds)), c.count) << c.zone << " " << c.unixSeconds;
  }
}

TEST(UtilityTime, HourTextsAndScratch) {
  struct Case {
    int count;
    const char* text;
  } cases[] = {{3725, "01:02:05"}, {360000, "100:00:00"}, {0, "00:00:00"}, {59, "00:00:59"}};
  for (const auto& c : cases) {
    EXPECT_EQ(U::GetTime(c.count), c.text);
    EXPECT_EQ(U::tempString, c.text);
  }
}

class TextTimeTest : public EngineTest {};

TEST_F(TextTimeTest, MinuteTextsThroughThePreparedFormats) {
  // timeFormat is shared and InitTimeFormat throws when its keys exist, so an earlier fill must be
  // cleared first.
  U::timeFormat.clear();
  U::InitTimeFormat();
  EXPECT_THROW(U::InitTimeFormat(), std::logic_error);  // the keys are there already
  auto* text = engine::SceneObject::Create("Clock")->AddComponent<engine::Text>();
  // The type is 10 for minutes of two digits plus 1 for seconds of two digits: 754 is 12:34 and
  // gives 11, 600 is 10:00 and gives 10.
  struct Case {
    int seconds;
    const char* text;
    int type;
  } cases[] = {{9, "00:09", 0}, {600, "10:00", 10}, {65, "01:05", 0}, {754, "12:34", 11}, {70, "01:10", 1}};
  for (const auto& c : cases) {
    U::TextTime(text, c.seconds);
    EXPECT_EQ(text->text, c.text) << c.seconds;
    EXPECT_EQ(U::timeType, c.type) << c.seconds;
  }
  U::TextTime(nullptr, 5);  // nothing to write into
}

TEST(UtilityNumbers, RandomSequencesFromASeed) {
  U::m_uRandomSeed = 0;
  EXPECT_EQ(U::Random(10), 0u);
  EXPECT_EQ(U::m_uRandomSeed, 1u);
  // From seed 12345, ranges 100, 1000, 7, 2^32 − 1 and 10 (a second implementation gave these).
  U::m_uRandomSeed = 12345;
  // Each draw starts from the seed the one before it left, so the expected numbers hold for this
  // order of ranges alone.
  const std::uint32_t ranges[] = {100, 1000, 7, 4294967295u, 10};
  const std::uint32_t expected[] = {38, 289, 0, 2377737156u, 6};
  for (std::size_t i = 0; i < std::size(ranges); ++i) EXPECT_EQ(U::Random(ranges[i]), expected[i]) << i;
  EXPECT_EQ(U::m_uRandomSeed, 2721613530u);
  EXPECT_EQ(U::Random(0), 0u);
}

TEST(UtilityNumbers, FastInverseSquareRootWithinItsErrorAndDefinedAtTheEdges) {
  EXPECT_NEAR(U::qSqrt(4.0f), 0.4992f, 1e-4f);
  // The product with the true root is 1 for an exact result, so one tolerance serves as a relative
  // error from tiny values to the largest float.
  for (float x : {1e-30f, 0.01f, 1.0f, 2.0f, 100.0f, 12345.0f, 1e38f, std::numeric_limits<float>::max()})
    EXPECT_NEAR(U::qSqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
  // −0 has its sign bit set: the bit trick gives a defined (meaningless) number, not UB.
  EXPECT_EQ(U::qSqrt(-0.0f), std::bit_cast<float>(0x5F375A86u - 0xC0000000u) * 1.5f);
  EXPECT_TRUE(std::isnan(U::qSqrt(std::numeric_limits<float>::quiet_NaN())));
  // The points lie 4 apart; the value expected is the reciprocal of the distance, 1 / 4.
  EXPECT_NEAR(U::VectorDistance(1, 2, 3, 1, 2, 7), 0.25f, 0.25f * 0.002f);
}

TEST(UtilityNumbers, LeadingDigitAndResidue) {
  struct Case {
    int i, digit, residue;
  } cases[] = {{12345, 1, 2345},           {567, 5, 67},    {56, 5, 6}, {7, 7, 0},
               {1234567890, 1, 234567890}, {0, 0, 0},       {10, 1, 0}, {100000000, 1, 0},
               {2147483647, 2, 147483647}, {99999, 9, 9999}};
  for (const auto& c : cases) {
    // Starting from -1 shows that the residue is written even when it is 0, as for 7.
    int residue = -1;
    EXPECT_EQ(U::GetFirstInInt(c.i, residue), c.digit) << c.i;
    EXPECT_EQ(residue, c.residue) << c.i;
  }
  int residue = 0;
  EXPECT_THROW(U::GetFirstInInt(-5, residue), std::invalid_argument);
}

TEST(UtilityGeometry, AnglesAndDirectionsInThePlane) {
  // Angles start at +z and grow toward +x. They stay within a full turn, so (-1, 0, 1) is 315 and
  // not -45.
  struct AngleCase {
    engine::Vector3 v;
    float degrees;
  } angles[] = {{{0, 0, 1}, 0}, {{1, 0, 0}, 90}, {{0, 0, -1}, 180}, {{-1, 0, 0}, 270}, {{-1, 0, 1}, 315}};
  for (const auto& c : angles) EXPECT_NEAR(U::VectorToAngle(c.v), c.degrees, 1e-3f) << c.degrees;

  const auto tanOf = [](float degrees) { return std::tan(degrees * std::numbers::pi_v<float> / 180.0f); };
  // The vectors are not normalized: z is exactly 1 or -1 and x carries the tangent. Angles are
  // brought into one turn first, so 405 acts as 45 and -90 as 270.
  struct VectorCase {
    float angle;
    engine::Vector3 v;
  } vectors[] = {{0, {0, 0, 1}},
                 {45, {1, 0, 1}},
                 {135, {1, 0, -1}},  // −tan 135° = 1, then (−t, 0, −1)
                 {-90, {tanOf(270), 0, 1}},
                 {405, {1, 0, 1}}};
  for (const auto& c : vectors) {
    const engine::Vector3 got = U::AngleToVerctor(c.angle);
    // In float the tangent of 270° is huge but finite, so the tolerance has to grow with x; a
    // fixed 1e-4 would be finer than a float's steps there.
    const float tolerance = std::max(1e-4f, std::fabs(c.v.x) * 1e-5f);
    EXPECT_NEAR(got.x, c.v.x, tolerance) << c.angle;
    EXPECT_EQ(got.y, 0.0f);
    EXPECT_EQ(got.z, c.v.z) << c.angle;
  }
}

}  // namespace
}  // namespace skiff::test
