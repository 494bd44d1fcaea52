/*
 * Finds the scale, offset and no-data number that turn a Sentinel-2 band's stored numbers into
 * reflectance. The band's name becomes an index into a fixed table, and that index picks the
 * band's offset out of the product's XML, which is parsed anew on each call that gets that far.
 * The quantification value and the no-data number come from GDAL's metadata items instead.
 */
#include "viewer/files/sentinel2Bands.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include <cpl_minixml.h>
#include <cpl_string.h>

#include "viewer/files/gdalXmlTree.h"

namespace {

// The spectral bands in the order of the metadata's band_id.
const char* const spectralBands[] = {"B1", "B2", "B3", "B4", "B5", "B6", "B7",
                                     "B8", "B8A", "B9", "B10", "B11", "B12"};

int bandId(const char* name) {
  for (int i = 0; i < 13; i++)
    if (name && !strcmp(name, spectralBands[i])) return i;
  return -1;
}

// The whole text must be one finite number. `value` is overwritten even on failure, so a caller
// that goes on must set its own default.
bool number(const char* text, double& value) {
  char* end = 0;
  value = text ? strtod(text, &end) : 0;
  return text && *text && end && !*end && isfinite(value);
}

// The offset the product adds to the band's numbers (baseline 04.00 on:
// -1000); 0 for products made before it, which give none. False when the
// product gives one that is not a number.
bool addedOffset(GDALDatasetH dataset, int id, double& offset) {
  offset = 0;
  char** files = GDALGetFileList(dataset);
  // The first file listed is taken as the metadata, and copied before the list is freed.
  const std::string metadata = files && *files ? files[0] : "";
  CSLDestroy(files);
  gdalXmlTree tree(metadata.c_str(), gdalXmlTree::file);
  // The paths below carry no prefixes, so namespaces have to go first.
  if (tree.root) CPLStripXMLNamespace(tree.root, 0, TRUE);
  const CPLXMLNode* list = 0;
  for (const CPLXMLNode* top = tree.root; top && !list; top = top->psNext)
    for (const char* path : {"General_Info.Product_Image_Characteristics.BOA_ADD_OFFSET_VALUES_LIST",
                             "General_Info.Product_Image_Characteristics.Radiometric_Offset_List"})
      if (!list && top->eType == CXT_Element) list = CPLGetXMLNode((CPLXMLNode*)top, path);
  for (const CPLXMLNode* n = list ? list->psChild : 0; n; n = n->psNext) {
    const char* idText = CPLGetXMLValue(n, "band_id", 0);
    if (n->eType == CXT_Element && idText && atoi(idText) == id)
      return number(CPLGetXMLValue(n, "", 0), offset);
  }
  // No list, or no entry for this band, leaves the offset at 0 and still succeeds.
  return true;
}

}  // namespace

bool sentinel2Reflectance(GDALDatasetH dataset, GDALRasterBandH band, double& scale,
                          double& offset, double& noData) {
  GDALDriverH driver = GDALGetDatasetDriver(dataset);
  if (!driver || strcmp(GDALGetDriverShortName(driver), "SENTINEL2")) return false;
  const int id = bandId(GDALGetMetadataItem(band, "BANDNAME", 0));
  double quantification = 0;
  if (id < 0 ||
      !(number(GDALGetMetadataItem(dataset, "BOA_QUANTIFICATION_VALUE", 0), quantification) ||
        number(GDALGetMetadataItem(dataset, "QUANTIFICATION_VALUE", 0), quantification)) ||
      quantification <= 0)
    return false;
  double added = 0;
  if (!addedOffset(dataset, id, added)) return false;  // the numbers as GDAL gives them
  if (!number(GDALGetMetadataItem(dataset, "SPECIAL_VALUE_NODATA", 0), noData)) noData = 0;
  // With a quantification of 10000 and an added offset of -1000, scale is 0.0001 and offset -0.1,
  // so 3000 becomes 0.2.
  scale = 1 / quantification;
  offset = added / quantification;
  return true;
}
