// A push button that shortens its title with "…" when squeezed.
#include <gtest/gtest.h>

#include <optional>

#include "ui/ElidingPushButton.h"

using ui::ElidingPushButton;

namespace {

// The title before the ellipsis (the font's "…", or "..." without one), or
// none when the text does not end in one.
std::optional<QString> beforeEllipsis(const QString& text) {
  if (text.endsWith(QChar(0x2026))) return text.chopped(1);
  if (text.endsWith(QStringLiteral("..."))) return text.chopped(3);
  return std::nullopt;
}

}  // namespace

TEST(ElidingPushButton, ShowsTheWholeTitleWhenThereIsRoomAndEndsInAnEllipsisWhenNot) {
  const QString title = QStringLiteral("Add to Only code, firefox, org.gnome.Terminal");
  ElidingPushButton button;
  button.setTitle(title);
  button.show();
  const QSize whole = button.sizeHint();
  EXPECT_LT(button.minimumSizeHint().width(), whole.width()) << "a layout may squeeze it";
  struct Case {
    int width;
    bool whole;
  };
  for (const Case c :
       {Case{whole.width(), true}, Case{whole.width() / 2, false}, Case{button.minimumSizeHint().width(), false}}) {
    button.resize(c.width, whole.height());
    if (c.whole) {
      EXPECT_EQ(button.text(), title);
    } else {
      const auto shown = beforeEllipsis(button.text());
      ASSERT_TRUE(shown.has_value()) << button.text().toStdString();
      EXPECT_TRUE(title.startsWith(*shown)) << button.text().toStdString();
    }
    EXPECT_EQ(button.sizeHint(), whole) << "it keeps asking for the whole title";
    EXPECT_EQ(button.accessibleName(), title);
  }
  // A new title replaces the name it gave; a name set on purpose stays.
  button.setTitle(QStringLiteral("All Scopes"));
  EXPECT_EQ(button.accessibleName(), "All Scopes");
  button.setAccessibleName(QStringLiteral("New key binding"));
  button.setTitle(QStringLiteral("Add"));
  EXPECT_EQ(button.accessibleName(), "New key binding");
}
