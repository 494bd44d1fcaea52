// The host's preference record. The module writes only `transparency`.
#ifndef BIVHIST_HOST_PREFERENCES_H
#define BIVHIST_HOST_PREFERENCES_H

struct preferences {
  // How much of the image shows through an overlay mark: 0 opaque marks,
  // 1 invisible marks.
  double transparency;
};

#endif
