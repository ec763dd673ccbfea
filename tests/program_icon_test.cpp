// The desktop tool's window icon: every size rendered from the SVG reaches the application, so
// that title bars and taskbars show the program's own icon rather than a generic one.
#include "app/program_icon.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

TEST(ProgramIcon, EverySizeRenderedIsInTheWindowIcon) {
  motion::use_program_icon();
  const QIcon icon = QGuiApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(sizes.contains(QSize(side, side)));
    // Drawn, not blank: the outline's dark blue at the middle of the left edge.
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    const QColor edge = image.pixelColor(side / 32, side / 2);
    EXPECT_GT(edge.alpha(), 128);
    EXPECT_GT(edge.blue(), edge.red());
  }
  EXPECT_EQ(QGuiApplication::desktopFileName(), "motion-export");
}

}  // namespace
