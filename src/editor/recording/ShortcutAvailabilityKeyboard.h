#pragma once
// An on-screen keyboard whose keys are coloured by what they would do as the
// next trigger key: free, starting longer shortcuts, taken, reserved by the
// Search Trigger, or conflicting. Clicking a key hands its code to the host.
#include <QWidget>
#include <functional>

#include "editor/recording/ShortcutAvailabilityKeyboardModel.h"

namespace editor {

class ShortcutAvailabilityKeyboard : public QWidget {
 public:
  explicit ShortcutAvailabilityKeyboard(QWidget* parent = nullptr);

  void setModel(ShortcutAvailabilityKeyboardModel model);
  const ShortcutAvailabilityKeyboardModel& model() const { return m_model; }
  void setContentAlignment(Qt::Alignment alignment);
  std::function<void(int keyCode)> appendKey;

  // The key caps, rebuilt when the model or the width changes.
  QWidget* keyCap(int keyCode) const;

  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class KeyCap;
  class SplitLine;
  void rebuild();
  void layoutKeys();
  QRectF keyboardRect(const ShortcutAvailabilityKeySize& size) const;
  double blockWidth(const ShortcutAvailabilityKeySize& size) const;
  // The largest key size whose rows (with their indents and the hand split)
  // fit the width, so the last keys of a row are never cut off.
  ShortcutAvailabilityKeySize fittedKeySize() const;

  ShortcutAvailabilityKeyboardModel m_model;
  Qt::Alignment m_alignment = Qt::AlignLeft;
  std::vector<KeyCap*> m_caps;
  SplitLine* m_splitLine = nullptr;
  int m_titleHeight = 0;
};

}  // namespace editor
