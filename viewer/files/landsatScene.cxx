// A Landsat Collection 2 scene, opened from its MTL metadata file (the ODL
// text or its JSON twin) as its reflective bands at 30 m, each from the
// file the metadata names beside it, in reflectance where it gives the
// scale. GDAL reads both forms of the metadata; it reads the bands as the
// TIFFs they are.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cpl_error.h>
#include <cpl_json.h>
#include <cpl_vsi.h>
#include <cplkeywordparser.h>

#include "viewer/files/imageFiles.h"
#include "viewer/store/memoryBudget.h"

namespace {

// An MTL file is some 10 to 30 kB: a larger one is something else.
const long largestMetadata = 1 << 20;

// The metadata's fields by group and key, from either form.
class sceneMetadata {
public:
  // GDAL's complaints are the message, not standard error's.
  bool read(const std::string& text, std::string& error) {
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool read = parse(text);
    CPLPopErrorHandler();
    if (!read) {
      error = std::string(isJson ? "the JSON metadata" : "the metadata text") + " cannot be read";
      if (*CPLGetLastErrorMsg()) error += std::string(": GDAL: ") + CPLGetLastErrorMsg();
    }
    return read;
  }
  // The value, its quotes taken off; "" where there is none.
  std::string field(const char* group, const std::string& key) {
    if (isJson) {
      const CPLJSONObject value =
          json.GetRoot().GetObj(std::string("LANDSAT_METADATA_FILE/") + group + "/" + key);
      return value.IsValid() ? value.ToString() : std::string();
    }
    const char* v =
        odl.GetKeyword((std::string("LANDSAT_METADATA_FILE.") + group + "." + key).c_str(), "");
    std::string text = v ? v : "";
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    return text;
  }

private:
  bool isJson = false;
  CPLJSONDocument json;
  CPLKeywordParser odl;

  bool parse(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    isJson = start != std::string::npos && text[start] == '{';
    if (isJson) return json.LoadMemory(text);
    // The parser reads from GDAL's files: the text, as a file in memory.
    const std::string name = "/vsimem/bivhist-mtl-" + std::to_string((size_t)this) + ".txt";
    VSILFILE* f = VSIFileFromMemBuffer(name.c_str(), (GByte*)text.data(), text.size(), FALSE);
    const bool read = f && odl.Ingest(f);
    if (f) VSIFCloseL(f);
    VSIUnlink(name.c_str());
    return read;
  }
};

bool readMetadata(const char* path, std::string& text, std::string& error) {
  FILE* f = openRegularFile(path, error);
  if (!f) return false;
  struct stat info;
  if (fstat(fileno(f), &info) != 0 || info.st_size > largestMetadata) {
    fclose(f);
    error = "the metadata file is larger than 1 MB, which no scene's MTL file is";
    return false;
  }
  text.resize((size_t)info.st_size);
  const size_t got = fread(&text[0], 1, text.size(), f);
  fclose(f);
  if (got != text.size()) {
    error = "the metadata file cannot be read whole";
    return false;
  }
  return true;
}

// The reflective bands at 30 m of the scene's sensor.
bool reflectiveBands(sceneMetadata& mtl, std::vector<int>& bands, std::string& error) {
  const std::string sensor = mtl.field("IMAGE_ATTRIBUTES", "SENSOR_ID");
  if (sensor == "OLI_TIRS" || sensor == "OLI") bands = {1, 2, 3, 4, 5, 6, 7};
  else if (sensor == "TM" || sensor == "ETM") bands = {1, 2, 3, 4, 5, 7};
  else error = sensor.empty() ? "the metadata names no sensor (IMAGE_ATTRIBUTES SENSOR_ID)"
                              : "the sensor " + sensor + " has no reflective bands at 30 m";
  return !bands.empty();
}

// A band's file: a name beside the metadata file, not a path that leads
// elsewhere.
bool bandFile(sceneMetadata& mtl, const std::string& folder, int band, std::string& path,
              std::string& error) {
  const std::string key = "FILE_NAME_BAND_" + std::to_string(band);
  const std::string name = mtl.field("PRODUCT_CONTENTS", key);
  if (name.empty()) {
    error = "the metadata names no file for band " + std::to_string(band) + " (" + key + ")";
    return false;
  }
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    error = "the metadata's " + key + " '" + name +
            "' is not a file's name beside it: band files are read from its folder only";
    return false;
  }
  path = folder + name;
  return true;
}

bool number(const std::string& text, double& value) {
  char* end = 0;
  value = strtod(text.c_str(), &end);
  return !text.empty() && end && !*end && isfinite(value);
}

// Reflectance = scale x sample + offset: the surface reflectance of a
// level-2 product, or the top-of-atmosphere reflectance of a level-1 one,
// corrected for the sun's elevation. False when the metadata gives none.
bool reflectanceScale(sceneMetadata& mtl, bool level2, int band, double& scale,
                      double& offset, std::string& error) {
  const char* group =
      level2 ? "LEVEL2_SURFACE_REFLECTANCE_PARAMETERS" : "LEVEL1_RADIOMETRIC_RESCALING";
  const std::string n = std::to_string(band);
  const std::string m = mtl.field(group, "REFLECTANCE_MULT_BAND_" + n),
                    a = mtl.field(group, "REFLECTANCE_ADD_BAND_" + n);
  if (m.empty() && a.empty()) return false;
  if (!number(m, scale) || !number(a, offset) || scale == 0) {
    error = std::string("band ") + n + "'s reflectance scale in " + group + " is not a number";
    return false;
  }
  if (level2) return true;
  double elevation = 0;
  if (!number(mtl.field("IMAGE_ATTRIBUTES", "SUN_ELEVATION"), elevation) || elevation <= 0 ||
      elevation > 90) {
    error = "the metadata gives no sun elevation above the horizon, which level-1 reflectance needs";
    return false;
  }
  const double s = sin(elevation * M_PI / 180);
  scale /= s, offset /= s;
  return true;
}

// A band's integers as reflectances in floats, its fill (0) as NaN, which
// stands for no data.
void toReflectance(channelImage& image, int c, double scale, double offset) {
  std::vector<float> v(image.pixelCount());
  std::visit(
      [&](const auto& raw) {
        for (size_t i = 0; i < v.size(); i++)
          v[i] = raw[i] == 0 ? NAN : (float)(scale * (double)raw[i] + offset);
      },
      image.channels[c]);
  image.channels[c] = std::move(v);
  image.noData[c] = NAN;
}

// A band file that names the metadata file, or another, would open scenes
// within scenes for ever.
thread_local bool openingScene = false;

}  // namespace

bool isLandsatMetadata(const unsigned char* head, size_t n) {
  std::string text((const char*)head, n);
  const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string::npos) return false;
  text = text.substr(start);
  if (text[0] == '{') {
    const size_t key = text.find_first_not_of(" \t\r\n", 1);
    return key != std::string::npos && text.compare(key, 23, "\"LANDSAT_METADATA_FILE\"") == 0;
  }
  return text.compare(0, 5, "GROUP") == 0 &&
         (text.find("LANDSAT_METADATA_FILE") != std::string::npos ||
          text.find("L1_METADATA_FILE") != std::string::npos);
}

bool loadLandsatScene(const char* path, channelImage& image, std::string& error) {
  if (openingScene) {
    error = "a band's file is a scene's metadata file itself";
    return false;
  }
  std::string text;
  if (!readMetadata(path, text, error)) return false;
  if (text.find("LANDSAT_METADATA_FILE") == std::string::npos) {
    error = "a Landsat Collection 1 metadata file: only Collection 2 scenes are read";
    return false;
  }
  sceneMetadata mtl;
  std::vector<int> bands;
  if (!mtl.read(text, error) || !reflectiveBands(mtl, bands, error)) return false;
  const std::string folder = std::string(path).substr(0, std::string(path).rfind('/') + 1);
  std::vector<std::string> paths(bands.size());
  for (size_t i = 0; i < bands.size(); i++)
    if (!bandFile(mtl, folder, bands[i], paths[i], error)) return false;
  const bool level2 = mtl.field("PRODUCT_CONTENTS", "PROCESSING_LEVEL").compare(0, 2, "L2") == 0;
  std::vector<double> scale(bands.size()), offset(bands.size());
  int scaled = 0;
  for (size_t i = 0; i < bands.size(); i++) {
    std::string why;
    if (reflectanceScale(mtl, level2, bands[i], scale[i], offset[i], why)) scaled++;
    else if (!why.empty()) return error = why, false;
  }
  if (scaled != 0 && scaled != (int)bands.size()) {
    error = "the metadata gives the reflectance scale of some bands only";
    return false;
  }
  channelImage scene;
  openingScene = true;
  const bool loaded = loadBandFiles(paths, scene, error);
  openingScene = false;
  if (!loaded) return false;
  if (scene.channelCount() != (int)bands.size()) {
    error = "a band's file holds more than one band";
    return false;
  }
  // Floats for the integers: weighed as another reader's need is.
  std::string shortfall;
  if (scaled && !memoryFits((double)scene.pixelCount() * 4 * bands.size(), shortfall)) {
    error = "there is no memory for the bands as reflectances: they need " + shortfall;
    return false;
  }
  scene.noData.resize(bands.size());
  for (size_t i = 0; i < bands.size(); i++) {
    scene.names[i] = "B" + std::to_string(bands[i]);
    if (scaled) toReflectance(scene, (int)i, scale[i], offset[i]);
    else if (!scene.hasNoData((int)i)) scene.noData[i] = 0;  // the fill, in every Collection 2 band
  }
  scene.units.clear();
  scene.loadNotes = std::string(scaled ? (level2 ? "Surface reflectance" : "Top-of-atmosphere reflectance")
                                       : "The metadata gives no reflectance scale: raw values") +
                    " of the bands at 30 m." + (scene.loadNotes.empty() ? "" : " " + scene.loadNotes);
  image = std::move(scene);
  return true;
}
