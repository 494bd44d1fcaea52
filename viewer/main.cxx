// bivhist-viewer: shows an image with its overlay of marks and opens the
// bivariate-histogram dialog on it.
#include <stdio.h>
#include <string.h>

#include <new>

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>

#include "dialog/bivhist.h"
#include "host/host.h"
#include "viewer/files/imageFiles.h"
#include "viewer/windows/imageView.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/viewerWindow.h"

static void usage(FILE* out) {
  fprintf(out,
          "usage: bivhist-viewer [IMAGE] [--marks MASK]\n"
          "Shows IMAGE (TIFF, PNG, JPEG, BMP, GIF or PNM; a built-in demo image when none\n"
          "is given) and opens its bivariate histogram; --marks opens the marks saved for\n"
          "it in the TIFF mask MASK. Set BIVHIST_DEBUG=1 for the trace.\n");
}

int main(int argc, char** argv) {
  if (argc > 1 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
    usage(stdout);
    return 0;
  }
  const char* path = 0;
  const char* marksPath = 0;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--marks")) {
      if (i + 1 == argc) {
        fprintf(stderr, "bivhist-viewer: --marks needs the mask to open\n");
        usage(stderr);
        return 2;
      }
      marksPath = argv[++i];
    } else if (!path) {
      path = argv[i];
    } else {
      usage(stderr);
      return 2;
    }
  }
  fl_register_images();

  channelImage image;
  if (path) {
    std::string error;
    if (!loadImageFile(path, image, error)) {
      fprintf(stderr, "bivhist-viewer: cannot open '%s': %s\n", path, error.c_str());
      return 1;
    }
  } else {
    makeDemoImage(image);
  }

  viewerIO io;
  try {
    io.setImage(image);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "bivhist-viewer: cannot open '%s': there is not enough memory for the image\n",
            path ? path : "the demo image");
    return 1;
  }
  std::string marksNote;
  if (marksPath) {
    std::string error;
    if (!io.openMarks(marksPath, marksNote, error)) {
      fprintf(stderr, "bivhist-viewer: cannot open the marks '%s': %s\n", marksPath,
              error.c_str());
      return 1;
    }
  }
  preferences prefs;
  prefs.transparency = 0.3;
  IOBlackBox = &io;
  fileprefs = &prefs;

  viewerWindow window(&io, &prefs, path ? path : "demo image");
  mainViewer = window.view;
  window.greet();
  if (marksPath)
    window.setStatus(("Marks opened from " + std::string(marksPath) + "." +
                      (marksNote.empty() ? "" : " " + marksNote))
                         .c_str());
  io.applyImageParameters(0, 0, 0, true);
  window.show();
  window.openDialog();
  int exitStatus = window.run();
  delete window.dialog->window;
  delete window.dialog;
  return exitStatus;
}
