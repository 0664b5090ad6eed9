// The search field of the main window (Ctrl+F): typing lists the fields that
// match (FindFields: abbreviation, caption, entry text, register, a word of
// the tool tip; exact abbreviations first); Enter or a click on a hit
// chooses it. Keyboard only: Ctrl+F, type, the arrows, Enter.
#pragma once

#include <QLineEdit>

#include <functional>
#include <vector>

#include "panel/control_id.h"
#include "panel/field_search.h"

class QCompleter;
class QStringListModel;

namespace motavik::qt {

class FindBar : public QLineEdit {
  Q_OBJECT
 public:
  explicit FindBar(QWidget* parent = nullptr);

  /// Called with the control of the field chosen.
  void setChosenSink(std::function<void(ControlId)> sink) { chosen_ = std::move(sink); }
  /// The hits listed for the text typed now, best first.
  const std::vector<FieldHit>& hits() const { return hits_; }
  QCompleter* popupCompleter() const { return completer_; }

 protected:
  /// Enter chooses and Escape empties the field; neither goes on to the
  /// main window (where Enter and Escape close the panel).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void relist(const QString& text);
  void choose(const QString& shown);

  QCompleter* completer_;
  QStringListModel* model_;
  std::vector<FieldHit> hits_;
  std::function<void(ControlId)> chosen_;
};

}  // namespace motavik::qt
