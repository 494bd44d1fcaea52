// GDAL's XML tree of a text or a file, freed however the reading ends. The
// parser's complaints are kept, the first of them for the reader's message,
// rather than told on standard error or to whatever handler GDAL has then,
// where they would read as the failure of something else.
#ifndef BIVHIST_VIEWER_FILES_GDALXMLTREE_H
#define BIVHIST_VIEWER_FILES_GDALXMLTREE_H

#include <string>

#include <cpl_error.h>
#include <cpl_minixml.h>

struct gdalXmlTree {
  enum source { text, file };

  CPLXMLNode* root = 0;  // null when the XML cannot be read
  std::string error;     // the parser's first complaint; "" when it made none

  // `xml` is the XML itself, or with `file` the path of the file that holds it.
  explicit gdalXmlTree(const char* xml, source from = text) {
    CPLPushErrorHandlerEx(keep, this);
    root = from == file ? CPLParseXMLFile(xml) : CPLParseXMLString(xml);
    CPLPopErrorHandler();
  }
  ~gdalXmlTree() {
    if (root) CPLDestroyXMLNode(root);
  }
  gdalXmlTree(const gdalXmlTree&) = delete;
  gdalXmlTree& operator=(const gdalXmlTree&) = delete;

private:
  static void CPL_STDCALL keep(CPLErr, CPLErrorNum, const char* message) {
    gdalXmlTree* self = (gdalXmlTree*)CPLGetErrorHandlerUserData();
    if (self && self->error.empty() && message) self->error = message;
  }
};

#endif
