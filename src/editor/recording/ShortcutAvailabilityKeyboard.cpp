/*
 * Draws a small keyboard that shows by colour which keys are free for a shortcut, and passes a
 * clicked key to appendKey. setModel() leads to rebuild(), which makes one KeyCap per key, and
 * layoutKeys() then places them. The caps lie in m_caps row by row, and the measuring and placing
 * loops walk the model's rows with a running index into that list, so both must keep the same
 * order. Painting is shared: the widget draws title and background, the caps draw themselves, and
 * SplitLine lies on top.
 */
#include "editor/recording/ShortcutAvailabilityKeyboard.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "editor/EditorText.h"
#include "model/KeyCodes.h"
#include "ui/RoundedCard.h"
#include "ui/SystemColors.h"

namespace editor {

namespace {
constexpr double kTitleSpacing = 6;
// Used by the caps, the split line and the keyboard's own painting, so that they dim alike.
constexpr double kDisabledOpacity = 0.42;
}  // namespace

// One clickable key. Its status is fixed at construction; a new status arrives through rebuild(),
// which replaces the cap.
class ShortcutAvailabilityKeyboard::KeyCap : public QAbstractButton {
 public:
  KeyCap(ShortcutKeyAvailability availability, QWidget* parent)
      : QAbstractButton(parent), m_availability(availability), m_name(displayString(availability.keyCode)) {
    setObjectName(QStringLiteral("shortcut-availability-key-%1").arg(availability.keyCode));
    const QString help = m_name + QStringLiteral(": ") + ShortcutKeyAvailability::helpText(availability.status);
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }
  // A name longer than one character gets the wide size. blockWidth() and layoutKeys() both ask
  // this, so measured and placed widths agree.
  bool isWide() const { return m_name.size() > 1; }
  const ShortcutKeyAvailability& availability() const { return m_availability; }
  // Set by layoutKeys() and read by paintEvent() for the width of the prefix bar.
  ShortcutAvailabilityKeySize keySize;

 protected:
  void paintEvent(QPaintEvent*) override {
    using Status = ShortcutKeyAvailability::Status;
    using C = ui::SystemColors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    // Dimming is the opacity alone: draw with the active colours.
    QPalette p = palette();
    p.setCurrentColorGroup(QPalette::Active);
    QColor text = C::label(p), fill = C::textBackground(p), border = C::withAlpha(C::separator(p), 0.65 / 0.65);
    qreal borderWidth = 1.0;
    switch (m_availability.status) {
      case Status::available:
      case Status::prefix: border = C::withAlpha(C::separator(p), 1.6); break;
      case Status::used:
        text = C::secondaryLabel(p);
        fill = C::withAlpha(C::tertiaryLabel(p), 0.3);
        border = C::separator(p);
        break;
      case Status::reserved:
        text = C::secondaryLabel(p);
        fill = C::withAlpha(C::orange(p), 0.12);
        border = C::withAlpha(C::orange(p), 0.75);
        borderWidth = 1.2;
        break;
      case Status::conflict:
        text = C::red(p);
        fill = C::withAlpha(C::red(p), 0.08);
        border = C::withAlpha(C::red(p), 0.8);
        borderWidth = 1.2;
        break;
    }
    // Being pressed changes the fill alone; text and border still show the status.
    if (isDown()) fill = C::withAlpha(C::accent(p), 0.2);
    ui::paintRoundedRect(painter, rect(), 4, fill, border, borderWidth);
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    font.setPixelSize(isWide() ? 9 : 11);
    const QFontMetricsF metrics(font);
    const double available = width() - 2;
    // Shrinks a name that is too wide, to no less than 0.55 of its size and never below 5 pixels.
    // A 9 pixel name that is 40 wide with 30 available gets 9 * 0.75 = 6.75, cut to 6. At a ratio
    // of 0.4 the limit gives 4.95, cut to 4 and raised to 5.
    if (metrics.horizontalAdvance(m_name) > available) {
      font.setPixelSize(std::max(5, static_cast<int>(font.pixelSize() * std::max(0.55, available / metrics.horizontalAdvance(m_name)))));
    }
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, m_name);
    // A prefix key looks like an available one apart from this bar, one pixel high with four
    // pixels below it. With a wideWidth of 20 a wide key gets a bar of 12; a narrow key gets 8.
    if (m_availability.status == Status::prefix) {
      const double barWidth = isWide() ? std::min(keySize.wideWidth - 8, 14.0) : 8.0;
      painter.fillRect(QRectF((width() - barWidth) / 2, height() - 4 - 1, barWidth, 1), C::label(p));
    }
  }

 private:
  ShortcutKeyAvailability m_availability;
  QString m_name;
};

// The hand-split line, drawn over the keys and taking no clicks.
class ShortcutAvailabilityKeyboard::SplitLine : public QWidget {
 public:
  explicit SplitLine(ShortcutAvailabilityKeyboard* keyboard) : QWidget(keyboard), m_keyboard(keyboard) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Computes the same size as layoutKeys(), so the line runs between the keys as placed. The
    // model's points are relative to the keyboard block, hence the added origin.
    const auto size = m_keyboard->fittedKeySize();
    const auto points = m_keyboard->m_model.handSplitLinePoints(size);
    if (points.size() < 2) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
    const QPointF origin = m_keyboard->keyboardRect(size).topLeft();
    QPainterPath path(points.front() + origin);
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i] + origin);
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    QPen pen(ui::SystemColors::withAlpha(ui::SystemColors::secondaryLabel(active), 0.85), 1.6, Qt::SolidLine,
             Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(path);
  }

 private:
  ShortcutAvailabilityKeyboard* m_keyboard;
};

ShortcutAvailabilityKeyboard::ShortcutAvailabilityKeyboard(QWidget* parent) : QWidget(parent) {
  // Must exist before rebuild(), which raises it and resizes it through layoutKeys().
  m_splitLine = new SplitLine(this);
  setObjectName(QStringLiteral("shortcut-availability-keyboard"));
  setAccessibleName(localized("Available Keys"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  rebuild();
}

void ShortcutAvailabilityKeyboard::setModel(ShortcutAvailabilityKeyboardModel model) {
  m_model = std::move(model);
  rebuild();
}

// The caps move in layoutKeys(); the title and background follow the alignment when painted, so a
// repaint is needed too.
void ShortcutAvailabilityKeyboard::setContentAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  layoutKeys();
  update();
}

// Returns null for a key that is not in the model. The pointer is valid until the next rebuild(),
// which deletes the caps.
QWidget* ShortcutAvailabilityKeyboard::keyCap(int keyCode) const {
  for (KeyCap* cap : m_caps) {
    if (cap->availability().keyCode == keyCode) return cap;
  }
  return nullptr;
}

QSize ShortcutAvailabilityKeyboard::sizeHint() const {
  return {360, m_titleHeight + static_cast<int>(kTitleSpacing + ShortcutAvailabilityKeyboardModel::kKeyboardHeight)};
}

QSize ShortcutAvailabilityKeyboard::minimumSizeHint() const { return {200, sizeHint().height()}; }

void ShortcutAvailabilityKeyboard::rebuild() {
  for (KeyCap* cap : m_caps) delete cap;
  m_caps.clear();
  QFont title = font();
  // paintEvent() sets up the same font, so the two must change together or the title will not fit
  // m_titleHeight. A 10 point font gives 8, and an 8 point font gives 7, the lower limit.
  title.setPointSizeF(std::max(7.0, font().pointSizeF() - 2));
  title.setWeight(QFont::DemiBold);
  m_titleHeight = QFontMetrics(title).height();
  for (const auto& row : m_model.keyRows) {
    for (int keyCode : row) {
      auto* cap = new KeyCap(m_model.availability(keyCode), this);
      connect(cap, &QAbstractButton::clicked, this, [this, keyCode] {
        if (isEnabled() && appendKey) appendKey(keyCode);
      });
      // A child added to a parent that is already visible stays hidden until it is shown.
      cap->show();
      m_caps.push_back(cap);
    }
  }
  layoutKeys();
  // New caps are stacked above older siblings, so the line has to be lifted over them again.
  m_splitLine->raise();
  updateGeometry();
  update();
}

// Measures the widest row with the real key names, plus padding on both sides. With width 20,
// spacing 4, indent 10 and gap 12, the second row with three narrow keys, split after two, is 10 +
// 20 + 4 + 20 + 4 + (12 + 4) + 20 = 94 before padding.
double ShortcutAvailabilityKeyboard::blockWidth(const ShortcutAvailabilityKeySize& size) const {
  double widest = 0;
  std::size_t index = 0;
  for (std::size_t r = 0; r < m_model.keyRows.size(); ++r) {
    double x = r * size.rowIndent;
    for (std::size_t k = 0; k < m_model.keyRows[r].size(); ++k, ++index) {
      x += (m_caps[index]->isWide() ? size.wideWidth : size.width) + (k + 1 < m_model.keyRows[r].size() ? size.spacing : 0);
      if (r < m_model.splitLeftKeyCounts.size() && static_cast<int>(k + 1) == m_model.splitLeftKeyCounts[r]) {
        x += size.handSplitGap + size.spacing;
      }
    }
    widest = std::max(widest, x);
  }
  return widest + 2 * ShortcutAvailabilityKeyboardModel::kKeyboardPadding;
}

// Starts from the model's size for the full width. While the measured block is still too wide, it
// asks for the size of a width one pixel smaller: at 300 it tries 299, then 298, until the block
// fits. A step that returns the same size does not end the search unless the keys are at most 14
// wide.
ShortcutAvailabilityKeySize ShortcutAvailabilityKeyboard::fittedKeySize() const {
  auto size = m_model.keySize(width());
  if (m_caps.empty()) return size;
  for (double available = width() - 1; available > 0 && blockWidth(size) > width(); available -= 1) {
    const auto smaller = m_model.keySize(available);
    if (smaller == size && smaller.width <= 14) break;  // the smallest keys: nothing more to gain
    size = smaller;
  }
  return size;
}

QRectF ShortcutAvailabilityKeyboard::keyboardRect(const ShortcutAvailabilityKeySize& size) const {
  const double rows = static_cast<double>(m_model.keyRows.size());
  const double height =
      rows * size.height + std::max(0.0, rows - 1) * size.spacing + 2 * ShortcutAvailabilityKeyboardModel::kKeyboardPadding;
  const double width = std::min<double>(blockWidth(size), this->width());
  // Without a centre or right flag the block stays at the left edge.
  double x = 0;
  if (m_alignment & Qt::AlignHCenter) x = (this->width() - width) / 2;
  if (m_alignment & Qt::AlignRight) x = this->width() - width;
  return {x, m_titleHeight + kTitleSpacing, width, height};
}

// Repeats the steps of blockWidth(), so a change to indent, spacing or split gap must be made in
// both.
void ShortcutAvailabilityKeyboard::layoutKeys() {
  m_splitLine->setGeometry(rect());
  m_splitLine->update();
  if (m_caps.empty()) return;
  const auto size = fittedKeySize();
  const QRectF box = keyboardRect(size);
  const double p = ShortcutAvailabilityKeyboardModel::kKeyboardPadding;
  std::size_t index = 0;
  for (std::size_t r = 0; r < m_model.keyRows.size(); ++r) {
    double x = box.left() + p + r * size.rowIndent;
    const double y = box.top() + p + r * (size.height + size.spacing);
    for (std::size_t k = 0; k < m_model.keyRows[r].size(); ++k, ++index) {
      KeyCap* cap = m_caps[index];
      cap->keySize = size;
      const double w = cap->isWide() ? size.wideWidth : size.width;
      cap->setGeometry(QRectF(x, y, w, size.height).toRect());
      x += w + size.spacing;
      if (r < m_model.splitLeftKeyCounts.size() && static_cast<int>(k + 1) == m_model.splitLeftKeyCounts[r]) {
        // The usual spacing was added just above, so the split leaves spacing + gap + spacing
        // between the two hands: 4 + 12 + 4 = 20.
        x += size.handSplitGap + size.spacing;
      }
    }
  }
}

void ShortcutAvailabilityKeyboard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutKeys();
}

void ShortcutAvailabilityKeyboard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Dimmed and unclickable while disabled.
    for (KeyCap* cap : m_caps) cap->setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    update();
  }
  QWidget::changeEvent(event);
}

// Paints what lies behind the child widgets: the title line and the rounded background.
void ShortcutAvailabilityKeyboard::paintEvent(QPaintEvent*) {
  using C = ui::SystemColors;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPalette p = palette();
  p.setCurrentColorGroup(QPalette::Active);
  if (!isEnabled()) painter.setOpacity(kDisabledOpacity);
  QFont title = font();
  title.setPointSizeF(std::max(7.0, font().pointSizeF() - 2));
  title.setWeight(QFont::DemiBold);
  painter.setFont(title);
  painter.setPen(C::secondaryLabel(p));
  // Vertical flags are masked out, so the title stays centred in its line whatever alignment was
  // set.
  const Qt::Alignment horizontal = m_alignment & (Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight);
  painter.drawText(QRect(0, 0, width(), m_titleHeight), horizontal | Qt::AlignVCenter, localized("Available Keys"));

  const auto size = fittedKeySize();
  const QRectF box = keyboardRect(size);
  ui::paintRoundedRect(painter, box, 6, C::withAlpha(C::controlBackground(p), 0.5), C::withAlpha(C::separator(p), 0.5));
}

}  // namespace editor
