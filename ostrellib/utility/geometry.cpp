/*
 * Defines the two shared Pixel constants that the header only declares.
 */
#include "ostrellib/utility/geometry.h"

namespace Ostrel {

const Pixel Pixel::ZERO(0, 0);
const Pixel Pixel::ONE(1, 1);

} // namespace Ostrel
