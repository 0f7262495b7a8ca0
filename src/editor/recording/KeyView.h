#pragma once
// A trigger key shown as a chip that turns into a delete button under the
// pointer.
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace editor {

class KeyView : public QWidget {
 public:
  KeyView(int key, std::function<void()> deleteTapped, QWidget* parent = nullptr);
  bool isHovered() const { return m_hovered; }
  QLabel* nameLabel() const { return m_name; }
  QToolButton* deleteButton() const { return m_delete; }
  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setHovered(bool hovered);

  bool m_hovered = false;
  QLabel* m_name;
  QToolButton* m_delete;
};

}  // namespace editor
