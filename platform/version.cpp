/*
 * Hands callers the text of QV_VERSION through one plain function.
 */
#include "platform/version.h"

namespace quorvia {

const char* programVersion() { return QV_VERSION; }

}  // namespace quorvia
