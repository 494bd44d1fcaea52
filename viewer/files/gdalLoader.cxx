// Reading every other raster format through GDAL: each band a channel in its
// own type, with the name, no-data value, scale and offset the file gives.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdal.h>
#include <gdal_priv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include "viewer/files/bandScale.h"
#include "viewer/files/gdalBandNames.h"
#include "viewer/files/gdalGeoreferencing.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/workProgress.h"
#include "viewer/files/sentinel2Bands.h"
#include "viewer/store/channelImage.h"

namespace {

// GDAL's messages go to standard error unless a handler takes them; the
// viewer says the last failure in its own words instead.
struct gdalErrors {
  std::string lastFailure;
  std::vector<std::string> warnings;
  static void CPL_STDCALL collect(CPLErr level, CPLErrorNum, const char* message) {
    gdalErrors* self = (gdalErrors*)CPLGetErrorHandlerUserData();
    if (!self || !message) return;
    if (level >= CE_Failure) self->lastFailure = message;
    else if (level == CE_Warning) self->warnings.push_back(message);
  }
  gdalErrors() { CPLPushErrorHandlerEx(collect, this); }
  ~gdalErrors() { CPLPopErrorHandler(); }
  std::string say(const char* otherwise) const {
    return lastFailure.empty() ? std::string(otherwise) : "GDAL: " + lastFailure;
  }
};

struct datasetCloser {
  void operator()(void* dataset) const { GDALClose((GDALDatasetH)dataset); }
};
typedef std::unique_ptr<void, datasetCloser> dataset;

dataset openDataset(const char* name) {
  static std::once_flag registered;
  std::call_once(registered, GDALAllRegister);
  return dataset(GDALOpenEx(name, GDAL_OF_RASTER | GDAL_OF_READONLY, 0, 0, 0));
}

// A subdataset's name without the driver and the file's path, which the
// user already knows: "temperature" for NETCDF:"/data/f.nc":temperature,
// "10m:EPSG_32632" for SENTINEL2_L2A:/data/MTD_MSIL2A.xml:10m:EPSG_32632
// (or the same in a zip, /vsizip//data/S2A.zip/S2A.SAFE/MTD_MSIL2A.xml).
std::string shortName(const std::string& full, const std::string& path) {
  const size_t at = path.empty() ? std::string::npos : full.find(path);
  if (at != std::string::npos) {
    const size_t colon = full.find(':', at + path.size());
    if (colon != std::string::npos && colon + 1 < full.size()) return full.substr(colon + 1);
  }
  const size_t open = full.find(":\"");
  if (open == std::string::npos) return full;
  const size_t close = full.find("\":", open + 2);
  return close == std::string::npos ? full : full.substr(close + 2);
}

std::vector<subdatasetEntry> subdatasetList(GDALDatasetH ds, const std::string& path) {
  std::vector<subdatasetEntry> list;
  char** items = GDALGetMetadata(ds, "SUBDATASETS");
  for (int i = 1;; i++) {
    const std::string key = "SUBDATASET_" + std::to_string(i);
    const char* name = CSLFetchNameValue(items, (key + "_NAME").c_str());
    if (!name) break;
    const char* description = CSLFetchNameValue(items, (key + "_DESC").c_str());
    list.push_back({name, shortName(name, path), description ? description : ""});
  }
  return list;
}

std::string listed(const std::vector<subdatasetEntry>& list) {
  std::string text;
  for (const subdatasetEntry& e : list) text += (text.empty() ? "" : ", ") + e.shortName;
  return text;
}

// The subdataset to read instead of the file, by its full or short name;
// the file itself when it has none and none is asked for.
bool chooseSubdataset(GDALDatasetH ds, const std::string& path, const char* wanted,
                      subdatasetEntry& chosen, std::string& error) {
  const std::vector<subdatasetEntry> list = subdatasetList(ds, path);
  if (list.empty()) {
    if (wanted && *wanted) error = "the file has no subdatasets to choose '" + std::string(wanted) + "' from";
    return !(wanted && *wanted);
  }
  if (!wanted || !*wanted) {
    if (list.size() == 1) return chosen = list[0], true;
    error = "the file holds " + std::to_string(list.size()) +
            " subdatasets; choose one with -s NAME: " + listed(list);
    return false;
  }
  for (const subdatasetEntry& e : list)
    if (e.name == wanted || e.shortName == wanted) return chosen = e, true;
  // "10m" for "10m:EPSG_32632", where the product lies in one zone alone.
  const std::string head = std::string(wanted) + ":";
  int matching = 0;
  for (const subdatasetEntry& e : list)
    if (e.shortName.compare(0, head.size(), head) == 0) chosen = e, matching++;
  if (matching == 1) return true;
  chosen = subdatasetEntry();
  error = "the file has no subdataset '" + std::string(wanted) + "'" +
          (matching ? " alone" : "") + "; it holds " + listed(list);
  return false;
}

// The type a band is kept in; Unknown for the ones the viewer refuses.
GDALDataType keptType(GDALDataType t) {
  switch (t) {
    case GDT_Byte: case GDT_UInt16: case GDT_Int16:
    case GDT_UInt32: case GDT_Int32: case GDT_Float32: case GDT_Float64:
      return t;
    case GDT_Int64: case GDT_UInt64:
      return GDT_Float64;
    default:
      return GDT_Unknown;
  }
}

struct bandPlan {
  GDALRasterBandH band;
  GDALDataType type;  // as kept
  // This GDAL has no signed byte type: such bands are bytes that say so.
  bool signedBytes;
  bool scaled;
  double scale, offset;
  // The raw sample that is no data, where the file says.
  bool hasNoData;
  double noData;
};

template <class T>
channelSamples emptyOf(size_t n) {
  return channelSamples(std::vector<T>(n));
}

channelSamples samplesFor(const bandPlan& p, size_t n) {
  if (p.signedBytes && !p.scaled) return emptyOf<int8_t>(n);
  switch (p.type) {
    case GDT_Byte: return emptyOf<uint8_t>(n);
    case GDT_UInt16: return emptyOf<uint16_t>(n);
    case GDT_Int16: return emptyOf<int16_t>(n);
    case GDT_UInt32: return emptyOf<uint32_t>(n);
    case GDT_Int32: return emptyOf<int32_t>(n);
    case GDT_Float32: return emptyOf<float>(n);
    default: return emptyOf<double>(n);
  }
}

// The no-data value as the channel's own type holds it; none when that type
// cannot hold it, since no sample could then equal it.
template <class T>
std::optional<double> noDataIn(double v) {
  if constexpr (std::is_integral<T>::value) {
    if (isnan(v) || v != floor(v) || v < (double)std::numeric_limits<T>::lowest() ||
        v > (double)std::numeric_limits<T>::max())
      return std::nullopt;
    return v;
  } else {
    return (double)(T)v;
  }
}

bool planBands(GDALDatasetH ds, std::vector<bandPlan>& plans, double& bytesPerPixel,
               std::string& notes, std::string& error) {
  const int count = GDALGetRasterCount(ds);
  if (count <= 0) {
    error = "the file holds no raster bands";
    return false;
  }
  bytesPerPixel = 0;
  for (int b = 1; b <= count; b++) {
    bandPlan p;
    p.band = GDALGetRasterBand(ds, b);
    const GDALDataType fileType = GDALGetRasterDataType(p.band);
    p.type = keptType(fileType);
    const char* pixelType = GDALGetMetadataItem(p.band, "PIXELTYPE", "IMAGE_STRUCTURE");
    p.signedBytes = fileType == GDT_Byte && pixelType && !strcmp(pixelType, "SIGNEDBYTE");
    if (p.type == GDT_Unknown) {
      error = "band " + std::to_string(b) + " holds " + GDALGetDataTypeName(fileType) +
              " samples, which cannot be plotted";
      return false;
    }
    if (p.type != fileType)
      notes += "Band " + std::to_string(b) + "'s " + GDALGetDataTypeName(fileType) +
               " samples read as doubles (exact up to 2^53). ";
    int hasScale = 0, hasOffset = 0, hasNoData = 0;
    p.scale = GDALGetRasterScale(p.band, &hasScale);
    p.offset = GDALGetRasterOffset(p.band, &hasOffset);
    p.noData = GDALGetRasterNoDataValue(p.band, &hasNoData);
    p.hasNoData = hasNoData;
    p.scaled = (hasScale && p.scale != 1) || (hasOffset && p.offset != 0);
    std::string unusable;
    if (p.scaled && !usableScale(bandScale{p.scale, p.offset}, "Band " + std::to_string(b), unusable))
      p.scaled = false, notes += unusable + " ";
    // Reflectances in four digits: floats, half the memory of a 10 m scene's doubles.
    const bool reflectance = !p.scaled && unusable.empty() &&
                             sentinel2Reflectance(ds, p.band, p.scale, p.offset, p.noData);
    if (reflectance) p.scaled = p.hasNoData = true;
    if (p.scaled) p.type = reflectance ? GDT_Float32 : GDT_Float64;
    if (p.signedBytes && p.scaled) p.type = GDT_Byte;  // read raw, widened in applyScale
    bytesPerPixel += GDALGetDataTypeSizeBytes(p.type);
    plans.push_back(p);
  }
  return true;
}

void applyScale(std::vector<double>& v, const bandPlan& p, bool hasNoData, double rawNoData) {
  ::applyScale(v, bandScale{p.scale, p.offset}, hasNoData, rawNoData);
}

// Sentinel-2 reflectances, which floats hold.
void applyScale(std::vector<float>& v, const bandPlan& p, bool hasNoData, double rawNoData) {
  for (float& s : v) s = hasNoData && s == rawNoData ? NAN : (float)(s * p.scale + p.offset);
}

channelSamples scaledSignedBytes(const std::vector<uint8_t>& bytes, const bandPlan& p,
                                 bool hasNoData, double rawNoData) {
  std::vector<double> v(bytes.size());
  for (size_t i = 0; i < v.size(); i++) v[i] = (int8_t)bytes[i];
  applyScale(v, p, hasNoData, rawNoData);
  return channelSamples(std::move(v));
}

// GDAL's reports of a band's reading, and its way to stop it: a cancel
// makes the read fail, and the open with it.
int CPL_STDCALL readProgress(double done, const char*, void*) { return workGoesOn(done); }

bool readBand(const bandPlan& p, const std::string& name, int b, int width, int height, channelImage& image,
              const gdalErrors& errors, std::string& error) {
  channelSamples samples = samplesFor(p, (size_t)width * height);
  void* data = std::visit([](auto& v) { return (void*)v.data(); }, samples);
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.pfnProgress = readProgress;
  if (GDALRasterIOEx(p.band, GF_Read, 0, 0, width, height, data, width, height, p.type, 0, 0,
                     &extra) != CE_None) {
    error = "band " + std::to_string(b + 1) + " cannot be read: " + errors.say("the data is corrupt or truncated");
    return false;
  }
  const bool hasNoData = p.hasNoData;
  const double noData = p.noData;
  std::optional<double> kept;
  if (p.scaled && p.signedBytes) {
    samples = scaledSignedBytes(std::get<std::vector<uint8_t>>(samples), p, hasNoData, noData);
    if (hasNoData) kept = NAN;
  } else if (p.scaled) {
    if (p.type == GDT_Float32) applyScale(std::get<std::vector<float>>(samples), p, hasNoData, noData);
    else applyScale(std::get<std::vector<double>>(samples), p, hasNoData, noData);
    if (hasNoData) kept = NAN;
  } else if (hasNoData) {
    kept = std::visit([&](const auto& v) { return noDataIn<typename std::decay_t<decltype(v)>::value_type>(noData); },
                      samples);
    if (!kept) image.loadNotes += "Band " + std::to_string(b + 1) + "'s no-data value does not fit its type: ignored. ";
  }
  image.channels.push_back(std::move(samples));
  image.names.push_back(name);
  const char* units = GDALGetRasterUnitType(p.band);
  image.units.resize(image.channels.size());
  image.units.back() = units ? units : "";
  image.noData.resize(image.channels.size());
  image.noData.back() = kept;
  return true;
}

// Where a file holds its samples raw, as GDAL lays them out: the bytes up
// to the end of the last of them, and the file that holds them ("" for the
// dataset's own). False when GDAL knows no such layout of the dataset.
bool rawSamplesEnd(GDALDatasetH ds, double& end, std::string& file) {
  GDALDataset::RawBinaryLayout layout;
  if (!GDALDataset::FromHandle(ds)->GetRawBinaryLayout(layout)) return false;
  // Lines and bands may run backwards (a grid stored from the south up).
  const double counts[] = {(double)GDALGetRasterXSize(ds), (double)GDALGetRasterYSize(ds),
                           (double)GDALGetRasterCount(ds)};
  const double steps[] = {(double)layout.nPixelOffset, (double)layout.nLineOffset,
                          (double)layout.nBandOffset};
  end = (double)layout.nImageOffset + GDALGetDataTypeSizeBytes(layout.eDataType);
  for (int i = 0; i < 3; i++) end += std::max(0.0, (counts[i] - 1) * steps[i]);
  file = layout.osRawFilename;
  return true;
}

// GDAL's readers of raw samples behind a header take the end of a short
// file for zeros and say nothing, and some of them first take a buffer of
// the line the header claims: the samples must all be there, at least, in
// the file that holds them. Where GDAL gives no layout, these drivers list
// that file first.
bool rawSamplesArePresent(GDALDatasetH ds, double sampleBytes, std::string& error) {
  static const char* const raw[] = {"ENVI", "EHdr", "GenBin", "ISCE", "PAux", "LAN", "BT", "RRASTER", "ROI_PAC"};
  const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
  std::string file;
  bool isRaw = rawSamplesEnd(ds, sampleBytes, file);
  for (const char* r : raw) isRaw = isRaw || !strcmp(driver, r);
  if (!isRaw) return true;
  double held = 0;
  char** files = GDALGetFileList(ds);
  if (file.empty() && files && *files) file = *files;
  CSLDestroy(files);
  VSIStatBufL info;
  if (!file.empty() && VSIStatL(file.c_str(), &info) == 0) held = (double)info.st_size;
  if (held >= sampleBytes) return true;
  char sizes[128];
  snprintf(sizes, sizeof sizes, "the %s data is truncated: its samples need %.0f bytes, the file holds %.0f",
           driver, sampleBytes, held);
  error = sizes;
  return false;
}

// What GDAL holds beside the channels as it reads them. Its raw bands
// each read a line of the file through a buffer of the pixels' stride,
// taken as the file opens but filled only as it is read, where neither the
// machine nor a cgroup counts it before; other drivers' blocks go through
// its cache, which bounds itself.
double gdalReadBytes(GDALDatasetH ds) {
  GDALDataset::RawBinaryLayout layout;
  if (!GDALDataset::FromHandle(ds)->GetRawBinaryLayout(layout)) return 0;
  return fabs((double)layout.nPixelOffset) * GDALGetRasterXSize(ds) * GDALGetRasterCount(ds);
}

// GDAL's Sentinel-2 reader leaves out, with a warning, a band whose file
// is missing, as in a product partly downloaded: it reads as zeros.
bool bandFilesArePresent(GDALDatasetH ds, const gdalErrors& errors, std::string& error) {
  if (strcmp(GDALGetDriverShortName(GDALGetDatasetDriver(ds)), "SENTINEL2")) return true;
  for (const std::string& w : errors.warnings)
    if (w.find("not found") != std::string::npos) {
      error = "a band's file is missing from the product: GDAL: " + w;
      return false;
    }
  return true;
}

bool readDataset(GDALDatasetH ds, channelImage& image, const gdalErrors& errors,
                 std::string& error) {
  const int width = GDALGetRasterXSize(ds), height = GDALGetRasterYSize(ds);
  if (width <= 0 || height <= 0) {
    error = "the image has no pixels";
    return false;
  }
  std::vector<bandPlan> plans;
  double bytesPerPixel = 0;
  std::string notes;
  if (!planBands(ds, plans, bytesPerPixel, notes, error)) return false;
  // Bands are read straight into the channels.
  if (!imageSizeFits(width, height, 1, (int)bytesPerPixel, error, gdalReadBytes(ds))) return false;
  if (!rawSamplesArePresent(ds, (double)width * height * bytesPerPixel, error)) return false;
  channelImage loaded;
  loaded.width = width, loaded.height = height;
  loaded.namedByFile = true;
  loaded.loadNotes = notes;
  const std::vector<std::string> names = gdalBandNames(ds);
  for (int b = 0; b < (int)plans.size(); b++) {
    const workPart band((double)b / plans.size(), 1.0 / plans.size());
    if (!readBand(plans[b], names[b], b, width, height, loaded, errors, error)) return false;
  }
  readGdalGeoreferencing(ds, loaded.georeferencing, loaded.loadNotes);
  if (!loaded.loadNotes.empty() && loaded.loadNotes.back() == ' ') loaded.loadNotes.pop_back();
  image = std::move(loaded);
  return true;
}

}  // namespace

bool loadGdalFile(const char* path, const char* subdataset, channelImage& image,
                  std::string& error) {
  gdalErrors errors;
  dataset file = openDataset(path);
  if (!file) {
    error = errors.lastFailure.empty()
                ? "not a TIFF, PNG, JPEG, BMP, GIF or PNM image, nor any format GDAL reads"
                : "GDAL cannot open it: " + errors.lastFailure;
    return false;
  }
  subdatasetEntry chosen;
  if (!chooseSubdataset((GDALDatasetH)file.get(), path, subdataset, chosen, error)) return false;
  if (!chosen.name.empty()) {
    file = openDataset(chosen.name.c_str());
    if (!file) {
      error = "the subdataset " + chosen.shortName + " cannot be opened: " +
              errors.say("GDAL gives no reason");
      return false;
    }
  }
  if (!bandFilesArePresent((GDALDatasetH)file.get(), errors, error)) return false;
  return readDataset((GDALDatasetH)file.get(), image, errors, error);
}

std::vector<subdatasetEntry> gdalSubdatasets(const char* path) {
  gdalErrors errors;
  dataset file = openDataset(path);
  return file ? subdatasetList((GDALDatasetH)file.get(), path) : std::vector<subdatasetEntry>();
}
