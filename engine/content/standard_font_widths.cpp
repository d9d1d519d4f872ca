#include "engine/content/standard_font_widths.h"

namespace morvenda::content {

void StandardFontWidths::Build() {}

void StandardFontWidths::Free() {}

}  // namespace morvenda::content
