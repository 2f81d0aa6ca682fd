// Whether a PNM file holds every sample its header claims. libvips' reader takes the end of the
// file for samples of 0 in ASCII PNM (P1, P2, P3) and in binary PBM (P4): a file cut short would
// come out black where it ends, with no error (and a short P5 or P6 fails with an obscure line).
#ifndef TARNVIK_COMMAND_VIPS_PNM_LENGTH_H
#define TARNVIK_COMMAND_VIPS_PNM_LENGTH_H

#include <string>

namespace tarnvik::pipeline {

// False, with the reason in `error`, when `path` is a P1 to P6 file with fewer samples than its
// header claims (or a header that cannot be read). True for any other file. Reads an ASCII file
// up to its last sample, a binary one only as far as its header.
bool PnmHoldsItsSamples(const std::string& path, std::string& error);

} // namespace tarnvik::pipeline

#endif
