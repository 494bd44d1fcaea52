// Trained classes saved as a signatures file and used again: what is
// written reads back as the very numbers, hostile files are refused with
// what is wrong, the channels are found by name in another image, only the
// channels ticked are learnt from, and bivhist-apply's class map is the
// viewer's, pixel for pixel, whether the image is read whole or in bands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <math.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>

#include "batch/applyRun.h"
#include "classifyWindow.h"
#include "viewer/files/imageFiles.h"
#include "viewer/files/selectionFile.h"
#include "viewer/files/signatureFile.h"
#include "viewer/store/classLayer.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/classifyPanel.h"

namespace {

// Builds a path under the test temp folder. The process id keeps two runs at the same time off
// each other's files; within one process the names must differ, or the earlier file be unlinked
// first.
std::string scratch(const std::string& name) {
  return testing::TempDir() + "/sig" + std::to_string(getpid()) + "-" + name;
}

// Reads the file in binary, so that no byte is translated before a comparison. A file that cannot
// be opened gives an empty string, not an error, so callers must know by other means that the file
// exists.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Three float channels of three clusters whose values have long fractions,
// with a few pixels of each cluster painted in its colour.
struct markedImage {
  // The overlay has one byte per pixel, row by row, like the channels: 0 is unmarked, and other
  // values are the class a pixel is painted as.
  channelImage image;
  std::vector<unsigned char> overlay;
};

// The generator starts from a fixed seed, so the same arguments give the same image each time in a
// build; the tests rely on no particular sample value.
markedImage clusters(int w, int h, int channels = 3, unsigned seed = 5) {
  markedImage m;
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  m.image.width = w, m.image.height = h;
  std::vector<std::vector<float>> samples(channels, std::vector<float>((size_t)w * h));
  m.overlay.assign((size_t)w * h, 0);
  for (int i = 0; i < w * h; i++) {
    // The clusters alternate from pixel to pixel instead of filling regions, so every row of a few
    // pixels holds all three.
    const int k = i % 3;
    // Drawn once per pixel and added to the odd channels only: these vary together, while the even
    // ones have only their own noise.
    const double a = normal(rng);
    // Cluster k is centred on 10 * ((k + c) % 3) + 1/3 in channel c, so the order of the clusters
    // turns from channel to channel: cluster 2 is at 20.33 in channel 0 and at 0.33 in channel 1.
    // The spread grows with k, which gives each class a covariance of its own.
    for (int c = 0; c < channels; c++)
      samples[c][i] = (float)(10 * ((k + c) % 3) + 1.0 / 3 + (1 + k) * normal(rng) + (c % 2) * a);
    // 11 and 3 have no common factor, so the marks reach all the clusters in turn: pixel 0 gets
    // mark 1, pixel 11 mark 3, pixel 22 mark 2. A 30 by 20 image has 55 marks, 18 or 19 for each
    // class.
    if (i % 11 == 0) m.overlay[i] = (unsigned char)(k + 1);
  }
  for (int c = 0; c < channels; c++) {
    // The samples are moved, not copied, so samples[c] must not be used after this.
    m.image.channels.push_back(std::move(samples[c]));
    m.image.names.push_back("band " + std::to_string(c));
  }
  // No channel has a no-data value; the list still needs one entry per channel.
  m.image.noData.assign(channels, std::nullopt);
  return m;
}

// Trains on the marks and packs the result with the options. The same channel list goes to the
// training and into the options, because the means and covariances follow its order. A failed
// training is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the caller then gets a set without usable classes.
signatureSet trainedSet(const markedImage& m, classifyRule rule, double level,
                        const std::vector<int>& channels) {
  classifyOptions options;
  options.rule = rule, options.rejectLevel = level, options.channels = channels;
  std::vector<trainedClass> trained;
  std::string error;
  EXPECT_TRUE(trainFromMarks(m.image, m.overlay.data(), channels, 2, trained, error)) << error;
  return signaturesOf(trained, options, m.image);
}

void expectSameSet(const signatureSet& a, const signatureSet& b) {
  EXPECT_EQ(a.rule, b.rule);
  EXPECT_EQ(a.rejectLevel, b.rejectLevel);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.names, b.names);
  // Guards the indexing of b below. ASSERT leaves only this helper, so the calling test goes on
  // after a mismatch.
  ASSERT_EQ(a.classes.size(), b.classes.size());
  for (size_t k = 0; k < a.classes.size(); k++) {
    EXPECT_EQ(a.classes[k].value, b.classes[k].value);
    EXPECT_EQ(a.classes[k].mean, b.classes[k].mean);  // bit for bit
    EXPECT_EQ(a.classes[k].covariance, b.classes[k].covariance);
  }
}

TEST(SignatureFileTest, WhatIsWrittenReadsBackExactly) {
  markedImage m = clusters(30, 20);
  // The format goes line by line and uses the backslash for escapes, so a raw newline, carriage
  // return or backslash in a name would break its channel line or read back as something else.
  m.image.names[1] = "near \\ infrared\nsecond line\r";
  // An unnamed channel has to come back as an empty name, not be dropped or refused.
  m.image.names[2] = "";
  const struct {
    classifyRule rule;
    double level;
  } cases[] = {{minimumDistance, 0}, {mahalanobis, 0.9}, {maximumLikelihood, 0.99}};
  // This round trip stays in memory, text to set; the one after the loop goes through a file as
  // well.
  for (const auto& c : cases) {
    const signatureSet set = trainedSet(m, c.rule, c.level, {0, 1, 2});
    signatureSet back;
    std::string error;
    ASSERT_TRUE(parseSignatures(signaturesText(set), back, error)) << error;
    expectSameSet(set, back);
  }
  // The channels are listed out of order on purpose: the order has to survive, because the numbers
  // of each mean and covariance row go by it.
  const signatureSet set = trainedSet(m, maximumLikelihood, 0.95, {2, 0});
  const std::string path = scratch("exact.sig");
  std::string error;
  ASSERT_TRUE(saveSignaturesFile(path.c_str(), set, error)) << error;
  signatureSet back;
  ASSERT_TRUE(loadSignaturesFile(path.c_str(), back, error)) << error;
  expectSameSet(set, back);
  EXPECT_EQ(back.channels, (std::vector<int>{2, 0}));
  unlink(path.c_str());
}

// The valid text that the tests below change one piece at a time. Channel 3 has no name, and
// 0.94999999999999996 is 0.95 with enough digits to read back as the same double. Both covariances
// are symmetric and positive definite: the first has determinant 4 * 3 - 1 * 1 = 11, the second
// 10.
const char* const goodText =
    "bivhist-signatures 1\n"
    "# two classes over two channels\n"
    "method maximum-likelihood\n"
    "reject 0.94999999999999996\n"
    "channels 2\n"
    "channel 0 red\n"
    "channel 3\n"
    "classes 2\n"
    "class 1\n"
    "mean 10.5 20\n"
    "row 4 1\n"
    "row 1 3\n"
    "class 4\n"
    "mean 30 -2.25\n"
    "row 2 0\n"
    "row 0 5\n"
    "end\n";

// Changes the first occurrence only, so the piece given must be long enough to hit the right line.
// If it is not in the text, the test fails here and the text comes back unchanged, where replace()
// at npos would throw.
std::string replaced(const std::string& from, const std::string& to) {
  std::string text = goodText;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SignatureFileTest, HostileTextsAreRefusedWithWhatIsWrong) {
  signatureSet set;
  std::string error;
  // The unchanged text must parse first; otherwise the refusals below could come from something
  // other than the change each case makes.
  ASSERT_TRUE(parseSignatures(goodText, set, error)) << error;
  EXPECT_EQ(set.names, (std::vector<std::string>{"red", ""}));
  EXPECT_EQ(set.classes[1].mean[1], -2.25);
  // Each case pairs a text with a part of the message it must give, so a text refused for another
  // reason fails too. The rows 1 2 and 2 1 are symmetric, but their determinant is 1 - 4 = -3, so
  // they reach the check for positive definiteness; in 2O the last character is a letter.
  const struct {
    std::string text, says;
  } cases[] = {
      {"", "not a signatures file"},
      {"bivhist-selection 1\nend\n", "not a signatures file"},
      {replaced("signatures 1", "signatures 2"), "version 2"},
      {replaced("signatures 1", "signatures x"), "no version"},
      {replaced("maximum-likelihood", "nearest"), "a method is"},
      {replaced("method maximum-likelihood\n", ""), "'reject' where 'method RULE'"},
      {replaced("0.94999999999999996", "1.5"), "reject level '1.5'"},
      {replaced("0.94999999999999996", "nan"), "reject level 'nan'"},
      {replaced("channels 2", "channels 0"), "1 to 64"},
      {replaced("channels 2", "channels 65"), "1 to 64"},
      {replaced("channels 2", "channels 3"), "counts 3 channels, and 2"},
      {replaced("channels 2", "channels 1"), "'channel' where 'classes COUNT'"},
      {replaced("channel 3", "channel 0"), "listed twice"},
      {replaced("channel 0 red", "channel 0 r\\ed"), "backslash"},
      {replaced("channel 3", "channel -3"), "a channel is"},
      {replaced("classes 2", "classes 3"), "counts 3 classes, and 2"},
      {replaced("classes 2", "classes 1"), "a class past the 1"},
      {replaced("classes 2", "classes 99999999999999999999"), "1 to 255"},
      {replaced("class 4", "class 1"), "class 1 comes twice"},
      {replaced("class 4", "class 0"), "mark colour 1 to 255"},
      {replaced("mean 10.5 20", "mean 10.5 nan"), "not a finite number"},
      {replaced("mean 10.5 20", "mean 10.5"), "1 numbers where 2"},
      {replaced("mean 10.5 20", "mean 10.5 2O"), "'2O' is not a number"},
      {replaced("row 4 1\n", "row 4 inf\n"), "not a finite number"},
      {replaced("row 4 1\nrow 1 3", "row 4 1\nrow 1.5 3"), "not symmetric"},
      {replaced("row 4 1\nrow 1 3", "row 1 2\nrow 2 1"), "not positive definite"},
      {replaced("row 4 1\nrow 1 3", "row 1 2\nrow 2 1") + "x", "not positive definite"},
      {replaced("row 2 0\nrow 0 5\n", "row 2 0\n"), "'end' where row 2 of class 4"},
      {replaced("end\n", ""), "no end line"},
      {replaced("end\n", "end\nclass 5\n"), "text after the end line"},
      {replaced("class 4\n", "stroke 4\n"), "'stroke' is not a line"},
  };
  for (const auto& c : cases) {
    // Cleared so that the message of the case before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(parseSignatures(c.text, set, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.says << ": " << error;
  }
  // A covariance that is not positive definite serves the plain distance
  // without a reject level, which never uses it.
  std::string plain = replaced("row 4 1\nrow 1 3", "row 1 2\nrow 2 1");
  // 18 and 19 are the lengths of the two pieces being replaced. Both have to change: another rule,
  // or a reject level, would bring the covariance into use again.
  plain.replace(plain.find("maximum-likelihood"), 18, "minimum-distance");
  plain.replace(plain.find("0.94999999999999996"), 19, "none");
  EXPECT_TRUE(parseSignatures(plain, set, error)) << error;
  // Cut anywhere before its end line, a file is refused.
  const std::string whole = goodText;
  // The longest cut here also loses the newline of the last row. The text that lacks exactly its
  // end line is in the table above, and cuts inside the end line are not tried.
  for (size_t n = 0; n + 4 < whole.size(); n++)
    EXPECT_FALSE(parseSignatures(whole.substr(0, n), set, error)) << n;
}

TEST(SignatureFileTest, WhatIsNotARegularFileOfSignaturesIsNotRead) {
  signatureSet set;
  std::string error;
  const std::string fifo = scratch("fifo.sig"), folder = scratch("folder.sig"),
                    huge = scratch("huge.sig"), good = scratch("good.sig"),
                    link = scratch("link.sig");
  // Opening a FIFO to read normally blocks until something opens it to write, and here nothing
  // does, so a loader that simply opened it would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(loadSignaturesFile(fifo.c_str(), set, error));  // and does not wait for a writer
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_FALSE(loadSignaturesFile(folder.c_str(), set, error));
  // A sparse file of 100 MB: refused at its bound, never read whole.
  const int fd = open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length without writing any data, so the file takes almost no disk space and would
  // read as zeros.
  ASSERT_EQ(ftruncate(fd, 100 << 20), 0);
  close(fd);
  EXPECT_FALSE(loadSignaturesFile(huge.c_str(), set, error));
  // The message shows that the size was the reason. Zeros would be refused as text too, but only
  // after being read.
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  EXPECT_FALSE(loadSignaturesFile(scratch("missing.sig").c_str(), set, error));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded through the link.
  std::ofstream(good) << goodText;
  // A symbolic link is followed: what counts is that it leads to a regular file.
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  EXPECT_TRUE(loadSignaturesFile(link.c_str(), set, error)) << error;
  // Nothing is written where the folder cannot be written.
  EXPECT_FALSE(saveSignaturesFile((scratch("nowhere") + "/x.sig").c_str(), set, error));
  EXPECT_FALSE(error.empty());
  for (const std::string& p : {fifo, huge, good, link}) unlink(p.c_str());
  // unlink() does not remove a folder, so this one goes separately, and it must be empty.
  rmdir(folder.c_str());
}

TEST(SignatureFileTest, ChannelsAreFoundByNameWhereverTheyAre) {
  signatureSet set;
  std::string error;
  ASSERT_TRUE(parseSignatures(goodText, set, error)) << error;  // 'red' (0), and 3 unnamed
  channelImage other;
  // Five channels without a single sample: the matching needs only their number and their names.
  other.channels.assign(5, std::vector<uint8_t>());
  other.names = {"blue", "green", "red", "", ""};
  classifyOptions options;
  ASSERT_TRUE(signatureOptions(set, other, options, error)) << error;
  // 'red' was channel 0 where the set was made and is found at 2 here by its name; the unnamed
  // channel has only its number to go by and stays 3.
  EXPECT_EQ(options.channels, (std::vector<int>{2, 3}));
  EXPECT_EQ(options.rule, maximumLikelihood);
  // Exact equality holds because the digits in the file and the literal 0.95 round to the same
  // double.
  EXPECT_EQ(options.rejectLevel, 0.95);
  // Channel 0 still exists, but a channel with a name is not taken by its number when the name is
  // missing.
  other.names[2] = "infrared";
  EXPECT_FALSE(signatureOptions(set, other, options, error));
  EXPECT_NE(error.find("channel 'red' (0 where it was made)"), std::string::npos) << error;
  other.names = {"", "", "", "red"};  // 'red' is the image's 3, which the unnamed 3 is too
  other.channels.resize(4);
  EXPECT_FALSE(signatureOptions(set, other, options, error));
  EXPECT_NE(error.find("stands for both"), std::string::npos) << error;
  // 'red' is found at 0, but the unnamed channel's number is past the end of a one-channel image.
  other.names = {"red"};
  other.channels.resize(1);
  EXPECT_FALSE(signatureOptions(set, other, options, error));
  EXPECT_NE(error.find("no channel 3"), std::string::npos) << error;
}

// Channels left unticked take no part: an image of more channels than
// signatures are learnt over trains on the few ticked, and gives the very
// numbers an image of those channels alone does, though the others have no
// data where some training pixels lie.
TEST(ClassTrainingTest, OnlyTheTickedChannelsAreLearntFrom) {
  markedImage wide = clusters(30, 20, 70);
  // None of these is a channel trained on below. Every fourth pixel loses its value, among them
  // the marked pixels 0, 44 and 88, so a training that looked at unticked channels would drop
  // those pixels and get other means.
  for (int c : {0, 5, 69}) {
    auto& v = std::get<std::vector<float>>(wide.image.channels[c]);
    for (size_t i = 0; i < v.size(); i += 4) v[i] = NAN;
  }
  // Copied after the gaps are made, with the same marks. Channels 3 and 10 become 0 and 1, and the
  // names and no-data entries are cut down to match the channels.
  markedImage narrow = wide;
  narrow.image.channels = {wide.image.channels[3], wide.image.channels[10]};
  narrow.image.names = {wide.image.names[3], wide.image.names[10]};
  narrow.image.noData.assign(2, std::nullopt);
  std::vector<trainedClass> fromWide, fromNarrow;
  std::string error;
  ASSERT_TRUE(trainFromMarks(wide.image, wide.overlay.data(), {3, 10}, 2, fromWide, error)) << error;
  // The fourth argument differs from the call above, and the results must be equal all the same.
  ASSERT_TRUE(trainFromMarks(narrow.image, narrow.overlay.data(), {0, 1}, 3, fromNarrow, error)) << error;
  ASSERT_EQ(fromWide.size(), 3u);
  ASSERT_EQ(fromNarrow.size(), 3u);
  for (size_t k = 0; k < 3; k++) {
    // Compared without a tolerance: the unticked channels may not change even the rounding.
    EXPECT_EQ(fromWide[k].mean, fromNarrow[k].mean);
    EXPECT_EQ(fromWide[k].covariance, fromNarrow[k].covariance);
  }
  // And the layer of the 70-channel image classifies over the two.
  classifyOptions options;
  options.channels = {3, 10};
  classLayer layer;
  ASSERT_TRUE(classifyFromMarks(wide.image, wide.overlay, options, layer, error)) << error;
  // A signature computation over chosen channels names the image's channels.
  const classSignatures s = computeSignatures(wide.image, wide.overlay.data(), {3, 10}, 3, 10, 1);
  EXPECT_EQ(s.channels, 2);
  // These are the image's own channel numbers, not positions 0 and 1 in the list given.
  EXPECT_EQ(s.used, (std::vector<int>{3, 10}));
  ASSERT_FALSE(s.pairs.empty());
  EXPECT_TRUE(s.pairs[0].jmPair.has_value());
}

// Float or 16-bit channels, written in strips of 3 rows so that a band of
// rows holds several.
template <class T>
void writeTiff(const std::string& path, const channelImage& image) {
  // T sets both the sample size and the sample format. The source channels must hold floats, or
  // std::get throws. The cast drops the fraction and needs values within T's range, so for
  // uint16_t the caller has to remove negative values first.
  const int w = image.width, h = image.height, n = image.channelCount();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, n);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (int)(8 * sizeof(T)));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
               std::is_floating_point<T>::value ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  // Interleaved samples, which the row buffer below must match: channel c of pixel x is at x * n +
  // c, so with three channels, channel 1 of pixel 2 is at 7.
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
  std::vector<T> row((size_t)w * n);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++)
      for (int c = 0; c < n; c++)
        row[(size_t)x * n + c] = (T)std::get<std::vector<float>>(image.channels[c])[(size_t)y * w + x];
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing writes what is still buffered and the directory of tags; the file cannot be read back
  // before this.
  TIFFClose(tif);
}

struct batchCase {
  bool floating, inBands, withSelection;
};

// One test body run for each combination of sample type, way of reading and selection listed
// below.
class BatchClassifyTest : public testing::TestWithParam<batchCase> {};

// The viewer opens the file, learns the classes from its marks, classifies
// and saves the classes; bivhist-apply classifies the file by the saved
// signatures: the two files hold the same pixels, byte for byte.
TEST_P(BatchClassifyTest, TheClassMapIsTheViewersPixelForPixel) {
  const batchCase c = GetParam();
  // 29 rows do not divide into strips of 3, so the last strip has only 2 rows and the last band
  // ends on a short strip.
  markedImage m = clusters(37, 29);
  // 16-bit samples have no sign and no fraction: negative values become 0, and the factor 300
  // keeps the detail that truncation would lose, as a centre of 20.33 becomes about 6100.
  if (!c.floating)
    for (auto& channel : m.image.channels)
      for (float& v : std::get<std::vector<float>>(channel)) v = std::max(0.0f, v * 300);
  const std::string tiff = scratch(std::string("batch") + (c.floating ? "f" : "i") + ".tif");
  if (c.floating) writeTiff<float>(tiff, m.image);
  else writeTiff<uint16_t>(tiff, m.image);
  std::string error;
  viewerIO io;
  channelImage opened;
  // The viewer's side works on the file too, not on m.image, because the 16-bit file holds
  // truncated values and both sides must start from the same pixels.
  ASSERT_TRUE(loadImageFile(tiff.c_str(), opened, error)) << error;
  io.setImage(opened);
  io.marks.overlay = m.overlay;
  classifyOptions options;
  // The channels are out of order here as well, so a side that sorted them without reordering the
  // means would give a different map.
  options.rule = maximumLikelihood, options.rejectLevel = 0.95, options.channels = {2, 0};
  // Besides the class map this leaves the trained classes in io.layer, which are what the
  // signatures are saved from below.
  ASSERT_TRUE(classifyFromMarks(io.image, io.marks.overlay, options, io.layer, error)) << error;
  const std::string viewerClasses = scratch("viewer-classes.tif"), sigs = scratch("batch.sig");
  ASSERT_TRUE(io.saveClasses(viewerClasses.c_str(), error)) << error;
  ASSERT_TRUE(saveSignaturesFile(sigs.c_str(), signaturesOf(io.layer.trained, options, io.image), error))
      << error;

  signatureSet set;
  // The set used comes from the file, not from memory, so that any rounding in the text could show
  // as a differing pixel.
  ASSERT_TRUE(loadSignaturesFile(sigs.c_str(), set, error)) << error;
  applyOptions apply;
  apply.outputFolder = testing::TempDir();
  // The options hold a pointer to the set, which must stay alive and unchanged until the image is
  // done.
  apply.force = true, apply.threads = 3, apply.signatures = &set;
  // A strip of 3 rows, 37 pixels and 3 channels is 1332 bytes as floats and 666 as 16-bit, so 4000
  // bytes is the size of three strips or of six; the whole image is larger either way.
  apply.inBands = c.inBands, apply.bandBytes = 4000;  // a few strips a band
  selection chosen;
  if (c.withSelection) {
    ASSERT_TRUE(parseSelection("bivhist-selection 1\npair 0 1\nstroke 2 1\ndisc 0 0 1e9 1e9\nend\n",
                               chosen, error))
        << error;
  }
  imageOutcome outcome;
  // With a null selection the image is only classified; with one it gets a mask as well.
  ASSERT_TRUE(applyToImageFile(c.withSelection ? &chosen : nullptr, tiff, apply, outcome))
      << outcome.error;
  // Without this the comparison could pass on the other way of reading and prove nothing about the
  // one asked for.
  EXPECT_EQ(outcome.readInBands, c.inBands);
  EXPECT_TRUE(outcome.classified);
  EXPECT_EQ(outcome.marked, c.withSelection);
  channelImage batch, viewer;
  ASSERT_TRUE(loadImageFile(outcome.classes.c_str(), batch, error)) << error;
  ASSERT_TRUE(loadImageFile(viewerClasses.c_str(), viewer, error)) << error;
  // The pixels are compared first, so a failure tells a wrong class from a mere difference in how
  // the file is written, which the next line would catch.
  EXPECT_EQ(std::get<std::vector<uint8_t>>(batch.channels[0]), io.layer.classes);
  EXPECT_EQ(fileText(outcome.classes), fileText(viewerClasses));
  // Count 0 is that of the rejected pixels. There must be some, or the comparison would say
  // nothing about the reject level.
  size_t rejected = outcome.classCounts[0];
  EXPECT_GT(rejected, 0u);
  EXPECT_EQ(access(outcome.mask.c_str(), F_OK) == 0, c.withSelection);
  // The mask does not exist in the cases without a selection; unlink() then just fails, which does
  // no harm.
  for (const std::string& p : {tiff, viewerClasses, sigs, outcome.classes, outcome.mask, outcome.statistics})
    unlink(p.c_str());
}

// Four of the eight combinations, chosen so that any two of the three settings still meet in all
// four ways.
INSTANTIATE_TEST_SUITE_P(Reads, BatchClassifyTest,
                         testing::Values(batchCase{true, false, false}, batchCase{true, true, true},
                                         batchCase{false, true, false}, batchCase{false, false, true}));

// An image without a channel of the signatures is refused by its name, and
// nothing of it is written: not the mask either.
TEST(BatchClassifyTest, AnImageLackingAChannelWritesNothing) {
  const markedImage m = clusters(20, 10);
  signatureSet set = trainedSet(m, mahalanobis, 0, {0, 1});
  // Replaced after the training, which needed real channels. The unnamed one is found by its
  // number 0, so only 'thermal' can be what is missing.
  set.names = {"", "thermal"};
  const std::string tiff = scratch("lacking.tif");
  writeTiff<float>(tiff, m.image);
  selection chosen;
  std::string error;
  ASSERT_TRUE(parseSelection("bivhist-selection 1\npair 0 1\nstroke 2 1\ndisc 0 0 1e9 1e9\nend\n",
                             chosen, error));
  // Both ways of reading are tried, since each has to find the missing channel before it creates
  // any output.
  for (bool inBands : {false, true}) {
    applyOptions apply;
    apply.outputFolder = testing::TempDir();
    apply.force = true, apply.signatures = &set, apply.inBands = inBands;
    imageOutcome outcome;
    EXPECT_FALSE(applyToImageFile(&chosen, tiff, apply, outcome));
    EXPECT_NE(outcome.error.find("channel 'thermal'"), std::string::npos) << outcome.error;
    EXPECT_NE(access(outcome.mask.c_str(), F_OK), 0);
    EXPECT_NE(access(outcome.classes.c_str(), F_OK), 0);
  }
  unlink(tiff.c_str());
}

// The window's Save signatures writes what its Classify learns, with its
// choices; a change of the marks after a classify says the layer is out
// of date, until the next classify.
TEST(ClassifyWindowTest, SavesItsSignaturesAndSaysWhenTheLayerIsOutOfDate) {
  markedImage m = clusters(30, 20);
  // The panel keeps working on this object through the pointer it is given, so io has to outlive
  // it.
  viewerIO io;
  io.setImage(m.image);
  classifyPanel* p = make_classify_panel(&io);
  const std::string path = scratch("window.sig");
  EXPECT_FALSE(p->saveSignatures(path.c_str()));  // nothing painted
  EXPECT_NE(std::string(p->messageBox->label()).find("not saved: no class"), std::string::npos)
      << p->messageBox->label();
  io.marks.overlay = m.overlay;
  // The browser counts its items from 1, so item 2 is channel 1. Unticking it leaves channels 0
  // and 2, as checked below.
  p->channelList->checked(2, 0);
  p->ruleChoice->value((int)mahalanobis);
  // Entry 3 of the list is the level 0.99, which the file must show.
  p->rejectChoice->value(3);
  // Saved before anything is classified, so the signatures are learnt by the save itself; the
  // comparison below shows that Classify then learns the same numbers.
  ASSERT_TRUE(p->saveSignatures(path.c_str())) << p->messageBox->label();
  ASSERT_TRUE(p->classify()) << p->messageBox->label();
  signatureSet set;
  std::string error;
  ASSERT_TRUE(loadSignaturesFile(path.c_str(), set, error)) << error;
  EXPECT_EQ(set.rule, mahalanobis);
  EXPECT_EQ(set.rejectLevel, 0.99);
  EXPECT_EQ(set.channels, (std::vector<int>{0, 2}));
  EXPECT_EQ(set.names, (std::vector<std::string>{"band 0", "band 2"}));
  ASSERT_EQ(set.classes.size(), io.layer.trained.size());
  for (size_t k = 0; k < set.classes.size(); k++) {
    EXPECT_EQ(set.classes[k].mean, io.layer.trained[k].mean);
    EXPECT_EQ(set.classes[k].covariance, io.layer.trained[k].covariance);
  }
  EXPECT_FALSE(io.layer.outOfDate);
  std::vector<unsigned char> marks = m.overlay;
  // Pixel 1 was not painted, as only multiples of 11 are, so this is a real change of the marks.
  marks[1] = 1;
  // Goes through setMarks(), unlike the direct assignment above, and this call is what flags the
  // layer and changes the panel's message.
  io.marks.setMarks(marks);
  EXPECT_TRUE(io.layer.outOfDate);
  EXPECT_NE(std::string(p->messageBox->label()).find("out of date"), std::string::npos)
      << p->messageBox->label();
  ASSERT_TRUE(p->classify()) << p->messageBox->label();
  EXPECT_FALSE(io.layer.outOfDate);
  unlink(path.c_str());
  // The window goes first, because its pointer is read from the panel; deleting it also deletes
  // the widgets inside it.
  delete p->window;
  delete p;
}

}  // namespace
