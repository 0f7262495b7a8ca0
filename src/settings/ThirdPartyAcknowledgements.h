#pragma once
// What the acknowledgements sheet credits: the libraries the shipped programs
// link (the test-only ones, such as GoogleTest, are not shipped and not listed)
// and the design work, each with its licence's full text.
#include <QString>
#include <vector>

namespace settings {

struct ThirdPartyAcknowledgement {
  QString name;  // unique within its list
  QString licenseName;
  QString copyright;
  QString licenseText;
};

namespace ThirdPartyAcknowledgements {
// Shown under "Third-Party Software".
const std::vector<ThirdPartyAcknowledgement>& software();
// Shown under "Design Credits".
const std::vector<ThirdPartyAcknowledgement>& design();
// The text of a file of resources/licenses by its name without ".txt"; empty
// when there is none.
QString licenseText(const char* name);
}  // namespace ThirdPartyAcknowledgements

}  // namespace settings
