// Several files of one size read as one image, as satellite scenes come:
// a file a band. Each file is read whole by its own reader, which weighs
// its need against what is left with the files before it already held,
// so the memory budget covers their sum before each further file is read.
#include <sys/stat.h>

#include <utility>

#include <FL/filename.H>

#include "viewer/files/imageFiles.h"
#include "viewer/store/workProgress.h"

namespace {

// "B4" for ".../B4.TIF": what the file's channels are called after.
std::string baseName(const std::string& path) {
  std::string name = fl_filename_name(path.c_str());
  const size_t dot = name.rfind('.');
  return dot == 0 || dot == std::string::npos ? name : name.substr(0, dot);
}

// A stack's planes are told apart from the pixels of one tall plane.
std::string sizeText(const channelImage& image) {
  const std::string size = std::to_string(image.width) + " x " +
                           std::to_string(image.planeHeight());
  return image.isStack() ? size + " in " + stackShapeText(image.slices, image.frames) : size;
}

bool sameTags(const std::vector<channelImage::tiffTag>& a,
              const std::vector<channelImage::tiffTag>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].number != b[i].number || a[i].count != b[i].count || a[i].values != b[i].values)
      return false;
  return true;
}

// The same file under two names would only plot a band against itself.
bool givenTwice(const std::vector<std::string>& paths, std::string& error) {
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& path : paths) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) continue;  // its reader says why
    for (size_t i = 0; i < seen.size(); i++)
      if (seen[i] == std::make_pair(info.st_dev, info.st_ino)) {
        error = paths[i] == path ? path + " is given twice"
                                 : path + " is the same file as " + paths[i];
        return true;
      }
    seen.push_back({info.st_dev, info.st_ino});
  }
  return false;
}

void addNote(channelImage& image, const std::string& note) {
  image.loadNotes += (image.loadNotes.empty() ? "" : " ") + note;
}

// A file's channels after those of the files before it, named by the file.
void append(channelImage& joined, channelImage& part, const std::string& path) {
  const std::string base = baseName(path);
  const int first = joined.channelCount();
  for (int c = 0; c < part.channelCount(); c++) {
    std::string name = base;
    if (part.channelCount() > 1) {
      const std::string own = part.channelName(c);
      name += ":" + (own.empty() ? "band " + std::to_string(c + 1) : own);
    }
    joined.names.push_back(name);
    joined.channels.push_back(std::move(part.channels[c]));
    joined.units.resize(first + c + 1);
    joined.units[first + c] = part.channelUnits(c);
    joined.noData.resize(first + c + 1);
    if (part.hasNoData(c)) joined.noData[first + c] = part.noData[c];
  }
  if (!part.loadNotes.empty()) addNote(joined, base + ": " + part.loadNotes);
  // A palette shows one channel's indices as colours; among other bands
  // the indices are plotted and stretched as the values they are.
  if (!part.colourMap.empty())
    addNote(joined, base + "'s palette is not shown: its channel holds the palette's indices.");
  if (joined.georeferencing.empty()) joined.georeferencing = std::move(part.georeferencing);
}

}  // namespace

bool loadBandFiles(const std::vector<std::string>& paths, channelImage& image,
                   std::string& error) {
  if (paths.size() == 1) return loadImageFile(paths[0].c_str(), image, error);
  if (paths.empty()) error = "no file given";
  if (paths.empty() || givenTwice(paths, error)) return false;
  channelImage joined;
  std::string firstGeoreferenced;
  for (size_t i = 0; i < paths.size(); i++) {
    const std::string& path = paths[i];
    channelImage part;
    std::string why;
    const workPart file((double)i / paths.size(), 1.0 / paths.size());
    if (!loadImageFile(path.c_str(), part, why)) {
      error = path + ": " + why;
      return false;
    }
    if (i == 0) {
      joined.width = part.width;
      joined.height = part.height;
      joined.slices = part.slices, joined.frames = part.frames;
    } else if (part.width != joined.width || part.height != joined.height ||
               part.slices != joined.slices || part.frames != joined.frames) {
      error = path + " is " + sizeText(part) + ", " + paths[0] + " is " + sizeText(joined);
      return false;
    }
    if (!part.georeferencing.empty()) {
      if (firstGeoreferenced.empty()) {
        firstGeoreferenced = path;
      } else if (!sameTags(part.georeferencing, joined.georeferencing)) {
        error = path + " lies elsewhere on the map than " + firstGeoreferenced +
                ": their georeferencing differs";
        return false;
      }
    }
    append(joined, part, path);
  }
  joined.namedByFile = true;
  image = std::move(joined);
  return true;
}

std::string bandFilesName(const std::vector<std::string>& paths) {
  if (paths.size() <= 1) return paths.empty() ? std::string() : paths[0];
  return paths[0] + " + " + std::to_string(paths.size() - 1) + " more";
}
