// The public header, prototypes and slot layout, carried inside the library in its own section
// (.marbeck.prototypes) for the test-program environments that read them from the file, as they
// read a resource. Including the header makes the build see when the text changes.
#include "marbeck.h"

#ifndef MARBECK_HEADER_PATH
#error "MARBECK_HEADER_PATH must name include/marbeck.h"
#endif

asm(".pushsection .marbeck.prototypes,\"a\",@progbits\n"
    ".incbin \"" MARBECK_HEADER_PATH
    "\"\n"
    ".popsection\n");
