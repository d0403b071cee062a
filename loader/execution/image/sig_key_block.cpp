// The SigKeyBlock itself, alone in its file: the accessors (sig_key.cpp) see only its
// declaration, so they always read the bytes stored in the program, patched or not.
#include "image/sig_key.h"

// As built the block holds no usable key and demands signatures: the build's signing step
// patches in its public key (or sets the flag to 0xFF for unsigned images).
extern const SigKeyBlock kSigKeyBlock;
__attribute__((used)) const SigKeyBlock kSigKeyBlock = {
    {'N', '7', 'Q', '-', 'S', 'I', 'G', 'K', 'E', 'Y', '-', 'B',
     'L', 'O', 'C', 'K', '-', 'M', 'A', 'R', 'K', 'E', 'R', '!'},
    128,
    {0},
    3,
    {0x01, 0x00, 0x01},
    0,
};
