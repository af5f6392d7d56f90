#include "embedded/embed_all.h"

// Each embedded file is a pair of symbols around its bytes, laid down by
// the assembler from the file itself (see cmake/embed.cmake).
#define ZOBRIN_EMBEDDED(symbol)                                                                                     \
  extern "C" const char zobrin_embed_##symbol##_begin[];                                                            \
  extern "C" const char zobrin_embed_##symbol##_end[];                                                              \
  static std::string_view symbol##_bytes() {                                                                        \
    return std::string_view(zobrin_embed_##symbol##_begin,                                                          \
                            static_cast<std::size_t>(zobrin_embed_##symbol##_end - zobrin_embed_##symbol##_begin)); \
  }

ZOBRIN_EMBEDDED(config_json)
ZOBRIN_EMBEDDED(zobrin_json)
ZOBRIN_EMBEDDED(zobrin_png)
ZOBRIN_EMBEDDED(index_html)
ZOBRIN_EMBEDDED(jquery_js)
ZOBRIN_EMBEDDED(spectre_min_css)
ZOBRIN_EMBEDDED(spectre_exp_min_css)
ZOBRIN_EMBEDDED(spectre_icons_min_css)
ZOBRIN_EMBEDDED(guide_html)
#ifdef ZOBRIN_EMBED_EVENT_LIBRARY
ZOBRIN_EMBEDDED(ProcessEvent64_dll)
#endif

namespace embedded {

std::string_view defaultConfig() { return config_json_bytes(); }
std::string_view defaultCatalogue() { return zobrin_json_bytes(); }
std::string_view icon() { return zobrin_png_bytes(); }
std::string_view eventLibrary() {
#ifdef ZOBRIN_EMBED_EVENT_LIBRARY
  return ProcessEvent64_dll_bytes();
#else
  return {};
#endif
}

std::string_view indexPage() { return index_html_bytes(); }
std::string_view jquery() { return jquery_js_bytes(); }
std::string_view spectre() { return spectre_min_css_bytes(); }
std::string_view spectreExp() { return spectre_exp_min_css_bytes(); }
std::string_view spectreIcons() { return spectre_icons_min_css_bytes(); }
std::string_view guide() { return guide_html_bytes(); }

}  // namespace embedded
