// Trained classes as text: the classifier's rule and reject level, the
// channels by number and name, and each mark colour's mean and covariance
// over them, with every digit that reads a number back as the same double,
// so that another image is classified by the very numbers the viewer used.
// docs/signatures-format.md describes it.
#ifndef BIVHIST_VIEWER_FILES_SIGNATUREFILE_H
#define BIVHIST_VIEWER_FILES_SIGNATUREFILE_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/pixelClassifier.h"

struct signatureSet {
  classifyRule rule = maximumLikelihood;
  double rejectLevel = 0;          // 0: none
  std::vector<int> channels;       // by number in the image they were learnt on
  std::vector<std::string> names;  // each one's name there; "" where it had none
  std::vector<trainedClass> classes;
};

// The highest version this reader takes, and the one it writes.
const int signatureFormatVersion = 1;

std::string signaturesText(const signatureSet& set);
// Written whole beside the file `path` finally names and renamed over it.
bool saveSignaturesFile(const char* path, const signatureSet& set, std::string& error);
// The set a text holds; false, with `error` naming the line and what is
// wrong, for anything this version does not write or the classifier could
// not use: a number that is not finite, counts that do not match, a
// covariance that is not symmetric, or not positive definite where the
// rule or the reject level needs it.
bool parseSignatures(const std::string& text, signatureSet& set, std::string& error);
// A regular file's text, parsed; a FIFO, a device or a folder is not opened.
bool loadSignaturesFile(const char* path, signatureSet& set, std::string& error);

// The set from what the viewer classified with: its options and the image
// whose channels they chose.
signatureSet signaturesOf(const std::vector<trainedClass>& classes, const classifyOptions& options,
                          const channelImage& image);
// The options that classify `image` by the set: its rule and level, and the
// image's channels for the set's, a named one by its name wherever it is,
// an unnamed one by its number. False, naming the channel, where the image
// lacks one, or gives one channel for two.
bool signatureOptions(const signatureSet& set, const channelImage& image,
                      classifyOptions& options, std::string& error);

#endif
