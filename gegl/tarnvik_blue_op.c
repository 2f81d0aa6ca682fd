/* tarnvik:blue, a GEGL 0.4 operation: the Tarnvik filter as a node of any GEGL graph, so that
 * the gegl command runs it and GIMP 2.10's GEGL Operation tool previews it on the canvas. */
#ifdef GEGL_PROPERTIES

/* The filter has no settings. */

#else

#define GEGL_OP_FILTER
#define GEGL_OP_NAME tarnvik_blue
#define GEGL_OP_C_SOURCE tarnvik_blue_op.c

#include "gegl-op.h"
#include "operation_filter.h"

static void
prepare (GeglOperation *operation)
{
  const Babl *format = tarnvik_blue_work_format (gegl_operation_get_source_format (operation, "input"));

  gegl_operation_set_format (operation, "input", format);
  gegl_operation_set_format (operation, "output", format);
}

static gboolean
process (GeglOperation       *operation,
         GeglBuffer          *input,
         GeglBuffer          *output,
         const GeglRectangle *roi,
         gint                 level)
{
  return tarnvik_blue_process (input, output, roi, level, gegl_operation_get_format (operation, "output"));
}

static void
gegl_op_class_init (GeglOpClass *klass)
{
  GeglOperationClass       *operation_class = GEGL_OPERATION_CLASS (klass);
  GeglOperationFilterClass *filter_class    = GEGL_OPERATION_FILTER_CLASS (klass);

  operation_class->prepare  = prepare;
  operation_class->threaded = TRUE;  /* regions on GEGL's threads, one filter object each */
  filter_class->process     = process;

  gegl_operation_class_set_keys (operation_class,
    "name",        "tarnvik:blue",
    "title",       "Tarnvik Blue",
    "categories",  "color",
    "description", "Gives every pixel the hue 210 degrees (a blue), keeping its HSV saturation "
                   "and value: the largest channel becomes blue, the smallest red, and green "
                   "lands between them; greys and alpha stay as they are. The filter works on "
                   "8-bit values: deeper images are recoloured in 8 bits, while alpha and the "
                   "pixels the filter leaves unchanged keep their precision.",
    NULL);
}

#endif
