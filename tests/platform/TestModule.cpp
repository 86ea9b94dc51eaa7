// A module file for the loading tests: one export, built under two names in two places.
#include "platform/Export.h"

ORV_EXTERN_C int OrvTestAnswer() { return 42; }
