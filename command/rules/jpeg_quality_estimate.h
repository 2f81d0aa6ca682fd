// The quality (1 to 100) a JPEG was written at, estimated from its quantisation tables as
// ImageMagick estimates it: against libjpeg's standard tables scaled for each quality.
#ifndef TARNVIK_COMMAND_RULES_JPEG_QUALITY_ESTIMATE_H
#define TARNVIK_COMMAND_RULES_JPEG_QUALITY_ESTIMATE_H

#include <stdint.h>

#include <string>

namespace tarnvik::rules {

// `tables` are the file's four quantisation tables in the order a DQT segment holds their
// entries (zigzag), `found` has bit n set when table n is defined. 0 when it cannot be told
// (no table 0, or tables far from any libjpeg quality below 51).
int EstimateJpegQuality(const uint16_t (&tables)[4][64], unsigned found);

// The quality a JPEG input's JPEG output is written at, for an estimate (0: none could be made,
// and then 92, as ImageMagick writes such files), and the words --dry-run says it in.
int KeptJpegQuality(int estimated);
std::string KeptJpegQualityText(int estimated);

} // namespace tarnvik::rules

#endif
