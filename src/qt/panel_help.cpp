#include "qt/panel_help.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "panel/controls.h"
#include "panel/field_search.h"
#include "qt/panel_commands.h"
#include "qt/qt_control_surface.h"

namespace motavik::qt {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Status flags are tried first, so a name found in both tables is placed in the status word. A
// name in neither gives an empty string, which FlagTooltip shows as a blank line.
QString WordAndBit(std::string_view flag) {
  if (const StatusFlagName* f = FindStatusFlag(flag)) {
    QString where = QStringLiteral("Status word (board address 40, latched copy at 43), bit %1.").arg(f->bit);
    if (f->maskable)
      where += QStringLiteral(" Masked by the check box under it (Reg28 bit %1).").arg(f->bit);
    else
      where += QStringLiteral(" Cannot be masked.");
    return where;
  }
  if (const DiagnosticFlagName* f = FindDiagnosticFlag(flag))
    return QStringLiteral("Diagnostic word (board address 32, latched copy at 41), bit %1.").arg(f->bit);
  return {};
}

constexpr std::string_view kFlagDrawing =
    "Drawn inverted (white on red) while reported, green while clear, grey while masked "
    "or not read from a connected board.";

}  // namespace

QString FlagTooltip(std::string_view flag) {
  const FlagDescription d = DescribeFlag(flag);
  // One arg call fills the five places in a single pass, so a percent sign and digit inside a
  // description are not taken for a place.
  return QStringLiteral("%1: %2\n%3\n%4\n%5")
      .arg(Q(flag), Q(d.fullName), Q(d.meaning), WordAndBit(flag), Q(kFlagDrawing));
}

QString FieldTooltip(std::string_view field) { return QString::fromStdString(FieldTooltipText(field)); }

void ExplainControls(QtControlSurface& surface) {
  for (const auto& [id, widget] : surface.controls()) {
    const Control* c = FindControl(id);
    if (!c) continue;
    if (!c->flag.empty()) {
      widget->setToolTip(FlagTooltip(c->flag));
      widget->setAccessibleName(QStringLiteral("%1 flag").arg(Q(c->flag)));
      widget->setAccessibleDescription(Q(DescribeFlag(c->flag).fullName));
      continue;
    }
    if (c->field.empty()) continue;
    if (c->role == Role::kCheckBox && c->field.starts_with("MASK_")) {
      // Dropping the five characters of the prefix leaves the flag's own name: MASK_FF would give
      // FF.
      const std::string_view flag = c->field.substr(5);
      widget->setToolTip(QStringLiteral("Mask %1 (%2): ticked, the flag is not reported (grey).\n%3")
                             .arg(Q(flag), Q(DescribeFlag(flag).fullName), FieldTooltip(c->field)));
      widget->setAccessibleName(QStringLiteral("Mask %1").arg(Q(flag)));
      continue;
    }
    widget->setToolTip(FieldTooltip(c->field));
    // A name set earlier is kept, and the pole pairs get none here.
    if (widget->accessibleName().isEmpty() && IsFieldName(c->field) && c->field != PolePairField::name)
      widget->setAccessibleName(Q(FieldByName(c->field).label));
  }
  // A caption that names a control carries the control's tool tip.
  for (const auto& [id, widget] : surface.controls()) {
    (void)id;
    // A second pass, so that the tool tips are complete before they are copied. The whole
    // top-level window is searched because a caption need not share the control's parent.
    QWidget* window = widget->window();
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->buddy() == widget && !widget->toolTip().isEmpty()) label->setToolTip(widget->toolTip());
  }
}

QString FlagLegendHtml() {
  QString html = QStringLiteral("<h3>Status flags</h3><p>%1</p><table cellspacing=4>").arg(Q(kFlagDrawing));
  for (const StatusFlagName& f : kStatusFlagNames)
    html += QStringLiteral("<tr><td><b>%1</b></td><td>bit %2%3</td><td><i>%4</i>: %5</td></tr>")
                .arg(Q(f.text))
                .arg(f.bit)
                .arg(f.maskable ? QStringLiteral(", maskable") : QString())
                .arg(Q(f.fullName), Q(f.meaning).toHtmlEscaped());
  html += QStringLiteral("</table><h3>Diagnostic flags</h3><table cellspacing=4>");
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    html += QStringLiteral("<tr><td><b>%1</b></td><td>bit %2</td><td><i>%3</i>: %4</td></tr>")
                .arg(Q(f.text))
                .arg(f.bit)
                .arg(Q(f.fullName), Q(f.meaning).toHtmlEscaped());
  // This paragraph is fixed text, not built from the tables, so it must be edited by hand if that
  // display or its bit changes.
  html += QStringLiteral(
      "</table><p><b>Current Limiting!</b>: inverted while the chip limits the current (status "
      "bit 11), green in the \"Current\" motor control mode, grey otherwise.</p>");
  return html;
}

QString ShortcutsHtml() {
  QString html = QStringLiteral("<table cellspacing=4>");
  for (const PanelCommand& c : PanelCommands()) {
    if (c.keys.empty()) continue;
    QString text = Q(c.text);
    // The mnemonic marks must go before the escaping below, which turns each > of "Update IC >>
    // GUI" into an entity that itself starts with an ampersand.
    text.remove(QLatin1Char('&'));
    const QString keys = QKeySequence(Q(c.keys)).toString(QKeySequence::NativeText);
    html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(keys.toHtmlEscaped(), text.toHtmlEscaped());
  }
  html += QStringLiteral(
      "</table><p>Enter or Space presses the focused button; Escape closes a window. "
      "RUN has no shortcut: the motor starts only from the RUN button.</p>");
  return html;
}

QString AboutHtml() {
  // qVersion names the Qt library loaded at run time, which can differ from the one compiled
  // against.
  return QStringLiteral(
             "<h3>motavik2 %1</h3><p>Control panel of the Q7215 motor-driver demonstration "
             "board.</p><p>Qt %2</p>")
      .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), QString::fromLatin1(qVersion()));
}

}  // namespace motavik::qt
