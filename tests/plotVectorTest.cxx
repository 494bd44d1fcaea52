// The plot exported as SVG and PDF: one page of the picture's size whose
// embedded image holds exactly the pixels of the PNG export, and a failed
// write says why and leaves the old file.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>

#include <ctype.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "tests/fileFailures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/plotFigures.h"
#include "host/HistoAxis.h"
#include "tests/recordingDriver.h"

namespace {

std::vector<unsigned char> readPng(const std::string& path, int& w, int& h) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<unsigned char> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  w = image.width, h = image.height;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  return rgb;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string attribute(const std::string& element, const std::string& name) {
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t first = at + name.size() + 3;
  return element.substr(first, element.find('"', first) - first);
}

std::string base64Decoded(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t d = digits.find(c);
    if (d == std::string::npos) continue;
    bits = bits << 6 | (unsigned)d, count += 6;
    if (count >= 8) out += (char)(bits >> (count -= 8) & 0xFF);
  }
  return out;
}

class PlotVectorTest : public viewerFixture {
protected:
  scratchFolder folder;
  void SetUp() {
    makeWindow(recordAlert);
    window->show();
    window->openDialog();
    window->dialog->window->wait_for_expose();
    Fl::flush();
  }
  std::string exported(const char* name) {
    const std::string path = folder.path + "/" + name;
    alerts.clear();
    window->exportPlot(path.c_str());
    EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
    EXPECT_EQ(window->statusText, "Plot exported to " + path);
    return path;
  }
};

TEST_F(PlotVectorTest, SvgAndPdfHoldThePngExportsPixelsOnAPageOfItsSize) {
  int w = 0, h = 0;
  const std::vector<unsigned char> png = readPng(exported("plot.png"), w, h);
  ASSERT_FALSE(png.empty());
  const std::string size = std::to_string(w) + "pt", high = std::to_string(h) + "pt";

  // The SVG: its root the picture's size, one image in it, a PNG of the same pixels.
  const std::string svg = fileText(exported("plot.SVG"));
  const size_t root = svg.find("<svg");
  ASSERT_NE(root, std::string::npos);
  const std::string rootElement = svg.substr(root, svg.find('>', root) - root);
  EXPECT_EQ(attribute(rootElement, "width"), size);
  EXPECT_EQ(attribute(rootElement, "height"), high);
  const size_t image = svg.find("<image");
  ASSERT_NE(image, std::string::npos);
  EXPECT_EQ(svg.find("<image", image + 1), std::string::npos);
  const std::string imageElement = svg.substr(image, svg.find('>', image) - image);
  const std::string href = attribute(imageElement, "xlink:href");
  ASSERT_EQ(href.rfind("data:image/png;base64,", 0), 0u) << href.substr(0, 40);
  const std::string embedded = folder.path + "/embedded.png";
  std::ofstream(embedded, std::ios::binary) << base64Decoded(href.substr(href.find(',') + 1));
  int ew = 0, eh = 0;
  EXPECT_EQ(readPng(embedded, ew, eh), png);
  EXPECT_EQ(ew, w);
  EXPECT_EQ(eh, h);
  // And well formed as XML.
  EXPECT_EQ(commandOutput("python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1]); "
                          "print(\"ok\")' " + folder.path + "/plot.SVG"),
            "ok\n");

  // The PDF: one page of the picture's size in points, its one image the same pixels.
  const std::string pdf = exported("plot.pdf");
  EXPECT_EQ(fileText(pdf).substr(0, 5), "%PDF-");
  const std::string info = commandOutput("pdfinfo " + pdf);
  EXPECT_NE(info.find("\nPages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find(" " + std::to_string(w) + " x " + std::to_string(h) + " pts"),
            std::string::npos)
      << info;
  commandOutput("pdfimages -png " + pdf + " " + folder.path + "/pdf");
  int pw = 0, ph = 0;
  EXPECT_EQ(readPng(folder.path + "/pdf-000.png", pw, ph), png);
  EXPECT_EQ(commandOutput("ls " + folder.path + " | grep -c '^pdf-'"), "1\n");
}

TEST_F(PlotVectorTest, AnExportThatCannotBeWrittenSaysWhy) {
  const std::string path = folder.path + "/gone/plot.pdf";
  window->exportPlot(path.c_str());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Cannot export the plot to '" + path + "': no such folder.");
}

TEST(PlotVectorFileTest, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  // Random pixels do not compress, so that a small disk or file limit is met for sure.
  std::mt19937 random(5);
  std::vector<unsigned char> rgb(512 * 512 * 3);
  for (unsigned char& v : rgb) v = (unsigned char)random();
  for (plotVectorFormat format : {plotSvg, plotPdf})
    expectEachFailureSaysWhy(format == plotSvg ? "plot.svg" : "plot.pdf",
                             [&](const std::string& path, std::string& error) {
                               return savePlotVector(path.c_str(), format, 512, 512, rgb.data(), error);
                             });
}

// A plot with its figures as a page: the axes' labels and titles are
// text (the SVG's <text> elements, read by an XML parser; the PDF's text,
// read by pdftotext), the texts that the screen's axes draw and no others;
// the figures are paths over the one picture, which shows no axis and no
// figure of its own; a name in markup or out of UTF-8 stays well formed.
class PlotPageTest : public computedPlotFixture {
protected:
  scratchFolder folder;
  // The texts the axes draw on the screen, in turn.
  std::vector<std::string> axisTexts() {
    Fl::flush();
    recordingDriver recording;
    dialog()->window->make_current();
    dialog()->xAxis->draw();
    dialog()->yAxis->draw();
    recording.stop();
    return recording.textsDrawn();
  }
};

TEST_F(PlotPageTest, AxesTitlesAndFiguresAreVectorsOverThePoints) {
  for (int p = 0; p < 380 * 100; p++) io.setPixelInOverlay(p, FL_RED);
  io.applyImageParameters(0, 0, 0, true);
  io.image.names = {"DAPI & <nuclei>", "GFP \xff\xfe", "third"};
  io.image.units = {"counts", "", ""};
  dialog()->computeNewBH();
  plotFigures& overlay = window->plotOverlay;
  overlay.line = overlay.ellipses = overlay.histograms = true, overlay.changed();
  std::vector<std::string> expected = axisTexts();
  ASSERT_GT(expected.size(), 6u);
  expected.push_back("DAPI & <nuclei> (counts, channel 0)");
  expected.push_back("GFP ?? (channel 1)");
  const std::string svg = folder.path + "/figure.svg", pdf = folder.path + "/figure.pdf";
  window->exportPlot(svg.c_str());
  window->exportPlot(pdf.c_str());
  ASSERT_EQ(window->statusText, "Plot exported to " + pdf);
  // The SVG's texts in document order, a line each, and its paths' and images' counts.
  const std::string parsed = commandOutput(
      "python3 -c 'import sys, xml.dom.minidom as m\n"
      "d = m.parse(sys.argv[1])\n"
      "for t in d.getElementsByTagName(\"text\"): print(\"text:\" + t.firstChild.data)\n"
      "print(\"paths:%d\" % len(d.getElementsByTagName(\"path\")))\n"
      "print(\"images:%d\" % len(d.getElementsByTagName(\"image\")))' " + svg);
  std::vector<std::string> texts;
  int paths = -1, images = -1;
  std::istringstream lines(parsed);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("text:", 0) == 0) texts.push_back(line.substr(5));
    else if (line.rfind("paths:", 0) == 0) paths = std::stoi(line.substr(6));
    else if (line.rfind("images:", 0) == 0) images = std::stoi(line.substr(7));
  }
  EXPECT_EQ(texts, expected) << parsed.substr(0, 2000);
  EXPECT_EQ(images, 1);
  // The ellipses' and line's segments, the ticks and the histograms' bars.
  EXPECT_GT(paths, 300);
  // The PDF's text holds every label and both titles, the words of the
  // turned one on lines of their own as pdftotext reads them.
  auto unspaced = [](std::string t) {
    t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return isspace((unsigned char)c); }), t.end());
    return t;
  };
  const std::string text = unspaced(commandOutput("pdftotext -raw " + pdf + " -"));
  for (const std::string& t : expected) EXPECT_NE(text.find(unspaced(t)), std::string::npos) << t << " in\n" << text;
  // And the picture under them: the points alone, where the PNG's has the figures.
  int w = 0, h = 0;
  const std::string png = folder.path + "/figure.png";
  window->exportPlot(png.c_str());
  const std::vector<unsigned char> withFigures = readPng(png, w, h);
  commandOutput("pdfimages -png " + pdf + " " + folder.path + "/pdf");
  int pw = 0, ph = 0;
  const std::vector<unsigned char> points = readPng(folder.path + "/pdf-000.png", pw, ph);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  long differ = 0, red = 0;
  for (size_t i = 0; i + 2 < points.size(); i += 3) {
    differ += points[i] != withFigures[i] || points[i + 1] != withFigures[i + 1] || points[i + 2] != withFigures[i + 2];
    red += withFigures[i] == 255 && withFigures[i + 1] == 0 && withFigures[i + 2] == 0;
  }
  EXPECT_GT(differ, 1000);
  EXPECT_GT(red, 1000);
  overlay.line = overlay.ellipses = overlay.histograms = false;
}

}  // namespace
