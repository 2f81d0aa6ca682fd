// Recolours a rectangle of one GEGL buffer into another through a module's filter objects, strip
// by strip: the pixel walk the GIMP plug-in and the GEGL operation share.
#ifndef TARNVIK_GEGL_BUFFER_RECOLOUR_H
#define TARNVIK_GEGL_BUFFER_RECOLOUR_H

#include <gegl.h>

#include <string>

#include "strip_recolourer.h"

namespace tarnvik::gegl {

// The format a buffer of `format` is recoloured in, in its colour space: R'G'B' u8 or R'G'B'A u8
// for 8-bit buffers (babl's fast paths); float RGB or RGBA on the buffer's own curve for deeper
// ones, so that what the filter leaves alone keeps its precision and range. Null stands for
// R'G'B'A float.
const Babl* WorkFormat(const Babl* format);

// Called after each strip with the rows done so far. Returning false stops the walk; it then
// fails with `error` as the callback set it.
typedef bool (*StripDone)(void* context, int rowsDone, std::string& error);

// Recolours `rect` of `source` into `destination` in `format` (a WorkFormat), at mipmap `level`
// (0 for full size; GEGL asks for smaller ones for previews, in their own coordinates). The filter sees
// 8-bit values; in a deeper format, alpha and the pixels the filter leaves unchanged keep their
// own values. Strips end on the source's tile rows and hold about 4 MB. Never throws; false,
// with `error` set, when memory is short or `done` says stop.
bool Recolour(GeglBuffer* source, GeglBuffer* destination, const GeglRectangle& rect, int level, const Babl* format,
              kit::StripRecolourer& filter, StripDone done, void* context, std::string& error) noexcept;

} // namespace tarnvik::gegl

#endif
