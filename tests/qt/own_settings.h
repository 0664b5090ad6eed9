// A window test's remembered settings, in INI files in a folder of its own
// made for the test program, never the user's; Clear() empties them, so
// that each test function starts from none.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace motavik::testing {

class OwnSettings {
 public:
  OwnSettings() {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }
  bool isValid() const { return dir_.isValid(); }
  static void Clear() { QSettings().clear(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace motavik::testing
