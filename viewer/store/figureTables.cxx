/*
 * Turns computed figures into grids of text: a header, rows of cells and one colour for each row.
 * The style passed in decides only how numbers and undefined figures read. Cells meet their header
 * by position alone, so a column added or moved in one must change in the other too, and a row
 * pushed needs its colour pushed with it.
 */
#include "viewer/store/figureTables.h"

#include <stdio.h>

#include <charconv>

#include "viewer/store/markStatistics.h"

namespace {

std::string shortText(double v) {
  char text[32];
  snprintf(text, sizeof text, "%.7g", v);
  return text;
}

std::string exactText(double v) {
  char text[32];
  // to_chars() writes no terminating zero, so the string is built from the start and end pointers;
  // a double's shortest form, at most 24 characters, fits.
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string cell(const std::optional<double>& v, const numberStyle& style) {
  return v ? style.number(*v) : style.undefined;
}

}  // namespace

const numberStyle shownNumbers = {shortText, "\xe2\x80\x94"};
const numberStyle exactNumbers = {exactText, ""};

textGrid colocalizationGrid(const colocalizationResult& figures, const numberStyle& style) {
  textGrid g;
  g.header = {"Class", "Pixels", "Pearson r", "Spearman rho", "Li ICQ", "Slope", "Intercept",
              "X threshold", "Y threshold", "Manders M1", "Manders M2"};
  auto add = [&](const std::string& name, int colour, const pairFigures& f) {
    g.rows.push_back({name, std::to_string(f.pixels), cell(f.pearson, style), cell(f.spearman, style),
                      cell(f.icq, style), cell(f.slope, style), cell(f.intercept, style),
                      cell(f.thresholdX, style), cell(f.thresholdY, style), cell(f.m1, style),
                      cell(f.m2, style)});
    g.colours.push_back(colour);
  };
  add("Whole image", 0, figures.whole);
  for (size_t k = 0; k < figures.classes.size(); k++)
    add(markClassName(figures.classes[k]), figures.classes[k], figures.byClass[k]);
  return g;
}

textGrid signatureGrid(const classSignatures& s, const channelImage& image, const numberStyle& style) {
  textGrid g;
  g.header = {"Class", "Pixels", "Covariance"};
  const int n = s.channels;
  // Without classes the header stops at the three fixed columns. Otherwise 3 channels add 3 means
  // and 6 covariances, 12 columns in all.
  for (int c = 0; c < n && !s.classes.empty(); c++)
    g.header.push_back(statisticsChannelLabel(image, c) + " mean");
  for (int a = 0; a < n && !s.classes.empty(); a++)
    for (int b = a; b < n; b++) g.header.push_back("cov " + std::to_string(a) + "," + std::to_string(b));
  for (const classSignature& k : s.classes) {
    std::vector<std::string> row = {markClassName(k.value), std::to_string(k.pixels),
                                    k.singular.empty() ? "usable" : k.singular};
    for (int c = 0; c < n; c++) row.push_back(cell(k.means[c], style));
    // The matrix is stored whole, row by row, but is symmetric, so only b >= a is written, in the
    // header's order: with 3 channels, a = 1 and b = 2 read element 5.
    for (int a = 0; a < n; a++)
      for (int b = a; b < n; b++) row.push_back(cell(k.covariance[(size_t)a * n + b], style));
    g.rows.push_back(row);
    g.colours.push_back(k.value);
  }
  return g;
}

textGrid separationGrid(const classSignatures& s, const numberStyle& style) {
  textGrid g;
  g.header = {"Classes", "JM", "Divergence", "JM (plotted pair)", "Divergence (plotted pair)", "Separable"};
  for (const classSeparation& p : s.pairs) {
    const std::string names = markClassName(s.classes[p.first].value) + " - " + markClassName(s.classes[p.second].value);
    // The absent jm is tested before hard(), so a pair without that figure reads "cannot tell"
    // instead of getting a verdict.
    g.rows.push_back({names, cell(p.jm, style), cell(p.divergence, style), cell(p.jmPair, style),
                      cell(p.divergencePair, style),
                      !p.jm ? "cannot tell" : p.hard() ? "hard to separate" : "yes"});
    g.colours.push_back(0);
  }
  return g;
}

textGrid confusionGrid(const confusionMatrix& m, const numberStyle& style) {
  textGrid g;
  if (m.values.empty()) return g;
  g.header = {"Trained as"};
  for (int v : m.values) g.header.push_back(markClassName(v));
  g.header.push_back("Unclassified");
  for (size_t r = 0; r < m.values.size(); r++) {
    std::vector<std::string> row = {markClassName(m.values[r])};
    for (long long n : m.counts[r]) row.push_back(std::to_string(n));
    g.rows.push_back(row);
    g.colours.push_back(m.values[r]);
  }
  g.rows.push_back({"Overall accuracy", style.number(m.accuracy)});
  g.colours.push_back(0);
  g.rows.push_back({"Kappa", style.number(m.kappa)});
  g.colours.push_back(0);
  // The two summary rows hold 2 cells each; with 2 classes the header has 4, so they gain 2 empty
  // ones and the grid stays rectangular.
  for (std::vector<std::string>& row : g.rows) row.resize(g.header.size());
  return g;
}
