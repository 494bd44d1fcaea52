// The test dialog over a recording host, as the suites that drive the module
// set it up. Include <gtest/gtest.h> before this header.
#ifndef BIVHIST_TESTS_DIALOGFIXTURE_H
#define BIVHIST_TESTS_DIALOGFIXTURE_H

#include <vector>

#include "tests/recordingHost.h"
#include "tests/testDialog.h"

class dialogFixture : public testing::Test {
protected:
  recordingHost host;
  bivhist* bh;
  void SetUp() {
    host.install();
    bh = makeTestDialog();
  }
  void TearDown() { destroyTestDialog(bh); }

  // What the host's next subsetForBH delivers.
  void serve(const std::vector<BHPoint>& points, double minX, double maxX, double minY,
             double maxY) {
    host.fixture = points;
    host.minX = minX, host.maxX = maxX, host.minY = minY, host.maxY = maxY;
  }
  // Serves the points and presses Compute.
  bivHistBox* compute(const std::vector<BHPoint>& points, double minX, double maxX,
                      double minY, double maxY) {
    serve(points, minX, maxX, minY, maxY);
    computebivhist_cb(0, bh);
    return bh->histoBox;
  }
};

#endif
