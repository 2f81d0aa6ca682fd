/* What the GEGL operation's C side (tarnvik_blue_op.c) calls: the format it works in and its
 * process step, which drives the Tarnvik module through the strip walk the GIMP plug-in uses. */
#ifndef TARNVIK_GEGL_OPERATION_FILTER_H
#define TARNVIK_GEGL_OPERATION_FILTER_H

#include <gegl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The format the operation asks for on its input and gives on its output, for pixels of
 * `source` (null when nothing is connected yet). */
const Babl* tarnvik_blue_work_format(const Babl* source);

/* Recolours `roi` of `input` into `output` in `format`, at mipmap `level`. When the module cannot be had it says
 * why once, through g_warning, and passes the pixels through unchanged. */
gboolean tarnvik_blue_process(GeglBuffer* input, GeglBuffer* output, const GeglRectangle* roi, int level,
                              const Babl* format);

#ifdef __cplusplus
}
#endif

#endif
