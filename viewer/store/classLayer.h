// The image classified from its marks: each pixel the mark colour whose
// training pixels it is most like, shown over the image at its own
// transparency and kept apart from the painted marks, with how the
// training pixels themselves came out.
#ifndef BIVHIST_VIEWER_STORE_CLASSLAYER_H
#define BIVHIST_VIEWER_STORE_CLASSLAYER_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/pixelClassifier.h"

struct classLayer {
  std::vector<unsigned char> classes;  // a mark colour a pixel, 0 none; empty until a classify
  std::vector<trainedClass> trained;   // what it was classified from
  confusionMatrix confusion;           // of the training pixels
  // The marks changed after the layer was made from them: it shows what
  // they were, not what they are.
  bool outOfDate = false;
  bool shown = true;
  double transparency = 0.5;  // the image's share where a class shows
  bool showing(size_t pixels) const { return shown && pixels > 0 && classes.size() == pixels; }
  void clear() { classes.clear(), trained.clear(), confusion = confusionMatrix(), outOfDate = false; }
};

// Each mark colour of `overlay` (a value a pixel of `image`) as the
// classifier learns it: the mean and covariance of its pixels over the
// channels chosen. False, and `error`, where a class cannot be learnt.
bool trainFromMarks(const channelImage& image, const unsigned char* overlay,
                    const std::vector<int>& channels, unsigned threads,
                    std::vector<trainedClass>& trained, std::string& error);

// `layer` made anew from the marks; on failure it is as it was.
bool classifyFromMarks(const channelImage& image, const std::vector<unsigned char>& overlay,
                       const classifyOptions& options, classLayer& layer, std::string& error);

#endif
