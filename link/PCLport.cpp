#include "PCLport.h"

// Out of line so that the class has one home for its virtual table.
PCLport::~PCLport() = default;
