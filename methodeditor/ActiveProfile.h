// The model profile of the build being compiled: SVX_EDITOR_MODEL_HERON or
// SVX_EDITOR_MODEL_LARK (only the deliverables' own sources include this).
#pragma once

#include "ModelProfile.h"

namespace editor {

#if defined(SVX_EDITOR_MODEL_HERON) && !defined(SVX_EDITOR_MODEL_LARK)
inline constexpr const ModelProfile& kActiveProfile = kHeron;
#elif defined(SVX_EDITOR_MODEL_LARK) && !defined(SVX_EDITOR_MODEL_HERON)
inline constexpr const ModelProfile& kActiveProfile = kLark;
#else
#error "a method editor build names exactly one model"
#endif

}  // namespace editor
