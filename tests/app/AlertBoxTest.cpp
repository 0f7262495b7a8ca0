// The alert box on the offscreen platform: texts from the user's data stay
// plain text, Escape answers with the last button, and an alert that leaves
// the keyboard is not modal (Qt would activate a modal one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "platform/linux/QtAlerts.h"

namespace {

using platform::AlertFocus;
using platform::linux_x11::runAlertBox;

QMessageBox* shownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

TEST(AlertBox, UserTextIsPlainTextAndEscapeAnswersWithTheLastButton) {
  const QString url = "data:text/html,<script>alert(1)</script>";
  for (AlertFocus focus : {AlertFocus::takesKeyboard, AlertFocus::leavesKeyboard}) {
    SCOPED_TRACE(focus == AlertFocus::takesKeyboard ? "takes the keyboard" : "leaves the keyboard");
    struct Seen {
      bool found = false;
      Qt::TextFormat message = Qt::AutoText;
      Qt::TextFormat informative = Qt::AutoText;
      QString informativeText;
      bool onTop = false;
      Qt::WindowModality modality = Qt::NonModal;
    } seen;
    std::function<void()> look = [&] {
      QMessageBox* box = shownBox();
      if (!box) {
        QTimer::singleShot(10, look);
        return;
      }
      seen.found = true;
      auto* message = box->findChild<QLabel*>("qt_msgbox_label");
      auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
      if (message) seen.message = message->textFormat();
      if (informative) {
        seen.informative = informative->textFormat();
        seen.informativeText = informative->text();
      }
      seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      seen.modality = box->windowModality();
      QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    QTimer::singleShot(0, look);
    const int answer = runAlertBox(QMessageBox::Critical, "Invalid <b>URL</b>", url, {"Open", "Cancel"}, focus);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(seen.message, Qt::PlainText);
    EXPECT_EQ(seen.informative, Qt::PlainText);
    EXPECT_EQ(seen.informativeText, url);
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(seen.modality, focus == AlertFocus::takesKeyboard ? Qt::ApplicationModal : Qt::NonModal);
  }
}

// The run ending (a termination signal) closes an open alert: the caller
// gets no answer instead of waiting for the user.
TEST(AlertBox, TheEndOfTheRunClosesAnOpenAlert) {
  for (AlertFocus focus : {AlertFocus::takesKeyboard, AlertFocus::leavesKeyboard}) {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(runAlertBox(QMessageBox::Information, "m", "i", {"Open Key Bindings", "Cancel"}, focus), -1);
  }
}

}  // namespace
