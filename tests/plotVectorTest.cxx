// The plot exported as SVG and PDF: one page of the picture's size whose
// embedded image holds exactly the pixels of the PNG export, and a failed
// write says why and leaves the old file.
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "tests/fileFailures.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"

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

}  // namespace
