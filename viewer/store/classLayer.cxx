/*
 * Learns a mean and a covariance for the painted classes and classifies the whole image from them.
 * classifyFromMarks checks that there is one mark a pixel, has trainFromMarks turn the result of
 * computeSignatures into trainedClass records, hands these to classifyPixels and sets the outcome
 * against the marks. The work is done in locals that go into the layer at the end, so a failure on
 * the way leaves the layer as it was.
 */
#include "viewer/store/classLayer.h"

#include <new>

#include "viewer/store/classSignatures.h"

bool trainFromMarks(const channelImage& image, const unsigned char* overlay,
                    const std::vector<int>& channels, unsigned threads,
                    std::vector<trainedClass>& trained, std::string& error) {
  if (channels.empty()) {
    error = "no channel is chosen";
    return false;
  }
  if ((int)channels.size() > mostSignatureChannels) {
    error = "classes are learnt over " + std::to_string(mostSignatureChannels) +
            " channels at most; " + std::to_string(channels.size()) + " are chosen";
    return false;
  }
  for (int c : channels)
    if (c < 0 || c >= image.channelCount()) {
      error = "channel " + std::to_string(c) + " does not exist";
      return false;
    }
  // Over the channels chosen alone: one left out has no say in which
  // pixels count, and costs nothing.
  const classSignatures all = computeSignatures(image, overlay, channels, -1, -1, threads);
  const int k = (int)channels.size();
  // Cleared once the channels have passed and filled class by class, so after a later refusal it
  // can still hold the classes learnt before it.
  trained.clear();
  for (const classSignature& s : all.classes) {
    if (s.value == 0 || s.pixels == 0) continue;
    const std::string name = "class " + std::to_string(s.value);
    if (s.pixels < 2) {
      error = name + " has one pixel: paint more of it to learn how it varies";
      return false;
    }
    trainedClass t{s.value, std::vector<double>(k), std::vector<double>((size_t)k * k)};
    // `i` and `j` are positions in `channels`, as the signature's means and covariance are
    // indexed; the image's own number, channels[i], goes into the messages alone. With channels
    // {4, 1}, the covariance of 4 and 1 is entry 0 * 2 + 1.
    for (int i = 0; i < k; i++) {
      const int a = channels[i];
      if (!s.means[i]) {
        error = name + " has no measured value in channel " + std::to_string(a);
        return false;
      }
      t.mean[i] = *s.means[i];
      for (int j = 0; j < k; j++) {
        const std::optional<double>& v = s.covariance.empty()
                                             ? std::optional<double>()
                                             : s.covariance[(size_t)i * k + j];
        if (!v) {
          error = name + " has too few pixels measured in channels " + std::to_string(a) +
                  " and " + std::to_string(channels[j]) + " for a covariance";
          return false;
        }
        t.covariance[(size_t)i * k + j] = *v;
      }
    }
    trained.push_back(std::move(t));
  }
  if (trained.empty()) {
    error = "no class is painted: paint some pixels of each class first";
    return false;
  }
  return true;
}

bool classifyFromMarks(const channelImage& image, const std::vector<unsigned char>& overlay,
                       const classifyOptions& options, classLayer& layer, std::string& error) {
  if (overlay.size() != (size_t)image.pixelCount()) {
    error = "the marks do not cover the image";
    return false;
  }
  try {
    std::vector<trainedClass> trained;
    if (!trainFromMarks(image, overlay.data(), options.channels, options.threads, trained, error))
      return false;
    std::vector<unsigned char> classes;
    if (!classifyPixels(image, trained, options, classes, error)) return false;
    // Must come before the swaps, while `classes` and `trained` still hold the new result; the
    // swaps themselves allocate nothing.
    layer.confusion = confusionOf(overlay, classes, trained);
    layer.classes.swap(classes);
    layer.trained.swap(trained);
    return true;
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory to classify the image";
    return false;
  }
}
