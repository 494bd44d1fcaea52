// The tags that GDAL and GeoTIFF add to TIFF, taught to libtiff, and the
// directory's entries as the file has them, for the values libtiff would
// give only as the type it knows a tag by.
#include "viewer/files/tiffTags.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffHandle.h"
#include "viewer/files/tiffMessages.h"

namespace tiffRead {

// The last number before each name decides how TIFFGetField is called: with 1 it hands back a
// count and then a pointer, with 0, for the ASCII tags, a pointer alone. readGeoreferencing passes
// its arguments to suit, so the two must change together.
const TIFFFieldInfo gdalFields[] = {
    {gdalMetadataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GDALMetadata"},
    {gdalNoDataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GDALNoDataValue"},
    {33550, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelPixelScaleTag"},
    {33922, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelTiepointTag"},
    {34264, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelTransformationTag"},
    {34735, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SHORT, FIELD_CUSTOM, 1, 1,
     (char*)"GeoKeyDirectoryTag"},
    {34736, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"GeoDoubleParamsTag"},
    {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GeoAsciiParamsTag"},
};
// libtiff has room for one extender in the whole process; the one set earlier is kept here so that
// addGdalTags can still call it.
TIFFExtendProc previousExtender;

void addGdalTags(TIFF* tif) {
  TIFFMergeFieldInfo(tif, gdalFields, sizeof gdalFields / sizeof gdalFields[0]);
  if (previousExtender) previousExtender(tif);
}

namespace {

// The georeferencing tags a mask carries, in the order GeoTIFF lists them.
const unsigned geoTiffTags[] = {33550, 33922, 34264, 34735, 34736, 34737};

// The size of one value by the types in gdalFields: 2 for the SHORT keys, 1 for ASCII, 8 for the
// DOUBLE tags. A tag added to geoTiffTags needs its size right here, or too many or too few bytes
// are taken.
size_t valueBytes(unsigned tag) { return tag == 34735 ? 2 : tag == 34737 ? 1 : 8; }

}  // namespace

// The current page's georeferencing, each tag's values as they are.
void readGeoreferencing(TIFF* tif, std::vector<channelImage::tiffTag>& tags) {
  tags.clear();
  for (unsigned number : geoTiffTags) {
    uint32_t count = 0;
    const void* values = 0;
    bool found;
    if (number == 34737) {
      const char* text = 0;
      found = TIFFGetField(tif, number, &text) && text;
      // The closing zero byte is part of an ASCII tag's count in TIFF, hence the + 1.
      count = found ? (uint32_t)strlen(text) + 1 : 0, values = text;
    } else {
      found = TIFFGetField(tif, number, &count, &values) && values;
    }
    if (!found || count == 0) continue;
    const unsigned char* bytes = (const unsigned char*)values;
    // Three values of tag 33550 make 3 * 8 = 24 bytes.
    tags.push_back({number, count, {bytes, bytes + count * valueBytes(number)}});
  }
}

// Reads the directory's bytes straight from the file with pread, which leaves the descriptor's
// position alone. The handle must have been opened with a placeInFile as its client data. A failed
// or short read gives an empty list, not a part of one.
std::vector<directoryEntry> readEntries(TIFF* tif) {
  const int fd = ((const placeInFile*)TIFFClientdata(tif))->fd;
  const uint64_t offset = TIFFCurrentDirOffset(tif);
  const bool big = TIFFIsBigTIFF(tif), swapped = TIFFIsByteSwapped(tif);
  // A classic entry is tag 2, type 2, count 4 and field 4 bytes, 12 in all; in BigTIFF count and
  // field take 8 each, which makes 20.
  const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  uint64_t entries = 0;
  if (pread(fd, &entries, countBytes, (off_t)offset) != (ssize_t)countBytes) return {};
  if (swapped) big ? TIFFSwabLong8(&entries) : TIFFSwabShort((uint16_t*)&entries);
  // libtiff reads no more entries than a classic directory can number.
  std::vector<unsigned char> table(std::min<uint64_t>(entries, 65535) * entryBytes);
  if (pread(fd, table.data(), table.size(), (off_t)(offset + countBytes)) !=
      (ssize_t)table.size())
    return {};
  std::vector<directoryEntry> read(table.size() / entryBytes);
  for (size_t i = 0; i < read.size(); i++) {
    const unsigned char* at = &table[i * entryBytes];
    directoryEntry& e = read[i];
    // Zeroed first, since a classic entry fills only 4 of its 8 bytes.
    e.count = 0;
    memcpy(&e.tag, at, 2);
    memcpy(&e.type, at + 2, 2);
    memcpy(&e.count, at + 4, big ? 8 : 4);
    // Kept in the file's byte order, because how to swap it depends on the type and on whether it
    // holds a value or an offset. entryNumber does that.
    memcpy(e.field, at + (big ? 12 : 8), big ? 8 : 4);
    if (swapped) {
      TIFFSwabShort(&e.tag), TIFFSwabShort(&e.type);
      big ? TIFFSwabLong8(&e.count) : TIFFSwabLong((uint32_t*)&e.count);
    }
  }
  return read;
}

// The range from BYTE to DOUBLE also holds ASCII and UNDEFINED, which are taken out; the 8-byte
// integers are numbered beyond it. The types for directory offsets are not counted as numbers.
bool isNumberType(uint16_t type) {
  return (type >= TIFF_BYTE && type <= TIFF_DOUBLE && type != TIFF_ASCII && type != TIFF_UNDEFINED) ||
         type == TIFF_LONG8 || type == TIFF_SLONG8;
}

// One number of a numeric type, where the entry holds it or at its offset.
std::optional<double> entryNumber(TIFF* tif, const directoryEntry& e) {
  const int width = TIFFDataWidth((TIFFDataType)e.type);
  const bool big = TIFFIsBigTIFF(tif), swapped = TIFFIsByteSwapped(tif);
  const bool fraction = e.type == TIFF_RATIONAL || e.type == TIFF_SRATIONAL;
  // TIFFDataWidth gives 0 for a type it does not know. The widest it gives is 8, the size of
  // `value`.
  if (e.count != 1 || width == 0) return std::nullopt;
  unsigned char value[8];
  // The field holds the value itself if it fits, else its offset: a DOUBLE lies elsewhere in a
  // classic file but in the entry itself in BigTIFF.
  if (width <= (big ? 8 : 4)) {
    memcpy(value, e.field, (size_t)width);
  } else {
    uint64_t offset = 0;
    memcpy(&offset, e.field, big ? 8 : 4);
    if (swapped) big ? TIFFSwabLong8(&offset) : TIFFSwabLong((uint32_t*)&offset);
    const int fd = ((const placeInFile*)TIFFClientdata(tif))->fd;
    if (pread(fd, value, (size_t)width, (off_t)offset) != width) return std::nullopt;
  }
  if (swapped && width == 2) TIFFSwabShort((uint16_t*)value);
  if (swapped && width == 4) TIFFSwabLong((uint32_t*)value);
  // A fraction is two LONGs, each in the file's order.
  if (swapped && fraction) TIFFSwabArrayOfLong((uint32_t*)value, 2);
  else if (swapped && width == 8) TIFFSwabLong8((uint64_t*)value);
  // The argument only names the type to read the bytes as. Integers of 8 bytes beyond 2^53 may be
  // rounded in the double.
  auto as = [&](auto v) { return memcpy(&v, value, sizeof v), (double)v; };
  if (fraction) {
    uint32_t parts[2];
    memcpy(parts, value, sizeof parts);
    // A fraction over 0 has no value. Otherwise 1 over 4 gives 0.25, and for the signed type
    // 0xFFFFFFFF over 2 gives -0.5.
    if (parts[1] == 0) return std::nullopt;
    return e.type == TIFF_RATIONAL ? (double)parts[0] / parts[1]
                                   : (double)(int32_t)parts[0] / (int32_t)parts[1];
  }
  switch (e.type) {
    case TIFF_BYTE: return as(uint8_t());
    case TIFF_SBYTE: return as(int8_t());
    case TIFF_SHORT: return as(uint16_t());
    case TIFF_SSHORT: return as(int16_t());
    case TIFF_LONG: return as(uint32_t());
    case TIFF_SLONG: return as(int32_t());
    case TIFF_LONG8: return as(uint64_t());
    case TIFF_SLONG8: return as(int64_t());
    case TIFF_FLOAT: return as(float());
    case TIFF_DOUBLE: return as(double());
    // Reached by types that have a width but are no numbers, such as ASCII with a count of 1.
    default: return std::nullopt;
  }
}

}  // namespace tiffRead

void knowGeoTiffTags() { tiffRead::installTiffHandlers(); }
