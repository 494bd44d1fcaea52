# Microscopy stacks written by tifffile, as ImageJ and OME write them, for
# the stack tests; and the marks the viewer saved for one, read back.
#   writeStack.py imagej|ome DTYPE AXES PATH: 2 channels x 5 slices x 3 frames of 4 x 6
#   writeStack.py marks PATH: the axes, the shape and the values of a mask
import sys

import numpy
import tifffile

C, Z, T, Y, X = 2, 5, 3, 4, 6

if sys.argv[1] == "marks":
    with tifffile.TiffFile(sys.argv[2]) as f:
        series = f.series[0]
        data = series.asarray()
        print(series.axes, " ".join(str(n) for n in data.shape), f.is_imagej)
        print(" ".join(str(v) for v in data.ravel()))
    sys.exit(0)

kind, dtype, axes, path = sys.argv[1:5]
t, z, c, y, x = numpy.indices((T, Z, C, Y, X))
# The value of each voxel tells where it lies; the test works it out again.
values = ((c * 7 + z * 3 + t * 11 + y * 2 + x) % 251).astype(dtype)
if numpy.dtype(dtype).kind == "f":
    values += 0.5
# From TZCYX to the axes asked for.
data = numpy.transpose(values, ["TZCYX".index(a) for a in axes])
if kind == "imagej":
    tifffile.imwrite(path, data, imagej=True, metadata={"axes": axes})
else:
    tifffile.imwrite(path, data, ome=True,
                     metadata={"axes": axes, "Channel": {"Name": ["DAPI", "GFP"]}})
