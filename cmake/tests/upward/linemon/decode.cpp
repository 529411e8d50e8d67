// The monitor reaching up into a program: the fault the check is for.
#include "cards.h"
