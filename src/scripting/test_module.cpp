#include "scripting/test_module.h"

namespace scripting {

rune::Module test_module() { return rune::Module("test"); }

}  // namespace scripting
