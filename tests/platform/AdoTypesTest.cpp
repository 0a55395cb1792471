// Text values from the drivers become typed values without losing anything.
#include "platform/ado/AdoTypes.h"
#include "platform/ado/AdoSessionZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Dates, times, timestamps and decimals stay the database's text: every
// fraction digit, an offset and SQLite's own spellings survive, and a value
// that is no time at all is not turned into one.
TEST(AdoTypes, DatesTimesAndDecimalsStayTheDatabasesText)
{
  const struct
  {
    const char *text;
    int type;
  } cases[] = {
      {"12:34:56.123456", adDBTime},
      {"10:00:00.5+02", adDBTime},
      {"2024-03-31 02:30:00", adDBTimeStamp},
      {"2022-06-21 07:41:50.707316+00", adDBTimeStamp},
      {"2021-01-01T00:00:00", adDBTimeStamp},
      {"infinity", adDBTimeStamp},
      {"2024-02-29", adDBDate},
      {"0.10", adNumeric},
      {"1E-30", adNumeric},
      {"12345678901234567890123456789012345678.99", adNumeric},
  };
  for (const auto &c : cases) {
    const QVariant value = AdoValueFromText(c.type, QString::fromLatin1(c.text));
    EXPECT_EQ(value, QVariant(QString::fromLatin1(c.text))) << c.text;
  }
}

TEST(AdoTypes, DoublesReadTheSpecialValuesAsBothProductsWriteThem)
{
  const double inf = std::numeric_limits<double>::infinity();
  const struct
  {
    const char *text;
    double expected;
  } cases[] = {{"0.30000000000000004", 0.30000000000000004},
               {"Infinity", inf},
               {"-Infinity", -inf},
               {"Inf", inf},
               {"-inf", -inf},
               {"1e308", 1e308}};
  for (const auto &c : cases) {
    const QVariant value = AdoValueFromText(adDouble, QString::fromLatin1(c.text));
    ASSERT_EQ(value.typeId(), QMetaType::Double) << c.text;
    EXPECT_EQ(value.toDouble(), c.expected) << c.text;
  }
  EXPECT_TRUE(std::isnan(AdoValueFromText(adDouble, u"NaN"_s).toDouble()));
  // A text that is no number stays text (SQLite keeps any value anywhere).
  EXPECT_EQ(AdoValueFromText(adDouble, u"abc"_s), QVariant(u"abc"_s));
}

TEST(AdoTypes, OffsetsAreWrittenAsTheServerWritesThem)
{
  EXPECT_EQ(AdoSessionZone::OffsetText(0), u"+00"_s);
  EXPECT_EQ(AdoSessionZone::OffsetText(19800), u"+05:30"_s);
  EXPECT_EQ(AdoSessionZone::OffsetText(-12600), u"-03:30"_s);
  EXPECT_EQ(AdoSessionZone::OffsetText(-18000), u"-05"_s);
  EXPECT_EQ(AdoSessionZone::OffsetText(21208), u"+05:53:28"_s);
}

} // namespace
