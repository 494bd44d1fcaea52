// The fuzzer's seeds: one small file of each kind the viewer reads, and
// the TIFF layouts it handles (strips, tiles, planes, pages, sample types).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// The sizes are also spelled out as text in the PPM and PGM headers and in the OME description,
// and the run-length rows code exactly 9 pixels, so a change here must be carried to those places
// by hand. The odd width makes rows end off a boundary: 27 bytes of BMP colour need 1 of padding,
// 9 one-byte indexes need 3.
const int W = 9, H = 7;

// Set once by main before the first writer runs; each writer puts a slash and its file name after
// it. The folder must already exist, since nothing here creates it.
std::string folder;

// The length comes from the string object, so zero bytes held in it reach the file.
void writeBytes(const char* name, const std::string& bytes) {
  FILE* f = fopen((folder + "/" + name).c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// 9 * 7 * 3 = 189 bytes. As 29 is odd, the pattern repeats only after 256 steps, so no two of
// these bytes are equal; byte 9 is 261 - 256 = 5.
std::vector<unsigned char> rgb() {
  std::vector<unsigned char> v(W * H * 3);
  for (size_t i = 0; i < v.size(); i++) v[i] = (unsigned char)(i * 29);
  return v;
}

// GDAL's metadata tag, which libtiff writes once it knows it.
const TIFFFieldInfo gdalMetadataField = {42112, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII,
                                         FIELD_CUSTOM, 1, 0, (char*)"GDALMetadata"};

// Each page gets its tags, then its strips or tiles, then its directory. The samples are a byte
// pattern written as it stands, whatever type `format` declares.
void writeTiff(const char* name, int samples, int bits, int format, bool tiled, bool separate,
          int pages, const char* gdalMetadata = 0, const char* description = 0) {
  TIFF* t = TIFFOpen((folder + "/" + name).c_str(), "w");
  // This must precede the TIFFSetField of tag 42112, which libtiff refuses while the tag is
  // unknown to it.
  if (gdalMetadata) TIFFMergeFieldInfo(t, &gdalMetadataField, 1);
  for (int page = 0; page < pages; page++) {
    if (gdalMetadata) TIFFSetField(t, 42112, gdalMetadata);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Even pages are uncompressed and odd ones LZW, so a file of one page is uncompressed and a
    // stack mixes both codings.
    TIFFSetField(t, TIFFTAG_COMPRESSION, page % 2 ? COMPRESSION_LZW : COMPRESSION_NONE);
    if (description && page == 0) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description);
    // TIFF wants tile sides in multiples of 16, so one tile more than covers the 9 x 7 image.
    // Strips of 3 rows cut it into 3, 3 and 1. With separate planes a chunk holds one sample per
    // pixel, otherwise all of them.
    const int cw = tiled ? 16 : W, ch = tiled ? 16 : 3, per = separate ? 1 : samples;
    if (tiled) TIFFSetField(t, TIFFTAG_TILEWIDTH, cw), TIFFSetField(t, TIFFTAG_TILELENGTH, ch);
    else TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, ch);
    // For three 16-bit samples in strips this is 9 * 3 * 3 * 16 / 8 = 162 bytes; for the float
    // tile, 16 * 16 * 32 / 8 = 1024.
    std::vector<unsigned char> chunk((size_t)cw * ch * per * bits / 8);
    // Adding the page number makes the same byte differ from page to page, so mixed-up planes of a
    // stack can be told apart. Within a page, all chunks start with the same bytes.
    for (size_t i = 0; i < chunk.size(); i++) chunk[i] = (unsigned char)(i * 13 + page);
    for (int plane = 0; plane < (separate ? samples : 1); plane++)
      for (int top = 0; top < H; top += ch) {
        // A tile is written whole, its padding included, but the last strip holds only the rows
        // left: min(3, 7 - 6) = 1, which is 9 bytes for 8-bit grey.
        if (tiled) TIFFWriteEncodedTile(t, TIFFComputeTile(t, 0, top, 0, plane), chunk.data(), chunk.size());
        else TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, top, plane), chunk.data(),
                                   (tmsize_t)W * std::min(ch, H - top) * per * bits / 8);
      }
    // Ends this page and starts an empty directory, which is why the tags are set again on each
    // turn of the loop.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// A PNG of every pixel layout: libpng writes what the fuzzer cannot, the
// checksums, so each of these is a way in past them.
void writePng(const char* name, int colourType, int bits, int interlace) {
  FILE* f = fopen((folder + "/" + name).c_str(), "wb");
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, W, H, bits, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette and its transparency must be set before png_write_info, which writes them ahead of
  // the pixels. Sixteen entries are all that 4-bit indexes can reach; alpha runs from 0 to 15 * 17
  // = 255.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    png_byte alpha[16];
    for (int i = 0; i < 16; i++) palette[i] = {(png_byte)(i * 16), (png_byte)(255 - i * 9), 7};
    for (int i = 0; i < 16; i++) alpha[i] = (png_byte)(i * 17);
    png_set_PLTE(p, info, palette, 16);
    png_set_tRNS(p, info, alpha, 16, 0);
  }
  png_write_info(p, info);
  png_set_interlace_handling(p);
  // Rows are packed and rounded up to whole bytes: 9 pixels of 2 bits take 3 bytes, 9 of 4 bits
  // take 5.
  std::vector<unsigned char> v(png_get_rowbytes(p, info) * H);
  for (size_t i = 0; i < v.size(); i++) v[i] = (unsigned char)(i * 29);
  // An 8-bit index could reach 255 with only 16 entries, so its low four bits are kept: 261
  // becomes 5, and 29 becomes 13. A 4-bit byte packs two indexes, neither above 15, and stays as
  // it is.
  if (colourType == PNG_COLOR_TYPE_PALETTE)
    for (unsigned char& index : v) index &= bits == 8 ? 15 : 255;  // within the palette
  std::vector<png_bytep> rows(H);
  for (int y = 0; y < H; y++) rows[y] = &v[y * png_get_rowbytes(p, info)];
  png_write_image(p, rows.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

void writeJpeg(const char* name) {
  FILE* f = fopen((folder + "/" + name).c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  // jpeg_set_defaults picks its settings from the input colour space, so these fields come first.
  c.image_width = W, c.image_height = H, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> v = rgb();
  for (int y = 0; y < H; y++) {
    JSAMPROW row = &v[y * W * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  fclose(f);
}

// The low `n` bytes of `v`, lowest first. A negative height arrives converted to unsigned: -7
// gives f9 ff ff ff, the two's complement a top-down BMP stores.
std::string le(unsigned v, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += (char)((v >> (8 * i)) & 0xff);
  return s;
}

// A BMP of W x H (bottom-up, or top-down when `height` is negative) with a
// palette of `colours` entries and pixels already coded.
void writeBmp(const char* name, int height, int bits, int compression, int colours,
              const std::string& pixels) {
  std::string palette;
  for (int i = 0; i < colours; i++) palette += le(0x00204060 + i * 0x00030507, 4);
  // 14 bytes of file header and 40 of image header, then 4 for each palette entry: pixels start at
  // 54 without a palette and at 54 + 1024 = 1078 with 256 colours.
  const unsigned offset = 54 + palette.size();
  writeBytes(name, "BM" + le(offset + pixels.size(), 4) + le(0, 4) + le(offset, 4) + le(40, 4) +
                       le(W, 4) + le(height, 4) + le(1, 2) + le(bits, 2) + le(compression, 4) +
                       le(pixels.size(), 4) + le(2835, 4) + le(2835, 4) + le(colours, 4) +
                       le(0, 4) + palette + pixels);
}

// Rows of W pixels in the run-length codings: a run, a literal stretch
// (padded to an even length), the end of each row, the end of the image.
std::string runLengthRows(bool fourBits) {
  std::string coded;
  for (int y = 0; y < H; y++) {
    // A run of 5 and the 4 literals below fill the 9 pixels of a row. In the 4-bit coding the
    // run's byte holds two alternating pixels: 0x12 gives 1, 2, 1, 2, 1.
    coded += std::string(1, (char)5) + (char)(fourBits ? 0x12 + y : y * 3);
    // The explicit lengths are needed because the codes begin with a zero byte, at which a plain
    // literal would end. Both stretches are already even, 2 and 4 bytes, so no padding follows.
    if (fourBits) coded += std::string("\0\x04\x34\x56", 4);       // 4 literal pixels
    else coded += std::string("\0\x04\x01\x02\x03\x04", 6);  // 4 literal pixels
    coded += std::string("\0\0", 2);
  }
  return coded + std::string("\0\x01", 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
    return 2;
  }
  folder = argv[1];
  writeTiff("grey8.tif", 1, 8, SAMPLEFORMAT_UINT, false, false, 1);
  writeTiff("rgb16.tif", 3, 16, SAMPLEFORMAT_UINT, false, false, 1);
  writeTiff("float-tiled.tif", 1, 32, SAMPLEFORMAT_IEEEFP, true, false, 1);
  writeTiff("double-planes.tif", 2, 64, SAMPLEFORMAT_IEEEFP, false, true, 1);
  writeTiff("int16-pages.tif", 1, 16, SAMPLEFORMAT_INT, false, false, 3);
  // The description is escaped twice: one XML decoding leaves "&amp;amp; x" as "&amp; x". Scale
  // and offset belong to the second sample, the texts to the first.
  writeTiff("gdal-metadata.tif", 2, 16, SAMPLEFORMAT_UINT, false, false, 1,
            "<GDALMetadata>\n"
            "  <Item name=\"DESCRIPTION\" sample=\"0\" role=\"description\">NDVI &amp;amp; x</Item>\n"
            "  <Item name=\"UNITTYPE\" sample=\"0\" role=\"unittype\">W m-2</Item>\n"
            "  <Item name=\"SCALE\" sample=\"1\" role=\"scale\">0.0001</Item>\n"
            "  <Item name=\"OFFSET\" sample=\"1\" role=\"offset\">-0.1</Item>\n"
            "</GDALMetadata>");
  // Microscopy stacks of 2 channels x 3 slices x 2 frames, as ImageJ and OME describe them.
  writeTiff("imagej-stack.tif", 1, 16, SAMPLEFORMAT_UINT, false, false, 12, 0,
            "ImageJ=1.54f\nimages=12\nchannels=2\nslices=3\nframes=2\nhyperstack=true\n");
  // XYZCT runs through slices first, then channels, then frames, so page 4 (from 0) is slice 1 of
  // channel 1 in frame 0. The sizes must multiply to the 12 pages: 2 * 3 * 2.
  writeTiff("ome-stack.tif", 1, 8, SAMPLEFORMAT_UINT, false, false, 12, 0,
            "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/"
            "2016-06\"><Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" "
            "Type=\"uint8\" SizeX=\"9\" SizeY=\"7\" SizeC=\"2\" SizeZ=\"3\" SizeT=\"2\">"
            "<Channel ID=\"Channel:0:0\" Name=\"DAPI\"/><Channel ID=\"Channel:0:1\" Name=\"GFP\"/>"
            "<TiffData IFD=\"0\" PlaneCount=\"12\"/></Pixels></Image></OME>");
  writePng("rgb.png", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE);
  writePng("rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE);
  writePng("grey.png", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE);
  writePng("grey-alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE);
  writePng("grey2.png", PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE);
  writePng("palette.png", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE);
  writePng("palette4.png", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_NONE);
  writePng("rgb16.png", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE);
  writePng("interlaced.png", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7);
  writeJpeg("rgb.jpg");
  std::vector<unsigned char> v = rgb();
  writeBytes("rgb.ppm", "P6\n9 7\n255\n" + std::string(v.begin(), v.end()));
  writeBytes("grey.pgm", "P5\n9 7\n255\n" + std::string(v.begin(), v.begin() + W * H));
  writeBytes("text.pbm", "P1\n4 2\n0 1 0 1\n1 0 1 0\n");
  writeBytes("raw.pbm", "P4\n9 2\n\xa5\x80\x5a\x00");
  // Two bytes a sample, the high one first: 0 and 29 make the first value 29. It takes 126 of the
  // 189 bytes.
  writeBytes("grey16.pgm", "P5\n9 7\n65535\n" + std::string(v.begin(), v.begin() + 2 * W * H));
  writeBytes("rgb12-text.ppm", "P3\n2 1\n4095\n0 4095 17\n4000 1 300\n");
  // A Landsat scene's metadata, as text and as JSON: its band files are not
  // beside it, but everything before them is read.
  std::string bands, scales;
  for (int b = 1; b <= 7; b++) {
    const std::string n = std::to_string(b);
    bands += "    FILE_NAME_BAND_" + n + " = \"B" + n + ".TIF\"\n";
    scales += "    REFLECTANCE_MULT_BAND_" + n + " = 2.75E-05\n    REFLECTANCE_ADD_BAND_" + n + " = -0.2\n";
  }
  writeBytes("scene_MTL.txt",
             "GROUP = LANDSAT_METADATA_FILE\n  GROUP = PRODUCT_CONTENTS\n    PROCESSING_LEVEL = \"L2SP\"\n" +
                 bands + "  END_GROUP = PRODUCT_CONTENTS\n  GROUP = IMAGE_ATTRIBUTES\n"
                 "    SENSOR_ID = \"OLI_TIRS\"\n    SUN_ELEVATION = 30.0\n  END_GROUP = IMAGE_ATTRIBUTES\n"
                 "  GROUP = LEVEL2_SURFACE_REFLECTANCE_PARAMETERS\n" + scales +
                 "  END_GROUP = LEVEL2_SURFACE_REFLECTANCE_PARAMETERS\nEND_GROUP = LANDSAT_METADATA_FILE\nEND\n");
  // Unlike the text form, this has one band, a Level-1 group for the scaling, and its numbers as
  // quoted strings.
  writeBytes("scene_MTL.json",
             "{\"LANDSAT_METADATA_FILE\": {\"PRODUCT_CONTENTS\": {\"PROCESSING_LEVEL\": \"L1TP\", "
             "\"FILE_NAME_BAND_1\": \"B1.TIF\"}, \"IMAGE_ATTRIBUTES\": {\"SENSOR_ID\": \"TM\", "
             "\"SUN_ELEVATION\": \"40\"}, \"LEVEL1_RADIOMETRIC_RESCALING\": "
             "{\"REFLECTANCE_MULT_BAND_1\": \"2E-05\", \"REFLECTANCE_ADD_BAND_1\": \"-0.1\"}}}\n");
  std::string rgbRows, indexRows;
  for (int y = 0; y < H; y++) {
    // BMP rows are padded to a multiple of 4 bytes: 27 + 1 = 28 here, 9 + 3 = 12 for the indexes.
    rgbRows += std::string((const char*)&v[y * W * 3], W * 3) + std::string(1, '\0');
    indexRows += std::string((const char*)&v[y * W], W) + std::string(3, '\0');
  }
  writeBmp("rgb.bmp", H, 24, 0, 0, rgbRows);
  writeBmp("rgb-top-down.bmp", -H, 24, 0, 0, rgbRows);
  writeBmp("palette8.bmp", H, 8, 0, 256, indexRows);
  writeBmp("rle8.bmp", H, 8, 1, 256, runLengthRows(false));
  // Four bits a pixel allow 16 colours, so no nibble of the coded rows can fall outside the
  // palette.
  writeBmp("rle4.bmp", H, 4, 2, 16, runLengthRows(true));
  // The length, 35, is given because the bytes include zeros; it must match the literal if that is
  // edited.
  writeBytes("white.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      35));
  return 0;
}
