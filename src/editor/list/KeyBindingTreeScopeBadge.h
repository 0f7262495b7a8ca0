#pragma once
#include <QString>
#include <QWidget>

#include "model/ApplicationScope.h"

namespace editor {

// The scope cell's icons and the scope's display text.
class KeyBindingTreeScopeBadge : public QWidget {
 public:
  explicit KeyBindingTreeScopeBadge(QWidget* parent = nullptr);
  void setScope(const ApplicationScope& scope);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ApplicationScope m_scope;
  QString m_text;
};

}  // namespace editor
