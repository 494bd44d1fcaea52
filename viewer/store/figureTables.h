// The colocalization figures and the class signatures as tables of text,
// a row a class, which the statistics window shows and the CSV export
// writes: the same cells, the numbers in each one's own form (the window
// short, the file with every digit), an undefined figure as the style has
// it: a dash in the window, an empty field in the file.
#ifndef BIVHIST_VIEWER_STORE_FIGURETABLES_H
#define BIVHIST_VIEWER_STORE_FIGURETABLES_H

#include <optional>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/colocalization.h"
#include "viewer/store/pixelClassifier.h"

struct textGrid {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> colours;  // of each row's class, 0 for none
};

struct numberStyle {
  std::string (*number)(double);
  const char* undefined;
};

// "%.7g" and an em dash: what the window shows.
extern const numberStyle shownNumbers;
// The shortest text that reads back as the same double, in the C locale,
// and an empty field: what the CSV holds.
extern const numberStyle exactNumbers;

// A row a class: the whole image first, then as `figures` gives them.
textGrid colocalizationGrid(const colocalizationResult& figures, const numberStyle& style);
// A row a class: its pixels, means and covariances; then its separations
// from the classes after it.
textGrid signatureGrid(const classSignatures& s, const channelImage& image, const numberStyle& style);
textGrid separationGrid(const classSignatures& s, const numberStyle& style);
// A row a training class: its pixels by the class they were taken as,
// the unclassified last; then the overall accuracy and kappa.
textGrid confusionGrid(const confusionMatrix& m, const numberStyle& style);

#endif
