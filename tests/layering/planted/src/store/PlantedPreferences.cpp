// Planted faults for the layering check's own test: keys spelt outside the table.
// A comment may name "ShowIconInMenuBar"; code may not.
void plantedPreferences(platform::UserDefaults& defaults) {
  defaults.setBool(QStringLiteral("SomeNewSetting"), true);
  const QString key = QStringLiteral("GlobalEnabled");  // "a comment"
  defaults.setBool(PreferenceKeys::ShowIconInMenuBar, true);  // allowed
}
