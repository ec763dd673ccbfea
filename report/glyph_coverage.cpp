#include "report/glyph_coverage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace motion {
namespace {

// Whether any installed font has the character: the families the font database knows, which are
// those Qt falls back on when the chosen font lacks a glyph.
bool some_font_has(char32_t character, const QStringList& families) {
  for (const QString& family : families)
    if (QFontMetrics(QFont(family)).inFontUcs4(character)) return true;
  return false;
}

}  // namespace

QString characters_without_glyph(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  QStringList families;  // looked up only when the chosen font lacks a character
  QString missing;
  for (const char32_t character : text.toUcs4()) {
    // Line breaks and other control characters are drawn as nothing, and need no glyph.
    if (character < 0x20 || metrics.inFontUcs4(character)) continue;
    const QString as_text = QString::fromUcs4(&character, 1);
    if (missing.contains(as_text)) continue;
    if (families.isEmpty()) families = QFontDatabase::families();
    if (!some_font_has(character, families)) missing += as_text;
  }
  return missing;
}

}  // namespace motion
