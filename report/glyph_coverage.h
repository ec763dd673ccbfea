#pragma once

#include <QFont>
#include <QString>

namespace motion {

// The characters of `text` (each once, in order of first appearance) that neither `font` nor any
// installed font it could fall back on has a glyph for: what a page would show as empty boxes.
QString characters_without_glyph(const QString& text, const QFont& font);

}  // namespace motion
