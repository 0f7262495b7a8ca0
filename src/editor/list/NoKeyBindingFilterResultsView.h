#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace editor {

// Shown when bindings exist but the filter leaves none.
class NoKeyBindingFilterResultsView : public QWidget {
 public:
  NoKeyBindingFilterResultsView(const QString& title, const QString& message,
                                const std::optional<QString>& clearFilterTitle, std::function<void()> clearFilter,
                                QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace editor
