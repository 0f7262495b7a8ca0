/*
 * Checks when a description is shown as rich text and when its markup stays literal. Each view is
 * built from a string, then asked for its mode, its visible text and its document.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "editor/action/ActionDescriptionView.h"

using editor::ActionDescriptionView;

TEST(ActionDescriptionView, RichOnlyThroughTheGate) {
  ActionDescriptionView bold("Say <b>hello</b> now");
  EXPECT_TRUE(bold.isRichText());
  EXPECT_EQ(bold.displayedText(), "Say hello now");
  QTextCursor cursor(bold.document());
  // charFormat() describes the character before the cursor; position 5 follows the h of the bold
  // word.
  cursor.setPosition(5);
  EXPECT_GT(cursor.charFormat().fontWeight(), QFont::Normal);

  // A lone angle bracket or a tag that is not accepted keeps the entire text literal.
  for (const char* plain : {"a < b", "<table>x</table>", "<h7>x</h7>"}) {
    ActionDescriptionView view(plain);
    EXPECT_FALSE(view.isRichText());
    EXPECT_EQ(view.displayedText(), plain);
  }

  ActionDescriptionView starter("Starter: Open Files");
  EXPECT_EQ(starter.displayedText(), "Starter: Open Files");

  // Markup that names an image never makes the view read it.
  ActionDescriptionView image("<p>x<img src=\"file:///etc/hostname\"></p>");
  EXPECT_TRUE(image.isRichText());
  EXPECT_FALSE(image.document()->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
}
