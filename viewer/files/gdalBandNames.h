// What a GDAL band is called in the viewer: by the names its driver gives.
#ifndef BIVHIST_VIEWER_FILES_GDALBANDNAMES_H
#define BIVHIST_VIEWER_FILES_GDALBANDNAMES_H

#include <string>
#include <vector>

#include <gdal.h>

// The names of the bands of `dataset`, in order: a netCDF variable's with
// its place along its other dimensions ("temperature 2000-02-01",
// "wind level=850"), a Sentinel-2 band's own ("B8"), else the band's
// description, else "band N".
std::vector<std::string> gdalBandNames(GDALDatasetH dataset);

// A CF time, `value` in `units` ("days since 2000-01-01 00:00:00") on the
// Gregorian calendar, as "2000-02-01", with the time of day ("2000-02-01
// 06:00", seconds where they are not 0) when `withTime`; "" where the units
// or the calendar are not such or the date is out of range.
std::string cfTimeText(double value, const std::string& units, const std::string& calendar,
                       bool withTime);

#endif
