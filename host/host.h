// Everything the module takes from the host application. The module declares
// these and defines none of them: the host links it and supplies them.
#ifndef BIVHIST_HOST_HOST_H
#define BIVHIST_HOST_HOST_H

#include "host/HistoAxis.h"
#include "host/imageIO.h"
#include "host/imageViewer.h"
#include "host/preferences.h"

// Set by the host before the dialog is used.
extern imageIO* IOBlackBox;
extern imageViewer* mainViewer;
extern preferences* fileprefs;

// printf-style debug trace; where it goes and whether it is on is the host's
// business.
void dbgprintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
