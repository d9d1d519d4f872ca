/*
 * Loads FreeType with dlopen, opens a font from memory and tries its glyphs one by one. Each stage
 * sets its flag in the result before the next begins, so an early return shows how far the probe
 * came.
 */
#include "tests/support/freetype_probe.h"

#include <dlfcn.h>

#include <cstdint>

namespace morvenda::testing {

FreeTypeProbe ProbeWithFreeType(const std::string& font, int glyphCount) {
  FreeTypeProbe probe;
  // Kept open: corpus tests probe many fonts.
  static void* library = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library) return probe;
  probe.libraryFound = true;
  using Init = int (*)(void**);
  using NewMemoryFace = int (*)(void*, const unsigned char*, long, long, void**);
  using LoadGlyph = int (*)(void*, unsigned, int32_t);
  using Done = int (*)(void*);
  auto init = reinterpret_cast<Init>(dlsym(library, "FT_Init_FreeType"));
  auto newFace = reinterpret_cast<NewMemoryFace>(dlsym(library, "FT_New_Memory_Face"));
  auto loadGlyph = reinterpret_cast<LoadGlyph>(dlsym(library, "FT_Load_Glyph"));
  auto doneFace = reinterpret_cast<Done>(dlsym(library, "FT_Done_Face"));
  auto doneLibrary = reinterpret_cast<Done>(dlsym(library, "FT_Done_FreeType"));
  // The entry points are checked before the first call, so a library that lacks one leaves started
  // false.
  if (!init || !newFace || !loadGlyph || !doneFace || !doneLibrary) return probe;
  void* ft = nullptr;
  if (init(&ft) != 0) return probe;
  probe.started = true;
  void* face = nullptr;
  // FreeType reads the font's bytes in place, so they must stay valid until doneFace.
  if (newFace(ft, reinterpret_cast<const unsigned char*>(font.data()),
              static_cast<long>(font.size()), 0, &face) == 0) {
    probe.opened = true;
    // Unscaled loading needs no character size set on the face first.
    const int kNoScaleNoHinting = 1 | 2;
    for (int glyph = 0; glyph < glyphCount; ++glyph) {
      if (loadGlyph(face, static_cast<unsigned>(glyph), kNoScaleNoHinting) != 0) {
        // The loop goes on after a failure, so the list names every glyph that failed.
        probe.failedGlyphs.push_back(glyph);
      }
    }
    doneFace(face);
  }
  doneLibrary(ft);
  return probe;
}

}  // namespace morvenda::testing
