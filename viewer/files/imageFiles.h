// Image files in and out: the images the viewer opens, told apart by their
// content, the masks it saves its marks in, and the plots it exports.
#ifndef BIVHIST_VIEWER_FILES_IMAGEFILES_H
#define BIVHIST_VIEWER_FILES_IMAGEFILES_H

#include <stdio.h>

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

// TIFF, PNG, JPEG, BMP, GIF or PNM, told apart by their content, and any
// other raster format through GDAL; `subdataset` chooses among a GDAL
// file's subdatasets. On failure the image is left as it was and `error`
// says why.
bool loadImageFile(const char* path, channelImage& image, std::string& error,
                   const char* subdataset = 0);
// Files of one size as one image, their channels one after another in the
// order given and named by their files ("B4", "scene:red"); one path is
// loadImageFile's. Files of different sizes or places on the map, the same
// file twice, or one that does not load are refused by name, the image left
// as it was.
bool loadBandFiles(const std::vector<std::string>& paths, channelImage& image,
                   std::string& error);
// The first path, and "+ 2 more" when there are others: a title.
std::string bandFilesName(const std::vector<std::string>& paths);

// Whether an image of this size can be loaded: its bytes countable in an
// int, and what opening it needs within what this process can still have
// (memoryBudget.h). When not, `error` says so with the size and the memory.
// The reader holds `readerBytes` beside the samples at its peak; by
// default its picture of them and their interleaved copy.
bool imageSizeFits(double width, double height, int channels, int bytesPerSample,
                   std::string& error, double readerBytes = -1);

// The file `path` names opened for reading, if it is a regular file when
// open, since the path may name another by then than when it was looked at:
// a FIFO would wait for a writer for ever. Null, and `error` saying why, if
// not.
FILE* openRegularFile(const char* path, std::string& error);

// Each format's own reader, which loadImageFile chooses.
bool loadGifFile(const char* path, channelImage& image, std::string& error);
bool loadJpegFile(const char* path, channelImage& image, std::string& error);
bool loadPngFile(const char* path, double fileSize, channelImage& image, std::string& error);
bool loadPnmFile(const char* path, double fileSize, channelImage& image, std::string& error);
bool loadTiffFile(const char* path, channelImage& image, std::string& error);
// Whether a file's first bytes are a Landsat scene's MTL metadata file,
// the ODL text or its JSON.
bool isLandsatMetadata(const unsigned char* head, size_t n);
// The scene's reflective bands at 30 m from the files the metadata names
// beside it (band names only: a path leading elsewhere is refused), as B1,
// B2, ...: Landsat 8 and 9 bands 1 to 7, Landsat 4 to 7 bands 1 to 5 and
// 7. In floats of reflectance where the metadata gives its scale (surface
// reflectance of a level-2 scene, top-of-atmosphere reflectance of a
// level-1 one); else the bands' own samples. The fill (0) is no data.
bool loadLandsatScene(const char* path, channelImage& image, std::string& error);
// A file with one subdataset is read as that one; with several, the one
// named by its full name or the part after the file's path must be given.
bool loadGdalFile(const char* path, const char* subdataset, channelImage& image,
                  std::string& error);
// One of a GDAL file's subdatasets: GDAL's name for it, the part after the
// file's path that -s takes ("temperature", "10m:EPSG_32632"), and GDAL's
// description ("[3x5] temperature (32-bit floating-point)").
struct subdatasetEntry {
  std::string name, shortName, description;
};
std::vector<subdatasetEntry> gdalSubdatasets(const char* path);
// The subdatasets of the file `path` names, when there are several to
// choose among; none for a file the viewer's own readers take, one that is
// not a regular file or does not open, or one with a single subdataset.
std::vector<subdatasetEntry> subdatasetsToChoose(const char* path);
// How a TIFF's pages are read: between how many threads, from what size of
// page on, and up to what size a coded strip is decoded whole rather than
// row by row. The defaults suit the machine; tests take small ones to
// reach every path with small files.
struct tiffReadPlan {
  unsigned threads;
  size_t parallelFrom;     // bytes of a page's samples
  size_t wholeStripBytes;  // of a strip's samples
};
tiffReadPlan defaultTiffReadPlan();
bool loadTiffFile(const char* path, channelImage& image, std::string& error,
                  const tiffReadPlan& plan);

// The marks of a width x height image from a mask TIFF: 8-bit unsigned, one
// sample, one page of the image's size (overview and mask pages that GIS
// tools add beside it are skipped, and `note` says so); for a stack of
// `slices` x `frames` planes (channelImage.h), a stack of one channel and
// as many planes, a page each, as saveMaskTiff writes it. Anything else, or
// a file that cannot be read whole, is refused, `values` left as they were
// and `error` saying which. A FIFO, a device or a folder is not opened.
bool loadMaskFile(const char* path, int width, int height, std::vector<unsigned char>& values,
                  std::string& note, std::string& error, int slices = 1, int frames = 1);
// The TIFF part of it, for a path already known to name a regular file.
bool loadMaskTiff(const char* path, int width, int height, std::vector<unsigned char>& values,
                  std::string& note, std::string& error, int slices = 1, int frames = 1);
// Makes libtiff know the GeoTIFF and GDAL tags, in files read and written.
void knowGeoTiffTags();

// An 8-bit single-channel TIFF of width x height `values`, PackBits-coded,
// with `description` as its ImageDescription and the image's georeferencing
// tags, written whole beside the file `path` finally names and renamed over
// it; on failure what was there stays and `error` says why in plain words.
// The marks of a stack of `slices` x `frames` planes are an ImageJ
// hyperstack of them, a page a plane, with `description` as its legend.
bool saveMaskTiff(const char* path, int width, int height, const unsigned char* values,
                  const std::string& description,
                  const std::vector<channelImage::tiffTag>& georeferencing, std::string& error,
                  int slices = 1, int frames = 1);

// A width x height RGB picture, 3 bytes a pixel row after row, as an 8-bit
// PNG, written and replaced as saveMaskTiff does.
bool savePlotPng(const char* path, int width, int height, const unsigned char* rgb,
                 std::string& error);

// The same picture as one page of an SVG or a PDF file, a point a pixel,
// drawn through Cairo as an embedded image of exactly these pixels: at
// millions of points a shape a point would make a file no reader opens.
enum plotVectorFormat { plotSvg, plotPdf };
bool savePlotVector(const char* path, plotVectorFormat format, int width, int height,
                    const unsigned char* rgb, std::string& error);
// The picture under the page's marks, shown within the page's rectangles:
// lines, rectangles and text that scale with the page. The SVG's text is
// text (<text> elements, which an editor or a reader finds), the PDF's
// Cairo's embedded font.
struct figurePage;
bool savePlotVector(const char* path, plotVectorFormat format, int width, int height,
                    const unsigned char* rgb, const figurePage& page, std::string& error);

#endif
