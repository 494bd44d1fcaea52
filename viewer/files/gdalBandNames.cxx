/*
 * Builds a display name for each band from the metadata GDAL reports. gdalBandNames first gathers
 * the extra netCDF dimensions once, with their units, calendar and whether a time of day is
 * needed, then placeAlong looks up each band's value on them. Values whose units read as a CF time
 * go through cfTimeText, which counts seconds from 1970 and turns them back into a date; an empty
 * result from it means "not a time", and the number is shown instead.
 */
#include "viewer/files/gdalBandNames.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <cpl_string.h>

namespace {

std::string item(GDALMajorObjectH object, const std::string& name) {
  // A missing item and an empty one both come back as "", which the callers take as not given.
  const char* v = GDALGetMetadataItem(object, name.c_str(), 0);
  return v ? v : "";
}

// "{time,level}" as its items.
std::vector<std::string> braceList(const std::string& text) {
  std::vector<std::string> items;
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return items;
  // In "{time,level}" the first item ends at the comma, index 5; no comma follows, so the second
  // ends at the closing brace, index 11, and start becomes 12, the size, ending the loop. Empty
  // items are dropped.
  size_t start = 1;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size() - 1;
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's
// civil-date arithmetic).
long daysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end: 2000-02-01 is month 11 of
  // 1999, day 337 of that year, and comes out as 10988.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long)doe - 719468;
}

void civilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  // Takes the leap days out of the day's place in its 400 years before dividing by 365; without
  // this the last days of a span would slip into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = (long)yoe + era * 400 + (m <= 2);
}

double unitSeconds(const std::string& unit) {
  static const struct { const char* name; double seconds; } units[] = {
      {"seconds", 1}, {"second", 1}, {"secs", 1}, {"sec", 1}, {"s", 1},
      {"minutes", 60}, {"minute", 60}, {"mins", 60}, {"min", 60},
      {"hours", 3600}, {"hour", 3600}, {"hrs", 3600}, {"hr", 3600}, {"h", 3600},
      {"days", 86400}, {"day", 86400}, {"d", 86400}};
  // Matching ignores case and needs the whole word; the 0 returned otherwise makes cfTimeText
  // refuse the units.
  for (const auto& u : units)
    if (!strcasecmp(unit.c_str(), u.name)) return u.seconds;
  return 0;  // months and years have no fixed length
}

// Whether `withTime` is needed for any of a dimension's values.
bool anyTimeOfDay(const std::vector<std::string>& values, const std::string& units,
                  const std::string& calendar) {
  for (const std::string& v : values) {
    const std::string text = cfTimeText(atof(v.c_str()), units, calendar, true);
    if (!text.empty() && text.find(" 00:00") == std::string::npos) return true;
  }
  return false;
}

std::string valueText(const std::string& value) {
  char* end = 0;
  const double v = strtod(value.c_str(), &end);
  // Text that is not wholly a number is kept as it stands; a number loses its padding, "850.0"
  // becoming "850".
  if (end == value.c_str() || *end) return value;
  char text[32];
  snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// A netCDF dimension beside the image's own two, as its bands' names tell
// their place along it.
struct extraDimension {
  std::string name, units, calendar;
  bool withTime;  // whether any of its times is not at midnight
};

std::vector<extraDimension> extraDimensions(GDALDatasetH dataset) {
  std::vector<extraDimension> dims;
  for (const std::string& name : braceList(item(dataset, "NETCDF_DIM_EXTRA"))) {
    extraDimension d = {name, item(dataset, name + "#units"), item(dataset, name + "#calendar"), false};
    // Decided over all the dimension's values, not band by band, so its times share one form:
    // where one step is at 06:00, those at midnight show 00:00 too.
    d.withTime = anyTimeOfDay(braceList(item(dataset, "NETCDF_DIM_" + name + "_VALUES")), d.units,
                              d.calendar);
    dims.push_back(d);
  }
  return dims;
}

// " 2000-02-01" or " level=850" for each dimension but the image's own.
std::string placeAlong(const std::vector<extraDimension>& dims, GDALRasterBandH band) {
  std::string place;
  for (const extraDimension& d : dims) {
    const std::string value = item(band, "NETCDF_DIM_" + d.name);
    // A band without a value for this dimension gets no mention of it.
    if (value.empty()) continue;
    const std::string time = cfTimeText(atof(value.c_str()), d.units, d.calendar, d.withTime);
    place += " " + (time.empty() ? d.name + "=" + valueText(value) : time);
  }
  return place;
}

}  // namespace

std::string cfTimeText(double value, const std::string& units, const std::string& calendar,
                       bool withTime) {
  // An empty calendar passes, and is treated below as the standard one.
  if (!calendar.empty() && strcasecmp(calendar.c_str(), "standard") &&
      strcasecmp(calendar.c_str(), "gregorian") &&
      strcasecmp(calendar.c_str(), "proleptic_gregorian"))
    return "";
  const size_t since = units.find(" since ");
  if (since == std::string::npos) return "";
  const double seconds = unitSeconds(units.substr(0, since));
  int year, month, day, hour = 0, minute = 0;
  double second = 0;
  // Skips the 7 characters of " since ".
  const char* date = units.c_str() + since + 7;
  // Widths that keep each number within an int; years past 9999 are refused below.
  const int got = sscanf(date, "%6d-%2d-%2d%*[ T]%2d:%2d:%lf", &year, &month, &day, &hour, &minute, &second);
  // A date alone is enough, as the time fields start at 0; a zero `seconds` means an unknown unit.
  // Seconds below 61 leave room for a leap second.
  if (!seconds || got < 3 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 61)
    return "";
  // 31 with "days since 2000-01-01" is day 10957 + 31 = 10988, or 2000-02-01.
  const double at = (double)daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                    second + value * seconds;
  // The standard calendar is Julian before 1582-10-15, a Gregorian date
  // only after; and years have four digits.
  const bool proleptic = !strcasecmp(calendar.c_str(), "proleptic_gregorian");
  const double first = proleptic ? (double)daysFromCivil(0, 1, 1) * 86400
                                 : (double)daysFromCivil(1582, 10, 15) * 86400;
  // Also keeps NaN and infinity from the conversions to long below.
  if (!isfinite(at) || at < first || at >= (double)daysFromCivil(10000, 1, 1) * 86400) return "";
  // The starting date must itself be Gregorian, since the count from it is: "days since
  // 0001-01-01" is refused on the standard calendar even when the result is a modern date.
  if (!proleptic && (double)daysFromCivil(year, month, day) * 86400 < first) return "";
  // Whole seconds, with half a millisecond's grace for rounding error: 86399.9996 counts as 86400,
  // the next midnight, while 0.5 drops to 0.
  const double whole = floor(at + 0.0005);
  const long days = (long)floor(whole / 86400);
  long y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  // Because the days were floored, this is 0 to 86399 before 1970 too: -3600 is day -1 and 82800
  // seconds, 23:00.
  const long inDay = (long)(whole - (double)days * 86400);
  char text[64];
  if (!withTime) snprintf(text, sizeof text, "%04ld-%02u-%02u", y, m, d);
  else if (inDay % 60) snprintf(text, sizeof text, "%04ld-%02u-%02u %02ld:%02ld:%02ld", y, m, d, inDay / 3600, inDay / 60 % 60, inDay % 60);
  else snprintf(text, sizeof text, "%04ld-%02u-%02u %02ld:%02ld", y, m, d, inDay / 3600, inDay / 60 % 60);
  return text;
}

std::vector<std::string> gdalBandNames(GDALDatasetH dataset) {
  // Once for the dataset: a dimension may hold a time step an hour for years.
  const std::vector<extraDimension> dims = extraDimensions(dataset);
  std::vector<std::string> names;
  for (int b = 0; b < GDALGetRasterCount(dataset); b++) {
    // GDAL counts bands from 1. Each band adds exactly one name, so the loader can index the names
    // by band.
    GDALRasterBandH band = GDALGetRasterBand(dataset, b + 1);
    const std::string variable = item(band, "NETCDF_VARNAME");
    const std::string own = item(band, "BANDNAME");
    const char* description = GDALGetDescription(band);
    names.push_back(!variable.empty() ? variable + placeAlong(dims, band)
                    : !own.empty()    ? own
                    : description && *description ? std::string(description)
                                                  : "band " + std::to_string(b + 1));
  }
  return names;
}
