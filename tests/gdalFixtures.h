// GDAL files that more than one test writes. Include <gtest/gtest.h> first
// where it is used.
#ifndef BIVHIST_TESTS_GDALFIXTURES_H
#define BIVHIST_TESTS_GDALFIXTURES_H

#include <string>
#include <vector>

#include <gdal.h>

// A 5 x 3 netCDF of two float variables, temperature (0 to 14) and salinity
// (100 to 114), written in `folder`: two subdatasets. "" if GDAL cannot.
inline std::string twoVariableNetcdf(const std::string& folder) {
  const std::string path = folder + "/ocean.nc";
  GDALAllRegister();
  GDALDatasetH ds = GDALCreateMultiDimensional(GDALGetDriverByName("netCDF"), path.c_str(), 0, 0);
  if (!ds) return "";
  GDALGroupH root = GDALDatasetGetRootGroup(ds);
  GDALDimensionH dims[2] = {GDALGroupCreateDimension(root, "y", 0, 0, 3, 0),
                            GDALGroupCreateDimension(root, "x", 0, 0, 5, 0)};
  GDALExtendedDataTypeH type = GDALExtendedDataTypeCreate(GDT_Float32);
  const char* names[] = {"temperature", "salinity"};
  for (int v = 0; v < 2; v++) {
    GDALMDArrayH array = GDALGroupCreateMDArray(root, names[v], 2, dims, type, 0);
    std::vector<float> values(5 * 3);
    for (int i = 0; i < 5 * 3; i++) values[i] = (float)(v * 100 + i);
    GUInt64 start[2] = {0, 0};
    size_t count[2] = {3, 5};
    GDALMDArrayWrite(array, start, count, 0, 0, type, values.data(), 0, 0);
    GDALMDArrayRelease(array);
  }
  GDALExtendedDataTypeRelease(type);
  GDALDimensionRelease(dims[0]);
  GDALDimensionRelease(dims[1]);
  GDALGroupRelease(root);
  GDALClose(ds);
  return path;
}

#endif
