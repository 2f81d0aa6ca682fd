// A JPEG written as JPEG at the quality its input was written at, unless the output's name
// gives one ("out.jpg[Q=90]").
#ifndef TARNVIK_COMMAND_WIC_KEPT_QUALITY_H
#define TARNVIK_COMMAND_WIC_KEPT_QUALITY_H

#include "output.h"

namespace tarnvik::pipeline {

// `name` with the quality of a JPEG input (`jpeg`, with its estimate `estimated`) when it is a
// JPEG output that names none.
OutputName WithInputQuality(const OutputName& name, bool jpeg, int estimated);

} // namespace tarnvik::pipeline

#endif
