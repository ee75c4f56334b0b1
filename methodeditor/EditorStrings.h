// The method editor's own (English) string table. It holds the texts of both
// models; each build uses the ids of its profile. A language library replaces
// the whole table.
#pragma once

#include <cstddef>

#include "platform/Resources.h"

namespace editor {

extern const plat::StringEntry kEditorStrings[];
extern const size_t kEditorStringCount;

}  // namespace editor
